/*
 * Builds the Russian texts of admission and shows them in modal boxes. Database errors are split
 * in two: the full description goes to the log, and a short reason chosen by error number goes
 * back to the caller for display.
 */
#include "admission/messages.h"

#include "common/log.h"

#include "forms/modal.h"

namespace orbita::admission {

void tell(const QString &text, int icon, const QString &title)
{
    forms::MessageBox box(text, forms::msgbox::OKOnly | icon, title);
    // The box puts the program's title in place of an empty one; this
    // message wants its title as given.
    box.setCaption(title);
    forms::ModalShower::current().showModal(box);
}

// Shows nothing itself; the caller passes the returned text on, for example to tell.
QString reasonForExaminee(const db::DbError &error, const QString &what)
{
    qCWarning(lcDb).noquote() << QStringLiteral("%1: error %2: %3").arg(what).arg(error.number()).arg(error.description());
    switch (error.number()) {
    case db::err::Locked:
        return QStringLiteral("Системная база данных занята другой станцией.");
    case db::err::ReadOnly:
        return QStringLiteral("Системная база данных открыта только для чтения.");
    case db::err::FileNotFound:
        return QStringLiteral("Файл системной базы данных не найден.");
    case db::err::NoSuchTable:
    case db::err::UnknownField:
        return QStringLiteral("В системной базе данных нет нужной таблицы или поля.");
    // Other errors show just their number, by which the log entry can be found.
    default:
        return QStringLiteral("Ошибка доступа к данным № %1.").arg(error.number());
    }
}

QString text::retakeQuestion()
{
    return QStringLiteral("Повторная попытка тестирования по данному предмету") + CR + CR +
           QStringLiteral("Вы действительно хотите повторить тестирование?");
}

QString text::inTestingRefusal(const QString &levelCaption, const QString &name)
{
    return levelCaption + QLatin1Char(' ') + name + CR + QStringLiteral("в настоящее время проходит тестирование.");
}

bool confirmRetake()
{
    using namespace forms::msgbox;
    // With No as the default button, a hasty Enter does not start a second attempt.
    return forms::msgBox(text::retakeQuestion(), YesNo | Critical | DefaultButton2, QStringLiteral("Тестирование")) ==
           Yes;
}

}  // namespace orbita::admission
