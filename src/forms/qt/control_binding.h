#pragma once
// One binding per control kind: it makes the widget that shows a control,
// connects the widget's signals to the model's user...() calls, brings what
// is the kind's own (caption, value, text, items, nodes, panels) up to the
// model, and says how the kind takes what every control shares (which
// palette roles show its colours, how a screen reader names it). The
// FormView applies what every control shares (place, size, colours, font,
// visibility, tool tip, pointer). A new control kind is one binding class
// and one row of bindControl() in control_binding.cpp.

#include "forms/controls.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace orbita::forms::qt {

// What a binding needs of the view it works for.
class BindingHost {
public:
    // Runs a user...() call on the model, then brings the widgets up to the
    // model; does nothing while busy().
    virtual void dispatch(const std::function<void()> &userCall) = 0;
    // True while the view brings the widgets up to the model, or once the
    // form is gone: what the widgets signal then is no user's input.
    virtual bool busy() const = 0;
    // Brings the control's widget up to the model now, even when the model
    // did not change (a widget that changed itself on a click).
    virtual void reapply(const Control &c) = 0;
    // Input that reaches obj (a part of the control's widget, e.g. its
    // viewport) is input to the control.
    virtual void own(QObject *obj, const Control &c) = 0;
    // The icon of that name (tree nodes, list items).
    virtual QIcon iconOf(const QString &name) = 0;
    // The view's logical resolution, for widths given in twips.
    virtual double dpiX() const = 0;
    // The object the bindings' connections live with: they end with the view.
    virtual QObject *receiver() = 0;

protected:
    ~BindingHost() = default;
};

class ControlBinding {
public:
    virtual ~ControlBinding() = default;
    ControlBinding(const ControlBinding &) = delete;
    ControlBinding &operator=(const ControlBinding &) = delete;

    QWidget *widget() const { return widget_; }
    // False when the control now needs another kind of widget (a text box
    // that became multi-line): the view makes a new binding.
    virtual bool fits(const Control &) const { return true; }
    // Brings the widget up to what is the control kind's own.
    virtual void apply(Control &c) = 0;
    // The control takes part in the tab order.
    virtual bool tabStop(const Control &) const { return true; }
    // The widget has no click of its own: the view makes a click of a left
    // press and release on it (labels, pictures, frames, status bars).
    virtual bool clickedByView() const { return false; }

    // What a screen reader names the control by: nothing, its caption, or
    // the caption of the label on its left in the same row.
    enum class Naming { None, Caption, LabelBeside };
    virtual Naming naming() const { return Naming::None; }
    // The text is written on the control's back colour and keeps a readable
    // contrast with it.
    virtual bool inkOnBack(const Control &c) const { return c.backStyle() == BackStyle::Opaque; }
    // Sets the palette roles that show the back colour (and any the kind
    // colours otherwise) over the text roles the view has set from fore.
    virtual void colourFace(QPalette &pal, const QColor &back, const QColor &fore) const;
    // An opaque control's widget fills its background with the back colour.
    virtual bool fillsBack() const { return false; }
    // Nothing may be pasted in: only what is typed is taken.
    virtual bool refusesPaste(const Control &) const { return false; }

protected:
    ControlBinding(BindingHost &host, QWidget *widget) : host_(host), widget_(widget) {}

    BindingHost &host_;
    QWidget *const widget_;
};

// The binding of the control, its widget made in parent; nullptr for the
// controls that have no widget (timers, menus).
std::unique_ptr<ControlBinding> bindControl(Control &c, BindingHost &host, QWidget *parent);

}  // namespace orbita::forms::qt
