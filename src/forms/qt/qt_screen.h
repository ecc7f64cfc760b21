#pragma once
// Real screen and font metrics for the window models, once a
// QGuiApplication (or QApplication) exists.

#include "forms/screen.h"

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

}  // namespace orbita::forms::qt
