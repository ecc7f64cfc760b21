// orbita-demo: writes the demo databases (journal, system database, a plain
// and a coded item bank) into a folder, anew, with today's schedule.

#include "app/command_line.h"
#include "startup/regional_formats.h"
#include "db/database.h"
#include "demo/generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <exception>

namespace {

const char Description[] =
    "Writes the demo databases into OUTDIR, replacing earlier ones:\n"
    "  Jur.adm          journal of system databases\n"
    "  DemoSDB.mdb      system database (library, examinees, schedule for the day)\n"
    "  DemoPlain.mdb    item bank with OLE pictures\n"
    "  DemoCoded.mdbq   coded item bank with images\n"
    "The files are SQLite databases; the paths stored in them are the absolute\n"
    "paths of the files in OUTDIR, so no path map is needed.\n"
    "Exit codes: 0 written, 1 the databases cannot be written, 2 a wrong command line.";

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QString name = QStringLiteral("orbita-demo");
    QCoreApplication::setApplicationName(name);
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    const QCommandLineOption dateOption(QStringLiteral("date"), QStringLiteral("The day of the schedule (default: today)."),
                                        QStringLiteral("yyyy-MM-dd"));
    const QCommandLineOption contentOption(QStringLiteral("content"),
                                           QStringLiteral("Content to use instead of the built-in demo/content.json."),
                                           QStringLiteral("file"));
    parser.addOption(dateOption);
    parser.addOption(contentOption);
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("The folder to write the databases into."));
    if (const auto answered = orbita::app::parseCommandLine(parser, QCoreApplication::arguments(), name))
        return *answered;
    if (parser.positionalArguments().size() != 1)
        return orbita::app::usageError(parser, name, QStringLiteral("one OUTDIR is required"));
    // The in-testing markers hold a date in the station's regional formats
    // (its `locale` setting), as the station itself writes them.
    orbita::startup::useStationLocale();
    const QString outDir = parser.positionalArguments().front();
    const QString contentFile = parser.value(contentOption);
    QDate today = QDate::currentDate();
    if (parser.isSet(dateOption)) {
        today = QDate::fromString(parser.value(dateOption), Qt::ISODate);
        if (!today.isValid())
            return orbita::app::usageError(parser, name, QStringLiteral("\"%1\" is not a date yyyy-MM-dd").arg(parser.value(dateOption)));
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
