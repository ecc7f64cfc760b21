/*
 * Words a system database failure as the Russian text of a message box. The stored name and the
 * error go to db::openFailure, whose cause selects the text; the helpers word the file, the user
 * and the missing table or field. Each text states the failure and then, after a blank line, what
 * to do or where the details are. A cause without a text of its own gets a general one with the
 * error number.
 */
#include "startup/login_failure.h"

#include "db/open_failure.h"

namespace orbita::startup {

namespace {

const QString NewLine = QStringLiteral("\r\n");
const QString Paragraph = QStringLiteral("\r\n\r\n");

// The file as the journal stores it and, when the path map made another
// path of it, as this station finds it.
QString fileNamed(const db::OpenFailure &f)
{
    return f.local.isEmpty() ? f.where : f.where + QStringLiteral(" (на этой станции — ") + f.local + QLatin1Char(')');
}

QString userNamed(const db::OpenFailure &f)
{
    return f.user.isEmpty() ? QStringLiteral("по умолчанию (по имени учётной записи станции)")
                            : QStringLiteral("«%1»").arg(f.user);
}

// What is missing: "нет таблицы T, ...", "в таблице T нет нужного поля", ...
QString missingPart(const QString &database, const db::DbError &e)
{
    // Tested first, because both texts below name the table and an empty one would leave a gap in
    // them. With a table known, every error number but UnknownField is worded as a missing table.
    if (e.table().isEmpty())
        return QStringLiteral("В системной базе данных %1 нет нужной таблицы или поля.").arg(database);
    if (e.number() == db::err::UnknownField)
        return QStringLiteral("В системной базе данных %1 в таблице %2 нет нужного поля.").arg(database, e.table());
    return QStringLiteral("В системной базе данных %1 нет таблицы %2, без которой станция не работает.")
        .arg(database, e.table());
}

}  // namespace

QString loginFailureMessage(const QString &stored, const db::DbError &error, LoginStep step)
{
    const db::OpenFailure f = db::openFailure(stored, error);
    using db::FailureCause;
    switch (f.cause) {
    case FailureCause::ServerUnreachable:
        // arg() binds to the literal just before it, ahead of the +, so a placeholder in the
        // advice after Paragraph needs an arg() of its own, as the ReadOnly text has.
        return QStringLiteral("Сервер базы данных %1 недоступен: он не отвечает или не принимает подключений.")
                   .arg(f.where) +
               Paragraph +
               QStringLiteral("Проверьте, что сервер PostgreSQL запущен и что эта станция достаёт до него по сети "
                              "(адрес и порт в журнале системных баз данных, брандмауэр), и повторите вход.");
    case FailureCause::LoginRefused:
        // The two-value arg() fills both places in one pass, so a "%2" inside f.where stays as it
        // is. userNamed brings its own quotation marks, so the text adds none.
        return QStringLiteral("Сервер базы данных %1 не принял пользователя %2 или его пароль.")
                   .arg(f.where, userNamed(f)) +
               Paragraph +
               QStringLiteral("Проверьте имя пользователя и пароль этой станции (в ~/.pgpass, в файле PGPASSFILE "
                              "или в URI журнала системных баз данных) и разрешение для станции в pg_hba.conf "
                              "сервера.");
    case FailureCause::TooManyConnections:
        return QStringLiteral("Сервер базы данных не принимает новых подключений (слишком много станций): %1.")
                   .arg(f.where) +
               Paragraph +
               QStringLiteral("Повторите вход через несколько минут. Если так будет и дальше, на сервере нужно "
                              "увеличить max_connections или предел подключений (CONNECTION LIMIT) пользователя "
                              "или базы данных.");
    case FailureCause::NoSuchDatabase:
        // f.where is cut at its first slash: "db1:5432/lab" gives the server "db1:5432" and the
        // database "lab". Further slashes stay in the database part, and without a slash that part
        // is empty.
        return QStringLiteral("На сервере базы данных %1 нет базы данных «%2».")
                   .arg(f.where.section(QLatin1Char('/'), 0, 0), f.where.section(QLatin1Char('/'), 1)) +
               Paragraph + QStringLiteral("Проверьте имя базы данных в URI журнала системных баз данных.");
    case FailureCause::FileMissing:
        return QStringLiteral("Файл системной базы данных не найден:") + NewLine + fileNamed(f) + Paragraph +
               QStringLiteral("Проверьте путь в журнале системных баз данных и правила файла pathmap этой станции.");
    case FailureCause::NotADatabase:
        return QStringLiteral("Файл %1 не является базой данных или повреждён.").arg(fileNamed(f)) + Paragraph +
               QStringLiteral("Проверьте, что журнал указывает на системную базу данных; повреждённый файл "
                              "восстановите из копии.");
    case FailureCause::NoPermission:
        return QStringLiteral("Нет доступа к системной базе данных %1.").arg(fileNamed(f)) + Paragraph +
               QStringLiteral("Проверьте права этой станции: на файл и его папку или, на сервере, права "
                              "пользователя на таблицы.");
    case FailureCause::ReadOnly:
        // The longer text puts f.folder into both the failure and the advice; with an empty folder
        // only write access to the database itself is mentioned.
        if (f.folder.isEmpty())
            return QStringLiteral("Системная база данных %1 открыта только для чтения.").arg(fileNamed(f)) +
                   Paragraph + QStringLiteral("Проверьте права этой станции на запись в неё.");
        return QStringLiteral("Системная база данных %1 открыта только для чтения: в её папку %2 эта станция "
                              "писать не может, а SQLite ведёт журнал изменений рядом с файлом базы.")
                   .arg(fileNamed(f), f.folder) +
               Paragraph +
               QStringLiteral("Сделайте папку %1 доступной для записи пользователям станций (на файловой системе, "
                              "смонтированной не только для чтения) и повторите вход.")
                   .arg(f.folder);
    case FailureCause::Locked:
        return QStringLiteral("Системная база данных %1 занята: её держит другая станция или программа.")
                   .arg(fileNamed(f)) +
               Paragraph + QStringLiteral("Повторите вход через несколько минут.");
    case FailureCause::TableMissing:
        // The table and the error number come from error; f serves only to name the database here.
        return missingPart(fileNamed(f), error) + Paragraph +
               QStringLiteral("Проверьте, что журнал указывает на системную базу данных Орбиты и что в ней есть "
                              "все таблицы (orbita --check).");
    // Other alone leaves the switch, as the cases above return. There is no default label, so a
    // compiler that checks enum switches can point out a new cause without a case; such a cause
    // would end in the general text below.
    case FailureCause::Other: break;
    }
    // The step matters only here: the classified causes read the same at opening and at work.
    const QString what = step == LoginStep::Opening
                             ? QStringLiteral("Системная база данных %1 не открывается (ошибка %2).")
                             : QStringLiteral("Работа с системной базой данных %1 прервана (ошибка %2).");
    return what.arg(fileNamed(f)).arg(error.number()) + Paragraph +
           QStringLiteral("Подробности записаны в журнал событий станции (orbita.startup).");
}

}  // namespace orbita::startup
