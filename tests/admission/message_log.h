#pragma once
// Message boxes met by a script: what each one said, under which title,
// with which icon and buttons, and the button the script pressed.

#include "forms/driver.h"
#include "forms/message_box.h"

#include <QList>
#include <QString>

namespace orbita::test {

struct ShownMessage {
    QString prompt;
    QString title;
    int icon = 0;
    int buttonSet = 0;
    int defaultResult = 0;  // the result of the default button
};

// Records the message box on top, then presses its button at `button`
// (0 = the first, OK or Yes). A window of another kind is a script error.
inline forms::Script answer(QList<ShownMessage> &log, int button = 0)
{
    return forms::Script()
        .call(
            [&log](forms::Form &f) {
                auto *box = dynamic_cast<forms::MessageBox *>(&f);
                if (!box)
                    throw forms::ScriptError(QStringLiteral("a message box was expected, not ") + forms::describeForm(f));
                log.append({box->prompt(), box->caption(), box->iconStyle(), box->buttonSet(),
                            box->resultOf(box->defaultIndex())});
            },
            QStringLiteral("read the message box"))
        .click(forms::ControlRef(QStringLiteral("cmdButton"), button));
}

// Presses Enter in the message box on top (its default button), recording it.
inline forms::Script answerDefault(QList<ShownMessage> &log)
{
    forms::Script s = answer(log, 0);
    forms::Script out;
    out.append(forms::Script().call(s.actions().front().call, QStringLiteral("read the message box")));
    out.press(QStringLiteral("Enter"));
    return out;
}

}  // namespace orbita::test
