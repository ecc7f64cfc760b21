#include "presentation/ole_picture.h"

#include <QString>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace orbita::presentation {
namespace {

// Objects inside objects are followed this deep at most.
constexpr int kMaxDepth = 6;
// A picture side beyond this is taken for damage.
constexpr qint64 kMaxSide = 65535;

using Bytes = QByteArrayView;

bool fits(Bytes d, qint64 at, qint64 n) { return at >= 0 && n >= 0 && at <= d.size() && n <= d.size() - at; }
quint8 u8At(Bytes d, qint64 at) { return static_cast<quint8>(d[at]); }
quint16 le16At(Bytes d, qint64 at) { return qFromLittleEndian<quint16>(d.data() + at); }
quint32 le32At(Bytes d, qint64 at) { return qFromLittleEndian<quint32>(d.data() + at); }
qint32 sle32At(Bytes d, qint64 at) { return qFromLittleEndian<qint32>(d.data() + at); }
quint16 be16At(Bytes d, qint64 at) { return qFromBigEndian<quint16>(d.data() + at); }
quint32 be32At(Bytes d, qint64 at) { return qFromBigEndian<quint32>(d.data() + at); }

void putLe32(char *at, quint32 v) { qToLittleEndian(v, at); }

// Reads little-endian values one after another. A read past the end gives
// zero or nothing and leaves the reader failed for good, so that a parser
// can read a whole structure and check once.
class Reader {
public:
    explicit Reader(Bytes data) : data_(data) {}

    bool ok() const { return ok_; }
    qint64 left() const { return ok_ ? data_.size() - pos_ : 0; }

    quint16 u16()
    {
        if (!need(2))
            return 0;
        const quint16 v = le16At(data_, pos_);
        pos_ += 2;
        return v;
    }
    quint32 u32()
    {
        if (!need(4))
            return 0;
        const quint32 v = le32At(data_, pos_);
        pos_ += 4;
        return v;
    }
    Bytes take(qint64 n)
    {
        if (!need(n))
            return {};
        const Bytes v = data_.sliced(pos_, n);
        pos_ += n;
        return v;
    }
    // An OLE length-prefixed string: a 32-bit length that counts the closing
    // zero, then the characters. The zero is not part of the result.
    Bytes lengthPrefixed()
    {
        Bytes s = take(u32());
        if (!s.isEmpty() && s.back() == '\0')
            s.chop(1);
        return s;
    }
    // Characters up to a zero byte, which is consumed.
    Bytes zeroTerminated()
    {
        if (!ok_)
            return {};
        const void *zero = std::memchr(data_.data() + pos_, 0, size_t(data_.size() - pos_));
        if (!zero) {
            fail();
            return {};
        }
        const qint64 n = static_cast<const char *>(zero) - (data_.data() + pos_);
        const Bytes s = data_.sliced(pos_, n);
        pos_ += n + 1;
        return s;
    }

private:
    bool need(qint64 n)
    {
        if (ok_ && fits(data_, pos_, n))
            return true;
        fail();
        return false;
    }
    void fail()
    {
        ok_ = false;
        pos_ = data_.size();
    }

