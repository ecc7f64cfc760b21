#include "admission/messages.h"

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
    return forms::msgBox(text::retakeQuestion(), YesNo | Critical | DefaultButton2, QStringLiteral("Тестирование")) ==
           Yes;
}

}  // namespace orbita::admission
