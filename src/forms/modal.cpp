/*
 * Keeps the stack of forms being shown and carries each modal call from loading to closing.
 * showModal() deactivates the form below, pushes the new one, observes it and hands control to the
 * subclass's run(), then pops it whether that returns or throws. The stack observer turns changes
 * on the top form into activation requests. Waiting passes time on a manual clock if one is
 * current, otherwise by sleeping.
 */
#include "forms/modal.h"

#include "common/clock.h"
#include "forms/screen.h"

#include <QThread>

#include <algorithm>

namespace orbita::forms {

namespace {

// A window that starts centred on its owner is placed over the middle of
// the window it is shown from (the screen when there is none).
void centreOnOwner(Form &form, const Form *owner)
{
    if (form.startUpPosition() != StartUpPosition::CenterOwner || form.visible() ||
        form.windowState() != WindowState::Normal)
        return;
    const ScreenInfo &scr = screen();
    const double left = owner ? owner->left() : 0, top = owner ? owner->top() : 0;
    const double width = owner ? owner->width() : scr.width, height = owner ? owner->height() : scr.height;
    // An owner at left 1000 and 6000 wide puts a form 4000 wide at 1000 + (6000 - 4000) / 2 =
    // 2000.
    form.move(left + (width - form.width()) / 2, top + (height - form.height()) / 2);
}

}  // namespace

ModalShower::ModalShower() = default;

ModalShower::~ModalShower()
{
    // Forms still on the stack hold a pointer to observer_, which dies with this object.
    for (Form *f : stack_)
        f->removeObserver(&observer_);
}

ModalShower &ModalShower::fallback()
{
    throw FormsError(QStringLiteral("no way to show windows has been installed"));
}

namespace {

void passTime(int ms)
{
    if (ms <= 0)
        return;
    if (auto *manual = dynamic_cast<common::ManualClock *>(&common::Clock::current()))
        manual->advance(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

}  // namespace

void ModalShower::letTimePass(int ms) { passTime(ms); }

void letTimePass(int ms)
{
    if (ModalShower::installed())
        ModalShower::current().letTimePass(ms);
    else
        passTime(ms);
}


int ModalShower::showModal(Form &form)
{
    if (std::find(stack_.begin(), stack_.end(), &form) != stack_.end())
        throw FormsError(QStringLiteral("%1 is already being shown").arg(form.name()));
    Form *below = topForm();
    if (below)
        below->deactivate();
    // Pushed before load(), so a window shown while this form loads finds it as its owner, and
    // showing it a second time is refused.
    stack_.push_back(&form);
    form.addObserver(&observer_);
    const auto pop = [&] {
        form.removeObserver(&observer_);
        stack_.erase(std::find(stack_.begin(), stack_.end(), &form));
    };
    try {
        form.load();
        // Tested here and again after show(), as either step may run code that unloads the form,
        // and run() needs a loaded one.
        if (form.isLoaded()) {
            centreOnOwner(form, below);
            form.show();
            if (form.isLoaded())
                run(form);
        }
    } catch (...) {
        pop();
        throw;
    }
    pop();
    if (below)
        activationMayBeDue();
    return form.modalResult();
}

bool ModalShower::unloadAll(UnloadMode mode)
{
    // A copy is walked because unloading can end or start modal calls, which change stack_.
    const std::vector<Form *> open = stack_;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if ((*it)->isLoaded() && !(*it)->unload(mode))
            return false;
    }
    return true;
}

void ModalShower::activateTopIfNeeded()
{
    Form *top = topForm();
    if (top && top->isLoaded() && top->visible() && !top->isActive())
        top->activate();
}

void ModalShower::StackObserver::formChanged(Form &f)
{
    if (&f == shower_.topForm() && f.isLoaded() && f.visible() && !f.isActive())
        shower_.activationMayBeDue();
}

void ModalShower::StackObserver::formUnloaded(Form &f)
{
    shower_.formClosed(f);
}

}  // namespace orbita::forms
