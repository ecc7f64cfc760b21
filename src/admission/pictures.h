#pragma once
// The picture of the control-mode window (Image1): a clipboard with a
// ticked list, drawn in code as a BMP file so that the window model needs
// nothing beyond QtCore.

#include <QByteArray>
#include <QSize>

namespace orbita::admission {

// The bytes of a 24-bit BMP file; its background is the window's light blue.
QByteArray controlModePicture();
// Its size in pixels.
QSize controlModePictureSize();

}  // namespace orbita::admission
