#pragma once
// ORB_Test, the testing window: the item area (an item surface answered
// through AnswerInput), the bottom bar PctDown with the help and calculator
// buttons Knopka(0..1), the command buttons CmdTest(0..4), the counter
// LblNumberTZ and the clock LblTime, the verdict panel RezAnswerPict with
// RezAnswer, and the result panel PctRezultTesting (labels LblItogi(0..21),
// bars Lbl(0..2), the protocol image ImgBook and the buttons
// CmdRezultTesting(0..2)). Timer(1) moves on 30 s after a verdict,
// Timer(2) is the one-second clock that also enforces the time limits;
// Timer(0) and Timer(3) are never started.
//
// The window drives the run: its first activation presents the first item
// (engine::NextItem), the buttons judge, skip or interrupt, the timers end
// the run or the item. A time limit that runs out closes the windows of the
// run standing over this one (the help, a message box), and the whole
// test's ends the calculator too; the result screen then says that the time
// ran out (LblTimeUp). Enter and Space act only on what they were pressed
// for: a held key's repeat, or a press that began before the item, its
// verdict or the result screen was shown, does nothing (acceptsKey).
//
// The result screen is built by ShowResults; the gradient behind the
// result panel is drawn on the picture box PctBackground, which covers the
// client area behind every other control.
//
// The windows opened from here (help, review, identification and
// registration, the protocol file) belong to other parts of the station and
// are reached through the TestWindowServices the window is given; without
// them those buttons do nothing. The calculator is started through the process-wide
// forms::CalculatorService, which ends the one started before, so that the
// calculator outlives the window; without a service the button does nothing.
//
// The run's input hold (forms::InputHold, set by the settings file "kiosk")
// begins at the first activation and ends when the window unloads; the
// calculator is given the keyboard and pointer while it runs, and the focus
// losses counted up to the result screen go into the run's state.

#include "engine/protocol_file.h"
#include "engine/registration_outcome.h"
#include "engine/result_panel.h"
#include "engine/testing_flow.h"
#include "engine/testing_session.h"
#include "forms/caption_strip.h"
#include "forms/form.h"
#include "presentation/answer_input.h"
#include "presentation/item_surface.h"
#include "presentation/test_window_services.h"

#include <QRectF>
#include <QString>
#include <QTime>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace orbita::presentation {

using engine::RegistrationOutcome;


// The command buttons CmdTest(0..4) of the bottom bar, by index.
enum class TestButton {
    Rearrange = 0,  // "Переставить": orders an ordering item's elements by their numbers
    Answer = 1,     // "Готово" when verdicts are shown: judges the answer
    Next = 2,       // "Следующее"; without verdicts "Готово", which judges and moves on
    Skip = 3,       // "Пропустить"
    Interrupt = 4,  // "Прервать"
};
constexpr int TestButtonCount = 5;

// The bottom bar's small buttons Knopka(0..1).
enum class BarButton { Help = 0, Calculator = 1 };

// The result panel's buttons CmdRezultTesting(0..2).
enum class ResultButton { Exit = 0, Protocol = 1, Register = 2 };
constexpr int ResultButtonCount = 3;

// The timers Timer(0..3) in use; Timer(0) and Timer(3) are never started.
enum class TestTimer {
    Verdict = 1,  // moves on 30 s after a verdict
    Clock = 2,    // the one-second clock, which also enforces the time limits
};

// The result panel's bars Lbl(0..2), each with its share above it in
// LblShare(0..2).
enum class Share { Right = 0, Wrong = 1, Unanswered = 2 };
constexpr int ShareCount = 3;

// The result panel's labels LblItogi(0..21).
using engine::Itogi;
using engine::ItogiCount;

class ORB_Test : public forms::Form, public engine::TestingWindowPort {
public:
    // The window shows and records the run of `session`; both it and
    // `services` (none: the buttons that need them do nothing) outlive it.
    explicit ORB_Test(engine::TestingSession &session, TestWindowServices *services = nullptr);
    ~ORB_Test() override;

    engine::TestingSession &session() const { return session_; }

    // The one instance, created on first use for `session`; release()
    // destroys it, so that the next run starts from the design state. current() is the
    // instance when there is one, else nullptr.
    static ORB_Test &instance(engine::TestingSession &session, TestWindowServices *services = nullptr);
    static ORB_Test *current();
    static void release();

    // Design sizes (twips).
    static constexpr double BarHeight = 420;
    static constexpr double SmallButtonSize = 372;
    static constexpr double PanelWidth = 8055;
    static constexpr double PanelHeight = 6495;
    static constexpr double VerdictWidth = 3492;
    static constexpr double VerdictHeight = 612;

    ItemSurface &surface() const { return *surface_; }
    AnswerInput &input() const { return *input_; }

