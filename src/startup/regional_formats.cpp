/*
 * Picks the locale for the station's dates and numbers from the text of a settings file, falling
 * back to Russian, and installs it as Qt's default.
 */
#include "startup/regional_formats.h"

#include "common/log.h"
#include "db/station_settings.h"

namespace orbita::startup {
namespace {

QLocale russian() { return QLocale(QLocale::Russian, QLocale::Russia); }

}  // namespace

QLocale localeOfSetting(const QString &text)
{
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        // Trimming also drops the CR of a CR LF line end.
        QString name = raw.trimmed();
        if (name.isEmpty() || name.startsWith(QLatin1Char('#')))
            continue;
        // "ru_RU.UTF-8" and "ru_RU@euro" name the same formats as "ru_RU".
        name = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        const QLocale locale(name);
        // QLocale turns a name it does not know into the C locale, so C counts only when asked
        // for: "C.UTF-8", cut to "C", is kept, while an unknown name gives ru_RU.
        const bool cLocale = name == QLatin1String("C") || name == QLatin1String("POSIX");
        if (locale.language() == QLocale::C && !cLocale) {
            qCWarning(lcSettings).noquote() << QStringLiteral("the locale \"%1\" is unknown; ru_RU is used").arg(name);
            return russian();
        }
        return locale;
    }
    return russian();
}

QLocale stationLocale()
{
    const std::optional<QByteArray> &bytes = db::StationSettings::current().contents(db::SettingsFile::Locale);
    const QLocale locale = bytes ? localeOfSetting(QString::fromUtf8(*bytes)) : russian();
    qCDebug(lcSettings, "regional formats of %s", qPrintable(locale.name()));
    return locale;
}

void useStationLocale()
{
    // QLocale objects made earlier keep their locale, so this has to run before them.
    QLocale::setDefault(stationLocale());
}

}  // namespace orbita::startup