    Bytes data_;
    qint64 pos_ = 0;
    bool ok_ = true;
};

UnwrappedPicture picture(PictureFormat format, QByteArray bytes, qint64 width, qint64 height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return {};
    return {format, std::move(bytes), QSize(int(width), int(height))};
}

// ---- Windows bitmaps --------------------------------------------------

// Where the parts of a device-independent bitmap lie: its header, colour
// masks and colour table take `tableBytes`, its pixels `pixelBytes`.
struct DibLayout {
    qint64 width = 0, height = 0;
    int runLength = 0;  // 8 or 4 when the pixels are run-length coded with that many bits
    qint64 headerBytes = 0, tableBytes = 0, pixelBytes = 0;
};

// Checks the header of a device-independent bitmap at the start of dib:
// the core header of 12 bytes, the OS/2 header of 64, or the Windows info
// header of 40, 108 or 124 bytes.
std::optional<DibLayout> dibLayout(Bytes dib)
{
    if (!fits(dib, 0, 12))
        return std::nullopt;
    DibLayout l;
    l.headerBytes = le32At(dib, 0);
    qint64 planes = 0, bpp = 0, compression = 0, sizeImage = 0, colours = 0, entryBytes = 4, maskBytes = 0;
    bool topDown = false;
    if (l.headerBytes == 12) {
        l.width = le16At(dib, 4);
        l.height = le16At(dib, 6);
        planes = le16At(dib, 8);
        bpp = le16At(dib, 10);
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
            return std::nullopt;
        colours = bpp <= 8 ? qint64(1) << bpp : 0;
        entryBytes = 3;
    } else if (l.headerBytes == 40 || l.headerBytes == 64 || l.headerBytes == 108 || l.headerBytes == 124) {
        if (!fits(dib, 0, l.headerBytes))
            return std::nullopt;
        l.width = sle32At(dib, 4);
        const qint64 h = sle32At(dib, 8);
        topDown = h < 0;
        l.height = topDown ? -h : h;
        planes = le16At(dib, 12);
        bpp = le16At(dib, 14);
        compression = le32At(dib, 16);
        sizeImage = le32At(dib, 20);
        const qint64 used = le32At(dib, 32);
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return std::nullopt;
        if (bpp <= 8) {
            if (used > (qint64(1) << bpp))
                return std::nullopt;
            colours = used ? used : qint64(1) << bpp;
        } else {
            if (used > 256)
                return std::nullopt;
            colours = used;
        }
        // 0 plain, 1 and 2 run-length coded 8 and 4 bits, 3 plain with
        // colour masks (after a 40-byte header; inside the longer ones).
        if (compression == 1 && bpp != 8)
            return std::nullopt;
        if (compression == 2 && bpp != 4)
            return std::nullopt;
        if (compression == 3 && bpp != 16 && bpp != 32)
            return std::nullopt;
        if (compression > 3 || ((compression == 1 || compression == 2) && (topDown || sizeImage == 0)))
            return std::nullopt;
        if (l.headerBytes == 64 && compression != 0)  // OS/2 numbers its compressions otherwise
            return std::nullopt;
        if (compression == 3 && l.headerBytes == 40)
            maskBytes = 12;
    } else {
        return std::nullopt;
    }
    if (planes != 1 || l.width < 1 || l.height < 1 || l.width > kMaxSide || l.height > kMaxSide)
        return std::nullopt;
    l.tableBytes = l.headerBytes + maskBytes + colours * entryBytes;
    l.runLength = compression == 1 ? 8 : compression == 2 ? 4 : 0;
    l.pixelBytes = (compression == 1 || compression == 2) ? sizeImage : ((l.width * bpp + 31) / 32) * 4 * l.height;
    return l;
}

// Whether run-length coded pixels (8 or 4 bits) can be read to their end:
// pairs of a count and a colour, or an escape (0) with end of line (0), end
// of bitmap (1), a move (2 and two bytes), or that many literal pixels,
// padded to whole words.
bool runLengthOk(Bytes pixels, bool fourBits)
{
    const qint64 n = pixels.size();
    for (qint64 at = 0; at + 2 <= n;) {
        const quint8 count = u8At(pixels, at), code = u8At(pixels, at + 1);
        at += 2;
        if (count != 0 || code == 0)
            continue;
        if (code == 1)
            return true;
        if (code == 2) {
            at += 2;
        } else {
            const qint64 bytes = fourBits ? (code + 1) / 2 : code;
            at += bytes + (bytes & 1);
        }
        if (at > n)
            return false;
    }
    return true;
}

// A bitmap file: the file header, then a device-independent bitmap whose
// pixels start where the file header says (or after the colour table when
// it says less, which is where readers find them then).
UnwrappedPicture bmpFile(Bytes d)
{
    constexpr qint64 fileHeader = 14;
    if (!fits(d, 0, fileHeader) || d[0] != 'B' || d[1] != 'M')
        return {};
    const std::optional<DibLayout> l = dibLayout(d.sliced(fileHeader));
    if (!l)
        return {};
    const qint64 offBits = le32At(d, 10);
    if (offBits < fileHeader + l->headerBytes)
        return {};
    const qint64 pixels = std::max(offBits, fileHeader + l->tableBytes);
    if (!fits(d, pixels, l->pixelBytes) ||
        (l->runLength && !runLengthOk(d.sliced(pixels, l->pixelBytes), l->runLength == 4)))
        return {};
    const qint64 end = pixels + l->pixelBytes;
    const qint64 declared = le32At(d, 2);
    const qint64 length = declared >= end && declared <= d.size() ? declared : end;
    QByteArray bytes = d.first(length).toByteArray();
    if (declared != length)
        putLe32(bytes.data() + 2, quint32(length));
    return picture(PictureFormat::Bmp, std::move(bytes), l->width, l->height);
}

// A device-independent bitmap without a file header, as OLE presentations
// keep them: it gets the file header a bitmap file starts with.
UnwrappedPicture dibFile(Bytes dib)
{
    const std::optional<DibLayout> l = dibLayout(dib);
    if (!l || !fits(dib, l->tableBytes, l->pixelBytes) ||
        (l->runLength && !runLengthOk(dib.sliced(l->tableBytes, l->pixelBytes), l->runLength == 4)))
        return {};
    const qint64 length = 14 + l->tableBytes + l->pixelBytes;
    QByteArray bytes(14, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLe32(bytes.data() + 2, quint32(length));
    putLe32(bytes.data() + 10, quint32(14 + l->tableBytes));
    bytes.append(dib.first(l->tableBytes + l->pixelBytes));
    return picture(PictureFormat::Bmp, std::move(bytes), l->width, l->height);
}

// ---- PNG --------------------------------------------------------------

quint32 crc32(Bytes d)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : d)
        c = table[(c ^ static_cast<quint8>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// A PNG file: the signature, the IHDR chunk, chunks with good checksums up
// to IEND.
UnwrappedPicture pngFile(Bytes d)
{
    if (!d.startsWith(Bytes(kPngSignature, 8)))
        return {};
    qint64 pos = 8, width = 0, height = 0;
    for (bool first = true;; first = false) {
        if (!fits(d, pos, 12))
            return {};
        const qint64 length = be32At(d, pos);
        if (length > 0x7FFFFFFF || !fits(d, pos + 8, length + 4))
            return {};
        const Bytes type = d.sliced(pos + 4, 4);
        if (crc32(d.sliced(pos + 4, 4 + length)) != be32At(d, pos + 8 + length))
            return {};
        if (first) {
            if (type != Bytes("IHDR") || length != 13)
                return {};
            width = be32At(d, pos + 8);
            height = be32At(d, pos + 12);
        }
        pos += 12 + length;
        if (type == Bytes("IEND"))
            return picture(PictureFormat::Png, d.first(pos).toByteArray(), width, height);
    }
}

// ---- JPEG -------------------------------------------------------------

// Whether a marker segment's contents are well formed, for the segments of
// a Huffman-coded baseline, extended or progressive picture (the ones Qt's
// decoder reads); other markers are not accepted.
// Huffman tables a segment defines are added to `tables` (bits 0 to 3 the
// DC tables, 4 to 7 the AC tables).
bool jpegSegmentOk(quint8 marker, Bytes s, quint8 &tables)
{
    const qint64 n = s.size();
    switch (marker) {
    case 0xC0: case 0xC1: case 0xC2: {  // frame: Huffman coded, 8-bit samples, 1 to 4 components
        if (n < 6 || u8At(s, 0) != 8)
            return false;
        const qint64 components = u8At(s, 5);
        if (components < 1 || components > 4 || n != 6 + 3 * components)
            return false;
        for (qint64 i = 0; i < components; ++i) {
            const quint8 sampling = u8At(s, 6 + 3 * i + 1);
            if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 || (sampling & 15) > 4 ||
                u8At(s, 6 + 3 * i + 2) > 3)
                return false;
        }
        return true;
    }
    case 0xC4:  // Huffman tables: class and id, 16 counts, the values
        for (qint64 at = 0; at < n;) {
            if (!fits(s, at, 17) || (u8At(s, at) >> 4) > 1 || (u8At(s, at) & 15) > 3)
                return false;
            qint64 values = 0;
            for (int i = 1; i <= 16; ++i)
                values += u8At(s, at + i);
            if (values > 256 || !fits(s, at + 17, values))
                return false;
            tables |= quint8(1 << ((u8At(s, at) & 15) + 4 * (u8At(s, at) >> 4)));
            at += 17 + values;
        }
        return n > 0;
    case 0xDB:  // quantisation tables: precision and id, 64 values of 8 or 16 bits
        for (qint64 at = 0; at < n;) {
            const quint8 pq = u8At(s, at);
            if ((pq >> 4) > 1 || (pq & 15) > 3 || !fits(s, at + 1, (pq >> 4) ? 128 : 64))
                return false;
            at += 1 + ((pq >> 4) ? 128 : 64);
        }
        return n > 0;
    case 0xDA: {  // scan: 1 to 4 components, table ids, spectral selection, approximation
        if (n < 1)
            return false;
        const qint64 components = u8At(s, 0);
        if (components < 1 || components > 4 || n != 4 + 2 * components)
            return false;
        for (qint64 i = 0; i < components; ++i)
            if ((u8At(s, 2 + 2 * i) >> 4) > 3 || (u8At(s, 2 + 2 * i) & 15) > 3)
                return false;
        return u8At(s, n - 3) <= 63 && u8At(s, n - 2) <= 63;
    }
    case 0xDD:  // restart interval
    case 0xFE:  // comment
        return true;
    default:
        return marker >= 0xE0 && marker <= 0xEF;  // application data
    }
}

// A JPEG file: SOI, marker segments with a frame header before the first
// scan, entropy-coded data, EOI.
UnwrappedPicture jpegFile(Bytes d)
{
    if (!fits(d, 0, 3) || u8At(d, 0) != 0xFF || u8At(d, 1) != 0xD8 || u8At(d, 2) != 0xFF)
        return {};
    const qint64 n = d.size();
    qint64 pos = 2, width = 0, height = 0;
    bool frame = false, scan = false;
    QByteArray components;  // the frame's component ids
    quint8 tables = 0;      // the Huffman tables defined so far
    for (;;) {
        if (pos >= n || u8At(d, pos) != 0xFF)
            return {};
        while (pos < n && u8At(d, pos) == 0xFF)  // fill bytes before a marker
            ++pos;
        if (pos >= n)
            return {};
        const quint8 marker = u8At(d, pos++);
        if (marker == 0xD9) {
            if (!frame || !scan)
                return {};
            return picture(PictureFormat::Jpeg, d.first(pos).toByteArray(), width, height);
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))  // markers without a segment
            continue;
        if (marker == 0x00 || marker == 0xD8)
            return {};
        if (!fits(d, pos, 2))
            return {};
        const qint64 length = be16At(d, pos);
        if (length < 2 || !fits(d, pos, length))
            return {};
        if (!jpegSegmentOk(marker, d.sliced(pos + 2, length - 2), tables))
            return {};
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (frame)
                return {};
            height = be16At(d, pos + 3);
            width = be16At(d, pos + 5);
            frame = true;
            for (qint64 i = 0; i < u8At(d, pos + 7); ++i) {
                const char id = char(u8At(d, pos + 8 + 3 * i));
                if (components.contains(id))
                    return {};
                components.append(id);
            }
        }
        if (marker == 0xDA) {  // a scan codes components of the frame, each once
            if (!frame)
                return {};
            // A scan of DC coefficients (spectral start 0) first codes them
            // with a DC table, a scan of AC coefficients needs an AC table;
            // refining DC needs none.
            const qint64 count = u8At(d, pos + 2);
            const bool dc = u8At(d, pos + 3 + 2 * count) == 0;
            const bool ac = u8At(d, pos + 3 + 2 * count + 1) > 0;
            const bool refining = (u8At(d, pos + 3 + 2 * count + 2) >> 4) > 0;
            QByteArray scanned;
            for (qint64 i = 0; i < count; ++i) {
                const char id = char(u8At(d, pos + 3 + 2 * i));
                const quint8 selectors = u8At(d, pos + 3 + 2 * i + 1);
                if (!components.contains(id) || scanned.contains(id) ||
                    (dc && !refining && !(tables & (1 << (selectors >> 4)))) ||
                    (ac && !(tables & (1 << ((selectors & 15) + 4)))))
                    return {};
                scanned.append(id);
            }
        }
        pos += length;
        if (marker == 0xDA) {
            scan = true;
            // Entropy-coded data runs to the next marker; FF 00 is a coded
            // FF and restart markers belong to the scan.
            for (;;) {
                if (!fits(d, pos, 2))
                    return {};
                if (u8At(d, pos) != 0xFF) {
                    ++pos;
                    continue;
                }
                const quint8 next = u8At(d, pos + 1);
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                    pos += 2;
                else if (next == 0xFF)
                    ++pos;
                else
                    break;
            }
        }
    }
}

