/*
 * Paints the form's widgets by hand from their control's state at the time of painting: shapes,
 * picture boxes, images, labels and check boxes, plus a focus frame over buttons and frames.
 * Picture bytes go through pixmapOf() to a PictureStore shared by the widgets, which keeps decoded
 * and scaled pixmaps; ImageWidget also holds on to its last scaled one. Lengths in twips become
 * pixels at the widget's logical resolution. backgroundBehind() works out which colour lies under
 * a control, so that label text can be given an ink readable on it.
 */
#include "forms/qt/painted.h"

#include "forms/qt/convert.h"
#include "forms/form.h"
#include "forms/screen.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <qdrawutil.h>

#include <cmath>

namespace orbita::forms::qt {

namespace {

// Pictures decoded and scaled once for all widgets: the items of a run come
// back (a skipped item, the review, items shown by turns) with the same
// pictures in the same fields, and decoding and smoothly scaling a bitmap
// costs more than painting it. Kept to a budget of memory; the least
// recently used go first.
class PictureStore {
public:
    static PictureStore &instance()
    {
        static PictureStore store;
        // A static's initialiser runs once, so the clean-up is registered at the first use and not
        // again. It runs as the application object goes down, while the store itself lives on
        // until the statics are destroyed.
        static const bool emptiedAtExit = [] {
            // Pixmaps outlive no application.
            qAddPostRoutine([] {
                instance().decoded_.clear();
                instance().scaled_.clear();
            });
            return true;
        }();
        Q_UNUSED(emptiedAtExit);
        return store;
    }

    // Keyed by the bytes themselves, so controls with equal pictures share one pixmap. Bytes that
    // cannot be decoded give a null pixmap, which is stored as well and spares a second attempt.
    QPixmap decoded(const QByteArray &bytes)
    {
        if (const QPixmap *hit = decoded_.object(bytes))
            return *hit;
        QPixmap pm;
        pm.loadFromData(bytes);
        // The cache owns the inserted copy and may delete it at once if it exceeds the budget,
        // which is why pm is returned and not the stored pointer. The length of the bytes is added
        // to the cost because the key keeps them in memory.
        decoded_.insert(bytes, new QPixmap(pm), costOf(pm.size()) + int(bytes.size() / 1024));
        return pm;
    }

    QPixmap scaled(const QPixmap &pm, const QSize &target)
    {
        const ScaledKey key{pm.cacheKey(), target};
        if (const QPixmap *hit = scaled_.object(key))
            return *hit;
        // The target already has the proportions wanted, so the scaling need not keep any.
        const QPixmap done = pm.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.insert(key, new QPixmap(done), costOf(target));
        return done;
    }

private:
    // The picture is known by its pixmap's cache key. One decoded again after being dropped has a
    // new key, and its old scaled copies lie unused until they are pushed out.
    struct ScaledKey {
        qint64 picture;
        QSize size;
        bool operator==(const ScaledKey &) const = default;
        friend size_t qHash(const ScaledKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.picture, k.size.width(), k.size.height());
        }
    };
    // Costs in KiB of pixels; 64 MiB for each cache.
    static constexpr int BudgetKiB = 64 * 1024;
    // An 800 by 600 picture costs 1 + 1875 = 1876. The added 1 keeps tiny and null pictures from
    // being free, and the 64-bit product keeps large sizes from overflowing.
    static int costOf(const QSize &size) { return 1 + int(qint64(size.width()) * size.height() * 4 / 1024); }

    QCache<QByteArray, QPixmap> decoded_{BudgetKiB};
    QCache<ScaledKey, QPixmap> scaled_{BudgetKiB};
};

}  // namespace

PaintedWidget::PaintedWidget(Control *control, QWidget *parent) : QWidget(parent), control_(control) {}

// The reference is to the widget's own copy and holds until a call with other bytes. That copy
// stays even when the store drops its own.
const QPixmap &PaintedWidget::pixmapOf(const QByteArray &bytes)
{
    if (bytes != pictureBytes_) {
        pictureBytes_ = bytes;
        pixmap_ = bytes.isEmpty() ? QPixmap() : PictureStore::instance().decoded(bytes);
    }
    return pixmap_;
}

