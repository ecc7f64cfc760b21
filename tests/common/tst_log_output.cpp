// Log lines an administrator can use: time, program, process id, level and
// category on each line; a log file beside standard error only where
// standard error is no terminal and no journal; the file rotated at its size
// without losing the lines of another process writing into it.
#include "common/log_output.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orbita::common;

namespace {

// A file that cannot be opened gives an empty list, just as an empty file does, so callers have to
// check for emptiness themselves.
QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Device and inode number joined as "device:inode", the form systemd gives in JOURNAL_STREAM, so a
// test can pose any descriptor as the journal's.
QByteArray streamOf(int fd)
{
    struct stat st {};
    ::fstat(fd, &st);
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
}

}  // namespace

class TestLogOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineHasTimeProcessAndLevel()
    {
        // The pattern is global to the process, so it is reset below before the checks, whose own
        // messages would otherwise take this form.
        qSetMessagePattern(defaultMessagePattern(QStringLiteral("orbita")));
        const QMessageLogContext context("file.cpp", 1, "function", "orbita.startup");
        const QString line = qFormatLogMessage(QtWarningMsg, context, QStringLiteral("the journal cannot be opened"));
        // Qt treats the category name "default" as no category, so the line must go from the level
        // straight to the text.
        const QMessageLogContext plain("file.cpp", 1, "function", "default");
        const QString uncategorised = qFormatLogMessage(QtInfoMsg, plain, QStringLiteral("done"));
        qSetMessagePattern(QString());
        const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} orbita\[%1\] )")
                                          .arg(::getpid()));
        QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral("] warning orbita.startup: the journal cannot be opened")), qPrintable(line));
        QVERIFY2(uncategorised.endsWith(QStringLiteral("] info done")), qPrintable(uncategorised));
    }

    void fileOnlyWithoutTerminalOrJournal()
    {
        int pipe[2];
        QVERIFY(::pipe(pipe) == 0);
        QVERIFY(!isTerminalOrJournal(pipe[1], QByteArray()));
        QVERIFY(isTerminalOrJournal(pipe[1], streamOf(pipe[1])));
        // One digit more turns 12:345 into 12:3459, so comparing only the beginning of the text
        // would wrongly match.
        QVERIFY(!isTerminalOrJournal(pipe[1], streamOf(pipe[0]) + "9"));
        QVERIFY(!isTerminalOrJournal(pipe[1], "garbage"));
        ::close(pipe[0]);
        ::close(pipe[1]);

        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            QSKIP("no pseudo-terminal here");
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        QVERIFY(isTerminalOrJournal(terminal, QByteArray()));
        ::close(terminal);
        ::close(master);
    }

    // Two writers (two stations of one user) into one file: it is rotated
    // once at the size, each line lands whole in one of the two files.
    void rotatedAtItsSize()
    {
        QTemporaryDir dir;
        // Neither folder exists yet in the temporary directory, so opening the log has to create
        // both.
        const QString path = dir.filePath(QStringLiteral("state/orbita/orbita.log"));
        LogFile first(path, 200), second(path, 200);
        QVERIFY(first.isOpen() && second.isOpen());
        QStringList written;
        for (int i = 0; i < 16; ++i) {
            // With its newline a line takes 19 bytes: 16 lines make 304, enough to pass 200 once
            // but not twice. The padded number makes text order equal writing order.
            const QByteArray line = QByteArray("line ") + QByteArray::number(i).rightJustified(2, '0') + " of the log";
            (i % 2 ? second : first).append(line);
            written << QString::fromLatin1(line);
        }
        const QStringList old = linesOf(path + QStringLiteral(".1"));
        const QStringList current = linesOf(path);
        QVERIFY2(!old.isEmpty() && !current.isEmpty(), qPrintable(old.join(QLatin1Char('|'))));
        QVERIFY(QFileInfo(path).size() < 200);
        QStringList all = old + current;
        // Which file holds which line is left open; after sorting, a lost, doubled or torn line
        // still breaks the comparison.
        all.sort();
        QCOMPARE(all, written);
        // The mask leaves out Qt's 0x0700 bits, which repeat the rights for the current user, and
        // compares owner, group and others: mode 0600 here, 0700 for the folder.
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestLogOutput)
#include "tst_log_output.moc"
