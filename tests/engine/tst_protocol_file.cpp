// The protocol file: where it goes (the ".prn" setting, the current
// directory, a Windows folder through the path map), its name by the
// examinee and the time, its 15 lines in windows-1251 with CR LF and "?"
// for what the code page lacks, a taken name (namesake, planted link) left
// alone for a numbered one, names cleaned and cut to what the file system
// takes, and folders or writes that fail: no file is left, the failure is
// logged and the name is returned.
#include "common/clock.h"
#include "../scoped_settings.h"
#include "db/path_map.h"
#include "engine/protocol_file.h"
#include "startup/station_state.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace orbita;

namespace {

// The panel of a finished run as ShowResults leaves it.
engine::ResultPanelCaptions panel(bool interrupted = false)
{
    using engine::Itogi;
    engine::ResultPanelCaptions p;
    // Gives a caption by its label as a reference into p, so the assignments below write straight
    // into the array that is returned.
    const auto at = [&p](Itogi label) -> QString & { return p[size_t(label)]; };
    at(Itogi::ControlMode) = QStringLiteral(" ");
    at(Itogi::RatingCaption) = QStringLiteral("Рейтинг:");
    at(Itogi::ItemsCaption) = QStringLiteral("Всего заданий в тесте:");
    at(Itogi::DurationCaption) = QStringLiteral("Продолжительность тестирования:");
    at(Itogi::Duration) = QStringLiteral("00:12:34");
    at(Itogi::StartEnd) = QStringLiteral("09:47:26\r10:00:00");
    at(Itogi::PresentedCaption) = QStringLiteral("Всего предъявлено заданий:");
    at(Itogi::Presented) = QStringLiteral("10");
    at(Itogi::RightCaption) = QStringLiteral("Количество верных ответов:");
    at(Itogi::Right) = QStringLiteral("7");
    at(Itogi::GradeCaption) = QStringLiteral("Результат:");
    // The grade text is what differs visibly in the file between a finished and an interrupted
    // run; namesakes uses it to tell one file from another.
    at(Itogi::Grade) =
        interrupted ? QStringLiteral("Тест прерван. Оценить результат невозможно.") : QStringLiteral("4 [ хорошо ]");
    at(Itogi::TestName) = QStringLiteral("Физика(Демо)");
    at(Itogi::UnansweredCaption) = QStringLiteral("без ответов:");
    at(Itogi::Items) = QStringLiteral("10");
    at(Itogi::Unanswered) = QStringLiteral("1");
    at(Itogi::WrongCaption) = QStringLiteral("неверных ответов:");
    at(Itogi::Wrong) = QStringLiteral("2");
    at(Itogi::Rating) = interrupted ? QString() : QStringLiteral("70 из 100");
    at(Itogi::PassWord) = interrupted ? QString() : QStringLiteral("Зачет");
    return p;
}

// Reads a protocol as windows-1251 lines. crlf becomes true when the file ends in CR LF and has no
// line feed without a carriage return. If the file cannot be opened, crlf keeps its old value and
// a single placeholder line is returned, which fails the comparison.
QStringList readBack(const QString &path, bool *crlf)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not written>")};
    const QByteArray bytes = f.readAll();
    *crlf = bytes.endsWith("\r\n") && bytes.count("\r\n") == bytes.count('\n');
    QStringDecoder decode("windows-1251");
    QStringList lines = QString(decode(bytes)).split(QStringLiteral("\r\n"));
    // The split leaves an empty piece after the final CR LF, and that piece is dropped here. In a
    // file without the final CR LF this would drop a real line, which is what crlf reveals.
    lines.removeLast();
    return lines;
}

// Every file under a folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    // Hidden files are included so that a temporary dot file left behind by a write is noticed
    // too.
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, while the tests compare whole lists, so both sides have to
    // be sorted.
    out.sort();
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Returns a marker text when the file cannot be opened, so that a missing file is not mistaken for
// an empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The lines logged while it lives, as "category: message".
class LogCapture {
public:
    // The handler has to be a plain function, so it is a static member and the lines are static as
    // well. Two captures alive at once would share them, so only one may exist at a time. Messages
    // are collected and not passed on to the previous handler.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        // The static list outlives the object, so it is emptied for the next capture. Whoever
        // needs the lines must copy them before this runs.
        lines_.clear();
    }
    QStringList lines() const { return lines_; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        lines_ << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    }
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// How a write is made to fail.
enum class Failure { NothingFits, PartFits, FullFileSystem };

