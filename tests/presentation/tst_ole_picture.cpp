// Unwrapping item pictures: the OLE objects Access wrote into nwind.mdb, the
// demo banks' OLE and IMAGE tables, each kind of wrapping around an image
// file, and bytes that hold no picture, are cut short or are damaged.

#include "db/database.h"
#include "demo/generator.h"
#include "demo/pictures.h"
#include "presentation/ole_picture.h"
#include "picture_bytes.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <random>
#include <vector>

using namespace orbita;
using namespace orbita::presentation;

namespace {

void patchLe32(QByteArray &bytes, qsizetype at, quint32 v) { qToLittleEndian(v, bytes.data() + at); }

// An image with a different colour in every pixel, so that a wrong row
// order or palette shows.
QImage sample(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 * x % 256, 50 * y % 256, (x * y * 7) % 256));
    return image;
}

QByteArray fileOf(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        qFatal("cannot write a %s sample", format);
    return bytes;
}

// A GIF file of the image (Qt writes no GIF): a 256-colour table and every
// pixel as a 9-bit literal code, the code table cleared before it grows.
QByteArray gifOf(const QImage &image)
{
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
    const int w = indexed.width(), h = indexed.height();
    QByteArray out = "GIF89a" + le16(quint16(w)) + le16(quint16(h)) + QByteArray("\xF7\0\0", 3);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < indexed.colorCount() ? indexed.color(i) : qRgb(0, 0, 0);
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    out += ',' + le16(0) + le16(0) + le16(quint16(w)) + le16(quint16(h)) + '\0' + char(8);
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    auto push = [&](quint32 code) {
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            codes += char(bits & 0xFF);
    };
    push(256);
    for (int i = 0; i < w * h; ++i) {
        if (i && i % 250 == 0)
            push(256);
        push(quint32(indexed.pixelIndex(i % w, i / w)));
    }
    push(257);
    if (count)
        codes += char(bits & 0xFF);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out += char(block.size()) + block;
    }
    return out + '\0' + ';';
}

// Two small bitmaps Qt does not write: 2 x 2 pixels run-length coded with 8
// bits, and 2 x 2 of 1 bit under the old core header with 3-byte colours.
QByteArray rle8Bitmap()
{
    const QByteArray pixels("\x02\x00\x00\x00\x02\x01\x00\x01", 8);  // two runs, end of line, end of bitmap
    const QByteArray info = le32(40) + le32(2) + le32(2) + le16(1) + le16(8) + le32(1) + le32(quint32(pixels.size())) +
                            le32(2835) + le32(2835) + le32(2) + le32(2);
    const QByteArray palette = le32(0x00FF0000) + le32(0x000000FF);
    return "BM" + le32(quint32(14 + info.size() + palette.size() + pixels.size())) + le32(0) +
           le32(quint32(14 + info.size() + palette.size())) + info + palette + pixels;
}

QByteArray coreBitmap()
{
    const QByteArray info = le32(12) + le16(2) + le16(2) + le16(1) + le16(1);
    const QByteArray palette("\x00\x00\x00\xFF\xFF\xFF", 6);
    const QByteArray pixels("\x40\0\0\0\x80\0\0\0", 8);
    return "BM" + le32(quint32(14 + info.size() + palette.size() + pixels.size())) + le32(0) +
           le32(quint32(14 + info.size() + palette.size())) + info + palette + pixels;
}

// A noisy image: its JPEG file is larger than a compound file's mini streams.
QImage noise(int width, int height)
{
    std::mt19937 random(7);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    return image;
}

// ---- OLE 1.0 objects and Access's header around them ----

// An OLE length-prefixed string, its length counting the closing zero.
QByteArray lengthPrefixed(const QByteArray &s) { return le32(quint32(s.size() + 1)) + s + '\0'; }

QByteArray noPresentation() { return le32(0x0501) + le32(0); }

QByteArray presentationObject(const QByteArray &kind, const QByteArray &data)
{
    return le32(0x0501) + le32(5) + lengthPrefixed(kind) + le32(100) + le32(80) + le32(quint32(data.size())) + data;
}

QByteArray ole1Embedded(const QByteArray &className, const QByteArray &native,
                        const QByteArray &presentationObject = noPresentation())
{
    return le32(0x0501) + le32(2) + lengthPrefixed(className) + le32(0) + le32(0) + le32(quint32(native.size())) +
           native + presentationObject;
}

