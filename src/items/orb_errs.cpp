/*
 * Builds the error window and keeps its single instance in a function-local slot. instance() fills
 * the slot when it is empty; release() empties it and so destroys the window, after which
 * references to it or its controls must not be used. The constructor and each later change of text
 * run arrange(), which places the button from the label's current bottom edge.
 */
#include "items/orb_errs.h"

#include <memory>

namespace orbita::items {

using namespace forms;

namespace {

constexpr double Margin = 120;
constexpr double TextTop = 240;
constexpr double Gap = 240;
constexpr double ButtonWidth = 1215;
constexpr double ButtonHeight = 375;

std::unique_ptr<ORB_ErrS> &slot()
{
    static std::unique_ptr<ORB_ErrS> window;
    return window;
}

}  // namespace

ORB_ErrS &ORB_ErrS::instance()
{
    auto &w = slot();
    if (!w)
        w = std::make_unique<ORB_ErrS>();
    return *w;
}

void ORB_ErrS::release()
{
    slot().reset();
}

bool ORB_ErrS::exists()
{
    return slot() != nullptr;
}

ORB_ErrS::ORB_ErrS() : Form(QStringLiteral("ORB_ErrS"))
{
    setCaption(QStringLiteral("Орбита ОРБ "));
    setBorderStyle(BorderStyle::FixedDialog);
    setMinButton(false);
    setMaxButton(false);
    setStartUpPosition(StartUpPosition::CenterScreen);
    setBackColor(ActiveTitleBar);
    move(0, 0, DesignWidth, DesignHeight);

    prichina_ = &add<Label>(QStringLiteral("Prichina"));
    auto &text = *prichina_;
    text.setFont(Font{QStringLiteral("MS Sans Serif"), 9.6});
    text.setAlignment(Alignment::Center);
    text.setBackStyle(BackStyle::Transparent);
    text.setForeColor(colors::White);
    text.setUseMnemonic(false);
    text.setToolTip(QStringLiteral("Описание события, вызвавшего ошибку"));
    text.move(Margin, TextTop, scaleWidth() - 2 * Margin, ButtonHeight);
    text.setWordWrap(true);
    text.setAutoSize(true);

    ok_ = &add<Button>(QStringLiteral("ok"));
    auto &button = *ok_;
    button.setCaption(QStringLiteral("Далее"));
    Font bold{QStringLiteral("MS Sans Serif"), 7.8};
    bold.bold = true;
    button.setFont(bold);
    button.setTabIndex(0);
    // The only control that takes the focus: Enter presses it.
    setDefaultButton(&button);
    arrange();
}

ORB_ErrS::~ORB_ErrS() = default;

void ORB_ErrS::setMessage(const QString &text)
{
    prichina().setCaption(text);
    arrange();
}

void ORB_ErrS::arrange()
{
    Label &text = prichina();
    Button &button = ok();
    // Works downwards from the label: a bottom edge at 615 puts the button at 855, its lower edge
    // at 1230 and the needed height at 1470.
    const double top = text.bottom() + Gap;
    button.move((scaleWidth() - ButtonWidth) / 2, top, ButtonWidth, ButtonHeight);
    const double needed = button.bottom() + Gap;
    // The window only grows: a shorter text set later moves the button up but leaves the height as
    // it is.
    if (needed > scaleHeight())
        setClientSize(scaleWidth(), needed);
}

void ORB_ErrS::onClick(Control &c)
{
    // Closing does not empty the slot; the object stays there until release().
    if (&c == ok_)
        unload();
}

}  // namespace orbita::items
