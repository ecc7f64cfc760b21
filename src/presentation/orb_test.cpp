#include "presentation/orb_test.h"

#include "common/basic_conversions.h"
#include "common/clock.h"
#include "common/pictures.h"
#include "db/config_files.h"
#include "db/path_map.h"
#include "engine/formats.h"
#include "engine/grade.h"
#include "engine/judge.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "forms/calculator.h"
#include "forms/message_box.h"
#include "forms/modal.h"
#include "forms/screen.h"
#include "items/current_item.h"
#include "items/shuffle.h"
#include "presentation/item_layout.h"
#include "presentation/item_pictures.h"
#include "startup/launch_file.h"
#include "startup/station_state.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace orbita::presentation {

using forms::Button;
using forms::Label;
using forms::PictureBox;

namespace {

const QString kCmdTest = QStringLiteral("CmdTest");
const QString kKnopka = QStringLiteral("Knopka");
const QString kLblItogi = QStringLiteral("LblItogi");
const QString kLbl = QStringLiteral("Lbl");
const QString kLblShare = QStringLiteral("LblShare");

// Twips: the width of "начало:      окончание:" that breaks it after its
// first word, and the height of a share's line above its bar.
constexpr double StartEndCaptionWidth = 1800;
// The first tab index of the bottom bar's buttons, after the item's controls.
constexpr int CommandTabIndex = 1;
constexpr double ShareHeight = 300;
// The test's name on the result panel: the design's size, smaller sizes
// down to the least, then cut with the whole name in its tool tip.
constexpr double NameFontSize = 12;
constexpr double LeastNameFontSize = 9;
constexpr double NameHeight = 800;
const QString kCmdRezult = QStringLiteral("CmdRezultTesting");
const QString kTimer = QStringLiteral("Timer");

constexpr forms::Color FormBack = 0x00CDCCAA;
constexpr forms::Color PanelBack = 0x00FFDFA0;
constexpr forms::Color LightRed = 0x0000FF;  // QBColor 12, RGB(255, 0, 0)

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

// A span of seconds written "hh:mm:ss" (a day or more keeps counting the
// hours); a span below zero (a deadline just passed) shows as 00:00:00.
QString spanText(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString numberText(double value)
{
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

struct CommandDesign {
    const char *caption;
    const char *toolTip;
};
const CommandDesign kCommands[5] = {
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
const ItogiDesign kItogi[22] = {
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

TestWindowHooks &testWindowHooks()
{
    static TestWindowHooks hooks;
    return hooks;
}

// --- design state ---------------------------------------------------------------

ORB_Test::ORB_Test() : Form(QStringLiteral("ORB_Test"))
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
    back.setBorderStyle(0);
    back.setAutoRedraw(true);
    back.setBackColor(FormBack);
    back.setVisible(false);

    createBottomBar();
    surface_ = std::make_unique<ItemSurface>(*this, get<PictureBox>(QStringLiteral("PctDown")));
    // The item area of this window is borderless, in the window's colour.
    surface_->area().setBorderStyle(0);
    surface_->area().setBackColor(FormBack);
    input_ = std::make_unique<AnswerInput>(*surface_, [this](bool ready) { SetAnswerReady(ready); });
    // The examinee answers by keyboard too: the numbered circles take the
    // focus (Tab) and Enter or Space chooses them; the answer field takes
    // only what is typed.
    for (int i = 0; i < SurfaceMembers; ++i)
        surface_->circleFrame(i).setFocusable(true);
    surface_->answerBox().setPasteAllowed(false);
    createVerdictPanel();
    createResultPanel();
    for (int i = 0; i < 4; ++i)
        add<forms::Timer>(kTimer, i);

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
    bar.setBorderStyle(0);
    bar.setAlign(forms::Align::Bottom);
    bar.setHeight(BarHeight);
    bar.setBackColor(forms::colors::Highlight);

    const common::Picture help = common::helpPicture();
    for (int i = 0; i < 2; ++i) {
        auto &k = add<Button>(kKnopka, i, &bar);
        k.setStyle(1);
        k.move(i * SmallButtonSize, 0, SmallButtonSize, SmallButtonSize);
        k.setPicture(help.bytes);
    }
    get<Button>({kKnopka, 0}).setToolTip(QStringLiteral("Правила ответа на задания"));
    get<Button>({kKnopka, 1}).setCaption(QStringLiteral("="));
    get<Button>({kKnopka, 1}).setPicture({});
    get<Button>({kKnopka, 1}).setToolTip(QStringLiteral("Калькулятор"));

    // Tab walks the answer elements first (tab index 0), then the command
    // buttons, then the help and calculator buttons.
    for (int i = 0; i < 5; ++i) {
        auto &b = add<Button>(kCmdTest, i, &bar);
        b.setCaption(QString::fromUtf8(kCommands[i].caption));
        b.setToolTip(QString::fromUtf8(kCommands[i].toolTip));
        b.move(2 * SmallButtonSize + i * 1815, 0, 1815, SmallButtonSize);
        b.setTabIndex(CommandTabIndex + i);
    }
    for (int i = 0; i < 2; ++i)
        get<Button>({kKnopka, i}).setTabIndex(CommandTabIndex + 5 + i);

    forms::Font clockFont;
    clockFont.name = QStringLiteral("Times New Roman");
    clockFont.size = 12;
    auto &counter = add<Label>(QStringLiteral("LblNumberTZ"), &bar);
    counter.setFont(clockFont);
    counter.setBorderStyle(1);
    counter.setAlignment(forms::Alignment::Center);
    counter.setCaption(QStringLiteral("000"));
    counter.setToolTip(QStringLiteral("Количество предъявленных заданий"));
    counter.move(0, 0, 735, SmallButtonSize);
    auto &clock = add<Label>(QStringLiteral("LblTime"), &bar);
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
    pict.setBorderStyle(1);
    pict.move(0, 0, VerdictWidth, VerdictHeight);
    auto &label = add<Label>(QStringLiteral("RezAnswer"), &pict);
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
    panel.setBorderStyle(1);
    panel.setBackColor(PanelBack);
    panel.move(0, 0, PanelWidth, PanelHeight);

    forms::Font f;
    f.name = QStringLiteral("Arial");
    f.size = 10;
    f.bold = true;
    for (const ItogiDesign &d : kItogi) {
        auto &l = add<Label>(kLblItogi, d.index, &panel);
        l.setFont(f);
        l.setBackStyle(forms::BackStyle::Transparent);
        l.move(d.left, d.top, d.width, d.height);
        l.setCaption(QString::fromUtf8(d.caption));
    }
    auto &name = itogi(14);
    name.setAlignment(forms::Alignment::Center);
    name.setWordWrap(true);
    name.setFontSize(12);
    itogi(1).setAlignment(forms::Alignment::Right);
    itogi(13).setWordWrap(true);
    itogi(13).setHeight(600);
    itogi(13).setForeColor(0x000080);

    // "начало:" and "окончание:" each on the line of its time in LblItogi(7):
    // the caption wraps at its blanks in a width that holds one word.
    itogi(6).setWordWrap(true);
    itogi(6).move(240, 3720, StartEndCaptionWidth, 540);

    // The bars: green right, red wrong, yellow without an answer. Each
    // share stands above its bar in LblShare(i), so that a short bar cuts
    // none of it.
    const forms::Color barColors[3] = {0x00C000, 0x0000FF, 0x00FFFF};
    for (int i = 0; i < 3; ++i) {
        auto &b = add<Label>(kLbl, i, &panel);
        b.setFont(f);
        b.setBorderStyle(1);
        b.setAlignment(forms::Alignment::Center);
        b.setBackColor(barColors[i]);
        b.move(5400 + i * 840, 3000, 615, 300);
        auto &share = add<Label>(kLblShare, i, &panel);
        share.setFont(f);
        share.setBackStyle(forms::BackStyle::Transparent);
        share.setAlignment(forms::Alignment::Center);
        share.move(b.left() - 100, 2700, b.width() + 200, ShareHeight);
        share.hide();
    }

    auto &book = add<forms::Image>(QStringLiteral("ImgBook"), &panel);
    book.setStretch(true);
    const common::Picture help = common::helpPicture();
    book.setPicture(help.bytes, help.size);
    book.move(PanelWidth - 384 - 180, 120, 384, 384);
    book.setToolTip(QStringLiteral("Рекомендации"));

    const CommandDesign buttons[3] = {
        {"Выход", "Окончание процесса тестирования"},
        {"Протокол", "Просмотр протокола процесса тестирования"},
        {"Регистрация", "Регистрация результатов тестирования"},
    };
    // Our line for the registration: its retries and its outcome.
    auto &line = add<Label>(QStringLiteral("LblRegistration"), &panel);
    line.setFont(f);
    line.setBackStyle(forms::BackStyle::Transparent);
    line.setAlignment(forms::Alignment::Center);
    line.setWordWrap(true);
    line.setForeColor(0x000080);
    line.move(120, 5370, PanelWidth - 240, 480);
    line.hide();

    const double lefts[3] = {5520, 2880, 240};
    for (int i = 0; i < 3; ++i) {
        auto &b = add<Button>(kCmdRezult, i, &panel);
        b.setCaption(QString::fromUtf8(buttons[i].caption));
        b.setToolTip(QString::fromUtf8(buttons[i].toolTip));
        b.move(lefts[i], 5880, 2250, 450);
    }
}

Button &ORB_Test::cmdTest(int i) const { return get<Button>({kCmdTest, i}); }
Label &ORB_Test::itogi(int i) const { return get<Label>({kLblItogi, i}); }
Label &ORB_Test::bar(int i) const { return get<Label>({kLbl, i}); }
Button &ORB_Test::cmdResult(int i) const { return get<Button>({kCmdRezult, i}); }
forms::Timer &ORB_Test::timer(int i) const { return get<forms::Timer>({kTimer, i}); }
engine::ResultPanelCaptions ORB_Test::resultCaptions() const
{
    engine::ResultPanelCaptions out;
    for (int i = 0; i < int(out.size()); ++i)
        out[size_t(i)] = itogi(i).caption();
    return out;
}

Label &ORB_Test::registrationLine() const { return get<Label>(QStringLiteral("LblRegistration")); }

QRectF ORB_Test::resultPanelPlace() const
{
    const auto &panel = get<PictureBox>(QStringLiteral("PctRezultTesting"));
    // The window covers the screen and is shown without a frame or caption
    // bar, so its client area starts at its own top left corner.
    return {left() + panel.left(), top() + panel.top(), panel.width(), panel.height()};
}

ORB_Test &ORB_Test::instance()
{
    if (!slot())
        slot() = std::make_unique<ORB_Test>();
    return *slot();
}

ORB_Test *ORB_Test::current() { return slot().get(); }

void ORB_Test::release() { slot().reset(); }

// --- load and activation -----------------------------------------------------------

QString ReadCalcPath()
{
    try {
        const QString settings = db::findConfigFile(QStringLiteral("Calc.inf"));
        if (settings.isEmpty())
            return {};
        const std::optional<QByteArray> contents = db::readSettingsFile(settings);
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
        return QFileInfo(local).isFile() ? local : QString();
    } catch (...) {
        return {};
    }
}

void ORB_Test::onLoad()
{
    const forms::ScreenInfo &scr = forms::screen();
    move(0, 0, scr.width, scr.height);

    auto &panel = get<PictureBox>(QStringLiteral("PctRezultTesting"));
    panel.move((width() - panel.width()) / 2, (height() - panel.height()) / 2);
    panel.hide();
    surface_->area().hide();

    auto &verdict = get<PictureBox>(QStringLiteral("RezAnswerPict"));
    verdict.move(width() - verdict.width(), 0);
    verdict.hide();
    get<Label>(QStringLiteral("RezAnswer")).setCaption(QString());
    engine::verdictPanel() = engine::VerdictPanel{};

    auto &barBox = get<PictureBox>(QStringLiteral("PctDown"));
    auto &clock = get<Label>(QStringLiteral("LblTime"));
    auto &counter = get<Label>(QStringLiteral("LblNumberTZ"));
    clock.setLeft(barBox.innerWidth() - clock.width());
    counter.setLeft(clock.left() - counter.width());

    calcPath_ = ReadCalcPath();
    auto &k0 = get<Button>({kKnopka, 0});
    auto &k1 = get<Button>({kKnopka, 1});
    double x = std::round(k0.width());
    if (calcPath_.isEmpty()) {
        k1.hide();
    } else {
        k1.move(k0.width(), 0);
        k1.show();
        x += k1.width();
    }
    const double w = std::nearbyint(barBox.innerWidth() / 7);
    for (int i = 0; i < 5; ++i) {
        auto &b = cmdTest(i);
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
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    const auto &st = startup::station();
    setCaption(caption() + st.CurrentFio + QStringLiteral(". ") + st.TestName + QStringLiteral(" (") + st.NtzName +
               QStringLiteral(")"));
    engine::NextItem(*this);
    timer(2).setInterval(1000);
    protocolFileName_.clear();
}

void ORB_Test::onUnload(bool &cancel)
{
    (void)cancel;
    UnbindPictures(*surface_);
}

// --- the engine's port --------------------------------------------------------------

void ORB_Test::showClock() { get<Label>(QStringLiteral("LblTime")).show(); }

void ORB_Test::setCounter(std::int32_t value) { get<Label>(QStringLiteral("LblNumberTZ")).setCaption(QString::number(value)); }

void ORB_Test::showResults(bool interrupted) { ShowResults(interrupted); }

void ORB_Test::SetAnswerReady(bool ready)
{
    const auto &run = engine::testingRun();
    cmdTest(run.ShowAnswerResult ? 1 : 2).setEnabled(ready);
    const int kind = items::currentItem().TypeTZ;
    if (kind >= 11 && kind <= 14)
        cmdTest(0).setEnabled(ready);
}

void ORB_Test::prepareItem()
{
    auto &run = engine::testingRun();
    auto &item = items::currentItem();
    const int kind = item.TypeTZ;
    const int n = item.ElemCount;
    run.ItemTimeLimit = item.ItemTimeLimit;
    input_->startItem();

    if (kind > 2)
        items::ShuffleAnswers(item.ElemCount);
    // The verdict panel stands over the right end of the instruction line's
    // row: the line keeps clear of it.
    surface_->setFrazaRightReserve(run.ShowAnswerResult ? VerdictWidth : 0);
    LayoutItem(*surface_);

    if (kind == 1) {
        const int p = item.SodergTZ.indexOf(QStringLiteral("###"));
        if (p < 0) {
            input_->SodergTZone = item.SodergTZ;
            input_->SodergTZtwo.clear();
            surface_->contentText().setCaption(input_->SodergTZone);
        } else {
            input_->SodergTZone = item.SodergTZ.left(p);
            input_->SodergTZtwo = item.SodergTZ.mid(p + 3);
            surface_->contentText().setCaption(input_->SodergTZone + QStringLiteral(" ... ") + input_->SodergTZtwo);
        }
    }
    if (kind == 1 || kind == 2) {
        auto &box = surface_->answerBox();
        box.setEnabled(true);
        box.setText(QString());
        if (surface_->area().visible())
            box.setFocus();
    } else if (kind >= 11 && kind <= 13) {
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

    cmdTest(0).hide();
    if (kind >= 10 && kind <= 20)
        cmdTest(0).setEnabled(false);

    if (run.TimeMode == 3) {
        const float limit = run.ItemTimeLimit;
        const int minutes = int(limit);
        const int seconds = int((limit - float(minutes)) * 60.0f);
        run.ItemDeadline = elapsedNow() + minutes * 60 + seconds;
    }

    cmdTest(1).setEnabled(kind == 1 || kind == 2);
    cmdTest(2).setEnabled(false);
    // The keyboard starts at the first answer element (the answer field
    // has it already).
    focusFirstElement();
}

void ORB_Test::RearrangeByNumbers()
{
    const auto &run = engine::testingRun();
    const auto &item = items::currentItem();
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
                surface_->circleFrame(i).move(run.CirclePlaces[0][size_t(j)], run.CirclePlaces[1][size_t(j)]);
            if (!placed(run.FieldPlaces, j))
                continue;
            const double left = run.FieldPlaces[0][size_t(j)];
            const double top = run.FieldPlaces[1][size_t(j)];
            const bool picture = i < item.OrderInfo.size() && item.OrderInfo[i][items::OrderPictureFlag] != 0;
            if (picture) {
                const std::array<float, 4> own = OlePlace(*surface_, code, i);
                MovePicture(*surface_, code, i, left, top, own[2], own[3]);
            } else {
                surface_->elementText(i).move(left, top);
            }
        }
    }
}

// --- the command buttons ----------------------------------------------------------------

void ORB_Test::hideVerdict()
{
    get<PictureBox>(QStringLiteral("RezAnswerPict")).hide();
    engine::verdictPanel().visible = false;
}

void ORB_Test::stopVerdictTimer()
{
    timer(1).setInterval(0);
    timer(1).setEnabled(false);
}

void ORB_Test::judge()
{
    const auto &item = items::currentItem();
    const int kind = item.TypeTZ;
    if (kind == 1 || kind == 2) {
        surface_->answerBox().setEnabled(false);
    } else if (kind >= 3 && kind <= 6) {
        for (int i = 0; i < item.ElemCount && i < SurfaceMembers; ++i)
            surface_->check(i).setEnabled(false);
    }
    const engine::GivenAnswer answer = input_->givenAnswer();
    input_->setInert(true);
    engine::JudgeAnswer(answer);
    const engine::VerdictPanel &panel = engine::verdictPanel();
    if (panel.visible) {
        auto &label = get<Label>(QStringLiteral("RezAnswer"));
        label.setCaption(panel.caption);
        label.setBackColor(panel.backColor);
        get<PictureBox>(QStringLiteral("RezAnswerPict")).show();
    }
}

void ORB_Test::clickCommand(int index)
{
    const auto &run = engine::testingRun();
    cmdTest(index).setEnabled(false);
    switch (index) {
    case 0:
        RearrangeByNumbers();
        break;
    case 1: {
        // An answer is judged once: a time-out or the verdict timer arriving
        // after the item has been judged leaves it as it is.
        if (input_->inert())
            break;
        if (run.ShowAnswerResult) {
            cmdTest(2).setEnabled(true);
            cmdTest(1).setEnabled(false);
            cmdTest(3).setEnabled(false);
            timer(1).setInterval(30000);
            timer(1).setEnabled(true);
        }
        const int kind = items::currentItem().TypeTZ;
        if (kind > 10 && kind < 20)
            cmdTest(0).setEnabled(false);
        judge();
        // The verdict is read; Enter goes on to the next item.
        if (run.ShowAnswerResult)
            cmdTest(2).setFocus();
        break;
    }
    case 2:
        if (run.ShowAnswerResult) {
            hideVerdict();
            stopVerdictTimer();
        } else {
            clickCommand(1);
        }
        input_->OrderSet = 0;
        engine::NextItem(*this);
        cmdTest(3).setEnabled(true);
        break;
    case 3:
        engine::SkipItem();
        if (run.ShowAnswerResult) {
            hideVerdict();
            stopVerdictTimer();
        }
        input_->OrderSet = 0;
        engine::NextItem(*this);
        cmdTest(3).setEnabled(true);
        break;
    case 4:
        if (forms::msgBox(QStringLiteral("Вы действительно хотите прервать тест?"),
                          forms::msgbox::OKCancel | forms::msgbox::Critical | forms::msgbox::DefaultButton2,
                          QStringLiteral("Тестирование")) == forms::msgbox::OK) {
            UnbindPictures(*surface_);
            ShowResults(true);
        } else {
            // The run goes on where it was, the focus on the button again.
            cmdTest(4).setEnabled(true);
            cmdTest(4).setFocus();
        }
        break;
    default:
        break;
    }
}

void ORB_Test::onClick(forms::Control &c)
{
    if (c.name() == kCmdTest) {
        clickCommand(c.index());
        return;
    }
    if (c.name() == kKnopka) {
        clickKnopka(c.index());
        return;
    }
    if (c.name() == kCmdRezult) {
        clickResult(c.index());
        return;
    }
    if (c.is(QStringLiteral("ImgBook"))) {
        clickBook();
        return;
    }
    int i = -1;
    switch (surface_->memberOf(c, &i)) {
    case ItemSurface::Member::Check:
        input_->checkClicked(i);
        break;
    case ItemSurface::Member::Text:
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
        // Enter in the answer field is the answer-done button.
        if (!enter)
            return;
        e.keyCode = 0;
        Button &done = cmdTest(answerDoneIndex());
        if (done.isShown() && done.isEnabledInForm())
            clickCommand(answerDoneIndex());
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

int ORB_Test::answerDoneIndex() const
{
    return engine::testingRun().ShowAnswerResult ? 1 : 2;
}

void ORB_Test::focusFirstElement()
{
    const auto &item = items::currentItem();
    const int kind = item.TypeTZ;
    if (!surface_->area().visible())
        return;
    if (items::isChoiceKind(kind)) {
        surface_->check(0).setFocus();
    } else if (items::isOrderingKind(kind) || items::isMatchingKind(kind)) {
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
        const std::int32_t id = items::currentItem().IdTZ;
        const QString stored = folder + base + QStringLiteral("-error-") + QString::number(id);
        QFile file(db::PathMap::current().resolve(stored));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QDateTime now = common::Clock::current().now();
        const QString line = QStringLiteral(" TЗ=") + QString::number(id) + QStringLiteral("; Дата=") +
                             QLocale().toString(now.date(), QLocale::ShortFormat) + QStringLiteral("; Время=") +
                             engine::LongTimeText(now.time()) + QStringLiteral("\r\n");
        file.write(startup::toAnsi(line));
        file.close();
    } catch (...) {
        // The mark is a courtesy to the bank's author: a failure is ignored.
    }
}

void ORB_Test::onTimer(forms::Timer &t)
{
    if (t.index() == 1) {
        stopVerdictTimer();
        clickCommand(2);
    } else if (t.index() == 2) {
        clockTick();
    }
}

void ORB_Test::clockTick()
{
    auto &run = engine::testingRun();
    const std::int64_t now = elapsedNow();
    if (run.TimeMode == 2) {
        if (!(run.TestDeadline > now) && run.TimeLimit > 0) {
            run.TimeLimit = 0;
            ShowResults(false);
        }
    } else if (run.TimeMode == 3) {
        if (!(run.ItemDeadline > now) && run.ItemTimeLimit > 0) {
            run.ItemTimeLimit = 0;
            items::currentItem().ItemTimeLimit = 0;
            clickCommand(run.ShowAnswerResult ? 1 : 2);
        }
    }
    if (!run.ShowClock)
        return;
    auto &clock = get<Label>(QStringLiteral("LblTime"));
    if (run.TimeMode == 1)
        clock.setCaption(spanText(now - run.StartSecond));
    else if (run.TimeMode == 2)
        clock.setCaption(spanText(run.TestDeadline - now));
    else if (run.TimeMode == 3)
        clock.setCaption(spanText(run.ItemDeadline - now));
}

void ORB_Test::clickKnopka(int index)
{
    TestWindowHooks &hooks = testWindowHooks();
    if (index == 0) {
        if (hooks.showHelp)
            hooks.showHelp();
        return;
    }
    if (index != 1 || !forms::CalculatorService::installed())
        return;
    auto &k1 = get<Button>({kKnopka, 1});
    k1.setEnabled(false);
    // The service ends the calculator started before. A start that fails
    // forgets it and tries once more; a second failure is left alone.
    forms::CalculatorService &calculator = forms::CalculatorService::current();
    if (!calculator.start(calcPath_)) {
        calculator.end();
        calculator.start(calcPath_);
    }
    k1.setEnabled(true);
}

void ORB_Test::clickBook()
{
    TestWindowHooks &hooks = testWindowHooks();
    if (protocolFileName_.isEmpty() && hooks.writeProtocolFile)
        protocolFileName_ = hooks.writeProtocolFile();
    if (hooks.showProtocolNote)
        hooks.showProtocolNote(QStringLiteral("Читайте рекомендации в файле: ") + protocolFileName_, protocolFileName_);
}

void ORB_Test::clickResult(int index)
{
    TestWindowHooks &hooks = testWindowHooks();
    switch (index) {
    case 0:
        unload();
        break;
    case 1:
        if (hooks.showReview)
            hooks.showReview();
        break;
    case 2: {
        if (!hooks.identifyExaminee)
            break;
        auto &panel = get<PictureBox>(QStringLiteral("PctRezultTesting"));
        panel.hide();
        if (!hooks.identifyExaminee()) {
            panel.show();
            break;
        }
        // A run that could be neither registered nor kept stays on the
        // screen, so that it can be written down.
        if (registerRun() == RegistrationResult::NotRegistered && hooks.registerResults) {
            panel.show();
            break;
        }
        unload();
        break;
    }
    default:
        break;
    }
}

// --- registration --------------------------------------------------------------------------

RegistrationResult ORB_Test::registerRun()
{
    TestWindowHooks &hooks = testWindowHooks();
    if (!hooks.registerResults)
        return RegistrationResult::NotRegistered;
    // While the registration waits to try again, the window stays alive but
    // the panel's commands wait: leaving or registering again meanwhile
    // would lose or double the run.
    std::array<bool, 4> enabled{};
    auto &book = get<forms::Image>(QStringLiteral("ImgBook"));
    for (int i = 0; i < 3; ++i) {
        enabled[size_t(i)] = cmdResult(i).enabled();
        cmdResult(i).setEnabled(false);
    }
    enabled[3] = book.enabled();
    book.setEnabled(false);
    RegistrationResult result = RegistrationResult::NotRegistered;
    try {
        result = hooks.registerResults(itogi(5).caption(),
                                       [this](int attempt, int seconds) { ShowRegistrationRetry(attempt, seconds); });
    } catch (...) {
        for (int i = 0; i < 3; ++i)
            cmdResult(i).setEnabled(enabled[size_t(i)]);
        book.setEnabled(enabled[3]);
        throw;
    }
    for (int i = 0; i < 3; ++i)
        cmdResult(i).setEnabled(enabled[size_t(i)]);
    book.setEnabled(enabled[3]);
    ShowRegistrationResult(result);
    return result;
}

void ORB_Test::ShowRegistrationRetry(int attempt, int seconds)
{
    auto &panel = get<PictureBox>(QStringLiteral("PctRezultTesting"));
    panel.show();
    Label &line = registrationLine();
    line.setCaption(QStringLiteral("Не удалось зарегистрировать результаты: повторная попытка через %1 с "
                                   "(попытка %2 из 250).")
                        .arg(seconds)
                        .arg(attempt + 1));
    line.show();
}

void ORB_Test::ShowRegistrationResult(RegistrationResult result)
{
    Label &line = registrationLine();
    switch (result) {
    case RegistrationResult::Registered:
        line.setCaption(QStringLiteral("Результаты зарегистрированы."));
        break;
    case RegistrationResult::Kept:
        line.setCaption(QStringLiteral("Результаты сохранены на этой станции и будут зарегистрированы позже."));
        break;
    case RegistrationResult::NotRegistered:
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
        auto &back = get<PictureBox>(QStringLiteral("PctBackground"));
        back.move(0, 0, scaleWidth(), scaleHeight());
        back.sendToBack();
        back.show();
        back.cls();
        const double h = std::nearbyint(height());
        const double w = std::nearbyint(width());
        double b = 255;
        for (double y = 0; y <= h; y += 2) {
            back.box(-1, y - 1, w, y + 2, forms::rgb(0, 0, int(std::nearbyint(b))), true);
            b -= 410.0 / h;
        }
        back.setFont(font());
        back.setCurrentX(10);
        back.setCurrentY(10);
        back.setForeColor(forms::colors::Black);
        back.print(QStringLiteral("Результаты тестирования"));
        back.setCurrentX(60);
        back.setCurrentY(60);
        back.setForeColor(LightRed);
        back.print(QStringLiteral("Результаты тестирования"));
    } catch (...) {
        // The background is decoration: a failure leaves it unpainted.
    }
}

void ORB_Test::ShowResults(bool interrupted)
{
    auto &run = engine::testingRun();
    const QTime end = common::Clock::current().timeOfDay();
    const std::int64_t endSecond = elapsedNow();
    items::currentItem().TypeTZ = 0;
    timer(1).setEnabled(false);
    timer(2).setEnabled(false);

    setCaption(QStringLiteral("Орбита ORB"));
    hideVerdict();
    surface_->fraza().hide();
    surface_->area().hide();
    get<PictureBox>(QStringLiteral("PctDown")).hide();

    setMousePointer(forms::pointer::Hourglass);
    PaintBackground(2);
    setMousePointer(forms::pointer::Default);

    auto &panel = get<PictureBox>(QStringLiteral("PctRezultTesting"));
    panel.move(std::trunc(std::nearbyint(scaleWidth() - panel.width()) / 2),
               std::trunc(std::nearbyint(scaleHeight() - panel.height()) / 2));
    panel.bringToFront();
    panel.show();

    const auto &st = startup::station();
    fitTestName(st.TestName + QStringLiteral("(") + st.NtzName + QStringLiteral(")"));
    cmdResult(2).setVisible(run.ControlMode == 2);

    engine::ComputeGrade();

    itogi(0).setCaption(run.ControlMode == 3 ? QStringLiteral("Самоконтроль") : QStringLiteral(" "));
    itogi(1).setCaption(QLocale().toString(common::Clock::current().today(), QLocale::ShortFormat));
    itogi(5).setCaption(spanText(endSecond - run.StartSecond));
    itogi(7).setCaption(run.StartTime.toString(QStringLiteral("hh:mm:ss")) + QLatin1Char('\r') +
                        end.toString(QStringLiteral("hh:mm:ss")));

    const engine::RunCounts counts = engine::CountRunResults();
    cmdResult(1).setEnabled(counts.wrong >= 1);
    itogi(9).setCaption(QString::number(counts.presented));
    itogi(11).setCaption(QString::number(counts.right));
    itogi(19).setCaption(QString::number(counts.wrong));
    itogi(16).setCaption(QString::number(counts.items));
    itogi(17).setCaption(QString::number(counts.unanswered));

    const engine::ResultCaptions shown = engine::ResultLabels(false);
    itogi(21).setCaption(shown.passWord);
    itogi(13).setCaption(shown.grade);
    itogi(20).setCaption(shown.rating);
    itogi(13).setVisible(!shown.grade.isEmpty());
    itogi(12).setVisible(!shown.passWord.isEmpty());
    itogi(2).setVisible(!shown.rating.isEmpty());

    // The bars stand on a common baseline above the buttons; a run in which
    // no item counts has no shares and shows no bars.
    const int total = counts.unanswered + counts.right + counts.wrong;
    double values[3] = {0, 0, 0};
    if (total > 0) {
        values[2] = engine::RoundHalfEven(double(counts.unanswered) / total * 100, 1);
        values[1] = engine::RoundHalfEven(double(counts.wrong) / total * 100, 1);
        values[0] = engine::RoundHalfEven(100 - values[2] - values[1], 1);
    }
    const double baseline = cmdResult(2).top() - cmdResult(2).height();
    for (int i = 0; i < 3; ++i) {
        Label &b = bar(i);
        Label &share = get<Label>({kLblShare, i});
        share.setCaption(numberText(values[i]) + QLatin1Char('%'));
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

    if (run.ControlMode == 1)
        registerRun();

    if (interrupted) {
        const engine::ResultCaptions broken = engine::ResultLabels(true);
        itogi(13).setCaption(broken.grade);
        itogi(20).setCaption(QString());
        itogi(21).setCaption(QString());
        cmdResult(2).hide();
        // The interruption is said where the grade stands, whatever the
        // display hid; "Результат:" and "Рейтинг:" have nothing to show.
        itogi(13).show();
        itogi(12).hide();
        itogi(2).hide();
    }
    focusResultButton();
}

void ORB_Test::fitTestName(const QString &name)
{
    Label &label = itogi(14);
    label.setHeight(NameHeight);
    label.setToolTip(QString());
    const forms::TextMetrics &metrics = forms::TextMetrics::current();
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
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(name.left(mid).trimmed() + QChar(0x2026)))
            low = mid;
        else
            high = mid - 1;
    }
    label.setCaption(name.left(low).trimmed() + QChar(0x2026));
    label.setToolTip(name);
}

void ORB_Test::focusResultButton()
{
    if (!cmdResult(2).setFocus())
        cmdResult(0).setFocus();
}

// --- the run's window --------------------------------------------------------------------------

void PrepareTestButtons(ORB_Test &window)
{
    const auto &run = engine::testingRun();
    if (run.ShowAnswerResult) {
        window.cmdTest(1).show();
        window.cmdTest(1).setEnabled(true);
        window.cmdTest(2).show();
        window.cmdTest(2).setEnabled(false);
        window.timer(1).setEnabled(true);
    } else {
        window.cmdTest(1).hide();
        window.cmdTest(2).show();
        window.cmdTest(2).setCaption(QStringLiteral("Готово"));
        window.cmdTest(2).setEnabled(true);
        window.timer(1).setEnabled(false);
    }
    window.cmdTest(3).show();
    window.cmdTest(3).setEnabled(true);
    window.cmdTest(4).setVisible(run.ControlMode != 1);
    window.cmdTest(4).setEnabled(run.ControlMode != 1);
    window.get<Label>(QStringLiteral("LblNumberTZ")).setVisible(run.ShowCounter);
    window.get<Label>(QStringLiteral("LblTime")).setVisible(run.ShowClock);
}

void ShowTestWindow()
{
    ORB_Test &window = ORB_Test::instance();
    PrepareTestButtons(window);
    try {
        forms::ModalShower::current().showModal(window);
    } catch (...) {
        ORB_Test::release();
        throw;
    }
    ORB_Test::release();
}

}  // namespace orbita::presentation