// ---- GIF --------------------------------------------------------------

// A GIF file: header, logical screen, blocks of images and extensions up
// to the trailer.
UnwrappedPicture gifFile(Bytes d)
{
    if (!fits(d, 0, 13) || !(d.startsWith(Bytes("GIF87a")) || d.startsWith(Bytes("GIF89a"))))
        return {};
    const qint64 n = d.size();
    const qint64 width = le16At(d, 6), height = le16At(d, 8);
    qint64 pos = 13;
    if (u8At(d, 10) & 0x80)
        pos += qint64(3) << ((u8At(d, 10) & 7) + 1);
    auto skipSubBlocks = [&]() {
        for (;;) {
            if (pos >= n)
                return false;
            const qint64 size = u8At(d, pos++);
            if (size == 0)
                return true;
            pos += size;
        }
    };
    int images = 0;
    for (;;) {
        if (pos >= n)
            return {};
        const quint8 block = u8At(d, pos++);
        if (block == 0x3B) {
            if (images == 0)
                return {};
            return picture(PictureFormat::Gif, d.first(pos).toByteArray(), width, height);
        }
        if (block == 0x21) {  // extension: label, sub-blocks
            ++pos;
            if (!skipSubBlocks())
                return {};
        } else if (block == 0x2C) {  // image: descriptor, local colours, code size, sub-blocks
            if (!fits(d, pos, 9))
                return {};
            const quint8 packed = u8At(d, pos + 8);
            pos += 9;
            if (packed & 0x80)
                pos += qint64(3) << ((packed & 7) + 1);
            if (pos >= n || u8At(d, pos) < 2 || u8At(d, pos) > 8)  // the smallest code size
                return {};
            ++pos;
            if (!skipSubBlocks())
                return {};
            ++images;
        } else {
            return {};
        }
    }
}