    // Public members of the window for the current item.
    QString &SodergTZone() const { return input_->SodergTZone; }
    QString &SodergTZtwo() const { return input_->SodergTZtwo; }
    float &OrderSet() const { return input_->OrderSet; }

    // Private state shown for checks: the calculator's path ("" none) and
    // the protocol file written from this window ("" none yet).
    const QString &calcPath() const { return calcPath_; }
    const QString &protocolFileName() const { return protocolFileName_; }
    // The captions of LblItogi(0..21) as they stand, hidden ones included.
    engine::ResultPanelCaptions resultCaptions() const;

    // The answer-done button (CmdTest(1) with verdicts shown, else
    // CmdTest(2)) takes the enabled state ready; for ordering items the
    // rearrange button CmdTest(0) too.
    void SetAnswerReady(bool ready);

    // engine::TestingWindowPort
    void showClock() override;
    void setCounter(std::int32_t value) override;
    void prepareItem() override;
    void showResults(bool interrupted) override;

    // Writes the clock LblTime, named for a screen reader by what it counts
    // ("Осталось времени 00:04:59", "Прошло времени 00:10:00").
    void setClock(const QString &span);

    // The command buttons as a click performs them (also from the timers).
    void clickCommand(TestButton button);
    // Writes the error mark of the current item beside the bank.
    void MarkItemError();
    // Orders the elements of an ordering item by the numbers given.
    void RearrangeByNumbers();
    // The result screen.
    void ShowResults(bool interrupted);
    // The registration line LblRegistration of the result panel: the retry
    // under way (attempt from 1, pause in seconds), or the outcome.
    void ShowRegistrationRetry(int attempt, int seconds);
    void ShowRegistrationResult(RegistrationOutcome result);
    forms::Label &registrationLine() const { return *registrationLine_; }  // LblRegistration
    // Our line under the result screen's heading when the whole test's time
    // ran out (LblTimeUp; hidden otherwise).
    forms::Label &timeUpLine() const { return *timeUpLine_; }
    // The gradient and the shadowed title behind the result panel (case 2;
    // other cases paint nothing).
    void PaintBackground(int paintCase);

    // The result panel's place on the screen (twips).
    QRectF resultPanelPlace() const;
    // How many times its design size the result panel stands on this
    // screen (1 on a 1024 x 768 one; larger screens show it larger, fonts
    // and all, with the same layout).
    double resultPanelScale() const { return panelScale_; }
    // The caption strip across the top: the window has no caption bar.
    forms::CaptionStrip &captionStrip() const { return *captionStrip_; }

    // The window's controls, looked up once when it is made. Scripts and
    // the renderer still see them under their names and indices (given on
    // the right).
    forms::PictureBox &pctBackground() const { return *pctBackground_; }               // PctBackground
    forms::PictureBox &pctDown() const { return *pctDown_; }                           // PctDown
    forms::Button &knopka(BarButton b) const { return *knopka_[size_t(b)]; }           // Knopka(0..1)
    forms::Button &cmdTest(TestButton b) const { return *cmdTest_[size_t(b)]; }        // CmdTest(0..4)
    forms::Label &lblNumberTZ() const { return *lblNumberTZ_; }                        // LblNumberTZ
    forms::Label &lblTime() const { return *lblTime_; }                                // LblTime
    forms::PictureBox &rezAnswerPict() const { return *rezAnswerPict_; }               // RezAnswerPict
    forms::Label &rezAnswer() const { return *rezAnswer_; }                            // RezAnswer
    forms::PictureBox &pctRezultTesting() const { return *pctRezultTesting_; }         // PctRezultTesting
    forms::Label &itogi(Itogi l) const { return *itogi_[size_t(l)]; }                  // LblItogi(0..21)
    forms::Label &bar(Share s) const { return *bar_[size_t(s)]; }                      // Lbl(0..2)
    forms::Label &share(Share s) const { return *share_[size_t(s)]; }                  // LblShare(0..2)
    forms::Image &imgBook() const { return *imgBook_; }                                // ImgBook
    forms::Button &cmdResult(ResultButton b) const { return *cmdResult_[size_t(b)]; }  // CmdRezultTesting(0..2)
    forms::Timer &timer(TestTimer t) const { return *timer_[size_t(t)]; }              // Timer(1..2)

    // The names and indices of the buttons, for a script of user actions
    // written before the window is made.
    static forms::ControlRef refOf(TestButton b);
    static forms::ControlRef refOf(ResultButton b);
    static forms::ControlRef refOf(BarButton b);

protected:
    void onLoad() override;
    void onActivate() override;
    void onClick(forms::Control &c) override;
    void onChange(forms::Control &c) override;
    bool acceptsKey(const forms::KeyEvent &e) override;
    void onFormKeyDown(forms::KeyEvent &e) override;
    void onKeyDown(forms::Control &c, forms::KeyEvent &e) override;
    void onTimer(forms::Timer &t) override;
    void onUnload(bool &cancel) override;

private:
    engine::TestingSession &session_;
    TestWindowServices *services_ = nullptr;

