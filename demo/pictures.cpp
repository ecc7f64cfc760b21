/*
 * Turns a JSON description of shapes into an image, and images into the byte forms the item banks
 * store. drawPicture validates while it draws: small readers check colours, rectangles and point
 * lists and throw as soon as an entry is wrong, so a bad description yields no image at all. The
 * image can then go to pngFileBytes, or to bmpFileBytes and on to accessOlePBrushObject, which
 * wraps the bitmap file unchanged. No state is kept between calls.
 */
#include "demo/pictures.h"

#include <QBuffer>
#include <QColor>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace orbita::demo {
namespace {

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

QColor colourOf(const QJsonValue &value, const QString &what)
{
    // A number or other non-string becomes an empty string here, so converting before the type
    // check does no harm.
    const QColor c = QColor::fromString(value.toString());
    if (!value.isString() || !c.isValid())
        fail(QStringLiteral("%1: \"%2\" is not a colour #rrggbb").arg(what, value.toString()));
    return c;
}

QRectF rectOf(const QJsonObject &shape, const QString &what)
{
    const QJsonArray r = shape.value(QLatin1String("rect")).toArray();
    // toArray gives an empty array when the key is missing or holds another type, so the length
    // test rejects those cases too.
    if (r.size() != 4)
        fail(QStringLiteral("%1 needs \"rect\": [x, y, w, h]").arg(what));
    return QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble());
}

QPolygonF pointsOf(const QJsonObject &shape, const QString &what, int minimum)
{
    QPolygonF poly;
    for (const QJsonValue &p : shape.value(QLatin1String("points")).toArray()) {
        const QJsonArray xy = p.toArray();
        if (xy.size() != 2)
            fail(QStringLiteral("%1: every point is [x, y]").arg(what));
        poly << QPointF(xy[0].toDouble(), xy[1].toDouble());
    }
    // The caller sets the minimum, 3 for a polygon and 2 for a line. A missing list arrives here
    // as zero points and fails as well.
    if (poly.size() < minimum)
        fail(QStringLiteral("%1 needs at least %2 \"points\"").arg(what).arg(minimum));
    return poly;
}

// Corners of a regular polygon (step 1) or a star (inner corners between)
// inscribed in a rectangle, the first corner at the top.
QPolygonF regularShape(const QRectF &rect, int corners, bool star)
{
    QPolygonF poly;
    const int steps = star ? 2 * corners : corners;
    const QPointF centre = rect.center();
    for (int i = 0; i < steps; ++i) {
        // Since y grows downwards, starting at -90 degrees puts the first corner on top. A star
        // with 5 corners takes 10 steps of 36 degrees, the odd ones pulled in to 0.4 of the
        // radius: in the rectangle [0, 0, 100, 100] the first point is (50, 0) and the second lies
        // 20 from the centre.
        const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / steps;
        const double scale = star && (i % 2) ? 0.4 : 1.0;
        poly << QPointF(centre.x() + scale * rect.width() / 2 * std::cos(angle),
                        centre.y() + scale * rect.height() / 2 * std::sin(angle));
    }
    return poly;
}

