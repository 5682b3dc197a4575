// The desk's drawing: OpenGL 1.1 immediate mode in the GL child's paint.
#include <GL/gl.h>

#include <cmath>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "desk/sgiimage.h"
#include "document/doc.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/strutil.h"

using namespace deskconst;

namespace {

// The lock stipple: single-pixel checkerboard, rows alternating 0xAA, 0x55.
struct LockPattern {
    // glPolygonStipple reads a 32 by 32 bit mask at 4 bytes a row, hence 128 bytes; rows alternate
    // by parity, so neighbouring rows are offset by one pixel.
    GLubyte bytes[128];
    LockPattern()
    {
        for (int row = 0; row < 32; ++row)
            for (int i = 0; i < 4; ++i)
                bytes[row * 4 + i] = row % 2 ? 0x55 : 0xAA;
    }
};

// Adds four vertices to whatever batch is open, so callers must be between glBegin(GL_QUADS) and
// glEnd.
void Quad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glVertex2f(x3, y3);
}

// Corners go (x0,y0), (x1,y0), (x1,y1), (x0,y1); with y pointing up and x1 > x0, y1 > y0 the
// winding is counter-clockwise.
void Rect(float x0, float y0, float x1, float y1) { Quad(x0, y0, x1, y0, x1, y1, x0, y1); }

// Row i of the n rows of a button column: rows fill it from the bottom, so
// the last button is at the bottom and the first on top.
DeskRect ColumnRow(const DeskRect& c, int n, int i)
{
    // n must be above 0, which EmitColumn ensures by handling an empty column itself. Example:
    // height 48 and n 3 give rowH 16, row 0 at c.y + 32 and row 2 at c.y.
    const float rowH = c.height / n;
    return DeskRect{c.x, c.y + rowH * (n - 1 - i), c.width, rowH};
}

} // namespace

// The colour is also kept in m_color, so code that switches to black text or bevel shades can
// restore it with glColor3fv(m_color).
void COpDesk::SetColor(const float c[3])
{
    SetColor(c[0], c[1], c[2]);
}

void COpDesk::SetColor(float r, float g, float b)
{
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    glColor3f(r, g, b);
}

