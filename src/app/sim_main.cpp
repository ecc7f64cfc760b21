// orbita-sim: runs the station headless from a script of user actions and
// prints what happened as JSON (the README has the script format).
//
//   orbita-sim --journal PATH SCRIPT [--now "yyyy-MM-dd HH:mm:ss"] [--seed N]
//
// SCRIPT "-" reads the script from standard input. Exit 0 when the script
// played to its end, 1 when a line could not be played (the JSON's "error"
// names it), 2 for a wrong command line or an unreadable script file.
#include "app/command_line.h"
#include "app/sim_run.h"
#include "startup/regional_formats.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>

#include <cstdio>

using namespace orbita;

namespace {

const QCommandLineParser *theParser = nullptr;

int usageError(const QString &message)
{
    return app::usageError(*theParser, QStringLiteral("orbita-sim"), message);
}

}  // namespace

int main(int argc, char *argv[])
{
    // Headless: no display is needed, whatever the environment says.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("orbita-sim"));

    QCommandLineParser parser;
    theParser = &parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs the station headless from a script of user actions and prints the run as JSON.\n"
                       "Exit codes: 0 the script played to its end, 1 a line could not be played, "
                       "2 a wrong command line or an unreadable script."));
    const QCommandLineOption journalOption(QStringLiteral("journal"), QStringLiteral("The journal of system databases."),
                                           QStringLiteral("path"));
    const QCommandLineOption nowOption(QStringLiteral("now"),
                                       QStringLiteral("The clock's start, \"yyyy-MM-dd HH:mm:ss\" (default: now)."),
                                       QStringLiteral("time"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("The seed of the random draws (default 1)."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    parser.addOption(journalOption);
    parser.addOption(nowOption);
    parser.addOption(seedOption);
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("The script file, or - for standard input."));
    if (const auto answered = app::parseCommandLine(parser, QCoreApplication::arguments(), QStringLiteral("orbita-sim")))
        return *answered;
    startup::useStationLocale();

    if (!parser.isSet(journalOption))
        return usageError(QStringLiteral("--journal PATH is required"));
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("one script file (or -) is required"));

    app::SimOptions options;
    options.journal = QFileInfo(parser.value(journalOption)).absoluteFilePath();
    // The station ends at once on a journal it cannot open; a missing file
    // is said here rather than as a script that could not be played.
    if (!QFileInfo(options.journal).isFile())
        return usageError(QStringLiteral("the journal %1 does not exist").arg(options.journal));
    if (parser.isSet(nowOption)) {
        options.now = QDateTime::fromString(parser.value(nowOption), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!options.now.isValid())
            return usageError(QStringLiteral("--now \"%1\" is no time of the form yyyy-MM-dd HH:mm:ss")
                                  .arg(parser.value(nowOption)));
    }
    bool seedOk = false;
    options.seed = parser.value(seedOption).toULongLong(&seedOk);
    if (!seedOk)
        return usageError(QStringLiteral("--seed \"%1\" is no whole number").arg(parser.value(seedOption)));

    const QString scriptPath = parser.positionalArguments().front();
    QFile file;
    bool opened = false;
    if (scriptPath == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(scriptPath);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        return usageError(QStringLiteral("cannot read the script %1").arg(scriptPath));
    const QString text = QString::fromUtf8(file.readAll());

    const app::SimOutcome outcome = app::runSimulation(text, options);
    const QByteArray json = QJsonDocument(outcome.report).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fflush(stdout);
    if (!outcome.ok)
        std::fprintf(stderr, "orbita-sim: %s\n", qPrintable(outcome.error));
    return outcome.ok ? 0 : 1;
}
