#pragma once
// What the window models know of the display without touching it: the
// screen's size in twips and its resolution, and the measuring of text (for
// labels that size themselves and for text drawn into picture boxes). The Qt
// renderer installs the real screen and real font metrics; headless runs keep
// a fixed 1024 x 768 screen at 96 dots per inch and approximate metrics, so
// that their results do not depend on the machine.

#include "common/service.h"
#include "forms/types.h"

#include <QSizeF>

namespace orbita::forms {

inline constexpr double TwipsPerInch = 1440.0;

struct ScreenInfo {
    double width = 15360;   // twips (1024 pixels at 96 dpi)
    double height = 11520;  // twips (768 pixels at 96 dpi)
    double dpiX = 96;
    double dpiY = 96;
    double twipsPerPixelX() const { return TwipsPerInch / dpiX; }
    double twipsPerPixelY() const { return TwipsPerInch / dpiY; }
};

// The process-wide screen.
const ScreenInfo &screen();
void setScreen(const ScreenInfo &info);

// Installed as const: the metrics are only read.
class TextMetrics : public common::Service<const TextMetrics> {
public:
    virtual ~TextMetrics();
    // The size in twips of text set in font. Lines break at line feeds
    // (CR LF, CR and LF all count as one break); when wrapWidth > 0 lines
    // also wrap at blanks to fit that width (a word longer than the width
    // stands on its own line). The height of an empty text is one line.
    virtual QSizeF measure(const QString &text, const Font &font, double wrapWidth = 0) const = 0;

    // TextMetrics::current() is ApproximateTextMetrics unless others were
    // installed.
    static const TextMetrics &fallback();
};

// Fixed metrics that need no fonts: every character is 0.55 em wide (0.6 em
// in bold), a line is 1.2 em high, 1 em being the font size in twips
// (20 twips a point).
class ApproximateTextMetrics final : public TextMetrics {
public:
    QSizeF measure(const QString &text, const Font &font, double wrapWidth = 0) const override;
};

// Splits text at CR LF, CR and LF (the helper of every metrics).
QStringList splitLines(const QString &text);

}  // namespace orbita::forms
