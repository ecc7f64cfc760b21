// The help window ORB_Help headless: the answer rules by item kind (sizes,
// headings, the texts as they stand), the layout on resize, the protocol
// file over the result panel (missing, present, huge, not valid in the code
// page) and the comment.
#include "review/orb_help.h"
#include "engine/testing_session.h"

#include "../forms/window_harness.h"
#include "forms/screen.h"
#include "items/current_item.h"
#include "startup/launch_file.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace orbita;
using namespace orbita::forms;
using review::ORB_Help;

namespace {

// Shows a help window the way its openers do, runs check on it while it is
// shown, and closes it with the close box.
void whileShown(const std::function<void()> &open, const std::function<void(ORB_Help &)> &check)
{
    // The steps are queued before open() runs, so check works on the live window and the close
    // step comes after it. The cast is to a reference: a form of another class throws
    // std::bad_cast instead of passing unnoticed.
    Script script;
    script.call([&](Form &f) { check(dynamic_cast<ORB_Help &>(f)); }, QStringLiteral("check"));
    script.close();
    test::WindowHarness harness(script);
    open();
    // A failed QCOMPARE inside check leaves only that lambda, so the close step still follows.
    // Comparing the position with the script's size proves that the steps were all played, the
    // closing included.
    QCOMPARE(harness.driver->position(), script.size());
}

}  // namespace

// The slots share session and dir_. A slot that sets the item kind puts a fresh session back at
// its end, so later rows and slots start from the default.
class TestOrbHelp : public QObject {
    Q_OBJECT

    engine::TestingSession session;
    QTemporaryDir dir_;

private Q_SLOTS:
    // Qt Test runs this once before the other slots. The bytes written in lookShowsFile are
    // windows-1251, and the expected Cyrillic text would otherwise depend on the code page in
    // force.
    void initTestCase() { startup::setAnsiCodePage(QStringLiteral("windows-1251")); }

    void designState()
    {
        // Built but not shown through an opener, so the body still has its placeholder caption and
        // the window its design size.
        ORB_Help w;
        QCOMPARE(w.caption(), QStringLiteral("Помощь"));
        QCOMPARE(w.backColor(), Color(0x00C0FFFF));
        QCOMPARE(w.borderStyle(), BorderStyle::Sizable);
        QVERIFY(w.controlBox() && !w.minButton() && !w.maxButton());
        QCOMPARE(w.width(), ORB_Help::DesignWidth);
        QCOMPARE(w.height(), ORB_Help::DesignHeight);
        QCOMPARE(w.heading().font(), (Font{QStringLiteral("Times New Roman"), 12, true}));
        QCOMPARE(w.heading().alignment(), Alignment::Center);
        QCOMPARE(w.body().font(), (Font{QStringLiteral("Times New Roman"), 12, false}));
        QCOMPARE(w.body().caption(), QStringLiteral("Label1"));
        QVERIFY(w.heading().wordWrap() && w.body().wordWrap());
    }

