#pragma once
// Runs the station's windows headless in tests: a manual clock, the
// headless desktop services (file dialog, beep, help viewer, program end)
// and a script driver that plays the user's actions on the windows shown.

#include "common/clock.h"
#include "forms/driver.h"
#include "forms/message_box.h"
#include "forms/services.h"

#include <QDateTime>

#include <memory>

namespace orbita::test {

struct WindowHarness {
    common::ManualClock clock;
    common::ScopedClock useClock{clock};
    forms::HeadlessServices services;
    std::unique_ptr<forms::ScriptDriver> driver;
    std::unique_ptr<forms::HeadlessModalShower> shower;
    std::unique_ptr<forms::ScopedModalShower> useShower;

    explicit WindowHarness(const forms::Script &script, const QDateTime &now = QDateTime(QDate(2006, 3, 5), QTime(9, 0)))
        : clock(now)
    {
        driver = std::make_unique<forms::ScriptDriver>(script, &clock);
        shower = std::make_unique<forms::HeadlessModalShower>(*driver);
        useShower = std::make_unique<forms::ScopedModalShower>(*shower);
    }
    int show(forms::Form &form) { return shower->showModal(form); }
    // The actions played so far, for messages.
    QString played() const { return driver->played().join(QLatin1Char('\n')); }
};

// A check on the window on top, recorded for the test to look at afterwards.
inline forms::Script &expectMessage(forms::Script &script, QString *text, QString *caption, QString *icon = nullptr)
{
    return script.call(
        [=](forms::Form &f) {
            if (auto *box = dynamic_cast<forms::MessageBox *>(&f)) {
                *text = box->prompt();
                *caption = box->caption();
                if (icon)
                    *icon = box->icon().tag();
            } else {
                *text = QStringLiteral("(no message box but %1)").arg(forms::describeForm(f));
            }
        },
        QStringLiteral("read the message box"));
}

}  // namespace orbita::test
