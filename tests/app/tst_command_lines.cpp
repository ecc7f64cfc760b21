// Every executable answers --help, --help-all and --version on standard output with
// exit 0, and a wrong command line on standard error with exit 2; none of
// them needs a display for it.
#include <QProcess>
#include <QtTest>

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
            QTest::addRow("%s --version", qPrintable(p)) << p << QStringList{"--version"} << 0 << p + " 0.";
            QTest::addRow("%s bad option", qPrintable(p)) << p << QStringList{"--no-such-option"} << 2 << "--help";
        }
        QTest::newRow("orbita-import one argument") << "orbita-import" << QStringList{"only.mdb"} << 2 << "SRC and DST";
        QTest::newRow("orbita-demo no folder") << "orbita-demo" << QStringList{} << 2 << "OUTDIR";
        QTest::newRow("orbita-demo bad date") << "orbita-demo" << QStringList{"--date", "5.3.26", "/tmp/x"} << 2
                                              << "is not a date";
        QTest::newRow("orbita-sim no journal") << "orbita-sim" << QStringList{"-"} << 2 << "--journal";
        QTest::newRow("orbita without a display") << "orbita" << QStringList{"--journal", "/nonexistent/Jur.adm"} << 1
                                                  << "xvfb-run";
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
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBITA_BIN_DIR "/") + program, arguments);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == exitCode, qPrintable(QStringLiteral("exit %1\n%2%3").arg(p.exitCode()).arg(out, err)));
        QVERIFY2((exitCode == 0 ? out : err).contains(output), qPrintable(out + err));
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_command_lines.moc"
