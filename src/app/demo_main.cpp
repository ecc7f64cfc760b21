// orbita-demo: writes the demo databases (journal, system database, a plain
// and a coded item bank) into a folder, anew, with today's schedule.

#include "db/database.h"
#include "demo/generator.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <exception>

namespace {

const char Usage[] =
    "Usage: orbita-demo [--date yyyy-MM-dd] [--content FILE] OUTDIR\n"
    "\n"
    "Writes the demo databases into OUTDIR, replacing earlier ones:\n"
    "  Jur.adm          journal of system databases\n"
    "  DemoSDB.mdb      system database (library, examinees, schedule for the day)\n"
    "  DemoPlain.mdb    item bank with OLE pictures\n"
    "  DemoCoded.mdbq   coded item bank with images\n"
    "The files are SQLite databases; the paths stored in them are the absolute\n"
    "paths of the files in OUTDIR, so no path map is needed.\n"
    "\n"
    "  --date yyyy-MM-dd  the day of the schedule (default: today)\n"
    "  --content FILE     content to use instead of the built-in demo/content.json\n";

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = QCoreApplication::arguments().mid(1);
    QDate today = QDate::currentDate();
    QString contentFile;
    QString outDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            out << Usage;
            return 0;
        }
        if ((a == QLatin1String("--date") || a == QLatin1String("--content")) && i + 1 < args.size()) {
            const QString value = args[++i];
            if (a == QLatin1String("--date")) {
                today = QDate::fromString(value, Qt::ISODate);
                if (!today.isValid()) {
                    err << "orbita-demo: \"" << value << "\" is not a date yyyy-MM-dd\n";
                    return 2;
                }
            } else {
                contentFile = value;
            }
            continue;
        }
        if (a.startsWith(QLatin1Char('-')) || !outDir.isEmpty()) {
            err << "orbita-demo: unexpected argument \"" << a << "\"\n\n" << Usage;
            return 2;
        }
        outDir = a;
    }
    if (outDir.isEmpty()) {
        err << Usage;
        return 2;
    }

    try {
        QString content = orbita::demo::builtInContent();
        if (!contentFile.isEmpty()) {
            QFile f(contentFile);
            if (!f.open(QIODevice::ReadOnly)) {
                err << "orbita-demo: the content file " << contentFile << " cannot be read: " << f.errorString()
                    << "\n";
                return 1;
            }
            content = QString::fromUtf8(f.readAll());
        }
        const orbita::demo::DemoFiles files = orbita::demo::writeDemoDatabases(outDir, today, content);
        out << "Demo databases for " << today.toString(Qt::ISODate) << ":\n"
            << "  journal          " << files.journal << "\n"
            << "  system database  " << files.systemDatabase << "\n"
            << "  plain bank       " << files.plainBank << "\n"
            << "  coded bank       " << files.codedBank << "\n";
        return 0;
    } catch (const orbita::db::DbError &e) {
        err << "orbita-demo: " << e.description() << " (error " << e.number() << ")\n";
    } catch (const std::exception &e) {
        err << "orbita-demo: " << QString::fromUtf8(e.what()) << "\n";
    }
    return 1;
}
