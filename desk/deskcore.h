#pragma once
// COpDeskCore: the window-free half of the desk view. It keeps the desk's
// settings, fonts' metrics, icon images, box ids and selection, lays boxes
// out, routes connections, answers hit tests and maps window pixels to desk
// points. The desk view (COpDesk) adds the window, OpenGL and the scroll
// bars on top of it; tests use it on its own.
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "desk/boxids.h"
#include "opmodel/box.h"

class CBrDoc;
class COpButton;
class CSgiImage;

// What the desk knows of one bitmap font size, in pixels.
struct DeskFontMetrics {
    int height = 0;           // ascent + descent
    int ascent = 0;
    int descent = 0;
    int externalLeading = 0;
    // Horizontal advance of each character code as the font gives it (in
    // fractions of a pixel); codes outside 32-126 are measured as "?". A
    // text's glyphs stand at the whole pixels of their summed advances.
    std::array<float, 128> advance{};
};

// Measures the desk's face at a point size: false (or a height of 0 or
// less) when that size is unavailable.
class CTextMeasure {
public:
    virtual ~CTextMeasure() = default;
    virtual bool Measure(int points, DeskFontMetrics& out) = 0;
};

// The desk-wide settings, read once from the settings files.
struct DeskSettings {
    std::string wallpaperPath;      // resolved, empty when none
    float zoomMin = 0.1f;
    float zoomMax = 10.0f;
    float backgroundColor[3] = {0.6f, 0.7f, 0.7f};
    float rubberBandColor[3] = {1.0f, 0.5f, 0.5f};
    float connectColor[3] = {0.6f, 0.2f, 0.2f};
    float stippleLineColor[3] = {0.6f, 0.2f, 0.2f};
    float selectedConnectColor[3] = {1.0f, 0.8f, 0.5f};
    float boxTint[3] = {0.0f, 0.0f, 0.0f};
    float boxSelectedColor[3] = {0.0f, 0.0f, 0.0f};
    float boxSelectedLineWidth = 3.0f;
    float boxHilightedColor[3] = {1.0f, 1.0f, 1.0f};
    float boxSelectedButtonColor[3] = {1.0f, 1.0f, 0.7f};
    float boxConnectLineWidth = 3.0f;
    std::string font = "Arial";

    // Reads every key from theApp's settings; absent keys keep the defaults.
    void Read();
};

// Fixed constants of the desk.
namespace deskconst {
constexpr float kTitlePoints = 6.0f;
constexpr float kIconTextPoints = 12.0f;
constexpr float kRowHeight = 16.0f;
constexpr float kMinLabelWidth = 20.0f;
constexpr float kBevelWidth = 2.0f;
constexpr float kSpacing = 4.0f;
constexpr float kCopyArrowHeight = 16.0f;
constexpr float kTraceLaneStep = 8.0f;
constexpr float kZoomStep = 1.1f;
constexpr float kBevelLight[3] = {0.75f, 0.70f, 0.65f};
constexpr float kBevelDark[3] = {0.25f, 0.30f, 0.30f};
constexpr int kFirstFontPoints = 3;
constexpr int kLastFontPoints = 24;
constexpr int kFontListBase = 1000;
constexpr int kListsPerFont = 128;
constexpr int kAutoScrollStep = 8;
constexpr int kMouseTimerId = 1000;
constexpr int kMouseTimerMs = 10;
constexpr float kBoundsMargin = 10.0f;
} // namespace deskconst

// Key flags of the mouse handlers.
enum : int { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010 };
// Scroll codes of the scroll-bar handlers.
enum : int {
    SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
    SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8
};

// Commands of the desk's context menus.
enum : int {
    ID_DESK_BOX_COPY = 36865,
    ID_DESK_BOX_DELETE = 36866,
    ID_DESK_COPY_BUTTON_ABOVE = 36867,
    ID_DESK_COPY_BUTTON_BELOW = 36868,
    ID_DESK_DELETE_BUTTON = 36869,
    ID_DESK_DELETE_CONNECTIONS = 36870,
    ID_DESK_EDIT_FILE = 36871,
    ID_DESK_BUTTON_ARGUMENT = 36872,
    // A cast choice is this id + the cast's index (0-256).
    ID_DESK_FIRST_CAST = 53248,
    ID_DESK_LAST_CAST = 53504
};

// The status texts of the desk's mouse.
extern const char* const kDeskLoopStatus;
extern const char* const kDeskHintStatus;

// Saturating float-to-int conversion (NaN gives 0), truncating towards zero.
int DeskToInt(float v);

// The whole rectangle of a laid-out box: its body with the title bar on top.
DeskRect WholeBox(const COpBox* box);

// One scroll bar's numbers as the desk keeps them.
struct DeskScroll {
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
};

struct DeskPoint {
    float x = 0;
    float y = 0;
};

