// Message boxes headless (buttons, default button, icons, title, the keys
// that answer them, the layout) and the headless desktop services.
#include "forms/message_box.h"
#include "forms/screen.h"
#include "forms/services.h"

#include "window_harness.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;

namespace {

// Reads the captions in index order, so one comparison with an expected list checks the number of
// buttons, their order and their text together.
QStringList captionsOf(const MessageBox &box)
{
    QStringList out;
    for (int i = 0; i < box.buttonCount(); ++i)
        out << box.button(i).caption();
    return out;
}

// A window that shows a message box from a click and keeps the answer.
class Asker : public Form {
public:
    // The style is kept unchanged and handed to msgBox at the click, so a test picks buttons, icon
    // and default by or-ing msgbox flags into one int.
    explicit Asker(int style) : Form(QStringLiteral("Asker")), style_(style) { add<Button>(QStringLiteral("cmdAsk")); }
    // Stays -1 until msgBox has returned, so a box that was never answered shows up in the
    // comparison.
    int answer = -1;

protected:
    void onClick(Control &c) override
    {
        // msgBox returns its answer as a value, so this handler is still running while the script
        // answers the box; the steps after the click on cmdAsk therefore meet the box, not this
        // window.
        if (c.is(QStringLiteral("cmdAsk")))
            answer = msgBox(QStringLiteral("Вопрос?"), style_, QStringLiteral("Тестирование"));
    }

private:
    int style_;
};

}  // namespace

