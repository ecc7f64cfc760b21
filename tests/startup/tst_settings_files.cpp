// Settings files are read only when they are regular files, and only up to a
// cap: a FIFO, a device or a folder put where a setting belongs is refused at
// once with a log line, never waited on or read without end.

#include "db/config_files.h"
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
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Points the settings folder at the temporary one, for the readers below that take no
        // path.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QDir(config.path()).mkpath(QStringLiteral("orbita"));
        // Makes one special file and expects one refusal for it, so it has to run just before the
        // reader of that file.
        const auto place = [&](const char *name) {
            const QString path = config.filePath(QStringLiteral("orbita/") + QLatin1String(name));
            // QVERIFY returns without a value, which a lambda returning a path can't do, so a
            // failed set-up aborts the program instead.
            if (!makeSettingsFile(path, Kind(kind)))
                qFatal("cannot make %s", qPrintable(path));
            QTest::ignoreMessage(QtWarningMsg, kRefused);
            return path;
        };

        const QString launch = place("orbita.inf");
        QVERIFY(!startup::readLaunchFile(launch).opened);
        QString error;
        QVERIFY(items::readAlphabetFile(place(items::CoderAlphabetFileName), &error).isEmpty());
        QVERIFY(!error.isEmpty());
        place("pathmap");
        // The result is not looked at: the call has to return rather than hang, and log the
        // refusal expected above.
        db::PathMap::fromSettings();
        place("Calc.inf");
        QCOMPARE(presentation::ReadCalcPath(), QString());

        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settings_files.moc"
