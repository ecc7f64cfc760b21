// bench_import [--runs N] [--out DIR]... [ACCESS_FILE...]: times the whole
// process `orbita-import FILE DIR/out.db` against mdbtools' `mdb-export FILE
// TABLE` for every table of the file, one process after another, in
// alternating runs, and prints one line per file and folder with the medians
// and their ratios. The goal is a ratio of at most 1.
//
// orbita-import flushes its copy and the copy's folder to disk before it says
// it is done; mdb-export printing to /dev/null never writes anything. So each
// line gives two references: mdb-export to /dev/null, and mdb-export into one
// file per table in DIR, each file and then the folder flushed as
// orbita-import flushes (the flushes timed with it). The files default to the
// three Access fixtures; the folders to a temporary folder (TMPDIR, usually
// on disk) and /dev/shm (tmpfs, where a flush costs nothing).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs a program to its end with its output into `output` (thrown away when
// empty); false when it fails.
bool run(const QString &program, const QStringList &args, const QString &output = {})
{
    QProcess p;
    p.setStandardOutputFile(output.isEmpty() ? QProcess::nullDevice() : output);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// What orbita-import does to its copy and the copy's new name.
bool flushFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

bool flushFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The kind of file system a folder is on, for the report.
QString fileSystemOf(const QString &folder)
{
    struct statfs fs {};
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return QStringLiteral("?");
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: return QStringLiteral("ext4");
    case 0x01021994: return QStringLiteral("tmpfs");
    case 0x58465342: return QStringLiteral("xfs");
    case 0x9123683E: return QStringLiteral("btrfs");
    case 0x794C7630: return QStringLiteral("overlayfs");
    default: return QStringLiteral("0x%1").arg(static_cast<unsigned long>(fs.f_type), 0, 16);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QStringList tablesOf(const QString &mdbTables, const QString &file)
{
    QProcess list;
    list.start(mdbTables, {QStringLiteral("-1"), file});
    list.waitForFinished(-1);
    QStringList tables;
    for (const QString &line : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.isEmpty())
            tables << line;
    return tables;
}

struct Programs {
    QString import, mdbExport, mdbTables;
};

bool measure(const QString &file, const QString &outDir, int repetitions, const Programs &programs)
{
    const QStringList tables = tablesOf(programs.mdbTables, file);
    const QDir dir(outDir);
    const QString out = dir.filePath(QStringLiteral("bench_import_out.db"));
    QStringList exports;
    for (qsizetype t = 0; t < tables.size(); ++t)
        exports << dir.filePath(QStringLiteral("bench_import_table%1.csv").arg(t));
    const auto removeOutput = [&] {
        QFile::remove(out);
        for (const QString &e : exports)
            QFile::remove(e);
    };
    std::vector<double> importMs, exportMs, exportFlushedMs;
    QElapsedTimer clock;
    for (int i = 0; i < repetitions; ++i) {
        removeOutput();
        clock.start();
        if (!run(programs.import, {file, out})) {
            std::fprintf(stderr, "bench_import: orbita-import failed on %s\n", qPrintable(file));
            return false;
        }
        importMs.push_back(double(clock.nsecsElapsed()) / 1e6);

        clock.start();
        for (const QString &table : tables) {
            if (!run(programs.mdbExport, {file, table})) {
                std::fprintf(stderr, "bench_import: mdb-export failed on %s\n", qPrintable(table));
                return false;
            }
        }
        exportMs.push_back(double(clock.nsecsElapsed()) / 1e6);

        clock.start();
        for (qsizetype t = 0; t < tables.size(); ++t) {
            if (!run(programs.mdbExport, {file, tables[t]}, exports[t]) || !flushFile(exports[t])) {
                std::fprintf(stderr, "bench_import: mdb-export into %s failed\n", qPrintable(exports[t]));
                return false;
            }
        }
        if (!flushFolder(outDir)) {
            std::fprintf(stderr, "bench_import: cannot flush %s\n", qPrintable(outDir));
            return false;
        }
        exportFlushedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    removeOutput();
    const double a = median(importMs), b = median(exportMs), c = median(exportFlushedMs);
    std::printf("%-22s %2lld tables, %-5s: orbita-import %6.1f ms | mdb-export to /dev/null %6.1f ms, ratio %.2f | "
                "into flushed files %6.1f ms, ratio %.2f\n",
                qPrintable(QFileInfo(file).fileName()), static_cast<long long>(tables.size()),
                qPrintable(fileSystemOf(outDir)), a, b, a / b, c, a / c);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int repetitions = 15;
    QStringList outDirs, files;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            repetitions = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            outDirs << args[++i];
        else
            files << args[i];
        if (!ok || repetitions < 1) {
            std::fprintf(stderr, "usage: bench_import [--runs N] [--out DIR]... [ACCESS_FILE...]\n");
            return 2;
        }
    }
    if (files.isEmpty())
        for (const char *name : {"nwind.mdb", "ASampleDatabase.accdb", "DateTestDatabase.mdb"})
            files << QStringLiteral(ORBITA_ACCESS_FIXTURES "/") + QLatin1String(name);

    Programs programs;
    programs.import = QCoreApplication::applicationDirPath() + QStringLiteral("/orbita-import");
    programs.mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    programs.mdbTables = QStandardPaths::findExecutable(QStringLiteral("mdb-tables"));
    if (programs.mdbExport.isEmpty() || programs.mdbTables.isEmpty()) {
        std::fprintf(stderr, "bench_import: mdbtools (mdb-export, mdb-tables) are not installed\n");
        return 1;
    }
    QTemporaryDir temp;
    QTemporaryDir shm(QStringLiteral("/dev/shm/bench_import-XXXXXX"));
    if (outDirs.isEmpty()) {
        outDirs << temp.path();
        if (shm.isValid())
            outDirs << shm.path();
    }
    std::printf("orbita-import against mdb-export of every table, %d alternating runs each, medians (goal: ratio at "
                "most 1)\n",
                repetitions);
    for (const QString &outDir : outDirs) {
        std::printf("copies written to %s (%s)\n", qPrintable(outDir), qPrintable(fileSystemOf(outDir)));
        for (const QString &file : files) {
            if (!QFile::exists(file) || !QFile::exists(programs.import)) {
                std::fprintf(stderr, "bench_import: %s or %s is missing\n", qPrintable(file),
                             qPrintable(programs.import));
                return 1;
            }
            if (!measure(file, outDir, repetitions, programs))
                return 1;
        }
    }
    return 0;
}
