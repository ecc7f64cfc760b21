// The keyboard of the window models: the menus' access keys on either
// keyboard layout (the key's place decides, as Qt's shortcuts on the
// Cyrillic letter cannot), and pictures that stand for commands, reached
// by Tab and clicked by Enter or Space.
#include "forms/form.h"
#include "forms/keyboard_layout.h"

#include <QtTest>

using namespace orbita::forms;

namespace {

// The main window's menu bar, and two pictures: one a command, one not.
class MenuWindow final : public Form {
public:
    MenuWindow() : Form(QStringLiteral("MenuWindow"))
    {
        const QStringList captions{QStringLiteral("Библиотека "), QStringLiteral("Тестирование"),
                                   QStringLiteral("Инструкции"), QStringLiteral("Выход")};
        for (int i = 0; i < captions.size(); ++i) {
            auto &m = add<Menu>(QStringLiteral("MnuTest"), i + 1);
            m.setCaption(captions[i]);
        }
        auto &file = add<Menu>(QStringLiteral("MnuFile"));
        file.setCaption(QStringLiteral("&Файл"));
        auto &open = add<Menu>(QStringLiteral("MnuOpen"));
        open.setCaption(QStringLiteral("От&крыть"));
        open.setParentMenu(&file);
        help = &add<Image>(QStringLiteral("ImgHelp"));
        help->setFocusable(true);
        plain = &add<Image>(QStringLiteral("ImgPlain"));
        button = &add<Button>(QStringLiteral("Cmd"));
    }
    Image *help = nullptr;
    Image *plain = nullptr;
    Button *button = nullptr;
    QStringList clicks;

protected:
    void onClick(Control &c) override { clicks << c.displayName(); }
};

}  // namespace

class TestAccessKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void letterOnSameKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("other");
        QTest::newRow("n is т") << "n" << "т";
        QTest::newRow("capital N is т") << "N" << "т";
        QTest::newRow("т is n") << "Т" << "n";
        QTest::newRow("comma is б") << "," << "б";
        QTest::newRow("б is comma") << "б" << ",";
        QTest::newRow("backtick is ё") << "`" << "ё";
        QTest::newRow("semicolon is ж") << ";" << "ж";
        QTest::newRow("the last letter keys") << "." << "ю";
        QTest::newRow("a digit has none") << "1" << "";
        QTest::newRow("a Latin letter beyond the keys") << QString(QChar(0x00E9)) << "";
    }
    void letterOnSameKey()
    {
        QFETCH(QString, typed);
        QFETCH(QString, other);
        const QChar got = orbita::forms::letterOnSameKey(typed.at(0));
        QCOMPARE(got.isNull() ? QString() : QString(got), other);
    }

    void accessKeys_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("key");
        QTest::newRow("first letter") << "Библиотека " << "&Библиотека " << "Б";
        QTest::newRow("own mark") << "От&крыть" << "От&крыть" << "к";
        QTest::newRow("after blanks and signs") << " - Выход" << " - &Выход" << "В";
        QTest::newRow("doubled mark is no key") << "A&&B &Cd" << "A&&B &Cd" << "C";
        QTest::newRow("separator") << "-" << "-" << "";
        QTest::newRow("nothing to mark") << "..." << "..." << "";
    }
    void accessKeys()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QFETCH(QString, key);
        QCOMPARE(withAccessKey(caption), shown);
        const QChar k = accessKeyOf(caption);
        QCOMPARE(k.isNull() ? QString() : QString(k), key);
    }

    // Alt and a key open the menu whose Cyrillic access key is on it,
    // whichever layout typed it; hidden and disabled menus and items of
    // another menu are not found.
    void menuByAccessKey()
    {
        MenuWindow w;
        const auto found = [&](const Menu *parent, QChar ch) {
            const Menu *m = orbita::forms::menuByAccessKey(w, parent, ch);
            return m ? m->displayName() : QString();
        };
        QCOMPARE(found(nullptr, QChar(u'n')), QStringLiteral("MnuTest(2)"));
        QCOMPARE(found(nullptr, QChar(u'т')), QStringLiteral("MnuTest(2)"));
        QCOMPARE(found(nullptr, QChar(u',')), QStringLiteral("MnuTest(1)"));
        QCOMPARE(found(nullptr, QChar(u'B')), QStringLiteral("MnuTest(3)"));
        QCOMPARE(found(nullptr, QChar(u'd')), QStringLiteral("MnuTest(4)"));
        QCOMPARE(found(nullptr, QChar(u'a')), QStringLiteral("MnuFile"));
        QCOMPARE(found(nullptr, QChar(u'x')), QString());
        // Under "Файл": "От&крыть" by к or by r, its key on the Latin layout.
        const Menu &file = w.get<Menu>(QStringLiteral("MnuFile"));
        QCOMPARE(found(&file, QChar(u'r')), QStringLiteral("MnuOpen"));
        QCOMPARE(found(&file, QChar(u'К')), QStringLiteral("MnuOpen"));
        QCOMPARE(found(nullptr, QChar(u'r')), QString());
        w.get<Menu>(ControlRef(QStringLiteral("MnuTest"), 2)).setEnabled(false);
        QCOMPARE(found(nullptr, QChar(u'n')), QString());
        w.get<Menu>(ControlRef(QStringLiteral("MnuTest"), 4)).setVisible(false);
        QCOMPARE(found(nullptr, QChar(u'd')), QString());
    }

    // A picture that stands for a command takes the focus; Enter and Space
    // click it. Other pictures take no focus.
    void commandPictures()
    {
        MenuWindow w;
        w.show();
        QVERIFY(w.help->canTakeFocus());
        QVERIFY(!w.plain->canTakeFocus());
        QVERIFY(!w.plain->setFocus());
        QVERIFY(w.help->setFocus());
        QVERIFY(w.userKeyDown(keys::Return, shift::None));
        QVERIFY(w.userKeyDown(keys::Space, shift::None));
        QCOMPARE(w.clicks, QStringList({"ImgHelp", "ImgHelp"}));
        // With Shift it is no click; on a button Space is the button's own.
        QVERIFY(!w.userKeyDown(keys::Return, shift::Shift));
        QVERIFY(w.button->setFocus());
        QVERIFY(!w.userKeyDown(keys::Space, shift::None));
        QCOMPARE(w.clicks.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestAccessKeys)
#include "tst_access_keys.moc"