class COpDeskCore {
public:
    COpDeskCore();
    virtual ~COpDeskCore();
    COpDeskCore(const COpDeskCore&) = delete;
    COpDeskCore& operator=(const COpDeskCore&) = delete;

    // ---- Document ----
    CBrDoc* GetBrDoc() const { return m_brDoc; }
    void SetBrDoc(CBrDoc* doc) { m_brDoc = doc; }
    float Zoom() const;
    float OffsetX() const;
    float OffsetY() const;

    // ---- Fonts ----
    // Fills the metrics of the sizes 3-24 in order; 0 when all are there,
    // else the first size that is unavailable (the tables stop before it).
    int LoadFontMetrics(CTextMeasure& measure);
    int FontIndexFor(int points) const;
    int GetTextWidth(const std::string& text) const;
    // The text's width in pixels in font index `font` (0 for no such font).
    int TextWidth(const std::string& text, int font) const;
    // The font index the text operations use now.
    int CurrentFont() const { return m_useIconFont ? m_iconFont : m_titleFont; }
    // Sets m_titleFont and m_iconFont for the document's zoom.
    void ChooseFonts();

    // ---- Pixel mapping ----
    void SetClientSize(int width, int height);
    int ClientWidth() const { return m_clientRect.right - m_clientRect.left; }
    int ClientHeight() const { return m_clientRect.bottom - m_clientRect.top; }
    DeskPoint ClientToDesk(int px, int py) const;
    DeskRect GetVisibleRect() const;
    void CenterOnPoint(float x, float y);
    // Sets the zoom, centres the view on (x, y), marks the document changed
    // and redraws.
    void SetZoomAndCentre(float zoom, float x, float y);

    // ---- Layout and images ----
    void LayoutBox(COpBox* box);
    CSgiImage* GetIconImage(COpBox* box, int highlighted);
    BoxColor GetBoxColor(const COpBox* box) const;

    // ---- Routing and hit tests ----
    DeskPoint GetButtonAnchor(const COpButton* button) const;
    int RouteConnection(const COpButton* output, const COpButton* input, DeskPoint points[6]) const;
    COpBox* BoxAt(float x, float y) const;
    COpButton* ButtonAt(float x, float y, const COpBox* box) const;
    COpButton* ConnectionAt(float x, float y) const;
    static int PointNearPolyline(float px, float py, const DeskPoint* points, int count, float t);
    DeskRect GetDeskBounds() const;
    // The numbers of both scroll bars; false without a document.
    bool ComputeScrollBars(DeskScroll& h, DeskScroll& v) const;

    // ---- Ids, admission, deletion, moving ----
    int NewBoxId();
    int AdmitBox(COpBox* box);
    void DeleteBox(COpBox* box);
    void DeleteBoxes(std::vector<COpBox*>& boxes);
    void MoveBox(COpBox* box, float dx, float dy);
    void BringToFront(COpBox* box);
    void ClearBoxSelection();
    bool AnyBoxSelected() const;

    // ---- Before drawing ----
    // Drops references to boxes and buttons that no longer exist, each kind
    // with its Log line; stale entries of the document's list are taken out
    // (nothing is deleted).
    void CheckValidity();
    // The upper (above 1) or lower copy arrow of the vinput m_mouseButton
    // on m_mouseBox.
    DeskRect GetCopyArrowRect(int above) const;
    // Lays out every box of the document, the floating boxes and the
    // clipboard.
    void LayoutAll();
    // The copy arrows' state for the next drawing: shown while a connection
    // is dragged over a vinput, and which one the mouse is over.
    void UpdateCopyArrowState();

    // ---- Mouse, timer and scroll bars (client points in pixels) ----
    void OnLButtonDown(int flags, int px, int py);
    void OnMouseMove(int flags, int px, int py);
    void OnLButtonUp(int flags, int px, int py);
    void OnTimer(int id);
    void StartMouseTimer(int mode);
    void StopMouseTimer();
    void MoveSelectedBoxes(float dx, float dy);
    // One scroll action on a bar with the view's numbers.
    void OnHScroll(int code, int thumbPos);
    void OnVScroll(int code, int thumbPos);
    // Copies the vinput m_mouseButton of m_mouseBox above (1) or below (0) it.
    COpButton* CopyButton(int above);

