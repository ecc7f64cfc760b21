#include "items/messages.h"

#include "forms/modal.h"
#include "items/orb_errs.h"

namespace orbita::items {

QString MessageText(std::int16_t number)
{
    switch (number) {
    case NotEnoughItemsMessage:
        return QStringLiteral("Недостаточное количество тестовых заданий");
    case IntegrityMessage:
        return QStringLiteral("Нарушение информационной целостности БД. ") + QChar(13) +
               QStringLiteral("Выполните операцию диагностики Накопителя ТЗ.");
    default:
        return QString();
    }
}

void ShowMessage(std::int16_t number)
{
    // One window per message: the next message starts from a fresh one,
    // also when the showing ends by an exception.
    struct Release {
        ~Release() { ORB_ErrS::release(); }
    } release;
    ORB_ErrS &window = ORB_ErrS::instance();
    window.setMessage(MessageText(number));
    forms::ModalShower::current().showModal(window);
}

}  // namespace orbita::items
