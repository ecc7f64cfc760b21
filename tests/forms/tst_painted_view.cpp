// What the renderer draws itself, offscreen: image fields in their size
// modes, circles with their fill, border colour and border width, labels
// that sized themselves showing every line, graphical option buttons,
// colours and fonts out of range, the full-screen window that may not be
// moved, and keys reaching the form's key preview.

#include "forms/qt/convert.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_screen.h"
#include "forms/screen.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;

namespace {

// A plain window for the fixtures below; clicks and form keys are logged.
class Board : public Form {
public:
    Board() : Form(QStringLiteral("Board"))
    {
        setBorderStyle(BorderStyle::None);
        setBackColor(0xCDCCAA);
        move(0, 0, 9000, 6000);
        setKeyPreview(true);
    }
    QStringList log;

protected:
    void onClick(Control &c) override { log << QStringLiteral("click %1").arg(c.displayName()); }
    void onFormKeyDown(KeyEvent &e) override { log << QStringLiteral("form key %1 %2").arg(e.keyCode).arg(e.shift); }
};

// A shown view of a form, exposed.
struct Shown {
    FormView view;
    explicit Shown(Form &f) : view(f)
    {
        f.show();
        view.present();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&view); }
    QWidget *widget(const char *ref) const { return view.widgetOf(ControlRef(ref)); }
};

QByteArray png(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// 120 x 60 pixels: the left half red, the right half blue.
QImage halves()
{
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QPainter p(&img);
    p.fillRect(0, 0, 60, 60, Qt::red);
    return img;
}

bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString name(const QColor &c) { return c.name(); }

}  // namespace

