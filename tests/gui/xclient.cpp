/*
 * Lets a test find and act on the top-level windows a process has shown on the X server, through
 * XCB. ShownWindows walks the root window's children and keeps those that are mapped, carry the
 * given process id in _NET_WM_PID and have a title the caller accepts under either _NET_WM_NAME or
 * WM_NAME. AskToClose sends the window manager's delete request to a window, and PressKey focuses
 * one and sends it a synthetic key press and release. Each query waits for its reply, and each
 * reply is freed with free.
 */
#include "tests/gui/xclient.h"

#include <cstdlib>
#include <cstring>

namespace xclient {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    // Passing 0 as only_if_exists makes the server create the atom if it is missing; without a
    // reply the result is XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

namespace {

std::string Title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop)
{
    // The length is counted in 32-bit units, so at most 1024 bytes of the title are read. A
    // missing property or reply gives an empty string.
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string out;
    if (r) {
        out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<std::size_t>(xcb_get_property_value_length(r)));
        std::free(r);
    }
    return out;
}

// The process that made a window (_NET_WM_PID), or -1.
long WindowPid(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    long pid = -1;
    // Fewer than 4 bytes, or no reply, leaves -1.
    if (r && xcb_get_property_value_length(r) >= 4)
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return pid;
}

// The key that types `keysym` without modifiers, or 0.
xcb_keycode_t KeyCodeOf(xcb_connection_t* c, std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    // Fetches the mapping for every keycode from min to max in one request.
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t code = 0;
    if (r) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        // Only the first keysym of each keycode, the one typed without modifiers, is compared.
        // With 7 keysyms per keycode, keycode first + k is found at syms[k * 7].
        for (int k = 0; k < count && !code; ++k)
            if (r->keysyms_per_keycode > 0 && syms[k * r->keysyms_per_keycode] == keysym)
                code = static_cast<xcb_keycode_t>(first + k);
        std::free(r);
    }
    return code;
}

} // namespace

std::vector<xcb_window_t> ShownWindows(xcb_connection_t* c, pid_t pid,
                                       const std::function<bool(const std::string&)>& matches)
{
    std::vector<xcb_window_t> out;
    // Only direct children of the first screen's root window are searched.
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return out;
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
    xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        // A window counts as shown only when it is viewable; a missing reply counts as not shown.
        bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        // Both titles are tried in turn, so a window whose _NET_WM_NAME fails the test can still
        // match by WM_NAME.
        if (shown && WindowPid(c, kids[i]) == pid &&
            (matches(Title(c, kids[i], netName)) || matches(Title(c, kids[i], XCB_ATOM_WM_NAME))))
            out.push_back(kids[i]);
    }
    std::free(tree);
    return out;
}

void AskToClose(xcb_connection_t* c, xcb_window_t w)
{
    // A WM_PROTOCOLS client message whose first word is WM_DELETE_WINDOW asks the window's owner
    // to close it.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = Atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the event goes to the client that created the window. The flush
    // sends it at once.
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

bool PressKey(xcb_connection_t* c, xcb_window_t w, std::uint32_t keysym)
{
    const xcb_keycode_t code = KeyCodeOf(c, keysym);
    if (!code)
        return false;
    // The window gets the input focus before the keys are sent.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t ev{};
        ev.response_type = type;
        ev.detail = code;
        ev.time = XCB_CURRENT_TIME;
        ev.root = root;
        ev.event = w;
        ev.child = XCB_NONE;
        ev.same_screen = 1;
        // The press and the release each go out with a matching mask and a zero modifier state.
        // Both are marked as sent events.
        const uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        xcb_send_event(c, 0, w, mask, reinterpret_cast<const char*>(&ev));
    }
    xcb_flush(c);
    return true;
}

} // namespace xclient
