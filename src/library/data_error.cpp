#include "library/data_error.h"

namespace orbita::library {

QString dataErrorText(int number, const QString &subject, const QString &description)
{
    const QString cr = QStringLiteral("\r");
    const QString crlf = QStringLiteral("\r\n");
    switch (number) {
    case 3022:
        return QStringLiteral("Дубликат имени файла ") + subject;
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
    case 4321:
    case 1024:
    case 35600:
    case 424:
        return description;
    default:
        return QStringLiteral("Возникла ошибка в исполнении программы: ") + QString::number(number) + crlf
               + description + crlf + QStringLiteral("Передайте описание ошибки разработчикам ОРБ.");
    }
}

}  // namespace orbita::library
