// The message catalogue and the error window ORB_ErrS, shown headless.

#include "forms/driver.h"
#include "items/messages.h"
#include "items/orb_errs.h"

#include <QtTest>

using namespace orbita;
using forms::Script;

class TestMessages : public QObject {
    Q_OBJECT

    // Shows a message with a script that first runs `check` on the window
    // and then plays `close`.
    static void show(std::int16_t number, const std::function<void(forms::Form &)> &check, const Script &close)
    {
        forms::ScriptDriver driver(Script().call(check, QStringLiteral("check")).append(close));
        forms::HeadlessModalShower shower(driver);
        forms::ScopedModalShower use(shower);
        items::ShowMessage(number);
        QVERIFY(driver.finished());
        QVERIFY(!items::ORB_ErrS::exists());
    }

private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("31") << 31 << QStringLiteral("Недостаточное количество тестовых заданий");
        QTest::newRow("51") << 51
                            << QStringLiteral("Нарушение информационной целостности БД. \r"
                                              "Выполните операцию диагностики Накопителя ТЗ.");
        QTest::newRow("unknown") << 52 << QString();
        QTest::newRow("zero") << 0 << QString();
    }
    void texts()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(items::MessageText(std::int16_t(number)), text);
    }

    // Message 51 has two lines, the first ending in a blank; the line break
    // is a single carriage return.
    void twoLines()
    {
        const QStringList lines = items::MessageText(51).split(QChar(13));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QLatin1Char(' ')));
        QVERIFY(!items::MessageText(51).contains(QChar(10)));
    }

    // The window as designed, with the text of the message; "Далее" or the
    // close box closes it and the call returns.
    void window_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("close");
        QTest::newRow("31, Далее") << 31 << "click ok";
        QTest::newRow("51, Далее") << 51 << "click ok";
        QTest::newRow("51, Enter") << 51 << "press Enter";
        QTest::newRow("31, close box") << 31 << "close";
    }
    void window()
    {
        QFETCH(int, number);
        QFETCH(QString, close);
        bool checked = false;
        show(std::int16_t(number),
             [&](forms::Form &f) {
                 QCOMPARE(f.name(), QStringLiteral("ORB_ErrS"));
                 auto &w = static_cast<items::ORB_ErrS &>(f);
                 QCOMPARE(w.caption(), QStringLiteral("Орбита ОРБ "));
                 QCOMPARE(w.borderStyle(), forms::BorderStyle::FixedDialog);
                 QVERIFY(!w.minButton());
                 QVERIFY(!w.maxButton());
                 QCOMPARE(w.startUpPosition(), forms::StartUpPosition::CenterScreen);
                 QCOMPARE(w.width(), 5016.0);
                 QVERIFY(w.height() >= 1980.0);
                 QCOMPARE(w.backColor(), items::ORB_ErrS::ActiveTitleBar);
                 QVERIFY(w.visible());

                 const forms::Label &text = w.prichina();
                 QCOMPARE(text.caption(), items::MessageText(std::int16_t(number)));
                 // A screen reader reads the window as an alert with its message.
                 QCOMPARE(w.alertText(), text.caption());
                 QCOMPARE(text.alignment(), forms::Alignment::Center);
                 QVERIFY(text.wordWrap());
                 QVERIFY(text.autoSize());
                 QCOMPARE(text.backStyle(), forms::BackStyle::Transparent);
                 QCOMPARE(text.foreColor(), forms::colors::White);
                 QCOMPARE(text.font().name, QStringLiteral("MS Sans Serif"));
                 QCOMPARE(text.font().size, 9.6);
                 QCOMPARE(text.toolTip(), QStringLiteral("Описание события, вызвавшего ошибку"));
                 QVERIFY(text.left() >= 0 && text.right() <= w.scaleWidth());

                 const forms::Button &ok = w.ok();
                 QCOMPARE(ok.caption(), QStringLiteral("Далее"));
                 QVERIFY(ok.font().bold);
                 QCOMPARE(ok.font().size, 7.8);
                 QCOMPARE(ok.font().name, QStringLiteral("MS Sans Serif"));
                 QVERIFY(ok.top() >= text.bottom());
                 QVERIFY(ok.bottom() <= w.scaleHeight());
                 QVERIFY(ok.isShown());
                 checked = true;
             },
             Script::parse(close));
        QVERIFY(checked);
    }

    // The label sizes itself to the text: the two lines of message 51 take
    // more room than message 31, and the button stays below them.
    void sizedToText()
    {
        double height31 = 0, height51 = 0;
        show(31, [&](forms::Form &f) { height31 = static_cast<items::ORB_ErrS &>(f).prichina().height(); },
             Script().click(QStringLiteral("ok")));
        show(51, [&](forms::Form &f) { height51 = static_cast<items::ORB_ErrS &>(f).prichina().height(); },
             Script().click(QStringLiteral("ok")));
        QVERIFY(height31 > 0);
        QVERIFY2(height51 > 1.5 * height31, qPrintable(QStringLiteral("%1 vs %2").arg(height51).arg(height31)));
    }

    // Each message gets a fresh window.
    void freshWindow()
    {
        show(31, [](forms::Form &f) { f.setTag(QStringLiteral("used")); }, Script().click(QStringLiteral("ok")));
        QString tag = QStringLiteral("unset");
        show(31, [&](forms::Form &f) { tag = f.tag(); }, Script().click(QStringLiteral("ok")));
        QCOMPARE(tag, QString());
    }

    // A showing that ends by an error (here a script that runs out) still
    // releases the window.
    void releasedOnError()
    {
        forms::ScriptDriver driver{Script()};
        forms::HeadlessModalShower shower(driver);
        forms::ScopedModalShower use(shower);
        QVERIFY_THROWS_EXCEPTION(forms::ScriptError, items::ShowMessage(31));
        QVERIFY(!items::ORB_ErrS::exists());
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
