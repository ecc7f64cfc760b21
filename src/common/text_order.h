#pragma once
// The order of text as a Russian reader expects it: alphabetical whatever
// the case, Ё with Е (after it only where the words are otherwise the same),
// Cyrillic after digits and before Latin letters. One order for every list
// the station sorts by text and for ORDER BY on text in its databases, the
// same on every station whatever its own language setting (ICU's Russian
// collation, letters and accents compared, case not).

#include <QStringView>

namespace orbita::common {

// Below 0, 0 or above 0 as a sorts before, with or after b. Texts that differ
// only in case are told apart by their code points, so that the order is total
// (the same on every run and on every station).
int compareText(QStringView a, QStringView b);

// The same order on UTF-8 text (SQLite's own), without converting it.
int compareUtf8Text(const char *a, int lengthA, const char *b, int lengthB);

inline bool textLess(QStringView a, QStringView b)
{
    return compareText(a, b) < 0;
}

}  // namespace orbita::common
