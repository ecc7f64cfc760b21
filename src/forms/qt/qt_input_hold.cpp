/*
 * Grabs keyboard and pointer for the window on top of a run on X11, and tells focus that went to
 * another program from focus that went nowhere. take() starts a timer whose ticks call attempt(),
 * which grabs anew even after a success; release() stops it and ungrabs. Two application-wide
 * filters work beside this: one stamps X focus-out events, so that focusWindowChanged() can date a
 * loss, the other swallows window manager keys during a hold. The application object must exist
 * before the hold and outlive it.
 */
#include "forms/qt/qt_input_hold.h"

#include "common/clock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>

#include <cstdlib>

namespace orbita::forms::qt {

namespace {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_connection_t *xcbConnection()
{
    if (!onX11())
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window on top of the run: the modal window of the stack (every window
// model is shown application-modal), else the focused one.
QWindow *topWindow()
{
    // The handle is null until the widget has a native window, so callers check the result.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal->windowHandle();
    return QGuiApplication::focusWindow();
}

bool isRootWindow(xcb_connection_t *c, xcb_window_t window)
{
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
        if (it.data->root == window)
            return true;
    }
    return false;
}

bool isStationWindow(xcb_window_t window)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [&](QWindow *w) {
        // winId() would make a native window for one that has none yet.
        return w->handle() && w->winId() == window;
    });
}

}  // namespace

// Alt+Tab gives true but Ctrl+Alt+Tab false, Ctrl+Alt+Left true but Alt+Left false. Backtab is
// listed because Shift+Tab arrives as that key.
bool isWindowManagerKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    const int key = event.key();
    if (mods & Qt::MetaModifier)
        return true;
    switch (key) {
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Meta:
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return (mods & Qt::AltModifier) && (mods & Qt::ControlModifier);
    default:
        return false;
    }
}

bool QtInputHold::KeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    (void)watched;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // True ends the event here. ShortcutOverride is included because Qt sends it ahead of the
        // key press to ask whether a widget wants the key.
        return hold_.holding() && isWindowManagerKey(*static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

bool QtInputHold::FocusOutWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    (void)result;
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by another client, so it is masked off before the
    // comparison.
    if ((event->response_type & 0x7f) != XCB_FOCUS_OUT)
        return false;
    const auto *out = reinterpret_cast<const xcb_focus_out_event_t *>(event);
    // Grabs move the focus only for the time they last, and the pointer's
    // focus is no focus.
    if (out->detail != XCB_NOTIFY_DETAIL_POINTER && out->mode != XCB_NOTIFY_MODE_GRAB &&
        out->mode != XCB_NOTIFY_MODE_UNGRAB)
        lastMs = common::Clock::current().elapsedMs();
    // The event is only observed: true would keep it from Qt, which needs it for its own focus
    // tracking.
    return false;
}

QtInputHold::QtInputHold()
{
    QCoreApplication::instance()->installNativeEventFilter(&focusOut_);
    QCoreApplication::instance()->installEventFilter(&keys_);
    retry_.setInterval(RetryMs);
    QObject::connect(&retry_, &QTimer::timeout, &context_, [this] { attempt(); });
    focusConnection_ = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &context_,
                                        [this](QWindow *window) { focusWindowChanged(window); });
}

QtInputHold::~QtInputHold()
{
    QCoreApplication::instance()->removeNativeEventFilter(&focusOut_);
    QCoreApplication::instance()->removeEventFilter(&keys_);
    QObject::disconnect(focusConnection_);
    // Called here because virtual calls made from the base destructor would no longer reach this
    // class's overrides.
    end();
}

void QtInputHold::take()
{
    // Started before the attempt, because attempt() stops the timer where no grab can be had; the
    // other way round it would go on ticking.
    retry_.start();
    attempt();
}

void QtInputHold::release()
{
    retry_.stop();
    failingSinceMs_ = -1;
    // holder_ turns null by itself when its window is destroyed, or after a failed attempt that
    // may still have got one of the two grabs; the top window then serves for the ungrab.
    QWindow *w = holder_ ? holder_.data() : topWindow();
    holder_ = nullptr;
    // An X ungrab is the whole client's, whichever window asks; other
    // platforms took nothing.
    if (onX11() && w && w->handle()) {
        w->setKeyboardGrabEnabled(false);
        w->setMouseGrabEnabled(false);
    }
}

void QtInputHold::attempt()
{
    if (!holding()) {
        retry_.stop();
        return;
    }
    if (!onX11()) {
        retry_.stop();
        grabFailed(QStringLiteral("the platform \"%1\" gives no keyboard grab").arg(QGuiApplication::platformName()));
        return;
    }
    // A popup of Qt's holds them itself while it is open.
    if (QApplication::activePopupWidget())
        return;
    QWindow *w = topWindow();
    QString why;
    if (!w || !w->isVisible() || !w->handle()) {
        why = QStringLiteral("no window of the run is shown");
    } else {
        // Both grabs are asked for whatever the first one answers, and only both together count as
        // held.
        const bool keyboard = w->setKeyboardGrabEnabled(true);
        const bool pointer = w->setMouseGrabEnabled(true);
        if (keyboard && pointer) {
            holder_ = w;
            failingSinceMs_ = -1;
            grabTaken(w->title());
            return;
        }
        why = QStringLiteral("the X server refused the %1 grab; another program may hold it")
                  .arg(keyboard ? QStringLiteral("pointer") : QStringLiteral("keyboard"));
    }
    holder_ = nullptr;
    // The first failure only notes the time. If it came at 1000 ms, one at 2750 stays silent and
    // one at 3000 is reported, as is each later one until a grab succeeds or the hold is released.
    const std::int64_t now = common::Clock::current().elapsedMs();
    if (failingSinceMs_ < 0)
        failingSinceMs_ = now;
    else if (now - failingSinceMs_ >= FailureGraceMs)
        grabFailed(why);
}

void QtInputHold::focusWindowChanged(QWindow *window)
{
    if (!inRun())
        return;
    if (window) {
        focusCame();
        return;
    }
    if (focusIsElsewhere()) {
        // Qt tells a moment after the X server; an older focus-out was another.
        const std::int64_t now = common::Clock::current().elapsedMs();
        // A focus-out stamped 5000 and told at 5040 dates the loss to 5000; a stamp of 2500 is
        // 2540 ms old, over the limit, so 5040 is used. A stamp of -1 means none was seen.
        focusLeft(focusOut_.lastMs >= 0 && now - focusOut_.lastMs <= FocusOutLagMs ? focusOut_.lastMs : now);
    }
    else if (holding())
        bringBack();
}

// Asks the X server and waits for its answer. Without a connection or a reply, Qt's word that the
// focus is gone counts as a loss.
bool QtInputHold::focusIsElsewhere() const
{
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return true;  // elsewhere, as the platform says
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!reply)
        return true;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || isRootWindow(c, focus))
        return false;
    return !isStationWindow(focus);
}

void QtInputHold::bringBack()
{
    QWindow *w = topWindow();
    if (!w)
        w = holder_;
    if (!w || !w->isVisible() || !w->handle())
        return;
    w->raise();
    w->requestActivate();
    // A window manager may refuse a program's own request for the focus;
    // the X server does not.
    if (xcb_connection_t *c = xcbConnection()) {
        // The checked form, with the wait below, collects an error here instead of letting it turn
        // up in Qt's event queue.
        const xcb_void_cookie_t cookie =
            xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(w->winId()), XCB_CURRENT_TIME);
        std::free(xcb_request_check(c, cookie));  // a window not viewable just now: nothing to do
    }
}

}  // namespace orbita::forms::qt
