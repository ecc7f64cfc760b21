#pragma once
// Widgets that paint a control of the model themselves: shapes, picture
// boxes (background, picture, border and the drawing operations), images
// and labels.

#include "forms/controls.h"

#include <QLabel>
#include <QPixmap>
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
public:
    LabelWidget(Control *control, QWidget *parent);
    void detach() { control_ = nullptr; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Control *control_;
};

}  // namespace orbita::forms::qt
