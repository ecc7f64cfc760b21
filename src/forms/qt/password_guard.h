#pragma once
// The text of a password box never leaves the station through the
// accessibility bridge. Qt's line edit reports every change of its text to
// the bridge, typed characters and the whole text replaced, whatever its
// echo mode; AT-SPI then sends them on the session's accessibility bus to
// any listener. The guard stands between the two: a text event of a line
// edit that does not echo its text goes on with as many "*" as the text it
// carries had characters (nothing for one that echoes nothing), so that a
// screen reader tells the length and no more. Other events pass unchanged.

class QAccessibleEvent;

namespace orbita::forms::qt {

// Installs the guard once per process, in front of the update handler
// installed before it (if any).
void installPasswordGuard();

// The guard itself, as Qt calls it for each event once accessibility is
// active (tests hand it events directly: offscreen, Qt makes none).
void guardAccessibilityEvent(QAccessibleEvent *event);

}  // namespace orbita::forms::qt
