#pragma once
// Little-endian pieces for building picture files and OLE objects in tests.
#include <QByteArray>
#include <QtEndian>

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
