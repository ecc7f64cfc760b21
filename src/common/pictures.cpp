/*
 * Reads the pictures from the Qt resources on first request and keeps them until the process ends.
 */
#include "common/pictures.h"

#include <QFile>

namespace orbita::common {

namespace {

Picture load(const char *resource, QSize size)
{
    QFile f(QString::fromLatin1(resource));
    // A failed open gives empty bytes and an invalid size, which the callers' statics then keep.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return {f.readAll(), size};
}

}  // namespace

Picture emblemPicture()
{
    static const Picture p = load(":/pictures/emblem.png", QSize(256, 256));
    return p;
}

Picture helpPicture()
{
    static const Picture p = load(":/pictures/help.png", QSize(64, 64));
    return p;
}

}  // namespace orbita::common
