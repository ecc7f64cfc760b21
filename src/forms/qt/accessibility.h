#pragma once
// What Qt's accessibility bridge (AT-SPI on Linux, read by Orca) tells of
// the renderer's widgets. The renderer's own widgets (labels, pictures,
// images, frames, graphical buttons) and the windows get an interface that
// reads the control's accessible role and picked state from the widget,
// where the applyAccessible() of the FormView put them; the widgets of Qt
// (check boxes, edits, lists) keep Qt's own interfaces.
//
// A container's children are told in their reading order on the screen
// (rows from the top, each from the left), not in their stacking order; a
// button, graphic or radio button has no children of its own (the circle
// and number inside a numbered circle are its look).

#include "forms/controls.h"

class QWidget;

namespace orbita::forms::qt {

// Installs the factory of those interfaces once per process.
void installAccessibility();

// Brings the widget's accessible role, picked state, name and description
// up to the control; name is the one to tell (the control's own or the
// renderer's reading of it). Tells the bridge of a changed picked state.
void applyAccessible(QWidget *w, const Control &c, const QString &name);

}  // namespace orbita::forms::qt