namespace {

// Style 1 and unknown numbers fill nothing.
Qt::BrushStyle brushOfFillStyle(int fillStyle)
{
    switch (fillStyle) {
    case 0: return Qt::SolidPattern;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::BDiagPattern;
    case 5: return Qt::FDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

// Style 1 and unknown numbers give a solid line.
Qt::PenStyle penOfBorderStyle(int borderStyle)
{
    switch (borderStyle) {
    case 0: return Qt::NoPen;
    case 2: return Qt::DashLine;
    case 3: return Qt::DotLine;
    case 4: return Qt::DashDotLine;
    case 5: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

}  // namespace

// Painted in two layers over the same outline: the opaque background first, then fill and border.
// The gaps of a hatched fill therefore show the back colour.
void ShapeWidget::paintEvent(QPaintEvent *)
{
    if (!control_)
        return;
    const auto &s = static_cast<const Shape &>(*control_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, s.shape() == Shape::Oval || s.shape() == Shape::Circle ||
                                                s.shape() == Shape::RoundedRectangle || s.shape() == Shape::RoundedSquare);
    const int bw = s.borderStyle() == 0 ? 0 : s.borderWidth();
    QRectF r = QRectF(rect());
    // A 200 by 100 widget gets a square of side 100 in its middle, from x 50 to 150.
    if (s.shape() == Shape::Square || s.shape() == Shape::Circle || s.shape() == Shape::RoundedSquare) {
        const double side = std::min(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    }
    // The border lies inside the shape's rectangle.
    r.adjust(bw / 2.0, bw / 2.0, -bw / 2.0, -bw / 2.0);
    const auto draw = [&](const QPen &pen, const QBrush &brush) {
        p.setPen(pen);
        p.setBrush(brush);
        switch (s.shape()) {
        case Shape::Oval:
        case Shape::Circle: p.drawEllipse(r); break;
        case Shape::RoundedRectangle:
        case Shape::RoundedSquare: p.drawRoundedRect(r, std::min(r.width(), r.height()) / 6, std::min(r.width(), r.height()) / 6); break;
        default: p.drawRect(r);
        }
    };
    if (s.backStyle() == BackStyle::Opaque)
        draw(Qt::NoPen, toQColor(s.backColor(), palette()));
    const Qt::BrushStyle fill = brushOfFillStyle(s.fillStyle());
    QPen pen(toQColor(s.borderColor(), palette()), std::max(bw, 1), penOfBorderStyle(s.borderStyle()));
    // A Qt pen of width 0 would still draw a hairline, so having no border takes Qt::NoPen.
    if (bw == 0)
        pen = Qt::NoPen;
    draw(pen, fill == Qt::NoBrush ? QBrush() : QBrush(toQColor(s.fillColor(), palette()), fill));
}

void PictureWidget::paintEvent(QPaintEvent *)
{
    if (!control_)
        return;
    const auto &pb = static_cast<const PictureBox &>(*control_);
    QPainter p(this);
    p.fillRect(rect(), toQColor(pb.backColor(), palette()));
    // The same inset serves all four sides; the sunken edge drawn in it is at most 2 pixels thick.
    const int inset = twipsToPixels(pb.innerLeft(), dpiX());
    if (inset > 0)
        qDrawShadePanel(&p, rect(), palette(), true, std::min(inset, 2));
    // Moved before clipping: the clip rectangle is then counted from the inner corner, as are the
    // picture and the drawing, and nothing runs over the edge.
    p.translate(inset, inset);
    p.setClipRect(QRect(0, 0, width() - 2 * inset, height() - 2 * inset));
    const QPixmap &pm = pixmapOf(pb.picture());
    if (!pm.isNull())
        p.drawPixmap(0, 0, pm);
    const auto px = [&](double twips) { return twipsToPixels(twips, dpiX()); };
    const auto py = [&](double twips) { return twipsToPixels(twips, dpiY()); };
    // Replayed in the order given, so later operations cover earlier ones.
    for (const DrawOp &op : pb.drawing()) {
        const QColor color = toQColor(op.color, palette());
        switch (op.type) {
        case DrawOp::Line:
            p.setPen(QPen(color, op.drawWidth));
            p.drawLine(px(op.x1), py(op.y1), px(op.x2), py(op.y2));
            break;
        case DrawOp::Box:
            p.setPen(QPen(color, op.drawWidth));
            p.setBrush(Qt::NoBrush);
            // normalized() allows the two corners to come in either order.
            p.drawRect(QRect(QPoint(px(op.x1), py(op.y1)), QPoint(px(op.x2), py(op.y2))).normalized());
            break;
        case DrawOp::FilledBox:
            p.fillRect(QRect(QPoint(px(op.x1), py(op.y1)), QPoint(px(op.x2), py(op.y2))).normalized(),
                       toQColor(op.fillColor, palette()));
            break;
        case DrawOp::Circle: {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(color, op.drawWidth));
            p.setBrush(op.filled ? QBrush(toQColor(op.fillColor, palette())) : QBrush());
            const QPointF centre(px(op.x1), py(op.y1));
            // The radius is converted for each axis on its own; 720 twips at 96 dpi are 48 pixels.
            p.drawEllipse(centre, op.radius * dpiX() / 1440.0, op.radius * dpiY() / 1440.0);
            // Switched off again so that the lines and boxes that follow keep hard edges.
            p.setRenderHint(QPainter::Antialiasing, false);
            break;
        }
        case DrawOp::Arc: {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(color, op.drawWidth, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // The radius given is the longer one of the ellipse.
            const double rx = op.aspect > 1 ? op.radius / op.aspect : op.radius;
            // Radius 1000 with aspect 2 gives 500 across and 1000 down; with aspect 0.5 it gives
            // 1000 across and 500 down.
            const double ry = op.aspect > 1 ? op.radius : op.radius * op.aspect;
            const QPointF centre(px(op.x1), py(op.y1));
            const QRectF box(centre.x() - rx * dpiX() / 1440.0, centre.y() - ry * dpiY() / 1440.0,
                             2 * rx * dpiX() / 1440.0, 2 * ry * dpiY() / 1440.0);
            // Angles are in radians, and an end at or before the start goes on past the full turn:
            // from 3π/2 to π/2 is -π, made π. Equal angles give the whole ellipse.
            double span = op.endAngle - op.startAngle;
            if (span <= 0)
                span += 2 * M_PI;
            // drawArc() counts in sixteenths of a degree, so a full turn is 5760.
            constexpr double sixteenthsPerRadian = 16 * 180 / M_PI;
            p.drawArc(box, int(std::lround(op.startAngle * sixteenthsPerRadian)),
                      int(std::lround(span * sixteenthsPerRadian)));
            p.setRenderHint(QPainter::Antialiasing, false);
            break;
        }
        case DrawOp::Text: {
            const QFont f = toQFont(op.font);
            p.setFont(f);
            p.setPen(color);
            const QFontMetricsF fm(f, this);
            // drawText() places the baseline, while the operation gives the top of the text; the
            // ascent is the distance between them.
            double y = py(op.y1) + fm.ascent();
            for (const QString &line : displayText(op.text).split(QLatin1Char('\n'))) {
                p.drawText(QPointF(px(op.x1), y), line);
                y += fm.height();
            }
            break;
        }
        }
    }
}

void ImageWidget::paintEvent(QPaintEvent *)
{
    if (!control_)
        return;
    const auto &img = static_cast<const Image &>(*control_);
    QPainter p(this);
    if (img.backStyle() == BackStyle::Opaque)
        p.fillRect(rect(), toQColor(img.backColor(), palette()));
    const QPixmap &pm = pixmapOf(img.picture());
    if (!pm.isNull() && !rect().isEmpty()) {
        // Without stretch the size mode is not looked at and the picture is clipped.
        const Image::SizeMode mode = img.stretch() ? img.sizeMode() : Image::Clip;
        if (mode == Image::Clip) {
            // At its own size from the top left corner, cut at the edges.
            p.drawPixmap(0, 0, pm);
        } else {
            QSize target = size();
            // A 400 by 200 picture in a 100 by 100 field becomes 100 by 50.
            if (mode == Image::Zoom)
                target = pm.size().scaled(size(), Qt::KeepAspectRatio);
            // A very flat picture can lose a side to rounding: 1000 by 2 in a field of 100 by 100
            // comes to 100 by 0.
            if (target.isEmpty())
                target = QSize(1, 1);
            // Scaled once for the field's size, not on every paint.
            if (scaledKey_ != pm.cacheKey() || scaledSize_ != target) {
                scaledKey_ = pm.cacheKey();
                scaledSize_ = target;
                // A picture already of the right size is used as it is and takes no room in the
                // store.
                scaled_ = target == pm.size() ? pm : PictureStore::instance().scaled(pm, target);
            }
            // From the field's top left corner, beside its box or circle.
            p.drawPixmap(0, 0, scaled_);
        }
    }
    if (img.borderStyle() == 1) {
        p.setPen(palette().color(QPalette::WindowText));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
        // made smaller to stay visible on the right and at the bottom.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus())
        drawFocusFrame(p, rect(), palette().color(QPalette::Window));
}

LabelWidget::LabelWidget(Control *control, QWidget *parent) : QLabel(parent), control_(control)
{
    // Markup in a caption is shown as typed instead of being interpreted.
    setTextFormat(Qt::PlainText);
}

// QLabel's own painting is not called, so border, ink and line breaks are decided here.
void LabelWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The text keeps the top it was measured at; across it stands clear of
    // the border.
    const bool bordered = frameStyle() != QFrame::NoFrame;
    const int inset = bordered ? 1 : 0;
    if (bordered)
        qDrawShadePanel(&p, rect(), palette(), true, 1);
    const QString shown = text();
    // Comes after the border, so an empty label with a border still shows it.
    if (shown.isEmpty())
        return;
    p.setFont(font());
    // A live text stays readable on whatever it stands on.
    QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    if (isEnabled() && control_)
        ink = readableOn(ink, backgroundBehind(*control_, palette()));
    p.setPen(ink);
    QRectF box = QRectF(rect()).adjusted(inset, 0, -inset, 0);
    if (wordWrap() && control_) {
        // The width the text was measured at, so that the lines break where
        // the model's measurement broke them.
        box.setWidth(control_->width() * logicalDpiX() / TwipsPerInch);
    }
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    p.drawText(box, flags, shown);
}

}  // namespace orbita::forms::qt

namespace orbita::forms::qt {

// Looks from the nearest layer outwards: the control's own opaque back, an opaque shape beneath
// it, the containers from the inside out, and last the form. Shapes are left out of the first test
// because their colour may fill less than their rectangle, as in an ellipse.
QColor backgroundBehind(const Control &c, const QPalette &palette)
{
    if (c.backStyle() == BackStyle::Opaque && c.kind() != Kind::Shape)
        return toQColor(c.backColor(), palette);
    const Form &form = c.form();
    // A filled shape behind the control's middle (a circle under its number).
    const double x = c.left() + c.width() / 2, y = c.top() + c.height() / 2;
    const Control *under = nullptr;
    // Siblings are taken from back to front: the search ends at the control itself, and the last
    // match, the one closest beneath it, wins.
    for (const Control *o : form.children(c.container())) {
        if (o == &c)
            break;
        if (o->kind() == Kind::Shape && o->visible() && o->backStyle() == BackStyle::Opaque && x >= o->left() &&
            x <= o->right() && y >= o->top() && y <= o->bottom())
            under = o;
    }
    if (under)
        return toQColor(under->backColor(), palette);
    for (const Control *box = c.container(); box; box = box->container()) {
        // A picture box counts whatever its back style, since PictureWidget fills its whole area
        // in any case.
        if (box->kind() == Kind::PictureBox || box->backStyle() == BackStyle::Opaque)
            return toQColor(box->backColor(), palette);
    }
    return toQColor(form.backColor(), palette);
}

// Saves and restores the painter, so callers keep their pen, brush and smoothing. The ink is
// chosen against back, which should be the colour the frame will stand on.
void drawFocusFrame(QPainter &p, const QRect &r, const QColor &back)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(contrastingInk(back), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on the line: the frame lies inside r.
    p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    p.restore();
}

void ButtonWidget::paintEvent(QPaintEvent *ev)
{
    // The style paints the button first; the frame would be covered otherwise.
    QPushButton::paintEvent(ev);
    if (!hasFocus())
        return;
    QPainter p(this);
    drawFocusFrame(p, rect().adjusted(2, 2, -2, -2), palette().color(QPalette::Button));
}

void CheckWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor back = autoFillBackground() ? palette().color(QPalette::Window)
                                             : palette().color(backgroundRole());
    // 1 at 96 dpi, 1.5 at 144; the fixed pixel sizes below are multiplied by it.
    const double scale = logicalDpiY() / 96.0;
    // The style's box is about 14 pixels at 96 dpi; half as large again,
    // with room for the focus frame around it.
    const int wanted = int(std::lround(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) * 1.5));
    // With a style box of 14 the wish is 21. A widget 20 high and 100 wide allows 16, leaving 2
    // pixels on either side for the focus frame. At 96 dpi it never falls below 10, even in a
    // lower widget.
    const int side = std::max(std::min({wanted, height() - 4, width() - 4}), int(std::lround(10 * scale)));
    const QRect box(2, (height() - side) / 2, side, side);

    const QColor face = isEnabled() ? QColor(255, 255, 255) : QColor(236, 236, 236);
    QColor edge = isEnabled() ? QColor(32, 32, 32) : QColor(118, 118, 118);
    // The box stands out if either its edge or its face has a contrast of 3 with the background;
    // the edge changes colour when both fall short.
    if (contrastRatio(edge, back) < 3 && contrastRatio(face, back) < 3)
        edge = contrastingInk(back);
    const int edgeWidth = std::max(1, int(std::lround(2 * scale)));
    p.fillRect(box, face);
    p.setPen(QPen(edge, edgeWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Drawn in by half the pen's width, so the edge lies inside the box.
    p.drawRect(QRectF(box).adjusted(edgeWidth / 2.0, edgeWidth / 2.0, -edgeWidth / 2.0, -edgeWidth / 2.0));

    const QColor mark = isEnabled() ? QColor(0, 0, 0) : QColor(89, 89, 89);
    if (checkState() == Qt::Checked) {
        p.setRenderHint(QPainter::Antialiasing, true);
        // The stroke grows with the box but is at least 2 pixels: a side of 21 gives 3, a side of
        // 10 gives 2.
        QPen pen(mark, std::max(2.0, side / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QRectF in = QRectF(box).adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
        const QPointF tick[3] = {QPointF(in.left(), in.top() + in.height() * 0.55),
                                 QPointF(in.left() + in.width() * 0.38, in.bottom()),
                                 QPointF(in.right(), in.top())};
        p.drawPolyline(tick, 3);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else if (checkState() == Qt::PartiallyChecked) {
        // A quarter off each side leaves a square half as wide as the box.
        p.fillRect(QRectF(box).adjusted(side * 0.25, side * 0.25, -side * 0.25, -side * 0.25), mark);
    }
    if (!text().isEmpty()) {
        p.setFont(font());
        const QColor fore = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        // A disabled caption keeps its palette colour, without the contrast correction.
        p.setPen(isEnabled() ? readableOn(fore, back) : fore);
        // With a side of 16 the box ends at pixel 17 and the text starts at 23 at 96 dpi, clear of
        // the focus frame.
        const QRect textRect = rect().adjusted(box.right() + int(std::lround(6 * scale)), 0, 0, 0);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    }
    if (hasFocus())
        drawFocusFrame(p, box.adjusted(-2, -2, 2, 2), back);
}

void FrameWidget::paintEvent(QPaintEvent *ev)
{
    // The frame's own border comes first, so the focus frame lies on top of it along the edge.
    QFrame::paintEvent(ev);
    if (!hasFocus())
        return;
    QPainter p(this);
    drawFocusFrame(p, rect(), palette().color(QPalette::Window));
}

}  // namespace orbita::forms::qt