// ---- Containers -------------------------------------------------------

constexpr char kCompoundSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr quint16 kAccessSignature = 0x1C15;

UnwrappedPicture unwrap(Bytes d, int depth);

// An image file by its signature.
UnwrappedPicture imageFile(Bytes d)
{
    if (d.startsWith(Bytes("BM")))
        return bmpFile(d);
    if (d.startsWith(Bytes(kPngSignature, 8)))
        return pngFile(d);
    if (d.startsWith(Bytes("\xFF\xD8\xFF")))
        return jpegFile(d);
    if (d.startsWith(Bytes("GIF8")))
        return gifFile(d);
    return {};
}

// The native data of a Packager object: a label, the source path, the kind
// (3: an embedded file), the temporary path and the file itself.
UnwrappedPicture packageFile(Bytes native, int depth)
{
    Reader r(native);
    if (r.u16() != 2)
        return {};
    r.zeroTerminated();  // label
    r.zeroTerminated();  // source path
    r.u16();             // icon index
    const quint16 kind = r.u16();
    r.take(r.u32());     // temporary path
    const Bytes file = r.take(r.u32());
    if (!r.ok() || kind != 3)
        return {};
    return unwrap(file, depth + 1);
}

// The native data of an embedded object, whatever its class: the picture
// file itself (PBrush and the other Paint classes keep a bitmap file), an
// OLE 2 storage or another object, or a Packager file.
UnwrappedPicture nativePicture(Bytes native, int depth)
{
    UnwrappedPicture p = unwrap(native, depth + 1);
    if (p.isNull())
        p = packageFile(native, depth);
    return p;
}