QByteArray ole1Linked(const QByteArray &className, const QByteArray &presentationObject)
{
    return le32(0x0501) + le32(1) + lengthPrefixed(className) + lengthPrefixed("C:\\Pictures\\a.bmp") + le32(0) +
           lengthPrefixed("") + le32(0) + le32(0) + presentationObject;
}

// Access's object header (signature, header size, kind, name lengths and
// places, unknown size), the names, the OLE 1.0 object, four closing bytes.
QByteArray accessObject(const QByteArray &name, const QByteArray &className, const QByteArray &ole1)
{
    const quint16 fixed = 20;
    const auto cchName = quint16(name.size() + 1), cchClass = quint16(className.size() + 1);
    return le16(0x1C15) + le16(fixed + cchName + cchClass) + le32(2) + le16(cchName) + le16(cchClass) + le16(fixed) +
           le16(fixed + cchName) + le32(0xFFFFFFFF) + name + '\0' + className + '\0' + ole1 +
           QByteArray("\x12\xAD\x05\xFE", 4);
}

// The native data of a Packager object; kind 3 embeds the file, kind 1 links it.
QByteArray packageNative(const QByteArray &fileName, const QByteArray &file, quint16 kind = 3)
{
    const QByteArray path = "C:\\Temp\\" + fileName;
    QByteArray out = le16(2) + fileName + '\0' + path + '\0' + le16(0) + le16(kind);
    if (kind == 3)
        out += le32(quint32(path.size() + 1)) + path + '\0' + le32(quint32(file.size())) + file;
    // Packager follows with the paths again in UTF-16, which readers skip.
    return out + le32(4) + QByteArray("C\0:\0", 4);
}

// ---- OLE 2 compound files ----

constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;

struct CompoundLayout {
    int sectorShift = 9;        // 9: 512-byte sectors (version 3), 12: 4096 (version 4)
    bool leftSiblings = false;  // the root's streams hang to the left of the last one, else to the right of the first
};

// A compound file whose root storage holds the streams: those under 4096
// bytes in the mini stream, the others in sectors of their own. The
// directory is written last; `directorySector` tells where.
QByteArray compoundFile(const QList<QPair<QString, QByteArray>> &streams, quint32 *directorySector = nullptr,
                        CompoundLayout layout = {})
{
    const int S = 1 << layout.sectorShift;
    constexpr int M = 64;
    QByteArray body(S, '\0');  // sector 0 holds the allocation table
    std::vector<quint32> fat{0xFFFFFFFD};
    auto allocate = [&](const QByteArray &data) -> quint32 {
        if (data.isEmpty())
            return kEnd;
        const auto first = quint32(fat.size());
        const qsizetype n = (data.size() + S - 1) / S;
        for (qsizetype i = 0; i < n; ++i)
            fat.push_back(i + 1 < n ? quint32(first + i + 1) : kEnd);
        body += data + QByteArray(n * S - data.size(), '\0');
        return first;
    };

    QByteArray mini, miniFatBytes;
    quint32 miniSectors = 0;
    std::vector<quint32> starts;
    for (const auto &[name, data] : streams) {
        if (data.size() >= 4096) {
            starts.push_back(allocate(data));
            continue;
        }
        const qsizetype n = (data.size() + M - 1) / M;
        starts.push_back(n ? miniSectors : kEnd);
        for (qsizetype i = 0; i < n; ++i)
            miniFatBytes += le32(i + 1 < n ? miniSectors + quint32(i) + 1 : kEnd);
        miniSectors += quint32(n);
        mini += data + QByteArray(n * M - data.size(), '\0');
    }
    while (miniFatBytes.size() % S)
        miniFatBytes += le32(kFree);
    const quint32 miniFatStart = allocate(miniFatBytes);
    const quint32 miniStart = allocate(mini);

    auto entry = [](const QString &name, quint8 type, quint32 left, quint32 right, quint32 child, quint32 start,
                    quint32 size) {
        QByteArray e(128, '\0');
        for (qsizetype i = 0; i < name.size(); ++i)
            qToLittleEndian(name.at(i).unicode(), e.data() + 2 * i);
        qToLittleEndian(quint16(2 * (name.size() + 1)), e.data() + 0x40);
        e[0x42] = char(type);
        e[0x43] = 1;  // black
        qToLittleEndian(left, e.data() + 0x44);
        qToLittleEndian(right, e.data() + 0x48);
        qToLittleEndian(child, e.data() + 0x4C);
        qToLittleEndian(start, e.data() + 0x74);
        qToLittleEndian(size, e.data() + 0x78);
        return e;
    };
    const auto count = quint32(streams.size());
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, kFree, kFree,
                           count == 0 ? kFree : layout.leftSiblings ? count : 1, miniStart, quint32(mini.size()));
    for (quint32 i = 0; i < count; ++i) {
        const quint32 left = layout.leftSiblings && i > 0 ? i : kFree;
        const quint32 right = !layout.leftSiblings && i + 1 < count ? i + 2 : kFree;
        dir += entry(streams[i].first, 2, left, right, kFree, starts[i], quint32(streams[i].second.size()));
    }
    while (dir.size() % S)
        dir += entry(QString(), 0, kFree, kFree, kFree, 0, 0);
    const quint32 dirStart = allocate(dir);
    if (directorySector)
        *directorySector = dirStart;

    Q_ASSERT(fat.size() <= size_t(S / 4));
    for (size_t i = 0; i < size_t(S / 4); ++i)
        qToLittleEndian(i < fat.size() ? fat[i] : kFree, body.data() + 4 * i);

    QByteArray header = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(16, '\0') + le16(0x3E) +
                        le16(layout.sectorShift == 9 ? 3 : 4) + le16(0xFFFE) + le16(quint16(layout.sectorShift)) +
                        le16(6) + QByteArray(6, '\0') + le32(0) + le32(1) + le32(dirStart) + le32(0) + le32(4096) +
                        le32(miniFatStart) + le32(quint32(miniFatBytes.size() / S)) + le32(kEnd) + le32(0) + le32(0);
    while (header.size() < 512)
        header += le32(kFree);
    return header + QByteArray(S - 512, '\0') + body;
}