    // ---- Editing (the Edit and View commands, menus, merging) ----
    // Takes the boxes over as floating boxes, the first at (0, 0) and the
    // others at their places relative to it; the list is emptied.
    void MergeBoxes(std::vector<COpBox*>& boxes);
    void MergeBoxes(std::list<COpBox*>& boxes);
    // A new floating box of the operator, or the desk of the saved document
    // the operator catalogue lists under that name.
    void InsertOperator(const std::string& name);
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    void SelectAllBoxes();
    void UnselectAllBoxes();
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    void FitToWindow();
    // Centres the view on the first box whose "<name>_<id>" is `title`.
    void CenterOnBox(const std::string& title);
    // Appends a copy of each source box to `dest` and joins the copies as
    // the originals were joined among themselves.
    static void CopyBoxes(const std::vector<COpBox*>& source, std::vector<COpBox*>& dest);
    // The context menus' commands on m_mouseBox and m_mouseButton.
    void OnBoxCopy();
    void OnBoxDelete();
    void OnCopyButtonAbove() { CopyButton(1); }
    void OnCopyButtonBelow() { CopyButton(0); }
    void OnButtonArgument();
    void OnDeleteButton();
    void OnDeleteConnections();
    void OnEditFile();
    void OnCast(int id);
    // Runs a context-menu command id; false for an id no command has.
    bool OnDeskCommand(int id);
    // The view's part of the main window's routing: the context-menu
    // commands and the print commands, which print nothing; false for any
    // other id.
    bool OnCmdMsg(int id);
    // Both: update the other views and repaint this one.
    void UpdateAllViews()
    {
        UpdateOtherViews();
        Invalidate();
    }

    // ---- A new document ----
    // Steps 1-3 of taking up a document: references and floating boxes
    // dropped, the Box Finder and the ids renewed, every box laid out. The
    // document's view values are made usable first (zoom finite and above
    // 0, offsets and positions finite).
    void TakeUpDocument();

    // ---- Seams the window fills ----
    virtual void BoxFinderAdd(const std::string& name) {}
    virtual void BoxFinderRemove(const std::string& name) {}
    virtual void BoxFinderReset() {}
    virtual void Invalidate() {}
    // The document changed: its other views are told (hint 0).
    virtual void UpdateOtherViews() {}
    virtual void UpdateScrollBars() {}
    virtual void SetStatusText(const std::string& text) {}
    // Starts the 10 ms mouse timer: what starting returned (its id, 1000).
    virtual int StartTimer() { return kTimerRunning; }
    virtual void StopTimer() {}
    static constexpr int kTimerRunning = 1000;
    // Whether the mouse cursor is inside the view's window; when it is,
    // m_mousePos is set to its desk point.
    virtual bool CursorInView() { return false; }
    // The Argument Editor reloads the button's row.
    virtual void RefreshArgument(COpButton* button) {}
    // The scroll bars' numbers as the view keeps them.
    DeskScroll m_hScroll;
    DeskScroll m_vScroll;

    // ---- Members ----
    struct ClientRect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    ClientRect m_clientRect;
    std::vector<COpBox*> m_clipboard;
    std::vector<COpBox*> m_floatingBoxes;
    int m_floatingAttached = 0;
    int m_showScrollBars = 1;
    CSgiImage* m_wallpaper = nullptr;
    int m_showWallpaper = 1;
    int m_tileWallpaper = 0;
    COpButton* m_selectedButton = nullptr;
    std::set<COpButton*> m_selectedConnects;
    struct {
        int x = 0, y = 0;
    } m_lastPoint;
    DeskPoint m_mousePos;
    COpBox* m_mouseBox = nullptr;
    COpButton* m_mouseButton = nullptr;
    int m_copyButtonDrag = 0;
    int m_overCopyAbove = 0;
    int m_overCopyBelow = 0;
    int m_skipMouseMove = 0;
    int m_mouseMode = 0;
    DeskPoint m_bandAnchor;
    int m_timerId = 0;
    int m_autoScroll = 0;
    DeskPoint m_scrollStep;
    float m_lastZoom = 0.0f;
    int m_relayout = 1;
    std::map<std::string, CSgiImage*> m_iconCache;
    CBoxIds m_usedIds;
    int m_useIconFont = 0;
    int m_titleFont = -1;
    int m_iconFont = -1;
    std::vector<int> m_fontSizes;
    std::vector<DeskFontMetrics> m_textMetrics;

    DeskSettings m_settings;

protected:
    CBrDoc* m_brDoc = nullptr;

private:
    // Drops the box selection, the selected button and connections, and the
    // floating boxes, before new boxes float.
    void ClearSelectionAndFloating();
    // Moves each box by (dx, dy) and admits it as a floating box (a box
    // over its operator's limit is deleted); the list is emptied and the
    // document marked changed, with the views, repaint and scroll bars.
    void FloatBoxes(std::vector<COpBox*>& boxes, float dx, float dy);
    // Selects (1) or unselects (0) every box; the views follow when one changed.
    void SetAllSelected(int selected);
    // Whether one more box of the operator fits its limit beside the
    // `onDesk` boxes of it on the desk and floating; alerts when not.
    static bool WithinLimit(const COpBox* box, int onDesk);
    // A box let in: selected, given the lowest free id, laid out and
    // listed in the Box Finder.
    void EnterBox(COpBox* box);
};
