#pragma once
// The input hold of a testing run: from the testing window's first
// activation to the result screen's exit (the review included) the window
// on top of the run holds the keyboard and the pointer, so that the window
// manager's shortcuts (Alt+Tab, Super, Ctrl+Alt+arrows) and clicks on other
// programs do not take the examinee out of the test. The hold follows the
// run's dialogs as they open and close, lets the calculator the test allows
// have the keyboard and pointer while it runs and takes them back when it
// ends. A hold that cannot be taken (a platform without grabs, another
// program holding them) is logged once a run and the run goes on.
//
// The hold also counts the moments the focus left the station's windows
// during the testing (first activation to the result screen) and their
// total length; time spent in the allowed calculator is no loss.
//
// The rule lives here; the platform's part (taking and letting go of the
// grab, hearing of focus changes) is the Qt implementation's
// (forms/qt/qt_input_hold.h). Without one installed, current() is a hold
// that holds nothing and counts nothing (headless runs).

#include "common/service.h"

#include <QString>

#include <cstdint>

namespace orbita::forms {

class CalculatorService;

// The moments the focus left the station's windows during a run.
struct FocusLosses {
    int count = 0;
    std::int64_t ms = 0;  // their total length
    bool operator==(const FocusLosses &) const = default;
};

class InputHold : public common::Service<InputHold> {
public:
    // A hold that logs says what it holds and loses (orbita.kiosk).
    explicit InputHold(bool logs = true);
    virtual ~InputHold();
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

    // A run begins: the losses are counted from zero, and with grab the
    // window on top holds the keyboard and pointer until end().
    void begin(bool grab);
    // The testing is over (the result screen): counting stops, a loss under
    // way ends now; returns the run's losses. The hold goes on.
    FocusLosses finishCounting();
    // The run's windows are left: the keyboard and pointer go back to the
    // desktop. Harmless outside a run.
    void end();
    // The calculator the test allows has started: it has the keyboard and
    // pointer until it ends (the calculator tells), then the run takes them
    // back. Nothing outside a run.
    void releaseFor(CalculatorService &calculator);
    // A window of the station was shown or closed: the hold moves to the
    // window now on top.
    void windowsChanged();

    bool inRun() const { return inRun_; }
    // Inside a run with the grab on, and not released for the calculator.
    bool holding() const { return inRun_ && grabWanted_ && !released_; }
    bool released() const { return released_; }
    // The losses counted so far (a loss under way up to now).
    FocusLosses losses() const;

    // Holds nothing, counts nothing.
    static InputHold &fallback();

protected:
    // What the platform tells: the focus left the station's windows (at
    // sinceMs on the clock's elapsed line when the platform knows, else now),
    // or came back to one of them.
    void focusLeft(std::int64_t sinceMs = -1);
    void focusCame();
    // The platform could not take the hold: logged once a run.
    void grabFailed(const QString &why);
    // The platform took the hold: logged once a run.
    void grabTaken(const QString &window);

    // The platform's part. take(): the window on top takes (or takes again)
    // the keyboard and pointer; release(): they go back to the desktop;
    // bringBack(): the run's window on top is raised and given the focus
    // (the focus left while the hold is on, or the calculator ended).
    virtual void take() {}
    virtual void release() {}
    virtual void bringBack() {}

private:
    void calculatorEnded();
    void closeLoss();

    const bool logs_;
    bool inRun_ = false;
    bool grabWanted_ = false;
    bool released_ = false;
    bool counting_ = false;
    bool failureLogged_ = false;
    bool takenLogged_ = false;
    FocusLosses losses_;
    std::int64_t lostSinceMs_ = -1;  // a loss under way since then
    CalculatorService *calculator_ = nullptr;
};

// For tests of the rule: records what the platform was asked and lets the
// test say what the platform would tell.
class HeadlessInputHold final : public InputHold {
public:
    ~HeadlessInputHold() override;
    void loseFocus() { focusLeft(); }
    void regainFocus() { focusCame(); }
    void failGrab(const QString &why) { grabFailed(why); }

    bool grabbed() const { return grabbed_; }
    int takes() const { return takes_; }
    int comebacks() const { return comebacks_; }

protected:
    void take() override;
    void release() override;
    void bringBack() override { ++comebacks_; }

private:
    bool grabbed_ = false;
    int takes_ = 0;
    int comebacks_ = 0;
};

}  // namespace orbita::forms
