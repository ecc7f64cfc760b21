/*
 * Offers the control modes a test allows and writes the examinee's choice into the testing run.
 * The allowed-modes string has to be set before the window is shown, because loading turns it into
 * list items and a parallel row of explanations. The first activation then selects the first item,
 * or closes the window when there is none. Accepting and cancelling both store a mode in the run
 * and close the window; other input only refreshes the explanation.
 */
#include "admission/st_frm01.h"

#include "admission/messages.h"
#include "admission/pictures.h"
#include "common/basic_conversions.h"
#include "engine/run_state.h"

#include <cmath>
#include <memory>

namespace orbita::admission {

using namespace forms;

namespace {

std::unique_ptr<ST_frm01> &slot()
{
    static std::unique_ptr<ST_frm01> form;
    return form;
}

}  // namespace

// Only the call that creates the window uses `run`: while the instance lives, a later call with
// another run gets the window still bound to the first one. Since run_ is a reference, that run
// has to outlive the window; release() ends the binding.
ST_frm01 &ST_frm01::instance(engine::TestingRun &run)
{
    auto &form = slot();
    if (!form)
        form = std::make_unique<ST_frm01>(run);
    return *form;
}

void ST_frm01::release()
{
    slot().reset();
}

QString ST_frm01::iconName(int image)
{
    return QStringLiteral("ST_frm01.ImageList1.%1").arg(image);
}

// The order is tied to position[] in onLoad(), which pairs entry 0 with character 3 of the
// allowed-modes string, entry 1 with character 2 and entry 2 with character 1. Reordering one
// without the other would offer the wrong mode.
const std::vector<ST_frm01::Mode> &ST_frm01::modes()
{
    static const std::vector<Mode> list{
        {engine::ControlModeKind::SelfControl, QStringLiteral("Само - контроль"), QStringLiteral("3A"), iconName(1),
         QStringLiteral("Допускается прерывание процесса тестирования.") + CR + CR +
             QStringLiteral("Результаты тестирования не регистрируются.")},
        {engine::ControlModeKind::Soft, QStringLiteral("Мягкий") + CR + QStringLiteral("Контроль"), QStringLiteral("2A"), iconName(2),
         QStringLiteral("Допускается прерывание процесса тестирования.") + CR + CR +
             QStringLiteral("Регистрация результатов тестирования не обязательна") +
             QStringLiteral(" и осуществляется по желанию тестируемого")},
        {engine::ControlModeKind::Hard, QStringLiteral("Жесткий") + CR + QStringLiteral("Контроль"), QStringLiteral("1A"), iconName(3),
         QStringLiteral("Не допускается прерывание процесса тестирования.") + CR + CR +
             QStringLiteral("Регистрация результатов тестирования обязательна.")},
    };
    return list;
}

ST_frm01::ST_frm01(engine::TestingRun &run) : Form(QStringLiteral("ST_frm01")), run_(run)
{
    setCaption(QStringLiteral("Выбор режима "));
    setBorderStyle(BorderStyle::FixedSingle);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setStartUpPosition(StartUpPosition::CenterScreen);
    setBackColor(rgb(192, 224, 255));
    setClientSize(7080, 4440);

    list_ = &add<ListBox>(QStringLiteral("Lst"));
    auto &list = *list_;
    list.move(120, 120, 1920, 4200);
    list.setBackColor(colors::White);
    list.setForeColor(colors::Black);
    list.setFontSize(9.75);
    list.setTabIndex(0);
    list.setVisible(false);

    title_ = &add<Label>(QStringLiteral("Label1"));
    auto &title = *title_;
    title.setCaption(QStringLiteral("Выберите режим контроля"));
    title.move(2280, 180, 4680, 330);
    title.setAlignment(Alignment::Center);
    title.setBackStyle(BackStyle::Transparent);
    title.setFontSize(12);
    title.setFontBold(true);
    title.setForeColor(rgb(0, 0, 128));
    title.setUseMnemonic(false);
    // The list of modes is what the title asks to choose from.
    title.setLabelFor(&list);

    picture_ = &add<Image>(QStringLiteral("Image1"));
    auto &picture = *picture_;
    const QSize size = controlModePictureSize();
    // Centres the picture in the column shared by the title and the explanation: 2280 + (4680 -
    // 960) / 2 = 4140.
    picture.move(2280 + (4680 - 960) / 2.0, 660, 960, 960);
    picture.setPicture(controlModePicture(), size);
    picture.setAccessibleName(QStringLiteral("Режим контроля"));

    explanation_ = &add<Label>(QStringLiteral("Lbl"));
    auto &explain = *explanation_;
    explain.move(2280, 1800, 4680, 1800);
    explain.setAlignment(Alignment::Center);
    explain.setWordWrap(true);
    explain.setBackStyle(BackStyle::Transparent);
    explain.setFontSize(9.75);
    explain.setForeColor(colors::Black);
    explain.setUseMnemonic(false);

    auto &next = add<Button>(QStringLiteral("Cmd"), Next);
    commands_.set(Next, next);
    next.setCaption(QStringLiteral("Далее"));
    next.setToolTip(QStringLiteral("Начать Тестирование"));
    next.move(2880, 3840, 1560, 420);
    next.setTabIndex(1);
    auto &cancel = add<Button>(QStringLiteral("Cmd"), Cancel);
    commands_.set(Cancel, cancel);
    cancel.setCaption(QStringLiteral("Отмена"));
    cancel.setToolTip(QStringLiteral("Возврат к списку тестов"));
    cancel.move(4800, 3840, 1560, 420);
    cancel.setTabIndex(2);
}

ST_frm01::~ST_frm01() = default;

void ST_frm01::onLoad()
{
    auto &list = *list_;
    list.setView(ListBox::Icons);
    list.show();
    // Character 3 allows self-control, 2 soft control, 1 hard control.
    const int position[] = {3, 2, 1};
    for (size_t m = 0; m < modes().size(); ++m) {
        const int at = position[m] - 1;
        // A string too short to have the character counts as not allowing that mode. With "101",
        // self-control and hard control become items 0 and 1, and soft control is skipped.
        if (at >= FormaControl.size() || FormaControl.at(at) != QLatin1Char('1'))
            continue;
        const Mode &mode = modes()[m];
        const int i = list.addItem(mode.text, engine::stored(mode.value));
        list.setItemKey(i, mode.key);
        list.setItemIcon(i, mode.icon);
        // Pushed only for the modes offered, so an item's list position is also its index here;
        // modes() cannot be indexed by that position once a mode has been skipped.
        explanations_.push_back(mode.explanation);
    }
}

void ST_frm01::onActivate()
{
    // The window's own activation, once per showing (a message box closing
    // over it gives the activation back without starting anything anew).
    if (activated_)
        return;
    // Nothing here sets this back, so a showing that has to start anew needs a new instance, made
    // after release().
    activated_ = true;
    auto &list = *list_;
    if (list.count() == 0) {
        close();
        return;
    }
    list.setListIndex(0);
    showExplanation();
    list.setFocus();
}

void ST_frm01::showExplanation()
{
    const auto &list = *list_;
    const int i = list.listIndex();
    // No selection gives index -1, which yields an empty text instead of an access outside
    // explanations_.
    explanation().setCaption(i >= 0 ? explanations_[size_t(i)] : QString());
}

void ST_frm01::onClick(Control &c)
{
    if (&c == list_)
        showExplanation();
    else if (&c == &command(Next))
        AcceptMode();
    else if (&c == &command(Cancel))
        CancelMode();
}

void ST_frm01::onDblClick(Control &c)
{
    if (&c == list_)
        AcceptMode();
}

void ST_frm01::onKeyPress(Control &c, int &ch)
{
    if (&c != list_)
        return;
    // A key handled here is handed back as 0.
    if (ch == 13) {
        ch = 0;
        AcceptMode();
    } else if (ch == 27) {
        ch = 0;
        CancelMode();
    } else {
        showExplanation();
    }
}

void ST_frm01::AcceptMode()
{
    const auto &list = *list_;
    const int i = list.listIndex();
    // The mode is read from the digits that start the key, not from the number stored with the
    // item: "2A" gives 2, soft control. Key and value of an entry in modes() therefore have to
    // agree.
    const QString key = i >= 0 ? list.item(i).key : QString();
    int mode = 0;
    common::LeadingWholeNumber(key, &mode);
    run_.ControlMode = engine::fromStored<engine::ControlModeKind>(std::int16_t(mode));
    close();
}

// Unlike the closing of an empty list in onActivate(), this overwrites the mode the run had
// before.
void ST_frm01::CancelMode()
{
    run_.ControlMode = engine::ControlModeKind::Cancelled;
    close();
}

}  // namespace orbita::admission
