#include "presentation/orb_level.h"

#include "engine/run_state.h"
#include "forms/modal.h"

#include <QtEndian>

namespace orbita::presentation {

using namespace engine;
using namespace forms;

namespace {


// The design of the form, in twips.
constexpr double ClientWidth = 4800;
constexpr double OptionLeft = 600;
constexpr double OptionWidth = 2880;
constexpr double OptionHeight = 495;
constexpr double MarkerSize = 240;  // 16 pixels at 15 twips a pixel
constexpr int MarkerPixels = 16;

// White captions on the colours of the three levels.
constexpr Color Green = 0x0000C000;
constexpr Color DarkRed = 0x00000080;
constexpr Color Red = 0x000000FF;

void putLe32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void putLe16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }

}  // namespace

QByteArray ORB_LeveL::markerPicture()
{
    // A 24-bit BMP, rows bottom up, each padded to 4 bytes: a dark blue
    // triangle pointing left on the form's background.
    constexpr int n = MarkerPixels;
    constexpr int rowBytes = (n * 3 + 3) / 4 * 4;
    constexpr int dataOffset = 54;
    QByteArray b(dataOffset + rowBytes * n, '\0');
    b[0] = 'B';
    b[1] = 'M';
    putLe32(b, 2, quint32(b.size()));
    putLe32(b, 10, dataOffset);
    putLe32(b, 14, 40);
    putLe32(b, 18, n);
    putLe32(b, 22, n);
    putLe16(b, 26, 1);
    putLe16(b, 28, 24);
    putLe32(b, 34, quint32(rowBytes * n));
    putLe32(b, 38, 2835);
    putLe32(b, 42, 2835);
    const auto bgr = [](Color c, int k) { return char((c >> (8 * (2 - k))) & 0xFF); };  // B, G, R of &H00BBGGRR
    const Color ink = 0x00800000;
    for (int y = 0; y < n; ++y) {
        // Distance from the middle row: the triangle's tip at the left.
        const int d = y < n / 2 ? n / 2 - 1 - y : y - n / 2;
        for (int x = 0; x < n; ++x) {
            const bool inside = x >= 2 + 2 * d && x <= n - 2;
            const Color c = inside ? ink : BackColor;
            const qsizetype at = dataOffset + qsizetype(y) * rowBytes + x * 3;
            for (int k = 0; k < 3; ++k)
                b[at + k] = bgr(c, k);
        }
    }
    return b;
}

ORB_LeveL::ORB_LeveL(TestingRun &run) : Form(QStringLiteral("ORB_LeveL")), run_(run)
{
    setBorderStyle(BorderStyle::FixedSingle);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setStartUpPosition(StartUpPosition::CenterScreen);
    setBackColor(BackColor);

    label1_ = &add<Label>(QStringLiteral("Label1"));
    auto &title = *label1_;
    title.setCaption(QStringLiteral("Выберите Ваш Уровень Знаний"));
    // The window has no caption: a screen reader names it by its title.
    setAccessibleName(title.caption());
    title.setBackStyle(BackStyle::Transparent);
    title.setAlignment(Alignment::Center);
    title.setFontBold(true);
    title.setFontSize(12);
    title.move(120, 180, ClientWidth - 240, 360);

    struct Option {
        Level index;
        const char16_t *caption;
        Color back;
    };
    const Option levels[3] = {
        {Excellent, u"Отлично", Green}, {Good, u"Хорошо", DarkRed}, {Satisfactory, u"Удовлетворительно", Red}};
    double top = 720;
    for (const Option &l : levels) {
        auto &o = add<OptionButton>(QStringLiteral("Option1"), l.index);
        options_.set(l.index, o);
        o.setCaption(QString::fromUtf16(l.caption));
        o.setStyle(1);
        // Push buttons to the eye, one choice of three to a screen reader.
        o.setAccessibleRole(AccessibleRole::RadioButton);
        o.setForeColor(colors::White);
        o.setBackColor(l.back);
        o.setFontBold(true);
        o.setFontSize(10);
        o.setAlignment(Alignment::Center);
        o.move(OptionLeft, top, OptionWidth, OptionHeight);
        o.setTabIndex(3 + (Excellent - l.index));
        top += OptionHeight + 120;
    }

    marker_ = &add<Image>(QStringLiteral("Image1"));
    auto &image = *marker_;
    image.setStretch(true);
    image.setPicture(markerPicture(), QSize(MarkerPixels, MarkerPixels));
    image.move(0, 0, MarkerSize, MarkerSize);

    top += 120;
    const double buttonWidth = 1335, buttonHeight = 375;
    auto &next = add<Button>(QStringLiteral("Command1"), Next);
    commands_.set(Next, next);
    next.setCaption(QStringLiteral("Далее"));
    next.move(ClientWidth / 2 - 120 - buttonWidth, top, buttonWidth, buttonHeight);
    next.setTabIndex(1);
    auto &cancel = add<Button>(QStringLiteral("Command1"), Cancel);
    commands_.set(Cancel, cancel);
    cancel.setCaption(QStringLiteral("Отмена"));
    cancel.move(ClientWidth / 2 + 120, top, buttonWidth, buttonHeight);
    cancel.setTabIndex(0);
    setClientSize(ClientWidth, cancel.bottom() + 240);
}

ORB_LeveL::~ORB_LeveL() = default;

void ORB_LeveL::placeMarker(int i)
{
    const OptionButton &o = option(i);
    marker().move(o.right() + 120, o.top() + (o.height() - MarkerSize) / 2, MarkerSize, MarkerSize);
}

void ORB_LeveL::onLoad()
{
    placeMarker(Excellent);
}

void ORB_LeveL::onActivate()
{
    // The top option takes the focus when the form first appears, beside
    // the marker; the focus alone chooses nothing, so that "Далее" without
    // a click keeps the level as it was.
    if (activated_)
        return;
    activated_ = true;
    option(Excellent).setFocus();
}

void ORB_LeveL::onClick(Control &c)
{
    if (const int level = options_.indexOf(c); level >= 0) {
        placeMarker(level);
    } else if (&c == &command(Next)) {
        for (int i = Satisfactory; i <= Excellent; ++i)
            if (option(i).value())
                run_.CurrentLevel = std::int16_t(i + 1);
        unload();
    } else if (&c == &command(Cancel)) {
        run_.CurrentLevel = 0;
        unload();
    }
}

void ShowLevelForm(TestingRun &run)
{
    ORB_LeveL form(run);
    ModalShower::current().showModal(form);
}

}  // namespace orbita::presentation
