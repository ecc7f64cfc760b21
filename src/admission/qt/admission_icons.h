#pragma once
// The icons of the control-mode window's list (its image list): 1
// self-control, a ticked circle; 2 soft control, an open padlock; 3 hard
// control, a closed padlock. Drawn with QPainter.

#include "forms/qt/form_view.h"

#include <QIcon>
#include <QString>

namespace orbita::admission::qt {

// The icon of that name (ST_frm01::iconName(1..3)); a null icon for any other name.
QIcon admissionIcon(const QString &name);

// admissionIcon first, then `fallback` for the names it does not know.
forms::qt::IconProvider withAdmissionIcons(forms::qt::IconProvider fallback = forms::qt::defaultIcon);

}  // namespace orbita::admission::qt
