// The station's regional formats come from the `locale` settings file
// (default ru_RU), not from LANG: stations started under different LANG
// settings write the same in-testing marker into a shared system database.
#include "startup/regional_formats.h"

#include "../scoped_settings.h"
#include "db/database.h"
#include "demo/generator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;

namespace {

// The same day is passed to the child processes as text, in --now and --date, so all three must
// change together. Day 5 and month 3 are single digits and differ, which makes padding and field
// order visible: 05.03.2026 in one format, 3/5/26 in another.
const QDate demoDay(2026, 3, 5);

}  // namespace

// The setting is checked in two ways: by calling the startup functions in this process, and by
// running the real programs under a chosen LANG and reading the intest value they leave in the
// database.
class TestRegionalFormats : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The marker that orbita-sim, started with that LANG, writes when the
    // examinee of test 12 (hard control) is admitted.
    QString markerWrittenUnder(const QString &lang)
    {
        // A folder per LANG gives each run its own databases, so one run cannot read the marker of
        // another.
        const QString folder = dir_.filePath(lang);
        const demo::DemoFiles demo = demo::writeDemoDatabases(folder, demoDay);
        const QString script = QDir(folder).filePath(QStringLiteral("admit.script"));
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return QStringLiteral("(no script)");
        // The name chosen in Combo(4) is the one the query below looks up; change both together.
        f.write("type txtPassword \"demo\"\nclick cmdOK\ntest 12\n"
                "choose Combo(1) \"Физико-математический факультет\"\nchoose Combo(2) \"2 курс\"\n"
                "choose Combo(3) \"ФМ-21\"\nchoose Combo(4) \"Волков Дмитрий Андреевич\"\nclick Cmd(0)\n");
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL and the LC_ categories take precedence over LANG, so a value inherited from the
        // developer's shell would hide the one under test.
        for (const char *name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No `locale` file: the default applies.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-sim"),
                {QStringLiteral("--journal"), demo.journal, QStringLiteral("--now"), QStringLiteral("2026-03-05 10:00:00"),
                 script});
        // Failures come back as text because QVERIFY expands to a bare return and cannot be used
        // in a function with a result. The caller's prefix check turns such a text into a test
        // failure.
        if (!p.waitForFinished(60000))
            return QStringLiteral("(orbita-sim did not finish)");
        // The script ends in the testing window, with the examinee marked.
        auto sys = db::Connection::open(demo.systemDatabase, db::OpenMode::ReadOnly);
        auto rows = sys->query(QStringLiteral("select intest from BSTLevel4 where fio=?"),
                               {QStringLiteral("Волков Дмитрий Андреевич")});
        return rows->eof() ? QStringLiteral("(no such examinee)") : rows->value(0).toString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void settingText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty file") << "" << "ru_RU";
        QTest::newRow("Russian") << "ru_RU\n" << "ru_RU";
        // The comment line is skipped, the surrounding blanks are trimmed and the .UTF-8 suffix is
        // dropped, leaving uk_UA.
        QTest::newRow("with encoding and comment") << "# the lab's formats\n  uk_UA.UTF-8  \n" << "uk_UA";
        QTest::newRow("C") << "C" << "C";
        // QLocale itself turns an unknown name into C, so this row shows that the fallback is
        // ru_RU instead, while the row above keeps an explicit C.
        QTest::newRow("unknown name falls back") << "xx_QQ" << "ru_RU";
    }
    void settingText()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(startup::localeOfSetting(text).name(), name);
    }

    void settingsFileOrDefault()
    {
        QTemporaryDir config;
        test::ScopedSettings settings(config.path());
        QCOMPARE(startup::stationLocale().name(), QStringLiteral("ru_RU"));
        QFile f(config.filePath(QStringLiteral("locale")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("de_DE\n");
        f.close();
        // The file was written after the first stationLocale() call, so the settings are restarted
        // before the second.
        settings.restart();
        QCOMPARE(startup::stationLocale().name(), QStringLiteral("de_DE"));
        startup::useStationLocale();
        // A default-constructed QLocale takes the process-wide default. The two-digit year tells
        // de_DE from ru_RU, which would give 05.03.2026.
        QCOMPARE(QLocale().toString(demoDay, QLocale::ShortFormat), QStringLiteral("05.03.26"));
        // The default is shared by the whole process, so German formats would otherwise carry over
        // into later tests.
        QLocale::setDefault(QLocale::c());
    }

    // orbita-demo writes the markers of its examinees as the station would:
    // in the `locale` setting's formats, whatever LANG says.
    void demoMarkersFollowTheSetting_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("setting");  // the `locale` file; empty: none
        QTest::addColumn<QString>("marker");
        QTest::newRow("C, no setting") << "C" << "" << "05.03.2026-";
        QTest::newRow("en_US, no setting") << "en_US.UTF-8" << "" << "05.03.2026-";
        // With the setting in place the month comes first and the year has two digits, unlike the
        // ru_RU default in the rows above.
        QTest::newRow("C, en_US set") << "C" << "en_US" << "3/5/26-";
    }
    void demoMarkersFollowTheSetting()
    {
        QFETCH(QString, lang);
        QFETCH(QString, setting);
        QFETCH(QString, marker);
        QTemporaryDir config;
        // An empty setting creates no file, which exercises the default. Otherwise f closes at the
        // end of this block, so its text is on disk before orbita-demo starts.
        if (!setting.isEmpty()) {
            QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("orbita"))));
            QFile f(config.filePath(QStringLiteral("orbita/locale")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(setting.toUtf8());
        }
        // The row name keeps the databases of the rows apart. Its spaces and comma are harmless,
        // since QProcess passes the folder as a single argument without a shell.
        const QString folder = dir_.filePath(QStringLiteral("demo-") + QString::fromLatin1(QTest::currentDataTag()));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-demo"), {QStringLiteral("--date"), QStringLiteral("2026-03-05"), folder});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        auto sys = db::Connection::open(folder + QStringLiteral("/DemoSDB.mdb"), db::OpenMode::ReadOnly);
        auto rows = sys->query(QStringLiteral("select intest from BSTLevel4 where fio=?"),
                               {QStringLiteral("Смирнов Алексей Викторович")});
        QVERIFY(!rows->eof());
        // Only the date up to the dash is compared; the rest of the marker is left open.
        QVERIFY2(rows->value(0).toString().startsWith(marker), qPrintable(rows->value(0).toString()));
    }

    void sameMarkerWhateverLang()
    {
        const QString c = markerWrittenUnder(QStringLiteral("C"));
        const QString russian = markerWrittenUnder(QStringLiteral("ru_RU.UTF-8"));
        QCOMPARE(c, russian);
        // Equality alone would also hold if both runs returned the same failure text or the same
        // wrong format, so the expected date is checked too.
        QVERIFY2(c.startsWith(QStringLiteral("05.03.2026-")), qPrintable(c));
    }
};

QTEST_GUILESS_MAIN(TestRegionalFormats)
#include "tst_regional_formats.moc"
