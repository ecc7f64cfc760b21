#pragma once
// Keys sent to real widgets in the view tests.

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace orbita::test {

// Sends a key as the user would: to the focused widget of the window, once
// the window is active.
inline void pressKey(QWidget *window, Qt::Key key)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("the window did not become active");
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && (focus == window || window->isAncestorOf(focus)) ? focus : window, key);
}

}  // namespace orbita::test
