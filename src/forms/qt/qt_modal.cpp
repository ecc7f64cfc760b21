/*
 * Shows each form in an application-modal window and blocks in a nested event loop until the form
 * closes. run() registers window and loop under the form's address, and formClosed() finds the
 * loop there and ends it. A form opened from another one's loop nests its own run() inside.
 */
#include "forms/qt/qt_modal.h"

#include "common/clock.h"
#include "forms/input_hold.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace orbita::forms::qt {

QtModalShower::QtModalShower(IconProvider icons) : icons_(std::move(icons)) {}

QtModalShower::~QtModalShower() = default;

FormView *QtModalShower::viewOf(const Form &form) const
{
    const auto it = views_.find(&form);
    return it == views_.end() ? nullptr : it->second;
}

void QtModalShower::run(Form &form)
{
    // The window it is shown from owns it, so that it stays above that one
    // (a full-screen window included) wherever the window manager stacks.
    QWidget *owner = nullptr;
    const std::vector<Form *> &open = openForms();
    if (open.size() >= 2)
        owner = viewOf(*open[open.size() - 2]);
    FormView view(form, icons_, owner);
    view.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    loops_[&form] = &loop;
    views_[&form] = &view;
    // Both entries point at locals of run(), so they must go on the exception path too.
    const auto forget = [&] {
        loops_.erase(&form);
        views_.erase(&form);
    };
    try {
        view.present();
        InputHold::current().windowsChanged();
        activationMayBeDue();
        // A form closed while being presented has already had its exit(), which does nothing to a
        // loop not yet running; exec() would then wait forever.
        if (form.isLoaded())
            loop.exec(QEventLoop::DialogExec);
    } catch (...) {
        forget();
        throw;
    }
    forget();
    view.hide();
    InputHold::current().windowsChanged();
}

void QtModalShower::letTimePass(int ms)
{
    if (dynamic_cast<common::ManualClock *>(&common::Clock::current())) {
        ModalShower::letTimePass(ms);
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

void QtModalShower::activationMayBeDue()
{
    if (activationPosted_)
        return;
    activationPosted_ = true;
    QTimer::singleShot(0, &context_, [this] {
        // Cleared first, so that the activation itself can post another.
        activationPosted_ = false;
        activateTopIfNeeded();
    });
}

void QtModalShower::formClosed(Form &form)
{
    const auto it = loops_.find(&form);
    if (it != loops_.end())
        it->second->exit(0);
}

}  // namespace orbita::forms::qt
