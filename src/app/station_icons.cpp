/*
 * Paints the two icons of the library tree in code and hands them out by name, leaving other names
 * to the forms renderer. stationIcon builds each icon on first request through drawn, which calls
 * one of the two painters once per size.
 */
#include "app/station_icons.h"

#include "forms/qt/form_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orbita::app {

namespace {

QPixmap bankPixmap(int side)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn on a 32 by 32 grid. At side 16 the factor is 0.5, so the 1.6 pen
    // comes out 0.8 pixels wide.
    p.scale(side / 32.0, side / 32.0);
    const QColor body(40, 110, 200), rim(15, 55, 120), top(140, 190, 245);
    p.setPen(QPen(rim, 1.6));
    // Three discs stacked, the top one lit.
    for (int i = 2; i >= 0; --i) {
        // From the bottom disc (y = 21) up to the top one (y = 6), so each covers the edge of the
        // one below.
        const double y = 6 + i * 7.5;
        // Hides the int parameter of the same name until the end of the loop body.
        QPainterPath side;
        side.moveTo(5, y + 3);
        side.lineTo(5, y + 9);
        // Starts at the left end and runs counter-clockwise through the bottom to the right end,
        // giving the rounded lower edge.
        side.arcTo(QRectF(5, y + 5.5, 22, 7), 180, 180);
        side.lineTo(27, y + 3);
        side.closeSubpath();
        p.setBrush(body);
        p.drawPath(side);
        p.setBrush(i == 0 ? top : body.lighter(125));
        p.drawEllipse(QRectF(5, y - 0.5, 22, 7));
    }
    return pm;
}

QPixmap testPixmap(int side)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 32.0, side / 32.0);
    // A sheet with a folded corner, three lines and a green tick.
    QPainterPath sheet;
    sheet.moveTo(6, 3);
    sheet.lineTo(20, 3);
    sheet.lineTo(26, 9);
    sheet.lineTo(26, 29);
    sheet.lineTo(6, 29);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1.4));
    p.setBrush(QColor(255, 255, 250));
    p.drawPath(sheet);
    p.setBrush(QColor(220, 220, 210));
    p.drawPolygon(QPolygonF({QPointF(20, 3), QPointF(20, 9), QPointF(26, 9)}));
    p.setPen(QPen(QColor(120, 120, 120), 1.6));
    // The lines begin at x = 15 because the tick takes up x = 8 to 14.
    for (int y = 13; y <= 25; y += 4)
        p.drawLine(QPointF(15, y), QPointF(23, y));
    p.setPen(QPen(QColor(20, 150, 40), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(10.5, 20), QPointF(14, 13)}));
    return pm;
}

QIcon drawn(QPixmap (*paint)(int))
{
    QIcon icon;
    for (int side : {16, 20, 24, 32, 48})
        icon.addPixmap(paint(side));
    return icon;
}

}  // namespace

QIcon stationIcon(const QString &name)
{
    if (name == QLatin1String("1")) {
        // Built on first use rather than at load time, since a QPixmap needs the application
        // object to exist.
        static const QIcon bank = drawn(bankPixmap);
        return bank;
    }
    if (name == QLatin1String("2")) {
        static const QIcon test = drawn(testPixmap);
        return test;
    }
    return forms::qt::defaultIcon(name);
}

}  // namespace orbita::app