// Without a document only the background is drawn; m_relayout and m_lastZoom then stay as they
// were until a full frame ends.
void COpDesk::OnDraw()
{
    // 1.
    CheckValidity();
    CBrDoc* doc = GetBrDoc();
    const float z = Zoom();

    // 2. Matrices and fixed state.
    glViewport(0, 0, ClientWidth(), ClientHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, ClientWidth(), 0, ClientHeight(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The usual 0.375 sub-pixel shift makes integer coordinates rasterize predictably; EmitText
    // and DrawIconImage add the same 0.375 when they work in window pixels.
    glTranslatef(0.375f, 0.375f, 0.0f);
    glTranslatef(OffsetX(), OffsetY(), 0.0f);
    // A desk point p thus lands at window pixel Offset + z * p (plus 0.375), which later code that
    // works with an identity matrix repeats by hand.
    glScalef(z, z, 1.0f);
    glPolygonMode(GL_FRONT, GL_FILL);
    // The pattern is set once here, but stippling is enabled only around connections whose two
    // casts differ.
    glLineStipple(1, 0x3333);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_POLYGON_STIPPLE);
    glLineWidth(1.0f);

    // 3.-4.
    DrawBackground();
    // Chosen every frame, so the title and icon fonts follow the current zoom before layout and
    // text use them.
    ChooseFonts();
    if (!doc)
        return;

    // 5.
    if (z != m_lastZoom)
        m_relayout = 1;
    // A zoom change since the last complete frame forces a full layout, because the chosen fonts
    // and so the text widths depend on the zoom.
    if (m_relayout)
        LayoutAll();

    // 6.
    if (!doc->m_drawLinesOverBoxes)
        DrawConnections();

    // 7.
    UpdateCopyArrowState();

    // 8.-9. Back to front, so the front box is on top.
    for (auto it = doc->m_boxes.rbegin(); it != doc->m_boxes.rend(); ++it)
        DrawBox(*it);
    // Floating boxes are drawn after every document box, so they always lie on top.
    if (m_floatingAttached)
        for (COpBox* box : m_floatingBoxes)
            DrawBox(box);

    // 10.
    if (doc->m_drawLinesOverBoxes)
        DrawConnections();

    // 11. Gesture feedback.
    if (m_mouseMode == 2) {
        // Mode 2 shows a rubber line from the selected button's anchor to the mouse, except while
        // the mouse is still on that button or the button cannot connect.
        if (m_selectedButton && m_selectedButton != m_mouseButton && !m_selectedButton->m_disableConnectFlag) {
            const DeskPoint a = GetButtonAnchor(m_selectedButton);
            SetColor(m_settings.connectColor);
            glLineWidth(m_settings.boxConnectLineWidth);
            glBegin(GL_LINE_STRIP);
            glVertex2f(a.x, a.y);
            glVertex2f(m_mousePos.x, m_mousePos.y);
            glEnd();
        }
    } else if (m_mouseMode == 3 || m_mouseMode == 4) {
        // Modes 3 and 4 draw the band as a closed strip of five vertices from the anchor to the
        // mouse.
        SetColor(m_settings.rubberBandColor);
        glLineWidth(m_settings.boxConnectLineWidth);
        glBegin(GL_LINE_STRIP);
        glVertex2f(m_bandAnchor.x, m_bandAnchor.y);
        glVertex2f(m_bandAnchor.x, m_mousePos.y);
        glVertex2f(m_mousePos.x, m_mousePos.y);
        glVertex2f(m_mousePos.x, m_bandAnchor.y);
        glVertex2f(m_bandAnchor.x, m_bandAnchor.y);
        glEnd();
    }

    // 12. The lock stipple over everything.
    if (doc->m_lock) {
        // Built once, on the first frame of a locked document.
        static const LockPattern pattern;
        glEnable(GL_POLYGON_STIPPLE);
        glPolygonStipple(pattern.bytes);
        const float* bg = m_settings.backgroundColor;
        // A darker shade of the background; GL clamps components that fall below 0 to 0.
        SetColor(bg[0] - 0.2f, bg[1] - 0.2f, bg[2] - 0.2f);
        // Only the visible rectangle is covered, which is enough since every frame repaints it.
        const DeskRect v = GetVisibleRect();
        glBegin(GL_QUADS);
        Rect(v.x, v.y, v.x + v.width, v.y + v.height);
        glEnd();
        glDisable(GL_POLYGON_STIPPLE);
    }

    // 13. Qt presents the frame.
    glFlush();
    // Reset only after a complete frame, so the next frame lays out again if this one returned
    // early.
    m_relayout = 0;
    m_lastZoom = z;
}

void COpDesk::DrawBackground()
{
    const float* bg = m_settings.backgroundColor;
    glClearColor(bg[0], bg[1], bg[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The wallpaper is placed in desk units, which need the document's zoom and offsets, so
    // nothing is drawn without a document.
    if (!m_showWallpaper || !m_wallpaper || !m_wallpaper->HasPixels() || !GetBrDoc())
        return;
    const float z = Zoom();
    const int w = m_wallpaper->m_width, h = m_wallpaper->m_height;
    const DeskRect v = GetVisibleRect();
    // The pixels are drawn unscaled (pixel zoom 1), so an image 256 pixels wide at zoom 2 covers
    // 128 desk units.
    const float iw = w / z, ih = h / z;
    glPixelZoom(1.0f, 1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_tileWallpaper) {
        SetRasterPos(v.x, v.y);
        glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_wallpaper->m_pixels);
        // The other tiles are copies of the first, inside the frame buffer.
        const int rows = DeskToInt(v.height / ih + 1), cols = DeskToInt(v.width / iw + 1);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                if (i == 0 && j == 0)
                    continue;
                SetRasterPos(v.x + iw * j, v.y + ih * i);
                // Copies from window pixel (0, 0), which holds the first tile only when the
                // visible rectangle's corner maps to the window's lower-left pixel.
                glCopyPixels(0, 0, w, h, GL_COLOR);
            }
    } else {
        // Centred: a visible width of 400 and iw of 100 put the image's left edge at v.x + 150.
        SetRasterPos(v.x + v.width / 2 - iw / 2, v.y + v.height / 2 - ih / 2);
        glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_wallpaper->m_pixels);
    }
}

