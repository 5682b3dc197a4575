#pragma once
// CSliderDesk: the column of slider panels at the left of the main window,
// a view of the document. It shows one panel for every input that is free
// to be set by hand (no connection, no fixed text) whose box is selected or
// which is pinned, boxes in instance-name order. An update naming one
// argument reloads only its panel; display-option updates are ignored;
// every other update rebuilds the panel list. While frozen, rebuilds only
// drop panels of deleted arguments.
#include <QPointer>
#include <QScrollArea>

#include <functional>

#include <list>
#include <string>
#include <vector>

#include "platform/document.h"

class COpBox;
class COpButton;
class CSliderPanel;

class CSliderDesk : public QScrollArea, public CDocView {
    Q_OBJECT
public:
    explicit CSliderDesk(QWidget* parent = nullptr);
    ~CSliderDesk() override;

    // The document this view shows (registered as its view).
    void SetDocument(CDocument* doc);
    CDocument* GetDocument() const { return m_doc; }

    // After every New and Open: every panel goes, then a full rebuild, the
    // scroll positions of the desk and the Argument Editor back at 0.
    void OnInitialUpdate();
    void OnUpdate(CDocView* sender, long hint, void* hintObject) override;
    // A full rebuild.
    void Refresh();
    void SetFreeze(int frozen);

    void StowAll();
    void UnstowAll();
    void PinAll();
    void UnpinAll();
    void LockAll();
    void UnlockAll();

    CSliderPanel* FindPanel(const COpButton* button) const;
    bool IsEmpty() const { return m_panels.empty(); }
    // Shows the help of the argument whose panel holds the screen point in
    // the status box.
    void OnSetCursor(const QPoint& globalPos);
    // The document's boxes in instance-name order.
    std::vector<COpBox*> SortBoxes() const;
    // The widget the panels sit in.
    QWidget* Content() const { return m_content; }
    // Shows a text in the status box (set by the main window).
    std::function<void(const std::string&)> m_statusTextHook;

    // ---- Members ----
    int m_frozen = 0;
    int m_contentHeight = 0;
    std::list<CSliderPanel*> m_panels;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Sets one toggle of every panel.
    void SetAll(void (CSliderPanel::*set)(int), int value);
    void RebuildPanels(const std::vector<COpBox*>& sortedBoxes);
    void LayoutPanels();
    // Tab goes through the panels top to bottom, one panel's controls
    // before the next one's.
    void OrderTabs();
    void UpdateScrollSizes();
    // Makes the widget the panels sit in when there is none.
    void EnsureContent();
    CSliderPanel* NewPanel(COpButton* button);

    CDocument* m_doc = nullptr;
    QPointer<QWidget> m_content;
    QMetaObject::Connection m_focusWatch;
};