// Checks message boxes in two ways. Some tests build a MessageBox and read its buttons, icon,
// title and geometry without showing it; others run a scripted window whose click opens the box,
// and compare the returned answer. The last tests cover filter parsing, the lifetime of the
// headless services and the unloading of nested windows.
class TestMessageBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buttons_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<int>("defaultIndex");
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("OK") << msgbox::OKOnly << QStringList{"OK"} << QList<int>{msgbox::OK} << 0 << true;
        QTest::newRow("OK Cancel") << msgbox::OKCancel << QStringList{"OK", "Отмена"}
                                   << QList<int>{msgbox::OK, msgbox::Cancel} << 0 << true;
        // defaultIndex counts from 0, so DefaultButton2 expects 1, the No button. Without a Cancel
        // button there is nothing for a close box to answer, hence false.
        QTest::newRow("Yes No, No default") << (msgbox::YesNo | msgbox::DefaultButton2) << QStringList{"Да", "Нет"}
                                            << QList<int>{msgbox::Yes, msgbox::No} << 1 << false;
        QTest::newRow("Yes No Cancel, third") << (msgbox::YesNoCancel | msgbox::DefaultButton3)
                                              << QStringList{"Да", "Нет", "Отмена"}
                                              << QList<int>{msgbox::Yes, msgbox::No, msgbox::Cancel} << 2 << true;
        // DefaultButton3 asks for index 2, but OKOnly has one button, so the index is held to 0,
        // the last one there is.
        QTest::newRow("a default beyond the row is the last") << (msgbox::OKOnly | msgbox::DefaultButton3)
                                                              << QStringList{"OK"} << QList<int>{msgbox::OK} << 0 << true;
    }
    void buttons()
    {
        QFETCH(int, style);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, results);
        QFETCH(int, defaultIndex);
        QFETCH(bool, closeBox);
        MessageBox box(QStringLiteral("Текст"), style);
        // Must come before the loop: a failed QCOMPARE leaves the test, so results[i] is not read
        // past its end when the box has more buttons than expected.
        QCOMPARE(captionsOf(box), captions);
        for (int i = 0; i < box.buttonCount(); ++i)
            QCOMPARE(box.resultOf(i), results[i]);
        QCOMPARE(box.defaultIndex(), defaultIndex);
        // Compares addresses: the default must be the very button in the row, not one that looks
        // like it.
        QCOMPARE(box.defaultButton(), &box.button(defaultIndex));
        QCOMPARE(box.controlBox(), closeBox);
        QCOMPARE(box.borderStyle(), BorderStyle::FixedDialog);
        QCOMPARE(box.startUpPosition(), StartUpPosition::CenterScreen);
    }

    void icons_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("tag");
        // The empty tag stands for no icon; the test derives from it that the icon is hidden and
        // its drawing empty.
        QTest::newRow("none") << 0 << "";
        QTest::newRow("critical") << msgbox::Critical << "critical";
        QTest::newRow("question") << msgbox::Question << "question";
        QTest::newRow("exclamation") << msgbox::Exclamation << "exclamation";
        QTest::newRow("information") << msgbox::Information << "information";
    }
    void icons()
    {
        QFETCH(int, style);
        QFETCH(QString, tag);
        MessageBox box(QStringLiteral("Текст"), msgbox::OKOnly | style);
        const auto &icon = box.icon();
        QCOMPARE(icon.tag(), tag);
        QCOMPARE(icon.visible(), !tag.isEmpty());
        QCOMPARE(icon.drawing().empty(), tag.isEmpty());
        // The text stands right of the icon.
        if (!tag.isEmpty())
            QVERIFY(box.message().left() >= icon.right());
    }

    // The constructor itself must throw, so a bad style is caught before a box is shown.
    void badStyles()
    {
        QVERIFY_THROWS_EXCEPTION(FormsError, MessageBox(QStringLiteral("x"), 7));
        QVERIFY_THROWS_EXCEPTION(FormsError, MessageBox(QStringLiteral("x"), 80));
    }

    void title()
    {
        QCOMPARE(MessageBox(QStringLiteral("x")).caption(), programTitle());
        // The trailing space has to survive: a given title is taken as it is, not trimmed.
        QCOMPARE(MessageBox(QStringLiteral("x"), 0, QStringLiteral("Орбита ")).caption(), QStringLiteral("Орбита "));
        // The program title outlives this test, so it is kept here and put back at the end for the
        // tests that follow.
        const QString before = programTitle();
        setProgramTitle(QStringLiteral("Другая"));
        QCOMPARE(MessageBox(QStringLiteral("x")).caption(), QStringLiteral("Другая"));
        setProgramTitle(before);
    }

    void layout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "OK?";
        // Mixes lone carriage returns, an empty line between two of them, and a CR LF pair. The
        // caption must come back with these separators unchanged.
        QTest::newRow("lines") << "Первая строка\r\rтретья строка\r\nчетвертая";
        // 24 characters repeated 40 times give 960 without a line break, so the box stays within
        // the screen only if the text wraps.
        QTest::newRow("long") << QString(QStringLiteral("очень длинное сообщение ")).repeated(40);
    }
    void layout()
    {
        QFETCH(QString, text);
        MessageBox box(text, msgbox::YesNoCancel | msgbox::Critical);
        QCOMPARE(box.message().caption(), text);
        QVERIFY(box.width() <= screen().width);
        const auto &label = box.message();
        // Measured with the label's own font and width, so the height includes the wrapping that
        // the label itself will do.
        const double textHeight = TextMetrics::current().measure(text, label.font(), label.width()).height();
        QVERIFY(label.height() >= textHeight);
        for (const Control *c : box.controls()) {
            QVERIFY2(c->right() <= box.scaleWidth() && c->bottom() <= box.scaleHeight(), qPrintable(c->displayName()));
            // Buttons alone must lie below the text; the icon stands beside it and would fail this
            // check.
            if (c->kind() == Kind::Button)
                QVERIFY(c->top() >= label.bottom());
        }
    }

    void answers_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("answer");
        QTest::newRow("Enter: the default No") << (msgbox::YesNo | msgbox::DefaultButton2) << "press Enter" << msgbox::No;
        QTest::newRow("Enter: the default Yes") << msgbox::YesNo << "press Enter" << msgbox::Yes;
        // Esc must leave the box open, or the click after it would find no button. Index 1 is the
        // second button, No.
        QTest::newRow("Esc ignored without Cancel") << msgbox::YesNo << "press Esc\nclick cmdButton(1)" << msgbox::No;
        QTest::newRow("Esc is OK alone") << msgbox::OKOnly << "press Esc" << msgbox::OK;
        QTest::newRow("Esc is Cancel") << msgbox::OKCancel << "press Esc" << msgbox::Cancel;
        QTest::newRow("close box is Cancel") << msgbox::YesNoCancel << "close" << msgbox::Cancel;
        // Focus starts on the default OK; Tab moves it to Cancel, and Enter then presses the
        // focused button instead of the default.
        QTest::newRow("Tab then Enter") << msgbox::OKCancel << "press Tab\npress Enter" << msgbox::Cancel;
        QTest::newRow("a click") << msgbox::YesNoCancel << "click cmdButton(0)" << msgbox::Yes;
    }
    void answers()
    {
        QFETCH(int, style);
        QFETCH(QString, actions);
        QFETCH(int, answer);
        // The first step opens the box, the row's actions answer it, and the final close goes to
        // the Asker window once the box is gone.
        test::WindowHarness h(Script().click("cmdAsk").append(Script::parse(actions)).close());
        Asker asker(style);
        h.show(asker);
        // Checked before the answer, so a script that stopped halfway is reported with the steps
        // it played.
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QCOMPARE(asker.answer, answer);
    }

    // The close step reaches the box, which is on top. A Yes/No box has no close box, so the step
    // fails and the ScriptError comes out through msgBox and show.
    void yesNoHasNoCloseBox()
    {
        test::WindowHarness h(Script().click("cmdAsk").close());
        Asker asker(msgbox::YesNo);
        QVERIFY_THROWS_EXCEPTION(ScriptError, h.show(asker));
    }

    void fileFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<QStringList>("patterns");
        QTest::newRow("journal") << "Журнал СБД(*.adm)|*.adm|" << QStringList{"Журнал СБД(*.adm)"} << QStringList{"*.adm"};
        QTest::newRow("no last bar") << "Журнал СБД(*.adm)|*.adm" << QStringList{"Журнал СБД(*.adm)"} << QStringList{"*.adm"};
        // Bars split the filter into description and pattern pairs, semicolons split the patterns.
        // The first pair gives two patterns, shown joined by a space as "*.mdb *.accdb".
        QTest::newRow("two, several patterns") << "Базы|*.mdb;*.accdb|Все файлы|*.*|"
                                               << QStringList{"Базы", "Все файлы"} << QStringList{"*.mdb *.accdb", "*.*"};
        QTest::newRow("a description alone is dropped") << "Базы" << QStringList{} << QStringList{};
        QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    }
    void fileFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, descriptions);
        QFETCH(QStringList, patterns);
        QStringList d, p;
        for (const FileFilter &f : parseFileFilter(filter)) {
            d << f.description;
            p << f.patterns.join(QLatin1Char(' '));
        }
        QCOMPARE(d, descriptions);
        QCOMPARE(p, patterns);
    }

    // The inner block sets the lifetime of the services: they are current while the object lives
    // and gone after it.
    void headlessServices()
    {
        {
            HeadlessServices services;
            QCOMPARE(&FileDialog::current(), &services.fileDialog);
            services.fileDialog.answer(QStringLiteral("/a.adm"));
            OpenFileRequest r;
            r.title = QStringLiteral("Журнал");
            QCOMPARE(FileDialog::current().getOpenFileName(r), QStringLiteral("/a.adm"));
            QCOMPARE(FileDialog::current().getOpenFileName(r), QString());  // nothing more queued: cancel
            // The cancelled request is recorded as well as the answered one.
            QCOMPARE(services.fileDialog.requests().size(), size_t(2));
            Beeper::current().beep();
            Beeper::current().beep();
            QCOMPARE(services.beeper.count(), 2);
            HelpViewer::current().showHelp(QStringLiteral("/h.html"), HelpCommand::Contents);
            QCOMPARE(services.helpViewer.opened().size(), size_t(1));
        }
        // installed() can be asked when there is no service, whereas current() throws then.
        QVERIFY(!FileDialog::installed());
        QVERIFY_THROWS_EXCEPTION(FormsError, Beeper::current());
    }

    // Ending the program unloads every window shown, the top one first.
    void programEndUnloadsEverything()
    {
        // Declared before the forms because they hold a reference to it and write to it while
        // unloading.
        QStringList closed;
        class Logged : public Form {
        public:
            Logged(const QString &name, QStringList &log, std::function<void()> onClickDo)
                : Form(name), log_(log), do_(std::move(onClickDo))
            {
                add<Button>(QStringLiteral("cmdGo"));
            }

        protected:
            void onUnload(bool &) override { log_ << name(); }
            void onClick(Control &) override { do_(); }

        private:
            QStringList &log_;
            std::function<void()> do_;
        };
        // The first click lands on Bottom and shows Top modally. The second lands on Top and ends
        // the program while Bottom's click handler is still waiting, so no close step is needed.
        test::WindowHarness h(Script().click("cmdGo").click("cmdGo"));
        Logged top(QStringLiteral("Top"), closed, [&] { h.services.program.end(); });
        Logged bottom(QStringLiteral("Bottom"), closed, [&] { ModalShower::current().showModal(top); });
        h.show(bottom);
        QVERIFY(h.services.program.ended());
        // The extra parentheses keep the macro from splitting the braced list at its comma.
        QCOMPARE(closed, (QStringList{QStringLiteral("Top"), QStringLiteral("Bottom")}));
        QVERIFY(!bottom.isLoaded() && !top.isLoaded());
    }
};

// Runs on a QCoreApplication, so these tests need no display and must not create widgets.
QTEST_GUILESS_MAIN(TestMessageBox)
#include "tst_message_box.moc"
