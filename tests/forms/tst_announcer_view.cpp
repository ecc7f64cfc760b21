// What the renderer hands Qt's accessibility bridge, offscreen. A form's
// announcements are said once each by its window's live region, a
// notification; a message box is an alert with its message; the password
// guard hands the text events of a password box on (to a recording handler
// installed before it, where the bridge would be) with its length only.
// Offscreen, Qt makes no accessibility events and hands none on: the events
// are given to the guard here, and the real ones are heard on the
// accessibility bus in tests/a11y/atspi_events.sh.

#include "forms/message_box.h"
#include "forms/qt/announcer.h"
#include "forms/qt/form_view.h"
#include "forms/qt/password_guard.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;

namespace {

struct Heard {
    QAccessible::Event type;
    QObject *object;
    QString inserted, removed;  // text events
};
QList<Heard> heard;

void record(QAccessibleEvent *e)
{
    Heard h{e->type(), e->object(), {}, {}};
    if (e->type() == QAccessible::TextInserted)
        h.inserted = static_cast<QAccessibleTextInsertEvent *>(e)->textInserted();
    else if (e->type() == QAccessible::TextRemoved)
        h.removed = static_cast<QAccessibleTextRemoveEvent *>(e)->textRemoved();
    else if (e->type() == QAccessible::TextUpdated) {
        h.inserted = static_cast<QAccessibleTextUpdateEvent *>(e)->textInserted();
        h.removed = static_cast<QAccessibleTextUpdateEvent *>(e)->textRemoved();
    }
    heard << h;
}

// A login-like window: a password box, a plain box, and a button whose
// click announces what the case asks.
class Login : public Form {
public:
    Login() : Form(QStringLiteral("Login"))
    {
        move(0, 0, 6000, 3000);
        auto &password = add<TextBox>(QStringLiteral("txtPassword"));
        password.setPasswordChar(QLatin1Char('*'));
        password.move(120, 120, 3000, 360);
        add<TextBox>(QStringLiteral("txtName")).move(120, 600, 3000, 360);
        add<Button>(QStringLiteral("cmdSay")).move(120, 1200, 1500, 400);
    }
    QStringList toSay;

protected:
    void onClick(Control &c) override
    {
        if (c.is(QStringLiteral("cmdSay")))
            for (const QString &t : toSay)
                announce(t);
    }
};

LiveRegion *regionOf(const FormView &view) { return view.findChild<LiveRegion *>(); }

}  // namespace

