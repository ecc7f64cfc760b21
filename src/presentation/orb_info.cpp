/*
 * Builds a modal form on which the examinee sets test conditions that the regimen record leaves
 * open, and writes the choices into the TestingRun it holds by reference. The constructor lays out
 * the whole set of controls; configure then hides what is not offered, closes up the gaps and
 * reports whether anything is left to ask. Event handlers keep the time boxes consistent with the
 * limit check box, and the button copies the answers into the run before unloading the form.
 * ShowConditionsForm ties these steps together, so configure has to run before the form is shown.
 */
#include "presentation/orb_info.h"

#include "common/basic_conversions.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "forms/modal.h"

#include <QChar>

#include <cmath>

namespace orbita::presentation {

using namespace engine;
using namespace forms;

namespace {

// Controls of one kind share a name and are told apart by the index passed to add; the same index
// is the key in labels_, checks_, frames_ and timeBoxes_.
const QString Frm = QStringLiteral("Frm");
const QString CheckShow = QStringLiteral("CheckShow");
const QString TxtTime = QStringLiteral("Txt_Time");
const QString Lbl = QStringLiteral("Lbl");

// The clock check box takes one of these captions, in configure from the time mode and in onClick
// when the examinee turns the limit on or off.
const QString ClockElapsed = QStringLiteral("Длительность тестирования");
const QString ClockTestLeft = QStringLiteral("Остаточное время тестирования");
const QString ClockItemLeft = QStringLiteral("Остаточное время выполнения одного задания");

// The design of the form, in twips.
constexpr double ClientWidth = 6720;
constexpr double Margin = 120;
constexpr double FrameWidth = ClientWidth - 2 * Margin;
// Positions inside a frame are relative to that frame, not to the form.
constexpr double BoxLeft = 240;
constexpr double BoxTop = 360;
constexpr double BoxHeight = 300;
constexpr double Gap = 120;
constexpr double ButtonWidth = 1215;
constexpr double ButtonHeight = 375;

}  // namespace

// The form keeps only a reference to run, so run must outlive it.
ORB_Info::ORB_Info(TestingRun &run) : Form(QStringLiteral("ORB_Info")), run_(run)
{
    setBorderStyle(BorderStyle::FixedDialog);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setStartUpPosition(StartUpPosition::CenterOwner);
    setBackColor(BackColor);

    auto &heading = add<Label>(Lbl, Heading);
    labels_.set(Heading, heading);
    heading.setCaption(QStringLiteral("Отметьте комфортные для Вас условия тестирования."));
    // The window has no caption: a screen reader names it by what it asks.
    setAccessibleName(QStringLiteral("Условия тестирования"));
    heading.setBackStyle(BackStyle::Transparent);
    heading.setFontBold(true);
    heading.move(Margin, Margin, FrameWidth, 285);

    auto &explanation = add<Label>(Lbl, Explanation);
    labels_.set(Explanation, explanation);
    explanation.setBackStyle(BackStyle::Transparent);
    explanation.setWordWrap(true);
    explanation.move(Margin, 480, FrameWidth, 1380);

    // The duration frame: "Ограничена" and the hours and minutes.
    auto &time = add<Frame>(Frm, DurationFrame);
    frames_.set(DurationFrame, time);
    time.setCaption(QStringLiteral("Продолжительность тестирования"));
    time.setBackColor(BackColor);
    time.move(Margin, 1980, FrameWidth, 840);
    auto &limited = add<CheckBox>(CheckShow, LimitedCheck, &time);
    checks_.set(LimitedCheck, limited);
    limited.setCaption(QStringLiteral("Ограничена"));
    limited.setBackColor(BackColor);
    limited.move(BoxLeft, BoxTop, 1800, BoxHeight);
    const double timeLefts[2] = {2400, 3900};
    const QString units[2] = {QStringLiteral("час"), QStringLiteral("мин")};
    // What a screen reader names the boxes by: the unit written after each.
    const QString unitNames[2] = {QStringLiteral("Часы"), QStringLiteral("Минуты")};
    // The index also picks the position, unit and spoken name from two-element arrays, so HoursBox
    // and MinutesBox must be 0 and 1.
    for (const int i : {HoursBox, MinutesBox}) {
        auto &box = add<TextBox>(TxtTime, i, &time);
        timeBoxes_.set(i, box);
        box.setMaxLength(4);
        box.setAlignment(Alignment::Right);
        box.move(timeLefts[i], BoxTop - 30, 660, 315);
        auto &unit = add<Label>(Lbl, i == HoursBox ? HoursUnit : MinutesUnit, &time);
        labels_.set(unit.index(), unit);
        unit.setCaption(units[i]);
        unit.setLabelFor(&box);
        box.setAccessibleName(unitNames[i]);
        unit.setBackStyle(BackStyle::Transparent);
        unit.move(timeLefts[i] + 720, BoxTop, 600, 255);
    }

    // The screen aids, the verdict first.
    auto &aids = add<Frame>(Frm, AidsFrame);
    frames_.set(AidsFrame, aids);
    aids.setCaption(QStringLiteral("Отображение информации на экране"));
    aids.setBackColor(BackColor);
    aids.move(Margin, 2940, FrameWidth, 1380);
    const QString captions[3] = {QStringLiteral("Остаток времени тестирования"),
                                 QStringLiteral("Количество непредъявленных заданий"),
                                 QStringLiteral("Результат ответа на тестовое задание")};
    // The captions are looked up by check index, so the clock, counter and verdict checks must
    // stay 0, 1 and 2. Counting down puts the verdict at 360, the counter at 690 and the clock at
    // 1020.
    for (int i = VerdictCheck; i >= ClockCheck; --i) {
        auto &box = add<CheckBox>(CheckShow, i, &aids);
        checks_.set(i, box);
        box.setCaption(captions[i]);
        box.setBackColor(BackColor);
        box.move(BoxLeft, BoxTop + (VerdictCheck - i) * 330, FrameWidth - 2 * BoxLeft, BoxHeight);
    }

    cmdDalee_ = &add<Button>(QStringLiteral("CmdDalee"));
    auto &button = *cmdDalee_;
    button.setCaption(QStringLiteral("Далее"));

    // The tab order: the time boxes, the aids top down, then "Далее".
    int tab = 0;
    limited.setTabIndex(tab++);
    timeBox(HoursBox).setTabIndex(tab++);
    timeBox(MinutesBox).setTabIndex(tab++);
    for (int i = VerdictCheck; i >= ClockCheck; --i)
        checkShow(i).setTabIndex(tab++);
    button.setTabIndex(tab++);

    // Two carriage returns end the paragraph and leave an empty line before the next.
    const QString cr2 = QString(QChar(13)) + QChar(13);
    explanation.setCaption(QStringLiteral("Галочка в окошке напротив свойства означает его присутствие во время "
                                          "сеанса тестирования.") +
                           cr2 + QStringLiteral("Пустое окошко означает отсутствие указанного свойства.") + cr2 +
                           QStringLiteral("Поставить или отменить пометку(галочку) в окошке можно щелчком левой "
                                          "кнопки мыши."));
    // Needs the explanation, both frames and cmdDalee_ to exist already, hence its place at the
    // end.
    arrange();
}

ORB_Info::~ORB_Info() = default;

// Fields are read by ordinal: 3 is the selection mode, 5 the time mode, and 7, 8 and 9 the
// settings for verdict, clock and counter. A different column order in the recordset would
// silently offer the wrong choices. The result is false when nothing is left to the examinee.
bool ORB_Info::configure(const db::Recordset &regim)
{
    Frame &time = frame(DurationFrame);
    Frame &aids = frame(AidsFrame);
    time.hide();
    aids.hide();
    bool offered = false;

    const int timeMode = RawWhole(regim, 5);
    if (timeMode == stored(TimeModeKind::ExamineeDecides)) {
        time.show();
        for (const int i : {HoursBox, MinutesBox}) {
            // The boxes start empty and disabled; ticking the limit check box enables them in
            // onClick.
            timeBox(i).setEnabled(false);
            timeBox(i).setText(QString());
        }
        offered = true;
    }

    double y = 0;
    const auto offers = [&regim](int ordinal) {
        return RawWhole(regim, ordinal) == stored(ScreenAidSetting::ExamineeDecides);
    };
    const bool verdict = offers(7), clock = offers(8), counter = offers(9);
    if (verdict || clock || counter) {
        // Without the duration frame the aids frame takes its place, moving from 2940 up to 1980.
        if (!time.visible())
            aids.setTop(time.top());
        aids.show();
        y = checkShow(VerdictCheck).top();
        // Stacks the offered boxes without gaps: a hidden box does not advance y, a shown one
        // moves it by 1.1 of its height, 330 for a box of 300.
        const auto place = [&y](CheckBox &box, bool offer) {
            box.setVisible(offer);
            if (!offer)
                return;
            box.setTop(y);
            y += std::nearbyint(1.1 * box.height());
        };
        place(checkShow(VerdictCheck), verdict);
        // Adaptive selection from the top counts the items already presented; the other modes
        // count those remaining.
        if (counter)
            checkShow(CounterCheck)
                .setCaption(RawWhole(regim, 3) == stored(SelectionModeKind::AdaptiveFromTop)
                                ? QStringLiteral("Количество предъявленных заданий")
                                : QStringLiteral("Остаточное количество заданий"));
        place(checkShow(CounterCheck), counter);
        // A time mode outside these four keeps the caption given in the constructor.
        if (clock) {
            if (timeMode == stored(TimeModeKind::WholeTest))
                checkShow(ClockCheck).setCaption(ClockTestLeft);
            else if (timeMode == stored(TimeModeKind::PerItem))
                checkShow(ClockCheck).setCaption(ClockItemLeft);
            else if (timeMode == stored(TimeModeKind::NoLimit) || timeMode == stored(TimeModeKind::ExamineeDecides))
                checkShow(ClockCheck).setCaption(ClockElapsed);
        }
        place(checkShow(ClockCheck), clock);
        offered = true;
    }
    // y now lies just below the last shown box: 690 for one aid, 1020 for two, 1350 for three.
    // With none it is 0, which does not matter because arrange skips a hidden frame.
    aids.setHeight(y);
    arrange();
    return offered;
}

// Puts the button under the lowest visible frame, or under the explanation if there is none, and
// fits the window to it. With only one aid offered, the frame ends at 1980 + 690 = 2670, the
// button starts at 2790 and the client height is 3285. Must be called again after a frame is
// shown, hidden or resized.
void ORB_Info::arrange()
{
    double bottom = label(Explanation).bottom();
    for (const int i : {DurationFrame, AidsFrame})
        if (frame(i).visible())
            bottom = std::max(bottom, frame(i).bottom());
    Button &button = cmdDalee();
    button.move(ClientWidth - Margin - ButtonWidth, bottom + Gap, ButtonWidth, ButtonHeight);
    setClientSize(ClientWidth, button.bottom() + Gap);
}

// Turns typed text into a whole number from 0 to most. The negated test sends NaN to 0 along with
// zero and negative numbers, and the comparison with most is made before the cast so that int
// cannot overflow. Under the default rounding mode halves go to the even number: 1.5 gives 2, but
// 2.5 also gives 2.
int ORB_Info::boxValue(const QString &text, int most)
{
    const double d = std::nearbyint(common::LeadingNumber(text));
    if (!(d > 0))
        return 0;
    return d > most ? most : int(d);
}

// Writes only what was offered, leaving the other settings of the run as they were. The method can
// be const because it changes the run through a reference, not the form.
void ORB_Info::ReadConditions() const
{
    TestingRun &run = run_;
    // The frame has to be tested as well as each box: when no aid is offered, configure hides the
    // frame but leaves the boxes' own visibility alone.
    const bool aids = frame(AidsFrame).visible();
    if (aids && checkShow(ClockCheck).visible())
        run.ShowClock = checkShow(ClockCheck).checked();
    if (aids && checkShow(CounterCheck).visible())
        run.ShowCounter = checkShow(CounterCheck).checked();
    if (aids && checkShow(VerdictCheck).visible())
        run.ShowAnswerResult = checkShow(VerdictCheck).checked();
    if (frame(DurationFrame).visible()) {
        if (checkShow(LimitedCheck).checked()) {
            // The limit is in minutes, so 1 hour and 30 minutes give 90. boxValue is applied again
            // here, so the result does not depend on onLostFocus having tidied the text.
            run.TimeLimit = float(boxValue(timeBox(HoursBox).text(), MaxHours) * 60 + boxValue(timeBox(MinutesBox).text(), MaxMinutes));
            run.TimeMode = TimeModeKind::WholeTest;
        } else {
            // Replaces the undecided time mode with a definite one, just as the branch above does.
            run.TimeLimit = 0;
            run.TimeMode = TimeModeKind::NoLimit;
        }
    }
}

void ORB_Info::onClick(Control &c)
{
    if (&c == &checkShow(LimitedCheck)) {
        const bool limited = checkShow(LimitedCheck).checked();
        for (const int i : {HoursBox, MinutesBox}) {
            if (!limited)
                timeBox(i).setText(QString());
            timeBox(i).setEnabled(limited);
        }
        // Focus moves only after the loop has enabled the box.
        if (limited)
            timeBox(HoursBox).setFocus();
        checkShow(ClockCheck).setCaption(limited ? ClockTestLeft : ClockElapsed);
    } else if (&c == cmdDalee_) {
        ReadConditions();
        unload();
    }
}

void ORB_Info::onKeyDown(Control &c, KeyEvent &e)
{
    // Plain Enter moves between the two time boxes in either direction; with a modifier held it is
    // left alone.
    if (e.keyCode != keys::Return || e.shift != shift::None)
        return;
    if (&c == &timeBox(HoursBox)) {
        timeBox(MinutesBox).setFocus();
        // Zeroing the key code tells the caller that the key has been used up.
        e.keyCode = 0;
    } else if (&c == &timeBox(MinutesBox)) {
        timeBox(HoursBox).setFocus();
        e.keyCode = 0;
    }
}

void ORB_Info::onLostFocus(Control &c)
{
    // indexOf is negative for a control that is not a time box. The text is rewritten as the
    // number that will count, so an empty box shows 0 and too large a value shows the maximum.
    if (const int i = timeBoxes_.indexOf(c); i >= 0) {
        auto &box = timeBox(i);
        box.setText(QString::number(boxValue(box.text(), i == HoursBox ? MaxHours : MaxMinutes)));
    }
}

// When configure finds nothing to ask, no window appears and the run stays unchanged.
void ShowConditionsForm(TestingRun &run, const db::Recordset &regim)
{
    // A fresh form for each showing, released when it has closed.
    ORB_Info form(run);
    if (form.configure(regim))
        ModalShower::current().showModal(form);
}

}  // namespace orbita::presentation
