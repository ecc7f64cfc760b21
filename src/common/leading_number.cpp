/*
 * Scans the text once by index, with no regional format and no exponent, then rounds and
 * range-checks the value where a whole number is wanted.
 */
#include "common/leading_number.h"

#include <cmath>
#include <limits>

namespace orbita::common {

double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // "17key3" gives 1, then 1 * 10 + 7 = 17, and stops at "k".
    double value = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - '0');
        ++i;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        double scale = 0.1;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
            value += (text[i].unicode() - '0') * scale;
            scale /= 10;
            ++i;
        }
    }
    return negative ? -value : value;
}

bool leadingWholeNumber(QStringView text, int *result)
{
    const double whole = std::nearbyint(leadingNumber(text));  // the default mode rounds halves to even
    // Tested before the cast, which is undefined for a double outside int. "2147483647.5" rounds
    // to 2147483648 and is refused, as is a digit run long enough to reach infinity; *result then
    // stays untouched.
    if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()))
        return false;
    *result = static_cast<int>(whole);
    return true;
}

}  // namespace orbita::common