QString ole10Native() { return QChar(1) + QStringLiteral("Ole10Native"); }

// ---- Reading pictures independently ----

// Width and height from the bitmap header of the first bitmap file in the
// bytes ("BM" followed by an info header of 40 bytes).
QSize bitmapHeaderSize(const QByteArray &bytes, qsizetype *at = nullptr)
{
    for (qsizetype i = bytes.indexOf("BM"); i >= 0 && i + 26 <= bytes.size(); i = bytes.indexOf("BM", i + 1)) {
        if (qFromLittleEndian<quint32>(bytes.constData() + i + 14) != 40)
            continue;
        if (at)
            *at = i;
        return QSize(qFromLittleEndian<qint32>(bytes.constData() + i + 18),
                     std::abs(qFromLittleEndian<qint32>(bytes.constData() + i + 22)));
    }
    return {};
}

std::unique_ptr<db::Connection> openNwind()
{
    return db::Connection::open(QStringLiteral(ORBITA_FIXTURES "/access/nwind.mdb"), db::OpenMode::ReadOnly);
}

QImage decoded(const UnwrappedPicture &p) { return QImage::fromData(p.bytes, pictureFormatName(p.format)); }

// Unwraps a copy in a buffer of its own exact size, so that a read past the
// end is a read outside the buffer (which sanitizer builds report).
UnwrappedPicture unwrapAlone(QByteArrayView bytes)
{
    const std::vector<char> copy(bytes.begin(), bytes.end());
    return UnwrapPicture(QByteArrayView(copy.data(), qsizetype(copy.size())));
}

QByteArray flipped(QByteArray bytes, qsizetype bit)
{
    bytes[bit / 8] = char(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
}

}  // namespace

class TestOlePicture : public QObject {
    Q_OBJECT

private:
    // Objects wrapping a picture: the object, the image file it must give,
    // its format and size.
    struct Wrapped {
        QByteArray tag, object, file;
        PictureFormat format;
        QSize size;
    };
    std::vector<Wrapped> wrapped_;

