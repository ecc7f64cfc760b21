#include "engine/formats.h"

#include <QLocale>

namespace orbita::engine {

QString LongTimeText(const QTime &time)
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return time.toString(format.trimmed());
}

QString LongDateText(const QDate &date) { return QLocale().toString(date, QLocale::LongFormat); }

QString ShortSlashDateText(const QDate &date)
{
    // The separator is the first character of the short date format that
    // is neither a field letter nor a quote.
    QChar separator = QLatin1Char('/');
    for (const QChar c : QLocale().dateFormat(QLocale::ShortFormat)) {
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            separator = c;
            break;
        }
    }
    return date.toString(QStringLiteral("dd%1MM%1yy").arg(separator));
}

}  // namespace orbita::engine