// Mounts a one-page tmpfs at `folder` and fills it; why it cannot, or "".
QString mountFullTmpfs(const QString &folder)
{
    if (::geteuid() != 0)
        return QStringLiteral("mounting a small tmpfs needs root");
    // The size of 4k lets the file system hold one page of data, which the filler below then uses
    // up.
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4k") != 0)
        return QStringLiteral("no tmpfs can be mounted here: ") + qt_error_string(errno);
    // Unbuffered, so that each write reaches the file system at once and reports the lack of space
    // itself. With a buffer the loop below could go on after the page was used up.
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("the tmpfs takes no file: ") + filler.errorString();
    const QByteArray page(4096, 'x');
    // Writes whole pages until one no longer fits; the failed or short write ends the loop. The
    // filler stays in the folder, so a test has to list the files after this call.
    while (filler.write(page) == page.size()) {
    }
    return {};
}

}  // namespace

// Makes the enum usable as a column type of a test table. The macro has to stand at global scope,
// outside the unnamed namespace above.
Q_DECLARE_METATYPE(Failure)

class TestProtocolFile : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // The settings folder lasts for the whole test run, whereas the work folder below is deleted
    // and built again by init before each data row.
    QString config_;
    QString work_;

    // Held by pointer because it needs config_, which is known only once initTestCase has checked
    // the temporary folder.
    std::unique_ptr<test::ScopedSettings> settings_;

    // Writes the raw bytes of the settings file and restarts the settings so that the new content
    // counts. The file is closed first, since buffered bytes would not be on disk yet. A QVERIFY
    // that fails here leaves only this helper, not the calling test.
    void setFolderLine(const QByteArray &line)
    {
        QDir().mkpath(config_);
        QFile f(config_ + QLatin1Char('/') + engine::protocolSettingsFileName());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(line);
        f.close();
        settings_->restart();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        config_ = root_.filePath(QStringLiteral("config/orbita"));
        settings_ = std::make_unique<test::ScopedSettings>(config_);
        // The first protocol line has the date in the long format of the default locale, so the
        // locale is fixed to make the text independent of the machine.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init()
    {
        // The path is spelled out because work_ is not set yet on the first call, and a QDir
        // without a path means the current directory, which must not be deleted.
        QDir(root_.filePath(QStringLiteral("work"))).removeRecursively();
        work_ = root_.filePath(QStringLiteral("work"));
        QDir().mkpath(work_ + QStringLiteral("/cwd"));
        QDir().mkpath(work_ + QStringLiteral("/Протоколы"));
        // Without a folder setting the protocol goes to the current directory, so each row starts
        // in a new empty one. The one before it has just been deleted.
        QDir::setCurrent(work_ + QStringLiteral("/cwd"));
        // Undoes what setFolderLine left behind, and the settings are restarted after the removal
        // so that the old folder is forgotten. The path map and the station are reset for the same
        // reason.
        QFile::remove(config_ + QLatin1Char('/') + engine::protocolSettingsFileName());
        settings_->restart();
        db::PathMap::setCurrent(db::PathMap());
        startup::station().reset();
    }
    // Leaves the temporary tree before root_ removes it at the end.
    void cleanupTestCase() { QDir::setCurrent(QDir::tempPath()); }

    // Where the file goes and what it is named.
    void nameAndFolder_data()
    {
        QTest::addColumn<QByteArray>("setting");  // "-": no settings file
        QTest::addColumn<QString>("examinee");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");  // relative to the work folder
        const QDateTime march1(QDate(2026, 3, 1), QTime(10, 0));
        // The name is followed by the day, a letter for the month, the hour and the minute, none
        // of them padded: 1 March at 10:00 gives 1, C, 10 and 0, so "1C100".
        QTest::newRow("no settings file") << QByteArray("-") << "name" << march1 << "cwd/name1C100.txt";
        // Only the first line of the settings file names the folder. The "other" on the second
        // line is not used, and an empty first line means the current directory.
        QTest::newRow("empty first line") << QByteArray("\r\nother\r\n") << "name" << march1 << "cwd/name1C100.txt";
        // "@" is replaced by the work folder when the test runs. The folder name is written in
        // windows-1251, one byte per letter, as the settings file is expected to hold it.
        QTest::newRow("folder without separator")
            << QByteArray("@/\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB\r\n") << "name" << march1 << "Протоколы/name1C100.txt";
        QTest::newRow("folder with separator")
            << QByteArray("@/\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB/") << "name" << march1 << "Протоколы/name1C100.txt";
        // "D:\" is mapped to the work folder by the rule the test adds, so the Windows path has to
        // end up in the same folder as the rows above.
        QTest::newRow("Windows folder through the path map")
            << QByteArray("D:\\\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB") << "name" << march1 << "Протоколы/name1C100.txt";
        QTest::newRow("Windows folder with its backslash")
            << QByteArray("D:\\\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB\\") << "name" << march1 << "Протоколы/name1C100.txt";
        // September is J and not I: the letters run from A for January to H for August, then leave
        // out I, which makes December M in the next row. Midnight is written as 0, so 0:07 gives
        // "07".
        QTest::newRow("0:07 on 15 September")
            << QByteArray("-") << "name" << QDateTime(QDate(2026, 9, 15), QTime(0, 7)) << "cwd/name15J07.txt";
        QTest::newRow("21 December 9:05")
            << QByteArray("-") << "АБВ" << QDateTime(QDate(2026, 12, 21), QTime(9, 5)) << "cwd/АБВ21M95.txt";
        QTest::newRow("nobody identified")
            << QByteArray("-") << "" << QDateTime(QDate(2026, 8, 31), QTime(23, 59)) << "cwd/Совет31H2359.txt";
    }
    void nameAndFolder()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, examinee);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        if (setting != "-") {
            setting.replace("@", QFile::encodeName(work_));
            setFolderLine(setting);
        }
        db::PathMap map;
        map.addRule(QStringLiteral("D:\\"), work_);
        db::PathMap::setCurrent(map);
        common::ManualClock clock(now);
        common::ScopedClock useClock(clock);
        startup::station().CurrentFio = examinee;

        const engine::ProtocolFile p = engine::WriteProtocolFile(panel(), startup::station().examineeName());
        QVERIFY(p.written);
        QCOMPARE(QDir(work_).relativeFilePath(p.name), expected);
        // Lists the whole work tree, so a second copy or a leftover temporary file anywhere in it
        // would fail the test.
        QCOMPARE(filesUnder(work_), QStringList{expected});
        bool crlf = false;
        const QStringList lines = readBack(p.name, &crlf);
        QVERIFY(crlf);
        QCOMPARE(lines, p.lines);
        QCOMPARE(lines.size(), engine::ProtocolLineCount);
        const QString shownName = examinee.isEmpty() ? QStringLiteral("Совет") : examinee;
        QCOMPARE(lines[1], QStringLiteral("Тестируемый: ") + shownName);
        // The anonymous name is the protocol's, not the station's.
        QCOMPARE(startup::station().CurrentFio, examinee);
    }

    // The lines of a finished and of an interrupted run.
    void lines()
    {
        // The seconds are not zero because the first line shows them while the file name does not.
        common::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 5)));
        common::ScopedClock useClock(clock);
        startup::station().CurrentFio = QStringLiteral("Петрова Анна");
        engine::ProtocolFile p = engine::WriteProtocolFile(panel(), startup::station().examineeName());
        bool crlf = false;
        const QStringList expected{
            QLocale().toString(QDate(2026, 3, 1), QLocale::LongFormat) + QStringLiteral("   10:00:05"),
            QStringLiteral("Тестируемый: Петрова Анна"),
            QStringLiteral(" "),
            QStringLiteral("Физика(Демо)"),
            QStringLiteral("Результат:  4 [ хорошо ]"),
            QStringLiteral("Рейтинг:  70 из 100"),
            QStringLiteral("Всего заданий в тесте:  10"),
            QStringLiteral("Всего предъявлено заданий:  10"),
            QStringLiteral("Количество верных ответов:  7"),
            QStringLiteral("неверных ответов:  2"),
            QStringLiteral("без ответов:  1"),
            QStringLiteral("Продолжительность тестирования:  00:12:34"),
            QStringLiteral("начало тестирования:09:47:26"),
            QStringLiteral("окончание тестирования:10:00:00"),
            QStringLiteral("Список тем и разделов, задания из которых были неверно решены "),
        };
        QCOMPARE(readBack(p.name, &crlf), expected);

    }

    // Namesakes in the same minute: each file is kept, the later ones
    // numbered; a long name is cut so that the numbered one fits too.
    void namesakes_data()
    {
        QTest::addColumn<QString>("examinee");
        QTest::addColumn<QStringList>("expected");  // file names in the current directory
        QTest::newRow("short name") << "АБВ" << QStringList{"АБВ1C100.txt", "АБВ1C100-2.txt", "АБВ1C100-3.txt"};
        // A file name may take 255 bytes and each of these letters needs two in UTF-8. With the 9
        // bytes of "1C100.txt" 123 letters fit (246 + 9 = 255); "-2" costs two bytes more, so only
        // 122 are left (244 + 11 = 255).
        const QString zh(300, QChar(0x416));
        QTest::newRow("300 Cyrillic letters") << zh
                                              << QStringList{zh.left(123) + "1C100.txt", zh.left(122) + "1C100-2.txt",
                                                             zh.left(122) + "1C100-3.txt"};
    }
    void namesakes()
    {
        QFETCH(QString, examinee);
        QFETCH(QStringList, expected);
        common::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 5)));
        common::ScopedClock useClock(clock);
        QStringList written;
        for (int run = 0; run < 3; ++run) {
            startup::station().CurrentFio = examinee;
            // The second run is the interrupted one. Its different result line shows below that
            // the first file was not overwritten and that the second got its own content.
            const engine::ProtocolFile p = engine::WriteProtocolFile(panel(run == 1), startup::station().examineeName());
            QVERIFY(p.written);
            // The limit counts encoded bytes, so the name is measured after encodeName and not in
            // characters.
            QVERIFY(QFile::encodeName(QFileInfo(p.name).fileName()).size() <= 255);
            written << QFileInfo(p.name).fileName();
            // Moves on by 20 seconds, so the runs happen at 10:00:05, 10:00:25 and 10:00:45. They
            // stay within one minute and thus compete for the same name.
            clock.advance(20000);
        }
        QCOMPARE(written, expected);
        QCOMPARE(filesUnder(work_ + QStringLiteral("/cwd")), sorted(expected));
        bool crlf = false;
        QCOMPARE(readBack(work_ + "/cwd/" + expected[0], &crlf)[4], QStringLiteral("Результат:  4 [ хорошо ]"));
        QCOMPARE(readBack(work_ + "/cwd/" + expected[1], &crlf)[4],
                 QStringLiteral("Результат:  Тест прерван. Оценить результат невозможно."));
    }

    // Whatever holds the name already is left as it is, and the file is
    // written under "-2"; a link is never followed.
    void takenName_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("file") << "file";
        QTest::newRow("link to a file outside") << "link";
        QTest::newRow("link to nothing") << "dangling";
        QTest::newRow("folder") << "folder";
    }
    void takenName()
    {
        QFETCH(QString, planted);
        common::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        common::ScopedClock useClock(clock);
        const QString name = work_ + QStringLiteral("/cwd/name1C100.txt");
        // Lies outside the current directory. In the dangling case it is never created, so a file
        // appearing here would mean that the link was followed.
        const QString target = work_ + QStringLiteral("/target");
        if (planted == "file" || planted == "link") {
            QFile f(planted == "file" ? name : target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        if (planted == "link" || planted == "dangling")
            QVERIFY(QFile::link(target, name));
        if (planted == "folder")
            QVERIFY(QDir().mkdir(name));
        // Taken after the planting, so that the only difference allowed later is the new "-2"
        // file.
        const QStringList before = filesUnder(work_);

        startup::station().CurrentFio = QStringLiteral("name");
        const engine::ProtocolFile p = engine::WriteProtocolFile(panel(), startup::station().examineeName());
        QVERIFY(p.written);
        QCOMPARE(p.name, work_ + QStringLiteral("/cwd/name1C100-2.txt"));
        QCOMPARE(filesUnder(work_), sorted(before + QStringList{"cwd/name1C100-2.txt"}));
        QCOMPARE(QFileInfo(name).isSymLink(), planted == "link" || planted == "dangling");
        QCOMPARE(QFileInfo(name).isDir(), planted == "folder");
        // For a link the target is read and not the link's own name: it must still say "keep", or
        // still be missing when the link led nowhere. A folder has no contents to compare.
        if (planted != "folder")
            QCOMPARE(contents(planted == "file" ? name : target), planted == "dangling" ? "<missing>" : "keep");
    }

    // Control characters and path separators in the name become "_"; a name
    // too long for the file system is cut at a character.
    void cleanedName_data()
    {
        QTest::addColumn<QString>("examinee");
        QTest::addColumn<QString>("expected");  // the file name in the current directory
        QTest::newRow("tab and line feed") << "a\tb\nc" << "a_b_c1C100.txt";
        // The NUL is added as a QChar because a plain literal would end there. Each control
        // character gets its own "_", so the two in a row give two.
        QTest::newRow("NUL, DEL, C1 control")
            << QStringLiteral("a") + QChar(0) + "b" + QChar(0x7f) + QChar(0x85) + "c" << "a_b__c1C100.txt";
        QTest::newRow("slash") << "../../evil/x" << ".._.._evil_x1C100.txt";
        QTest::newRow("backslash") << "..\\b" << ".._b1C100.txt";
        // Needs no replacement, because with the time and ".txt" behind them the dots are an
        // ordinary file name and no longer mean the parent folder.
        QTest::newRow("dots alone") << ".." << "..1C100.txt";
        QTest::newRow("300 Cyrillic letters") << QString(300, QChar(0x416)) << QString(123, QChar(0x416)) + "1C100.txt";
        // The leading "a" takes one byte, so 123 letters would make 1 + 246 + 9 = 256 bytes. The
        // cut goes back to 122 letters and 254 bytes, leaving one byte unused instead of splitting
        // a letter.
        QTest::newRow("cut at a character")
            << "a" + QString(300, QChar(0x416)) << "a" + QString(122, QChar(0x416)) + "1C100.txt";
    }
    void cleanedName()
    {
        QFETCH(QString, examinee);
        QFETCH(QString, expected);
        common::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        common::ScopedClock useClock(clock);
        startup::station().CurrentFio = examinee;
        const engine::ProtocolFile p = engine::WriteProtocolFile(panel(), startup::station().examineeName());
        QVERIFY(p.written);
        QCOMPARE(p.name, work_ + QStringLiteral("/cwd/") + expected);
        QCOMPARE(filesUnder(work_), QStringList{"cwd/" + expected});
        // Cleaning applies to the file name only; the station must keep the name as it was
        // entered.
        QCOMPARE(startup::station().CurrentFio, examinee);
    }

    // Characters windows-1251 lacks come out as one "?" each in line 2.
    void outsideCodePage()
    {
        startup::station().CurrentFio = QStringLiteral("Müller 漢😀 Ж");
        const engine::ProtocolFile p = engine::WriteProtocolFile(panel(), startup::station().examineeName());
        QVERIFY(p.written);
        QVERIFY(contents(p.name).contains("\r\n\xD2\xE5\xF1\xF2\xE8\xF0\xF3\xE5\xEC\xFB\xE9: M?ller ?? \xC6\r\n"));
        // The returned lines keep the full Unicode text; only the bytes in the file are reduced to
        // the code page.
        QCOMPARE(p.lines[1], QStringLiteral("Тестируемый: Müller 漢😀 Ж"));
    }

    // Folders that cannot be used: the name is returned, nothing is
    // written, and never outside the folder.
    void unusable_data()
    {
        QTest::addColumn<QString>("examinee");
        QTest::addColumn<QByteArray>("setting");
        QTest::newRow("missing folder") << "name" << QByteArray("@/nowhere/deeper");
        QTest::newRow("folder under a file") << "name" << QByteArray("@/cwd/file.txt/sub");
    }
    void unusable()
    {
        QFETCH(QString, examinee);
        QFETCH(QByteArray, setting);
        // Gives the second row a plain file in the middle of its folder path, where no subfolder
        // can exist.
        QFile plain(work_ + QStringLiteral("/cwd/file.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        if (setting != "-")
            setFolderLine(setting.replace("@", QFile::encodeName(work_)));
        startup::station().CurrentFio = examinee;
        // Taken over the whole temporary tree and after the settings file was written, so a
        // protocol dropped in the current directory as a substitute would be noticed as well.
        const QStringList before = filesUnder(root_.path());
        const engine::ProtocolFile p = engine::WriteProtocolFile(panel(), startup::station().examineeName());
        QVERIFY(!p.written);
        // No clock is set here, so the time part of the name is unknown and only its ends are
        // checked.
        QVERIFY(p.name.endsWith(QStringLiteral(".txt")));
        QVERIFY(p.name.contains(examinee));
        QCOMPARE(filesUnder(root_.path()), before);
    }

    // A write that fails leaves no file, empty or partial, and says why.
    void failedWrite_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("reason");
        // The reasons are the system's messages for a write beyond the size limit of the process
        // and for a full device.
        QTest::newRow("nothing fits") << Failure::NothingFits << "File too large";
        QTest::newRow("part fits") << Failure::PartFits << "File too large";
        QTest::newRow("full file system") << Failure::FullFileSystem << "No space left on device";
    }
    void failedWrite()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, reason);
        const QString folder = work_ + QStringLiteral("/full");
        QVERIFY(QDir().mkdir(folder));
        // Has to happen before the size limit is lowered, since the settings file would otherwise
        // fail to be written too.
        setFolderLine(QFile::encodeName(folder));
        const bool mounted = failure == Failure::FullFileSystem;
        const QString cannot = mounted ? mountFullTmpfs(folder) : QString();
        // Set up before the skip and the checks, so the mount is released on each way out of the
        // test. A folder still mounted could not be removed by the next init.
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        });
        if (!cannot.isEmpty())
            QSKIP(qPrintable(cannot));
        const QStringList before = filesUnder(folder);
        common::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        common::ScopedClock useClock(clock);
        startup::station().CurrentFio = QStringLiteral("name");

        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write returns an error instead, and that error is what the test is
        // about.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        engine::ProtocolFile p;
        QStringList logged;
        {
            LogCapture log;
            rlimit small = saved;
            // Only the soft limit is lowered, so it can be raised again afterwards. 0 lets no byte
            // through, 100 stops the write partway through the lines, and the full file system
            // needs no limit.
            small.rlim_cur = failure == Failure::PartFits ? 100 : failure == Failure::NothingFits ? 0 : saved.rlim_cur;
            ::setrlimit(RLIMIT_FSIZE, &small);
            p = engine::WriteProtocolFile(panel(), startup::station().examineeName());
            ::setrlimit(RLIMIT_FSIZE, &saved);
            // Copied inside the block, because the capture clears its lines when it is destroyed.
            // The old limit is back by now, so that the test's own output is not affected by it.
            logged = log.lines();
        }
        std::signal(SIGXFSZ, oldSignal);

        QVERIFY(!p.written);
        // The plain name without "-2" shows that a failed write is not taken for an occupied name
        // and tried again under a number.
        QCOMPARE(p.name, folder + QStringLiteral("/name1C100.txt"));
        // Nothing may remain of the failed attempt, not even the first 100 bytes; on the full file
        // system the filler is the only file, before and after.
        QCOMPARE(filesUnder(folder), before);
        QCOMPARE(logged.size(), 1);
        // The single log line has to name the category, the file and the system's reason, so that
        // the failure can be traced from the log alone.
        QVERIFY2(logged[0].startsWith(QStringLiteral("orbita.protocol: ")) && logged[0].contains(p.name) &&
                     logged[0].contains(reason),
                 qPrintable(logged[0]));
    }
};

QTEST_GUILESS_MAIN(TestProtocolFile)
#include "tst_protocol_file.moc"
