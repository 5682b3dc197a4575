#pragma once
// COpDesk: the desk view, the right pane of the main window's splitter and a
// view of the document. Its client area is an OpenGL child (CDeskGLWidget)
// with scroll bars right and below; the window-free desk logic is in
// COpDeskCore.
#include <QFont>
#include <QOpenGLWidget>
#include <QWidget>

#include "desk/deskcore.h"
#include "platform/document.h"

class QScrollBar;
class QTimer;
class QMouseEvent;
class QMenu;
class QPainter;
class COpDesk;
class CMainFrame;

// The desk's drawing surface: an OpenGL 1.1 compatibility context.
class CDeskGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit CDeskGLWidget(COpDesk* desk);

protected:
    void initializeGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    COpDesk* m_desk;
};

class COpDesk : public QWidget, public CDocView, public COpDeskCore {
    Q_OBJECT
public:
    explicit COpDesk(QWidget* parent = nullptr);
    ~COpDesk() override;

    // ---- Document ----
    void SetDocument(CDocument* doc);
    CDocument* GetDocument() const { return m_doc; }
    // After every New and Open: the document taken up, the scroll bars,
    // title, shader type and the tool windows that follow the document.
    void OnInitialUpdate();
    void OnUpdate(CDocView* sender, long hint, void* hintObject) override;
    // The GL child's size changed (device pixels).
    void OnSize(int width, int height);

    // ---- Scroll bars ----
    void SetShowScrollBars(int show);
    int GetShowScrollBars() const { return m_showScrollBars; }
    void UpdateScrollBars() override;
    QScrollBar* HorizontalBar() const { return m_hBar; }
    QScrollBar* VerticalBar() const { return m_vBar; }
    // A scroll bar's action (QAbstractSlider::SliderAction) as a scroll code.
    void OnScrollAction(QScrollBar* bar, int action);

    // ---- OpenGL ----
    CDeskGLWidget* GetGLWidget() const { return m_hdc; }
    // The desk's face at a point size (pixel size points x 96 / 72, no
    // antialiasing): the font the text metrics and glyphs come from.
    static QFont DeskFont(const std::string& face, int points);
    // Builds the font display lists in the current context.
    void BuildFontLists();
    // One glyph cell as a textured quad, inside glBegin(GL_QUADS): texture
    // span s0..s1, t0..t1 (t1 at the bottom) onto x0..x1, y0..y1.
    static void GlyphQuad(float s0, float s1, float t0, float t1, float x0, float x1, float y0, float y1);

    // ---- Drawing (the GL child's paint) ----
    void OnDraw();
    void DrawBackground();
    void DrawBox(COpBox* box);
    void DrawConnections();
    void DrawConnectionsOf(const std::list<COpBox*>& boxes);
    void DrawConnectionsOf(const std::vector<COpBox*>& boxes);
    void DrawConnection(COpButton* output, COpButton* input);
    void DrawBevelRect(const DeskRect& r);
    void DrawSelectionFrame(const DeskRect& r);
    void DrawButtonColumn(const std::vector<COpButton*>& buttons, const DeskRect& column);
    void DrawNoConnectMark(const DeskRect& row);
    void DrawArgumentMark(const DeskRect& row);
    void DrawText(const std::string& text, const DeskRect& r);
    void DrawTextAt(const std::string& text, float x, float y);
    void SetRasterPos(float x, float y);

    // ---- Context menus ----
    // The menu of the box or button under the screen point, shown there
    // (right-button release); its command runs when one is chosen.
    void OnContextMenu(QWidget* window, QPoint screenPoint);
    // The menus as the context menu shows them (the caller owns them).
    QMenu* BuildBoxMenu(COpBox* box, QWidget* parent);
    QMenu* BuildButtonMenu(COpBox* box, COpButton* button, QWidget* parent);
    // Size and drawing of an owner-drawn help item with this text.
    QSize OnMeasureItem(const std::string& text) const;
    void OnDrawItem(QPainter& painter, const QRect& rect, const std::string& text) const;
    // File Merge hands its boxes to this desk.
    void ConnectFileMerge();
    bool CursorInView() override;
    // The desk point under a screen point, seen through `surface` (the
    // desk's drawing surface or a window over it).
    DeskPoint DeskPointAtScreen(const QWidget* surface, const QPoint& global) const;
    void RefreshArgument(COpButton* button) override;

    // ---- Seams of the core ----
    void BoxFinderAdd(const std::string& name) override;
    void BoxFinderRemove(const std::string& name) override;
    void BoxFinderReset() override;
    void Invalidate() override;
    void UpdateOtherViews() override;
    void SetStatusText(const std::string& text) override;
    int StartTimer() override;
    void StopTimer() override;
    QTimer* MouseTimer() const { return m_mouseTimer; }

    // The OpenGL child (the view's drawing surface) and its context.
    CDeskGLWidget* m_hdc = nullptr;
    void* m_hglrc = nullptr;

private:
    CDocument* m_doc = nullptr;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    QTimer* m_mouseTimer = nullptr;
    // The renderer library seen at the last initial update.
    std::string m_lastLibName;
    bool m_libSeen = false;
    // One glyph texture per font size, with where each glyph sits in it.
    std::vector<unsigned> m_glyphTextures;
    struct GlyphAtlas {
        int texW = 0, texH = 0, cellW = 0, cellH = 0;
    };
    std::vector<GlyphAtlas> m_atlases;
    // The glyph quad of code c (32-126) in atlas a with the pen at x, the
    // glyph from y0 to y1, inside glBegin(GL_QUADS).
    static void GlyphCellQuad(const GlyphAtlas& a, int c, float penX, float y0, float y1);
    // Makes the glyph texture of a font size at its first use.
    void EnsureGlyphTexture(int font);
    // A new 2D texture of the pixels (format GL_ALPHA or GL_RGBA, bytes,
    // rows unpadded), nearest texels and clamped edges; left bound.
    static unsigned NewNearestTexture(int width, int height, unsigned format, const void* pixels);
    // Batched drawing: quads of one box part in one glBegin/glEnd.
    void EmitBevel(const DeskRect& r, const float color[3]);
    void EmitColumn(const std::vector<COpButton*>& buttons, const DeskRect& column);
    // Text as textured quads in window pixels, between BeginText and EndText.
    void BeginText(int font, bool black = true);
    void EndText();
    void EmitText(const std::string& text, float x, float y, int font);
    void EmitTextCentred(const std::string& text, const DeskRect& r, int font);
    void DrawMarks(const std::vector<COpButton*>& buttons, const DeskRect& column);
    // A cached icon image drawn at pixel zoom = zoom from a desk point.
    void DrawIconImage(CSgiImage* image, float x, float y);
    // One texture per icon image, made at its first drawing.
    std::map<CSgiImage*, unsigned> m_iconTextures;
    // The drawing colour that every drawing step restores.
    float m_color[3] = {0, 0, 0};
    void SetColor(const float c[3]);
    void SetColor(float r, float g, float b);
    // Whether a button row shows in the selected-button colour.
    bool IsButtonLit(COpButton* button) const;
    template <class Boxes>
    void DrawConnectionsOfBoxes(const Boxes& boxes);
};
