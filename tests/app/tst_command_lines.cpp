// Every executable answers --help, --help-all and --version on standard output with
// exit 0, and a wrong command line on standard error with exit 2; none of
// them needs a display for it. orbita's --seed takes a whole number alone.
#include "app/command_line.h"

#include <QProcess>
#include <QtTest>

#include <cstdint>
#include <optional>

// Tests command lines in two ways: the built programs are started as child processes and judged by
// exit code and a piece of their output, while parseSeed is called inside the test process. Qt
// Test fills a table from the _data slot and runs the slot of the same name once for each row. The
// rows expect exit 2 for a wrong command line and 1 for a right one that cannot be carried out.
// The metatype declaration lets the seed column hold a std::optional.
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)

class TestCommandLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");  // a piece of stdout (exit 0) or stderr
        const QStringList programs{"orbita", "orbita-admin", "orbita-import", "orbita-sim", "orbita-passwd", "orbita-demo"};
        for (const QString &p : programs) {
            QTest::addRow("%s --help", qPrintable(p)) << p << QStringList{"--help"} << 0 << "Exit codes:";
            // Offered by --help, so answered: never the program started instead.
            QTest::addRow("%s --help-all", qPrintable(p)) << p << QStringList{"--help-all"} << 0 << "Exit codes:";
            // Looks for the name and major version, as in "orbita-sim 0.", so a new minor version
            // passes but a major version 1 needs this row changed.
            QTest::addRow("%s --version", qPrintable(p)) << p << QStringList{"--version"} << 0 << p + " 0.";
            QTest::addRow("%s bad option", qPrintable(p)) << p << QStringList{"--no-such-option"} << 2 << "--help";
        }
        QTest::newRow("orbita-import one argument") << "orbita-import" << QStringList{"only.mdb"} << 2 << "SRC and DST";
        QTest::newRow("orbita-demo no folder") << "orbita-demo" << QStringList{} << 2 << "OUTDIR";
        QTest::newRow("orbita-demo bad date") << "orbita-demo" << QStringList{"--date", "5.3.26", "/tmp/x"} << 2
                                              << "is not a date";
        QTest::newRow("orbita-sim no journal") << "orbita-sim" << QStringList{"-"} << 2 << "--journal";
        // Exit 1, not 2: the command line is right and the display is what stops the program.
        QTest::newRow("orbita without a display") << "orbita" << QStringList{"--journal", "/nonexistent/Jur.adm"} << 1
                                                  << "xvfb-run";
        // --seed is read before the display is looked for.
        QTest::newRow("orbita --seed taken") << "orbita" << QStringList{"--seed", "7", "--journal", "/nonexistent/J.adm"}
                                             << 1 << "xvfb-run";
        // Exit 2 although there is no display either, so the bad value has to be reported first.
        QTest::newRow("orbita --seed not a number") << "orbita" << QStringList{"--seed", "seven"} << 2
                                                    << "--seed \"seven\" is no whole number";
        QTest::newRow("orbita --seed without a value") << "orbita" << QStringList{"--seed"} << 2 << "--help";
        QTest::newRow("orbita-import missing source")
            << "orbita-import" << QStringList{"/nonexistent/src.mdb", "/nonexistent/dst.db"} << 1 << "does not exist";
    }
    void answers()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With a display, or a platform such as offscreen inherited from the caller, orbita would
        // get past the point where the "xvfb-run" rows expect it to stop.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBITA_BIN_DIR "/") + program, arguments);
        // A program that reads standard input gets end of file at once instead of waiting until
        // the timeout.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Comes before the exit code is compared, because exitCode() means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == exitCode, qPrintable(QStringLiteral("exit %1\n%2%3").arg(p.exitCode()).arg(out, err)));
        // Searches one stream alone, so the right text on the wrong stream fails; the failure
        // message shows both.
        QVERIFY2((exitCode == 0 ? out : err).contains(output), qPrintable(out + err));
    }

    void seed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<std::uint64_t>>("seed");
        const std::optional<std::uint64_t> none;
        QTest::newRow("zero") << "0" << std::optional<std::uint64_t>(0);
        QTest::newRow("leading zeros") << "007" << std::optional<std::uint64_t>(7);
        // This is 2^64 - 1; the next row, one higher, must give no value rather than wrap to 0.
        QTest::newRow("largest") << "18446744073709551615" << std::optional<std::uint64_t>(UINT64_MAX);
        QTest::newRow("one past the largest") << "18446744073709551616" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("negative") << "-1" << none;
        QTest::newRow("plus sign") << "+1" << none;
        QTest::newRow("blanks") << " 12 " << none;
        QTest::newRow("hexadecimal") << "0x10" << none;
        QTest::newRow("fraction") << "1.5" << none;
        QTest::newRow("other digits") << "١٢" << none;
    }
    void seed()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<std::uint64_t>, seed);
        // Compares optionals, so a seed of 0 and no seed at all are different results.
        QCOMPARE(orbita::app::parseSeed(text), seed);
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_command_lines.moc"