    void add(const char *tag, const QByteArray &object, const QByteArray &file, PictureFormat format, QSize size)
    {
        wrapped_.push_back({tag, object, file, format, size});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Damaged JPEG data makes the decoder warn at every read.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg=false"));
        const QImage small = sample(7, 5);
        const QByteArray bmp = fileOf(small, "BMP");
        const QByteArray png = fileOf(small, "PNG");
        const QByteArray jpeg = fileOf(small, "JPEG", 90);
        const QByteArray gif = gifOf(small);
        // An 8-bit bitmap with a colour table, and its bitmap without the file header.
        const QByteArray bmp8 = fileOf(small.convertToFormat(QImage::Format_Indexed8), "BMP");
        const QByteArray dib8 = bmp8.mid(14);
        const QByteArray bigJpeg = fileOf(noise(64, 48), "JPEG", 95);
        QVERIFY(!gif.isEmpty() && bigJpeg.size() >= 4096);
        QCOMPARE(qFromLittleEndian<quint16>(bmp8.constData() + 28), quint16(8));

        add("bare BMP", bmp, bmp, PictureFormat::Bmp, small.size());
        add("bare PNG", png, png, PictureFormat::Png, small.size());
        add("bare JPEG", jpeg, jpeg, PictureFormat::Jpeg, small.size());
        add("bare GIF", gif, gif, PictureFormat::Gif, small.size());
        add("bare BMP, run-length coded", rle8Bitmap(), rle8Bitmap(), PictureFormat::Bmp, QSize(2, 2));
        add("bare BMP, core header", coreBitmap(), coreBitmap(), PictureFormat::Bmp, QSize(2, 2));
        add("BMP followed by padding", bmp + QByteArray(9, '\0'), bmp, PictureFormat::Bmp, small.size());
        add("PNG followed by padding", png + QByteArray(3, '\0'), png, PictureFormat::Png, small.size());
        {
            QByteArray noFileSize = bmp8;
            patchLe32(noFileSize, 2, 0);
            add("BMP without its file size", noFileSize, bmp8, PictureFormat::Bmp, small.size());
        }
        add("Access PBrush object (demo)", demo::accessOlePBrushObject(bmp), bmp, PictureFormat::Bmp, small.size());
        add("OLE 1.0 PBrush object without Access header", ole1Embedded("PBrush", bmp), bmp, PictureFormat::Bmp,
            small.size());
        add("Access Paint.Picture object, 8-bit bitmap",
            accessObject("Bitmap Image", "Paint.Picture", ole1Embedded("Paint.Picture", bmp8)), bmp8,
            PictureFormat::Bmp, small.size());
        add("Access Package holding a PNG",
            accessObject("Package", "Package", ole1Embedded("Package", packageNative("pic.png", png))), png,
            PictureFormat::Png, small.size());
        add("Access Package holding a GIF",
            accessObject("Package", "Package", ole1Embedded("Package", packageNative("pic.gif", gif))), gif,
            PictureFormat::Gif, small.size());
        add("unknown class with a DIB presentation",
            accessObject("Object", "Foo.Bar", ole1Embedded("Foo.Bar", "private data", presentationObject("DIB", dib8))),
            bmp8, PictureFormat::Bmp, small.size());
        add("linked object with a DIB presentation", ole1Linked("PBrush", presentationObject("DIB", dib8)), bmp8,
            PictureFormat::Bmp, small.size());
        add("static object: a DIB only",
            le32(0x0501) + le32(3) + lengthPrefixed("DIB") + le32(100) + le32(80) + le32(quint32(dib8.size())) + dib8,
            bmp8, PictureFormat::Bmp, small.size());
        add("OLE 2 storage: Ole10Native holding a bitmap",
            accessObject("Bitmap Image", "Paint.Picture",
                         ole1Embedded("Paint.Picture",
                                      compoundFile({{QChar(1) + QStringLiteral("CompObj"), QByteArray(40, 'c')},
                                                    {ole10Native(), le32(quint32(bmp.size())) + bmp}}))),
            bmp, PictureFormat::Bmp, small.size());
        add("OLE 2 storage: Ole10Native holding a Package",
            compoundFile({{ole10Native(), [&] {
                               const QByteArray n = packageNative("p.jpg", jpeg);
                               return le32(quint32(n.size())) + n;
                           }()}}),
            jpeg, PictureFormat::Jpeg, small.size());
        add("OLE 2 storage: CONTENTS in sectors of its own",
            ole1Embedded("MSPhotoEd.3", compoundFile({{QChar(3) + QStringLiteral("ObjInfo"), QByteArray(6, '\0')},
                                                      {QStringLiteral("CONTENTS"), bigJpeg}})),
            bigJpeg, PictureFormat::Jpeg, QSize(64, 48));
        add("OLE 2 storage of 4096-byte sectors, streams as left siblings",
            compoundFile({{QStringLiteral("Notes"), QByteArray("not a picture")},
                          {ole10Native(), le32(quint32(png.size())) + png},
                          {QChar(1) + QStringLiteral("CompObj"), QByteArray(40, 'c')}},
                         nullptr, {12, true}),
            png, PictureFormat::Png, small.size());
        add("OLE 2 storage: an image stream of another name",
            compoundFile({{QStringLiteral("Notes"), QByteArray("not a picture")}, {QStringLiteral("Image"), gif}}), gif,
            PictureFormat::Gif, small.size());
    }

