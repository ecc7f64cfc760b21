#pragma once
// The caption strip: a window shown full screen has no caption bar, so what
// its caption says (the examinee's and the test's names, the review's
// "[ n из N ]") is shown in a strip across the top of its own client area,
// in the desktop's caption colours. The strip follows the window's caption
// by itself: a caption too long for the strip is shortened in the middle
// (forms::elideMiddle) and the whole caption becomes the strip's tool tip.
//
// The strip is the picture box PctCaption, docked to the top, holding the
// label LblCaption. A window that holds one lays its own controls out below
// bottom().

#include "forms/form.h"

#include <QString>

namespace orbita::forms {

class CaptionStrip final : private FormObserver {
public:
    // Twips: the strip's height (24 pixels at 96 dots per inch) and the
    // room on each side of its text.
    static constexpr double Height = 360;
    static constexpr double Margin = 90;
    // The caption bar's colours, as the desktop has them.
    static constexpr Color Back = 0x80000002;  // active caption
    static constexpr Color Ink = 0x80000009;   // caption text

    // Adds the strip to window, in front of the controls made so far.
    explicit CaptionStrip(Form &window);
    ~CaptionStrip() override;
    CaptionStrip(const CaptionStrip &) = delete;
    CaptionStrip &operator=(const CaptionStrip &) = delete;

    PictureBox &strip() const { return *strip_; }  // PctCaption
    Label &label() const { return *label_; }       // LblCaption
    // Where the window's own controls begin (twips from the client area's top).
    double bottom() const { return strip_->visible() ? strip_->height() : 0; }
    // Brings the strip's text up to the window's caption and its width now
    // (it also does so by itself after every change of the window).
    void follow();

private:
    void formChanged(Form &) override;
    void formDestroyed(Form &) override { window_ = nullptr; }

    Form *window_;
    PictureBox *strip_;
    Label *label_;
    QString shownCaption_;
    double shownWidth_ = -1;
    bool following_ = false;
};

}  // namespace orbita::forms
