// The protocol file: where it goes (the ".prn" setting, the current
// directory, a Windows folder through the path map), its name by the
// examinee and the time, its 15 lines in windows-1251 with CR LF, a file of
// the same minute replaced, and names or folders that cannot be used: the
// name is returned and nothing is written outside the folder.
#include "common/clock.h"
#include "db/path_map.h"
#include "engine/protocol_file.h"
#include "startup/station_state.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;

namespace {

// The panel of a finished run as ShowResults leaves it.
engine::ResultPanelCaptions panel(bool interrupted = false)
{
    using engine::Itogi;
    engine::ResultPanelCaptions p;
    // The return type has to be spelled out as a reference. Without it the lambda would return a
    // copy, and the assignments below would leave p empty.
    const auto at = [&p](Itogi label) -> QString & { return p[size_t(label)]; };
    at(Itogi::ControlMode) = QStringLiteral(" ");
    at(Itogi::RatingCaption) = QStringLiteral("Рейтинг:");
    at(Itogi::ItemsCaption) = QStringLiteral("Всего заданий в тесте:");
    at(Itogi::DurationCaption) = QStringLiteral("Продолжительность тестирования:");
    at(Itogi::Duration) = QStringLiteral("00:12:34");
    // Both times share one caption, separated by a carriage return. The protocol splits them into
    // two lines, one for the start and one for the end.
    at(Itogi::StartEnd) = QStringLiteral("09:47:26\r10:00:00");
    at(Itogi::PresentedCaption) = QStringLiteral("Всего предъявлено заданий:");
    at(Itogi::Presented) = QStringLiteral("10");
    at(Itogi::RightCaption) = QStringLiteral("Количество верных ответов:");
    at(Itogi::Right) = QStringLiteral("7");
    at(Itogi::GradeCaption) = QStringLiteral("Результат:");
    at(Itogi::Grade) =
        interrupted ? QStringLiteral("Тест прерван. Оценить результат невозможно.") : QStringLiteral("4 [ хорошо ]");
    at(Itogi::TestName) = QStringLiteral("Физика(Демо)");
    at(Itogi::UnansweredCaption) = QStringLiteral("без ответов:");
    at(Itogi::Items) = QStringLiteral("10");
    at(Itogi::Unanswered) = QStringLiteral("1");
    at(Itogi::WrongCaption) = QStringLiteral("неверных ответов:");
    at(Itogi::Wrong) = QStringLiteral("2");
    // An interrupted run has no rating. The line is still written, with its caption and two
    // blanks, so the protocol keeps 15 lines.
    at(Itogi::Rating) = interrupted ? QString() : QStringLiteral("70 из 100");
    at(Itogi::PassWord) = interrupted ? QString() : QStringLiteral("Зачет");
    return p;
}

// Reads the file as raw bytes, without text mode, so that the line ends can be checked before
// decoding. The flag is true when the file ends with CR LF and no LF stands without its CR. If the
// file cannot be opened, the flag is left alone and one odd line is returned, which makes the
// comparison fail.
QStringList readBack(const QString &path, bool *crlf)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not written>")};
    const QByteArray bytes = f.readAll();
    *crlf = bytes.endsWith("\r\n") && bytes.count("\r\n") == bytes.count('\n');
    QStringDecoder decode("windows-1251");
    QStringList lines = QString(decode(bytes)).split(QStringLiteral("\r\n"));
    // The text ends with CR LF, so the split gives an empty piece after the last line: 15 lines
    // come out as 16 pieces.
    lines.removeLast();
    return lines;
}

// Every file under a folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    // Hidden files are listed too, since an examinee's name such as "..x" would give a file that
    // begins with a dot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

}  // namespace

