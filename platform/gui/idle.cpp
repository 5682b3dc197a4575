#include "platform/gui/idle.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include "platform/gui/guardedapp.h"

CIdleDriver& CIdleDriver::Instance()
{
    static CIdleDriver* d = new CIdleDriver;   // lives as long as the process
    return *d;
}

CIdleDriver::CIdleDriver()
{
    m_more = new QTimer(this);
    m_more->setSingleShot(true);
    m_more->setInterval(10);
    connect(m_more, &QTimer::timeout, this, [this] { m_armed = true; });
}

void CIdleDriver::Install()
{
    if (m_installed || !QCoreApplication::instance())
        return;
    m_installed = true;
    QCoreApplication::instance()->installEventFilter(this);
    if (auto* disp = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
        connect(disp, &QAbstractEventDispatcher::aboutToBlock, this, &CIdleDriver::OnAboutToBlock);
}

void CIdleDriver::Arm()
{
    m_armed = true;
    m_count = 0;
}

int CIdleDriver::KindOf(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::Timer:
        return IDLE_EVENT_TIMER;
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::NonClientAreaMouseMove:
        return IDLE_EVENT_MOUSEMOVE;
    case QEvent::Move:
        return IDLE_EVENT_MOVING;
    default:
        return IDLE_EVENT_OTHER;
    }
}

bool CIdleDriver::IsAppActive() const
{
    return m_forceActive || QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool CIdleDriver::eventFilter(QObject* obj, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && m_hotKey) {
        auto* ke = static_cast<QKeyEvent*>(e);
        int key = ke->key();
        bool active = IsAppActive();
        if (active && key >= Qt::Key_F1 && key <= Qt::Key_F8 &&
            (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            m_armed = true;
            m_count = 0;
            if (m_hotKey(key - Qt::Key_F1 + 1))
                return true;
        }
    }
    switch (e->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ChildPolished:
    case QEvent::ThreadChange:
    case QEvent::DynamicPropertyChange:
        // Object-tree bookkeeping (a single-shot timer joining the event
        // dispatcher, for one) is no message.
        break;
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
        // Painting never restarts idle processing: an idle handler that
        // repaints (or a blinking caret) would otherwise run it forever.
        break;
    default:
        if (m_isIdleMessage ? m_isIdleMessage(KindOf(e)) : KindOf(e) == IDLE_EVENT_OTHER) {
            m_armed = true;
            m_count = 0;
        }
        break;
    }
    return QObject::eventFilter(obj, e);
}

void CIdleDriver::OnAboutToBlock()
{
    if (!m_armed || m_inIdle || !m_idle)
        return;
    if (QApplication::activeModalWidget())
        return;
    RunIdle();
}

void CIdleDriver::RunIdle()
{
    m_armed = false;
    m_inIdle = true;
    long count = m_count++;
    ++m_calls;
    // The idle handler is called by the event dispatcher itself, past the
    // application's guard: it gets the same guard here.
    bool more = false;
    RunGuarded([&] { more = m_idle(count); });
    m_inIdle = false;
    if (more && !m_armed) {
        // Keep the idle calls coming without spinning: the continuation
        // timer re-arms with the next count.
        m_more->start();
    }
}
