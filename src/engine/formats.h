#pragma once
// The named date and time formats of the regional settings as the station
// writes them into stored results and the protocol file.

#include <QDate>
#include <QString>
#include <QTime>

namespace orbita::engine {

// "Long Time": hours, minutes and seconds of the regional long time format,
// without a time zone.
QString LongTimeText(const QTime &time);
// "long date": the regional long date format.
QString LongDateText(const QDate &date);
// The pattern "dd/mm/yy": day, month and two-digit year joined by the
// regional date separator.
QString ShortSlashDateText(const QDate &date);

}  // namespace orbita::engine