    // Width and height are fractions of the screen, cut to whole units: 0.9 of a width of 10001
    // gives 9000.9, expected as 9000. A width of 0.0 marks a kind that leaves the design width
    // alone and has an empty heading.
    void rulesByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("bodyStart");
        QTest::newRow("no item (0)") << 0 << 0.9 << 0.42 << "Напишите ответ" << "В специальном поле внизу";
        QTest::newRow("typed 2") << 2 << 0.9 << 0.42 << "Напишите ответ" << "В специальном поле внизу";
        QTest::newRow("choice 4") << 4 << 0.8 << 0.38 << "Отметьте один или несколько верных ответов"
                                  << "Пометьте правильные ответы";
        QTest::newRow("ordering 12") << 12 << 0.95 << 0.55 << "Установите правильную последовательность"
                                     << "Выберите первый";
        QTest::newRow("matching 21") << 21 << 0.95 << 0.48 << "Установите соответствие" << "Вам необходимо связать";
        QTest::newRow("kind 30") << 30 << 0.0 << 0.0 << "" << "Для заданий этого вида";
    }
    void rulesByKind()
    {
        QFETCH(int, kind);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, heading);
        QFETCH(QString, bodyStart);
        // The cast takes the plain number of the row, so kinds such as 0 and 30 go through the
        // same call as the others.
        session.item.TypeTZ = items::ItemKind(kind);
        whileShown([this] { review::ShowAnswerRules(session.item.TypeTZ); }, [&](ORB_Help &w) {
            QCOMPARE(w.caption(), QStringLiteral("Правила ввода ответов"));
            QCOMPARE(w.heading().caption(), heading);
            // Only the start of the text is compared here; on failure the whole body is printed.
            // Inner passages and lengths are checked in rulesTextsAsWritten.
            QVERIFY2(w.body().caption().startsWith(bodyStart), qPrintable(w.body().caption()));
            QVERIFY(!w.fileText().visible());
            const ScreenInfo &scr = screen();
            if (width > 0) {
                QCOMPARE(w.left(), 0.0);
                QCOMPARE(w.top(), 0.0);
                QCOMPARE(w.width(), std::trunc(scr.width * width));
                QCOMPARE(w.height(), std::trunc(scr.height * height));
            } else {
                QCOMPARE(w.width(), ORB_Help::DesignWidth);
            }
            // The body starts below the heading.
            QVERIFY(w.body().top() >= w.heading().bottom());
            // A screen reader's user is on the text: the body has the focus.
            QCOMPARE(w.focused(), &w.body());
        });
        // Reached even when a check inside the window failed, since such a failure returns from
        // the lambda and not from this slot.
        session = engine::TestingSession{};
    }

    // The texts keep their apostrophes, doubled blanks and line breaks.
    void rulesTextsAsWritten()
    {
        // Breaks in these texts are a lone \r, so \r\r leaves an empty line, and a blank before a
        // break belongs to the text.
        const QString choice = ORB_Help::rulesFor(items::ItemKind(4)).body;
        QVERIFY(choice.contains(QStringLiteral("(или нажав клавишу 'Enter'). \r\rЕсли предполагается ввод более одного")));
        QVERIFY(choice.contains(QStringLiteral("клавишу 'Готово' или 'Следующее'.  До нажатия одной")));
        QVERIFY(choice.endsWith(QStringLiteral("сигнальных квадратиков задания).")));
        const QString matching = ORB_Help::rulesFor(items::ItemKind(22)).body;
        QVERIFY(matching.contains(QStringLiteral("окраска сигнального кружка измениться. \rЗатем выделите")));
        QVERIFY(matching.endsWith(QStringLiteral("нажмите клавишу 'Готово'  или 'Следующее'.")));
        const QString typed = ORB_Help::rulesFor(items::ItemKind(1)).body;
        QVERIFY(typed.contains(QStringLiteral("левой кнопкой мыши.\r\rНаберите")));
        QVERIFY(typed.endsWith(QStringLiteral("равносильно нажатию клавиш 'Готово' или 'Следующее'.")));
        QVERIFY(ORB_Help::rulesFor(items::ItemKind(11)).body.contains(QStringLiteral("клавишу 'Переставить'. \r\rКлавиша")));
        // The lengths catch a change in the passages not quoted above. QString counts UTF-16
        // units, so a Cyrillic letter, a blank and a \r each count as one.
        QCOMPARE(choice.size(), 468);
        QCOMPARE(typed.size(), 612);
        QCOMPARE(ORB_Help::rulesFor(items::ItemKind(15)).body.size(), 909);
        QCOMPARE(matching.size(), 722);
    }

    // Resizing keeps the heading across the top and the body below it, 50
    // twips in from the left.
    void resizeKeepsHeadingOnTop()
    {
        session.item.TypeTZ = items::ItemKind::ChoicePictureContent;
        whileShown([this] { review::ShowAnswerRules(session.item.TypeTZ); }, [](ORB_Help &w) {
            // One wide and one tall size, applied in turn to the same window, so the layout has to
            // follow both a growing and a shrinking side. At 9000 wide the body is 8900, leaving
            // 50 on either side.
            for (const auto &[cw, ch] : {std::pair{9000.0, 5000.0}, std::pair{4000.0, 6000.0}}) {
                w.userResize(cw, ch);
                QCOMPARE(w.heading().left(), 0.0);
                QCOMPARE(w.heading().top(), 50.0);
                QCOMPARE(w.heading().width(), cw);
                QCOMPARE(w.body().left(), 50.0);
                // The heading's height is read back from the window and not written as a number,
                // because a heading that wraps may need more lines at 4000 than at 9000.
                QCOMPARE(w.body().top(), w.heading().height() + 50);
                QCOMPARE(w.body().width(), cw - 100);
                QCOMPARE(w.body().height(), ch - w.heading().height());
            }
        });
        session = engine::TestingSession{};
    }

    // Three ways to have no readable file: an empty name, a path where nothing exists, and a path
    // that exists but is a directory.
    void lookMissingFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("none written") << QString();
        QTest::newRow("missing") << dir_.filePath(QStringLiteral("нет.txt"));
        QTest::newRow("a folder") << dir_.path();
    }
    // Without the file the window shows the two labels only.
    void lookMissingFile()
    {
        QFETCH(QString, name);
        // Left, top, width and height; the window has to cover exactly this rectangle.
        const QRectF panel(1000, 800, 8055, 6495);
        whileShown([&] { review::ShowProtocolNote(QStringLiteral("Читайте рекомендации в файле: ") + name, name, panel); },
                   [&](ORB_Help &w) {
                       QCOMPARE(w.caption(), QStringLiteral("Просмотр рекомендаций"));
                       QCOMPARE(QRectF(w.left(), w.top(), w.width(), w.height()), panel);
                       QVERIFY(w.heading().visible() && w.body().visible());
                       QCOMPARE(w.body().caption(), name);
                       QVERIFY(!w.fileText().visible());
                   });
    }

    // shownStart is compared as a prefix, so the row with 0x98 fixes only the "a" before that byte
    // and leaves open what stands in its place.
    void lookShowsFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shownStart");
        QTest::addColumn<bool>("cut");
        // "Тест" in windows-1251.
        QTest::newRow("ANSI text") << QByteArray("\xD2\xE5\xF1\xF2\r\n") << QStringLiteral("Тест\r\n") << false;
        // 0x98 maps to no character in windows-1251.
        QTest::newRow("not valid in the code page") << QByteArray("a\x98z") << QStringLiteral("a") << false;
        QTest::newRow("huge") << QByteArray(ORB_Help::MaxFileBytes + 100, 'x') << QStringLiteral("xxx") << true;
        // An empty file still counts as present: the text box is shown with nothing in it, whereas
        // a missing file leaves the two labels.
        QTest::newRow("empty") << QByteArray() << QString() << false;
    }
    void lookShowsFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shownStart);
        QFETCH(bool, cut);
        const QString name = dir_.filePath(QStringLiteral("protocol.txt"));
        QFile file(name);
        // The rows reuse one file name, so Truncate keeps bytes of an earlier, longer row out of
        // this one. The file is closed before the window opens so that the written bytes are on
        // disk to be read.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        whileShown([&] { review::ShowProtocolNote(QStringLiteral("Читайте рекомендации в файле: ") + name, name, {}); },
                   [&](ORB_Help &w) {
                       QVERIFY(!w.body().visible());
                       QVERIFY(w.fileText().visible());
                       // Locked prevents editing, while enabled lets the box take the focus that
                       // is checked below.
                       QVERIFY(w.fileText().locked() && w.fileText().enabled());
                       const QString text = w.fileText().text();
                       QVERIFY(text.startsWith(shownStart));
                       // This bites in the huge row: uncut, its single-byte characters would give
                       // exactly MaxFileBytes + 100, so the kept text and the notice together must
                       // stay below that.
                       QCOMPARE(text.size() < ORB_Help::MaxFileBytes + 100, true);
                       // Checked in both directions: the notice must appear when the file was cut
                       // and be absent when it was not.
                       QCOMPARE(text.contains(QStringLiteral("файл длиннее")), cut);
                       QVERIFY(w.fileText().top() >= w.heading().bottom());
                       QCOMPARE(w.focused(), &w.fileText());
                   });
    }

    void comment()
    {
        // The captions are copied out while the window is up and compared after ShowComment
        // returns. Were the step not played, the strings would stay empty and the comparisons
        // fail.
        Script script;
        QString caption, heading, body;
        script.call([&](Form &f) {
            auto &w = dynamic_cast<ORB_Help &>(f);
            caption = w.caption();
            heading = w.heading().caption();
            body = w.body().caption();
        });
        script.close();
        test::WindowHarness harness(script);
        review::ShowComment();
        QCOMPARE(caption, QStringLiteral("комментарии"));
        QCOMPARE(heading, QStringLiteral("Материал для повторения к данному заданию"));
        QVERIFY(body.contains(QStringLiteral("не предусмотрен")));
    }

    // Without a window manager the window has no close box to click: Esc
    // closes it whatever has the focus.
    void escCloses_data()
    {
        // The number picks the opener in escCloses: 0 the answer rules, 1 the protocol note, any
        // other value the comment.
        QTest::addColumn<int>("topic");
        QTest::newRow("help") << 0;
        QTest::newRow("look") << 1;
        QTest::newRow("comment") << 2;
    }
    void escCloses()
    {
        QFETCH(int, topic);
        // The script has no close step, so the key press alone has to end the window.
        Script script = Script::parse(QStringLiteral("press Esc"));
        test::WindowHarness harness(script);
        if (topic == 0)
            review::ShowAnswerRules(session.item.TypeTZ);
        else if (topic == 1)
            review::ShowProtocolNote(QStringLiteral("Читайте рекомендации в файле: x"), dir_.filePath(QStringLiteral("x")), {});
        else
            review::ShowComment();
        QVERIFY2(harness.driver->finished(), qPrintable(harness.played()));
    }
};

// Runs on a QCoreApplication, without a GUI application. The .moc include after it is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestOrbHelp)
#include "tst_orb_help.moc"
