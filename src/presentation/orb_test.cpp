#include "presentation/orb_test.h"

#include "common/basic_conversions.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/pictures.h"
#include "db/station_settings.h"
#include "db/path_map.h"
#include "engine/formats.h"
#include "engine/grade.h"
#include "engine/judge.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "forms/calculator.h"
#include "forms/input_hold.h"
#include "forms/message_box.h"
#include "forms/modal.h"
#include "forms/screen.h"
#include "items/current_item.h"
#include "items/shuffle.h"
#include "presentation/item_accessibility.h"
#include "presentation/item_layout.h"
#include "presentation/verdict.h"
#include "presentation/item_pictures.h"
#include "presentation/kiosk_settings.h"
#include "startup/launch_file.h"
#include "startup/station_state.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orbita::presentation {

using forms::Button;
using forms::Label;
using forms::PictureBox;

namespace {

// The names of the control arrays, as scripts see them.
const QString kCmdTest = QStringLiteral("CmdTest");
const QString kKnopka = QStringLiteral("Knopka");
const QString kLblItogi = QStringLiteral("LblItogi");
const QString kLbl = QStringLiteral("Lbl");
const QString kLblShare = QStringLiteral("LblShare");
const QString kCmdRezult = QStringLiteral("CmdRezultTesting");
const QString kTimer = QStringLiteral("Timer");

// Twips: the width of "начало:      окончание:" that breaks it after its
// first word, and the height of a share's line above its bar.
constexpr double StartEndCaptionWidth = 1800;
// The first tab index of the bottom bar's buttons, after the item's controls.
constexpr int CommandTabIndex = 1;
// The result panel's tab order: the summary (the test's name), then the
// buttons as they stand from the left.
constexpr int ResultTabIndex = 10;
// How long a shown verdict stays before the next item comes by itself.
constexpr int VerdictShownMs = 30000;

// The result panel's captions and the labels whose values they name.
constexpr std::pair<Itogi, Itogi> kCaptionOf[] = {
    {Itogi::ItemsCaption, Itogi::Items},         {Itogi::PresentedCaption, Itogi::Presented},
    {Itogi::RightCaption, Itogi::Right},         {Itogi::WrongCaption, Itogi::Wrong},
    {Itogi::UnansweredCaption, Itogi::Unanswered}, {Itogi::DurationCaption, Itogi::Duration},
    {Itogi::StartEndCaption, Itogi::StartEnd},   {Itogi::GradeCaption, Itogi::PassWord},
    {Itogi::RatingCaption, Itogi::Rating},
};
// The bars' names before their shares.
const char *const kShareNames[] = {"Верные ответы", "Неверные ответы", "Без ответа"};
constexpr double ShareHeight = 300;
// The test's name on the result panel: the design's size, smaller sizes
// down to the least, then cut with the whole name in its tool tip.
constexpr double NameFontSize = 12;
constexpr double LeastNameFontSize = 9;
constexpr double NameHeight = 800;
// The time-up line under the painted heading: its size, and its distance
// from the heading and from the window's sides (twips).
constexpr double TimeUpFontSize = 14;
constexpr double HeadingMargin = 60;

constexpr forms::Color FormBack = 0x00CDCCAA;
constexpr forms::Color PanelBack = 0x00FFDFA0;
constexpr forms::Color LightRed = 0x0000FF;  // QBColor 12, RGB(255, 0, 0)
// The outline of the result screen's title: its width (twips, two pixels at
// 96 dots per inch) and a colour dark enough beside the light red.
constexpr double TitleOutline = 30;
constexpr forms::Color TitleOutlineColor = forms::rgb(0, 0, 48);

// The result screen's background: bands of GradientBand twips from blue 255
// at the top, each GradientStep / height darker, so the bottom is blue 50.
constexpr double GradientBand = 2;
constexpr double GradientStep = 410;

// The blue of the band a point y twips below the background's top stands in,
// for a background of the given height.
int gradientBlueAt(double y, double height)
{
    if (height <= 0)
        return 255;
    return int(std::nearbyint(std::max(255 - std::floor(y / GradientBand) * GradientStep / height, 0.0)));
}
// The screen the result panel's design size is made for (1024 x 768 pixels
// at 96 dots per inch, in twips).
constexpr double PanelDesignScreenWidth = 15360;
constexpr double PanelDesignScreenHeight = 11520;

// The index of c in members, or -1 when it is none of them.
template <class T, size_t N>
int memberIndex(const std::array<T *, N> &members, const forms::Control &c)
{
    // Members are compared by address, so a control of the same name elsewhere does not match.
    // onClick casts the index it gets straight to the button enum.
    for (size_t i = 0; i < N; ++i) {
        if (members[i] == &c)
            return int(i);
    }
    return -1;
}

// Owns the one test window. It is empty until instance() fills it and again after release(), and
// both current() and instance() read it through this function.
std::unique_ptr<ORB_Test> &slot()
{
    static std::unique_ptr<ORB_Test> window;
    return window;
}

// Whole seconds on the clock's elapsed line, as the deadlines and the clock
// count.
std::int64_t elapsedNow()
{
    return common::Clock::current().elapsedSeconds();
}

// The moments the examinee is told the time left of a limit, in seconds
// before its deadline.
constexpr std::array<std::int64_t, 2> TimeWarnings{300, 60};

// What is said at such a moment: "До конца тестирования осталось 5 минут",
// "На задание осталась 1 минута".
QString timeLeftText(engine::TimeModeKind mode, std::int64_t seconds)
{
    const std::int64_t minutes = seconds / 60;
    const QString left = minutes == 1 ? QStringLiteral("осталась 1 минута")
                                      : QStringLiteral("осталось %1 минут").arg(minutes);
    return (mode == engine::TimeModeKind::WholeTest ? QStringLiteral("До конца тестирования ")
                                                    : QStringLiteral("На задание ")) +
           left;
}

// What the clock counts, as a screen reader names it.
QString clockMeaning(engine::TimeModeKind mode)
{
    return mode == engine::TimeModeKind::WholeTest || mode == engine::TimeModeKind::PerItem
               ? QStringLiteral("Осталось времени")
               : QStringLiteral("Прошло времени");
}

// A span of seconds written "hh:mm:ss" (a day or more keeps counting the
// hours); a span below zero (a deadline just passed) shows as 00:00:00.
QString spanText(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    // Hours are not reduced by a day. 3725 seconds give 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and
    // 3725 % 60 = 5, written "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Writes the fewest digits that read back as the same value, with the locale's decimal sign, so a
// share of 50 shows no trailing zeros and 33.3 shows one decimal.
QString numberText(double value)
{
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

struct CommandDesign {
    const char *caption;
    const char *toolTip;
};
// Row i becomes CmdTest(i), and a click on it is cast to TestButton(i), so the rows must stay in
// the order of that enum.
const CommandDesign kCommands[TestButtonCount] = {
    {"Переставить", "Упорядочить в соответствии с проставленными номерами"},
    {"Готово", "Анализ ответа на задание"},
    {"Следующее", "Переход к следующему заданию"},
    {"Пропустить", "Пропустить задание"},
    {"Прервать", "Прерывание тестирования без отображения и регистрации результатов"},
};

// The fixed captions of the result panel, by label index.
struct ItogiDesign {
    int index;
    double left, top, width, height;
    const char *caption;
};
// createResultPanel stores each label under its own index, not its row number. Every index below
// ItogiCount has to occur once, since resultCaptions reads all the slots without a null check.
const ItogiDesign kItogi[ItogiCount] = {
    {0, 120, 120, 3600, 300, ""},
    {1, 3600, 120, 3735, 300, ""},
    {2, 240, 5040, 1500, 300, "Рейтинг:"},
    {3, 240, 1440, 3840, 300, "Всего заданий в тесте:"},
    {4, 240, 3360, 3840, 300, "Продолжительность тестирования:"},
    {5, 4200, 3360, 1000, 300, ""},
    {6, 240, 3720, 3840, 300, "начало:      окончание:"},
    {7, 4200, 3720, 1000, 540, ""},
    {8, 240, 1800, 3840, 300, "Всего предъявлено заданий:"},
    {9, 4200, 1800, 900, 300, ""},
    {10, 240, 2160, 3840, 300, "Количество верных ответов:"},
    {11, 4200, 2160, 900, 300, ""},
    {12, 240, 4380, 1500, 300, "Результат:"},
    {13, 240, 4710, 4800, 300, ""},
    {14, 120, 600, 7815, 600, ""},
    {15, 240, 2880, 3840, 300, "без ответов:"},
    {16, 4200, 1440, 900, 300, ""},
    {17, 4200, 2880, 900, 300, ""},
    {18, 240, 2520, 3840, 300, "неверных ответов:"},
    {19, 4200, 2520, 900, 300, ""},
    {20, 1800, 5040, 3000, 300, ""},
    {21, 1800, 4380, 3000, 300, ""},
};

}  // namespace

TestWindowServices::~TestWindowServices() = default;

// --- design state ---------------------------------------------------------------

ORB_Test::ORB_Test(engine::TestingSession &session, TestWindowServices *services)
    : Form(QStringLiteral("ORB_Test")), session_(session), services_(services)
{
    setCaption(QStringLiteral("ОРБ "));
    setBackColor(FormBack);
    setBorderStyle(forms::BorderStyle::FixedSingle);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setMovable(false);
    setKeyPreview(true);

    // Behind everything: the surface the result screen's background is painted on.
    auto &back = add<PictureBox>(QStringLiteral("PctBackground"));
    pctBackground_ = &back;
    back.setAccessibleName(QStringLiteral("Результаты тестирования"));
    back.setBorderStyle(0);
    back.setAutoRedraw(true);
    back.setBackColor(FormBack);
    back.setVisible(false);

    createBottomBar();
    surface_ = std::make_unique<ItemSurface>(*this, pctDown());
    // The item area of this window is borderless, in the window's colour.
    surface_->area().setBorderStyle(0);
    surface_->area().setBackColor(FormBack);
    input_ = std::make_unique<AnswerInput>(*surface_, session_.item, [this](bool ready) { SetAnswerReady(ready); });
    // The examinee answers by keyboard too: the numbered circles take the
    // focus (Tab) and Enter or Space chooses them; the answer field takes
    // only what is typed.
    for (int i = 0; i < SurfaceMembers; ++i)
        surface_->circleFrame(i).setFocusable(true);
    surface_->answerBox().setPasteAllowed(false);
    createVerdictPanel();
    createResultPanel();
    for (int i = 0; i < int(timer_.size()); ++i)
        timer_[size_t(i)] = &add<forms::Timer>(kTimer, i);

    // Made last, so that it stands in front of every other control.
    captionStrip_ = std::make_unique<forms::CaptionStrip>(*this);
    surface_->setTopReserve(captionStrip_->bottom());

    // The font of the painted title.
    forms::Font title;
    title.name = QStringLiteral("Times New Roman");
    title.size = 20;
    title.bold = true;
    setFont(title);
}

ORB_Test::~ORB_Test() = default;

void ORB_Test::createBottomBar()
{
    auto &bar = add<PictureBox>(QStringLiteral("PctDown"));
    pctDown_ = &bar;
    bar.setAccessibleName(QStringLiteral("Команды"));
    bar.setBorderStyle(0);
    bar.setAlign(forms::Align::Bottom);
    bar.setHeight(BarHeight);
    bar.setBackColor(forms::colors::Highlight);

    const common::Picture help = common::helpPicture();
    for (int i = 0; i < int(knopka_.size()); ++i) {
        auto &k = add<Button>(kKnopka, i, &bar);
        knopka_[size_t(i)] = &k;
        k.setStyle(1);
        k.move(i * SmallButtonSize, 0, SmallButtonSize, SmallButtonSize);
        k.setPicture(help.bytes);
    }
    knopka(BarButton::Help).setToolTip(QStringLiteral("Правила ответа на задания"));
    Button &calculator = knopka(BarButton::Calculator);
    calculator.setCaption(QStringLiteral("="));
    calculator.setPicture({});
    calculator.setToolTip(QStringLiteral("Калькулятор"));
    // Its "=" says nothing to a screen reader's user.
    calculator.setAccessibleName(calculator.toolTip());

    // Tab walks the answer elements first (tab index 0), then the command
    // buttons, then the help and calculator buttons.
    for (int i = 0; i < TestButtonCount; ++i) {
        auto &b = add<Button>(kCmdTest, i, &bar);
        cmdTest_[size_t(i)] = &b;
        b.setCaption(QString::fromUtf8(kCommands[i].caption));
        b.setToolTip(QString::fromUtf8(kCommands[i].toolTip));
        b.move(2 * SmallButtonSize + i * 1815, 0, 1815, SmallButtonSize);
        b.setTabIndex(CommandTabIndex + i);
    }
    for (int i = 0; i < int(knopka_.size()); ++i)
        knopka_[size_t(i)]->setTabIndex(CommandTabIndex + TestButtonCount + i);

    forms::Font clockFont;
    clockFont.name = QStringLiteral("Times New Roman");
    clockFont.size = 12;
    auto &counter = add<Label>(QStringLiteral("LblNumberTZ"), &bar);
    lblNumberTZ_ = &counter;
    counter.setFont(clockFont);
    counter.setBorderStyle(1);
    counter.setAlignment(forms::Alignment::Center);
    counter.setCaption(QStringLiteral("000"));
    counter.setToolTip(QStringLiteral("Количество предъявленных заданий"));
    counter.move(0, 0, 735, SmallButtonSize);
    auto &clock = add<Label>(QStringLiteral("LblTime"), &bar);
    lblTime_ = &clock;
    clock.setFont(clockFont);
    clock.setBorderStyle(1);
    clock.setAlignment(forms::Alignment::Center);
    clock.setCaption(QStringLiteral("00:00:00"));
    clock.setToolTip(QStringLiteral("Продолжительность тестирования"));
    clock.move(0, 0, 1095, SmallButtonSize);
}

void ORB_Test::createVerdictPanel()
{
    auto &pict = add<PictureBox>(QStringLiteral("RezAnswerPict"));
    rezAnswerPict_ = &pict;
    pict.setAccessibleName(QStringLiteral("Результат ответа"));
    pict.setBorderStyle(1);
    pict.move(0, 0, VerdictWidth, VerdictHeight);
    auto &label = add<Label>(QStringLiteral("RezAnswer"), &pict);
    rezAnswer_ = &label;
    label.setAlignment(forms::Alignment::Center);
    forms::Font f;
    f.name = QStringLiteral("Arial");
    f.size = 18;
    f.bold = true;
    label.setFont(f);
    label.setForeColor(forms::colors::White);
    label.move(0, 0, pict.innerWidth(), pict.innerHeight());
    label.setCaption(QStringLiteral("Результат Ответа "));
}

void ORB_Test::createResultPanel()
{
    auto &panel = add<PictureBox>(QStringLiteral("PctRezultTesting"));
    pctRezultTesting_ = &panel;
    panel.setAccessibleName(QStringLiteral("Итоги тестирования"));
    panel.setBorderStyle(1);
    panel.setBackColor(PanelBack);
    panel.move(0, 0, PanelWidth, PanelHeight);

    forms::Font f;
    f.name = QStringLiteral("Arial");
    f.size = 10;
    f.bold = true;
    for (const ItogiDesign &d : kItogi) {
        auto &l = add<Label>(kLblItogi, d.index, &panel);
        itogi_[size_t(d.index)] = &l;
        l.setFont(f);
        l.setBackStyle(forms::BackStyle::Transparent);
        l.move(d.left, d.top, d.width, d.height);
        l.setCaption(QString::fromUtf8(d.caption));
    }
    for (const auto &[caption, value] : kCaptionOf)
        itogi(caption).setLabelFor(&itogi(value));
    auto &name = itogi(Itogi::TestName);
    // The summary a screen reader's user lands on: the test's name, the
    // results as its description.
    name.setFocusable(true);
    name.setTabIndex(ResultTabIndex);
    name.setAlignment(forms::Alignment::Center);
    name.setWordWrap(true);
    name.setFontSize(12);
    itogi(Itogi::Date).setAlignment(forms::Alignment::Right);
    Label &grade = itogi(Itogi::Grade);
    grade.setWordWrap(true);
    grade.setHeight(600);
    grade.setForeColor(0x000080);

    // "начало:" and "окончание:" each on the line of its time in LblItogi(7):
    // the caption wraps at its blanks in a width that holds one word.
    Label &startEnd = itogi(Itogi::StartEndCaption);
    startEnd.setWordWrap(true);
    startEnd.move(240, 3720, StartEndCaptionWidth, 540);

    // The bars: green right, red wrong, yellow without an answer. Each
    // share stands above its bar in LblShare(i), so that a short bar cuts
    // none of it.
    const forms::Color barColors[ShareCount] = {0x00C000, 0x0000FF, 0x00FFFF};
    for (int i = 0; i < ShareCount; ++i) {
        auto &b = add<Label>(kLbl, i, &panel);
        bar_[size_t(i)] = &b;
        b.setFont(f);
        b.setBorderStyle(1);
        b.setAlignment(forms::Alignment::Center);
        b.setBackColor(barColors[i]);
        b.move(5400 + i * 840, 3000, 615, 300);
        auto &share = add<Label>(kLblShare, i, &panel);
        share_[size_t(i)] = &share;
        share.setFont(f);
        share.setBackStyle(forms::BackStyle::Transparent);
        share.setAlignment(forms::Alignment::Center);
        share.move(b.left() - 100, 2700, b.width() + 200, ShareHeight);
        share.hide();
    }

    auto &book = add<forms::Image>(QStringLiteral("ImgBook"), &panel);
    imgBook_ = &book;
    book.setStretch(true);
    const common::Picture help = common::helpPicture();
    book.setPicture(help.bytes, help.size);
    book.move(PanelWidth - 384 - 180, 120, 384, 384);
    book.setToolTip(QStringLiteral("Рекомендации"));
    // A command like the buttons: Tab reaches it after the summary (it stands
    // at the panel's top), Enter or Space opens it; "Выход" stays the last.
    book.setFocusable(true);
    book.setTabIndex(ResultTabIndex + 1);

    const CommandDesign buttons[ResultButtonCount] = {
        {"Выход", "Окончание процесса тестирования"},
        {"Протокол", "Просмотр протокола процесса тестирования"},
        {"Регистрация", "Регистрация результатов тестирования"},
    };
    // Our line for the registration: its retries and its outcome.
    auto &line = add<Label>(QStringLiteral("LblRegistration"), &panel);
    registrationLine_ = &line;
    line.setFont(f);
    line.setBackStyle(forms::BackStyle::Transparent);
    line.setAlignment(forms::Alignment::Center);
    line.setWordWrap(true);
    line.setForeColor(0x000080);
    line.move(120, 5370, PanelWidth - 240, 480);
    line.hide();

    // Our line under the heading of the result screen: the time ran out.
    auto &timeUp = add<Label>(QStringLiteral("LblTimeUp"));
    timeUpLine_ = &timeUp;
    forms::Font timeUpFont;
    timeUpFont.name = QStringLiteral("Times New Roman");
    timeUpFont.size = TimeUpFontSize;
    timeUpFont.bold = true;
    timeUp.setFont(timeUpFont);
    timeUp.setForeColor(forms::colors::White);
    timeUp.setWordWrap(true);
    timeUp.setCaption(QStringLiteral("Время тестирования истекло."));
    timeUp.hide();

    const double lefts[ResultButtonCount] = {5520, 2880, 240};
    for (int i = 0; i < ResultButtonCount; ++i) {
        auto &b = add<Button>(kCmdRezult, i, &panel);
        cmdResult_[size_t(i)] = &b;
        b.setCaption(QString::fromUtf8(buttons[i].caption));
        b.setToolTip(QString::fromUtf8(buttons[i].toolTip));
        b.move(lefts[i], 5880, 2250, 450);
        // Tab walks them as they stand, from the left, after the book.
        b.setTabIndex(ResultTabIndex + 1 + ResultButtonCount - i);
    }
}

// The array name and index are the same pair the button was added with, which lets other code name
// a button without holding a pointer to it.
forms::ControlRef ORB_Test::refOf(TestButton b) { return {kCmdTest, int(b)}; }
forms::ControlRef ORB_Test::refOf(ResultButton b) { return {kCmdRezult, int(b)}; }
forms::ControlRef ORB_Test::refOf(BarButton b) { return {kKnopka, int(b)}; }

// Reads the captions as they stand at the moment of the call, hidden labels included. After an
// interrupted run these are the texts ShowResults wrote last.
engine::ResultPanelCaptions ORB_Test::resultCaptions() const
{
    engine::ResultPanelCaptions out;
    for (int i = 0; i < ItogiCount; ++i)
        out[size_t(i)] = itogi_[size_t(i)]->caption();
    return out;
}

QRectF ORB_Test::resultPanelPlace() const
{
    const auto &panel = pctRezultTesting();
    // The window covers the screen and is shown without a frame or caption
    // bar, so its client area starts at its own top left corner (the caption
    // strip lies inside it).
    return {left() + panel.left(), top() + panel.top(), panel.width(), panel.height()};
}

ORB_Test &ORB_Test::instance(engine::TestingSession &session, TestWindowServices *services)
{
    if (!slot())
        slot() = std::make_unique<ORB_Test>(session, services);
    return *slot();
}

// Unlike instance(), this creates nothing and gives nullptr while no test window exists, so
// callers have to check it.
ORB_Test *ORB_Test::current() { return slot().get(); }

// Destroys the window with its controls; references from instance() and pointers from current()
// must not be used after it.
void ORB_Test::release() { slot().reset(); }

// --- load and activation -----------------------------------------------------------

QString ReadCalcPath()
{
    try {
        const std::optional<QByteArray> &contents =
            db::StationSettings::current().contents(db::SettingsFile::Calculator);
        if (!contents)
            return {};
        QByteArray bytes = *contents;
        const qsizetype lf = bytes.indexOf('\n');
        if (lf >= 0)
            bytes.truncate(lf + 1);
        QString line = startup::fromAnsi(bytes);
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            return {};
        const QString local = db::PathMap::current().resolve(line);
        if (QFileInfo(local).isFile())
            return local;
        qCWarning(lcSettings).noquote()
            << QStringLiteral("the calculator \"%1\" named in Calc.inf (local \"%2\") is no file; the run has none")
                   .arg(line, local);
        return {};
    } catch (const std::exception &e) {
        qCWarning(lcSettings).noquote()
            << "Calc.inf cannot be read; the run has no calculator:" << QString::fromUtf8(e.what());
        return {};
    }
}

void ORB_Test::onLoad()
{
    const forms::ScreenInfo &scr = forms::screen();
    move(0, 0, scr.width, scr.height);

    auto &panel = pctRezultTesting();
    panel.move((width() - panel.width()) / 2, captionStrip().bottom() + (height() - panel.height()) / 2);
    panel.hide();
    surface_->area().hide();

    auto &verdict = rezAnswerPict();
    verdict.move(width() - verdict.width(), captionStrip().bottom());
    session_.verdict = engine::VerdictPanel{};
    showVerdictPanel();

    auto &barBox = pctDown();
    auto &clock = lblTime();
    auto &counter = lblNumberTZ();
    clock.setLeft(barBox.innerWidth() - clock.width());
    counter.setLeft(clock.left() - counter.width());

    calcPath_ = ReadCalcPath();
    auto &k0 = knopka(BarButton::Help);
    auto &k1 = knopka(BarButton::Calculator);
    double x = std::round(k0.width());
    if (calcPath_.isEmpty()) {
        k1.hide();
    } else {
        k1.move(k0.width(), 0);
        k1.show();
        x += k1.width();
    }
    const double w = std::nearbyint(barBox.innerWidth() / 7);
    for (int i = 0; i < TestButtonCount; ++i) {
        auto &b = *cmdTest_[size_t(i)];
        b.move(x + i * w, 0, w, b.height());
    }
    // The OLE fields start clipped (size mode 0); each item's display
    // options then set clip or zoom.
    surface_->contentOle().setSizeMode(forms::Image::Clip);
    for (int i = 0; i < SurfaceMembers; ++i)
        surface_->elementOle(i).setSizeMode(forms::Image::Clip);
    firstActivation_ = true;
}

void ORB_Test::onActivate()
{
    if (dueOnActivation_ != TimeOut::None)
        actOnTimeOut(std::exchange(dueOnActivation_, TimeOut::None));
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    // From here to the result screen's exit the run holds the keyboard and
    // pointer and counts the moments the focus leaves it.
    forms::InputHold::current().begin(readKioskSettings().grab);
    const auto &st = startup::station();
    setCaption(caption() + st.examineeName() + QStringLiteral(". ") + st.TestName + QStringLiteral(" (") + st.NtzName +
               QStringLiteral(")"));
    engine::NextItem(session_, *this);
    timer(TestTimer::Clock).setInterval(1000);
    protocolFileName_.clear();
}

void ORB_Test::onUnload(bool &cancel)
{
    (void)cancel;
    forms::InputHold::current().end();
    UnbindPictures(*surface_);
}

// --- the engine's port --------------------------------------------------------------

void ORB_Test::showClock() { lblTime().show(); }

void ORB_Test::setCounter(std::int32_t value) { lblNumberTZ().setCaption(QString::number(value)); }

void ORB_Test::showResults(bool interrupted) { ShowResults(interrupted); }

void ORB_Test::SetAnswerReady(bool ready)
{
    cmdTest(answerDoneButton()).setEnabled(ready);
    if (items::rearrangeFollowsReadiness(session_.item.TypeTZ))
        cmdTest(TestButton::Rearrange).setEnabled(ready);
}

void ORB_Test::prepareItem()
{
    auto &run = session_.run;
    auto &item = session_.item;
    const items::ItemKind kind = item.TypeTZ;
    const int n = item.ElemCount;
    run.ItemTimeLimit = item.ItemTimeLimit;
    input_->startItem();
    // Each item's limit is told afresh.
    if (run.TimeMode == engine::TimeModeKind::PerItem)
        timeLeftBefore_.reset();

    if (!items::inTypingBand(kind))
        items::ShuffleAnswers(item, item.ElemCount);
    // The verdict panel stands over the right end of the instruction line's
    // row: the line keeps clear of it.
    surface_->setFrazaRightReserve(run.ShowAnswerResult ? VerdictWidth : 0);
    LayoutItem(*surface_, session_);

    if (kind == items::ItemKind::OpenText) {
        const int p = item.SodergTZ.indexOf(items::GapMarker);
        if (p < 0) {
            input_->SodergTZone = item.SodergTZ;
            input_->SodergTZtwo.clear();
            surface_->contentText().setCaption(input_->SodergTZone);
        } else {
            input_->SodergTZone = item.SodergTZ.left(p);
            input_->SodergTZtwo = item.SodergTZ.mid(p + items::GapMarker.size());
            surface_->contentText().setCaption(input_->SodergTZone + QStringLiteral(" ... ") + input_->SodergTZtwo);
        }
        // The question as it now reads, its gap shown as " ... ".
        DescribeItem(*surface_, session_.item);
    }
    if (items::isOpenAnswerKind(kind)) {
        auto &box = surface_->answerBox();
        box.setEnabled(true);
        box.setText(QString());
        if (surface_->area().visible())
            box.setFocus();
    } else if (items::isOrderingKind(kind)) {
        input_->OrderSet = 0;
        for (auto &row : run.FieldPlaces)
            row.assign(size_t(std::max(n, 0)), 0.0f);
        for (auto &row : run.CirclePlaces)
            row.assign(size_t(std::max(n, 0)), 0.0f);
        const int code = items::elementPictureCode(startup::station().NtzCoded);
        for (int e = 0; e < n && e < SurfaceMembers; ++e) {
            std::array<float, 4> field{};
            const bool picture = e < item.OrderInfo.size() && item.OrderInfo[e][items::OrderPictureFlag] != 0;
            if (picture) {
                field = OlePlace(*surface_, code, e);
            } else {
                const auto &t = surface_->elementText(e);
                field = {float(t.left()), float(t.top()), float(t.width()), float(t.height())};
            }
            const auto &c = surface_->circleFrame(e);
            const std::array<float, 4> circle = {float(c.left()), float(c.top()), float(c.width()), float(c.height())};
            for (int r = 0; r < 4; ++r) {
                run.FieldPlaces[size_t(r)][size_t(e)] = field[size_t(r)];
                run.CirclePlaces[size_t(r)][size_t(e)] = circle[size_t(r)];
            }
        }
    }

    cmdTest(TestButton::Rearrange).hide();
    if (items::rearrangeStartsDisabled(kind))
        cmdTest(TestButton::Rearrange).setEnabled(false);

    if (run.TimeMode == engine::TimeModeKind::PerItem) {
        const float limit = run.ItemTimeLimit;
        const int minutes = int(limit);
        const int seconds = int((limit - float(minutes)) * 60.0f);
        run.ItemDeadline = elapsedNow() + minutes * 60 + seconds;
    }

    cmdTest(TestButton::Answer).setEnabled(items::isOpenAnswerKind(kind));
    cmdTest(TestButton::Next).setEnabled(false);
    // The keyboard starts at the first answer element (the answer field
    // has it already).
    focusFirstElement();
    markShown();
}

void ORB_Test::RearrangeByNumbers()
{
    const auto &run = session_.run;
    const auto &item = session_.item;
    const int n = std::min<int>(item.ElemCount, SurfaceMembers);
    const int code = items::elementPictureCode(startup::station().NtzCoded);
    const auto placed = [](const std::array<std::vector<float>, 4> &places, int j) {
        return size_t(j) < places[0].size() && size_t(j) < places[1].size();
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (common::Val(surface_->number(i).caption()) != double(j + 1))
                continue;
            if (placed(run.CirclePlaces, j))
                surface_->circleFrame(i).move(run.CirclePlaces[items::RectLeft][size_t(j)], run.CirclePlaces[items::RectTop][size_t(j)]);
            if (!placed(run.FieldPlaces, j))
                continue;
            const double left = run.FieldPlaces[items::RectLeft][size_t(j)];
            const double top = run.FieldPlaces[items::RectTop][size_t(j)];
            const bool picture = i < item.OrderInfo.size() && item.OrderInfo[i][items::OrderPictureFlag] != 0;
            if (picture) {
                const std::array<float, 4> own = OlePlace(*surface_, code, i);
                MovePicture(*surface_, code, i, left, top, own[items::RectWidth], own[items::RectHeight]);
            } else {
                surface_->elementText(i).move(left, top);
            }
        }
    }
}

// --- the command buttons ----------------------------------------------------------------

void ORB_Test::showVerdictPanel()
{
    const engine::VerdictPanel &panel = session_.verdict;
    const bool appears = panel.visible && (!rezAnswerPict().visible() || rezAnswer().caption() != panel.caption);
    rezAnswer().setCaption(panel.caption);
    rezAnswer().setBackColor(panel.backColor);
    rezAnswerPict().setVisible(panel.visible);
    if (appears)
        announce(panel.caption);
}

void ORB_Test::hideVerdict()
{
    session_.verdict.visible = false;
    showVerdictPanel();
}

void ORB_Test::stopVerdictTimer()
{
    // The interval goes to 0 as well, so enabling the timer again does not resume the old wait;
    // the answer command sets a new interval.
    timer(TestTimer::Verdict).setInterval(0);
    timer(TestTimer::Verdict).setEnabled(false);
}

void ORB_Test::judge()
{
    const auto &item = session_.item;
    const items::ItemKind kind = item.TypeTZ;
    if (items::isOpenAnswerKind(kind)) {
        surface_->answerBox().setEnabled(false);
    } else if (items::isChoiceKind(kind)) {
        for (int i = 0; i < item.ElemCount && i < SurfaceMembers; ++i)
            surface_->check(i).setEnabled(false);
    }
    const engine::GivenAnswer answer = input_->givenAnswer();
    input_->setInert(true);
    JudgeAndShowVerdict(session_, answer);
    showVerdictPanel();
}

void ORB_Test::clickCommand(TestButton button)
{
    const auto &run = session_.run;
    cmdTest(button).setEnabled(false);
    switch (button) {
    case TestButton::Rearrange:
        RearrangeByNumbers();
        break;
    case TestButton::Answer: {
        // An answer is judged once: a time-out or the verdict timer arriving
        // after the item has been judged leaves it as it is.
        if (input_->inert())
            break;
        if (run.ShowAnswerResult) {
            cmdTest(TestButton::Next).setEnabled(true);
            cmdTest(TestButton::Answer).setEnabled(false);
            cmdTest(TestButton::Skip).setEnabled(false);
            timer(TestTimer::Verdict).setInterval(VerdictShownMs);
            timer(TestTimer::Verdict).setEnabled(true);
        }
        if (items::rearrangeClosedByVerdict(session_.item.TypeTZ))
            cmdTest(TestButton::Rearrange).setEnabled(false);
        judge();
        answerRecorded();
        // The verdict is read; Enter goes on to the next item.
        if (run.ShowAnswerResult) {
            cmdTest(TestButton::Next).setFocus();
            markShown();
        }
        break;
    }
    case TestButton::Next:
        if (run.ShowAnswerResult) {
            hideVerdict();
            stopVerdictTimer();
        } else {
            clickCommand(TestButton::Answer);
        }
        input_->OrderSet = 0;
        engine::NextItem(session_, *this);
        cmdTest(TestButton::Skip).setEnabled(true);
        break;
    case TestButton::Skip:
        engine::SkipItem(session_.run);
        answerRecorded();
        if (run.ShowAnswerResult) {
            hideVerdict();
            stopVerdictTimer();
        }
        input_->OrderSet = 0;
        engine::NextItem(session_, *this);
        cmdTest(TestButton::Skip).setEnabled(true);
        break;
    case TestButton::Interrupt:
        if (forms::msgBox(QStringLiteral("Вы действительно хотите прервать тест?"),
                          forms::msgbox::OKCancel | forms::msgbox::Critical | forms::msgbox::DefaultButton2,
                          QStringLiteral("Тестирование")) == forms::msgbox::OK) {
            UnbindPictures(*surface_);
            ShowResults(true);
        } else if (!resultScreen_) {
            // The run goes on where it was, the focus on the button again;
            // a time-out that closed the question moves the focus itself.
            cmdTest(TestButton::Interrupt).setEnabled(true);
            if (dueOnActivation_ == TimeOut::None)
                cmdTest(TestButton::Interrupt).setFocus();
        }
        break;
    }
}

void ORB_Test::onClick(forms::Control &c)
{
    if (const int b = memberIndex(cmdTest_, c); b >= 0) {
        clickCommand(TestButton(b));
        return;
    }
    if (const int b = memberIndex(knopka_, c); b >= 0) {
        clickKnopka(BarButton(b));
        return;
    }
    if (const int b = memberIndex(cmdResult_, c); b >= 0) {
        clickResult(ResultButton(b));
        return;
    }
    if (&c == imgBook_) {
        clickBook();
        return;
    }
    int i = -1;
    switch (surface_->memberOf(c, &i)) {
    case ItemSurface::Member::Check:
        input_->checkClicked(i);
        break;
    // An option answers a click on its text or its picture, whichever
    // field the bank keeps its picture in (as the answer-rules help says).
    case ItemSurface::Member::Text:
    case ItemSurface::Member::Ole:
    case ItemSurface::Member::Image:
    case ItemSurface::Member::CircleFrame:
        input_->clickElement(i);
        break;
    case ItemSurface::Member::Number:
        input_->numberClicked(i);
        break;
    default:
        break;
    }
}

void ORB_Test::onChange(forms::Control &c)
{
    if (&c == &surface_->answerBox())
        input_->answerTextChanged();
}

// --- keys, timers and side services --------------------------------------------------------

bool ORB_Test::acceptsKey(const forms::KeyEvent &e)
{
    // Enter and Space answer what the window shows; Space in the answer
    // field is typing. A held key's repeat, or a press that began before
    // this item (its verdict, the result screen) was shown, was meant for
    // what stood there before: it must not judge, mark or go on.
    const bool plain = e.shift == forms::shift::None;
    const bool typing = focused() == &surface_->answerBox();
    const bool acts = plain && (e.keyCode == forms::keys::Return || (e.keyCode == forms::keys::Space && !typing));
    if (!acts)
        return true;
    return !e.autoRepeat && e.pressedMs >= shownSinceMs_;
}

void ORB_Test::markShown() { shownSinceMs_ = common::Clock::current().elapsedMs(); }

void ORB_Test::onFormKeyDown(forms::KeyEvent &e)
{
    if (e.keyCode == forms::keys::F5 && e.ctrl() && e.alt())
        MarkItemError();
}

void ORB_Test::onKeyDown(forms::Control &c, forms::KeyEvent &e)
{
    const bool enter = e.keyCode == forms::keys::Return && e.shift == forms::shift::None;
    const bool space = e.keyCode == forms::keys::Space && e.shift == forms::shift::None;
    if (!enter && !space)
        return;
    int i = -1;
    if (&c == &surface_->answerBox()) {
        // Enter in the answer field is the answer-done button, once
        // something is typed: an empty answer is given by the button itself.
        if (!enter)
            return;
        e.keyCode = 0;
        Button &done = cmdTest(answerDoneButton());
        if (!surface_->answerBox().text().isEmpty() && done.isShown() && done.isEnabledInForm())
            clickCommand(answerDoneButton());
        return;
    }
    switch (surface_->memberOf(c, &i)) {
    case ItemSurface::Member::Check: {
        // Enter and Space mark or clear the focused option (a change of the
        // mark reports itself as a click on the box).
        e.keyCode = 0;
        forms::CheckBox &box = surface_->check(i);
        if (box.isEnabledInForm())
            box.setValue(box.value() == 1 ? 0 : 1);
        break;
    }
    case ItemSurface::Member::CircleFrame:
        e.keyCode = 0;
        input_->clickElement(i);
        break;
    default:
        break;
    }
}

TestButton ORB_Test::answerDoneButton() const
{
    return session_.run.ShowAnswerResult ? TestButton::Answer : TestButton::Next;
}

void ORB_Test::focusFirstElement()
{
    const auto &item = session_.item;
    const items::ItemKind kind = item.TypeTZ;
    if (!surface_->area().visible())
        return;
    if (items::isChoiceKind(kind)) {
        surface_->check(0).setFocus();
    } else if (items::answeredByNumbers(kind)) {
        for (int i = 0; i < SurfaceMembers; ++i) {
            if (surface_->circleFrame(i).setFocus())
                return;
        }
    }
}

void ORB_Test::MarkItemError()
{
    try {
        const QString source = startup::station().NtzSource;
        const int cut = std::max(source.lastIndexOf(QLatin1Char('\\')), source.lastIndexOf(QLatin1Char('/')));
        QString folder = source;
        QString base;
        if (cut >= 0) {
            folder = source.left(cut + 1);
            base = source.mid(cut + 1);
            base.chop(std::min<qsizetype>(4, base.size()));
        }
        const std::int32_t id = session_.item.IdTZ;
        const QString stored = folder + base + QStringLiteral("-error-") + QString::number(id);
        QFile file(db::PathMap::current().resolve(stored));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            qCWarning(lcItems).noquote() << QStringLiteral("the error mark of item %1 cannot be written to \"%2\": %3")
                                                .arg(id)
                                                .arg(file.fileName(), file.errorString());
            return;
        }
        const QDateTime now = common::Clock::current().now();
        const QString line = QStringLiteral(" TЗ=") + QString::number(id) + QStringLiteral("; Дата=") +
                             QLocale().toString(now.date(), QLocale::ShortFormat) + QStringLiteral("; Время=") +
                             engine::LongTimeText(now.time()) + QStringLiteral("\r\n");
        if (file.write(startup::toAnsi(line)) < 0)
            qCWarning(lcItems).noquote() << QStringLiteral("the error mark of item %1 cannot be written to \"%2\": %3")
                                                .arg(id)
                                                .arg(file.fileName(), file.errorString());
        file.close();
    } catch (const std::exception &e) {
        // The mark is a courtesy to the bank's author: the run goes on.
        qCWarning(lcItems).noquote() << "an item's error mark cannot be written:" << QString::fromUtf8(e.what());
    }
}

