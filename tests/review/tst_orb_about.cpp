// The about window ORB_About headless: its design, the version of the
// build, and the keys that close it.
#include "review/orb_about.h"

#include "../forms/window_harness.h"
#include "forms/screen.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using review::ORB_About;

// Checks ORB_About on three levels. The design and version tests read a constructed window or
// static functions and show nothing, while closes() plays a script against a shown window once for
// each way out. In that run a callback copies the texts while the window is up, and the checks
// follow after show() returns.
class TestOrbAbout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void designState()
    {
        ORB_About w;
        // Sizes are in twips, 1440 to the inch, so at 96 dpi 15 twips make a pixel and 6240 is 416
        // pixels.
        QCOMPARE(w.width(), 6240.0);
        QCOMPARE(w.height(), 3756.0);
        QCOMPARE(w.backColor(), colors::White);
        QCOMPARE(w.borderStyle(), BorderStyle::FixedDialog);
        QVERIFY(!w.minButton() && !w.maxButton());
        QCOMPARE(w.startUpPosition(), StartUpPosition::CenterScreen);
        const auto &label = w.versionLabel(ORB_About::VersionCaption);
        QCOMPARE(label.caption(), QStringLiteral("Версия:"));
        QCOMPARE(label.font(), (Font{QStringLiteral("Garamond"), 12, true}));
        QCOMPARE(label.foreColor(), rgb(0, 0, 128));
        const auto &version = w.versionLabel(ORB_About::VersionNumber);
        QCOMPARE(version.font(), label.font());
        QCOMPARE(version.foreColor(), label.foreColor());
        QVERIFY(version.left() >= label.right());
        QCOMPARE(version.top(), label.top());
        QCOMPARE(w.disclaimer(ORB_About::DisclaimerCaption).caption(), QStringLiteral("Предупреждение: "));
        // Red sits in the low byte, so 0x0000C0 is red 192 with no green or blue.
        QCOMPARE(w.disclaimer(ORB_About::DisclaimerCaption).foreColor(), Color(0x0000C0));
        const auto &warning = w.disclaimer(ORB_About::DisclaimerText);
        QVERIFY(warning.wordWrap());
        QCOMPARE(warning.font().name, QStringLiteral("MS Sans Serif"));
        QCOMPARE(warning.font().size, 7.8);
        QVERIFY(!warning.caption().isEmpty());
        // Two rules above the warning.
        QCOMPARE(w.indices(QStringLiteral("Line1")), (QList<int>{0, 1}));
        QVERIFY(w.rule(ORB_About::LightRule).bottom() <= w.disclaimer(ORB_About::DisclaimerCaption).top());
        QVERIFY(!w.emblem().picture().isEmpty());
        QCOMPARE(w.emblem().left(), 240.0);
        QCOMPARE(w.cmdOK().caption(), QStringLiteral("OK"));
        // One button is both default and cancel, which is how the Enter and Esc rows of closes()
        // end the window without a click.
        QVERIFY(w.cmdOK().isDefault());
        QVERIFY(w.cmdOK().isCancel());
        // Nothing overlaps the button or leaves the client area.
        const auto &ok = w.cmdOK();
        for (const Control *c : w.controls()) {
            QVERIFY2(c->right() <= w.scaleWidth() && c->bottom() <= w.scaleHeight(), qPrintable(c->displayName()));
            // The button cannot be above or left of itself, so it is left out. Every other control
            // must end above its top or left of its left edge; touching is allowed.
            if (c != &ok)
                QVERIFY2(c->bottom() <= ok.top() || c->right() <= ok.left(), qPrintable(c->displayName()));
        }
    }

    void versionOfTheBuild()
    {
        // The parts are joined with dots and without padding, and a zero patch number is still
        // written.
        QCOMPARE(ORB_About::versionText(2, 0, 5), QStringLiteral("2.0.5"));
        QCOMPARE(ORB_About::versionText(10, 12, 0), QStringLiteral("10.12.0"));
        // The expected text is built from the build's own macros, so a new version number needs no
        // change here.
        QCOMPARE(ORB_About::programVersion(), QStringLiteral("%1.%2.%3")
                                                  .arg(ORBITA_VERSION_MAJOR)
                                                  .arg(ORBITA_VERSION_MINOR)
                                                  .arg(ORBITA_VERSION_PATCH));
    }

    void closes_data()
    {
        // Each action is a line in the script's text form, turned into a step by Script::parse().
        QTest::addColumn<QString>("action");
        QTest::newRow("Esc") << "press Esc";
        QTest::newRow("Enter") << "press Enter";
        QTest::newRow("OK") << "click cmdOK";
    }
    void closes()
    {
        QFETCH(QString, action);
        QString caption, version;
        Script s = Script().call(
            [&](Form &f) {
                caption = f.caption();
                // The cast to a reference throws if the step meets another kind of window.
                version = dynamic_cast<ORB_About &>(f).versionLabel(ORB_About::VersionNumber).caption();
            },
            QStringLiteral("read the window"));
        // The closing action is added after the reading step, because the texts must be read while
        // the window is still shown.
        s.append(Script::parse(action));
        test::WindowHarness h(s);
        ORB_About w;
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QVERIFY(!w.isLoaded());
        QCOMPARE(caption, QStringLiteral("Об Орбите ОРБ_ТЕСТ"));
        QCOMPARE(version, ORB_About::programVersion());
        // Centred on the screen.
        QCOMPARE(w.left(), (screen().width - w.width()) / 2);
        // The position stays readable after the unload. The window is 3756 twips high, so on a
        // screen of 11520 the top is 3882.
        QCOMPARE(w.top(), (screen().height - w.height()) / 2);
    }
};

QTEST_GUILESS_MAIN(TestOrbAbout)
#include "tst_orb_about.moc"
