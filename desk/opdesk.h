#pragma once
// COpDesk: the desk view, the right pane of the main window's splitter.
// For now an empty view that knows its document and its scroll-bar switch;
// drawing and editing come with the desk.
#include <QWidget>

#include "platform/document.h"

class CBrDoc;

class COpDesk : public QWidget, public CDocView {
    Q_OBJECT
public:
    explicit COpDesk(QWidget* parent = nullptr);
    ~COpDesk() override;

    void SetDocument(CDocument* doc);
    CDocument* GetDocument() const { return m_doc; }
    void OnUpdate(CDocView* sender, long hint, void* hintObject) override;

    void SetShowScrollBars(int show) { m_showScrollBars = show; }
    int GetShowScrollBars() const { return m_showScrollBars; }
    // Whether a box is selected on the desk (none on the empty desk).
    bool AnyBoxSelected() const { return false; }

private:
    CDocument* m_doc = nullptr;
    int m_showScrollBars = 1;
};
