#pragma once
// The testing-conditions form ORB_Info: before the items are drawn, the
// examinee sets the choices the regime leaves to him, the time limit
// (frame Frm(0), "Ограничена" with hours and minutes) and the screen aids
// (frame Frm(1): the verdict of each answer, the item counter, the clock).
// ShowConditionsForm shows only the choices that are his; "Далее" stores
// them in the testing run (ReadConditions) and closes the form.

#include "db/database.h"
#include "engine/run_state.h"
#include "forms/control_array.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace orbita::presentation {

class ORB_Info : public forms::Form {
public:
    // The form's background, &H00FFDFA0.
    static constexpr forms::Color BackColor = 0x00FFDFA0;
    // The longest hours and minutes a box keeps when it loses the focus.
    static constexpr int MaxHours = 23;
    static constexpr int MaxMinutes = 59;

    // The conditions chosen go into `run`.
    explicit ORB_Info(engine::TestingRun &run);
    ~ORB_Info() override;

    // Sets the form up for the current row of an open Regim recordset
    // (ordinals 3, 5, 7, 8, 9 read raw): shows the duration frame when the
    // examinee decides the time limit (5 = 4) and the screen aids he
    // chooses (7, 8, 9 = 3), each aid below the one before. Returns whether
    // anything is offered.
    bool configure(const db::Recordset &regim);

    // Stores the ticks of the offered choices into the run: the shown
    // aids into ShowClock, ShowCounter, ShowAnswerResult; with the duration
    // frame shown, "Ограничена" ticked gives TimeMode 2 and TimeLimit =
    // hours * 60 + minutes, unticked TimeMode 1 and TimeLimit 0. Choices not
    // offered keep their values.
    void ReadConditions() const;

    // The numeric value a time box takes when it loses the focus: the
    // leading number of the text rounded to a whole number (halves to
    // even), at least 0 and at most `most`.
    static int boxValue(const QString &text, int most);

    // The frames Frm(i), the check boxes CheckShow(i), the time boxes
    // Txt_Time(i) and the labels Lbl(i).
    enum FrameIndex { DurationFrame = 0, AidsFrame = 1 };
    enum Check { ClockCheck = 0, CounterCheck = 1, VerdictCheck = 2, LimitedCheck = 3 };
    enum TimeBox { HoursBox = 0, MinutesBox = 1 };
    enum LabelIndex { HoursUnit = 0, MinutesUnit = 1, Heading = 2, Explanation = 3 };

    // The controls, made once in the constructor.
    forms::Frame &frame(int i) const { return frames_[i]; }
    forms::CheckBox &checkShow(int i) const { return checks_[i]; }
    forms::TextBox &timeBox(int i) const { return timeBoxes_[i]; }
    forms::Label &label(int i) const { return labels_[i]; }
    forms::Button &cmdDalee() const { return *cmdDalee_; }

protected:
    void onClick(forms::Control &c) override;
    void onKeyDown(forms::Control &c, forms::KeyEvent &e) override;
    void onLostFocus(forms::Control &c) override;

private:
    engine::TestingRun &run_;
    forms::ControlArray<forms::Frame, AidsFrame + 1> frames_;
    forms::ControlArray<forms::CheckBox, LimitedCheck + 1> checks_;
    forms::ControlArray<forms::TextBox, MinutesBox + 1> timeBoxes_;
    forms::ControlArray<forms::Label, Explanation + 1> labels_;
    forms::Button *cmdDalee_ = nullptr;

    // Places CmdDalee below the lower shown frame and fits the form to it.
    void arrange();
};

// Shows ORB_Info modally (forms::ModalShower::current()) for the current
// Regim row when the regime leaves anything to the examinee, and returns
// when it has been closed. Nothing is shown when nothing is offered.
void ShowConditionsForm(engine::TestingRun &run, const db::Recordset &regim);

}  // namespace orbita::presentation
