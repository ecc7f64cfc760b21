// The examinee's station: the start-up window, and through it the main
// window of each login.
#include "app/script_player.h"
#include "app/station_check.h"
#include "app/testing_wiring.h"
#include "admission/qt/admission_icons.h"
#include "app/station_icons.h"
#include "forms/calculator.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "forms/qt/qt_services.h"
#include "forms/qt/qt_translation.h"
#include "library/st_first_w.h"
#include "startup/based_window.h"

#include <QApplication>
#include <QDate>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

using namespace orbita;

int main(int argc, char *argv[])
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Орбита: станция тестируемого"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption journalOption(
        QStringLiteral("journal"),
        QStringLiteral("The journal of system databases to list, instead of the one the launch file names "
                       "(the launch file is then neither read nor written)."),
        QStringLiteral("path"));
    parser.addOption(journalOption);
    const QCommandLineOption checkOption(
        QStringLiteral("check"),
        QStringLiteral("Checks the launch file (or the --journal given), the journal, every system database it "
                       "lists and every item bank of their schedules, prints a table of what resolves and what "
                       "does not, and exits: 0 when all is well, 1 otherwise. Needs no display."));
    parser.addOption(checkOption);
    // Plays a script of user actions against the windows (screenshots, demonstrations).
    QCommandLineOption scriptOption(QStringLiteral("script"), QStringLiteral("Script of user actions."),
                                    QStringLiteral("file"));
    scriptOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(scriptOption);
    QCommandLineOption snapshotOption(QStringLiteral("snapshots"), QStringLiteral("Folder of the script's screenshots."),
                                      QStringLiteral("folder"), QStringLiteral("."));
    snapshotOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(snapshotOption);

    // --help and --version are answered before the display is opened, so
    // that they work without one; the rest waits for QApplication, which
    // takes its own options (-platform, ...) out first.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(ORBITA_VERSION_MAJOR)
                                .arg(ORBITA_VERSION_MINOR)
                                .arg(ORBITA_VERSION_PATCH);
    parser.parse(arguments);
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("orbita"))),
                   stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("orbita %s\n", qPrintable(version));
        return 0;
    }

    if (parser.isSet(checkOption)) {
        QCoreApplication core(argc, argv);
        app::CheckOptions check;
        if (parser.isSet(journalOption))
            check.journal = QFileInfo(parser.value(journalOption)).absoluteFilePath();
        check.today = QDate::currentDate();
        const app::CheckReport report = app::checkStation(check);
        std::fputs(report.table().toUtf8().constData(), stdout);
        return report.allWell() ? app::CheckAllWell : app::CheckFailed;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orbita"));
    QApplication::setApplicationVersion(version);
    parser.process(app);
    forms::qt::installQtTranslation(app);

    forms::qt::useQtScreen();
    forms::qt::QtServices services;
    forms::qt::QtModalShower shower(admission::qt::withAdmissionIcons(app::stationIcon));
    forms::ScopedModalShower useShower(shower);
    app::ScopedTesting testing;
    // The testing window's optional calculator; ended when the station ends.
    forms::ProcessCalculator calculator;
    forms::ScopedService<forms::CalculatorService> useCalculator(calculator);

    std::unique_ptr<app::ScriptPlayer> player;
    if (parser.isSet(scriptOption)) {
        QFile file(parser.value(scriptOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "orbita: cannot read the script %s\n", qPrintable(file.fileName()));
            return 2;
        }
        try {
            player = std::make_unique<app::ScriptPlayer>(QString::fromUtf8(file.readAll()),
                                                         parser.value(snapshotOption), shower);
        } catch (const forms::FormsError &e) {
            std::fprintf(stderr, "orbita: script %s: %s\n", qPrintable(file.fileName()), qPrintable(e.message()));
            return 2;
        }
        player->start();
    }

    startup::BasedWindow::Options options;
    if (parser.isSet(journalOption))
        options.journal = QFileInfo(parser.value(journalOption)).absoluteFilePath();
    startup::BasedWindow login([] { return std::make_unique<library::St_FirstW>(); }, options);
    shower.showModal(login);
    return player && player->failed() ? 3 : login.exitCode();
}