class TestPaintedView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useQtScreen(); }

    // The picture of an image field by its stretch and size mode; a picture
    // that does not decode leaves the field in its back colour.
    void imageSizeModes_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<int>("mode");
        // Expected colours of the 60 x 60 field at (10, 15), (50, 15) and (15, 50).
        QTest::addColumn<QColor>("leftTop");
        QTest::addColumn<QColor>("rightTop");
        QTest::addColumn<QColor>("leftBottom");
        const QByteArray pic = png(halves());
        const QColor red(255, 0, 0), blue(0, 0, 255), back(255, 255, 255);
        QTest::newRow("clip: own size from the corner, cut at the edge")
            << pic << true << int(Image::Clip) << red << red << red;
        QTest::newRow("zoom: proportions kept, from the top") << pic << true << int(Image::Zoom) << red << blue << back;
        QTest::newRow("stretch: fills the field") << pic << true << int(Image::Stretch) << red << blue << red;
        QTest::newRow("not a picture: empty") << QByteArray("no picture here") << true << int(Image::Zoom) << back
                                              << back << back;
        QTest::newRow("no picture: empty") << QByteArray() << true << int(Image::Clip) << back << back << back;
    }
    void imageSizeModes()
    {
        QFETCH(QByteArray, picture);
        QFETCH(bool, stretch);
        QFETCH(int, mode);
        QFETCH(QColor, leftTop);
        QFETCH(QColor, rightTop);
        QFETCH(QColor, leftBottom);
        Board board;
        auto &img = board.add<Image>(QStringLiteral("FieldForImage"), 0);
        img.setStretch(stretch);
        img.setSizeMode(Image::SizeMode(mode));
        img.setBackStyle(BackStyle::Opaque);
        img.setBackColor(colors::White);
        img.setPicture(picture);
        const ScreenInfo &scr = screen();
        // A square field of 60 x 60 pixels: smaller than the picture's 120 x 60.
        img.move(300, 300, 60 * scr.twipsPerPixelX(), 60 * scr.twipsPerPixelY());
        Shown s(board);
        QVERIFY(s.exposed());
        QWidget *w = s.widget("FieldForImage(0)");
        QVERIFY(w);
        QCOMPARE(w->size(), QSize(60, 60));
        const QImage shot = w->grab().toImage();
        const QColor l = shot.pixelColor(10, 15), r = shot.pixelColor(50, 15), b = shot.pixelColor(15, 50);
        QVERIFY2(near(l, leftTop), qPrintable(name(l)));
        QVERIFY2(near(r, rightTop), qPrintable(name(r)));
        QVERIFY2(near(b, leftBottom), qPrintable(name(b)));
    }

    // Pictures taken by turns, as items come back in a run: each field shows
    // the picture it holds now, never one decoded or scaled for another
    // field or an earlier item (the two pictures have the same size).
    void picturesTakenByTurns()
    {
        QImage mirrored = halves().mirrored(true, false);
        const QByteArray redLeft = png(halves()), blueLeft = png(mirrored);
        Board board;
        const ScreenInfo &scr = screen();
        Image *fields[2];
        for (int i = 0; i < 2; ++i) {
            fields[i] = &board.add<Image>(QStringLiteral("FieldForImage"), i);
            fields[i]->setStretch(true);
            fields[i]->setSizeMode(i == 0 ? Image::Stretch : Image::Clip);
            fields[i]->move(300 + i * 1800, 300, 60 * scr.twipsPerPixelX(), 60 * scr.twipsPerPixelY());
        }
        Shown s(board);
        QVERIFY(s.exposed());
        const QColor red(255, 0, 0), blue(0, 0, 255);
        for (int turn = 0; turn < 4; ++turn) {
            const bool odd = turn % 2 == 1;
            fields[0]->setPicture(odd ? blueLeft : redLeft);
            fields[1]->setPicture(odd ? redLeft : blueLeft);
            s.view.sync();
            const QColor stretched = s.widget("FieldForImage(0)")->grab().toImage().pixelColor(10, 30);
            const QColor clipped = s.widget("FieldForImage(1)")->grab().toImage().pixelColor(10, 30);
            const QString at = QStringLiteral("turn %1: ").arg(turn);
            QVERIFY2(near(stretched, odd ? blue : red), qPrintable(at + name(stretched)));
            QVERIFY2(near(clipped, odd ? red : blue), qPrintable(at + name(clipped)));
        }
    }

    // Circles of ordering and matching items: the back colour fills the
    // circle, the border has its colour and is as many pixels wide as the
    // model says.
    void circles_data()
    {
        QTest::addColumn<uint>("back");
        QTest::addColumn<uint>("border");
        QTest::addColumn<int>("width");
        QTest::newRow("unnumbered") << 0xFFFFFFu << 0x000000u << 1;
        QTest::newRow("numbered in order") << 0xFFFFFFu << 0x0000FFu << 3;
        QTest::newRow("matching, available") << 0x0080FFu << 0x0080FFu << 3;
        QTest::newRow("matching, picked") << 0x0080FFu << 0x008000u << 3;
        QTest::newRow("matching, holding a number") << 0xC0FFC0u << 0x000000u << 1;
    }
    void circles()
    {
        QFETCH(uint, back);
        QFETCH(uint, border);
        QFETCH(int, width);
        Board board;
        const ScreenInfo &scr = screen();
        auto &frame = board.add<Frame>(QStringLiteral("FrmCircle"), 0);
        frame.setBorderStyle(0);
        frame.setBackColor(0xCDCCAA);
        frame.move(600, 600, 60 * scr.twipsPerPixelX(), 60 * scr.twipsPerPixelY());
        auto &circ = board.add<Shape>(QStringLiteral("Circ"), 0, &frame);
        circ.setShape(Shape::Circle);
        circ.setBackStyle(BackStyle::Opaque);
        circ.setBackColor(back);
        circ.setBorderColor(border);
        circ.setBorderWidth(width);
        circ.move(5 * scr.twipsPerPixelX(), 5 * scr.twipsPerPixelY(), 50 * scr.twipsPerPixelX(),
                  50 * scr.twipsPerPixelY());
        auto &nom = board.add<Label>(QStringLiteral("Nom"), 0, &frame);
        nom.setAlignment(Alignment::Center);
        nom.setBackStyle(BackStyle::Transparent);
        nom.setForeColor(colors::White);
        nom.move(circ.left(), circ.top(), circ.width(), circ.height());
        nom.setCaption(QStringLiteral("2"));
        Shown s(board);
        QVERIFY(s.exposed());
        QWidget *fw = s.widget("FrmCircle(0)");
        QWidget *cw = s.widget("Circ(0)");
        QWidget *nw = s.widget("Nom(0)");
        QVERIFY(fw && cw && nw);
        // The number lies over the circle, on top of it.
        QCOMPARE(nw->geometry(), cw->geometry());
        QVERIFY(fw->children().indexOf(nw) > fw->children().indexOf(cw) || nw->isVisible());
        const QImage shot = fw->grab().toImage();
        const QColor backQ = toQColor(back), borderQ = toQColor(border);
        // Inside: the back colour (away from the number in the middle).
        const QColor inside = shot.pixelColor(5 + 25, 5 + 10);
        QVERIFY2(near(inside, backQ, 10), qPrintable(name(inside)));
        // Along the middle row from the left edge of the circle: the border's
        // colour for about its width (anti-aliasing softens one pixel).
        int run = 0;
        for (int x = 5; x < 5 + 12; ++x) {
            if (near(shot.pixelColor(x, 30), borderQ, 70) && (x > 5 + 3 || !near(borderQ, backQ, 70)))
                ++run;
        }
        if (near(borderQ, backQ, 70))
            QVERIFY(run >= width);
        else
            QVERIFY2(run >= width - 1 && run <= width + 1, qPrintable(QString::number(run)));
        // The number is drawn over the circle: white where white reads on
        // it, else black (on orange and light green).
        const QColor ink = readableOn(QColor(255, 255, 255), backQ);
        QVERIFY(contrastRatio(ink, backQ) >= ReadableContrast);
        if (!near(backQ, QColor(255, 255, 255), 30)) {
            bool drawn = false;
            for (int y = 5; y < 55 && !drawn; ++y)
                for (int x = 15; x < 45 && !drawn; ++x)
                    drawn = near(shot.pixelColor(x, y), ink, 30);
            QVERIFY(drawn);
        }
    }

    // A label that sized itself to its wrapped text shows all its lines,
    // whatever the width in whole pixels its twips come to, with a border
    // as without.
    void wrappedLabelsShowEveryLine_data()
    {
        QTest::addColumn<int>("border");
        QTest::newRow("no border") << 0;
        QTest::newRow("bordered") << 1;
    }
    void wrappedLabelsShowEveryLine()
    {
        QFETCH(int, border);
        Board board;
        auto &label = board.add<Label>(QStringLiteral("FieldForText"), 0);
        Font f;
        f.name = QStringLiteral("Arial");
        f.size = 14;
        label.setFont(f);
        label.setWordWrap(true);
        label.setAutoSize(true);
        label.setBackStyle(BackStyle::Opaque);
        label.setBackColor(colors::White);
        label.setForeColor(colors::Black);
        label.setBorderStyle(border);
        label.setCaption(QStringLiteral("Наука о живых организмах называется биологией, а о небесных телах — "
                                        "астрономией; о веществах и их свойствах — химией"));
        label.move(137, 200, 2000, 300);
        Shown s(board);
        QVERIFY(s.exposed());
        auto *w = qobject_cast<QLabel *>(s.widget("FieldForText(0)"));
        QVERIFY(w);
        // The ink of the label as the model sized it, against the ink of the
        // same label given room to spare: a line that the widget broke
        // differently from the measurement would be cut off in the first.
        const auto ink = [&] {
            s.view.sync();
            const QImage shot = w->grab().toImage();
            int n = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    n += near(shot.pixelColor(x, y), QColor(0, 0, 0), 100) ? 1 : 0;  // the letters' dark core
            return n;
        };
        QStringList failures;
        for (double width = 2200; width < 4000; width += 7) {
            label.setAutoSize(true);
            label.move(137 + width / 100, 200, width, 300);
            const double measured = label.height();
            const int sized = ink();
            label.setAutoSize(false);
            label.setHeight(measured * 2);
            const int roomy = ink();
            if (sized != roomy)
                failures << QStringLiteral("width %1, height %2: %3 pixels of ink, %4 with room")
                                .arg(width)
                                .arg(measured)
                                .arg(sized)
                                .arg(roomy);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(w->text(), label.caption());
    }

    // A graphical option button is a push button that stays down while it
    // is chosen, a second click included, in the model's colours.
    void graphicalOptionsStayDown()
    {
        Board board;
        for (int i = 0; i < 2; ++i) {
            auto &o = board.add<OptionButton>(QStringLiteral("Option1"), i);
            o.setStyle(1);
            o.setCaption(i == 0 ? QStringLiteral("Хорошо") : QStringLiteral("Отлично"));
            o.setForeColor(colors::White);
            o.setBackColor(i == 0 ? 0x000080u : 0x00C000u);
            o.move(600, 600 + i * 600, 2880, 495);
        }
        Shown s(board);
        QVERIFY(s.exposed());
        auto *good = qobject_cast<QPushButton *>(s.widget("Option1(0)"));
        auto *best = qobject_cast<QPushButton *>(s.widget("Option1(1)"));
        QVERIFY(good && best);
        QVERIFY(good->isCheckable());
        QCOMPARE(good->text(), QStringLiteral("Хорошо"));
        QCOMPARE(good->palette().color(QPalette::Button), QColor(0x80, 0, 0));
        QCOMPARE(good->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
        QVERIFY(!good->isChecked() && !best->isChecked());

        QTest::mouseClick(good, Qt::LeftButton);
        QVERIFY(board.get<OptionButton>("Option1(0)").value());
        QVERIFY(good->isChecked());
        QTest::mouseClick(good, Qt::LeftButton);
        QVERIFY(board.get<OptionButton>("Option1(0)").value());
        QVERIFY2(good->isChecked(), "a chosen option was drawn up after a second click");
        QTest::mouseClick(best, Qt::LeftButton);
        QVERIFY(best->isChecked());
        QVERIFY(!good->isChecked());
        // The second click on the chosen option changes nothing: no click.
        QCOMPARE(board.log.filter(QStringLiteral("click Option1")).size(), 2);
    }

    // A disabled button writes its caption in grey, so that the examinee
    // sees which buttons work; a graphical button's picture larger than
    // the button is shown smaller, inside its frame.
    void buttons()
    {
        Board board;
        auto &next = board.add<Button>(QStringLiteral("CmdTest"), 2);
        next.setCaption(QStringLiteral("Следующее"));
        next.move(600, 600, 1815, 372);
        auto &help = board.add<Button>(QStringLiteral("Knopka"), 0);
        help.setStyle(1);
        QImage big(64, 64, QImage::Format_RGB32);
        big.fill(Qt::red);
        help.setPicture(png(big));
        help.move(600, 1200, 372, 372);
        Shown s(board);
        QVERIFY(s.exposed());
        auto *b = qobject_cast<QPushButton *>(s.widget("CmdTest(2)"));
        QVERIFY(b);
        const auto darkest = [](const QImage &img) {
            int least = 255 * 3;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    least = std::min(least, c.red() + c.green() + c.blue());
                }
            return least;
        };
        const int enabledInk = darkest(b->grab().toImage().copy(b->rect().adjusted(4, 4, -4, -4)));
        next.setEnabled(false);
        s.view.sync();
        QVERIFY(!b->isEnabled());
        const int disabledInk = darkest(b->grab().toImage().copy(b->rect().adjusted(4, 4, -4, -4)));
        QVERIFY2(disabledInk > enabledInk + 150, qPrintable(QStringLiteral("%1 %2").arg(enabledInk).arg(disabledInk)));
        QCOMPARE(b->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 0, 0));

        auto *k = qobject_cast<QPushButton *>(s.widget("Knopka(0)"));
        QVERIFY(k);
        QVERIFY(k->iconSize().width() <= k->width() - 6 && k->iconSize().height() <= k->height() - 6);
        QVERIFY(k->iconSize().width() > 0);
    }

    // Options of a bank out of range: a colour number above &H00FFFFFF is
    // white, an unknown font name falls back to a font that exists, sizes
    // are held to what a window accepts; the label still shows its text.
    void outOfRangeStyles_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<double>("size");
        QTest::addColumn<uint>("fore");
        QTest::addColumn<double>("shownSize");
        QTest::addColumn<QColor>("shownFore");
        QTest::newRow("unknown font") << QStringLiteral("Нет такого шрифта") << 12.0 << 0x000080u << 12.0
                                      << QColor(0x80, 0, 0);
        QTest::newRow("empty font name, size 0") << QString() << 0.0 << 0x000000u << 8.25 << QColor(0, 0, 0);
        QTest::newRow("negative size") << QStringLiteral("Arial") << -5.0 << 0x000000u << 8.25 << QColor(0, 0, 0);
        QTest::newRow("huge size") << QStringLiteral("Arial") << 30000.0 << 0x000000u << 2048.0 << QColor(0, 0, 0);
        QTest::newRow("colour above white") << QStringLiteral("Arial") << 10.0 << 0x7FFFFFFFu << 10.0
                                            << QColor(255, 255, 255);
        QTest::newRow("colour of every bit") << QStringLiteral("Arial") << 10.0 << 0xFFFFFFFFu << 10.0
                                             << QColor(255, 255, 255);
    }
    void outOfRangeStyles()
    {
        QFETCH(QString, font);
        QFETCH(double, size);
        QFETCH(uint, fore);
        QFETCH(double, shownSize);
        QFETCH(QColor, shownFore);
        Board board;
        auto &label = board.add<Label>(QStringLiteral("Fraza"));
        Font f;
        f.name = font;
        f.size = size;
        label.setFont(f);
        label.setForeColor(fore);
        label.setBackStyle(BackStyle::Opaque);
        label.setBackColor(0x808080);
        label.move(120, 120, 6000, 600);
        label.setCaption(QStringLiteral("Выберите ответ"));
        Shown s(board);
        QVERIFY(s.exposed());
        auto *w = qobject_cast<QLabel *>(s.widget("Fraza"));
        QVERIFY(w);
        QCOMPARE(w->font().pointSizeF(), shownSize);
        QCOMPARE(w->palette().color(QPalette::WindowText), shownFore);
        QVERIFY(!QFontInfo(w->font()).family().isEmpty());
        // Some of the text is drawn in the fore colour (a huge font shows
        // only the blank above its letters).
        if (shownSize > 100)
            return;
        // The text is painted in a colour that reads on the grey: the fore
        // colour, or black or white where it would not.
        const QColor painted = readableOn(shownFore, QColor(128, 128, 128));
        const QImage shot = w->grab().toImage();
        bool ink = false;
        for (int y = 0; y < shot.height() && !ink; ++y)
            for (int x = 0; x < shot.width() && !ink; ++x)
                ink = near(shot.pixelColor(x, y), painted, 50);
        QVERIFY(ink);
    }

    // A window that may not be moved and covers the screen is full screen
    // without a frame, and its client area becomes the whole screen; one
    // that may be moved keeps its frame.
    void fullScreenWindow_data()
    {
        QTest::addColumn<bool>("movable");
        QTest::addColumn<bool>("coversScreen");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("fixed, covering the screen") << false << true << true;
        QTest::newRow("movable, covering the screen") << true << true << false;
        QTest::newRow("fixed, smaller than the screen") << false << false << false;
    }
    void fullScreenWindow()
    {
        QFETCH(bool, movable);
        QFETCH(bool, coversScreen);
        QFETCH(bool, fullScreen);
        Form form(QStringLiteral("ORB_Test"));
        form.setCaption(QStringLiteral("ОРБ "));
        form.setBorderStyle(BorderStyle::FixedSingle);
        form.setControlBox(false);
        form.setMinButton(false);
        form.setMaxButton(false);
        form.setMovable(movable);
        auto &bar = form.add<PictureBox>(QStringLiteral("PctDown"));
        bar.setAlign(Align::Bottom);
        bar.setHeight(420);
        const ScreenInfo &scr = screen();
        if (coversScreen)
            form.move(0, 0, scr.width, scr.height);
        else
            form.move(600, 600, scr.width / 2, scr.height / 2);
        Shown s(form);
        QVERIFY(s.exposed());
        const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(bool(s.view.windowFlags() & Qt::FramelessWindowHint), fullScreen);
        QCOMPARE(s.view.windowTitle(), QStringLiteral("ОРБ "));
        if (fullScreen) {
            QTRY_COMPARE(s.view.geometry(), screenRect);
            QCOMPARE(s.view.clientArea()->size(), screenRect.size());
            // The model hears of the whole screen; the docked bar follows it.
            QTRY_COMPARE(twipsToPixels(form.scaleHeight(), s.view.logicalDpiY()), screenRect.height());
            QWidget *barWidget = s.widget("PctDown");
            QVERIFY(barWidget);
            QTRY_COMPARE(barWidget->geometry().bottom(), screenRect.height() - 1);
            QCOMPARE(barWidget->width(), screenRect.width());
        } else {
            QVERIFY(!s.view.isFullScreen());
            QCOMPARE(s.view.clientArea()->width(), twipsToPixels(form.scaleWidth(), s.view.logicalDpiX()));
        }
    }

    // Ctrl+Alt+F5 reaches the form's key preview wherever the focus is;
    // the text box with the focus keeps its text.
    void keyPreviewSeesCtrlAltF5()
    {
        Board board;
        auto &box = board.add<TextBox>(QStringLiteral("OtvetTZ"));
        box.move(600, 600, 3000, 315);
        auto &button = board.add<Button>(QStringLiteral("CmdTest"), 2);
        button.move(600, 1200, 1815, 372);
        Shown s(board);
        QVERIFY(s.exposed());
        auto *edit = qobject_cast<QLineEdit *>(s.widget("OtvetTZ"));
        QVERIFY(edit);
        s.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.view));
        box.setFocus();
        s.view.sync();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, QStringLiteral("da"));
        QTest::keyClick(edit, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY2(board.log.contains(QStringLiteral("form key 116 6")), qPrintable(board.log.join(QLatin1Char(','))));
        QCOMPARE(box.text(), QStringLiteral("da"));
        // From a button too.
        QWidget *b = s.widget("CmdTest(2)");
        QVERIFY(b);
        b->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), b);
        board.log.clear();
        QTest::keyClick(b, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(board.log.contains(QStringLiteral("form key 116 6")));
        QVERIFY(!board.log.contains(QStringLiteral("click CmdTest(2)")));
    }
};

QTEST_MAIN(TestPaintedView)
#include "tst_painted_view.moc"
