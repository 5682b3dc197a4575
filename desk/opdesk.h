#pragma once
// COpDesk: the desk view, the right pane of the main window's splitter and a
// view of the document. Its client area is an OpenGL child (CDeskGLWidget)
// with scroll bars right and below; the window-free desk logic is in
// COpDeskCore.
#include <QOpenGLWidget>
#include <QWidget>

#include "desk/deskcore.h"
#include "platform/document.h"

class QScrollBar;
class COpDesk;

// The desk's drawing surface: an OpenGL 1.1 compatibility context.
class CDeskGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit CDeskGLWidget(COpDesk* desk);

protected:
    void initializeGL() override;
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
    void UpdateScrollBars();
    QScrollBar* HorizontalBar() const { return m_hBar; }
    QScrollBar* VerticalBar() const { return m_vBar; }
    // The numbers the view keeps for each bar.
    DeskScroll m_hScroll;
    DeskScroll m_vScroll;

    // ---- OpenGL ----
    CDeskGLWidget* GetGLWidget() const { return m_hdc; }
    // Builds the font display lists in the current context.
    void BuildFontLists();
    void OnDraw();

    // ---- Seams of the core ----
    void BoxFinderAdd(const std::string& name) override;
    void BoxFinderRemove(const std::string& name) override;
    void BoxFinderReset() override;
    void Invalidate() override;

    // The OpenGL child (the view's drawing surface) and its context.
    CDeskGLWidget* m_hdc = nullptr;
    void* m_hglrc = nullptr;

private:
    CDocument* m_doc = nullptr;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    // The renderer library seen at the last initial update.
    std::string m_lastLibName;
    bool m_libSeen = false;
    // One glyph texture per font size.
    std::vector<unsigned> m_glyphTextures;
};
