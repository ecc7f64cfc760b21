#pragma once
// Real screen and font metrics for the window models, once a
// QGuiApplication (or QApplication) exists.

#include "forms/screen.h"

class QWidget;

namespace orbita::forms::qt {

// Measures text with QFontMetricsF at the primary screen's logical resolution.
class QtTextMetrics final : public TextMetrics {
public:
    QSizeF measure(const QString &text, const Font &font, double wrapWidth = 0) const override;
};

// Sets forms::screen() from the primary screen (its size and logical
// resolution) and installs QtTextMetrics for the rest of the process.
void useQtScreen();

// Whether a window manager runs on the display and so draws the windows'
// frames (an X11 one announces itself on the root window). False on a bare
// X server; true off X11 (a Wayland compositor frames them, the offscreen
// platform shows nothing).
bool windowManagerFramesWindows();

// The buttons a window manager puts on a window's caption bar, and whether
// it lets the user resize it. Qt asks for every button when a window asks
// for none of them; this asks the window manager (X11's Motif hints) for
// exactly these. Does nothing off X11 or before the window exists.
struct CaptionButtons {
    bool close = false;
    bool minimize = false;
    bool maximize = false;
    bool resize = false;
    bool operator==(const CaptionButtons &) const = default;
};
void askForCaptionButtons(QWidget *window, const CaptionButtons &buttons);

}  // namespace orbita::forms::qt
