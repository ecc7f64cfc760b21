#pragma once
// Plays a script action (forms/script.h) as the user's own input to the
// real widgets of a FormView: a click is a mouse press and release on the
// control's widget, typing is one key event a character to the widget with
// the focus, a key press is a key event, ticking a check box clicks it when
// its state differs. The renderer turns that input into the model's calls,
// as it does for a person at the screen.

#include "forms/qt/form_view.h"
#include "forms/script.h"

namespace orbita::forms::qt {

// Plays the action on the view's widgets. Returns false for an action that
// has no widget form (choosing a list item, selecting a tree node, letting
// time pass, closing, mouse-down, test code): the caller plays it on the
// model. Throws FormsError naming the control when it is missing, hidden
// or disabled, or takes no typing.
bool performOnWidgets(FormView &view, const Action &action);

}  // namespace orbita::forms::qt
