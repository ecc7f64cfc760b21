#pragma once
// The station's own pictures, built into the program: the emblem of Орбита
// (an orbit around a planet) and the icon of the answer-rules help.

#include <QByteArray>
#include <QSize>

namespace orbita::common {

// The bytes of a PNG file and its size in pixels.
struct Picture {
    QByteArray bytes;
    QSize size;
};

// 256 x 256 pixels, transparent around the drawing.
Picture emblemPicture();
// 64 x 64 pixels: an open book with a question mark.
Picture helpPicture();

}  // namespace orbita::common