// The presentation of an OLE 1.0 object after its class name: a device-
// independent bitmap can be shown here; a metafile or a device bitmap not.
UnwrappedPicture presentationBody(Reader &r)
{
    const Bytes kind = r.lengthPrefixed();
    r.u32();  // width
    r.u32();  // height
    const Bytes data = r.take(r.u32());
    if (!r.ok() || kind != Bytes("DIB"))
        return {};
    return dibFile(data);
}

// An OLE 1.0 object: version, format (1 linked, 2 embedded, 3 and 5 a
// presentation only), class, topic and item names; an embedded object's
// native data; the presentation last.
UnwrappedPicture ole1Object(Bytes d, int depth)
{
    Reader r(d);
    r.u32();  // version
    const quint32 format = r.u32();
    if (!r.ok())
        return {};
    if (format == 3 || format == 5)
        return presentationBody(r);
    if (format != 1 && format != 2)
        return {};
    r.lengthPrefixed();  // class
    r.lengthPrefixed();  // topic
    r.lengthPrefixed();  // item
    if (format == 2) {
        const Bytes native = r.take(r.u32());
        if (!r.ok())
            return {};
        UnwrappedPicture p = nativePicture(native, depth);
        if (!p.isNull())
            return p;
    } else {
        r.lengthPrefixed();  // network name
        r.u32();             // reserved
        r.u32();             // link update option
    }
    r.u32();  // presentation: version
    if (r.u32() != 5)
        return {};
    return presentationBody(r);
}