    void createBottomBar();
    void createVerdictPanel();
    void createResultPanel();
    void judge();
    // The verdict panel RezAnswerPict with RezAnswer shows the session's verdict,
    // which alone holds the verdict: every change goes there, then here.
    void showVerdictPanel();
    void hideVerdict();
    void stopVerdictTimer();
    void clockTick();
    // Tells the time left of the limit when it has just reached one of the
    // set moments (5 and 1 minutes before the deadline).
    void warnOfTimeLeft(std::int64_t seconds);
    // What a time limit that ran out does: the whole test's ends the run,
    // an item's judges the item.
    enum class TimeOut { None, WholeTest, Item };
    // Closes the windows of the run opened over this one (the help, a
    // message box) and ends the calculator of a whole test's time-out; the
    // time-out acts at once, or, when windows had to close, as soon as this
    // window is active again (the code that opened them has returned).
    void timeRanOut(TimeOut timeOut);
    void actOnTimeOut(TimeOut timeOut);
    // Unloads the windows shown over this one, the top first; true when
    // there were any.
    bool closeWindowsAbove();
    // What is shown now began: an item laid out, a verdict, the result
    // screen. Enter and Space pressed before it were meant for what stood
    // there before.
    void markShown();
    void clickKnopka(BarButton button);
    void clickBook();
    void clickResult(ResultButton button);
    RegistrationOutcome registerRun();
    void answerRecorded();
    // CmdTest(1) with verdicts shown, else CmdTest(2).
    TestButton answerDoneButton() const;
    // Gives the focus to the first check box or numbered circle of the item.
    void focusFirstElement();
    // After the result screen is built: "Регистрация" in soft control, else
    // the summary (the test's name, with the results as its description),
    // so that a screen reader reads the results first.
    void focusResultButton();
    // The results, caption and value, as the summary's description.
    void describeResults();
    // LblItogi(14): the test's and the bank's name, in a smaller font as far
    // as needed, else cut with the whole name as its tool tip.
    void fitTestName(const QString &name);
    // Shows timeUpLine() under the painted heading, across the window.
    void showTimeUpLine();
    // Scales the result panel with its labels, bars and buttons to the
    // screen (resultPanelScale) and centres it below the caption strip.
    void fitResultPanel();

    forms::PictureBox *pctBackground_ = nullptr;
    forms::PictureBox *pctDown_ = nullptr;
    std::array<forms::Button *, 2> knopka_{};
    std::array<forms::Button *, TestButtonCount> cmdTest_{};
    forms::Label *lblNumberTZ_ = nullptr;
    forms::Label *lblTime_ = nullptr;
    forms::PictureBox *rezAnswerPict_ = nullptr;
    forms::Label *rezAnswer_ = nullptr;
    forms::PictureBox *pctRezultTesting_ = nullptr;
    std::array<forms::Label *, ItogiCount> itogi_{};
    std::array<forms::Label *, ShareCount> bar_{};
    std::array<forms::Label *, ShareCount> share_{};
    forms::Image *imgBook_ = nullptr;
    forms::Label *registrationLine_ = nullptr;
    forms::Label *timeUpLine_ = nullptr;
    std::array<forms::Button *, ResultButtonCount> cmdResult_{};
    std::array<forms::Timer *, 4> timer_{};
    std::unique_ptr<ItemSurface> surface_;
    std::unique_ptr<AnswerInput> input_;
    std::unique_ptr<forms::CaptionStrip> captionStrip_;
    double panelScale_ = 1;
    QString calcPath_;
    bool firstActivation_ = true;
    QString protocolFileName_;
    // The time left of the limit at the last tick (none yet for this limit).
    std::optional<std::int64_t> timeLeftBefore_;
    // Clock ms at which what is shown began (markShown).
    std::int64_t shownSinceMs_ = 0;
    // A time-out waiting for this window to be active again.
    TimeOut dueOnActivation_ = TimeOut::None;
    // The moment the whole test's time ran out: the run's end time.
    struct RunEnd {
        QTime time;
        std::int64_t second = 0;
    };
    std::optional<RunEnd> timeUpAt_;
    bool resultScreen_ = false;
};

// The path of the calculator program named by the first line of the
// settings file "Calc.inf", or "" when the file is missing, unreadable or
// empty or names no existing file.
QString ReadCalcPath();

// Readies the buttons of a testing window for the run of its session
// (verdicts shown or not, hard control, counter and clock).
void PrepareTestButtons(ORB_Test &window);

// Shows the testing window of the session's run modally, with `services`,
// and releases it when it closes (the window RunTest shows).
void ShowTestWindow(engine::TestingSession &session, TestWindowServices *services = nullptr);

}  // namespace orbita::presentation