class TestAnnouncerView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QAccessible::installUpdateHandler(record); }
    void init() { heard.clear(); }

    // Each click's announcements are said once, joined into one utterance;
    // showing the window says nothing, nor a click that announces nothing.
    void liveRegionSaysEachOnce_data()
    {
        QTest::addColumn<QStringList>("toSay");
        QTest::addColumn<QString>("said");
        QTest::newRow("one") << QStringList{"Верный ответ"} << "Верный ответ";
        QTest::newRow("two at once") << QStringList{"Время на задание истекло", "НЕверный ответ"}
                                     << "Время на задание истекло. НЕверный ответ";
        QTest::newRow("a sentence ended") << QStringList{"Готово.", "Дальше"} << "Готово. Дальше";
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("blanks only") << QStringList{"  "} << "";
    }
    void liveRegionSaysEachOnce()
    {
        QFETCH(QStringList, toSay);
        QFETCH(QString, said);
        Login form;
        form.load();
        form.show();
        FormView view(form);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        LiveRegion *region = regionOf(view);
        QVERIFY(region);
        QCOMPARE(region->utterances(), 0);

        form.toSay = toSay;
        qobject_cast<QAbstractButton *>(view.widgetOf(ControlRef(QStringLiteral("cmdSay"))))->click();
        QCOMPARE(region->utterances(), said.isEmpty() ? 0 : 1);
        QCOMPARE(region->text(), said);
        QVERIFY(region->isHidden());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(region);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Notification);
        QCOMPARE(iface->text(QAccessible::Name), said);

        // A sync with nothing new says nothing again.
        view.sync();
        QCOMPARE(region->utterances(), said.isEmpty() ? 0 : 1);
    }

    // The form keeps its latest announcements, numbered on.
    void announcementsKept()
    {
        Login form;
        for (int i = 1; i <= int(Form::KeptAnnouncements) + 5; ++i)
            form.announce(QStringLiteral("  %1  раз ").arg(i));
        QCOMPARE(form.announcements().size(), Form::KeptAnnouncements);
        QCOMPARE(form.lastAnnouncement(), std::uint64_t(Form::KeptAnnouncements + 5));
        QCOMPARE(form.announcements().back().text, QStringLiteral("%1 раз").arg(Form::KeptAnnouncements + 5));
        QCOMPARE(form.announcements().front().serial, std::uint64_t(6));
    }

    void messageBoxIsAnAlert()
    {
        MessageBox box(QStringLiteral("Повторная попытка\r\rВы действительно хотите повторить тестирование?"),
                       msgbox::YesNo | msgbox::Critical, QStringLiteral("Тестирование"));
        box.load();
        FormView view(box);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Тестирование"));
        // The message is read from the label inside, once.
        QVERIFY(iface->text(QAccessible::Description).isEmpty());
        QAccessibleInterface *message =
            QAccessible::queryAccessibleInterface(view.widgetOf(ControlRef(QStringLiteral("lblMessage"))));
        QVERIFY(message);
        QVERIFY(message->text(QAccessible::Name).contains(QStringLiteral("Вы действительно хотите повторить тестирование?")));

        Login plain;
        FormView other(plain);
        QVERIFY(QAccessible::queryAccessibleInterface(&other)->role() != QAccessible::AlertMessage);
    }

    // The text events of a box that hides its text go on with "*" for each
    // character (nothing when it echoes nothing), positions kept; a box that
    // shows its text passes them on unchanged.
    void passwordLeavesAsItsLength_data()
    {
        QTest::addColumn<int>("echo");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("removed");
        QTest::newRow("password") << int(QLineEdit::Password) << "*****" << "****";
        QTest::newRow("password, echo on edit") << int(QLineEdit::PasswordEchoOnEdit) << "*****" << "****";
        QTest::newRow("no echo") << int(QLineEdit::NoEcho) << "" << "";
        QTest::newRow("shown") << int(QLineEdit::Normal) << "Kq7Zw" << "Kq7Z";
    }
    void passwordLeavesAsItsLength()
    {
        QFETCH(int, echo);
        QFETCH(QString, inserted);
        QFETCH(QString, removed);
        Login form;
        FormView view(form);  // installs the guard
        auto *edit = qobject_cast<QLineEdit *>(view.widgetOf(ControlRef(QStringLiteral("txtPassword"))));
        QVERIFY(edit);
        edit->setEchoMode(QLineEdit::EchoMode(echo));
        heard.clear();

        QAccessibleTextInsertEvent insert(edit, 1, QStringLiteral("Kq7Zw"));
        insert.setCursorPosition(6);
        guardAccessibilityEvent(&insert);
        QAccessibleTextRemoveEvent remove(edit, 2, QStringLiteral("Kq7Z"));
        guardAccessibilityEvent(&remove);
        QAccessibleTextUpdateEvent update(edit, 0, QStringLiteral("Kq7Z"), QStringLiteral("Kq7Zw"));
        guardAccessibilityEvent(&update);
        QAccessibleEvent focus(edit, QAccessible::Focus);
        guardAccessibilityEvent(&focus);

        QCOMPARE(heard.size(), 4);
        QCOMPARE(heard[0].type, QAccessible::TextInserted);
        QCOMPARE(heard[0].inserted, inserted);
        QCOMPARE(heard[1].type, QAccessible::TextRemoved);
        QCOMPARE(heard[1].removed, removed);
        QCOMPARE(heard[2].type, QAccessible::TextUpdated);
        QCOMPARE(heard[2].inserted, inserted);
        QCOMPARE(heard[2].removed, removed);
        QCOMPARE(heard[3].type, QAccessible::Focus);
        for (const Heard &h : heard)
            QCOMPARE(h.object, edit);
    }
};

QTEST_MAIN(TestAnnouncerView)
#include "tst_announcer_view.moc"
