/*
 * Builds the dialog where the examinee chooses the testing conditions that the Regim row leaves to
 * him: a time limit and up to three screen aids. The constructor creates every control once.
 * configure must run next: it hides what is not offered, stacks the rest, and its answer decides
 * whether ShowConditionsForm shows the dialog. Choices stay in the controls until "Далее" is
 * clicked, when ReadConditions copies the visible ones into the shared testingRun(). Conditions
 * that are not offered keep the values already there.
 */
#include "engine/orb_info.h"

#include "common/basic_conversions.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "forms/modal.h"

#include <QChar>

#include <cmath>

namespace orbita::engine {

using namespace forms;

namespace {

// Controls are looked up by name and index, so these names and the indexes used in the constructor
// must match those in the accessors and event handlers.
const QString Frm = QStringLiteral("Frm");
const QString CheckShow = QStringLiteral("CheckShow");
const QString TxtTime = QStringLiteral("Txt_Time");
const QString Lbl = QStringLiteral("Lbl");
const QString CmdDalee = QStringLiteral("CmdDalee");

// configure picks one of these by time mode, and onClick swaps the first two as the limit is
// switched on or off.
const QString ClockElapsed = QStringLiteral("Длительность тестирования");
const QString ClockTestLeft = QStringLiteral("Остаточное время тестирования");
const QString ClockItemLeft = QStringLiteral("Остаточное время выполнения одного задания");

// The design of the form, in twips.
constexpr double ClientWidth = 6720;
constexpr double Margin = 120;
constexpr double FrameWidth = ClientWidth - 2 * Margin;
constexpr double BoxLeft = 240;
constexpr double BoxTop = 360;
constexpr double BoxHeight = 300;
constexpr double Gap = 120;
constexpr double ButtonWidth = 1215;
constexpr double ButtonHeight = 375;

}  // namespace

ORB_Info::ORB_Info() : Form(QStringLiteral("ORB_Info"))
{
    setBorderStyle(BorderStyle::FixedDialog);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setStartUpPosition(StartUpPosition::CenterOwner);
    setBackColor(BackColor);

    auto &heading = add<Label>(Lbl, 2);
    heading.setCaption(QStringLiteral("Отметьте комфортные для Вас условия тестирования."));
    heading.setBackStyle(BackStyle::Transparent);
    heading.setFontBold(true);
    heading.move(Margin, Margin, FrameWidth, 285);

    auto &explanation = add<Label>(Lbl, 3);
    explanation.setBackStyle(BackStyle::Transparent);
    explanation.setWordWrap(true);
    explanation.move(Margin, 480, FrameWidth, 1380);

    // The duration frame: "Ограничена" and the hours and minutes.
    auto &time = add<Frame>(Frm, 0);
    time.setCaption(QStringLiteral("Продолжительность тестирования"));
    time.setBackColor(BackColor);
    time.move(Margin, 1980, FrameWidth, 840);
    // Index 3 continues the CheckShow array of the screen aids (0 to 2), but this box belongs to
    // the duration frame and enables the time boxes.
    auto &limited = add<CheckBox>(CheckShow, 3, &time);
    limited.setCaption(QStringLiteral("Ограничена"));
    limited.setBackColor(BackColor);
    limited.move(BoxLeft, BoxTop, 1800, BoxHeight);
    const double timeLefts[2] = {2400, 3900};
    const QString units[2] = {QStringLiteral("час"), QStringLiteral("мин")};
    for (int i = 0; i < 2; ++i) {
        auto &box = add<TextBox>(TxtTime, i, &time);
        box.setMaxLength(4);
        box.setAlignment(Alignment::Right);
        box.move(timeLefts[i], BoxTop - 30, 660, 315);
        auto &unit = add<Label>(Lbl, i, &time);
        unit.setCaption(units[i]);
        unit.setBackStyle(BackStyle::Transparent);
        unit.move(timeLefts[i] + 720, BoxTop, 600, 255);
    }

    // The screen aids, the verdict first.
    auto &aids = add<Frame>(Frm, 1);
    aids.setCaption(QStringLiteral("Отображение информации на экране"));
    aids.setBackColor(BackColor);
    // The top follows from the frame above: 1980 + 840 + a gap of 120 = 2940.
    aids.move(Margin, 2940, FrameWidth, 1380);
    const QString captions[3] = {QStringLiteral("Остаток времени тестирования"),
                                 QStringLiteral("Количество непредъявленных заданий"),
                                 QStringLiteral("Результат ответа на тестовое задание")};
    for (int i = 2; i >= 0; --i) {
        auto &box = add<CheckBox>(CheckShow, i, &aids);
        box.setCaption(captions[i]);
        box.setBackColor(BackColor);
        box.move(BoxLeft, BoxTop + (2 - i) * 330, FrameWidth - 2 * BoxLeft, BoxHeight);
    }

    auto &button = add<Button>(CmdDalee);
    button.setCaption(QStringLiteral("Далее"));

    // The tab order: the time boxes, the aids top down, then "Далее".
    int tab = 0;
    limited.setTabIndex(tab++);
    timeBox(0).setTabIndex(tab++);
    timeBox(1).setTabIndex(tab++);
    for (int i = 2; i >= 0; --i)
        checkShow(i).setTabIndex(tab++);
    button.setTabIndex(tab++);

    const QString cr2 = QString(QChar(13)) + QChar(13);
    explanation.setCaption(QStringLiteral("Галочка в окошке напротив свойства означает его присутствие во время "
                                          "сеанса тестирования.") +
                           cr2 + QStringLiteral("Пустое окошко означает отсутствие указанного свойства.") + cr2 +
                           QStringLiteral("Поставить или отменить пометку(галочку) в окошке можно щелчком левой "
                                          "кнопки мыши."));
    arrange();
}

ORB_Info::~ORB_Info() = default;

// The accessors expect an index added by the constructor: 0 or 1 for frames and time boxes, 0 to 3
// for check boxes and labels.
Frame &ORB_Info::frame(int i) const { return get<Frame>({Frm, i}); }
CheckBox &ORB_Info::checkShow(int i) const { return get<CheckBox>({CheckShow, i}); }
TextBox &ORB_Info::timeBox(int i) const { return get<TextBox>({TxtTime, i}); }
Label &ORB_Info::label(int i) const { return get<Label>({Lbl, i}); }
Button &ORB_Info::cmdDalee() const { return get<Button>(CmdDalee); }

// Fits the form to one Regim row and answers whether anything is left to the examinee. Codes are
// read with RawWhole, which gives 0 for a Null, non-numeric or absent column, and 0 offers
// nothing.
bool ORB_Info::configure(const db::Recordset &regim)
{
    Frame &time = frame(0);
    Frame &aids = frame(1);
    time.hide();
    aids.hide();
    bool offered = false;

    const int timeMode = RawWhole(regim, 5);
    // The time boxes start empty and disabled; onClick enables them once "Ограничена" is checked.
    if (timeMode == 4) {
        time.show();
        for (int i = 0; i < 2; ++i) {
            timeBox(i).setEnabled(false);
            timeBox(i).setText(QString());
        }
        offered = true;
    }

    double y = 0;
    const int verdict = RawWhole(regim, 7), clock = RawWhole(regim, 8), counter = RawWhole(regim, 9);
    if (verdict == 3 || clock == 3 || counter == 3) {
        // Without the duration frame the aids move up into its place, so the time frame must be
        // settled before this test.
        if (!time.visible())
            aids.setTop(time.top());
        aids.show();
        y = checkShow(2).top();
        // Stacks the offered boxes without holes: a hidden box leaves y alone, an offered one
        // advances it by 1.1 of its height. With height 300 and two aids offered, y goes 360, 690,
        // 1020.
        const auto place = [&y](CheckBox &box, bool offer) {
            box.setVisible(offer);
            if (!offer)
                return;
            box.setTop(y);
            y += std::nearbyint(1.1 * box.height());
        };
        place(checkShow(2), verdict == 3);
        // Column 3 is the selection mode. In mode 4 the counter is captioned as items already
        // presented, otherwise as items remaining.
        if (counter == 3)
            checkShow(1).setCaption(RawWhole(regim, 3) == 4 ? QStringLiteral("Количество предъявленных заданий")
                                                            : QStringLiteral("Остаточное количество заданий"));
        place(checkShow(1), counter == 3);
        if (clock == 3) {
            if (timeMode == 2)
                checkShow(0).setCaption(ClockTestLeft);
            else if (timeMode == 3)
                checkShow(0).setCaption(ClockItemLeft);
            else if (timeMode == 1 || timeMode == 4)
                checkShow(0).setCaption(ClockElapsed);
        }
        place(checkShow(0), clock == 3);
        offered = true;
    }
    // y is now just below the last offered box. With no aid offered it is 0, but the frame is then
    // hidden and arrange skips it.
    aids.setHeight(y);
    arrange();
    return offered;
}

// Places the button under the lowest visible frame and sizes the window to it, so it must run
// after any change to a frame's visibility, top or height. With only the duration frame, the
// bottom is 2820, the button's top 2940 and the client height 2940 + 375 + 120 = 3435.
void ORB_Info::arrange()
{
    double bottom = label(3).bottom();
    for (int i = 0; i < 2; ++i)
        if (frame(i).visible())
            bottom = std::max(bottom, frame(i).bottom());
    Button &button = cmdDalee();
    button.move(ClientWidth - Margin - ButtonWidth, bottom + Gap, ButtonWidth, ButtonHeight);
    setClientSize(ClientWidth, button.bottom() + Gap);
}

// Turns typed text into a whole number from 0 to most. Halves round to even under the default
// rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int ORB_Info::boxValue(const QString &text, int most)
{
    const double d = std::nearbyint(common::LeadingNumber(text));
    // The negated test also catches NaN, which a plain d <= 0 would let through.
    if (!(d > 0))
        return 0;
    // The bound is checked before the conversion, because converting a double too large for int is
    // undefined.
    return d > most ? most : int(d);
}

void ORB_Info::ReadConditions() const
{
    auto &run = testingRun();
    // configure does not touch the single boxes when no aid is offered, so the frame's visibility
    // has to be tested as well as the box's.
    const bool aids = frame(1).visible();
    if (aids && checkShow(0).visible())
        run.ShowClock = checkShow(0).checked();
    if (aids && checkShow(1).visible())
        run.ShowCounter = checkShow(1).checked();
    if (aids && checkShow(2).visible())
        run.ShowAnswerResult = checkShow(2).checked();
    if (frame(0).visible()) {
        if (checkShow(3).checked()) {
            // The limit is kept in minutes: 1 hour and 30 minutes give 90, which RunTest
            // multiplies by 60 for its deadline in seconds.
            run.TimeLimit = float(boxValue(timeBox(0).text(), MaxHours) * 60 + boxValue(timeBox(1).text(), MaxMinutes));
            run.TimeMode = 2;
        } else {
            run.TimeLimit = 0;
            run.TimeMode = 1;
        }
    }
}

void ORB_Info::onClick(Control &c)
{
    if (c.is(CheckShow, 3)) {
        const bool limited = checkShow(3).checked();
        for (int i = 0; i < 2; ++i) {
            if (!limited)
                timeBox(i).setText(QString());
            // Enabling comes before the setFocus below, so the hours box can accept the focus.
            timeBox(i).setEnabled(limited);
        }
        if (limited)
            timeBox(0).setFocus();
        checkShow(0).setCaption(limited ? ClockTestLeft : ClockElapsed);
    } else if (c.is(CmdDalee)) {
        // The controls are read before the form is unloaded.
        ReadConditions();
        unload();
    }
}

// Plain Return moves between the hours and minutes boxes; zeroing keyCode leaves no Return in the
// event for later handling.
void ORB_Info::onKeyDown(Control &c, KeyEvent &e)
{
    if (e.keyCode != keys::Return || e.shift != shift::None)
        return;
    if (c.is(TxtTime, 0)) {
        timeBox(1).setFocus();
        e.keyCode = 0;
    } else if (c.is(TxtTime, 1)) {
        timeBox(0).setFocus();
        e.keyCode = 0;
    }
}

// Rewrites the box with the value ReadConditions would take from it, so the examinee sees the
// rounded and bounded number before leaving the form.
void ORB_Info::onLostFocus(Control &c)
{
    if (c.is(TxtTime, 0) || c.is(TxtTime, 1)) {
        auto &box = static_cast<TextBox &>(c);
        box.setText(QString::number(boxValue(box.text(), c.index() == 0 ? MaxHours : MaxMinutes)));
    }
}

void ShowConditionsForm(const db::Recordset &regim)
{
    // A fresh form for each showing, released when it has closed.
    ORB_Info form;
    // When configure answers false, no dialog appears and the run's conditions stay unchanged.
    if (form.configure(regim))
        ModalShower::current().showModal(form);
}

}  // namespace orbita::engine
