#include "forms/qt/announcer.h"

#include "forms/form.h"
#include "forms/qt/form_view.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace orbita::forms::qt {

namespace {

class LiveRegionAccessible final : public QAccessibleWidget {
public:
    explicit LiveRegionAccessible(LiveRegion *region) : QAccessibleWidget(region, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const LiveRegion *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// A message box: an alert named by its title. Its message is the label
// inside, which a screen reader reads with the alert (a description too
// would have it read twice).
class AlertAccessible final : public QAccessibleWidget {
public:
    explicit AlertAccessible(FormView *view) : QAccessibleWidget(view, QAccessible::AlertMessage) {}
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String(LiveRegion::staticMetaObject.className()))
        return new LiveRegionAccessible(static_cast<LiveRegion *>(object));
    if (className == QLatin1String(FormView::staticMetaObject.className())) {
        auto *view = static_cast<FormView *>(object);
        if (view->form() && !view->form()->alertText().isEmpty())
            return new AlertAccessible(view);
    }
    return nullptr;
}

// Joins announcements into one utterance: a text that does not end a
// sentence gets a full stop before the next.
QString joined(const QString &said, const QString &next)
{
    if (said.isEmpty())
        return next;
    const QChar last = said.back();
    const bool ended = last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?');
    return said + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + next;
}

}  // namespace

void installAnnouncer()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

LiveRegion::LiveRegion(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("liveRegion"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 1, 1);
    lower();
    // Hidden, so that showing the window says nothing (nor again what was
    // said before).
    hide();
}

void LiveRegion::say(const QString &text)
{
    text_ = text;
    ++utterances_;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // Told shown and hidden again: the bridge tells a notification that
    // became showing, which a screen reader reads out by its name. The
    // widget itself stays hidden, so that showing the window says nothing.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent hidden(this, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
}

void LiveRegion::follow(const Form &form)
{
    if (form.lastAnnouncement() <= said_)
        return;
    QString utterance;
    for (const Announcement &a : form.announcements()) {
        if (a.serial > said_)
            utterance = joined(utterance, a.text);
    }
    said_ = form.lastAnnouncement();
    say(utterance);
}

}  // namespace orbita::forms::qt