// A raster position outside the viewport is invalid in GL and makes the pixel calls that follow
// draw nothing, so the position is set at a point known to be valid and moved from there.
void COpDesk::SetRasterPos(float x, float y)
{
    const float z = Zoom();
    // (ox, oy) is the desk point that maps to window pixel (0, 0).
    const float ox = -OffsetX() / z, oy = -OffsetY() / z;
    // A valid raster position at the window's lower-left corner, moved on
    // by a bitmap that draws nothing.
    static const GLubyte clear = 0;
    glRasterPos2f(ox, oy);
    // glBitmap's move is in window pixels, so the desk distance to (x, y) is scaled by z.
    glBitmap(1, 1, 0, 0, (x - ox) * z, (y - oy) * z, &clear);
}

// A button is lit when it is the selected one, or when it is under the mouse during a drag from a
// button that could connect to it without a loop, unless the mouse is over a copy arrow.
bool COpDesk::IsButtonLit(COpButton* button) const
{
    if (button == m_selectedButton)
        return true;
    return button == m_mouseButton && m_selectedButton && !m_overCopyAbove && !m_overCopyBelow &&
           m_selectedButton->CanConnect(button) && !m_selectedButton->WouldLoop(button);
}

void COpDesk::EmitBevel(const DeskRect& r, const float color[3])
{
    const float z = Zoom();
    // The bevel stays 2 window pixels wide below zoom 1 (at zoom 0.5, e is 4 desk units) and grows
    // with the zoom above it.
    const float e = z < 1.0f ? kBevelWidth / z : kBevelWidth;
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    // Uses glColor3fv rather than SetColor, so m_color is unchanged and callers restore it after
    // the dark edges.
    glColor3fv(color);
    Rect(x + e, y + e, x + w - e, y + h - e);
    glColor3fv(kBevelLight);
    // With y pointing up, the top and left edges are light and the bottom and right edges dark.
    Quad(x + e, y + h - e, x, y + h, x + w, y + h, x + w - e, y + h - e);
    Quad(x, y, x, y + h, x + e, y + h - e, x + e, y + e);
    glColor3fv(kBevelDark);
    Quad(x, y, x + e, y + e, x + w - e, y + e, x + w, y);
    Quad(x + w, y, x + w - e, y + e, x + w - e, y + h - e, x + w, y + h);
}

void COpDesk::EmitColumn(const std::vector<COpButton*>& buttons, const DeskRect& c)
{
    // A column without buttons is one dark rectangle.
    if (buttons.empty()) {
        glColor3fv(kBevelDark);
        Rect(c.x, c.y, c.x + c.width, c.y + c.height);
        return;
    }
    const int n = static_cast<int>(buttons.size());
    for (int i = 0; i < n; ++i)
        EmitBevel(ColumnRow(c, n, i), IsButtonLit(buttons[i]) ? m_settings.boxSelectedButtonColor : m_color);
}

// Each mark opens its own glBegin, so this must run outside a quad batch.
void COpDesk::DrawMarks(const std::vector<COpButton*>& buttons, const DeskRect& c)
{
    const int n = static_cast<int>(buttons.size());
    for (int i = 0; i < n; ++i) {
        const DeskRect row = ColumnRow(c, n, i);
        if (buttons[i]->m_disableConnectFlag)
            DrawNoConnectMark(row);
        if (buttons[i]->m_argFlag)
            DrawArgumentMark(row);
    }
}

