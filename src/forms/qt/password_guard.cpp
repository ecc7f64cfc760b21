#include "forms/qt/password_guard.h"

#include <QAccessible>
#include <QLineEdit>

namespace orbita::forms::qt {

namespace {

QAccessible::UpdateHandler previousHandler = nullptr;

// Hands the event on as Qt would without the guard: to the handler installed
// before, else to the platform's bridge, which updateAccessibility reaches
// only while no handler is installed (the handlers installed are put back
// as they were).
void forward(QAccessibleEvent *event)
{
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(installed);
}

// A line edit whose text is not shown as typed, or nullptr.
QLineEdit *hidingEdit(const QAccessibleEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(event->object());
    return edit && edit->echoMode() != QLineEdit::Normal ? edit : nullptr;
}

QString masked(const QLineEdit *edit, const QString &text)
{
    if (edit->echoMode() == QLineEdit::NoEcho)
        return {};
    return QString(text.size(), QLatin1Char('*'));
}

}  // namespace

void guardAccessibilityEvent(QAccessibleEvent *event)
{
    QLineEdit *edit = hidingEdit(event);
    if (!edit) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *e = static_cast<const QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent safe(edit, e->changePosition(), masked(edit, e->textInserted()));
        safe.setCursorPosition(e->cursorPosition());
        forward(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *e = static_cast<const QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent safe(edit, e->changePosition(), masked(edit, e->textRemoved()));
        safe.setCursorPosition(e->cursorPosition());
        forward(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *e = static_cast<const QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent safe(edit, e->changePosition(), masked(edit, e->textRemoved()),
                                        masked(edit, e->textInserted()));
        safe.setCursorPosition(e->cursorPosition());
        forward(&safe);
        return;
    }
    default:
        forward(event);
        return;
    }
}

void installPasswordGuard()
{
    static const bool installed = [] {
        previousHandler = QAccessible::installUpdateHandler(guardAccessibilityEvent);
        return true;
    }();
    (void)installed;
}

}  // namespace orbita::forms::qt
