#pragma once
// Pictures of the demo item banks: drawn from a readable description of
// shapes, and stored the way each kind of bank keeps them — as an Access OLE
// object holding a Paintbrush bitmap (plain banks) or as PNG bytes (coded
// banks).

#include <QByteArray>
#include <QImage>
#include <QJsonObject>

namespace orbita::demo {

// Draws a picture described as
//   { "size": [w, h], "background": "#rrggbb",
//     "shapes": [ { "shape": "rect"|"ellipse"|"polygon"|"regular"|"star"|"line",
//                   "rect": [x, y, w, h] | "points": [[x, y], ...], "corners": n,
//                   "fill": "#rrggbb", "pen": "#rrggbb"|null, "width": n }, ... ] }
// Size defaults to 160 x 120, the background to white, the pen to a dark
// outline of width 2. Throws std::runtime_error naming what is wrong.
QImage drawPicture(const QJsonObject &description);

// The bytes of a Windows bitmap file (BITMAPFILEHEADER, BITMAPINFOHEADER,
// 24-bit pixels) of the image.
QByteArray bmpFileBytes(const QImage &image);
// The bytes of a PNG file of the image.
QByteArray pngFileBytes(const QImage &image);

// An OLE object field as Microsoft Access writes it for an embedded
// Paintbrush picture: Access's object header (signature 0x1C15, object name
// "Bitmap Image", class "Paint.Picture"), then the OLE 1.0 object (version
// 0x0501, embedded, class "PBrush", the bitmap file as native data, no
// presentation), then Access's four closing bytes.
QByteArray accessOlePBrushObject(const QByteArray &bmpFile);

}  // namespace orbita::demo
