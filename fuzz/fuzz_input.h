#pragma once
// Reading a fuzzer's input as a few fields: the bytes are split at each
// byte 0x1F into the parts a target needs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace orbita::fuzz {

inline QList<QByteArray> splitInput(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split('\x1F');
}

inline QString textOf(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

}  // namespace orbita::fuzz
