// The settings file "kiosk": grab=on|off, comments and blanks, what is no
// setting passed over with a line in orbita.settings, the file looked up in
// the user's configuration folder, the default without one.
#include "presentation/kiosk_settings.h"

#include "../scoped_settings.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using orbita::presentation::KioskSettings;

class TestKioskSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grab");
        QTest::addColumn<int>("passedOver");  // lines logged and passed over
        QTest::newRow("empty") << QString() << true << 0;
        QTest::newRow("off") << QStringLiteral("grab=off\n") << false << 0;
        QTest::newRow("on") << QStringLiteral("grab=on") << true << 0;
        QTest::newRow("blanks, case, CR LF") << QStringLiteral("  GRAB = Off \r\n") << false << 0;
        QTest::newRow("comments and blank lines") << QStringLiteral("# a teacher's machine\n\ngrab=off\n") << false << 0;
        QTest::newRow("the last line wins") << QStringLiteral("grab=off\ngrab=on\n") << true << 0;
        QTest::newRow("a value that is none") << QStringLiteral("grab=no\n") << true << 1;
        QTest::newRow("a bad line keeps the good") << QStringLiteral("grab=off\ngrab=maybe\n") << false << 1;
        QTest::newRow("an unknown setting") << QStringLiteral("fullscreen=on\ngrab\n") << true << 2;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, grab);
        QFETCH(int, passedOver);
        for (int i = 0; i < passedOver; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^/etc/xdg/orbita/kiosk, line \\d+: .*; the line is passed over$")));
        QCOMPARE(orbita::presentation::parseKioskSettings(text, QStringLiteral("/etc/xdg/orbita/kiosk")).grab, grab);
    }

    // Looked up like the other settings files; none: the default.
    void readFromTheConfigurationFolder()
    {
        QTemporaryDir config;
        orbita::test::ScopedSettings settings(config.filePath(QStringLiteral("orbita")));
        QCOMPARE(orbita::presentation::readKioskSettings(), KioskSettings{});
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("orbita")));
        QFile f(config.filePath(QStringLiteral("orbita/kiosk")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("grab=off\n");
        f.close();
        settings.restart();
        QCOMPARE(orbita::presentation::readKioskSettings().grab, false);
    }
};

QTEST_GUILESS_MAIN(TestKioskSettings)
#include "tst_kiosk_settings.moc"
