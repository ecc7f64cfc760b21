/*
 * Mirrors a window's caption in a label inside a picture box docked to the top. The constructor
 * builds both controls, registers itself as an observer of the window and fits the text once.
 * After that each notice from the window runs follow(), which works only when the caption or the
 * inner width differs from the values fitted last.
 */
#include "forms/caption_strip.h"

#include "forms/screen.h"
#include "forms/text_fit.h"

#include <algorithm>

namespace orbita::forms {

CaptionStrip::CaptionStrip(Form &window)
    : window_(&window), strip_(&window.add<PictureBox>(QStringLiteral("PctCaption"))),
      label_(&window.add<Label>(QStringLiteral("LblCaption"), strip_))
{
    strip_->setBorderStyle(0);
    strip_->setAlign(Align::Top);
    strip_->setHeight(Height);
    strip_->setBackColor(Back);
    // Nothing to do with the keyboard: Tab passes it by. A screen reader
    // hears it as what it stands for.
    strip_->setTabStop(false);
    strip_->setAccessibleName(QStringLiteral("Заголовок окна"));
    Font f;
    f.name = QStringLiteral("Arial");
    f.size = 10;
    f.bold = true;
    label_->setFont(f);
    label_->setForeColor(Ink);
    label_->setBackStyle(BackStyle::Transparent);
    label_->setUseMnemonic(false);
    // Centres one line: a line of 240 twips in the 360 twip strip starts at 60, while a taller one
    // starts at 0 and is cut to the strip.
    const double line = TextMetrics::current().measure(QStringLiteral("Ag"), f).height();
    label_->move(Margin, std::max((Height - line) / 2, 0.0), 0, std::min(line, Height));
    window.addObserver(this);
    follow();
}

CaptionStrip::~CaptionStrip()
{
    if (window_)
        window_->removeObserver(this);
}

void CaptionStrip::formChanged(Form &)
{
    follow();
}

void CaptionStrip::follow()
{
    if (!window_ || following_)
        return;
    const QString &caption = window_->caption();
    const double width = strip_->innerWidth();
    if (caption == shownCaption_ && width == shownWidth_)
        return;
    // The label's changes below are reported to the form and can come back here, so the flag turns
    // a nested call away.
    following_ = true;
    shownCaption_ = caption;
    shownWidth_ = width;
    const double room = std::max(width - 2 * Margin, 0.0);
    const QString shown = elideMiddle(caption.simplified(), label_->font(), room);
    label_->setWidth(room);
    label_->setCaption(shown);
    label_->setToolTip(shown == caption.simplified() ? QString() : caption);
    following_ = false;
}

}  // namespace orbita::forms