void appendLe16(QByteArray &out, quint16 v)
{
    // The stored order is little-endian whatever the host uses, so the value is converted rather
    // than copied from memory.
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

QImage drawPicture(const QJsonObject &description)
{
    const QString name = description.value(QLatin1String("name")).toString();
    const QString what = QStringLiteral("picture %1 (%2)").arg(description.value(QLatin1String("id")).toInt()).arg(name);
    int width = 160, height = 120;
    if (description.contains(QLatin1String("size"))) {
        const QJsonArray size = description.value(QLatin1String("size")).toArray();
        // A wrong length or a value that is no array gives 0, and so does a fractional number
        // through toInt; the range check below then rejects them all with one message.
        width = size.size() == 2 ? size[0].toInt() : 0;
        height = size.size() == 2 ? size[1].toInt() : 0;
        if (width <= 0 || height <= 0 || width > 4000 || height > 4000)
            fail(QStringLiteral("%1: \"size\" must be [w, h] of 1..4000 pixels").arg(what));
    }
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the whole area must be filled before shapes are drawn
    // on it.
    image.fill(description.contains(QLatin1String("background"))
                   ? colourOf(description.value(QLatin1String("background")), what)
                   : QColor(Qt::white));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QJsonArray shapes = description.value(QLatin1String("shapes")).toArray();
    if (shapes.isEmpty())
        fail(QStringLiteral("%1 has no \"shapes\"").arg(what));
    // Shapes are painted in list order, so a later one covers an earlier one where they overlap.
    for (const QJsonValue &v : shapes) {
        const QJsonObject shape = v.toObject();
        const QString kind = shape.value(QLatin1String("shape")).toString();
        const QString shapeWhat = QStringLiteral("%1, shape \"%2\"").arg(what, kind);

        QPen pen(QColor(0x20, 0x20, 0x20), shape.value(QLatin1String("width")).toDouble(2));
        if (shape.contains(QLatin1String("pen"))) {
            // Without the key the dark default stays, null draws no outline, and a colour replaces
            // the default but keeps the width set above.
            if (shape.value(QLatin1String("pen")).isNull())
                pen = Qt::NoPen;
            else
                pen.setColor(colourOf(shape.value(QLatin1String("pen")), shapeWhat));
        }
        painter.setPen(pen);
        // Set afresh for each shape; otherwise a shape without a fill would inherit the previous
        // one's.
        painter.setBrush(shape.contains(QLatin1String("fill"))
                             ? QBrush(colourOf(shape.value(QLatin1String("fill")), shapeWhat))
                             : QBrush(Qt::NoBrush));

        if (kind == QLatin1String("rect")) {
            painter.drawRect(rectOf(shape, shapeWhat));
        } else if (kind == QLatin1String("ellipse")) {
            painter.drawEllipse(rectOf(shape, shapeWhat));
        } else if (kind == QLatin1String("polygon")) {
            painter.drawPolygon(pointsOf(shape, shapeWhat, 3));
        } else if (kind == QLatin1String("regular") || kind == QLatin1String("star")) {
            const int corners = shape.value(QLatin1String("corners")).toInt();
            if (corners < 3 || corners > 24)
                fail(QStringLiteral("%1 needs \"corners\" from 3 to 24").arg(shapeWhat));
            painter.drawPolygon(regularShape(rectOf(shape, shapeWhat), corners, kind == QLatin1String("star")));
        } else if (kind == QLatin1String("line")) {
            // A polyline stays open and is not filled, so a fill given for a line is checked but
            // not visible.
            painter.drawPolyline(pointsOf(shape, shapeWhat, 2));
        } else {
            fail(QStringLiteral("%1: unknown shape (rect, ellipse, polygon, regular, star, line)").arg(shapeWhat));
        }
    }
    painter.end();
    return image;
}

QByteArray bmpFileBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Converting to 32-bit RGB first keeps an indexed image from being saved with a palette.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
        fail(QStringLiteral("The picture cannot be written as a bitmap"));
    return bytes;
}

QByteArray pngFileBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        fail(QStringLiteral("The picture cannot be written as PNG"));
    return bytes;
}

QByteArray accessOlePBrushObject(const QByteArray &bmpFile)
{
    static const QByteArray objectName("Bitmap Image");
    static const QByteArray className("Paint.Picture");
    static const QByteArray oleClass("PBrush");
    // Length of the fields before the two names: eight of 16 bits and one of 32 bits, 8 * 2 + 4 =
    // 20. It must change if a field is added or removed.
    constexpr quint16 fixedHeader = 20;

    QByteArray out;
    // Access's object header.
    const auto cchName = static_cast<quint16>(objectName.size() + 1);
    // Both counts include the closing zero byte, 13 for the object name and 14 for the class name.
    // The header is therefore 20 + 13 + 14 = 47 bytes long, and the class name starts at offset
    // 33.
    const auto cchClass = static_cast<quint16>(className.size() + 1);
    appendLe16(out, 0x1C15);                        // signature
    appendLe16(out, fixedHeader + cchName + cchClass);  // header size
    appendLe32(out, 2);                             // object type: embedded
    appendLe16(out, cchName);
    appendLe16(out, cchClass);
    appendLe16(out, fixedHeader);                   // offset of the object name
    appendLe16(out, fixedHeader + cchName);         // offset of the class name
    appendLe16(out, 0xFFFF);                        // original size unknown
    appendLe16(out, 0xFFFF);
    out.append(objectName).append('\0');
    out.append(className).append('\0');

    // The OLE 1.0 embedded object.
    appendLe32(out, 0x00000501);                    // OLE version
    appendLe32(out, 2);                             // format: embedded
    appendLe32(out, static_cast<quint32>(oleClass.size() + 1));
    out.append(oleClass).append('\0');
    // A length of 0 stands for the whole empty text; no zero byte follows it.
    appendLe32(out, 0);                             // topic name: empty
    appendLe32(out, 0);                             // item name: empty
    // Must equal the number of bytes appended next, because a reader finds the presentation header
    // by skipping that many.
    appendLe32(out, static_cast<quint32>(bmpFile.size()));
    out.append(bmpFile);                            // native data: the bitmap file
    appendLe32(out, 0x00000501);                    // presentation object header:
    appendLe32(out, 0);                             // none

    // Access closes the field with four bytes that readers skip; it writes
    // a varying low byte followed by AD 05 FE.
    quint8 sum = 0;
    // The sum wraps modulo 256, so bytes FF and 02 give 01. The cast to quint8 matters because
    // char may be signed.
    for (const char c : bmpFile)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    out.append(static_cast<char>(sum)).append('\xAD').append('\x05').append('\xFE');
    return out;
}

}  // namespace orbita::demo