// Whether d starts like an OLE 1.0 object: a known format and a class name
// of printable characters.
bool looksLikeOle1(Bytes d)
{
    if (!fits(d, 0, 12))
        return false;
    const quint32 format = le32At(d, 4);
    if (format != 1 && format != 2 && format != 3 && format != 5)
        return false;
    const qint64 length = le32At(d, 8);
    if (length < 2 || length > 256 || !fits(d, 12, length) || d[12 + length - 1] != '\0')
        return false;
    for (qint64 i = 12; i < 12 + length - 1; ++i)
        if (u8At(d, i) < 0x20 || u8At(d, i) > 0x7E)
            return false;
    return true;
}

// Access's OLE object header: signature, header size, object kind, the
// lengths and places of the object and class names, then the names. The OLE
// 1.0 object follows the header.
UnwrappedPicture accessObject(Bytes d, int depth)
{
    if (!fits(d, 0, 20) || le16At(d, 0) != kAccessSignature)
        return {};
    const qint64 headerSize = le16At(d, 2);
    if (headerSize < 20 || headerSize > d.size())
        return {};
    return ole1Object(d.sliced(headerSize), depth);
}

// An OLE 2 compound file: sectors chained by the file allocation table, a
// directory of storages and streams, small streams in a mini stream with its
// own table. The picture is in the object's "\x01Ole10Native" stream (an OLE
// 1.0 server's native data behind its length), in its "CONTENTS" stream, or
// in a stream that is an image file.
class CompoundFile {
    static constexpr quint32 kNoStream = 0xFFFFFFFF;
    static constexpr quint32 kEndOfChain = 0xFFFFFFFE;
    static constexpr qint64 kMiniSector = 64;

public:
    explicit CompoundFile(Bytes d) : d_(d) { ok_ = readHeader() && readFat() && readDirectory(); }

    bool ok() const { return ok_; }

    struct Entry {
        QString name;
        int type = 0;  // 1 storage, 2 stream, 5 root
        quint32 start = 0;
        qint64 size = 0;
        quint32 left = kNoStream, right = kNoStream, child = kNoStream;
    };

    // The streams directly inside the root storage.
    std::vector<Entry> rootStreams() const
    {
        std::vector<Entry> out;
        std::vector<bool> seen(entries_.size());
        std::vector<quint32> stack{entries_[0].child};
        while (!stack.empty()) {
            const quint32 i = stack.back();
            stack.pop_back();
            if (i >= entries_.size() || seen[i])
                continue;
            seen[i] = true;
            const Entry &e = entries_[i];
            if (e.type == 2)
                out.push_back(e);
            stack.push_back(e.right);
            stack.push_back(e.left);
        }
        return out;
    }

