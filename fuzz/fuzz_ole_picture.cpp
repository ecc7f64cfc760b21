// The OLE unwrapper on any bytes: it must give a picture or nothing, and a
// picture it gives must be whole.

#include "presentation/ole_picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto picture = orbita::presentation::UnwrapPicture(
        QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!picture.isNull() && (picture.bytes.isEmpty() || !orbita::presentation::pictureFormatName(picture.format)))
        std::abort();
    return 0;
}
