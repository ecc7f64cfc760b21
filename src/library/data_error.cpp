/*
 * Puts database failures into Russian words for the user and sends the backend's own wording to
 * the log. dataErrorDescription picks a phrase by the error number and, for many of them, has
 * placeOf append the table and file the DbError carries. dataErrorText works one level up: it
 * takes a number, a subject and a finished description, such as the one dataErrorDescription
 * returns, and makes the whole message of them. The functions keep no state, so they can be called
 * in any order.
 */
#include "library/data_error.h"

#include "db/database.h"
#include "db/db_log.h"
#include "items/field_decoder.h"

namespace orbita::library {

namespace {

// Jet's numbers for a value that is no number and one that does not fit.
constexpr int TypeMismatch = 13;
constexpr int Overflow = 6;

// " в таблице T БД F", " в таблице T", " в БД F" or "".
QString placeOf(const db::DbError &e)
{
    // Both names go through one arg() call, which fills the two places in a single pass: a "%2"
    // inside a table name is not taken for a placeholder.
    if (!e.table().isEmpty() && !e.database().isEmpty())
        return QStringLiteral(" в таблице %1 БД %2").arg(e.table(), e.database());
    // From here on at most one of the two names is known.
    if (!e.table().isEmpty())
        return QStringLiteral(" в таблице %1").arg(e.table());
    if (!e.database().isEmpty())
        return QStringLiteral(" в БД %1").arg(e.database());
    return {};
}

}  // namespace

QString dataErrorDescription(const db::DbError &e)
{
    namespace err = db::err;
    const QString &file = e.database();
    const QString &table = e.table();
    switch (e.number()) {
    case err::NoSuchTable:
        // With table "grafik" and no file this gives "нет таблицы grafik". Without a table name
        // the general phrase is used, and placeOf can then add only the file.
        if (!table.isEmpty())
            return file.isEmpty() ? QStringLiteral("нет таблицы %1").arg(table)
                                  : QStringLiteral("нет таблицы %1 в БД %2").arg(table, file);
        return QStringLiteral("нет нужной таблицы") + placeOf(e);
    case err::UnknownField: return QStringLiteral("нет нужного поля") + placeOf(e);
    case err::NoCurrentRecord: return QStringLiteral("нет нужной записи") + placeOf(e);
    case err::DuplicateKey: return QStringLiteral("повторяющееся значение ключа") + placeOf(e);
    case err::SyntaxError: return QStringLiteral("запрос не понят") + placeOf(e);
    case err::FileNotFound:
        return file.isEmpty() ? QStringLiteral("не указан файл БД") : QStringLiteral("нет файла БД %1").arg(file);
    case err::NoPermission: return QStringLiteral("нет доступа к файлу %1").arg(file);
    case err::NotADatabase: return QStringLiteral("файл %1 не является базой данных или повреждён").arg(file);
    case err::ReadOnly: return QStringLiteral("БД %1 открыта только для чтения").arg(file);
    case err::Locked:
        return file.isEmpty() ? QStringLiteral("БД занята другим пользователем")
                              : QStringLiteral("БД %1 занята другим пользователем").arg(file);
    case err::ServerUnavailable:
        return file.isEmpty() ? QStringLiteral("сервер БД недоступен") : QStringLiteral("сервер БД %1 недоступен").arg(file);
    // This number and the next two come from outside db::err. They must differ from every db::err
    // value used above, or the switch no longer compiles.
    case items::InvalidUseOfNull: return QStringLiteral("пустое значение") + placeOf(e);
    case TypeMismatch: return QStringLiteral("значение не является числом") + placeOf(e);
    case Overflow: return QStringLiteral("слишком большое значение") + placeOf(e);
    default: return QStringLiteral("ошибка при работе с данными") + placeOf(e);
    }
}

void logDataError(const db::DbError &e)
{
    // The description is streamed in rather than passed to arg(), so percent signs in a statement
    // stay as they are; noquote() keeps Qt from quoting and escaping the text.
    qCWarning(db::lcDb).noquote() << QStringLiteral("data-access error %1:").arg(e.number()) << e.description();
}

QString dataErrorText(int number, const QString &subject, const QString &description)
{
    const QString cr = QStringLiteral("\r");
    const QString crlf = QStringLiteral("\r\n");
    switch (number) {
    case 3022:
        return QStringLiteral("Дубликат имени файла ") + subject;
    // The subject appears twice in this message, so an empty one leaves two gaps.
    case 3422:
        return QStringLiteral("Необходимы изменения в Информационной структуре ") + subject + crlf
               + QStringLiteral("Модификация структуры допустима только в монопольном режиме.") + crlf + crlf
               + QStringLiteral("Убедитесь, что с ") + subject
               + QStringLiteral(" никто не работает и повторите процедуру диагностики.");
    case 3356:
        return QStringLiteral("Тестоплан работает с БД Накопителя в эксклюзивном(монопольном) режиме.") + cr + cr
               + QStringLiteral("Вы пытаетесь открыть БД, которая в данный момент открыта другим пользователем.")
               + cr + cr
               + QStringLiteral("Убедитесь, что с данным Накопителем никто не работает и повторите попытку. ");
    case 52:
        return QStringLiteral("Неверно зарегистрировано расположение БТЗ.") + cr + cr
               + QStringLiteral("Обратитесь к администратору.");
    // For these numbers the description is the whole message: neither the number nor the subject
    // is added.
    case 4321:
    case 1024:
    case 35600:
    case 424:
        return description;
    default:
        // Number 13 with description D reads "...программы: 13", then D on its own line, then the
        // request to pass it on. The subject is dropped here.
        return QStringLiteral("Возникла ошибка в исполнении программы: ") + QString::number(number) + crlf
               + description + crlf + QStringLiteral("Передайте описание ошибки разработчикам ОРБ.");
    }
}

}  // namespace orbita::library
