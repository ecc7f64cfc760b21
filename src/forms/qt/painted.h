#pragma once
// Widgets that paint a control of the model themselves: shapes, picture
// boxes (background, picture, border and the drawing operations) and images.

#include "forms/controls.h"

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

class ImageWidget final : public PaintedWidget {
public:
    using PaintedWidget::PaintedWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

}  // namespace orbita::forms::qt
