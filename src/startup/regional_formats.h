#pragma once
// The regional formats of the station's dates, times and numbers: the
// locale named in the settings file `locale` (one line such as "ru_RU"),
// default ru_RU, whatever LANG or LC_ALL say. Stations that share a system
// database so write the same texts into it (the in-testing marker holds a
// date) and show Russian dates on a system set to another language.

#include <QLocale>
#include <QString>

namespace orbita::startup {

// The locale of a `locale` file's text: its first line that is neither blank
// nor a "#" comment, as a locale name ("ru_RU", "ru_RU.UTF-8", "uk_UA").
// Nothing usable: ru_RU.
QLocale localeOfSetting(const QString &text);
// The locale of the `locale` settings file, or ru_RU when there is none.
QLocale stationLocale();
// Makes stationLocale() the default of every QLocale() in the process.
void useStationLocale();

}  // namespace orbita::startup