    // Every picture of nwind.mdb is a Paintbrush bitmap in Access's OLE
    // wrapper; it unwraps to the bitmap its header describes, pixel for pixel.
    void nwindPictures_data()
    {
        QTest::addColumn<QByteArray>("field");
        const auto conn = openNwind();
        const QList<QPair<QString, QString>> tables{{"Categories", "Picture"}, {"Employees", "Photo"}};
        for (const auto &[table, column] : tables) {
            int rows = 0;
            auto rs = conn->query(QStringLiteral("SELECT %1 FROM %2").arg(column, table));
            for (; !rs->eof(); rs->moveNext()) {
                ++rows;
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(table).arg(rows))) << rs->value(0).toByteArray();
            }
            QVERIFY2(rows >= 8, qPrintable(table));
        }
    }
    void nwindPictures()
    {
        QFETCH(QByteArray, field);
        qsizetype at = -1;
        const QSize headerSize = bitmapHeaderSize(field, &at);
        QVERIFY(headerSize.isValid());

        const UnwrappedPicture p = UnwrapPicture(field);
        QCOMPARE(p.format, PictureFormat::Bmp);
        QCOMPARE(p.size, headerSize);
        const QImage image = decoded(p);
        QCOMPARE(image.size(), headerSize);
        QCOMPARE(image, QImage::fromData(field.mid(at), "BMP"));
    }

    // The demo banks keep each picture of the content file as an Access
    // PBrush object (plain bank, table OLE) and as PNG (coded bank, IMAGE):
    // both give back the picture as drawn.
    void demoPictures_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("format");
        QTest::addColumn<QImage>("drawn");

        static QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const demo::DemoFiles files = demo::writeDemoDatabases(dir.path(), QDate(2024, 3, 1));
        QHash<int, QImage> drawn;
        const QJsonObject content = QJsonDocument::fromJson(demo::builtInContent().toUtf8()).object();
        for (const QJsonValue &v : content.value(QLatin1String("pictures")).toArray())
            drawn.insert(v.toObject().value(QLatin1String("id")).toInt(), demo::drawPicture(v.toObject()));
        QVERIFY(!drawn.isEmpty());

        struct Source {
            QString file, statement;
            PictureFormat format;
        };
        const Source sources[] = {
            {files.plainBank, QStringLiteral("SELECT idOle, object FROM OLE"), PictureFormat::Bmp},
            {files.codedBank, QStringLiteral("SELECT idImage, image FROM IMAGE"), PictureFormat::Png}};
        for (const Source &s : sources) {
            const auto conn = db::Connection::open(s.file, db::OpenMode::ReadOnly);
            int rows = 0;
            for (auto rs = conn->query(s.statement); !rs->eof(); rs->moveNext(), ++rows) {
                const int id = rs->value(0).toInt();
                QVERIFY(drawn.contains(id));
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(pictureFormatName(s.format)).arg(id)))
                    << rs->value(1).toByteArray() << int(s.format) << drawn.value(id);
            }
            QCOMPARE(rows, drawn.size());
        }
    }
    void demoPictures()
    {
        QFETCH(QByteArray, field);
        QFETCH(int, format);
        QFETCH(QImage, drawn);
        const UnwrappedPicture p = UnwrapPicture(field);
        QCOMPARE(int(p.format), format);
        QCOMPARE(p.size, drawn.size());
        QCOMPARE(decoded(p).convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
    }

    // Each wrapping gives the image file inside, whole and nothing more.
    void wrappings_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < wrapped_.size(); ++i)
            QTest::newRow(wrapped_[i].tag.constData()) << int(i);
    }
    void wrappings()
    {
        QFETCH(int, index);
        const Wrapped &w = wrapped_[size_t(index)];
        const UnwrappedPicture p = UnwrapPicture(w.object);
        QCOMPARE(p.format, w.format);
        QCOMPARE(p.size, w.size);
        QCOMPARE(p.bytes, w.file);
        QCOMPARE(decoded(p).size(), w.size);
    }

    // Bytes that hold no picture this station can show give an empty result.
    void noPicture_data()
    {
        QTest::addColumn<QByteArray>("field");
        const QImage small = sample(7, 5);
        const QByteArray bmp = fileOf(small, "BMP");
        const QByteArray png = fileOf(small, "PNG");

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("B");
        QTest::newRow("Access signature alone") << QByteArray("\x15\x1C", 2);
        QTest::newRow("text") << QByteArray("Standard text, not a picture\n");
        QTest::newRow("unknown class without presentation")
            << accessObject("Document", "Foo.Bar", ole1Embedded("Foo.Bar", "private data of the server"));
        QTest::newRow("unknown class with a metafile presentation") << accessObject(
            "Document", "Foo.Bar",
            ole1Embedded("Foo.Bar", "private data", presentationObject("METAFILEPICT", QByteArray(64, '\1'))));
        QTest::newRow("linked object without presentation") << ole1Linked("PBrush", noPresentation());
        QTest::newRow("Package linking a file")
            << accessObject("Package", "Package", ole1Embedded("Package", packageNative("pic.png", png, 1)));
        QTest::newRow("Package holding a text file")
            << accessObject("Package", "Package", ole1Embedded("Package", packageNative("a.txt", "hello")));
        {
            QByteArray tooLong = ole1Embedded("PBrush", bmp);
            patchLe32(tooLong, 4 + 4 + 11 + 8, quint32(tooLong.size()));
            QTest::newRow("native data longer than the object") << tooLong;
        }
        QTest::newRow("OLE format 7") << [&] {
            QByteArray o = ole1Embedded("PBrush", bmp);
            patchLe32(o, 4, 7);
            return o;
        }();
        QTest::newRow("Access header larger than the field") << [&] {
            QByteArray o = demo::accessOlePBrushObject(bmp);
            o[2] = char(0xFF);
            o[3] = char(0xFF);
            return o;
        }();
        QTest::newRow("bitmap of JPEG compression") << [&] {
            QByteArray b = bmp;
            patchLe32(b, 30, 4);
            return b;
        }();
        QTest::newRow("bitmap taller than its pixels") << [&] {
            QByteArray b = bmp;
            patchLe32(b, 22, 50);
            return b;
        }();
        QTest::newRow("bitmap of 0 planes") << [&] {
            QByteArray b = bmp;
            b[26] = 0;
            return b;
        }();
        QTest::newRow("PNG with a damaged pixel chunk") << [&] {
            QByteArray b = png;
            const qsizetype idat = b.indexOf("IDAT");
            b[idat + 6] = char(b[idat + 6] ^ 0x10);
            return b;
        }();
        QTest::newRow("JPEG without a frame") << QByteArray("\xFF\xD8\xFF\xD9", 4);
        QTest::newRow("GIF without an image") << QByteArray("GIF89a\x07\x00\x05\x00\x00\x00\x00\x3B", 14);
        QTest::newRow("compound file without a picture")
            << compoundFile({{QChar(1) + QStringLiteral("CompObj"), QByteArray(40, 'c')},
                             {QStringLiteral("CONTENTS"), QByteArray("a document")}});
        QTest::newRow("compound file whose Ole10Native is longer than its stream")
            << compoundFile({{ole10Native(), le32(quint32(bmp.size() + 5)) + bmp}});
        {
            quint32 dirSector = 0;
            QByteArray looping = compoundFile({{ole10Native(), le32(quint32(bmp.size())) + bmp}}, &dirSector);
            patchLe32(looping, 512 + 4 * dirSector, dirSector);  // the directory's chain leads back to itself
            QTest::newRow("compound file with a looping chain") << looping;
        }
        QTest::newRow("compound file header alone")
            << compoundFile({{ole10Native(), le32(quint32(bmp.size())) + bmp}}).left(512);
    }
    void noPicture()
    {
        QFETCH(QByteArray, field);
        const UnwrappedPicture p = unwrapAlone(field);
        QCOMPARE(p.format, PictureFormat::None);
        QVERIFY(p.bytes.isEmpty());
        QVERIFY(p.isNull());
    }

    // An object cut at any length gives nothing while the cut falls inside
    // the picture, and never a part of a picture.
    void truncated_data() { wrappings_data(); }
    void truncated()
    {
        QFETCH(int, index);
        const Wrapped &w = wrapped_[size_t(index)];
        const UnwrappedPicture whole = UnwrapPicture(w.object);
        // Where the picture ends inside the object (a bitmap's file header
        // may be made up, so look for what follows it).
        const QByteArray tail = w.format == PictureFormat::Bmp ? w.file.mid(14) : w.file;
        const qsizetype at = w.object.indexOf(tail);
        QVERIFY(at >= 0);
        const qsizetype pictureEnd = at + tail.size();
        for (qsizetype n = 0; n < w.object.size(); ++n) {
            const UnwrappedPicture p = unwrapAlone(QByteArrayView(w.object).first(n));
            if (n < pictureEnd)
                QVERIFY2(p.isNull(), qPrintable(QStringLiteral("cut to %1 bytes").arg(n)));
            else if (!p.isNull())
                QVERIFY2(p.bytes == whole.bytes, qPrintable(QStringLiteral("cut to %1 bytes").arg(n)));
        }
    }

    // A damaged object gives nothing or a picture that Qt reads at the size
    // reported: every single bit flipped in the small objects, bits at
    // random in the larger ones and several at a time in nwind's.
    void bitFlips_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<int>("flipsPerCopy");  // 0: every bit in turn
        for (const Wrapped &w : wrapped_)
            QTest::newRow(w.tag.constData()) << w.object << (w.object.size() <= 4096 ? 0 : 1);
        const auto conn = openNwind();
        const QString categories = QStringLiteral("SELECT Picture FROM Categories WHERE CategoryID = 1");
        const QString employees = QStringLiteral("SELECT Photo FROM Employees WHERE EmployeeID = 2");
        QTest::newRow("nwind Categories 1") << conn->query(categories)->value(0).toByteArray() << 4;
        QTest::newRow("nwind Employees 2") << conn->query(employees)->value(0).toByteArray() << 4;
    }
    void bitFlips()
    {
        QFETCH(QByteArray, object);
        QFETCH(int, flipsPerCopy);
        QVERIFY(!object.isEmpty());
        auto check = [](const QByteArray &damaged, const QString &what) {
            const UnwrappedPicture p = unwrapAlone(damaged);
            if (p.isNull())
                return p.bytes.isEmpty();
            if (p.format == PictureFormat::Jpeg) {  // its coded data is not checked: the header must agree
                QBuffer buffer;
                buffer.setData(p.bytes);
                QImageReader reader(&buffer, "jpeg");
                return reader.size() == p.size;
            }
            const QImage image = decoded(p);
            if (image.size() != p.size)
                qWarning("%s: %s %dx%d, decoded %dx%d", qPrintable(what), pictureFormatName(p.format), p.size.width(),
                         p.size.height(), image.width(), image.height());
            return image.size() == p.size;
        };
        if (flipsPerCopy == 0) {
            for (qsizetype bit = 0; bit < object.size() * 8; ++bit)
                QVERIFY2(check(flipped(object, bit), QStringLiteral("bit %1").arg(bit)),
                         qPrintable(QStringLiteral("bit %1 flipped").arg(bit)));
            return;
        }
        std::mt19937 random(1);
        for (int copy = 0; copy < 2000 / flipsPerCopy; ++copy) {
            QByteArray damaged = object;
            for (int i = 0; i < flipsPerCopy; ++i)
                damaged = flipped(damaged, qsizetype(random() % quint64(object.size() * 8)));
            const QString what = QStringLiteral("copy %1").arg(copy);
            QVERIFY2(check(damaged, what), qPrintable(what));
        }
    }
};

QTEST_MAIN(TestOlePicture)
#include "tst_ole_picture.moc"