    // The bytes of a stream; false when its chain is broken or cut short.
    bool read(const Entry &e, QByteArray *out)
    {
        if (e.size < miniCutoff_) {
            if (!miniLoaded_) {
                miniLoaded_ = true;
                miniOk_ = chainBytes(fat_, entries_[0].start, entries_[0].size, sectorSize_,
                                     [this](quint32 s) { return sector(s); }, &mini_);
            }
            if (!miniOk_)
                return false;
            const Bytes mini(mini_);
            return chainBytes(miniFat_, e.start, e.size, kMiniSector,
                              [&mini](quint32 s) { return sliceOf(mini, qint64(s) * kMiniSector, kMiniSector); }, out);
        }
        return chainBytes(fat_, e.start, e.size, sectorSize_, [this](quint32 s) { return sector(s); }, out);
    }

private:
    static Bytes sliceOf(Bytes d, qint64 at, qint64 n)
    {
        if (at >= d.size())
            return {};
        return d.sliced(at, std::min(n, d.size() - at));
    }

    // A sector's bytes; the last sector of a file may be cut short.
    Bytes sector(quint32 s) const { return sliceOf(d_, (qint64(s) + 1) * sectorSize_, sectorSize_); }

    // Follows a chain of sectors from start, collecting size bytes (or the
    // whole chain when size is negative).
    template <typename SectorOf>
    static bool chainBytes(const std::vector<quint32> &table, quint32 start, qint64 size, qint64 sectorSize,
                           SectorOf sectorOf, QByteArray *out)
    {
        out->clear();
        std::vector<bool> seen(table.size());
        quint32 s = start;
        while (size < 0 || out->size() < size) {
            if (s == kEndOfChain && size < 0)
                return true;
            if (s >= table.size() || seen[s])
                return false;
            seen[s] = true;
            const Bytes bytes = sectorOf(s);
            const qint64 wanted = size < 0 ? sectorSize : std::min(sectorSize, size - out->size());
            if (bytes.size() < wanted)
                return false;
            out->append(bytes.first(wanted));
            s = table[s];
        }
        return true;
    }

    bool readHeader()
    {
        if (!fits(d_, 0, 512) || !d_.startsWith(Bytes(kCompoundSignature, 8)) || le16At(d_, 0x1C) != 0xFFFE)
            return false;
        const quint16 shift = le16At(d_, 0x1E);
        if ((shift != 9 && shift != 12) || le16At(d_, 0x20) != 6)
            return false;
        sectorSize_ = qint64(1) << shift;
        sectorCount_ = d_.size() <= sectorSize_ ? 0 : (d_.size() - 1) / sectorSize_;
        miniCutoff_ = le32At(d_, 0x38);
        return true;
    }

    // The allocation tables: the sectors of the main table are listed in
    // the header and in a chain of further list sectors.
    bool readFat()
    {
        const qint64 fatSectors = le32At(d_, 0x2C);
        if (fatSectors > sectorCount_)
            return false;
        std::vector<quint32> fatList;
        for (qint64 i = 0; i < 109 && qint64(fatList.size()) < fatSectors; ++i)
            fatList.push_back(le32At(d_, 0x4C + 4 * i));
        quint32 next = le32At(d_, 0x44);
        const qint64 perSector = sectorSize_ / 4 - 1;
        for (qint64 hops = 0; qint64(fatList.size()) < fatSectors; ++hops) {
            if (next >= sectorCount_ || hops > sectorCount_)
                return false;
            const Bytes list = sector(next);
            if (list.size() < sectorSize_)
                return false;
            for (qint64 i = 0; i < perSector && qint64(fatList.size()) < fatSectors; ++i)
                fatList.push_back(le32At(list, 4 * i));
            next = le32At(list, 4 * perSector);
        }
        for (const quint32 s : fatList) {
            const Bytes table = s < sectorCount_ ? sector(s) : Bytes();
            if (table.size() < sectorSize_)
                return false;
            for (qint64 i = 0; i < sectorSize_ / 4; ++i)
                fat_.push_back(le32At(table, 4 * i));
        }
        QByteArray miniFat;
        const quint32 miniStart = le32At(d_, 0x3C);
        if (miniStart != kEndOfChain && miniStart != kNoStream) {
            if (!chainBytes(fat_, miniStart, -1, sectorSize_, [this](quint32 s) { return sector(s); }, &miniFat))
                return false;
            for (qint64 i = 0; i + 4 <= miniFat.size(); i += 4)
                miniFat_.push_back(le32At(miniFat, i));
        }
        return true;
    }

