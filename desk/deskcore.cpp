/*
 * Runs the desk view of a document. It maps client pixels to desk units through the zoom and
 * offsets stored in the document, lays out boxes from font metrics and icons, routes connection
 * lines, and hit-tests boxes, buttons and lines. The mouse handlers share a mode in m_mouseMode:
 * the press sets it, moves and timer ticks act on it, and the release finishes it. The core owns
 * its floating boxes, clipboard, icon cache and wallpaper, and it hands floating boxes to the
 * document on a click. TakeUpDocument chooses fonts for the zoom before laying boxes out, and it
 * rebuilds the id set and the box finder from the document.
 */
#include "desk/deskcore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <locale.h>

#include "app/brapp.h"
#include "desk/sgiimage.h"
#include "document/doc.h"
#include "opmodel/button.h"
#include "platform/strutil.h"

using namespace deskconst;

// Truncates toward zero but saturates instead of overflowing. NaN gives 0. The literal
// 2147483647.0f rounds to 2^31 as a float, so every value that reaches the final cast fits in int.
// For example, 3e9 gives INT_MAX and -2.7 gives -2.
int DeskToInt(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}

namespace {

// Up to `count` "%g" numbers from the front of the text, in the C locale;
// the number read.
int ScanNumbers(const std::string& text, float* out, int count)
{
    // Built once and kept, so strtod_l reads '.' as the decimal point in any process locale.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const char* p = text.c_str();
    int n = 0;
    while (n < count) {
        char* end = nullptr;
        // strtod skips leading whitespace, so spaces separate numbers and any other separator ends
        // the scan. "0.1 8" reads two values, but "0.1,8" reads only 0.1.
        double v = strtod_l(p, &end, c);
        // When nothing is consumed there is no number here. Entries of out past n keep what the
        // caller put there.
        if (end == p)
            break;
        out[n++] = static_cast<float>(v);
        p = end;
    }
    return n;
}

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

// Fills the fields from the application's settings. The zoom range is parsed by hand so that a
// partial value changes only what it gives.
void DeskSettings::Read()
{
    std::string image;
    if (theApp.GetSetting("desk.setbgimage", image) && !image.empty())
        wallpaperPath = CBrApp::ResolvePath(image, CBrApp::m_installDir);
    std::string raw;
    if (theApp.GetSettingRaw("desk.zoomminmax", raw)) {
        // Preloaded with the current limits, so a value the scan does not reach keeps its old
        // setting: "0.25" alone changes only zoomMin.
        float v[2] = {zoomMin, zoomMax};
        int n = ScanNumbers(raw, v, 2);
        if (n >= 1)
            zoomMin = v[0];
        if (n >= 2)
            zoomMax = v[1];
    }
    theApp.GetSettingFloat3("desk.backgroundcolor", backgroundColor);
    theApp.GetSettingFloat3("desk.rubberbandcolor", rubberBandColor);
    theApp.GetSettingFloat3("desk.connectcolor", connectColor);
    // The stipple colour starts as a copy of the connect colour, so it keeps that colour unless
    // its own setting overwrites the array.
    std::copy(connectColor, connectColor + 3, stippleLineColor);
    theApp.GetSettingFloat3("desk.stipplelinecolor", stippleLineColor);
    theApp.GetSettingFloat3("desk.selectedconnectcolor", selectedConnectColor);
    theApp.GetSettingFloat3("desk.boxtint", boxTint);
    theApp.GetSettingFloat3("box.selectedcolor", boxSelectedColor);
    theApp.GetSettingFloat("box.selectedlinewidth", boxSelectedLineWidth);
    theApp.GetSettingFloat3("box.hilightedcolor", boxHilightedColor);
    theApp.GetSettingFloat3("box.selectedbuttoncolor", boxSelectedButtonColor);
    theApp.GetSettingFloat("box.connectlinewidth", boxConnectLineWidth);
    theApp.GetSetting("desk.font", font);
}

COpDeskCore::COpDeskCore()
{
    m_clipboard.reserve(100);
    m_floatingBoxes.reserve(100);
    m_fontSizes.reserve(32);
    m_textMetrics.reserve(32);
    m_settings.Read();
    if (!m_settings.wallpaperPath.empty()) {
        // From here the core owns the image, and the destructor deletes it.
        auto* image = new CSgiImage(m_settings.wallpaperPath.c_str());
        // Kept only with pixels; the reader has logged why otherwise.
        if (image->HasPixels())
            m_wallpaper = image;
        else
            delete image;
    }
}

// Frees the cached icons, the floating boxes, the clipboard boxes and the wallpaper, all of which
// the core owns. Boxes in the document are left alone.
COpDeskCore::~COpDeskCore()
{
    for (auto& [key, image] : m_iconCache)
        delete image;
    m_iconCache.clear();
    for (COpBox* box : m_floatingBoxes)
        delete box;
    for (COpBox* box : m_clipboard)
        delete box;
    delete m_wallpaper;
}

// ---------------------------------------------------------------------------
// Document values

float COpDeskCore::Zoom() const
{
    if (!m_brDoc)
        return 1.0f;
    // The zoom is the third element of m_zoomXYF. A zero, negative, NaN or infinite value reads as
    // 1, so every division by Zoom() has a positive, finite divisor.
    float z = m_brDoc->m_zoomXYF[2];
    return std::isfinite(z) && z > 0.0f ? z : 1.0f;
}

// Offsets are in client pixels, and a non-finite value reads as 0.
float COpDeskCore::OffsetX() const { return m_brDoc ? Finite(m_brDoc->m_offsetXY[0], 0.0f) : 0.0f; }
float COpDeskCore::OffsetY() const { return m_brDoc ? Finite(m_brDoc->m_offsetXY[1], 0.0f) : 0.0f; }

// ---------------------------------------------------------------------------
// Fonts

int COpDeskCore::LoadFontMetrics(CTextMeasure& measure)
{
    // Both tables are rebuilt from scratch, so a repeated call does not append duplicates.
    m_fontSizes.clear();
    m_textMetrics.clear();
    for (int points = kFirstFontPoints; points <= kLastFontPoints; ++points)
        m_fontSizes.push_back(points);
    for (int points : m_fontSizes) {
        DeskFontMetrics m;
        // Stops at the first size the measurer rejects or reports with no height, and returns that
        // size. m_textMetrics then holds only the sizes before it, and TextWidth gives 0 for any
        // later index. A return of 0 means every size was measured.
        if (!measure.Measure(points, m) || m.height <= 0)
            return points;
        m_textMetrics.push_back(m);
    }
    return 0;
}

// Walks down from the largest size and returns the index of the largest size not above points. If
// the sizes were 6 to 20, a request for 9 would give index 3, and anything below 6 would give -1,
// which TextWidth measures as 0.
int COpDeskCore::FontIndexFor(int points) const
{
    for (int i = static_cast<int>(m_fontSizes.size()) - 1; i >= 0; --i)
        if (m_fontSizes[i] <= points)
            return i;
    return -1;
}

int COpDeskCore::GetTextWidth(const std::string& text) const
{
    return TextWidth(text, CurrentFont());
}

int COpDeskCore::TextWidth(const std::string& text, int f) const
{
    if (f < 0 || f >= static_cast<int>(m_textMetrics.size()))
        return 0;
    const DeskFontMetrics& m = m_textMetrics[f];
    float width = 0;
    // Bytes outside printable ASCII, including each byte of a UTF-8 sequence, take the advance of
    // '?'. For example, advances of 5.4 and 6.3 for "ab" sum to 11.7, which becomes 12.
    for (unsigned char c : text)
        width += m.advance[c >= 32 && c <= 126 ? c : '?'];
    // The font's own width of the text: its advances summed, then rounded.
    return static_cast<int>(std::lround(width));
}

// At zoom 0.5 a title uses the largest size not above half of kTitlePoints, so text shrinks along
// with the boxes.
void COpDeskCore::ChooseFonts()
{
    const float z = Zoom();
    m_titleFont = FontIndexFor(DeskToInt(kTitlePoints * z));
    m_iconFont = FontIndexFor(DeskToInt(kIconTextPoints * z));
}

// ---------------------------------------------------------------------------
// Pixel mapping

void COpDeskCore::SetClientSize(int width, int height)
{
    m_clientRect = ClientRect{0, 0, width, height};
}

// Removes the offset, divides by the zoom, and flips y, because client y grows downward and desk y
// grows upward. With a client 400 pixels high, zoom 2 and offsets (10, 20), pixel (110, 180) maps
// to desk (50, 100).
DeskPoint COpDeskCore::ClientToDesk(int px, int py) const
{
    const float z = Zoom();
    return DeskPoint{(px - OffsetX()) / z, (ClientHeight() - py - OffsetY()) / z};
}

// The desk area the client shows. Its lower-left corner is where ClientToDesk maps pixel (0,
// ClientHeight()).
DeskRect COpDeskCore::GetVisibleRect() const
{
    const float z = Zoom();
    return DeskRect{-OffsetX() / z, -OffsetY() / z, ClientWidth() / z, ClientHeight() / z};
}

// Chooses offsets that bring the point to the client centre. With width 800 and zoom 2, x = 100
// gives an offset of 200, and pixel 400 then maps back to 100. The document is marked modified
// because it stores the offsets.
void COpDeskCore::CenterOnPoint(float x, float y)
{
    if (!m_brDoc)
        return;
    const float z = Zoom();
    m_brDoc->m_offsetXY[0] = ClientWidth() / 2.0f - z * x;
    m_brDoc->m_offsetXY[1] = ClientHeight() / 2.0f - z * y;
    m_brDoc->SetModifiedFlag(true);
    Invalidate();
}

// ---------------------------------------------------------------------------
// Layout and images

void COpDeskCore::LayoutBox(COpBox* box)
{
    const float z = Zoom();
    const float inv = 1.0f / z;
    // Bevel and spacing are pixel sizes. Below zoom 1 they are divided by the zoom, so they keep
    // their on-screen size while boxes shrink. At zoom 1 or above they stay fixed in desk units.
    const float b = z < 1.0f ? kBevelWidth / z : kBevelWidth;
    const float s = z < 1.0f ? kSpacing / z : kSpacing;

    // 1.-4.
    box->m_titleHeight = kRowHeight;
    // Text widths come back in pixels, and inv turns them into desk units.
    const float titleW = GetTextWidth(box->GetTitleWid()) * inv + 2 * b + s;
    CSgiImage* icon = GetIconImage(box, 0);
    const float iconW = icon->m_width + 2 * b + s;
    const float iconH = icon->m_height + 2 * b + s;
    // The flag is raised only around the icon-text measure, so every other width in this method is
    // taken with it at zero.
    m_useIconFont = 1;
    const float iconTextW = GetTextWidth(box->m_iconText) * inv + 2 * b + s;
    m_useIconFont = 0;

    // 5.-6. The button columns.
    auto column = [&](const std::vector<COpButton*>& buttons, float& width, float& h) {
        // Each column is as wide as its longest label, but never narrower than kMinLabelWidth,
        // plus bevels and spacing. It is one row high per button.
        float label = kMinLabelWidth;
        for (const COpButton* button : buttons)
            label = std::max(label, GetTextWidth(button->GetDisplayName()) * inv);
        width = 2 * b + label + s;
        h = static_cast<float>(buttons.size()) * kRowHeight;
    };
    float inputWidth = 0, inputsH = 0, outputWidth = 0, outputsH = 0;
    column(box->m_inputs, inputWidth, inputsH);
    column(box->m_outputs, outputWidth, outputsH);

    // 7.-8.
    const float width = std::max({static_cast<float>(box->m_size.w), titleW, inputWidth + outputWidth + iconW,
                                  inputWidth + outputWidth + iconTextW});
    // Height excludes the title row, so the stored size loses one row before the comparison. The
    // height is never less than one row.
    const float height =
        std::max({static_cast<float>(box->m_size.h) - kRowHeight, inputsH, iconH, kRowHeight, outputsH});

    // 9.
    box->m_deskX = box->m_xyPos.x - width / 2;
    // m_xyPos is the centre of the box, title included. With centre (100, 50), width 80, height 40
    // and a 16-unit title, the box spans x 60 to 140 and y 22 to 78.
    box->m_deskY = box->m_xyPos.y - (height + box->m_titleHeight) / 2;
    box->m_width = width;
    box->m_height = height;
    // m_inputWidth is also the width of the copy-arrow strip in GetCopyArrowRect.
    box->m_inputWidth = inputWidth;
    box->m_outputWidth = outputWidth;
}

CSgiImage* COpDeskCore::GetIconImage(COpBox* box, int highlighted)
{
    // Images are cached per box name, with '!' for the highlighted form. All boxes that share a
    // name therefore share one image, tinted by the colour of the first box that asked for it.
    const std::string key = highlighted ? box->m_name + "!" : box->m_name;
    auto it = m_iconCache.find(key);
    if (it != m_iconCache.end())
        return it->second;
    // On a miss the file is loaded and composited with the highlight colour or the box colour. The
    // cache owns the image, and the destructor frees it.
    const std::string path = CBrApp::ResolvePath(box->m_iconImg, CBrApp::m_installDir);
    auto* image = new CSgiImage(path.c_str());
    if (highlighted) {
        const float* c = m_settings.boxHilightedColor;
        image->Composite(c[0], c[1], c[2]);
    } else {
        const BoxColor c = GetBoxColor(box);
        image->Composite(c.r, c.g, c.b);
    }
    // Failed images stay too, so a bad file is reported once per key.
    m_iconCache[key] = image;
    return image;
}

BoxColor COpDeskCore::GetBoxColor(const COpBox* box) const
{
    const float* t = m_settings.boxTint;
    // The tint is added channel by channel, with no clamping.
    return BoxColor{box->m_color.r + t[0], box->m_color.g + t[1], box->m_color.b + t[2]};
}

// ---------------------------------------------------------------------------
// Routing and hit tests

DeskPoint COpDeskCore::GetButtonAnchor(const COpButton* button) const
{
    if (!button || !button->m_box)
        return DeskPoint{};
    const DeskRect r = button->m_box->GetButtonRect(button);
    const float y = r.y + r.height / 2;
    // Outputs anchor at the middle of the button's right edge and all other kinds at the middle of
    // its left edge.
    if (button->m_kind == COpButton::kindOutput)
        return DeskPoint{r.x + r.width, y};
    return DeskPoint{r.x, y};
}

// Fills pts, which needs room for six points, and returns the count used. Unless the document's
// line type is 1, the route is one straight segment.
int COpDeskCore::RouteConnection(const COpButton* output, const COpButton* input, DeskPoint pts[6]) const
{
    const DeskPoint a = GetButtonAnchor(output);
    const DeskPoint e = GetButtonAnchor(input);
    const float x0 = a.x, y0 = a.y, x1 = e.x, y1 = e.y;
    if (!m_brDoc || m_brDoc->m_lineType != 1 || !input->m_box || !output->m_box) {
        pts[0] = a;
        pts[1] = e;
        return 2;
    }
    const COpBox* inBox = input->m_box;
    const int nIn = static_cast<int>(inBox->m_inputs.size());
    const int iIn = input->GetIndex();
    const int nOut = static_cast<int>(output->m_box->m_outputs.size());
    const int iOut = output->GetIndex();
    const bool up = y1 > y0;
    // d is the distance of the vertical lane to the left of the input anchor, staggered by input
    // index. With three inputs and a step of 4, a rising line uses 12 for input 0 and 4 for input
    // 2. A falling line uses 4 and 12.
    const float d = up ? (nIn - iIn) * kTraceLaneStep : (iIn + 1) * kTraceLaneStep;
    const float xi = x1 - d;
    // When the lane lies more than one step right of the output, three segments are enough:
    // across, along the lane, then into the input.
    if (xi > x0 + kTraceLaneStep) {
        pts[0] = {x0, y0};
        pts[1] = {xi, y0};
        pts[2] = {xi, y1};
        pts[3] = {x1, y1};
        return 4;
    }
    // Otherwise the line runs out to a lane staggered by output index. It then follows a row d
    // below the input box when rising, or d above its title when falling, and returns to the input
    // lane.
    float xo, yr;
    if (up) {
        xo = x0 + (iOut + 1) * kTraceLaneStep;
        yr = inBox->m_deskY - d;
    } else {
        xo = x0 + (nOut - iOut) * kTraceLaneStep;
        yr = inBox->m_deskY + inBox->m_height + inBox->m_titleHeight + d;
    }
    pts[0] = {x0, y0};
    pts[1] = {xo, y0};
    pts[2] = {xo, yr};
    pts[3] = {xi, yr};
    pts[4] = {xi, y1};
    pts[5] = {x1, y1};
    return 6;
}

DeskRect WholeBox(const COpBox* box)
{
    return DeskRect{box->m_deskX, box->m_deskY, box->m_width, box->m_height + box->m_titleHeight};
}

// Returns the first box in list order. BringToFront and the floating drop put boxes at the front,
// so the box brought forward last wins.
COpBox* COpDeskCore::BoxAt(float x, float y) const
{
    if (!m_brDoc)
        return nullptr;
    for (COpBox* box : m_brDoc->m_boxes)
        if (WholeBox(box).Contains(x, y))
            return box;
    return nullptr;
}

COpButton* COpDeskCore::ButtonAt(float x, float y, const COpBox* box) const
{
    if (!box)
        return nullptr;
    for (COpButton* b : box->m_inputs)
        if (box->GetButtonRect(b).Contains(x, y))
            return b;
    for (COpButton* b : box->m_outputs)
        if (box->GetButtonRect(b).Contains(x, y))
            return b;
    return nullptr;
}

COpButton* COpDeskCore::ConnectionAt(float x, float y) const
{
    if (!m_brDoc)
        return nullptr;
    // The tolerance is the line width in pixels turned into desk units, so it looks the same at
    // every zoom.
    const float t = m_settings.boxConnectLineWidth / Zoom();
    DeskPoint pts[6];
    for (COpBox* box : m_brDoc->m_boxes)
        for (COpButton* input : box->m_inputs) {
            if (input->m_connections.empty())
                continue;
            // Only each input's first connection is tested. A hit returns the input, which is how
            // m_selectedConnects names a connection.
            const int n = RouteConnection(*input->m_connections.begin(), input, pts);
            if (PointNearPolyline(x, y, pts, n, t))
                return input;
        }
    return nullptr;
}

// Returns 1 if the point lies within t of any segment, and 0 otherwise, which includes fewer than
// two points.
int COpDeskCore::PointNearPolyline(float px, float py, const DeskPoint* p, int count, float t)
{
    for (int i = 0; i + 1 < count; ++i) {
        const float xa = p[i].x, ya = p[i].y, xb = p[i + 1].x, yb = p[i + 1].y;
        if (px < std::min(xa, xb) - t || px > std::max(xa, xb) + t || py < std::min(ya, yb) - t ||
            py > std::max(ya, yb) + t)
            continue;
        // Axis-aligned segments test one axis, because the bounds check already limits the other.
        // For segment (0,0)-(10,0) with t = 2, point (5, 1.5) is a hit and (5, 2) is not, because
        // the tests are strict.
        if (xa == xb) {
            if (xa - t < px && px < xa + t)
                return 1;
        } else if (ya == yb) {
            if (ya - t < py && py < ya + t)
                return 1;
        } else {
            // A sloped segment is a hit when the vertical or the horizontal distance to its line
            // is under t.
            const float m = (yb - ya) / (xb - xa);
            const float ly = ya + m * (px - xa);
            if (std::fabs(ly - py) < t)
                return 1;
            const float lx = xa + (py - ya) / m;
            if (std::fabs(lx - px) < t)
                return 1;
        }
    }
    return 0;
}

// Needs a document. For routed lines every route corner is added, because those lines can run
// outside the boxes.
DeskRect COpDeskCore::GetDeskBounds() const
{
    DeskRect u;
    bool first = true;
    auto add = [&](const DeskRect& r) {
        u = first ? r : u.Union(r);
        first = false;
    };
    for (const COpBox* box : m_brDoc->m_boxes)
        add(WholeBox(box));
    if (m_brDoc->m_lineType == 1) {
        DeskPoint pts[6];
        for (const COpBox* box : m_brDoc->m_boxes)
            for (const COpButton* input : box->m_inputs) {
                if (input->m_connections.empty())
                    continue;
                const int n = RouteConnection(*input->m_connections.begin(), input, pts);
                for (int i = 0; i < n; ++i)
                    add(DeskRect{pts[i].x, pts[i].y, 0, 0});
            }
    }
    // The margin is kBoundsMargin pixels at any zoom.
    const float m = kBoundsMargin / Zoom();
    return u.Inflate(m, m);
}

bool COpDeskCore::ComputeScrollBars(DeskScroll& h, DeskScroll& v) const
{
    if (!m_brDoc)
        return false;
    const DeskRect vis = GetVisibleRect();
    // The range always covers what is on screen. With no boxes, only the visible area is used.
    const DeskRect u = m_brDoc->m_boxes.empty() ? vis : vis.Union(GetDeskBounds());
    h = DeskScroll{DeskToInt(u.x), DeskToInt(u.x + u.width), DeskToInt(vis.width), DeskToInt(vis.x)};
    // Scroll positions grow downward, so the vertical values are negated desk y. With bounds from
    // y 0 to 500 and a view of y 300 to 400, this gives min -500, max 0, page 100 and position
    // -400.
    v = DeskScroll{DeskToInt(-(u.y + u.height)), DeskToInt(-u.y), DeskToInt(vis.height),
                   DeskToInt(-(vis.y + vis.height))};
    return true;
}

// ---------------------------------------------------------------------------
// Ids, admission, deletion, moving

int COpDeskCore::NewBoxId()
{
    // With ids 1, 2 and 4 in use this returns 3, and the next call returns 5.
    return m_usedIds.TakeLowestFree();
}

// Returns 0 and leaves the box untouched when its limit is reached. Boxes in the document and
// floating boxes are counted by name, but clipboard boxes are not.
int COpDeskCore::AdmitBox(COpBox* box)
{
    if (box->m_maxInstances != 0) {
        int onDesk = 0;
        if (m_brDoc)
            for (const COpBox* b : m_brDoc->m_boxes)
                onDesk += b->m_name == box->m_name;
        for (const COpBox* b : m_floatingBoxes)
            onDesk += b->m_name == box->m_name;
        if (!WithinLimit(box, onDesk))
            return 0;
    }
    EnterBox(box);
    return 1;
}

bool COpDeskCore::WithinLimit(const COpBox* box, int onDesk)
{
    // A limit of 0 means unlimited. With a limit of 2 and two boxes present, one more would exceed
    // it, so the user is alerted.
    if (box->m_maxInstances == 0 || onDesk + 1 <= box->m_maxInstances)
        return true;
    theApp.Alert("WARNING: not creating \"%s\" (only %d allowed on desk)", box->m_name.c_str(), box->m_maxInstances);
    return false;
}

void COpDeskCore::EnterBox(COpBox* box)
{
    box->m_selected = 1;
    box->m_wid = NewBoxId();
    LayoutBox(box);
    BoxFinderAdd(box->GetTitleWid());
}

// Gives back the id and the finder entry that EnterBox took. It clears every view pointer into the
// box or its buttons, then deletes the box. It does not take the box out of any list.
void COpDeskCore::DeleteBox(COpBox* box)
{
    if (!box)
        return;
    // Freed ids are reused: erasing id 2 while 3 and 4 are in use makes the next new box take 2.
    m_usedIds.EraseOne(box->m_wid);
    BoxFinderRemove(box->GetTitleWid());
    if (m_mouseBox == box)
        m_mouseBox = nullptr;
    for (COpButton* b : box->m_inputs) {
        if (m_mouseButton == b)
            m_mouseButton = nullptr;
        if (m_selectedButton == b)
            m_selectedButton = nullptr;
        // Only inputs can be in m_selectedConnects, because ConnectionAt names a connection by its
        // input.
        m_selectedConnects.erase(b);
    }
    for (COpButton* b : box->m_outputs) {
        if (m_mouseButton == b)
            m_mouseButton = nullptr;
        if (m_selectedButton == b)
            m_selectedButton = nullptr;
    }
    delete box;
}

void COpDeskCore::DeleteBoxes(std::vector<COpBox*>& boxes)
{
    for (COpBox* box : boxes)
        DeleteBox(box);
    boxes.clear();
}

// The corner and the centre move together, so m_xyPos stays the centre of the laid-out box.
void COpDeskCore::MoveBox(COpBox* box, float dx, float dy)
{
    box->m_deskX += dx;
    box->m_deskY += dy;
    box->m_xyPos.x += dx;
    box->m_xyPos.y += dy;
}

void COpDeskCore::BringToFront(COpBox* box)
{
    if (!m_brDoc || m_brDoc->m_boxes.empty() || m_brDoc->m_boxes.front() == box)
        return;
    auto it = std::find(m_brDoc->m_boxes.begin(), m_brDoc->m_boxes.end(), box);
    if (it == m_brDoc->m_boxes.end())
        return;
    m_brDoc->m_boxes.erase(it);
    m_brDoc->m_boxes.push_front(box);
}

void COpDeskCore::ClearBoxSelection()
{
    if (!m_brDoc)
        return;
    for (COpBox* box : m_brDoc->m_boxes)
        box->m_selected = 0;
}

bool COpDeskCore::AnyBoxSelected() const
{
    if (!m_brDoc)
        return false;
    return std::any_of(m_brDoc->m_boxes.begin(), m_brDoc->m_boxes.end(),
                       [](const COpBox* b) { return b->m_selected != 0; });
}

// ---------------------------------------------------------------------------
// Before drawing

void COpDeskCore::CheckValidity()
{
    // Drops document boxes and view pointers that IsLive rejects, logging each, so the drawing
    // that follows sees only what passes.
    if (m_brDoc) {
        for (auto it = m_brDoc->m_boxes.begin(); it != m_brDoc->m_boxes.end();) {
            if (!COpBox::IsLive(*it)) {
                theApp.LogLine("WARNING: m_boxes holds invalid reference");
                it = m_brDoc->m_boxes.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (m_selectedButton && !COpButton::IsLive(m_selectedButton)) {
        theApp.LogLine("WARNING: m_selectedButton is invalid");
        m_selectedButton = nullptr;
    }
    for (auto it = m_selectedConnects.begin(); it != m_selectedConnects.end();) {
        if (!COpButton::IsLive(*it)) {
            theApp.LogLine("WARNING: m_selectedConnects holds invalid reference");
            it = m_selectedConnects.erase(it);
        } else {
            ++it;
        }
    }
    if (m_mouseButton && !COpButton::IsLive(m_mouseButton)) {
        theApp.LogLine("WARNING: m_mouseButton is invalid");
        m_mouseButton = nullptr;
    }
    if (m_mouseBox && !COpBox::IsLive(m_mouseBox)) {
        theApp.LogLine("WARNING: m_mouseBox is invalid");
        m_mouseBox = nullptr;
    }
}

DeskRect COpDeskCore::GetCopyArrowRect(int above) const
{
    if (!m_mouseBox || !m_mouseButton)
        return DeskRect{};
    const DeskRect b = m_mouseBox->GetButtonRect(m_mouseButton);
    // A strip kCopyArrowHeight high and as wide as the input column, directly above or below the
    // hovered button. Desk y grows upward, so the upper strip starts at the button's top edge.
    return DeskRect{b.x, above ? b.y + b.height : b.y - kCopyArrowHeight, m_mouseBox->m_inputWidth, kCopyArrowHeight};
}

void COpDeskCore::UpdateCopyArrowState()
{
    // The arrows apply only while dragging (mode 2) from a hovered kindVinput button.
    m_copyButtonDrag = m_mouseMode == 2 && m_mouseButton && m_mouseButton->m_kind == COpButton::kindVinput;
    m_overCopyAbove = m_overCopyBelow = 0;
    if (m_copyButtonDrag) {
        m_overCopyAbove = GetCopyArrowRect(1).Contains(m_mousePos.x, m_mousePos.y);
        m_overCopyBelow = GetCopyArrowRect(0).Contains(m_mousePos.x, m_mousePos.y);
    }
}

void COpDeskCore::LayoutAll()
{
    if (m_brDoc)
        for (COpBox* box : m_brDoc->m_boxes)
            LayoutBox(box);
    for (COpBox* box : m_floatingBoxes)
        LayoutBox(box);
    for (COpBox* box : m_clipboard)
        LayoutBox(box);
}

// ---------------------------------------------------------------------------
// Mouse, timer and scroll bars

const char* const kDeskLoopStatus = ">>>\r\n>>> HEY!!!  That would make an endless loop\r\n>>>";
const char* const kDeskHintStatus =
    "LEFT: Select        SHIFT+LEFT: Add Selection        CTRL+LEFT: Toggle Selection        LEFT DRAG: Move"
    "        WHEEL: Zoom        MIDDLE or SHIFT+RIGHT DRAG: Pan/Scroll        RIGHT: Menu";

void COpDeskCore::StartMouseTimer(int mode)
{
    // The modes are 1 to drag the selected boxes, 2 to drag from a button, 3 for rubber-band
    // select and 4 for rubber-band toggle. Mode 0 is idle.
    m_mouseMode = mode;
    m_timerId = StartTimer();
}

void COpDeskCore::StopMouseTimer()
{
    m_mouseMode = 0;
    if (m_timerId == kTimerRunning)
        StopTimer();
    m_timerId = 0;
}

void COpDeskCore::OnLButtonDown(int flags, int px, int py)
{
    // 1.
    Invalidate();
    StopMouseTimer();
    if (!m_brDoc)
        return;
    // 2. Floating boxes drop in front, the last one frontmost.
    if (!m_floatingBoxes.empty()) {
        // push_front in vector order leaves the last box frontmost. The document takes ownership
        // and the vector is emptied, so the destructor will not delete these boxes.
        for (COpBox* box : m_floatingBoxes)
            m_brDoc->m_boxes.push_front(box);
        m_floatingBoxes.clear();
        m_brDoc->SetModifiedFlag(true);
        UpdateOtherViews();
        return;
    }
    // 3.
    const DeskPoint p = ClientToDesk(px, py);
    COpBox* box = BoxAt(p.x, p.y);
    COpButton* button = box ? ButtonAt(p.x, p.y, box) : nullptr;
    const bool ctrl = flags & MK_CONTROL, shift = flags & MK_SHIFT;

    // 4. On a button.
    if (button) {
        m_selectedConnects.clear();
        // Clicking a second button that the selected one accepts makes the connection. On a loop
        // the first button stays selected.
        if (m_selectedButton && m_selectedButton->CanConnect(button)) {
            if (m_selectedButton->WouldLoop(button)) {
                theApp.Alert("That would create endless loop!  Watch status box for warnings.");
            } else {
                m_selectedButton->Connect(button);
                m_selectedButton = nullptr;
                m_brDoc->SetModifiedFlag(true);
                UpdateOtherViews();
            }
            return;
        }
        // Otherwise this button becomes the source. Mode 2 lets a release over another button
        // connect by drag, and a virtual input also arms the copy arrows beside itself.
        m_selectedButton = button;
        if (button->m_kind == COpButton::kindVinput) {
            m_mouseBox = box;
            m_mouseButton = button;
            m_copyButtonDrag = 1;
        }
        StartMouseTimer(2);
        return;
    }
    // 5. On a box.
    if (box) {
        m_selectedButton = nullptr;
        m_selectedConnects.clear();
        // Control toggles the box and brings it forward only when it turns on. Otherwise an
        // unselected box replaces the selection, or joins it with shift. An already selected box
        // keeps the group, so mode 1 drags them all.
        if (ctrl) {
            box->m_selected = !box->m_selected;
            if (box->m_selected)
                BringToFront(box);
            UpdateOtherViews();
        } else if (!box->m_selected) {
            if (!shift)
                ClearBoxSelection();
            BringToFront(box);
            box->m_selected = 1;
            UpdateOtherViews();
        }
        StartMouseTimer(1);
        return;
    }
    // 6. On a connection.
    if (COpButton* input = ConnectionAt(p.x, p.y)) {
        // Other views are told only if clearing actually removed a box selection.
        const bool hadBoxes = AnyBoxSelected();
        ClearBoxSelection();
        m_selectedButton = nullptr;
        if (ctrl) {
            // erase returns 0 if the input was not selected, so control toggles it.
            if (!m_selectedConnects.erase(input))
                m_selectedConnects.insert(input);
        } else if (shift) {
            m_selectedConnects.insert(input);
        } else {
            m_selectedConnects.clear();
            m_selectedConnects.insert(input);
        }
        if (hadBoxes)
            UpdateOtherViews();
        return;
    }
    // 7. On empty desk.
    m_bandAnchor = p;
    m_selectedButton = nullptr;
    m_selectedConnects.clear();
    if (ctrl) {
        StartMouseTimer(4);
    } else if (shift) {
        StartMouseTimer(3);
    } else {
        StartMouseTimer(3);
        const bool hadBoxes = AnyBoxSelected();
        ClearBoxSelection();
        if (hadBoxes)
            UpdateOtherViews();
    }
}

void COpDeskCore::OnMouseMove(int flags, int px, int py)
{
    DeskPoint p = ClientToDesk(px, py);
    // Captures p by reference, so it records p as it stands when called, including after clamping
    // or remapping.
    auto record = [&] {
        m_lastPoint.x = px;
        m_lastPoint.y = py;
        m_mousePos = p;
    };
    // 1.
    if (m_skipMouseMove) {
        // The skipped move is still recorded, so the next delta starts from here.
        m_skipMouseMove = 0;
        return record();
    }
    // 2. Auto-scroll outside the visible desk with the left button down.
    const DeskRect v = GetVisibleRect();
    const bool outside = !v.Contains(p.x, p.y);
    if (outside && (flags & MK_LBUTTON)) {
        m_autoScroll = 1;
        constexpr float step = kAutoScrollStep;
        // Each axis steps toward the edge the pointer has passed. Beyond the right edge x gets
        // +kAutoScrollStep, left of the view it gets the negative step, and within the span it
        // gets 0. OnTimer applies the step.
        m_scrollStep.x = p.x >= v.x + v.width ? step : p.x < v.x ? -step : 0.0f;
        m_scrollStep.y = p.y >= v.y + v.height ? step : p.y < v.y ? -step : 0.0f;
    } else {
        m_autoScroll = 0;
    }
    if (outside) {
        // The pointer is pulled back into the client rectangle, so hover and drags use the nearest
        // in-window point.
        px = std::clamp(px, m_clientRect.left, m_clientRect.right);
        py = std::clamp(py, m_clientRect.top, m_clientRect.bottom);
        p = ClientToDesk(px, py);
    }
    if (!m_brDoc)
        return record();
    // 3. Pan.
    if (!m_brDoc->m_boxes.empty() && ((flags & MK_MBUTTON) || ((flags & MK_RBUTTON) && (flags & MK_SHIFT)))) {
        m_brDoc->m_offsetXY[0] += static_cast<float>(px - m_lastPoint.x);
        m_brDoc->m_offsetXY[1] -= static_cast<float>(py - m_lastPoint.y);
        m_brDoc->SetModifiedFlag(true);
        UpdateScrollBars();
        Invalidate();
        // Remapped under the new offsets so that the next drag delta does not include the pan.
        p = ClientToDesk(px, py);
        return record();
    }
    // 4. Hover.
    COpBox* box = BoxAt(p.x, p.y);
    COpButton* button = box ? ButtonAt(p.x, p.y, box) : nullptr;
    // During a copy drag the hover stays on the source while the pointer is on either strip or on
    // that button, so the arrows stay drawn. Leaving both ends the drag.
    if (m_copyButtonDrag) {
        const bool onArrow = GetCopyArrowRect(1).Contains(p.x, p.y) || GetCopyArrowRect(0).Contains(p.x, p.y);
        if (!onArrow && button != m_mouseButton) {
            m_copyButtonDrag = 0;
            m_mouseBox = box;
            m_mouseButton = button;
        }
        Invalidate();
    } else {
        if (button != m_mouseButton && m_selectedButton)
            Invalidate();
        m_mouseBox = box;
        m_mouseButton = button;
    }
    // 5. Drag.
    const float dx = p.x - m_mousePos.x, dy = p.y - m_mousePos.y;
    if (flags & MK_LBUTTON) {
        if (m_mouseMode == 1) {
            MoveSelectedBoxes(dx, dy);
            Invalidate();
        } else if (m_mouseMode >= 2 && m_mouseMode <= 4) {
            Invalidate();
        }
    }
    // 6. Floating boxes follow the mouse.
    for (COpBox* f : m_floatingBoxes) {
        // Once attached, floating boxes move with the pointer's delta. On the first move they are
        // shifted by the pointer's desk position itself, so a box whose position starts at zero
        // gets its centre at the pointer's x and half its height below the pointer's y.
        if (m_floatingAttached)
            MoveBox(f, dx, dy);
        else
            MoveBox(f, p.x, p.y - f->m_height / 2);
    }
    if (!m_floatingBoxes.empty())
        Invalidate();
    m_floatingAttached = 1;
    // 7. Status text.
    if (m_mouseMode != 1) {
        // The status text is left alone during a box drag. A hovered button shows the loop warning
        // if connecting the selected button to it would loop.
        if (m_mouseButton) {
            if (m_selectedButton && m_selectedButton->CanConnect(m_mouseButton) &&
                m_selectedButton->WouldLoop(m_mouseButton))
                SetStatusText(kDeskLoopStatus);
            else
                SetStatusText(m_mouseButton->m_help);
        } else if (m_mouseBox) {
            SetStatusText(m_mouseBox->m_boxHelp);
        } else {
            SetStatusText(kDeskHintStatus);
        }
    }
    // 8.
    record();
}

void COpDeskCore::OnLButtonUp(int flags, int px, int py)
{
    // 1.
    m_autoScroll = 0;
    Invalidate();
    const DeskPoint p = ClientToDesk(px, py);
    if (!m_brDoc) {
        StopMouseTimer();
        return;
    }
    // 2. A drop on a copy arrow makes the new instance the target.
    COpButton* copy = nullptr;
    // A drop on a strip copies the hovered input above or below it. The copy drag ends either way.
    if (m_copyButtonDrag) {
        if (GetCopyArrowRect(1).Contains(p.x, p.y))
            copy = CopyButton(1);
        else if (GetCopyArrowRect(0).Contains(p.x, p.y))
            copy = CopyButton(0);
        m_copyButtonDrag = 0;
    }
    // 3.
    if (m_mouseMode == 2 && m_selectedButton) {
        // The new copy is preferred as target when it accepts the source. On a loop the source
        // stays selected.
        COpButton* target = nullptr;
        if (copy && m_selectedButton->CanConnect(copy))
            target = copy;
        else if (m_mouseButton && m_selectedButton->CanConnect(m_mouseButton))
            target = m_mouseButton;
        if (target) {
            if (m_selectedButton->WouldLoop(target)) {
                theApp.Alert("That would create an endless loop!  Watch status box for warnings.");
            } else {
                m_selectedButton->Connect(target);
                m_selectedButton = nullptr;
                m_brDoc->SetModifiedFlag(true);
                UpdateOtherViews();
            }
        }
    }
    // 4. Rubber band, whichever corner is which.
    if (m_mouseMode == 3 || m_mouseMode == 4) {
        // Uses the last recorded m_mousePos: anchor (10, 50) and mouse (30, 20) give x 10, y 20,
        // width 20 and height 30.
        const DeskRect band{std::min(m_bandAnchor.x, m_mousePos.x), std::min(m_bandAnchor.y, m_mousePos.y),
                            std::fabs(m_mousePos.x - m_bandAnchor.x), std::fabs(m_mousePos.y - m_bandAnchor.y)};
        bool changed = false;
        for (COpBox* box : m_brDoc->m_boxes) {
            // Only boxes wholly inside the band count. Mode 3 selects them and mode 4 flips each
            // one.
            if (!band.ContainsRect(WholeBox(box)))
                continue;
            if (m_mouseMode == 3) {
                if (!box->m_selected) {
                    box->m_selected = 1;
                    changed = true;
                }
            } else {
                box->m_selected = !box->m_selected;
                changed = true;
            }
        }
        if (changed)
            UpdateOtherViews();
    }
    // 5.
    StopMouseTimer();
}

void COpDeskCore::OnTimer(int)
{
    if (!m_autoScroll || !m_brDoc)
        return;
    const float z = Zoom();
    // Selected boxes travel with the view so they stay under the pointer. m_mousePos advances the
    // same amount so that the next move's delta does not count the scroll again.
    if (m_mouseMode == 1)
        MoveSelectedBoxes(m_scrollStep.x / z, m_scrollStep.y / z);
    m_brDoc->m_offsetXY[0] -= m_scrollStep.x;
    m_brDoc->m_offsetXY[1] -= m_scrollStep.y;
    m_brDoc->SetModifiedFlag(true);
    m_mousePos.x += m_scrollStep.x / z;
    m_mousePos.y += m_scrollStep.y / z;
    Invalidate();
    UpdateScrollBars();
}

void COpDeskCore::MoveSelectedBoxes(float dx, float dy)
{
    // A zero move is skipped, so the document is not marked modified.
    if ((dx == 0 && dy == 0) || !m_brDoc)
        return;
    for (COpBox* box : m_brDoc->m_boxes)
        if (box->m_selected)
            MoveBox(box, dx, dy);
    m_brDoc->SetModifiedFlag(true);
    Invalidate();
    UpdateScrollBars();
}

// The sum is taken in long long, so pos plus or minus page cannot overflow. If max is below min,
// the range collapses to min. For example, pos 90 with page 20 pages down to 110, which is clamped
// to a max of 100.
static int ScrollTarget(int code, int thumbPos, const DeskScroll& s, bool& ignored)
{
    ignored = false;
    long long pos = s.pos;
    switch (code) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= s.page; break;
    case SB_PAGEDOWN: pos += s.page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumbPos; break;
    case SB_TOP: pos = s.min; break;
    case SB_BOTTOM: pos = s.max; break;
    default: ignored = true; break;
    }
    return static_cast<int>(std::clamp<long long>(pos, s.min, std::max(s.min, s.max)));
}

void COpDeskCore::OnHScroll(int code, int thumbPos)
{
    bool ignored = false;
    const int pos = ScrollTarget(code, thumbPos, m_hScroll, ignored);
    if (ignored || !m_brDoc)
        return;
    // The visible x is -offset / zoom, so position p needs an offset of -zoom · p.
    m_brDoc->m_offsetXY[0] = -(Zoom() * pos);
    m_brDoc->SetModifiedFlag(true);
    Invalidate();
    UpdateScrollBars();
}

void COpDeskCore::OnVScroll(int code, int thumbPos)
{
    bool ignored = false;
    const int pos = ScrollTarget(code, thumbPos, m_vScroll, ignored);
    if (ignored || !m_brDoc)
        return;
    // The position is minus the visible top, (ClientHeight - offset) / zoom. With height 400, zoom
    // 2 and position -400, the offset is -400, which puts the top at y 400.
    m_brDoc->m_offsetXY[1] = ClientHeight() + Zoom() * pos;
    m_brDoc->SetModifiedFlag(true);
    Invalidate();
    UpdateScrollBars();
}

COpButton* COpDeskCore::CopyButton(int above)
{
    if (!m_mouseBox || !m_mouseButton || !m_brDoc)
        return nullptr;
    COpButton* copy = m_mouseBox->CopyInput(m_mouseButton, above);
    // The box is laid out again because its inputs have changed.
    LayoutBox(m_mouseBox);
    m_brDoc->SetModifiedFlag(true);
    UpdateOtherViews();
    Invalidate();
    return copy;
}

// ---------------------------------------------------------------------------
// A new document

void COpDeskCore::TakeUpDocument()
{
    if (!m_brDoc)
        return;
    // View values a hand-edited file may have spoiled.
    float& zoom = m_brDoc->m_zoomXYF[2];
    // Same rule as Zoom(), but the result is written back to the document.
    if (!(std::isfinite(zoom) && zoom > 0.0f))
        zoom = 1.0f;
    for (float& o : m_brDoc->m_offsetXY)
        o = Finite(o, 0.0f);
    for (COpBox* box : m_brDoc->m_boxes) {
        box->m_xyPos.x = Finite(box->m_xyPos.x, 0.0f);
        box->m_xyPos.y = Finite(box->m_xyPos.y, 0.0f);
    }

    // 1.
    m_mouseBox = nullptr;
    m_mouseButton = nullptr;
    m_selectedButton = nullptr;
    m_selectedConnects.clear();
    DeleteBoxes(m_floatingBoxes);
    // 2.
    BoxFinderReset();
    m_usedIds.clear();
    // 3. The fonts follow the zoom, so that the widths fit it.
    ChooseFonts();
    // The finder keeps its names sorted and the ids stay ascending; both
    // are handed over in their order, so a large document costs no more
    // than its size.
    std::vector<std::string> titles;
    std::vector<int> ids;
    titles.reserve(m_brDoc->m_boxes.size());
    ids.reserve(m_brDoc->m_boxes.size());
    for (COpBox* box : m_brDoc->m_boxes) {
        LayoutBox(box);
        titles.push_back(box->GetTitleWid());
        ids.push_back(box->m_wid);
    }
    // stable_sort keeps titles that are equal apart from case in their list order.
    std::stable_sort(titles.begin(), titles.end(), LessNoCase());
    for (const std::string& title : titles)
        BoxFinderAdd(title);
    std::sort(ids.begin(), ids.end());
    // Assign keeps duplicate ids and ids below one, and restarts the free search at 1. After ids
    // 1, 2 and 4, the first new box therefore gets 3.
    m_usedIds.Assign(ids.begin(), ids.end());
}
