/*
 * Starts from the built-in defaults and lets each valid line of the text overwrite them in order,
 * so the last valid "grab" wins and bad lines cost only a warning.
 */
#include "presentation/kiosk_settings.h"

#include "common/log.h"
#include "db/station_settings.h"

#include <QStringList>

namespace orbita::presentation {

namespace {

void passOver(const QString &path, int lineNumber, const QString &why)
{
    // Without noquote the stream would wrap the message in quotes and escape those inside it.
    qCWarning(lcSettings).noquote() << QStringLiteral("%1, line %2: %3; the line is passed over")
                                           .arg(path)
                                           .arg(lineNumber)
                                           .arg(why);
}

}  // namespace

KioskSettings parseKioskSettings(const QString &text, const QString &path)
{
    KioskSettings settings;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return that a CRLF file leaves after the split.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Without "=", eq is -1 and left() returns the whole line, so a bare "grab" passes the
        // name comparison; the eq < 0 test below rejects it. "Grab = ON" gives "grab" and "on".
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed().toLower();
        if (eq < 0 || name != QLatin1String("grab")) {
            passOver(path, i + 1, QStringLiteral("\"%1\" is no setting of the station (grab=on or grab=off)").arg(line));
            continue;
        }
        // An unknown value changes nothing: "grab=off" followed by "grab=maybe" stays off.
        if (value == QLatin1String("on"))
            settings.grab = true;
        else if (value == QLatin1String("off"))
            settings.grab = false;
        else
            passOver(path, i + 1, QStringLiteral("grab is \"on\" or \"off\", not \"%1\"").arg(value));
    }
    return settings;
}

KioskSettings readKioskSettings()
{
    const db::StationSettings &settings = db::StationSettings::current();
    const std::optional<QByteArray> &bytes = settings.contents(db::SettingsFile::Kiosk);
    return bytes ? parseKioskSettings(QString::fromUtf8(*bytes), settings.path(db::SettingsFile::Kiosk))
                 : KioskSettings{};
}

}  // namespace orbita::presentation
