// The caption strip of the full-screen windows and the middle elision it
// uses, headless with the approximate text metrics (every character 0.55 em
// wide, 0.6 em in bold).
#include "forms/caption_strip.h"
#include "forms/screen.h"
#include "forms/text_fit.h"

#include <QtTest>

using namespace orbita::forms;

namespace {

Font plain(double size = 10)
{
    Font f;
    f.size = size;
    return f;
}

// Twips of n characters of the plain font.
// Twips of n characters of the plain font, and a little over (no rounding
// of the measure may take one of them away).
double widthOf(int n, double size = 10) { return n * size * 20 * 0.55 + 1; }

class Window final : public Form {
public:
    Window() : Form(QStringLiteral("Window")), strip(*this)
    {
        setBorderStyle(BorderStyle::None);
        move(0, 0, 15360, 11520);
    }
    CaptionStrip strip;
};

}  // namespace

class TestCaptionStrip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void elideMiddle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << QStringLiteral("Иванов Иван") << widthOf(11) << QStringLiteral("Иванов Иван");
        QTest::newRow("empty") << QString() << 0.0 << QString();
        // Nine characters of room: four at the start, the ellipsis, four at the end.
        QTest::newRow("both ends kept") << QStringLiteral("Константинопольская(12.03.1990)") << widthOf(9)
                                        << QStringLiteral("Конс…990)");
        // Ten characters of room: the odd one goes to the start.
        QTest::newRow("odd room") << QStringLiteral("abcdefghijklmnopqrstuvwxyz") << widthOf(10)
                                  << QStringLiteral("abcde…wxyz");
        QTest::newRow("room for the ellipsis only") << QStringLiteral("abcdef") << widthOf(1)
                                                    << QString(Ellipsis);
        QTest::newRow("no room at all") << QStringLiteral("abcdef") << 0.0 << QString(Ellipsis);
        // A character outside the basic plane is never cut in two.
        QTest::newRow("surrogate pair at the cut")
            << (QStringLiteral("ab") + QString::fromUcs4(U"\U0001D11E") + QStringLiteral("cdefghijklmnop"))
            << widthOf(7) << (QStringLiteral("ab") + QString::fromUcs4(U"\U0001D11E") + QStringLiteral("…op"));
    }
    void elideMiddle()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(QString, expected);
        const QString shown = orbita::forms::elideMiddle(text, plain(), width);
        QCOMPARE(shown, expected);
        if (shown != QString(Ellipsis))
            QVERIFY(TextMetrics::current().measure(shown, plain()).width() <= width);
    }

    // The strip spans the top of the window in the caption colours, stays
    // out of the tab order and follows the caption and the window's width.
    void followsTheCaption()
    {
        Window w;
        const PictureBox &strip = w.strip.strip();
        const Label &label = w.strip.label();
        QCOMPARE(strip.top(), 0.0);
        QCOMPARE(strip.width(), w.scaleWidth());
        QCOMPARE(w.strip.bottom(), CaptionStrip::Height);
        QCOMPARE(strip.backColor(), CaptionStrip::Back);
        QCOMPARE(label.foreColor(), CaptionStrip::Ink);
        QVERIFY(!strip.tabStop());
        QVERIFY(label.bottom() <= strip.height());

        w.setCaption(QStringLiteral("ОРБ Иванова Мария Петровна. Физика (Механика)"));
        QCOMPARE(label.caption(), w.caption());
        QVERIFY(label.toolTip().isEmpty());

        // The review's counter at the end of a caption too long for the
        // strip stays seen; the whole caption is the tool tip.
        const QString counter = QStringLiteral("[ 12 из 30 ]");
        const QString longCaption = QStringLiteral("Орбита  ПРОСМОТР ЗАДАНИЙ С НЕВЕРНЫМИ ОТВЕТАМИ  ") +
                                    QStringLiteral("Очень длинное название теста ").repeated(8) + counter;
        w.setCaption(longCaption);
        QVERIFY(label.caption().contains(Ellipsis));
        QVERIFY(label.caption().startsWith(QStringLiteral("Орбита ПРОСМОТР")));
        QVERIFY(label.caption().endsWith(counter));
        QCOMPARE(label.toolTip(), longCaption);
        QVERIFY(TextMetrics::current().measure(label.caption(), label.font()).width() <= label.width());
        QVERIFY(label.right() <= strip.width());

        // A wider window shows more of it; wide enough, all of it.
        const int shownBefore = int(label.caption().size());
        w.userResize(30000, 11520);
        QCOMPARE(strip.width(), 30000.0);
        QVERIFY(label.caption().size() > shownBefore);
        w.userResize(200000, 11520);
        QCOMPARE(label.caption(), longCaption.simplified());
        QVERIFY(label.toolTip().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCaptionStrip)
#include "tst_caption_strip.moc"
