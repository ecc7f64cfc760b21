#pragma once
// Fitting a text into the width of a control, measured with the installed
// forms::TextMetrics: a name from a database may be longer than any window
// is wide, and where it cannot wrap it is shortened in the middle, so that
// both its start and its end (a birth date, a counter) stay seen.

#include "forms/types.h"

#include <QString>

namespace orbita::forms {

// The ellipsis that stands for what was left out.
inline constexpr QChar Ellipsis = QChar(0x2026);

// The text on one line in font when it fits into width (twips); otherwise
// as many of its first and last characters as fit around an ellipsis (one
// more at the start when the count is odd), never splitting a surrogate
// pair. A width too small for even the ellipsis gives the ellipsis alone.
QString elideMiddle(const QString &text, const Font &font, double width);

}  // namespace orbita::forms
