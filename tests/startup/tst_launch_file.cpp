// The launch file: decoding and encoding its line, reading and writing it.
#include "startup/launch_file.h"

#include "db/station_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace orbita::startup;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failing QVERIFY2 returns from this helper alone: the test is marked as failed but its next
// lines still run. The file is closed on return, so the code under test finds the bytes on disk.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// The write bits of the file's mode (WriteUser says what this process may
// do, which for root is anything).
// The bits of a file's mode, without what this process may do.
const QFileDevice::Permissions modeBits = QFileDevice::Permissions(0x7077);
// Masking a file's permissions with these three gives an empty set exactly when neither owner,
// group nor others may write.
const QFileDevice::Permissions anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

}  // namespace

// The tests go from the bare line to the file and on to the folder it is written into. They share
// no files, as each makes a temporary folder of its own, but they do share the code page, which is
// a setting of the whole process.
class TestLaunchFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Goes back to the default code page before each test and data row. Two tests end with an
    // unknown page set, and without this the next ones could neither encode nor decode.
    void init() { setAnsiCodePage(QString()); }
    void cleanupTestCase() { setAnsiCodePage(QString()); }

    // The rule behind the rows: each point closes a piece, the number at the start of the piece is
    // a code, and the code gives one character of the code page.
    void decode_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("path");
        const QString jAdm = QStringLiteral("C:\\J.adm");
        QTest::newRow("blank before each code") << " 67. 58. 92. 74. 46. 97. 100. 109." << jAdm;
        QTest::newRow("no blanks") << "67.58.92.74.46.97.100.109." << jAdm;
        QTest::newRow("many blanks") << "   67.  58. 92. 74. 46. 97. 100. 109." << jAdm;
        // 58 has no point after it, so that piece is not closed and only 67, the C, counts.
        QTest::newRow("after the last point ignored") << "67.58" << "C";
        QTest::newRow("trailing text after the last point") << " 67. 58. 92.xyz" << "C:\\";
        QTest::newRow("Jur.adm")
            << " 67. 58. 92. 84. 101. 115. 116. 115. 92. 74. 117. 114. 46. 97. 100. 109."
            << "C:\\Tests\\Jur.adm";
        QTest::newRow("Cyrillic by windows-1251") << " 192. 223. 224. 255. 168. 184." << "АЯаяЁё";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only blanks") << "     " << "";
        QTest::newRow("no point") << " 67 58 92" << "";
        // There is one point and thus one piece, " 67 58". Its number ends at the blank after 67,
        // and the 58 is lost.
        QTest::newRow("reading stops at a blank") << " 67 58." << "C";
        QTest::newRow("reading stops at a letter") << " 67x8. 58." << "C:";
        QTest::newRow("sign") << " +67." << "C";
        // 256 and 1000 lie outside a one-byte page and are passed over, leaving 67 and 58. They
        // are not wrapped round: 256 does not become 0.
        QTest::newRow("codes above 255 add nothing") << " 67. 256. 1000. 58." << "C:";
        QTest::newRow("negative codes add nothing") << " -1. 67." << "C";
        QTest::newRow("a code too big for any number") << " 99999999999999999999. 67." << "C";
        // A piece without digits reads as 0 and gives the character of code
        // 0: such a path never names a file.
        QTest::newRow("garbage reads as code 0") << "abc. 67." << QString(QChar(0)) + QStringLiteral("C");
        QTest::newRow("empty piece") << ". 67." << QString(QChar(0)) + QStringLiteral("C");
        // Blanks before a number are skipped but a tab is not. The piece therefore starts with
        // something that is no digit and reads as 0, though 67 follows.
        QTest::newRow("tab is no blank") << "\t67." << QString(QChar(0));
    }
    void decode()
    {
        QFETCH(QString, line);
        QFETCH(QString, path);
        QCOMPARE(decodeLaunchLine(line), path);
    }

    // Each character turns into a blank, its code in decimal and a point, so a blank in a path is
    // written as " 32." and cannot be mistaken for a separator.
    void encode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("Jur.adm") << "C:\\Tests\\Jur.adm"
                                 << QByteArray(" 67. 58. 92. 84. 101. 115. 116. 115. 92. 74. 117. 114. 46. 97. 100. 109.");
        QTest::newRow("J.adm") << "C:\\J.adm" << QByteArray(" 67. 58. 92. 74. 46. 97. 100. 109.");
        QTest::newRow("Cyrillic capital A is 192") << "А" << QByteArray(" 192.");
        QTest::newRow("Ё and ё") << "Ёё" << QByteArray(" 168. 184.");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("blank and UNC") << "\\\\srv\\a b" << QByteArray(" 92. 92. 115. 114. 118. 92. 97. 32. 98.");
    }
    void encode()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, line);
        const auto encoded = encodeLaunchLine(path);
        // The conditional asks for failure() only if encoding failed, as a successful result has
        // none to give while the message is put together.
        QVERIFY2(encoded, qPrintable(encoded ? QString() : encoded.failure().detail));
        QCOMPARE(encoded.value(), line);
        QCOMPARE(decodeLaunchLine(QString::fromLatin1(encoded.value())), path);
    }

    void everyCodeOfThePageRoundTrips()
    {
        // Code 0 is left out: it is what a piece without digits decodes to.
        for (int code = 1; code < 256; ++code) {
            const QString line = QStringLiteral(" %1.").arg(code);
            const QString path = decodeLaunchLine(line);
            if (path.isEmpty())
                continue;  // the page has no character for the code
            QCOMPARE(path.size(), 1);
            const auto back = encodeLaunchLine(path);
            QVERIFY2(back, qPrintable(line));
            QCOMPARE(QString::fromLatin1(back.value()), line);
        }
        // The round trip would hold for any one-byte page that agrees with itself. This fixed pair
        // ties the default to windows-1251.
        QCOMPARE(decodeLaunchLine(QStringLiteral(" 128.")), QStringLiteral("Ђ"));
    }

    void charactersWithoutCodeAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("Chinese") << QStringLiteral("C:\\中.adm");
        // One character made of two UTF-16 units. It must be reported at the same position as the
        // others, by its first unit.
        QTest::newRow("outside the BMP") << QStringLiteral("C:\\\U0001F600.adm");
        QTest::newRow("Latin with accent not in 1251") << QStringLiteral("C:\\é.adm");
    }
    void charactersWithoutCodeAreRefused()
    {
        QFETCH(QString, path);
        const auto encoded = encodeLaunchLine(path);
        QVERIFY(!encoded);
        const QString error = encoded.failure().detail;
        // Positions count from 1: C, the colon and the backslash take 1 to 3, so the character
        // without a code is the fourth.
        QVERIFY2(error.contains(QStringLiteral("position 4")), qPrintable(error));
    }

    void codePageIsASetting()
    {
        setAnsiCodePage(QStringLiteral("windows-1252"));
        QCOMPARE(decodeLaunchLine(QStringLiteral(" 192. 233.")), QStringLiteral("Àé"));
        QCOMPARE(encodeLaunchLine(QStringLiteral("é")).value(), QByteArray(" 233."));
        // The same letter has code 192 in windows-1251 and 225 here, so a launch file is readable
        // only under the page it was written with.
        setAnsiCodePage(QStringLiteral("KOI8-R"));
        QCOMPARE(decodeLaunchLine(QStringLiteral(" 225.")), QStringLiteral("А"));

        qputenv("ORBITA_ANSI_CODEPAGE", "windows-1252");
        // An empty name drops the explicit setting, and the environment variable then decides.
        setAnsiCodePage(QString());
        QCOMPARE(ansiCodePage(), QStringLiteral("windows-1252"));
        qunsetenv("ORBITA_ANSI_CODEPAGE");
        // No new call of setAnsiCodePage() comes before this line: the environment is looked up
        // when the page is asked for, and without the variable the default is windows-1251.
        QCOMPARE(ansiCodePage(), QStringLiteral("windows-1251"));

        setAnsiCodePage(QStringLiteral("no-such-code-page"));
        const auto encoded = encodeLaunchLine(QStringLiteral("C"));
        QVERIFY(!encoded);
        const QString error = encoded.failure().detail;
        QVERIFY2(error.contains(QStringLiteral("no-such-code-page")), qPrintable(error));
        // Decoding has no way to report an error, so an unknown page gives an empty path, where
        // encoding fails with the page's name.
        QCOMPARE(decodeLaunchLine(QStringLiteral(" 67.")), QString());
    }

    // Text files of the station in the code page: Cyrillic in one byte each,
    // a character the code page lacks as its substitute byte, an unknown
    // code page as the local 8-bit encoding.
    void textInTheCodePage()
    {
        // The letters are codes 192, 255 and 184. The blank in the literal also ends the escape
        // \xFF, which would otherwise take in hex digits that follow it.
        QCOMPARE(toAnsi(QStringLiteral("Ая ё")), QByteArray("\xC0\xFF \xB8"));
        QCOMPARE(fromAnsi(QByteArray("\xC0\xFF \xB8")), QStringLiteral("Ая ё"));
        QCOMPARE(toAnsi(QStringLiteral("中")), QByteArray("\x1A"));
        setAnsiCodePage(QStringLiteral("KOI8-R"));
        QCOMPARE(fromAnsi(QByteArray("\xE1")), QStringLiteral("А"));
        setAnsiCodePage(QStringLiteral("no-such-code-page"));
        QCOMPARE(fromAnsi(QByteArray("abc")), QStringLiteral("abc"));
        // Unlike encodeLaunchLine(), which refuses, these two functions still give a result under
        // an unknown code page.
        QCOMPARE(toAnsi(QStringLiteral("abc")), QByteArray("abc"));
    }

    void fileNameFollowsTheExecutable()
    {
        // The name is that of the running program with .inf, so this expectation has to change
        // along with the name of the test's executable.
        QCOMPARE(launchFileName(), QStringLiteral("tst_launch_file.inf"));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("path");
        QTest::newRow("one line CR LF") << QByteArray(" 67. 58.\r\n") << " 67. 58." << "C:";
        QTest::newRow("no line end") << QByteArray(" 67. 58.") << " 67. 58." << "C:";
        QTest::newRow("LF only") << QByteArray(" 67.\n 58.\n") << " 67." << "C";
        // A lone CR ends the line as well as LF or both together, so the second code is not read.
        QTest::newRow("CR only") << QByteArray(" 67.\r 58.\r") << " 67." << "C";
        QTest::newRow("only the first line") << QByteArray(" 67.\r\n 68.\r\n") << " 67." << "C";
        QTest::newRow("empty file") << QByteArray() << "" << "";
        QTest::newRow("blank line") << QByteArray("    \r\n") << "    " << "";
        QTest::newRow("empty first line") << QByteArray("\r\n 67.\r\n") << "" << "";
        // The length 8 is given because the bytes hold a zero, at which a plain C string would
        // end. The point comes last, so the whole line is one piece and begins with no digit.
        QTest::newRow("binary garbage") << QByteArray("\xff\xfe\x00\x01 67.", 8) << QString::fromLatin1("\xff\xfe\x00\x01 67.", 8)
                                        << QString(QChar(0)) /* the piece before the point reads as 0 */;
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, line);
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("orbita.inf"));
        writeBytes(file, content);
        const LaunchFileContent got = readLaunchFile(file);
        // An empty or senseless file still counts as opened. The caller tells "no file" from "no
        // journal named" by this flag and the empty path.
        QVERIFY(got.opened);
        QCOMPARE(got.line, line);
        QCOMPARE(got.journalPath, path);
        // Reading must leave the file as it was, odd line ends included.
        QCOMPARE(fileBytes(file), content);
    }

    void missingFileIsNotOpened()
    {
        QTemporaryDir dir;
        QVERIFY(!readLaunchFile(dir.filePath(QStringLiteral("orbita.inf"))).opened);
        QVERIFY(!readLaunchFile(dir.path()).opened);  // a folder of that name
        QVERIFY(!readLaunchFile(QString()).opened);
    }

    void unreadableFileIsNotOpened()
    {
        // Permission bits do not hold root back, so the check below would fail for it without
        // saying anything about the code.
        if (geteuid() == 0)
            QSKIP("root reads any file");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("orbita.inf"));
        writeBytes(file, " 67.\r\n");
        // Leaves the owner the right to write but not to read, so the file exists and yet cannot
        // be opened for reading.
        QFile::setPermissions(file, QFileDevice::WriteOwner);
        QVERIFY(!readLaunchFile(file).opened);
    }

    void writtenFileHoldsOneLineAndIsReadOnly_data()
    {
        QTest::addColumn<QByteArray>("before");  // "<none>": no file yet
        QTest::newRow("new file") << QByteArray("<none>");
        QTest::newRow("blank file") << QByteArray("   \r\n");
        QTest::newRow("several lines") << QByteArray("\r\n 67.\r\n 68.\r\nmore");
    }
    void writtenFileHoldsOneLineAndIsReadOnly()
    {
        QFETCH(QByteArray, before);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("orbita.inf"));
        if (before != "<none>") {
            writeBytes(file, before);
            // An existing file is made read-only first, the state in which an earlier write leaves
            // it, so writing has to cope with that.
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
        const QString journal = QStringLiteral("D:\\Тесты\\Журнал СБД.adm");
        const auto written = writeLaunchFile(file, journal);
        QVERIFY2(written, qPrintable(written ? QString() : written.failure().detail));

        const QByteArray bytes = fileBytes(file);
        QVERIFY(bytes.endsWith("\r\n"));
        QCOMPARE(bytes.count('\n'), 1);
        // One CR and one LF, with the file ending in the pair: nothing of the earlier lines is
        // left, nor a second line end.
        QCOMPARE(bytes.count('\r'), 1);
        // The start of the path spelt out: 68, 58 and 92 are D, the colon and the backslash, 210
        // to 251 the five letters of the folder, then a backslash and 198 for Ж.
        QVERIFY(bytes.startsWith(" 68. 58. 92. 210. 229. 241. 242. 251. 92. 198."));
        QCOMPARE(QFileInfo(file).permissions() & anyWrite, QFileDevice::Permissions());
        QCOMPARE(readLaunchFile(file).journalPath, journal);
        // Hidden files are listed too, so a temporary file left over from the writing would be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("orbita.inf")});

        // The next first run writes over the read-only file.
        const auto again = writeLaunchFile(file, QStringLiteral("C:\\J.adm"));
        QVERIFY2(again, qPrintable(again ? QString() : again.failure().detail));
        QCOMPARE(fileBytes(file), QByteArray(" 67. 58. 92. 74. 46. 97. 100. 109.\r\n"));
        // The second write has to set the file read-only again, not just manage to replace it.
        QCOMPARE(QFileInfo(file).permissions() & anyWrite, QFileDevice::Permissions());
    }

    void pathWithoutCodesLeavesTheFileAlone()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("orbita.inf"));
        writeBytes(file, "  \r\n");
        // Kept to show that a refused path changes neither the bytes nor the mode of the file.
        const auto permissions = QFileInfo(file).permissions();
        const auto written = writeLaunchFile(file, QStringLiteral("C:\\中.adm"));
        QVERIFY(!written);
        QVERIFY(!written.failure().detail.isEmpty());
        QCOMPARE(fileBytes(file), QByteArray("  \r\n"));
        QCOMPARE(QFileInfo(file).permissions(), permissions);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("orbita.inf")});
    }

    void unwritablePlaceIsReported()
    {
        QTemporaryDir dir;
        // The folder does not exist, and the write must fail with its name in the error instead of
        // creating it.
        const QString file = dir.filePath(QStringLiteral("no-folder/orbita.inf"));
        const auto written = writeLaunchFile(file, QStringLiteral("C:\\J.adm"));
        QVERIFY(!written);
        const QString error = written.failure().detail;
        QVERIFY2(error.contains(QStringLiteral("no-folder")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(file));
    }

    // The launch file is read from the first settings folder that has one,
    // but a journal chosen on a first start is written into the user's folder
    // only: never over the lab's file in a system folder, nor beside the
    // program (writable for root and in a build tree), whoever runs it.
    void journalChosenIsWrittenIntoTheUsersFolder()
    {
        QTemporaryDir root;
        const QString user = root.filePath(QStringLiteral("user/orbita"));
        const QString system = root.filePath(QStringLiteral("system/orbita"));
        const QString program = root.filePath(QStringLiteral("build/bin"));
        // The user's folder is left out on purpose: the code under test has to make it, with the
        // mode checked below.
        QVERIFY(QDir().mkpath(system) && QDir().mkpath(program));
        writeBytes(root.filePath(QStringLiteral("build/CMakeCache.txt")), "");
        // The launch files in the system and program folders start empty, so a journal written to
        // the wrong place would show as content in one of them.
        writeBytes(system + QLatin1Char('/') + launchFileName(), "");
        writeBytes(program + QLatin1Char('/') + launchFileName(), "");

        orbita::db::StationSettings settings({user, {system}, program});
        // Installs the settings for the rest of the test. It is declared after them and so is
        // undone before they are destroyed.
        orbita::common::ScopedService<orbita::db::StationSettings> use(settings);
        // The user's folder has no launch file yet, so the search goes on to the system folder,
        // which comes before the program's.
        QCOMPARE(launchFilePath(), system + QLatin1Char('/') + launchFileName());
        const QString written = launchFileWritePath();
        QCOMPARE(written, user + QLatin1Char('/') + launchFileName());
        QVERIFY(writeLaunchFile(written, QStringLiteral("/srv/Jur.adm")));
        // The folder is the user's alone (mode 0700).
        QCOMPARE(QFileInfo(user).permissions() & modeBits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(fileBytes(system + QLatin1Char('/') + launchFileName()), QByteArray());
        QCOMPARE(fileBytes(program + QLatin1Char('/') + launchFileName()), QByteArray());
        // Read back from the user's folder, the path is whole, so the write went there and nowhere
        // else.
        QCOMPARE(readLaunchFile(written).journalPath, QStringLiteral("/srv/Jur.adm"));
    }
};

// No window is needed, so the main makes a QCoreApplication alone. The moc file comes last because
// it needs the class declared above in this source file.
QTEST_GUILESS_MAIN(TestLaunchFile)
#include "tst_launch_file.moc"
