/*
 * Keeps the process-wide screen description and estimates text sizes by counting characters.
 * ApproximateTextMetrics::measure breaks the text with splitLines, then wraps each line if a width
 * is given; all lengths are in twips.
 */
#include "forms/screen.h"

#include <QStringList>

#include <algorithm>

namespace orbita::forms {

namespace {

ScreenInfo theScreen;

}  // namespace

const ScreenInfo &screen()
{
    return theScreen;
}

void setScreen(const ScreenInfo &info)
{
    // Written as a negated "all is well" so that NaN, which fails every comparison, is refused
    // too. The resolution must not be 0 because twipsPerPixelX and twipsPerPixelY divide by it.
    if (!(info.dpiX > 0 && info.dpiY > 0 && info.width >= 0 && info.height >= 0))
        throw FormsError(QStringLiteral("a screen needs a positive resolution and a size of 0 or more"));
    theScreen = info;
}

TextMetrics::~TextMetrics() = default;

const TextMetrics &TextMetrics::fallback()
{
    static const ApproximateTextMetrics approximate;
    return approximate;
}

QStringList splitLines(const QString &text)
{
    QString t = text;
    // CR LF goes first; otherwise each pair would become two breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

QSizeF ApproximateTextMetrics::measure(const QString &text, const Font &font, double wrapWidth) const
{
    const double em = font.size * 20.0;
    const double charWidth = em * (font.bold ? 0.6 : 0.55);
    const double lineHeight = em * 1.2;
    double widest = 0;
    int lines = 0;
    for (const QString &line : splitLines(text)) {
        if (wrapWidth <= 0) {
            widest = std::max(widest, line.size() * charWidth);
            ++lines;
            continue;
        }
        // Greedy wrapping at blanks.
        const QStringList words = line.split(QLatin1Char(' '));
        double current = -1;  // width of the line being filled; -1: none yet
        for (const QString &w : words) {
            const double ww = w.size() * charWidth;
            if (current < 0) {
                // At 10 points a character is 110 wide. "ab cd" with wrapWidth 500 starts with
                // 220; adding a blank and "cd" makes 550, so "cd" opens a second line and the
                // result is 220 by 480.
                current = ww;
            } else if (current + charWidth + ww <= wrapWidth) {
                current += charWidth + ww;
            } else {
                widest = std::max(widest, current);
                ++lines;
                current = ww;
            }
        }
        widest = std::max(widest, std::max(current, 0.0));
        ++lines;
    }
    return {widest, std::max(lines, 1) * lineHeight};
}

}  // namespace orbita::forms
