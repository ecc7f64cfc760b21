#include "forms/text_fit.h"

#include "forms/screen.h"

namespace orbita::forms {

namespace {

// The first keep characters and the last ones around an ellipsis, the
// halves moved off a surrogate pair's middle.
QString shortened(const QString &text, qsizetype keep)
{
    qsizetype head = (keep + 1) / 2;
    qsizetype tail = keep - head;
    if (head > 0 && head < text.size() && text.at(head).isLowSurrogate())
        ++head;
    qsizetype tailStart = text.size() - tail;
    if (tail > 0 && tailStart > 0 && text.at(tailStart).isLowSurrogate())
        ++tailStart;
    if (tailStart < head)
        tailStart = head;
    return text.left(head) + Ellipsis + text.mid(tailStart);
}

}  // namespace

QString elideMiddle(const QString &text, const Font &font, double width)
{
    const TextMetrics &metrics = TextMetrics::current();
    const auto fits = [&](const QString &t) { return metrics.measure(t, font).width() <= width; };
    if (fits(text))
        return text;
    qsizetype low = 0, high = text.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(shortened(text, mid)))
            low = mid;
        else
            high = mid - 1;
    }
    return low == 0 ? QString(Ellipsis) : shortened(text, low);
}

}  // namespace orbita::forms
