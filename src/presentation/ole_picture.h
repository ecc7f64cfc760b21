#pragma once
// The picture inside a picture field of an item bank. A plain bank's OLE
// table holds OLE objects as Microsoft Access stores them: Access's object
// header, then an OLE 1.0 object whose native data is the picture (a
// Paintbrush bitmap file, a Packager file, or an OLE 2 compound storage with
// the picture in one of its streams). A coded bank's IMAGE table holds bare
// image files. UnwrapPicture finds the image file in either and checks that
// it is whole, so that the view only has to hand the bytes to QImage.
//
// Nothing here decodes pixels, shows anything or throws: bytes that hold no
// picture it can find (empty, cut short, damaged, an object of another kind)
// give an empty result.

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>

namespace orbita::presentation {

enum class PictureFormat { None, Bmp, Png, Jpeg, Gif };

struct UnwrappedPicture {
    PictureFormat format = PictureFormat::None;
    // A complete image file of that format: a device-independent bitmap
    // found without its file header gets one, a file followed by padding
    // loses the padding.
    QByteArray bytes;
    // Width and height in pixels as the image's own header gives them.
    QSize size;

    bool isNull() const { return format == PictureFormat::None; }
};

// The format's name as QImage and QImageReader know it ("bmp", "png",
// "jpeg", "gif"); nullptr for None.
const char *pictureFormatName(PictureFormat format);

// The image held by the bytes of an OLE object field or an image field.
// A view shows it with QImage::fromData(p.bytes, pictureFormatName(p.format)).
UnwrappedPicture UnwrapPicture(QByteArrayView field);

}  // namespace orbita::presentation