void ORB_Test::onTimer(forms::Timer &t)
{
    if (&t == &timer(TestTimer::Verdict)) {
        // The wait is for one item, so the timer is stopped before Next runs and the next verdict
        // starts it anew.
        stopVerdictTimer();
        clickCommand(TestButton::Next);
    } else if (&t == &timer(TestTimer::Clock)) {
        clockTick();
    }
}

void ORB_Test::clockTick()
{
    auto &run = session_.run;
    const std::int64_t now = elapsedNow();
    if (run.TimeMode == engine::TimeModeKind::WholeTest) {
        if (!(run.TestDeadline > now) && run.TimeLimit > 0) {
            run.TimeLimit = 0;
            announce(QStringLiteral("Время тестирования истекло"));
            timeUpAt_ = RunEnd{common::Clock::current().timeOfDay(), now};
            timeRanOut(TimeOut::WholeTest);
        } else if (run.TimeLimit > 0) {
            warnOfTimeLeft(run.TestDeadline - now);
        }
    } else if (run.TimeMode == engine::TimeModeKind::PerItem) {
        if (!(run.ItemDeadline > now) && run.ItemTimeLimit > 0) {
            run.ItemTimeLimit = 0;
            session_.item.ItemTimeLimit = 0;
            announce(QStringLiteral("Время на задание истекло"));
            timeRanOut(TimeOut::Item);
        } else if (run.ItemTimeLimit > 0) {
            warnOfTimeLeft(run.ItemDeadline - now);
        }
    }
    if (!run.ShowClock)
        return;
    if (run.TimeMode == engine::TimeModeKind::NoLimit)
        setClock(spanText(now - run.StartSecond));
    else if (run.TimeMode == engine::TimeModeKind::WholeTest)
        setClock(spanText(run.TestDeadline - now));
    else if (run.TimeMode == engine::TimeModeKind::PerItem)
        setClock(spanText(run.ItemDeadline - now));
}

