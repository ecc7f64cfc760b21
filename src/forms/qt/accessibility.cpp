#include "forms/qt/accessibility.h"

#include "forms/qt/form_view.h"
#include "forms/qt/painted.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace orbita::forms::qt {

namespace {

// The widget properties applyAccessible() sets and the interfaces read.
constexpr char RoleProperty[] = "orbitaAccessibleRole";
constexpr char PickProperty[] = "orbitaAccessiblePick";

AccessibleRole roleOf(const QWidget *w)
{
    return AccessibleRole(w->property(RoleProperty).toInt());
}

AccessiblePick pickOf(const QWidget *w)
{
    return AccessiblePick(w->property(PickProperty).toInt());
}

// Pixels within which two tops count as one row of the reading order.
constexpr int RowSlack = 4;

// The child widgets of w a screen reader meets, in their reading order:
// shown ones in rows from the top, each row from the left, then the hidden
// ones in their own order.
QList<QWidget *> readingOrder(const QWidget *w)
{
    QList<QWidget *> shown, hidden;
    for (QObject *o : w->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        if (!child || child->isWindow())
            continue;
        (child->isHidden() ? hidden : shown).append(child);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
    for (qsizetype first = 0; first < shown.size();) {
        qsizetype last = first + 1;
        while (last < shown.size() && shown[last]->y() <= shown[first]->y() + RowSlack)
            ++last;
        std::stable_sort(shown.begin() + first, shown.begin() + last,
                         [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
        first = last;
    }
    return shown + hidden;
}

// A click of the button, or of a numbered circle as the mouse clicks it.
void click(QWidget *w)
{
    if (!w->isEnabled())
        return;
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        b->click();
        return;
    }
    const QPointF local = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

QString withoutMnemonic(QString s)
{
    s.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return s;
}

// The interface of the renderer's own widgets and windows.
class ModelAccessible final : public QAccessibleWidget {
public:
    ModelAccessible(QWidget *w, QAccessible::Role fallback) : QAccessibleWidget(w, fallback), fallback_(fallback) {}

    QAccessible::Role role() const override
    {
        switch (roleOf(widget())) {
        case AccessibleRole::Button: return QAccessible::Button;
        case AccessibleRole::Graphic: return QAccessible::Graphic;
        case AccessibleRole::Heading: return QAccessible::Heading;
        case AccessibleRole::RadioButton: return QAccessible::RadioButton;
        case AccessibleRole::Default: break;
        }
        if (widget()->isWindow())
            return windowRole();
        return fallback_;
    }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !s.isEmpty())
            return s;
        if (auto *l = qobject_cast<const QLabel *>(widget()))
            return l->text();
        if (auto *b = qobject_cast<const QAbstractButton *>(widget()))
            return withoutMnemonic(b->text());
        return s;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        if (auto *b = qobject_cast<const QAbstractButton *>(widget()); b && b->isCheckable()) {
            st.checkable = true;
            st.checked = b->isChecked();
        }
        if (auto *box = qobject_cast<const QCheckBox *>(widget()); box && box->checkState() == Qt::PartiallyChecked)
            st.checkStateMixed = true;
        switch (pickOf(widget())) {
        case AccessiblePick::NotPickable: break;
        case AccessiblePick::NotPicked: st.checkable = true; break;
        case AccessiblePick::Picked:
            st.checkable = true;
            st.checked = true;
            st.pressed = true;
            break;
        }
        return st;
    }

    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto rels = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled) {
            if (auto *l = qobject_cast<const QLabel *>(widget()); l && l->buddy()) {
                if (QAccessibleInterface *buddy = QAccessible::queryAccessibleInterface(l->buddy()))
                    rels.append({buddy, QAccessible::Labelled});
            }
        }
        return rels;
    }