void COpDesk::DrawBox(COpBox* box)
{
    // 1.
    const std::string current = g_boxFinder ? g_boxFinder->GetCurrentName() : std::string();
    // The Box Finder's current name is compared with the box's title plus id; an empty name
    // highlights nothing.
    const bool highlighted = !current.empty() && box->GetTitleWid() == current;
    if (highlighted) {
        SetColor(m_settings.boxHilightedColor);
    } else {
        const BoxColor c = GetBoxColor(box);
        SetColor(c.r, c.g, c.b);
    }
    // The title bar sits above the body, since y points up.
    const DeskRect title{box->m_deskX, box->m_deskY + box->m_height, box->m_width, box->m_titleHeight};
    const DeskRect icon = box->GetIconRect();
    const DeskRect inputs{box->m_deskX, box->m_deskY, box->m_inputWidth, box->m_height};
    const DeskRect outputs = box->GetOutputRect();

    // 2., 3., 5. The box's quads in one batch: title bar, icon area, rows.
    // Each part lies in its own rectangle, so the texts that follow sit on
    // their parts as they would drawn part by part.
    glBegin(GL_QUADS);
    EmitBevel(title, m_color);
    EmitBevel(icon, m_color);
    EmitColumn(box->m_inputs, inputs);
    EmitColumn(box->m_outputs, outputs);
    glEnd();
    // The last bevel edge leaves the dark shade current, so the box colour is restored.
    glColor3fv(m_color);

    // 4. The icon image, or its text.
    CSgiImage* image = GetIconImage(box, highlighted ? 1 : 0);
    CBrDoc* doc = GetBrDoc();
    // This also decides whether the icon text is drawn instead.
    const bool showImage = doc && doc->m_showIconImages && image->HasPixels();
    if (showImage)
        DrawIconImage(image, icon.x + icon.width / 2 - image->m_width / 2.0f,
                      icon.y + icon.height / 2 - image->m_height / 2.0f);

    // Texts in black: the title and the button names in the title font,
    // the icon text in the icon-text font.
    if (m_titleFont >= 0) {
        BeginText(m_titleFont);
        EmitTextCentred(StrFormat("%s %d", box->GetTitle().c_str(), box->m_wid), title, m_titleFont);
        for (int side = 0; side < 2; ++side) {
            const std::vector<COpButton*>& buttons = side ? box->m_outputs : box->m_inputs;
            const DeskRect& c = side ? outputs : inputs;
            const int n = static_cast<int>(buttons.size());
            for (int i = 0; i < n; ++i)
                EmitTextCentred(buttons[i]->GetDisplayName(), ColumnRow(c, n, i), m_titleFont);
        }
        EndText();
    }
    if (!showImage && m_iconFont >= 0 && !box->m_iconText.empty()) {
        BeginText(m_iconFont);
        EmitTextCentred(box->m_iconText, icon, m_iconFont);
        EndText();
    }
    // Marks are drawn after the texts, each outside the quad batch.
    DrawMarks(box->m_inputs, inputs);
    DrawMarks(box->m_outputs, outputs);

    // 6.
    if (box->m_selected)
        DrawSelectionFrame(WholeBox(box));

    // 7. Copy arrows of a dragged vinput.
    if (m_copyButtonDrag && box == m_mouseBox) {
        // Saved because lighting an arrow changes m_color through SetColor.
        const float keep[3] = {m_color[0], m_color[1], m_color[2]};
        for (int above : {1, 0}) {
            const DeskRect r = GetCopyArrowRect(above);
            if (above ? m_overCopyAbove : m_overCopyBelow)
                SetColor(m_settings.boxSelectedButtonColor);
            // DrawBevelRect bevels in m_color, so only the arrow under the mouse takes the lit
            // colour.
            DrawBevelRect(r);
            SetColor(keep);
            const float cx = r.x + r.width / 2;
            glColor3f(0, 0, 0);
            glBegin(GL_TRIANGLES);
            if (above) {
                // The above arrow points up and the below arrow points down, each 20 units wide
                // and inset 3 units from the rectangle.
                glVertex2f(cx, r.y + r.height - 3);
                glVertex2f(cx + 10, r.y + 3);
                glVertex2f(cx - 10, r.y + 3);
            } else {
                glVertex2f(cx + 10, r.y + r.height - 3);
                glVertex2f(cx - 10, r.y + r.height - 3);
                glVertex2f(cx, r.y + 3);
            }
            glEnd();
            SetColor(keep);
        }
    }
}