void ORB_Test::setClock(const QString &span)
{
    lblTime().setCaption(span);
    lblTime().setAccessibleName(clockMeaning(session_.run.TimeMode) + QLatin1Char(' ') + span);
}

void ORB_Test::warnOfTimeLeft(std::int64_t seconds)
{
    const std::optional<std::int64_t> before = std::exchange(timeLeftBefore_, seconds);
    const auto &run = session_.run;
    // Told with the clock only, as a sighted examinee sees the time only on it.
    if (!before || !run.ShowClock)
        return;
    for (const std::int64_t moment : TimeWarnings) {
        if (*before > moment && seconds <= moment) {
            announce(timeLeftText(run.TimeMode, moment));
            return;
        }
    }
}

void ORB_Test::timeRanOut(TimeOut timeOut)
{
    // The run is over: its calculator goes with it.
    if (timeOut == TimeOut::WholeTest && forms::CalculatorService::installed())
        forms::CalculatorService::current().end();
    // The tick may come while a window of the run stands over this one
    // (ticks run in its event loop): it closes, and the time-out waits until
    // the code that opened it has returned, so that nothing of the run goes
    // on under the result screen.
    if (closeWindowsAbove())
        dueOnActivation_ = timeOut;
    else
        actOnTimeOut(timeOut);
}

