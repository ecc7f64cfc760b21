// The station's settings: the order of the folders they are looked up in,
// which folder the program's own is (a build tree's only, and there no name
// a system program has), and that settings files are read only when they
// are regular files, and only up to a cap: a FIFO, a device or a folder put
// where a setting belongs is refused at once with a log line, never waited
// on or read without end.

#include "db/station_settings.h"
#include "common/service.h"
#include "db/path_map.h"
#include "items/coder.h"
#include "presentation/orb_test.h"
#include "startup/launch_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace orbita;

namespace {

// Test tables hold the kind as an int, which needs no metatype registration, and the test bodies
// cast it back.
enum class Kind { Regular, Long, Fifo, Device, Folder };

// Puts a settings file of that kind at `path`; a device is a link to /dev/zero.
bool makeSettingsFile(const QString &path, Kind kind, const QByteArray &text = {})
{
    switch (kind) {
    case Kind::Regular: {
        QFile f(path);
        // The file closes when f leaves scope, so the text is on disk before the caller reads it.
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    case Kind::Long: {
        QFile f(path);
        // The filler alone is as long as the cap, so any text before it pushes the file over: the
        // 9 bytes of the path map line give the cap plus 9.
        return f.open(QIODevice::WriteOnly) && f.write(text + QByteArray(db::MaxSettingsFileSize, 'x')) > 0;
    }
    // Creating a FIFO doesn't block, but an ordinary open for reading waits until a writer comes,
    // and here none ever does.
    case Kind::Fifo: return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    // Reading /dev/zero never reaches an end, and being a link it also shows that the target's
    // type is what counts.
    case Kind::Device: return QFile::link(QStringLiteral("/dev/zero"), path);
    case Kind::Folder: return QDir().mkpath(path);
    }
    return false;
}

const QRegularExpression kRefused(QStringLiteral("The settings file .* is not read"));

}  // namespace

class TestSettingsFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readSettingsFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("regular file") << int(Kind::Regular) << true;
        QTest::newRow("longer than the cap") << int(Kind::Long) << true;
        QTest::newRow("FIFO without a writer") << int(Kind::Fifo) << false;
        QTest::newRow("device") << int(Kind::Device) << false;
        QTest::newRow("folder") << int(Kind::Folder) << false;
    }
    void readSettingsFile()
    {
        QFETCH(int, kind);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pathmap"));
        QVERIFY(makeSettingsFile(path, Kind(kind), "C:\\=/srv\n"));
        // Expected messages are registered before the call that logs them. Qt Test fails the test
        // if one doesn't appear, so this also proves that the refusal was logged.
        if (!read)
            QTest::ignoreMessage(QtWarningMsg, kRefused);
        else if (Kind(kind) == Kind::Long)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the rest is ignored")));
        const std::optional<QByteArray> bytes = db::readSettingsFile(path);
        QCOMPARE(bytes.has_value(), read);
        if (read) {
            // A file over the cap still yields its beginning; only the rest is cut off.
            QVERIFY(bytes->startsWith("C:\\=/srv\n"));
            QVERIFY(bytes->size() <= db::MaxSettingsFileSize);
        }
    }

    // A missing file gives no value, just as a refused one does.
    void missingFileIsQuiet() { QVERIFY(!db::readSettingsFile(QStringLiteral("/nonexistent/orbita.inf"))); }

    // Each settings file of the station, as a FIFO and as a device.
    void everySettingRefusesSpecialFiles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("FIFO") << int(Kind::Fifo);
        QTest::newRow("device") << int(Kind::Device);
    }
    void everySettingRefusesSpecialFiles()
    {
        QFETCH(int, kind);
        QTemporaryDir config;
        const auto place = [&](db::SettingsFile file) {
            const QString path = config.filePath(db::settingsFileName(file));
            if (!makeSettingsFile(path, Kind(kind)))
                qFatal("cannot make %s", qPrintable(path));
            if (file != db::SettingsFile::LaunchFile)
                QTest::ignoreMessage(QtWarningMsg, kRefused);  // when the settings are read
            return path;
        };
        const QString launch = place(db::SettingsFile::LaunchFile);
        place(db::SettingsFile::CoderAlphabet);
        place(db::SettingsFile::PathMap);
        place(db::SettingsFile::Calculator);
        place(db::SettingsFile::Locale);
        place(db::SettingsFile::ProtocolFolder);
        db::StationSettings settings({config.path(), {}, {}});
        common::ScopedService<db::StationSettings> use(settings);

        QTest::ignoreMessage(QtWarningMsg, kRefused);
        QVERIFY(!startup::readLaunchFile(launch).opened);
        const auto alphabet = items::alphabetOfSetting(settings.contents(db::SettingsFile::CoderAlphabet),
                                                       settings.path(db::SettingsFile::CoderAlphabet));
        QVERIFY(!alphabet);
        QVERIFY(!alphabet.failure().detail.isEmpty());
        QCOMPARE(db::PathMap::fromSettings().sourceFile(), QString());
        QCOMPARE(presentation::ReadCalcPath(), QString());
    }

    // Settings are looked up in the user's folder, then in each system
    // folder in order, then (a build tree only) beside the program; the
    // first file found is the one in use, and each is read once, when the
    // settings are made.
    void lookupOrder_data()
    {
        QTest::addColumn<QStringList>("holders");  // the folders holding the file: user, system1, system2, program
        QTest::addColumn<QString>("used");
        QTest::newRow("everywhere") << QStringList{"user", "system1", "system2", "program"} << "user";
        QTest::newRow("systems in order") << QStringList{"system2", "system1"} << "system1";
        QTest::newRow("second system") << QStringList{"system2", "program"} << "system2";
        QTest::newRow("program folder last") << QStringList{"program"} << "program";
        QTest::newRow("nowhere") << QStringList{} << "";
    }
    void lookupOrder()
    {
        QFETCH(QStringList, holders);
        QFETCH(QString, used);
        QTemporaryDir root;
        for (const QString &folder : holders) {
            QVERIFY(QDir().mkpath(root.filePath(folder)));
            QVERIFY(makeSettingsFile(root.filePath(folder + QStringLiteral("/pathmap")), Kind::Regular,
                                     "C:\\ = /" + folder.toUtf8() + "\n"));
        }
        db::StationSettings settings({root.filePath(QStringLiteral("user")),
                                      {root.filePath(QStringLiteral("system1")), root.filePath(QStringLiteral("system2"))},
                                      root.filePath(QStringLiteral("program"))});
        const QString expected = used.isEmpty() ? QString() : root.filePath(used + QStringLiteral("/pathmap"));
        QCOMPARE(settings.path(db::SettingsFile::PathMap), expected);
        QCOMPARE(settings.contents(db::SettingsFile::PathMap).has_value(), !used.isEmpty());
        if (!used.isEmpty())
            QCOMPARE(*settings.contents(db::SettingsFile::PathMap), "C:\\ = /" + used.toUtf8() + "\n");
        QCOMPARE(settings.isSystemFile(expected), used.startsWith(QLatin1String("system")));

        // Read once: a change afterwards is seen by new settings only.
        if (!used.isEmpty()) {
            QVERIFY(makeSettingsFile(expected, Kind::Regular, "changed"));
            QVERIFY(settings.contents(db::SettingsFile::PathMap)->startsWith("C:"));
            QCOMPARE(*db::StationSettings(settings.folders()).contents(db::SettingsFile::PathMap), "changed");
        }
    }

    // Beside the program only in a build tree, and there never under a name
    // a system program has: a program installed in PREFIX/bin never reads
    // PREFIX/bin/locale (glibc's program), nor anything else there.
    void programFolder_data()
    {
        QTest::addColumn<bool>("buildTree");
        QTest::newRow("installed in a prefix") << false;
        QTest::newRow("build tree") << true;
    }
    void programFolder()
    {
        QFETCH(bool, buildTree);
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        if (buildTree)
            QVERIFY(makeSettingsFile(prefix.filePath(QStringLiteral("CMakeCache.txt")), Kind::Regular));
        QVERIFY(makeSettingsFile(bin + QStringLiteral("/locale"), Kind::Regular, "\x7f" "ELF\x02\x01\x01"));
        QVERIFY(makeSettingsFile(bin + QStringLiteral("/pathmap"), Kind::Regular, "C:\\ = /srv\n"));

        QCOMPARE(db::isBuildTree(bin), buildTree);
        const db::SettingsFolders folders = db::SettingsFolders::ofEnvironment(bin);
        QCOMPARE(folders.program, buildTree ? bin : QString());
        QVERIFY(!folders.user.isEmpty());
        QVERIFY(!folders.searched().contains(bin) || buildTree);

        const db::StationSettings settings(folders);
        QCOMPARE(settings.path(db::SettingsFile::Locale).startsWith(bin), false);
        QCOMPARE(settings.path(db::SettingsFile::PathMap).startsWith(bin), buildTree);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settings_files.moc"