void COpDesk::DrawIconImage(CSgiImage* image, float x, float y)
{
    // The image as a texture on a quad over the pixels that glDrawPixels at
    // this raster position and pixel zoom would cover: nearest texels give
    // the same pixels, without a pixel transfer at every frame.
    GLuint& tex = m_iconTextures[image];
    // One texture for each image pointer, created on its first draw and reused after that.
    if (!tex)
        tex = NewNearestTexture(image->m_width, image->m_height, GL_RGBA, image->m_pixels);
    const float z = Zoom();
    // The modelview is reset below, so the frame's transform is repeated by hand in window pixels.
    const float x0 = OffsetX() + z * x + 0.375f, y0 = OffsetY() + z * y + 0.375f;
    const float x1 = x0 + z * image->m_width, y1 = y0 + z * image->m_height;
    glPushMatrix();
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, tex);
    glEnable(GL_TEXTURE_2D);
    // REPLACE ignores the current colour; MODULATE is put back afterwards because the text drawing
    // relies on it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

void COpDesk::DrawBevelRect(const DeskRect& r)
{
    glBegin(GL_QUADS);
    EmitBevel(r, m_color);
    glEnd();
    glColor3fv(m_color);
}

void COpDesk::DrawSelectionFrame(const DeskRect& r)
{
    // The frame is boxSelectedLineWidth window pixels thick at any zoom: 3 at zoom 0.5 is 6 desk
    // units.
    const float t = m_settings.boxSelectedLineWidth / Zoom();
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    glColor3fv(m_settings.boxSelectedColor);
    glBegin(GL_QUADS);
    // The left and right strips span the full height including the corners; the top and bottom
    // strips fill the space between them.
    Rect(x - t, y - t, x, y + h + t);
    Rect(x + w, y - t, x + w + t, y + h + t);
    Rect(x, y + h, x + w, y + h + t);
    Rect(x, y - t, x + w, y);
    glEnd();
    glColor3fv(m_color);
}

// The same column drawing as in DrawBox, for a single column on its own.
void COpDesk::DrawButtonColumn(const std::vector<COpButton*>& buttons, const DeskRect& c)
{
    glBegin(GL_QUADS);
    EmitColumn(buttons, c);
    glEnd();
    glColor3fv(m_color);
    const int n = static_cast<int>(buttons.size());
    if (n && m_titleFont >= 0) {
        BeginText(m_titleFont);
        for (int i = 0; i < n; ++i)
            EmitTextCentred(buttons[i]->GetDisplayName(), ColumnRow(c, n, i), m_titleFont);
        EndText();
    }
    DrawMarks(buttons, c);
}

void COpDesk::DrawNoConnectMark(const DeskRect& row)
{
    // An 8 by 8 cross centred 12 units left of the row.
    const float cx = row.x - 12, cy = row.y + row.height / 2;
    glColor3f(0, 0, 0);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glVertex2f(cx - 4, cy - 4);
    glVertex2f(cx + 4, cy + 4);
    glVertex2f(cx - 4, cy + 4);
    glVertex2f(cx + 4, cy - 4);
    glEnd();
    glColor3fv(m_color);
}

void COpDesk::DrawArgumentMark(const DeskRect& row)
{
    // A small yellow hexagon, with corners about 2 units from a centre 7 units left of the row.
    const float cx = row.x - 7, cy = row.y + row.height / 2;
    glColor3f(1, 1, 0);
    glBegin(GL_POLYGON);
    glVertex2f(cx - 2, cy);
    glVertex2f(cx - 1, cy + 1.74f);
    glVertex2f(cx + 1, cy + 1.74f);
    glVertex2f(cx + 2, cy);
    glVertex2f(cx + 1, cy - 1.74f);
    glVertex2f(cx - 1, cy - 1.74f);
    glEnd();
    glColor3fv(m_color);
}

// t1 goes to the lower vertices and t0 to the upper ones, so the cell's t0 row shows at the top of
// the glyph.
void COpDesk::GlyphQuad(float s0, float s1, float t0, float t1, float x0, float x1, float y0, float y1)
{
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y1);
}

void COpDesk::DrawConnections()
{
    CBrDoc* doc = GetBrDoc();
    if (!doc)
        return;
    // Document boxes first, then the floating boxes when they are attached.
    DrawConnectionsOf(doc->m_boxes);
    if (m_floatingAttached)
        DrawConnectionsOf(m_floatingBoxes);
}

