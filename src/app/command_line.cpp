#include "app/command_line.h"

#include "common/log_output.h"

#include <cstdio>

namespace orbita::app {

QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(ORBITA_VERSION_MAJOR).arg(ORBITA_VERSION_MINOR).arg(ORBITA_VERSION_PATCH);
}

namespace {

// Qt's help text names the program as it was started (a path, or
// "<executable_name>" before the application exists): name it plainly.
QString helpTextOf(const QCommandLineParser &parser, const QString &programName)
{
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage)) {
        const qsizetype end = text.indexOf(QLatin1Char(' '), usage.size());
        text.replace(usage.size(), (end < 0 ? text.size() : end) - usage.size(), programName);
    }
    // --help lists every option already.
    text.replace(QStringLiteral("Displays help including Qt specific options."),
                 QStringLiteral("The same as --help."));
    return text;
}

}  // namespace

int usageError(const QCommandLineParser &parser, const QString &programName, const QString &message)
{
    const QString usage = helpTextOf(parser, programName).section(QLatin1Char('\n'), 0, 0);
    std::fprintf(stderr, "%s\n%s: %s\nTry '%s --help' for more information.\n", qPrintable(usage),
                 qPrintable(programName), qPrintable(message), qPrintable(programName));
    return ExitUsage;
}

void acceptQtOptions(QCommandLineParser &parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(parser.applicationDescription()
                                     + QStringLiteral("\nQt's own options are taken too: -platform NAME, -display "
                                                      "NAME, -style NAME, -stylesheet FILE, -reverse, ..."));
    const char *const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                     "qwindowicon", "qwindowtitle", "geometry", "display", "style", "stylesheet",
                                     "session", "title", "name", "qmljsdebugger"};
    const char *const flags[] = {"reverse", "sync", "nograb", "dograb", "widgetcount"};
    for (const char *name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

std::optional<int> parseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                    const QString &programName)
{
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const bool parsed = parser.parse(arguments);
    // --help and --version answer even beside a wrong option. Qt offers
    // --help-all beside --help (Qt's own options too); the programs list
    // every option they take in --help, so both answer the same.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(helpTextOf(parser, programName).toLocal8Bit().constData(), stdout);
        return ExitOk;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(programName), qPrintable(versionText()));
        return ExitOk;
    }
    if (!parsed)
        return usageError(parser, programName, parser.errorText());
    common::installLogOutput(programName);
    return std::nullopt;
}

std::optional<std::uint64_t> parseSeed(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::uint64_t(value);
}

}  // namespace orbita::app