void ORB_Test::actOnTimeOut(TimeOut timeOut)
{
    if (resultScreen_)
        return;
    if (timeOut == TimeOut::WholeTest)
        ShowResults(false);
    else if (timeOut == TimeOut::Item)
        clickCommand(answerDoneButton());
}

bool ORB_Test::closeWindowsAbove()
{
    if (!forms::ModalShower::installed())
        return false;
    const std::vector<forms::Form *> &open = forms::ModalShower::current().openForms();
    const auto self = std::find(open.begin(), open.end(), this);
    if (self == open.end() || self + 1 == open.end())
        return false;
    const std::vector<forms::Form *> above(self + 1, open.end());
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        if ((*it)->isLoaded() && !(*it)->unload(forms::UnloadMode::Code))
            qCWarning(lcWindows).noquote() << QStringLiteral("%1 did not close when the time ran out").arg((*it)->name());
    }
    return true;
}

void ORB_Test::clickKnopka(BarButton button)
{
    if (button == BarButton::Help) {
        if (services_)
            services_->showHelp(session_);
        return;
    }
    if (!forms::CalculatorService::installed())
        return;
    auto &k1 = knopka(BarButton::Calculator);
    k1.setEnabled(false);
    // The service ends the calculator started before. A start that fails
    // forgets it and tries once more; a second failure is left alone.
    forms::CalculatorService &calculator = forms::CalculatorService::current();
    bool started = calculator.start(calcPath_);
    if (!started) {
        calculator.end();
        started = calculator.start(calcPath_);
    }
    // The calculator has the keyboard and pointer until it ends.
    if (started)
        forms::InputHold::current().releaseFor(calculator);
    k1.setEnabled(true);
}

