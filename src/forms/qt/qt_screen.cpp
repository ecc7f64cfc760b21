/*
 * Gives the models text sizes and screen measures taken from Qt, in twips. QtTextMetrics converts
 * with the current ScreenInfo, so useQtScreen() sets that before it installs the metrics. Without
 * a primary screen the earlier ScreenInfo stays.
 */
#include "forms/qt/qt_screen.h"

#include "forms/qt/convert.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace orbita::forms::qt {

QSizeF QtTextMetrics::measure(const QString &text, const Font &font, double wrapWidth) const
{
    const ScreenInfo &s = screen();
    const QFontMetricsF fm(toQFont(font));
    const QString shown = displayText(text);
    QRectF r;
    if (wrapWidth > 0) {
        const double wrapPx = wrapWidth / s.twipsPerPixelX();
        r = fm.boundingRect(QRectF(0, 0, wrapPx, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
    } else {
        r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, shown);
    }
    // An empty text has an empty rectangle, so the height is never less than one line. At 15 twips
    // per pixel a height of 20 pixels returns 300.
    const double h = std::max(r.height(), fm.height());
    return {r.width() * s.twipsPerPixelX(), h * s.twipsPerPixelY()};
}

void useQtScreen()
{
    static const QtTextMetrics metrics;
    if (const QScreen *scr = QGuiApplication::primaryScreen()) {
        ScreenInfo info;
        info.dpiX = scr->logicalDotsPerInchX();
        info.dpiY = scr->logicalDotsPerInchY();
        info.width = pixelsToTwips(scr->geometry().width(), info.dpiX);
        info.height = pixelsToTwips(scr->geometry().height(), info.dpiY);
        setScreen(info);
    }
    TextMetrics::install(&metrics);
}

}  // namespace orbita::forms::qt
