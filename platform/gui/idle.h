#pragma once
// Idle processing and the application-wide hot keys.
//
// The idle hook runs when the user-interface thread's event loop is about to
// wait for more events, after an event that counts (painting, timer ticks,
// mouse moves and window moves do not count). It is called with an idle count
// that starts at 0 after each counting event; while it answers TRUE it is
// called again (with the next count) a few milliseconds later. It never runs
// re-entrantly (a message box it shows runs a nested loop) nor while a modal
// dialog runs.
//
// The key filter sees every key press of the application while it is the
// active one; F1-F8 without modifiers go to the hot-key handler and go no
// further.
#include <QObject>

#include <functional>

class QEvent;
class QTimer;

// The kinds of events the idle rule tells apart.
enum IdleEventKind { IDLE_EVENT_OTHER = 0, IDLE_EVENT_TIMER, IDLE_EVENT_MOUSEMOVE, IDLE_EVENT_MOVING };

class CIdleDriver : public QObject {
    Q_OBJECT
public:
    using IdleFn = std::function<bool(long count)>;
    using IsIdleMessageFn = std::function<bool(int kind)>;
    using HotKeyFn = std::function<bool(int fkey)>;   // fkey 1..8; TRUE when handled

    static CIdleDriver& Instance();

    // Installs the filter on the running QApplication (once).
    void Install();
    void SetIdleHandler(IdleFn fn) { m_idle = std::move(fn); }
    void SetIsIdleMessage(IsIdleMessageFn fn) { m_isIdleMessage = std::move(fn); }
    void SetHotKeyHandler(HotKeyFn fn) { m_hotKey = std::move(fn); }

    // Makes the next moment the loop waits an idle moment (count 0).
    void Arm();
    bool IsArmed() const { return m_armed; }
    // Number of idle calls made so far (tests, benchmarks).
    long CallCount() const { return m_calls; }
    // Hot keys are live while the application is active; tests may force it.
    void SetForceActive(bool on) { m_forceActive = on; }
    // The application counts as active (forced, or really so).
    bool IsAppActive() const;

    static int KindOf(const QEvent* e);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    CIdleDriver();
    void OnAboutToBlock();
    void RunIdle();

    IdleFn m_idle;
    IsIdleMessageFn m_isIdleMessage;
    HotKeyFn m_hotKey;
    QTimer* m_more = nullptr;
    bool m_installed = false;
    bool m_armed = true;
    bool m_inIdle = false;
    bool m_forceActive = false;
    long m_count = 0;
    long m_calls = 0;
};