void ORB_Test::clickBook()
{
    if (!services_)
        return;
    if (protocolFileName_.isEmpty())
        protocolFileName_ = services_->writeProtocolFile(resultCaptions());
    services_->showProtocolNote(QStringLiteral("Читайте рекомендации в файле: ") + protocolFileName_, protocolFileName_,
                                resultPanelPlace());
}

void ORB_Test::clickResult(ResultButton button)
{
    switch (button) {
    case ResultButton::Exit:
        unload();
        break;
    case ResultButton::Protocol:
        if (services_)
            services_->showReview(session_);
        break;
    case ResultButton::Register: {
        if (!services_)
            break;
        auto &panel = pctRezultTesting();
        panel.hide();
        if (!services_->identifyExaminee(session_)) {
            panel.show();
            break;
        }
        // The panel stays with the registration's outcome until the examinee
        // leaves; a run that could be neither registered nor kept stays on
        // the screen, so that it can be written down or registered again.
        const RegistrationOutcome result = registerRun();
        panel.show();
        if (result != RegistrationOutcome::NotRegistered) {
            cmdResult(ResultButton::Register).hide();
            cmdResult(ResultButton::Exit).setFocus();
        }
        break;
    }
    }
}

// --- registration --------------------------------------------------------------------------

void ORB_Test::answerRecorded()
{
    if (services_)
        services_->answerRecorded(session_.run);
}

