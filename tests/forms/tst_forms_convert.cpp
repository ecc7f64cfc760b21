// The renderer's conversions: twips to pixels, &H00BBGGRR colours, keys.

#include "forms/qt/convert.h"
#include "forms/qt/key_press_times.h"

#include <QApplication>
#include <QtTest>

using namespace orbita::forms;
using namespace orbita::forms::qt;

// Checks the functions that translate between the window model and Qt: twips and pixels, colours,
// key codes, shift masks, shown texts and key press times. QtTest calls a _data slot first and
// then runs the slot of the same name once for each row, so the column names and types in
// QTest::addColumn must match the QFETCH lines that read them. Most expectations are written as
// literal numbers, so a change of rounding or byte order shows up as a failing row with a name.
// The tests share no state; the key-time test alone depends on the order of events within a row.
class TestFormsConvert : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twipsToPixels_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("pixels");

        // A pixel count is twips * dpi / 1440, so at 96 dpi one pixel is 15 twips and at 120 dpi
        // it is 12.
        QTest::newRow("one pixel at 96 dpi") << 15.0 << 96.0 << 1;
        QTest::newRow("an inch at 96 dpi") << 1440.0 << 96.0 << 96;
        QTest::newRow("an inch at 120 dpi") << 1440.0 << 120.0 << 120;
        QTest::newRow("an inch at 144 dpi") << 1440.0 << 144.0 << 144;
        // The three rows around a half pin the rounding: 7 / 15 = 0.47 gives 0, 7.5 / 15 = 0.5
        // gives 1 and 8 / 15 = 0.53 gives 1.
        QTest::newRow("below a half rounds down") << 7.0 << 96.0 << 0;
        QTest::newRow("a half rounds up") << 7.5 << 96.0 << 1;
        QTest::newRow("above a half rounds up") << 8.0 << 96.0 << 1;
        QTest::newRow("check box 372 at 96 dpi") << 372.0 << 96.0 << 25;  // 24.8
        QTest::newRow("check box 372 at 120 dpi") << 372.0 << 120.0 << 31;
        QTest::newRow("bottom bar 420 at 96 dpi") << 420.0 << 96.0 << 28;
        QTest::newRow("half pixel at 120 dpi") << 6.0 << 120.0 << 1;  // 0.5
        // -7.5 twips are -0.5 pixel and must become -1. Rounding by floor(x + 0.5) would give 0
        // here, so this row tells the two methods apart.
        QTest::newRow("negative: a half rounds away from zero") << -7.5 << 96.0 << -1;
        QTest::newRow("negative: below a half") << -7.0 << 96.0 << 0;
        QTest::newRow("zero") << 0.0 << 96.0 << 0;
        QTest::newRow("whole screen width") << 15360.0 << 96.0 << 1024;
    }

    void twipsToPixels()
    {
        QFETCH(double, twips);
        QFETCH(double, dpi);
        QFETCH(int, pixels);
        // The qt:: is needed: inside this class the plain name finds the test slot
        // twipsToPixels(), which takes no arguments and hides the function under test.
        QCOMPARE(qt::twipsToPixels(twips, dpi), pixels);
    }

    void rectanglesConvertTheirEdges()
    {
        // Two controls that touch in twips touch on screen, whatever the rounding.
        const QRect a = qt::twipsToPixels(0, 0, 1000, 7, 96, 96);    // 0..66.67 -> 0..67
        const QRect b = qt::twipsToPixels(1000, 7, 1000, 7, 96, 96);  // 66.67..133.3 -> 67..133
        // The height is 0 because both edges, 0 and 7 / 15 = 0.47, round to 0. A control thinner
        // than half a pixel can vanish this way.
        QCOMPARE(a, QRect(0, 0, 67, 0));
        // The edge is computed as left plus width because QRect::right() is one less than that.
        QCOMPARE(b.left(), a.left() + a.width());
        // The width is the difference of the rounded edges, 133 - 67 = 66. Rounding 1000 twips on
        // their own would give 67 and make neighbouring controls overlap or part.
        QCOMPARE(b.width(), 66);
        QCOMPARE(pixelsToTwips(96, 96), 1440.0);
        QCOMPARE(pixelsToTwips(1, 120), 12.0);
    }

    void colours_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QColor>("color");

        QTest::newRow("red is the low byte") << 0x0000FFu << QColor(255, 0, 0);
        QTest::newRow("green the middle") << 0x00FF00u << QColor(0, 255, 0);
        QTest::newRow("blue the high byte") << 0xFF0000u << QColor(0, 0, 255);
        // The value reads as blue, green, red from the high byte down: &H80FF is blue 00, green 80
        // (128) and red FF (255).
        QTest::newRow("orange &H80FF") << 0x80FFu << QColor(255, 128, 0);
        QTest::newRow("green &H8000") << 0x8000u << QColor(0, 128, 0);
        QTest::newRow("light green &HC0FFC0") << 0xC0FFC0u << QColor(192, 255, 192);
        QTest::newRow("item area &H00CDCCAA") << 0xCDCCAAu << QColor(0xAA, 0xCC, 0xCD);
        QTest::newRow("result panel &H00FFDFA0") << 0xFFDFA0u << QColor(0xA0, 0xDF, 0xFF);
        QTest::newRow("white") << 0xFFFFFFu << QColor(255, 255, 255);
        QTest::newRow("black") << 0x000000u << QColor(0, 0, 0);
    }

    void colours()
    {
        QFETCH(uint, value);
        QFETCH(QColor, color);
        // Each row is checked in both directions and also built from its parts, so the two
        // conversions and rgb() cannot drift apart in their byte order.
        QCOMPARE(toQColor(Color(value)), color);
        QCOMPARE(fromQColor(color), Color(value));
        QCOMPARE(rgb(color.red(), color.green(), color.blue()), Color(value));
        QCOMPARE(redOf(value), color.red());
        QCOMPARE(blueOf(value), color.blue());
    }

    void systemColoursComeFromThePalette()
    {
        QPalette p;
        // Each role gets a colour of its own, so a system colour mapped to the wrong palette role
        // fails the comparison.
        p.setColor(QPalette::Highlight, QColor(1, 2, 3));
        p.setColor(QPalette::Button, QColor(4, 5, 6));
        p.setColor(QPalette::Base, QColor(7, 8, 9));
        QCOMPARE(toQColor(colors::Highlight, p), QColor(1, 2, 3));
        QCOMPARE(toQColor(colors::ButtonFace, p), QColor(4, 5, 6));
        QCOMPARE(toQColor(colors::WindowBackground, p), QColor(7, 8, 9));
        QVERIFY(isSystemColor(colors::ButtonText));
        QVERIFY(!isSystemColor(0xFFFFFF));
        // Alpha does not reach the model.
        QCOMPARE(fromQColor(QColor(10, 20, 30, 40)), rgb(10, 20, 30));
    }

    void keys_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("code");

        // The slot keys() does not get in the way of keys::Return, since a name before :: is
        // looked up among namespaces and types only.
        QTest::newRow("Enter") << int(Qt::Key_Return) << keys::Return;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keys::Return;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << keys::Escape;
        QTest::newRow("F5") << int(Qt::Key_F5) << 116;
        QTest::newRow("F12") << int(Qt::Key_F12) << 123;
        QTest::newRow("letter") << int(Qt::Key_Q) << int('Q');
        QTest::newRow("digit") << int(Qt::Key_7) << int('7');
        // Qt reports Shift+Tab as a key of its own, Key_Backtab. The model knows only Tab with a
        // shift mask, so both Qt keys fold into one code.
        QTest::newRow("Shift+Tab is Tab") << int(Qt::Key_Backtab) << keys::Tab;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << keys::Delete;
        QTest::newRow("no code") << int(Qt::Key_Launch0) << 0;
    }

    void keys()
    {
        QFETCH(int, qtKey);
        QFETCH(int, code);
        QCOMPARE(keyCodeOf(qtKey), code);
    }

    // A key code sent as a Qt key reads back as the same code, and types
    // the character the windows expect of it.
    void keysSent_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("shiftMask");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("typed");

        QTest::newRow("Enter") << keys::Return << 0 << int(Qt::Key_Return) << 13;
        QTest::newRow("Esc") << keys::Escape << 0 << int(Qt::Key_Escape) << 27;
        QTest::newRow("Backspace") << keys::Back << 0 << int(Qt::Key_Backspace) << 8;
        QTest::newRow("Tab") << keys::Tab << 0 << int(Qt::Key_Tab) << 0;
        // Shift changes the Qt key for Tab, while Ctrl+Tab stays Key_Tab and a shifted letter
        // keeps its plain key.
        QTest::newRow("Shift+Tab") << keys::Tab << shift::Shift << int(Qt::Key_Backtab) << 0;
        QTest::newRow("Ctrl+Tab") << keys::Tab << shift::Ctrl << int(Qt::Key_Tab) << 0;
        QTest::newRow("first letter") << int('A') << 0 << int(Qt::Key_A) << 0;
        QTest::newRow("last letter") << int('Z') << shift::Shift << int(Qt::Key_Z) << 0;
        QTest::newRow("last digit") << int('9') << 0 << int(Qt::Key_9) << 0;
        QTest::newRow("F1") << keys::F1 << 0 << int(Qt::Key_F1) << 0;
        QTest::newRow("F12") << keys::F12 << 0 << int(Qt::Key_F12) << 0;
        QTest::newRow("Space") << keys::Space << 0 << int(Qt::Key_Space) << 0;
        QTest::newRow("Delete") << keys::Delete << 0 << int(Qt::Key_Delete) << 0;
        // 0x5B is the code right after 'Z' (0x5A), so this row guards the upper end of the letter
        // range as the last row guards the end of the function keys.
        QTest::newRow("no Qt key") << 0x5B << 0 << int(Qt::Key_unknown) << 0;
        QTest::newRow("past F12") << keys::F12 + 1 << 0 << int(Qt::Key_unknown) << 0;
    }

    void keysSent()
    {
        QFETCH(int, code);
        QFETCH(int, shiftMask);
        QFETCH(int, qtKey);
        QFETCH(int, typed);
        QCOMPARE(qtKeyOf(code, shiftMask), qtKey);
        // Key_unknown has no way back to the code it came from, so its expected code is 0 instead
        // of the one sent.
        QCOMPARE(keyCodeOf(qtKey), qtKey == Qt::Key_unknown ? 0 : code);
        QCOMPARE(typedCharOf(qtKey), typed);
    }

    void shiftMasks()
    {
        QCOMPARE(shiftMaskOf(Qt::ControlModifier | Qt::AltModifier), shift::Ctrl | shift::Alt);
        // The keypad flag has no place in the model's mask and must be dropped, not passed through
        // as a stray bit.
        QCOMPARE(shiftMaskOf(Qt::ShiftModifier | Qt::KeypadModifier), shift::Shift);
        QCOMPARE(shiftMaskOf(Qt::NoModifier), 0);
    }

    void texts()
    {
        QCOMPARE(displayText(QStringLiteral("Мягкий\rКонтроль")), QStringLiteral("Мягкий\nКонтроль"));
        // A carriage return with its line feed counts as one break, so two pairs give two line
        // feeds, not four.
        QCOMPARE(displayText(QStringLiteral("a\r\n\r\nb")), QStringLiteral("a\n\nb"));
        // A single & before a letter is an access key mark and goes, && stands for one shown &,
        // and an & at the very end marks nothing and stays.
        QCOMPARE(withoutMnemonics(QStringLiteral("&Далее && назад&")), QStringLiteral("Далее & назад&"));
    }

    // The window system's key stamps onto our clock: the quickest event
    // sets the offset, a key that waited in the queue keeps the moment it
    // went down, a stamp of 0 or a jump of the stamps counts as pressed on
    // arrival, and a slowly drifting stamp clock is followed.
    void keyStampsOnOurClock_data()
    {
        QTest::addColumn<QList<qint64>>("events");  // stamp, arrival, stamp, arrival, ...
        QTest::addColumn<QList<qint64>>("pressed");  // -1: on arrival
        // The first event only sets the offset, 105 - 5000 = -4895, and counts as pressed on
        // arrival. The next stamp then maps to 5200 - 4895 = 305.
        QTest::newRow("prompt keys") << QList<qint64>{5000, 105, 5200, 305} << QList<qint64>{-1, 305};
        QTest::newRow("a key queued behind a 2 s handler")
            << QList<qint64>{5000, 105, 5100, 2300} << QList<qint64>{-1, 207};  // 2 ms of drift allowance
        // The first offset of -4850 would put stamp 5100 at 250, after its arrival at 205. The
        // offset therefore drops to -4895, and stamp 5200 maps to 305 plus 1 ms of allowance.
        QTest::newRow("a quicker event lowers the offset")
            << QList<qint64>{5000, 150, 5100, 205, 5200, 2000} << QList<qint64>{-1, -1, 306};
        QTest::newRow("no stamp") << QList<qint64>{5000, 105, 0, 400} << QList<qint64>{-1, -1};
        // The stamps restart near 2^32 = 4294967296. The first one after that sets a new offset,
        // 700 - 200 = 500, which puts stamp 300 at 800.
        QTest::newRow("the stamps wrapped") << QList<qint64>{4294967000, 105, 200, 700, 300, 800}
                                           << QList<qint64>{-1, -1, 800};
        QTest::newRow("a minute and more in the queue is a jump")
            << QList<qint64>{5000, 105, 5100, 61300} << QList<qint64>{-1, -1};
        // 300 ms behind after 10 minutes: a prompt key must not look early.
        QTest::newRow("the stamp clock runs slow: followed")
            << QList<qint64>{5000, 105, 604700, 600105, 604800, 600205} << QList<qint64>{-1, -1, 600205};
    }
    void keyStampsOnOurClock()
    {
        QFETCH(QList<qint64>, events);
        QFETCH(QList<qint64>, pressed);
        // One object serves the whole row, because its offset is carried from event to event.
        orbita::forms::KeyPressTimes times;
        QList<qint64> got;
        // The list holds pairs, so the loop steps by two. An empty result, meaning pressed on
        // arrival, is recorded as -1, which no expected time in the table uses.
        for (qsizetype i = 0; i + 1 < events.size(); i += 2)
            got << times.pressedAt(quint64(events[i]), events[i + 1]).value_or(-1);
        QCOMPARE(got, pressed);
    }
};

QTEST_MAIN(TestFormsConvert)
#include "tst_forms_convert.moc"
