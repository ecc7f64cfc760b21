// The launch-line decoder on any line, and the encoder on what it decoded:
// a decoded path encodes back to a line that decodes to the same path.

#include "startup/launch_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString line = QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString path = orbita::startup::decodeLaunchLine(line);
    if (const auto encoded = orbita::startup::encodeLaunchLine(path)) {
        if (orbita::startup::decodeLaunchLine(QString::fromLatin1(encoded.value())) != path)
            std::abort();
    }
    return 0;
}