RegistrationOutcome ORB_Test::registerRun()
{
    if (!services_)
        return RegistrationOutcome::NotRegistered;
    // While the registration waits to try again, the window stays alive but
    // the panel's commands wait: leaving or registering again meanwhile
    // would lose or double the run.
    std::array<bool, ResultButtonCount + 1> enabled{};
    auto &book = imgBook();
    for (size_t i = 0; i < cmdResult_.size(); ++i) {
        enabled[i] = cmdResult_[i]->enabled();
        cmdResult_[i]->setEnabled(false);
    }
    enabled[ResultButtonCount] = book.enabled();
    book.setEnabled(false);
    const auto restore = [&] {
        for (size_t i = 0; i < cmdResult_.size(); ++i)
            cmdResult_[i]->setEnabled(enabled[i]);
        book.setEnabled(enabled[ResultButtonCount]);
    };
    RegistrationOutcome result = RegistrationOutcome::NotRegistered;
    try {
        result = services_->registerResults(session_.run, itogi(Itogi::Duration).caption(),
                                            [this](int attempt, int seconds) { ShowRegistrationRetry(attempt, seconds); });
    } catch (...) {
        restore();
        throw;
    }
    restore();
    ShowRegistrationResult(result);
    return result;
}

void ORB_Test::ShowRegistrationRetry(int attempt, int seconds)
{
    pctRezultTesting().show();
    Label &line = registrationLine();
    // The run is already kept on the station; the retries end after two
    // minutes at most, so no count of attempts is promised.
    line.setCaption(QStringLiteral("Не удалось зарегистрировать результаты: повторная попытка через %1 с "
                                   "(попытка %2).")
                        .arg(seconds)
                        .arg(attempt + 1));
    line.show();
}

