// bench_import [ACCESS_FILE] [REPETITIONS]: times `orbita-import FILE out.db`
// against mdbtools' `mdb-export FILE TABLE` for every table of the file, one
// table after another, in alternating runs, and prints the medians and their
// ratio. The goal is a ratio of at most 1. ACCESS_FILE defaults to nwind.mdb
// of the test fixtures (tests/fixtures/access).

#include <QCoreApplication>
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

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString file = args.size() > 1 ? args[1] : QStringLiteral(ORBITA_NWIND);
    const int repetitions = args.size() > 2 ? std::max(1, args[2].toInt()) : 15;

    const QString import = QCoreApplication::applicationDirPath() + QStringLiteral("/orbita-import");
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    const QString mdbTables = QStandardPaths::findExecutable(QStringLiteral("mdb-tables"));
    if (mdbExport.isEmpty() || mdbTables.isEmpty()) {
        fprintf(stderr, "bench_import: mdbtools (mdb-export, mdb-tables) are not installed\n");
        return 1;
    }
    if (!QFile::exists(file) || !QFile::exists(import)) {
        fprintf(stderr, "bench_import: %s or %s is missing\n", qPrintable(file), qPrintable(import));
        return 1;
    }

    QProcess list;
    list.start(mdbTables, {QStringLiteral("-1"), file});
    list.waitForFinished(-1);
    QStringList tables;
    for (const QString &line : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.isEmpty())
            tables << line;

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.db"));
    std::vector<double> importMs, exportMs;
    QElapsedTimer clock;
    for (int i = 0; i < repetitions; ++i) {
        QFile::remove(out);
        clock.start();
        if (!run(import, {file, out})) {
            fprintf(stderr, "bench_import: orbita-import failed on %s\n", qPrintable(file));
            return 1;
        }
        importMs.push_back(clock.nsecsElapsed() / 1e6);

        clock.start();
        for (const QString &table : tables) {
            if (!run(mdbExport, {file, table})) {
                fprintf(stderr, "bench_import: mdb-export failed on %s\n", qPrintable(table));
                return 1;
            }
        }
        exportMs.push_back(clock.nsecsElapsed() / 1e6);
    }

    const double a = median(importMs);
    const double b = median(exportMs);
    printf("file: %s (%lld tables)\n", qPrintable(QFileInfo(file).canonicalFilePath()), static_cast<long long>(tables.size()));
    printf("orbita-import:                  median %8.1f ms over %d runs\n", a, repetitions);
    printf("mdb-export, table after table:  median %8.1f ms over %d runs\n", b, repetitions);
    printf("ratio orbita-import / mdb-export: %.2f (goal: at most 1)\n", a / b);
    return 0;
}
