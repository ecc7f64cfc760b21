#pragma once
// Widgets that paint a control of the model themselves: shapes, picture
// boxes (background, picture, border and the drawing operations), images
// and labels. The widgets a screen reader meets carry Q_OBJECT: the
// accessibility factory (accessibility.h) knows them by their class names.

#include "forms/controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace orbita::forms::qt {

class PaintedWidget : public QWidget {
public:
    PaintedWidget(Control *control, QWidget *parent);
    // The control is gone: paint nothing more.
    void detach() { control_ = nullptr; }
    Control *control() const { return control_; }

protected:
    double dpiX() const { return logicalDpiX(); }
    double dpiY() const { return logicalDpiY(); }
    // The picture of bytes, decoded once per distinct content.
    const QPixmap &pixmapOf(const QByteArray &bytes);
    Control *control_;

private:
    QByteArray pictureBytes_;
    QPixmap pixmap_;
};

class ShapeWidget final : public PaintedWidget {
public:
    using PaintedWidget::PaintedWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

class PictureWidget final : public PaintedWidget {
    Q_OBJECT

public:
    using PaintedWidget::PaintedWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

// An image field: the picture stretched to the field, zoomed into it
// keeping its proportions (from the top left corner), or at its own size
// cut at the field's edge, as the image's stretch and size mode say. A
// picture that does not decode leaves the field empty.
class ImageWidget final : public PaintedWidget {
    Q_OBJECT

public:
    using PaintedWidget::PaintedWidget;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The picture scaled for the field, kept while neither changes.
    QPixmap scaled_;
    qint64 scaledKey_ = 0;
    QSize scaledSize_;
};

// A label. It lays its text out at the width the model measured it with
// (the control's width in twips, unrounded), so that a label that sized
// itself shows every line of its text: the widget's width in whole pixels
// could break a line earlier than the measurement did. A border is a
// sunken panel one pixel wide inside the label.
class LabelWidget final : public QLabel {
    Q_OBJECT

public:
    LabelWidget(Control *control, QWidget *parent);
    void detach() { control_ = nullptr; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Control *control_;
};

// The colour behind a control's text: its own back colour when it is
// opaque, else what it stands on (a filled shape beneath it in the same
// container, the container, the window).
QColor backgroundBehind(const Control &c, const QPalette &palette);

// The keyboard focus, drawn so that it is seen at a glance: a frame two
// pixels wide in black or white, whichever stands out from back.
void drawFocusFrame(QPainter &p, const QRect &r, const QColor &back);

// A push button that shows its focus with that frame.
class ButtonWidget final : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *ev) override;
};

// A check box drawn large and plain: a white box with a dark border one and
// a half times the style's size (as far as the control's height allows), a
// bold tick, the focus frame around the box. The whole control answers a
// click, not only the box.
class CheckWidget final : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *ev) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// A borderless frame; one that takes the focus (a numbered circle) shows it
// with the focus frame.
class FrameWidget final : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *ev) override;
};

}  // namespace orbita::forms::qt