void ORB_Test::ShowRegistrationResult(RegistrationOutcome result)
{
    Label &line = registrationLine();
    switch (result) {
    case RegistrationOutcome::Registered:
        line.setCaption(QStringLiteral("Результаты зарегистрированы."));
        break;
    case RegistrationOutcome::Kept:
        line.setCaption(QStringLiteral("Результаты сохранены на этой станции и будут зарегистрированы позже."));
        break;
    case RegistrationOutcome::NotRegistered:
        line.setCaption(QString());
        line.hide();
        return;
    }
    line.show();
}

// --- the result screen ------------------------------------------------------------------------

void ORB_Test::PaintBackground(int paintCase)
{
    if (paintCase != 2)
        return;
    try {
        auto &back = pctBackground();
        const double top = captionStrip().bottom();
        back.move(0, top, scaleWidth(), std::max(scaleHeight() - top, 0.0));
        back.sendToBack();
        back.show();
        back.cls();
        const double h = std::nearbyint(height());
        const double w = std::nearbyint(width());
        for (double y = 0; y <= h; y += GradientBand)
            back.box(-1, y - 1, w, y + GradientBand, forms::rgb(0, 0, gradientBlueAt(y, h)), true);
        back.setFont(font());
        back.setCurrentX(10);
        back.setCurrentY(10);
        back.setForeColor(forms::colors::Black);
        back.print(QStringLiteral("Результаты тестирования"));
        // The light red title reads on the blue with a dark outline of its
        // own around its letters (red on blue alone is not enough).
        const QString title = QStringLiteral("Результаты тестирования");
        for (const double dx : {-TitleOutline, 0.0, TitleOutline}) {
            for (const double dy : {-TitleOutline, 0.0, TitleOutline}) {
                if (dx != 0 || dy != 0)
                    back.drawText(60 + dx, 60 + dy, title, TitleOutlineColor, font());
            }
        }
        back.setCurrentX(60);
        back.setCurrentY(60);
        back.setForeColor(LightRed);
        back.print(title);
    } catch (const std::exception &e) {
        // The background is decoration: a failure leaves it unpainted.
        qCWarning(lcWindows).noquote() << "the result screen's background is left unpainted:"
                                       << QString::fromUtf8(e.what());
    }
}

void ORB_Test::ShowResults(bool interrupted)
{
    auto &run = session_.run;
    resultScreen_ = true;
    const QTime end = timeUpAt_ ? timeUpAt_->time : common::Clock::current().timeOfDay();
    const std::int64_t endSecond = timeUpAt_ ? timeUpAt_->second : elapsedNow();
    const forms::FocusLosses lost = forms::InputHold::current().finishCounting();
    run.FocusLosses = lost.count;
    run.FocusLostMs = lost.ms;
    session_.item.TypeTZ = items::ItemKind::None;
    timer(TestTimer::Verdict).setEnabled(false);
    timer(TestTimer::Clock).setEnabled(false);

    setCaption(QStringLiteral("Орбита ORB"));
    hideVerdict();
    surface_->fraza().hide();
    surface_->area().hide();
    pctDown().hide();

    setMousePointer(forms::pointer::Hourglass);
    PaintBackground(2);
    setMousePointer(forms::pointer::Default);
    if (timeUpAt_)
        showTimeUpLine();

    auto &panel = pctRezultTesting();
    const double stripBottom = captionStrip().bottom();
    panel.move(std::trunc(std::nearbyint(scaleWidth() - panel.width()) / 2),
               stripBottom + std::trunc(std::nearbyint(scaleHeight() - stripBottom - panel.height()) / 2));
    panel.bringToFront();
    panel.show();

    const auto &st = startup::station();
    fitTestName(st.TestName + QStringLiteral("(") + st.NtzName + QStringLiteral(")"));
    cmdResult(ResultButton::Register).setVisible(run.ControlMode == engine::ControlModeKind::Soft);

    engine::ComputeGrade(session_.run);

    itogi(Itogi::ControlMode)
        .setCaption(engine::isSelfControl(run.ControlMode) ? QStringLiteral("Самоконтроль") : QStringLiteral(" "));
    itogi(Itogi::Date).setCaption(QLocale().toString(common::Clock::current().today(), QLocale::ShortFormat));
    itogi(Itogi::Duration).setCaption(spanText(endSecond - run.StartSecond));
    itogi(Itogi::StartEnd)
        .setCaption(run.StartTime.toString(QStringLiteral("hh:mm:ss")) + QLatin1Char('\r') +
                    end.toString(QStringLiteral("hh:mm:ss")));

    const engine::RunCounts counts = engine::CountRunResults(session_.run);
    cmdResult(ResultButton::Protocol).setEnabled(counts.wrong >= 1);
    itogi(Itogi::Presented).setCaption(QString::number(counts.presented));
    itogi(Itogi::Right).setCaption(QString::number(counts.right));
    itogi(Itogi::Wrong).setCaption(QString::number(counts.wrong));
    itogi(Itogi::Items).setCaption(QString::number(counts.items));
    itogi(Itogi::Unanswered).setCaption(QString::number(counts.unanswered));

    const engine::ResultCaptions shown = engine::ResultLabels(session_.run, false);
    itogi(Itogi::PassWord).setCaption(shown.passWord);
    itogi(Itogi::Grade).setCaption(shown.grade);
    itogi(Itogi::Rating).setCaption(shown.rating);
    itogi(Itogi::Grade).setVisible(!shown.grade.isEmpty());
    itogi(Itogi::GradeCaption).setVisible(!shown.passWord.isEmpty());
    itogi(Itogi::RatingCaption).setVisible(!shown.rating.isEmpty());

    // The bars stand on a common baseline above the buttons; a run in which
    // no item counts has no shares and shows no bars.
    const int total = counts.unanswered + counts.right + counts.wrong;
    std::array<double, ShareCount> values{};
    auto &unanswered = values[size_t(Share::Unanswered)];
    auto &wrong = values[size_t(Share::Wrong)];
    if (total > 0) {
        unanswered = engine::RoundHalfEven(double(counts.unanswered) / total * 100, 1);
        wrong = engine::RoundHalfEven(double(counts.wrong) / total * 100, 1);
        values[size_t(Share::Right)] = engine::RoundHalfEven(100 - unanswered - wrong, 1);
    }
    const Button &registration = cmdResult(ResultButton::Register);
    const double baseline = registration.top() - registration.height();
    for (int i = 0; i < ShareCount; ++i) {
        Label &b = *bar_[size_t(i)];
        Label &share = *share_[size_t(i)];
        share.setCaption(numberText(values[i]) + QLatin1Char('%'));
        b.setAccessibleName(QString::fromUtf8(kShareNames[i]) + QStringLiteral(": ") + share.caption());
        if (values[i] != 0) {
            const double h = values[i] * b.width() * 0.035;
            b.setHeight(h);
            b.setTop(baseline - h);
            b.show();
            share.setTop(b.top() - ShareHeight);
            share.show();
        } else {
            b.hide();
            share.hide();
        }
    }
    fitResultPanel();

    if (run.ControlMode == engine::ControlModeKind::Hard)
        registerRun();

    if (interrupted) {
        const engine::ResultCaptions broken = engine::ResultLabels(session_.run, true);
        itogi(Itogi::Grade).setCaption(broken.grade);
        itogi(Itogi::Rating).setCaption(QString());
        itogi(Itogi::PassWord).setCaption(QString());
        cmdResult(ResultButton::Register).hide();
        // The interruption is said where the grade stands, whatever the
        // display hid; "Результат:" and "Рейтинг:" have nothing to show.
        itogi(Itogi::Grade).show();
        itogi(Itogi::GradeCaption).hide();
        itogi(Itogi::RatingCaption).hide();
    }
    describeResults();
    focusResultButton();
    markShown();
}