    bool readDirectory()
    {
        QByteArray dir;
        if (!chainBytes(fat_, le32At(d_, 0x30), -1, sectorSize_, [this](quint32 s) { return sector(s); }, &dir))
            return false;
        const Bytes all(dir);
        for (qint64 at = 0; at + 128 <= all.size(); at += 128) {
            const Bytes e = all.sliced(at, 128);
            Entry entry;
            const qint64 nameBytes = le16At(e, 0x40);
            for (qint64 i = 0; nameBytes <= 64 && i + 2 < nameBytes; i += 2)
                entry.name.append(QChar(le16At(e, i)));
            entry.type = u8At(e, 0x42);
            entry.left = le32At(e, 0x44);
            entry.right = le32At(e, 0x48);
            entry.child = le32At(e, 0x4C);
            entry.start = le32At(e, 0x74);
            // Files of 512-byte sectors keep only the low half of the size.
            const quint64 size = sectorSize_ == 512 ? le32At(e, 0x78) : qFromLittleEndian<quint64>(e.data() + 0x78);
            if (size > quint64(d_.size()))
                entry.type = 0;  // larger than the file: taken for damage
            entry.size = qint64(size);
            entries_.push_back(entry);
        }
        return !entries_.empty() && entries_[0].type == 5;
    }

    Bytes d_;
    bool ok_ = false;
    qint64 sectorSize_ = 512, sectorCount_ = 0, miniCutoff_ = 4096;
    std::vector<quint32> fat_, miniFat_;
    std::vector<Entry> entries_;
    bool miniLoaded_ = false, miniOk_ = false;
    QByteArray mini_;
};

UnwrappedPicture compoundObject(Bytes d, int depth)
{
    CompoundFile file(d);
    if (!file.ok())
        return {};
    const std::vector<CompoundFile::Entry> streams = file.rootStreams();
    const QString nativeName = QChar(1) + QStringLiteral("Ole10Native");
    QByteArray bytes;
    for (const CompoundFile::Entry &e : streams) {
        if (e.name != nativeName || !file.read(e, &bytes))
            continue;
        Reader r{Bytes(bytes)};
        const Bytes native = r.take(r.u32());
        if (r.ok())
            if (UnwrappedPicture p = nativePicture(native, depth); !p.isNull())
                return p;
    }
    for (const CompoundFile::Entry &e : streams) {
        if (e.name.compare(QLatin1String("CONTENTS"), Qt::CaseInsensitive) != 0 || !file.read(e, &bytes))
            continue;
        if (UnwrappedPicture p = nativePicture(Bytes(bytes), depth); !p.isNull())
            return p;
    }
    for (const CompoundFile::Entry &e : streams) {
        if (e.name == nativeName || e.name.compare(QLatin1String("CONTENTS"), Qt::CaseInsensitive) == 0 ||
            !file.read(e, &bytes))
            continue;
        if (UnwrappedPicture p = imageFile(Bytes(bytes)); !p.isNull())
            return p;
    }
    return {};
}

UnwrappedPicture unwrap(Bytes d, int depth)
{
    if (depth > kMaxDepth || d.isEmpty())
        return {};
    if (UnwrappedPicture p = imageFile(d); !p.isNull())
        return p;
    if (fits(d, 0, 2) && le16At(d, 0) == kAccessSignature)
        return accessObject(d, depth);
    if (d.startsWith(Bytes(kCompoundSignature, 8)))
        return compoundObject(d, depth);
    if (looksLikeOle1(d))
        return ole1Object(d, depth);
    return {};
}

}  // namespace

const char *pictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp: return "bmp";
    case PictureFormat::Png: return "png";
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::None: break;
    }
    return nullptr;
}

UnwrappedPicture UnwrapPicture(QByteArrayView field) { return unwrap(field, 0); }

}  // namespace orbita::presentation
