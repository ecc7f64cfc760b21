#include "forms/message_box.h"

#include "forms/modal.h"
#include "forms/screen.h"

#include <algorithm>

namespace orbita::forms {

namespace {

// One string shared by the whole program, created on first use; the reference returned lets
// setProgramTitle change it in place.
QString &titleSetting()
{
    static QString title = QStringLiteral("Орбита");
    return title;
}

// Twips: the margin around everything, the icon's side, the buttons.
constexpr double Margin = 240;
constexpr double IconSide = 480;
constexpr double IconGap = 240;
constexpr double ButtonWidth = 1215;
constexpr double ButtonHeight = 375;
constexpr double ButtonGap = 120;
constexpr double TextToButtons = 300;
constexpr double LeastClientWidth = 2400;
// Room the caption bar needs beside the title for its close box.
constexpr double CaptionExtra = 900;

struct ButtonDef {
    QString caption;
    int result;
};

// The order here is the order on screen, and so the meaning of a default button position. A set
// without a case, such as 2, throws.
std::vector<ButtonDef> buttonsOf(int set)
{
    const ButtonDef ok{QStringLiteral("OK"), msgbox::OK};
    const ButtonDef cancel{QStringLiteral("Отмена"), msgbox::Cancel};
    const ButtonDef yes{QStringLiteral("Да"), msgbox::Yes};
    const ButtonDef no{QStringLiteral("Нет"), msgbox::No};
    switch (set) {
    case msgbox::OKOnly: return {ok};
    case msgbox::OKCancel: return {ok, cancel};
    case msgbox::YesNoCancel: return {yes, no, cancel};
    case msgbox::YesNo: return {yes, no};
    default: throw FormsError(QStringLiteral("a message box has no button set %1").arg(set));
    }
}

}  // namespace

QString programTitle()
{
    return titleSetting();
}

void setProgramTitle(const QString &title)
{
    titleSetting() = title;
}

MessageBox::MessageBox(const QString &prompt, int style, const QString &title)
    : Form(QStringLiteral("MessageBox")), prompt_(prompt), style_(style)
{
    const std::vector<ButtonDef> defs = buttonsOf(buttonSet());
    const int icon = iconStyle();
    if (icon != 0 && icon != msgbox::Critical && icon != msgbox::Question && icon != msgbox::Exclamation &&
        icon != msgbox::Information)
        throw FormsError(QStringLiteral("a message box has no icon style %1").arg(icon));
    // The default-button bits become a position, limited to the row: 256 gives 1, and 512 with
    // Yes/No gives 2, cut to 1.
    defaultIndex_ = std::clamp((style & 0xF00) / 256, 0, int(defs.size()) - 1);

    setCaption(title.isEmpty() ? programTitle() : title);
    setBorderStyle(BorderStyle::FixedDialog);
    setMinButton(false);
    setMaxButton(false);
    setShowInTaskbar(false);
    setStartUpPosition(StartUpPosition::CenterScreen);
    setBackColor(colors::ButtonFace);

    icon_ = &add<PictureBox>(QStringLiteral("picIcon"));
    auto &pic = *icon_;
    pic.setBorderStyle(0);
    pic.setTabStop(false);
    pic.move(Margin, Margin, IconSide, IconSide);
    pic.setVisible(icon != 0);

    const double textLeft = icon != 0 ? Margin + IconSide + IconGap : Margin;
    // Long prompts wrap at 60% of the screen less the icon and margins, but the limit never falls
    // below 2400 twips, even on a narrow screen.
    const double maxTextWidth = std::max(screen().width * 0.6 - textLeft - Margin, 2400.0);
    message_ = &add<Label>(QStringLiteral("lblMessage"));
    auto &label = *message_;
    label.setUseMnemonic(false);
    label.setBackStyle(BackStyle::Transparent);
    // A little room beyond the measure, so that rounding to pixels cuts nothing off.
    const QSizeF measured = TextMetrics::current().measure(prompt_, label.font(), maxTextWidth);
    const QSizeF text(measured.width() + 30, measured.height() + 30);
    // The extra 30 twips could push a full-width line past the limit, so the width is capped
    // again.
    const double textWidth = std::min(text.width(), maxTextWidth);
    double textTop = Margin;
    // Text shorter than the icon is centred beside it: a height of 280 starts at 240 + (480 - 280)
    // / 2 = 340.
    if (icon != 0 && text.height() < IconSide)
        textTop = Margin + (IconSide - text.height()) / 2;
    label.setWordWrap(true);
    label.move(textLeft, textTop, textWidth, text.height());
    label.setCaption(prompt_);

    const double contentBottom = std::max(textTop + text.height(), icon != 0 ? Margin + IconSide : 0.0);
    const int n = int(defs.size());
    const double rowWidth = n * ButtonWidth + (n - 1) * ButtonGap;
    const double captionWidth = TextMetrics::current().measure(caption(), Font{}).width() + CaptionExtra;
    // The widest need wins. Three buttons take 3 * 1215 + 2 * 120 = 3885 twips, 4365 with both
    // margins.
    const double clientWidth =
        std::max({textLeft + textWidth + Margin, rowWidth + 2 * Margin, LeastClientWidth, captionWidth});
    const double buttonsTop = contentBottom + TextToButtons;
    double x = (clientWidth - rowWidth) / 2;
    for (int i = 0; i < n; ++i) {
        auto &b = add<Button>(QStringLiteral("cmdButton"), i);
        b.setCaption(defs[size_t(i)].caption);
        b.move(x, buttonsTop, ButtonWidth, ButtonHeight);
        b.setTabIndex(i);
        buttons_.set(i, b);
        // Kept in step with buttons_: the same position finds the button and its result.
        results_.push_back(defs[size_t(i)].result);
        x += ButtonWidth + ButtonGap;
    }
    setDefaultButton(&button(defaultIndex_));
    for (int i = 0; i < n; ++i) {
        if (results_[size_t(i)] == msgbox::Cancel)
            cancelResult_ = msgbox::Cancel;
    }
    if (buttonSet() == msgbox::OKOnly)
        cancelResult_ = msgbox::OK;
    if (cancelResult_ != 0) {
        const auto at = std::find(results_.begin(), results_.end(), cancelResult_);
        setCancelButton(&button(int(at - results_.begin())));
    }
    setControlBox(cancelResult_ != 0);
    // Comes after the border style and caption are set, because the outer size is the client area
    // plus the frame.
    setClientSize(clientWidth, buttonsTop + ButtonHeight + Margin);
    drawIcon();
}

void MessageBox::drawIcon()
{
    auto &pic = *icon_;
    Color fill = 0;
    Color ink = colors::White;
    QString symbol;
    QString name;
    switch (iconStyle()) {
    case msgbox::Critical:
        fill = rgb(204, 0, 0);
        symbol = QStringLiteral("X");
        name = QStringLiteral("critical");
        break;
    case msgbox::Question:
        fill = rgb(0, 84, 196);
        symbol = QStringLiteral("?");
        name = QStringLiteral("question");
        break;
    case msgbox::Exclamation:
        fill = rgb(255, 204, 0);
        ink = colors::Black;
        symbol = QStringLiteral("!");
        name = QStringLiteral("exclamation");
        break;
    case msgbox::Information:
        fill = rgb(0, 84, 196);
        symbol = QStringLiteral("i");
        name = QStringLiteral("information");
        break;
    default:
        return;
    }
    pic.setTag(name);
    pic.setFillStyle(0);
    pic.setFillColor(fill);
    // The radius is 240 - 15 = 225, which keeps the circle's edge inside the picture box.
    pic.circle(IconSide / 2, IconSide / 2, IconSide / 2 - 15, fill);
    const Font symbolFont{QStringLiteral("Arial"), 16, true};
    const QSizeF size = TextMetrics::current().measure(symbol, symbolFont);
    pic.drawText((IconSide - size.width()) / 2, (IconSide - size.height()) / 2, symbol, ink, symbolFont);
}

void MessageBox::onActivate()
{
    if (Button *b = defaultButton())
        b->setFocus();
}

void MessageBox::onClick(Control &c)
{
    // Clicks on other controls give a negative position and are ignored. close() stores the result
    // and unloads in Code mode, so onQueryUnload leaves that result alone.
    if (const int i = buttons_.indexOf(c); i >= 0)
        close(resultOf(i));
}

void MessageBox::onQueryUnload(bool &, UnloadMode mode)
{
    // The close box answers as Esc does (Cancel, or OK alone); a box
    // without either has no close box and is not unloaded by it.
    if (mode == UnloadMode::ControlMenu)
        setModalResult(cancelResult_);
}

int msgBox(const QString &prompt, int style, const QString &title)
{
    MessageBox box(prompt, style, title);
    return ModalShower::current().showModal(box);
}

}  // namespace orbita::forms