void ORB_Test::showTimeUpLine()
{
    Label &line = timeUpLine();
    const forms::TextMetrics &metrics = forms::TextMetrics::current();
    const double width = std::max(scaleWidth() - 2 * HeadingMargin, 0.0);
    // The heading is painted on PctBackground, below the caption strip.
    const double top = captionStrip().bottom();
    const double headingBottom =
        top + HeadingMargin + metrics.measure(QStringLiteral("Результаты тестирования"), font()).height();
    line.move(HeadingMargin, headingBottom + HeadingMargin, width,
              metrics.measure(line.caption(), line.font(), width).height());
    // Opaque in the blue of the background's band at its middle, so that the
    // white ink is measured against what it stands on.
    const double middle = line.top() - top + line.height() / 2;
    line.setBackColor(forms::rgb(0, 0, gradientBlueAt(middle, std::nearbyint(height()))));
    line.bringToFront();
    line.show();
}

void ORB_Test::describeResults()
{
    // The shown captions with their values, in the panel's reading order.
    QStringList lines;
    for (const auto &[caption, value] : kCaptionOf) {
        const Label &c = itogi(caption);
        const Label &v = itogi(value);
        if (c.visible() && v.visible() && !v.caption().trimmed().isEmpty())
            lines << c.caption().simplified() + QLatin1Char(' ') + v.caption().simplified();
    }
    if (itogi(Itogi::Grade).visible() && !itogi(Itogi::Grade).caption().trimmed().isEmpty())
        lines << itogi(Itogi::Grade).caption().simplified();
    itogi(Itogi::TestName).setAccessibleDescription(lines.join(QStringLiteral(". ")));
}

// Shows the name in the largest size from 12 down to 9 whose wrapped text fits the label, and cuts
// it if even 9 is too large. The tool tip is cleared first and set again just for a cut name.
void ORB_Test::fitTestName(const QString &name)
{
    Label &label = itogi(Itogi::TestName);
    label.setHeight(NameHeight);
    label.setToolTip(QString());
    const forms::TextMetrics &metrics = forms::TextMetrics::current();
    // Measures with the label's current font, so the size has to be set before each call.
    const auto fits = [&](const QString &text) {
        return metrics.measure(text, label.font(), label.width()).height() <= label.height();
    };
    for (double size = NameFontSize; size >= LeastNameFontSize; size -= 1) {
        label.setFontSize(size);
        if (fits(name)) {
            label.setCaption(name);
            return;
        }
    }
    // The longest start of the name that fits with an ellipsis.
    qsizetype low = 0, high = name.size();
    // Binary search over the length: nothing longer than high fits, and low is 0 or a length found
    // to fit. The font stays at the least size, left by the loop above.
    while (low < high) {
        // Rounded up on purpose. With low 4 and high 5 this gives 5; rounding down would give 4,
        // low would stay 4 and the loop would not end.
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(name.left(mid).trimmed() + QChar(0x2026)))
            low = mid;
        else
            high = mid - 1;
    }
    label.setCaption(name.left(low).trimmed() + QChar(0x2026));
    label.setToolTip(name);
}

void ORB_Test::fitResultPanel()
{
    auto &panel = pctRezultTesting();
    const double top = captionStrip().bottom();
    const double roomWidth = scaleWidth();
    const double roomHeight = std::max(scaleHeight() - top, 0.0);
    // Grows with the screen as a whole; never larger than the room left.
    double scale = std::max(1.0, std::min(roomWidth / PanelDesignScreenWidth, roomHeight / PanelDesignScreenHeight));
    scale = std::min({scale, roomWidth / PanelWidth, roomHeight / PanelHeight});
    if (!(scale > 0))
        return;
    const double ratio = scale / panelScale_;
    panelScale_ = scale;
    if (ratio != 1) {
        for (forms::Control *c : children(&panel)) {
            c->move(c->left() * ratio, c->top() * ratio, c->width() * ratio, c->height() * ratio);
            c->setFontSize(c->font().size * ratio);
        }
        panel.setWidth(PanelWidth * scale);
        panel.setHeight(PanelHeight * scale);
    }
    panel.move(std::trunc(std::nearbyint(roomWidth - panel.width()) / 2),
               top + std::trunc(std::nearbyint(roomHeight - panel.height()) / 2));
}

void ORB_Test::focusResultButton()
{
    if (!cmdResult(ResultButton::Register).setFocus())
        itogi(Itogi::TestName).setFocus();
}

// --- the run's window --------------------------------------------------------------------------

void PrepareTestButtons(ORB_Test &window)
{
    const auto &run = window.session().run;
    Button &answer = window.cmdTest(TestButton::Answer);
    Button &next = window.cmdTest(TestButton::Next);
    if (run.ShowAnswerResult) {
        answer.show();
        answer.setEnabled(true);
        next.show();
        next.setEnabled(false);
        window.timer(TestTimer::Verdict).setEnabled(true);
    } else {
        answer.hide();
        next.show();
        next.setCaption(QStringLiteral("Готово"));
        next.setEnabled(true);
        window.timer(TestTimer::Verdict).setEnabled(false);
    }
    window.cmdTest(TestButton::Skip).show();
    window.cmdTest(TestButton::Skip).setEnabled(true);
    window.cmdTest(TestButton::Interrupt).setVisible(run.ControlMode != engine::ControlModeKind::Hard);
    window.cmdTest(TestButton::Interrupt).setEnabled(run.ControlMode != engine::ControlModeKind::Hard);
    window.lblNumberTZ().setVisible(run.ShowCounter);
    window.lblTime().setVisible(run.ShowClock);
    // What the counter and the clock count, for a screen reader (their tool
    // tips stay the window's own).
    window.lblNumberTZ().setAccessibleDescription(engine::counterCountsAnswers(run)
                                                      ? QStringLiteral("Количество предъявленных заданий")
                                                      : QStringLiteral("Остаточное количество заданий"));
    const auto clockDescription = [&run]() -> QString {
        switch (run.TimeMode) {
        case engine::TimeModeKind::WholeTest: return QStringLiteral("Остаточное время тестирования");
        case engine::TimeModeKind::PerItem: return QStringLiteral("Остаточное время выполнения одного задания");
        default: return {};
        }
    };
    window.lblTime().setAccessibleDescription(clockDescription());
    window.setClock(window.lblTime().caption());
}

void ShowTestWindow(engine::TestingSession &session, TestWindowServices *services)
{
    ORB_Test &window = ORB_Test::instance(session, services);
    PrepareTestButtons(window);
    try {
        forms::ModalShower::current().showModal(window);
    } catch (...) {
        forms::InputHold::current().end();
        ORB_Test::release();
        throw;
    }
    forms::InputHold::current().end();
    ORB_Test::release();
}

}  // namespace orbita::presentation
