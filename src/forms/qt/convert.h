#pragma once
// Conversions between the window models' units and Qt's: twips and pixels,
// &H00BBGGRR colours and QColor, model fonts and QFont, Qt keys and the
// windows' key codes, mouse pointers and cursors.

#include "forms/types.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPalette>
#include <QRect>

namespace orbita::forms::qt {

// Pixels for twips at a resolution in dots per logical inch (1440 twips an
// inch), rounded to the nearest pixel (halves away from zero).
int twipsToPixels(double twips, double dpi);
double pixelsToTwips(double pixels, double dpi);
// A rectangle in twips as pixels: each edge is converted on its own, so that
// controls that touch in twips touch on screen.
QRect twipsToPixels(double left, double top, double width, double height, double dpiX, double dpiY);

// &H00BBGGRR (red in the low byte) as a QColor; a system colour comes from
// the palette, and a number above &H00FFFFFF that is no system colour is
// clipped to white.
QColor toQColor(Color c, const QPalette &palette);
QColor toQColor(Color c);  // with the application's palette
// A QColor as &H00BBGGRR (alpha dropped).
Color fromQColor(const QColor &c);

// The contrast ratio of two colours as the accessibility guidelines define
// it (1 to 21, from their relative luminances).
double contrastRatio(const QColor &a, const QColor &b);
// Text at least this much apart from its background reads without effort.
inline constexpr double ReadableContrast = 4.5;
// The text colour shown on back: fore itself when it reads well there,
// else black or white, whichever stands further apart from back.
QColor readableOn(const QColor &fore, const QColor &back);
// Black or white, whichever stands further apart from back (focus frames).
QColor contrastingInk(const QColor &back);
// Text of a disabled control reads as disabled and still reads: at least
// this much apart from its background.
inline constexpr double DisabledContrast = 3.0;
// The disabled ink shown on back: grey itself when it stands DisabledContrast
// apart from back, else grey moved toward black or white until it does.
QColor disabledInkOn(const QColor &grey, const QColor &back);

// A model font as a QFont: an unknown name falls back to a font that
// exists, a size of 0 or less is 8.25 points, one above 2048 is 2048.
QFont toQFont(const Font &f);

// The windows' key code of a Qt key (0 when it has none).
int keyCodeOf(int qtKey);
// The Qt key a windows key code is sent as (Qt::Key_unknown when there is
// none); Tab with Shift is Backtab.
int qtKeyOf(int keyCode, int shiftMask);
// The character a key types whatever text its event carries: 13 for Enter,
// 27 for Esc, 8 for Backspace; 0 for the keys whose text decides.
int typedCharOf(int qtKey);
// The shift mask of Qt modifiers.
int shiftMaskOf(Qt::KeyboardModifiers m);
int mouseButtonOf(Qt::MouseButton b);

// The cursor of a mouse pointer; false for the default pointer (inherit).
bool cursorFor(int mousePointer, QCursor *cursor);

// Text as a Qt widget shows it: CR LF and CR become LF.
QString displayText(const QString &s);
// A label caption without access-key marks: "&x" gives x, "&&" gives "&".
QString withoutMnemonics(const QString &s);

}  // namespace orbita::forms::qt