void COpDesk::DrawConnectionsOf(const std::list<COpBox*>& boxes) { DrawConnectionsOfBoxes(boxes); }
void COpDesk::DrawConnectionsOf(const std::vector<COpBox*>& boxes) { DrawConnectionsOfBoxes(boxes); }

// Shared by the list and vector overloads.
template <class Boxes>
void COpDesk::DrawConnectionsOfBoxes(const Boxes& boxes)
{
    const float keep[3] = {m_color[0], m_color[1], m_color[2]};
    glLineWidth(m_settings.boxConnectLineWidth);
    CBrDoc* doc = GetBrDoc();
    const bool names = doc && doc->m_showVarNames;
    // Solid connections of one colour go as one batch of segments (the same
    // pixels as a strip each: wide lines have no joins); stippled ones keep
    // their strips, so the pattern runs on along the route.
    DeskPoint pts[6];
    // Calls fn(output, input) for each solid connection in the chosen group:
    // the selected ones, or the unselected ones whose two casts agree.
    auto forEachSolid = [&](bool selected, auto&& fn) {
        for (COpBox* box : boxes)
            for (COpButton* input : box->m_inputs) {
                // The group is chosen by whether the input is in m_selectedConnects; only the
                // first connection of an input is drawn.
                if (input->m_connections.empty() || (m_selectedConnects.count(input) != 0) != selected)
                    continue;
                COpButton* output = *input->m_connections.begin();
                // Unselected connections with differing casts are left to the stippled pass;
                // selected ones are drawn solid whatever their casts.
                if (!selected && output->GetCurrentCastName() != input->GetCurrentCastName())
                    continue;
                fn(output, input);
            }
    };
    auto solid = [&](bool selected) {
        glBegin(GL_LINES);
        forEachSolid(selected, [&](COpButton* output, COpButton* input) {
            const int n = RouteConnection(output, input, pts);
            // n route points give n - 1 segments, each sent as its own vertex pair.
            for (int i = 0; i + 1 < n; ++i) {
                glVertex2f(pts[i].x, pts[i].y);
                glVertex2f(pts[i + 1].x, pts[i + 1].y);
            }
        });
        glEnd();
    };
    auto labels = [&](bool selected) {
        if (!names)
            return;
        // A route starts at its output's anchor: the name needs no routing.
        forEachSolid(selected, [&](COpButton* output, COpButton*) {
            const DeskPoint a = GetButtonAnchor(output);
            // Drawn in the current colour, because DrawTextAt does not switch to black.
            DrawTextAt(output->GetVarName(), a.x + 4, a.y + 6);
        });
    };

    // 1. Plain connections; stippled where the two casts differ.
    SetColor(m_settings.connectColor);
    solid(false);
    labels(false);
    // Each mismatched connection is its own strip, with stipple and colour switched on and back
    // per connection.
    for (COpBox* box : boxes)
        for (COpButton* input : box->m_inputs) {
            if (input->m_connections.empty() || m_selectedConnects.count(input))
                continue;
            COpButton* output = *input->m_connections.begin();
            if (output->GetCurrentCastName() != input->GetCurrentCastName()) {
                glEnable(GL_LINE_STIPPLE);
                SetColor(m_settings.stippleLineColor);
                DrawConnection(output, input);
                glDisable(GL_LINE_STIPPLE);
                SetColor(m_settings.connectColor);
            }
        }
    // 2. Selected connections, solid.
    if (!m_selectedConnects.empty()) {
        SetColor(m_settings.selectedConnectColor);
        solid(true);
        labels(true);
    }
    // Restores the colour in effect before the connections were drawn.
    SetColor(keep);
}

void COpDesk::DrawConnection(COpButton* output, COpButton* input)
{
    DeskPoint pts[6];
    const int n = RouteConnection(output, input, pts);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < n; ++i)
        glVertex2f(pts[i].x, pts[i].y);
    glEnd();
    CBrDoc* doc = GetBrDoc();
    if (doc && doc->m_showVarNames)
        DrawTextAt(output->GetVarName(), pts[0].x + 4, pts[0].y + 6);
}

