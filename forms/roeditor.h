#pragma once
// CRenderOptionsEditor: the Render Options window. Its whole content is the
// form of the settings files' "roe" blocks: one column of top-level widgets
// in a scrolled area. It shows the active document's render options and
// follows variables set elsewhere; Escape and the close box hide it.
#include <string>

#include "forms/formwidget.h"
#include "platform/wheel.h"

class CArchive;
class QScrollArea;
class QScrollBar;

class CRenderOptionsEditor : public CFormFrame {
    Q_OBJECT
public:
    CRenderOptionsEditor();
    ~CRenderOptionsEditor() override;
    // Makes the window (hidden) with the main window as its owner.
    void Create(QWidget* parent) override;

    int m_hScrollPos = 0;
    int m_vScrollPos = 0;

    // Reads one "roe" block and builds its widgets; TRUE when the block was
    // read to its end (then the window is laid out and sized).
    bool ReadForm(CArchive& ar);
    // Shows the active document's render options in the widgets.
    void ApplyDocumentOptions();

    // Scroll bar codes of the scroll handlers.
    enum ScrollCode { SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBPOSITION, SB_THUMBTRACK, SB_TOP,
                      SB_BOTTOM, SB_ENDSCROLL };
    void OnHScroll(int code, int thumbPos = 0);
    void OnVScroll(int code, int thumbPos = 0);
    void OnSize();

    QWidget* Client() override { return m_content; }
    QScrollArea* ScrollArea() const { return m_scroll; }

protected:
    void PlaceFrame() override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Scroll(QScrollBar* bar, int& pos, int code, int thumbPos);
    // Sizes the window so that its client area, inside the bars, is the
    // form's size along the axes still to be matched.
    void FitClientToForm();
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    // The client area is yet to be matched to the form along that axis
    // (after a layout, until the window first shows).
    bool m_fitWidth = false;
    bool m_fitHeight = false;
    QSize m_laidOutSize;
    CWheelSteps m_wheel;
};

extern CRenderOptionsEditor* g_renderOptionsEditor;
