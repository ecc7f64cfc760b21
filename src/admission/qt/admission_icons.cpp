/*
 * Paints three small icons and serves them by name, alone or in front of another provider.
 * admissionIcon finds the image number by comparing the name with ST_frm01::iconName, then has
 * that image drawn at four sizes. A null icon stands for an unknown name, and this is what sends
 * withAdmissionIcons to its fallback.
 */
#include "admission/qt/admission_icons.h"

#include "admission/st_frm01.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orbita::admission::qt {

namespace {

// Draws on a 32 x 32 grid, scaled to the pixmap's size.
QPixmap drawn(int size, int image)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates and pen widths below are in grid units: at size 16 the scale is 0.5, so the
    // tick's width of 4 becomes 2 pixels.
    p.scale(size / 32.0, size / 32.0);
    switch (image) {
    case 1: {
        p.setPen(QPen(QColor(20, 110, 40), 1.5));
        p.setBrush(QColor(40, 170, 70));
        p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
        QPen tick(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(9, 16.5);
        path.lineTo(14, 21.5);
        path.lineTo(23, 11);
        p.drawPath(path);
        break;
    }
    case 2:
    case 3: {
        const bool closed = image == 3;
        const QColor body = closed ? QColor(200, 30, 30) : QColor(235, 160, 20);
        const QColor edge = closed ? QColor(120, 10, 10) : QColor(150, 95, 0);
        // The shackle: closed, it goes into the body on both sides; open,
        // it is lifted and swung to the right.
        p.setPen(QPen(QColor(110, 110, 120), 3.2, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        if (closed) {
            shackle.moveTo(10, 16);
            shackle.lineTo(10, 10);
            // Qt counts angles counter-clockwise, so -180 from the left side runs over the top to
            // the right side.
            shackle.arcTo(QRectF(10, 3, 12, 14), 180, -180);
            shackle.lineTo(22, 16);
        } else {
            shackle.moveTo(20, 16);
            shackle.lineTo(20, 8);
            shackle.arcTo(QRectF(20, 1, 10, 12), 180, -180);
            // The free end stops at y = 11, above the body's top edge at 15, and beyond its right
            // side at 27.
            shackle.lineTo(30, 11);
        }
        p.drawPath(shackle);
        // The body is painted after the shackle to cover its lower ends, which reach y = 16.
        p.setPen(QPen(edge, 1.2));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(5, 15, 22, 15), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 20, 10));
        p.drawEllipse(QRectF(14, 19, 4, 4));
        p.drawRect(QRectF(15.2, 22, 1.6, 4.5));
        break;
    }
    default:
        break;
    }
    return pm;
}

}  // namespace

QIcon admissionIcon(const QString &name)
{
    for (int image = 1; image <= 3; ++image) {
        if (name == ST_frm01::iconName(image)) {
            QIcon icon;
            for (int size : {16, 32, 48, 64})
                icon.addPixmap(drawn(size, image));
            return icon;
        }
    }
    return {};
}

forms::qt::IconProvider withAdmissionIcons(forms::qt::IconProvider fallback)
{
    // The returned function owns its fallback; with an empty one, unknown names give a null icon.
    return [fallback = std::move(fallback)](const QString &name) {
        QIcon icon = admissionIcon(name);
        if (icon.isNull() && fallback)
            icon = fallback(name);
        return icon;
    };
}

}  // namespace orbita::admission::qt
