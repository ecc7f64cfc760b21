// bench_import [--runs N] [--out DIR] [ACCESS_FILE...]: times the whole
// process `orbita-import FILE DIR/out.db` against mdbtools' `mdb-export FILE
// TABLE` for every table of the file, one process after another, in
// alternating runs, and prints one line per file with the medians and their
// ratio. The goal is a ratio of at most 1. The files default to the three
// Access fixtures; DIR to a temporary folder (the copy is flushed to disk
// before it takes its name, which mdb-export, printing to /dev/null, never
// does: a folder on tmpfs such as /dev/shm shows the ratio without it).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs a program to its end with its output thrown away; false when it fails.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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

bool measure(const QString &file, const QString &outDir, int repetitions, const QString &import,
             const QString &mdbExport, const QString &mdbTables)
{
    const QStringList tables = tablesOf(mdbTables, file);
    const QString out = QDir(outDir).filePath(QStringLiteral("bench_import_out.db"));
    std::vector<double> importMs, exportMs;
    QElapsedTimer clock;
    for (int i = 0; i < repetitions; ++i) {
        QFile::remove(out);
        clock.start();
        if (!run(import, {file, out})) {
            std::fprintf(stderr, "bench_import: orbita-import failed on %s\n", qPrintable(file));
            return false;
        }
        importMs.push_back(double(clock.nsecsElapsed()) / 1e6);

        clock.start();
        for (const QString &table : tables) {
            if (!run(mdbExport, {file, table})) {
                std::fprintf(stderr, "bench_import: mdb-export failed on %s\n", qPrintable(table));
                return false;
            }
        }
        exportMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    QFile::remove(out);
    const double a = median(importMs), b = median(exportMs);
    std::printf("%-24s %3lld tables: orbita-import median %7.1f ms, mdb-export of every table %7.1f ms: ratio %.2f\n",
                qPrintable(QFileInfo(file).fileName()), static_cast<long long>(tables.size()), a, b, a / b);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int repetitions = 15;
    QString outDir;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            repetitions = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            outDir = args[++i];
        else
            files << args[i];
        if (!ok || repetitions < 1) {
            std::fprintf(stderr, "usage: bench_import [--runs N] [--out DIR] [ACCESS_FILE...]\n");
            return 2;
        }
    }
    if (files.isEmpty())
        for (const char *name : {"nwind.mdb", "ASampleDatabase.accdb", "DateTestDatabase.mdb"})
            files << QStringLiteral(ORBITA_ACCESS_FIXTURES "/") + QLatin1String(name);

    const QString import = QCoreApplication::applicationDirPath() + QStringLiteral("/orbita-import");
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    const QString mdbTables = QStandardPaths::findExecutable(QStringLiteral("mdb-tables"));
    if (mdbExport.isEmpty() || mdbTables.isEmpty()) {
        std::fprintf(stderr, "bench_import: mdbtools (mdb-export, mdb-tables) are not installed\n");
        return 1;
    }
    QTemporaryDir temp;
    if (outDir.isEmpty())
        outDir = temp.path();
    std::printf("orbita-import against mdb-export, %d alternating runs each, the copy written to %s (goal: ratio "
                "at most 1)\n",
                repetitions, qPrintable(outDir));
    for (const QString &file : files) {
        if (!QFile::exists(file) || !QFile::exists(import)) {
            std::fprintf(stderr, "bench_import: %s or %s is missing\n", qPrintable(file), qPrintable(import));
            return 1;
        }
        if (!measure(file, outDir, repetitions, import, mdbExport, mdbTables))
            return 1;
    }
    return 0;
}
