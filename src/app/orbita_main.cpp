// The examinee's station: the start-up window, and through it the main
// window of each login.
#include "app/command_line.h"
#include "app/script_player.h"
#include "app/station_check.h"
#include "admission/outbox.h"
#include "app/testing_wiring.h"
#include "admission/qt/admission_icons.h"
#include "app/station_icons.h"
#include "common/random.h"
#include "db/wait_hook.h"
#include "forms/calculator.h"
#include "forms/qt/qt_input_hold.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "forms/qt/qt_services.h"
#include "forms/qt/qt_translation.h"
#include "library/st_first_w.h"
#include "startup/based_window.h"
#include "startup/regional_formats.h"

#include <QApplication>
#include <QDate>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <random>

using namespace orbita;

namespace {

// The station's draws with --seed: the station seeds its generator from the
// clock before each draw; here the n-th seeding takes the n-th seed of a
// sequence made from --seed and the clock's time is not looked at, so that
// the same clicks bring the same items in the same order at any time.
class SeedSequenceRandom final : public common::Random {
public:
    explicit SeedSequenceRandom(std::uint64_t base) : base_(base) { seed(0); }
    double next() override { return double(engine_() >> 11) * 0x1.0p-53; }
    void seed(std::uint64_t) override { engine_.seed(base_ + 0x9E3779B97F4A7C15ull * seedings_++); }

private:
    std::uint64_t base_;
    std::uint64_t seedings_ = 0;
    std::mt19937_64 engine_;
};

}  // namespace

int main(int argc, char *argv[])
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Орбита: станция тестируемого. The examinee's station: lists the journal of system databases "
        "named by the launch file (or --journal), and after the password the day's tests.\n"
        "Exit codes: 0 the station was closed, 1 the launch file or the journal cannot be read "
        "(--check: not all is well), 2 a wrong command line, 3 a --script line could not be played."));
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
    const QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QStringLiteral("Takes every random draw (a run's items, the order of their options) from this seed, a whole "
                       "number, instead of the clock, so that the same actions bring the same screens "
                       "(demonstrations, comparisons of two builds)."),
        QStringLiteral("n"));
    parser.addOption(seedOption);

    // The command line is read before the display is opened, so that --help,
    // --version, --check and a wrong option need none; Qt's own options
    // (-platform, ...) are let through to QApplication.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    app::acceptQtOptions(parser);
    if (const auto answered = app::parseCommandLine(parser, arguments, QStringLiteral("orbita")))
        return *answered;
    if (!parser.positionalArguments().isEmpty())
        return app::usageError(parser, QStringLiteral("orbita"),
                               QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().front()));
    const std::optional<std::uint64_t> seed =
        parser.isSet(seedOption) ? app::parseSeed(parser.value(seedOption)) : std::nullopt;
    if (parser.isSet(seedOption) && !seed)
        return app::usageError(parser, QStringLiteral("orbita"),
                               QStringLiteral("--seed \"%1\" is no whole number from 0 to %2")
                                   .arg(parser.value(seedOption))
                                   .arg(std::numeric_limits<std::uint64_t>::max()));

    if (parser.isSet(checkOption)) {
        QCoreApplication core(argc, argv);
        startup::useStationLocale();
        app::CheckOptions check;
        if (parser.isSet(journalOption))
            check.journal = QFileInfo(parser.value(journalOption)).absoluteFilePath();
        check.today = QDate::currentDate();
        const app::CheckReport report = app::checkStation(check);
        const QByteArray table = report.table().toUtf8();
        std::fwrite(table.constData(), 1, size_t(table.size()), stdout);
        return report.allWell() ? app::CheckAllWell : app::CheckFailed;
    }

    // Without a display Qt would abort; say what to do instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !parser.isSet(QStringLiteral("platform"))) {
        std::fputs("orbita: there is no display to show the station on (DISPLAY is not set).\n"
                   "orbita: start it on a virtual one instead: xvfb-run -a orbita ...\n",
                   stderr);
        return app::ExitFailure;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orbita"));
    QApplication::setApplicationVersion(app::versionText());
    startup::useStationLocale();
    forms::qt::installQtTranslation(app);
    // While a database call waits for its server, the window repaints and
    // timers tick; clicks and keys wait until the call is done.
    const db::ScopedWaitHook paintWhileWaiting(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, db::WaitSliceMs); });

    forms::qt::useQtScreen();
    forms::qt::QtServices services;
    forms::qt::QtModalShower shower(admission::qt::withAdmissionIcons(app::stationIcon));
    forms::ScopedModalShower useShower(shower);
    app::ScopedTesting testing;
    std::optional<SeedSequenceRandom> seededRandom;
    std::optional<common::ScopedRandom> useSeededRandom;
    if (seed) {
        seededRandom.emplace(*seed);
        useSeededRandom.emplace(*seededRandom);
    }
    // Runs that began here and never ended (the station stopped during
    // them) are told to staff at every start until they are dealt with.
    admission::ReportUnfinishedRuns();
    // A run holds the keyboard and pointer for its windows (the settings
    // file "kiosk" may turn that off) and counts the focus it loses.
    forms::qt::QtInputHold inputHold;
    forms::ScopedService<forms::InputHold> useInputHold(inputHold);
    // The testing window's optional calculator; ended when the station ends
    // (before the input hold, which it tells).
    forms::ProcessCalculator calculator;
    forms::ScopedService<forms::CalculatorService> useCalculator(calculator);

    std::unique_ptr<app::ScriptPlayer> player;
    if (parser.isSet(scriptOption)) {
        QFile file(parser.value(scriptOption));
        if (!file.open(QIODevice::ReadOnly))
            return app::usageError(parser, QStringLiteral("orbita"), QStringLiteral("cannot read the script %1").arg(file.fileName()));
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
    options.observer = &testing;
    startup::BasedWindow login([&testing] { return std::make_unique<library::St_FirstW>(&testing); }, options);
    shower.showModal(login);
    return player && player->failed() ? 3 : login.exitCode();
}
