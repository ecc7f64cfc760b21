#pragma once
// The input hold of a run (forms/input_hold.h) with Qt: the window on top
// of the run (the modal window of the stack, else the focused one) takes
// the keyboard and pointer grab (QWindow::setKeyboardGrabEnabled and
// setMouseGrabEnabled; X11 only: other platforms give no grabs, which is
// logged once a run). A hold not taken is tried again every RetryMs (a
// window just shown is not mapped at once; another program may hold the
// keyboard a moment), and taken again while the run lasts, since a popup of
// Qt's (a combo box's list) lets go of it when it closes; a hold still not
// taken after FailureGraceMs is logged.
//
// A focus loss is the focus going to a window of another program: Qt's
// focus window becoming none while the X server's input focus is on a
// window that is not the station's (none or the root window is nobody's);
// it began when the X server took the focus from the station's window.
// While the hold is on, the run's window is then raised and given the focus
// again.
//
// The keys the hold keeps from the window manager go no further either:
// while the hold is on they reach no window of the station (Super+D would
// type a "d" into the answer).

#include "forms/input_hold.h"

#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

class QKeyEvent;

namespace orbita::forms::qt {

// Whether a key is one of the desktop's rather than the station's: any key
// with Super (Qt's Meta), the Super and Meta keys themselves, Alt+Tab and
// Alt+Esc (the next window), Ctrl+Alt with an arrow (the next desktop).
bool isWindowManagerKey(const QKeyEvent &event);

class QtInputHold final : public InputHold {
public:
    static constexpr int RetryMs = 250;
    static constexpr int FailureGraceMs = 2000;
    // The most Qt lags behind the X server in telling of a focus lost.
    static constexpr int FocusOutLagMs = 2000;

    QtInputHold();
    ~QtInputHold() override;

    // The window that holds the keyboard and pointer now, or nullptr.
    QWindow *holder() const { return holder_; }

protected:
    void take() override;
    void release() override;
    void bringBack() override;

private:
    void attempt();
    void focusWindowChanged(QWindow *window);
    // Whether the X server's input focus is on a window of another program.
    bool focusIsElsewhere() const;

    // Notes when the X server last took the focus from a window of ours
    // (Qt tells of it only a moment later).
    class FocusOutWatch final : public QAbstractNativeEventFilter {
    public:
        bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
        std::int64_t lastMs = -1;
    };

    // Drops the window manager's keys while the hold is on.
    class KeyFilter final : public QObject {
    public:
        explicit KeyFilter(const QtInputHold &hold) : hold_(hold) {}
        bool eventFilter(QObject *watched, QEvent *event) override;

    private:
        const QtInputHold &hold_;
    };

    FocusOutWatch focusOut_;
    KeyFilter keys_{*this};
    QObject context_;
    QTimer retry_;
    QPointer<QWindow> holder_;
    std::int64_t failingSinceMs_ = -1;
    QMetaObject::Connection focusConnection_;
};

}  // namespace orbita::forms::qt