// Everything happens under one temporary folder: the settings in config_, the places for protocols
// in work_. The current directory, the path map and the station are global, so init() puts them
// back before each data row.
class TestProtocolFile : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString config_;
    QString work_;

    // The bytes are written unchanged, so a row can state exactly what the settings file holds,
    // line ends included.
    void setFolderLine(const QByteArray &line)
    {
        QDir().mkpath(config_);
        QFile f(config_ + QLatin1Char('/') + engine::protocolSettingsFileName());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(line);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        // This points the settings lookup into the temporary folder, so the user's own settings
        // are neither read nor changed. It has to be done before the first protocol is written.
        qputenv("XDG_CONFIG_HOME", root_.filePath(QStringLiteral("config")).toUtf8());
        config_ = root_.filePath(QStringLiteral("config/orbita"));
        // The first line of the protocol has a long date in the default locale, so the locale is
        // fixed here for the text not to depend on the machine.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init()
    {
        QDir(root_.filePath(QStringLiteral("work"))).removeRecursively();
        work_ = root_.filePath(QStringLiteral("work"));
        QDir().mkpath(work_ + QStringLiteral("/cwd"));
        QDir().mkpath(work_ + QStringLiteral("/Протоколы"));
        QDir::setCurrent(work_ + QStringLiteral("/cwd"));
        // The settings file lies outside the work folder and survives its removal. It has to go
        // separately, or a row without settings would use the folder of the row before.
        QFile::remove(config_ + QLatin1Char('/') + engine::protocolSettingsFileName());
        db::PathMap::setCurrent(db::PathMap());
        startup::station().reset();
    }
    // Steps out of the temporary folder before it is deleted with the test object, since some
    // systems refuse to remove a current directory.
    void cleanupTestCase() { QDir::setCurrent(QDir::tempPath()); }

    // Where the file goes and what it is named.
    void nameAndFolder_data()
    {
        QTest::addColumn<QByteArray>("setting");  // "-": no settings file
        QTest::addColumn<QString>("examinee");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");  // relative to the work folder
        const QDateTime march1(QDate(2026, 3, 1), QTime(10, 0));
        // The name is the examinee, the day, a letter for the month, the hour and the minute,
        // without padding: 1 March at 10:00 gives "1", "C", "10" and "0".
        QTest::newRow("no settings file") << QByteArray("-") << "name" << march1 << "cwd/name1C100.txt";
        // Only the first line of the settings counts. It is empty here, so the file goes to the
        // current directory and "other" is not used.
        QTest::newRow("empty first line") << QByteArray("\r\nother\r\n") << "name" << march1 << "cwd/name1C100.txt";
        QTest::newRow("folder without separator")
            << QByteArray("@/\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB\r\n") << "name" << march1 << "Протоколы/name1C100.txt";
        QTest::newRow("folder with separator")
            << QByteArray("@/\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB/") << "name" << march1 << "Протоколы/name1C100.txt";
        QTest::newRow("Windows folder through the path map")
            << QByteArray("D:\\\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB") << "name" << march1 << "Протоколы/name1C100.txt";
        QTest::newRow("Windows folder with its backslash")
            << QByteArray("D:\\\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB\\") << "name" << march1 << "Протоколы/name1C100.txt";
        // The month letters leave out I: August is H, September J and December M. Hour 0 and
        // minute 7 give "07", which is two numbers and not a padded one.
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
            // The "@" in a row stands for the work folder, whose path is known only at run time.
            setting.replace("@", QFile::encodeName(work_));
            setFolderLine(setting);
        }
        db::PathMap map;
        map.addRule(QStringLiteral("D:\\"), work_);
        db::PathMap::setCurrent(map);
        // The clock object is declared before the guard that uses it, so it is destroyed after the
        // guard.
        common::ManualClock clock(now);
        common::ScopedClock useClock(clock);
        startup::station().CurrentFio = examinee;

        const engine::ProtocolFile p = engine::WriteProtocolFile(panel());
        QVERIFY(p.written);
        QCOMPARE(QDir(work_).relativeFilePath(p.name), expected);
        // The whole work folder is listed, so a second copy in another place would be noticed as
        // well.
        QCOMPARE(filesUnder(work_), QStringList{expected});
        bool crlf = false;
        const QStringList lines = readBack(p.name, &crlf);
        QVERIFY(crlf);
        QCOMPARE(lines, p.lines);
        QCOMPARE(lines.size(), 15);
        const QString shownName = examinee.isEmpty() ? QStringLiteral("Совет") : examinee;
        QCOMPARE(lines[1], QStringLiteral("Тестируемый: ") + shownName);
        // Writing the protocol also changes the station: when nobody is identified, the default
        // name is stored as the current examinee.
        QCOMPARE(startup::station().CurrentFio, shownName);
    }

    // The 15 lines of a finished and of an interrupted run.
    void lines()
    {
        common::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 5)));
        common::ScopedClock useClock(clock);
        startup::station().CurrentFio = QStringLiteral("Петрова Анна");
        engine::ProtocolFile p = engine::WriteProtocolFile(panel());
        bool crlf = false;
        // The seconds appear in the first line but not in the file name. The two times of the
        // panel become separate lines, and the "Зачет" caption is not printed.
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

        // An interrupted run, in the same minute: the file is replaced.
        clock.advance(30000);
        // The clock now shows 10:00:35. The name goes only down to the minute, so this call
        // arrives at the same file, and it must replace the old lines, not add to them.
        p = engine::WriteProtocolFile(panel(true));
        const QStringList again = readBack(p.name, &crlf);
        QCOMPARE(again[4], QStringLiteral("Результат:  Тест прерван. Оценить результат невозможно."));
        QCOMPARE(again[5], QStringLiteral("Рейтинг:  "));
        QCOMPARE(filesUnder(work_).size(), 1);
    }

    // Names and folders that cannot be used: the name is returned, nothing
    // is written, and never outside the folder.
    void unusable_data()
    {
        QTest::addColumn<QString>("examinee");
        QTest::addColumn<QByteArray>("setting");
        QTest::newRow("slash in the name") << "../../evil/x" << QByteArray("-");
        QTest::newRow("dots in the name") << "..x" << QByteArray("-");
        QTest::newRow("backslash in the name") << "a\\b" << QByteArray("-");
        // Each of these letters takes two bytes in UTF-8, so the name needs 600 bytes, while
        // common Linux file systems allow 255.
        QTest::newRow("300 characters") << QString(300, QChar(0x416)) << QByteArray("-");
        // A folder from the settings that does not exist is not created; the protocol is simply
        // not written.
        QTest::newRow("missing folder") << "name" << QByteArray("@/nowhere/deeper");
        QTest::newRow("folder under a file") << "name" << QByteArray("@/cwd/file.txt/sub");
    }
    void unusable()
    {
        QFETCH(QString, examinee);
        QFETCH(QByteArray, setting);
        // This file serves the row that names a folder below a plain file. It is made before the
        // listing is taken, so it does not count as a change.
        QFile plain(work_ + QStringLiteral("/cwd/file.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        if (setting != "-")
            setFolderLine(setting.replace("@", QFile::encodeName(work_)));
        startup::station().CurrentFio = examinee;
        // The listing starts at the root and not at the work folder, because "../../evil/x" climbs
        // from work/cwd to a place beside the work folder.
        const QStringList before = filesUnder(root_.path());
        const engine::ProtocolFile p = engine::WriteProtocolFile(panel());
        QVERIFY(!p.written);
        QVERIFY(p.name.endsWith(QStringLiteral(".txt")));
        // The name comes back with the examinee's text unchanged, slashes and dots included, so a
        // caller must look at written before using it as a path.
        QVERIFY(p.name.contains(examinee));
        QCOMPARE(filesUnder(root_.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestProtocolFile)
#include "tst_protocol_file.moc"