// Leaves a GL_QUADS batch open: only EmitText and EmitTextCentred may run before EndText, with no
// other glBegin between.
void COpDesk::BeginText(int font, bool black)
{
    // Text is drawn in window pixels, so glyphs keep their pixels at any zoom.
    EnsureGlyphTexture(font);
    glPushMatrix();
    // Identity matrix, so EmitText gives its quads in window pixels.
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, m_glyphTextures[font]);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    // Texels at or below 0.5 alpha are dropped, leaving only the glyph shapes.
    glAlphaFunc(GL_GREATER, 0.5f);
    // Glyph colour is the current colour times the texel: black by default, or the caller's colour
    // when black is false.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (black)
        glColor3f(0, 0, 0);
    glBegin(GL_QUADS);
}

void COpDesk::EndText()
{
    glEnd();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    // Puts back m_color, since BeginText may have switched to black.
    glColor3fv(m_color);
}

void COpDesk::EmitText(const std::string& text, float x, float y, int font)
{
    // Out-of-range fonts draw nothing; m_textMetrics is read with the same index.
    if (font < 0 || font >= static_cast<int>(m_atlases.size()))
        return;
    // The pen at the pixel where a bitmap at this raster position would start.
    const float z = Zoom();
    // Floored to the pixel where a bitmap drawn at this point would start.
    const float px = std::floor(OffsetX() + z * x + 0.375f);
    const float py = std::floor(OffsetY() + z * y + 0.375f);
    if (!std::isfinite(px) || !std::isfinite(py))
        return;
    // The same quads the font's display lists hold, placed pen by pen: each
    // glyph at the whole pixel of the advances before it, as the font lays
    // the text out, so the text is as wide as TextWidth measured it.
    const GlyphAtlas& a = m_atlases[font];
    const DeskFontMetrics& m = m_textMetrics[font];
    const float y0 = py - m.descent, y1 = py + m.ascent;
    float pen = 0;
    for (unsigned char u : text) {
        // Codes outside 32-126 are drawn and advanced as '?', matching the measured widths.
        const int c = u >= 32 && u <= 126 ? u : '?';
        // A space emits no quad but still advances the pen.
        if (c != ' ')
            GlyphCellQuad(a, c, px + std::floor(pen), y0, y1);
        // Example: advances of 6.5 each put the glyphs at px + 0, px + 6 and px + 13.
        pen += m.advance[c];
    }
}

void COpDesk::EmitTextCentred(const std::string& text, const DeskRect& r, int font)
{
    if (text.empty() || font < 0 || font >= static_cast<int>(m_textMetrics.size()))
        return;
    const DeskFontMetrics& tm = m_textMetrics[font];
    const float inv = 1.0f / Zoom();
    // Widths are in pixels and become desk units through inv.
    const int width = TextWidth(text, font);
    // The text box of height plus external leading pixels is centred, then raised by the descent.
    // Example at zoom 1: a rect 16 high with font height 12, descent 3 and no leading puts the
    // baseline at r.y + 5, so the glyphs span r.y + 2 to r.y + 14.
    EmitText(text, r.x + (r.width - width * inv) / 2,
             r.y + r.height - (r.height + (tm.externalLeading + tm.height) * inv) / 2 + tm.descent * inv, font);
}

void COpDesk::DrawText(const std::string& text, const DeskRect& r)
{
    // Uses the font CurrentFont picks, the icon font or the title font.
    const int f = CurrentFont();
    if (f < 0 || f >= static_cast<int>(m_atlases.size()) || text.empty())
        return;
    BeginText(f);
    EmitTextCentred(text, r, f);
    EndText();
}

// Places the text's baseline start at the desk point (x, y), without centring.
void COpDesk::DrawTextAt(const std::string& text, float x, float y)
{
    const int f = CurrentFont();
    if (f < 0 || f >= static_cast<int>(m_atlases.size()) || text.empty())
        return;
    // In the current colour.
    BeginText(f, false);
    EmitText(text, x, y, f);
    EndText();
}