    // A button, graphic or radio button is one thing to the reader.
    int childCount() const override { return leaf() ? 0 : int(readingOrder(widget()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (leaf())
            return nullptr;
        const QList<QWidget *> children = readingOrder(widget());
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (leaf() || !child)
            return -1;
        return int(readingOrder(widget()).indexOf(qobject_cast<QWidget *>(child->object())));
    }

    // A check box or a button that stays down toggles, every other pressable
    // thing is pressed; either is a click of the control.
    QString clickAction() const
    {
        auto *b = qobject_cast<const QAbstractButton *>(widget());
        return b && b->isCheckable() ? toggleAction() : pressAction();
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(clickAction());
        return names;
    }
    void doAction(const QString &name) override
    {
        if (name != clickAction() || !pressable()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // The click comes once the bridge has answered: a click that opens a
        // window (a message box, the review) runs that window's loop, and
        // the screen reader waiting for its answer would wait as long.
        QWidget *w = widget();
        QMetaObject::invokeMethod(w, [w] { click(w); }, Qt::QueuedConnection);
    }

private:
    // The windows that cover the screen (the library, the testing and
    // review windows) are frames; a window shown over another, modally, or
    // made as a dialog, a dialog.
    QAccessible::Role windowRole() const
    {
        const QWidget *w = widget();
        if (w->isFullScreen() || w->isMaximized() || (w->windowFlags() & Qt::FramelessWindowHint))
            return QAccessible::Window;
        const bool dialog = w->windowType() == Qt::Dialog || w->windowType() == Qt::Tool ||
                            w->windowModality() != Qt::NonModal || w->isModal();
        return dialog ? QAccessible::Dialog : QAccessible::Window;
    }
    bool leaf() const
    {
        const AccessibleRole r = roleOf(widget());
        return r == AccessibleRole::Button || r == AccessibleRole::Graphic || r == AccessibleRole::RadioButton ||
               qobject_cast<const QAbstractButton *>(widget());
    }
    bool pressable() const
    {
        const AccessibleRole r = roleOf(widget());
        return widget()->isEnabled() &&
               (r == AccessibleRole::Button || r == AccessibleRole::RadioButton ||
                qobject_cast<const QAbstractButton *>(widget()));
    }

    const QAccessible::Role fallback_;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    const auto is = [&](const QMetaObject &mo) { return className == QLatin1String(mo.className()); };
    if (is(FormView::staticMetaObject))
        return new ModelAccessible(w, QAccessible::Window);
    if (is(LabelWidget::staticMetaObject))
        return new ModelAccessible(w, QAccessible::StaticText);
    if (is(PictureWidget::staticMetaObject))
        return new ModelAccessible(w, QAccessible::Pane);
    if (is(ImageWidget::staticMetaObject))
        return new ModelAccessible(w, QAccessible::Graphic);
    if (is(FrameWidget::staticMetaObject))
        return new ModelAccessible(w, QAccessible::Grouping);
    if (is(ButtonWidget::staticMetaObject))
        return new ModelAccessible(w, QAccessible::Button);
    if (is(CheckWidget::staticMetaObject))
        return new ModelAccessible(w, QAccessible::CheckBox);
    return nullptr;
}

}  // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void applyAccessible(QWidget *w, const Control &c, const QString &name)
{
    if (roleOf(w) != c.accessibleRole())
        w->setProperty(RoleProperty, int(c.accessibleRole()));
    if (pickOf(w) != c.accessiblePick()) {
        const bool wasPicked = pickOf(w) == AccessiblePick::Picked;
        w->setProperty(PickProperty, int(c.accessiblePick()));
        if (wasPicked != (c.accessiblePick() == AccessiblePick::Picked)) {
            QAccessible::State changed;
            changed.checked = true;
            changed.pressed = true;
            QAccessibleStateChangeEvent ev(w, changed);
            QAccessible::updateAccessibility(&ev);
        }
    }
    if (w->accessibleName() != name)
        w->setAccessibleName(name);
    if (w->accessibleDescription() != c.accessibleDescription())
        w->setAccessibleDescription(c.accessibleDescription());
}

}  // namespace orbita::forms::qt
