#include "common/text_order.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>

namespace orbita::common {

namespace {

// ICU's Russian collator at secondary strength (case is a tertiary
// difference, so it is ignored). One per thread: ICU collators may be used
// by one thread at a time.
class RussianCollator {
public:
    RussianCollator()
    {
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open("ru_RU", &status);
        if (U_FAILURE(status)) {
            collator_ = nullptr;
            return;
        }
        ucol_setStrength(collator_, UCOL_SECONDARY);
    }
    ~RussianCollator()
    {
        if (collator_)
            ucol_close(collator_);
    }
    RussianCollator(const RussianCollator &) = delete;
    RussianCollator &operator=(const RussianCollator &) = delete;
    // Null when ICU has no collator at all (then texts compare by code points).
    const UCollator *get() const { return collator_; }

private:
    UCollator *collator_ = nullptr;
};

const UCollator *russian()
{
    thread_local const RussianCollator collator;
    return collator.get();
}

int sign(UCollationResult r)
{
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace

int compareText(QStringView a, QStringView b)
{
    if (const UCollator *c = russian()) {
        const int byLetters = sign(ucol_strcoll(c, reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                                                reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size())));
        if (byLetters != 0)
            return byLetters;
    }
    return a.compare(b);
}

int compareUtf8Text(const char *a, int lengthA, const char *b, int lengthB)
{
    if (const UCollator *c = russian()) {
        UErrorCode status = U_ZERO_ERROR;
        const int byLetters = sign(ucol_strcollUTF8(c, a, lengthA, b, lengthB, &status));
        if (U_SUCCESS(status) && byLetters != 0)
            return byLetters;
    }
    // UTF-8 in byte order is code-point order.
    const int common = std::memcmp(a, b, size_t(std::min(lengthA, lengthB)));
    if (common != 0)
        return common < 0 ? -1 : 1;
    return lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
}

}  // namespace orbita::common
