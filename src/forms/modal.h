#pragma once
// Showing a window modally. Every window of the station is shown through
// ModalShower::current().showModal(form): the call loads and shows the form
// and returns when the form has been unloaded (closed), with its modal
// result. Hiding a form does not end its showing. The Qt implementation
// (forms/qt) runs a nested event loop; HeadlessModalShower (forms/driver.h)
// plays a script of user actions.
//
// Activation: the form on top of the stack of shown forms is the active one.
// It gets onActivate when it is first shown, when a form shown over it
// closes, and when it becomes visible again; the form under a newly shown one
// gets onDeactivate. Activation runs between events (after the current
// handler has returned), never inside one.

#include "common/service.h"
#include "forms/form.h"

#include <vector>

namespace orbita::forms {

class ModalShower : public common::Service<ModalShower> {
public:
    ModalShower();
    virtual ~ModalShower();
    ModalShower(const ModalShower &) = delete;
    ModalShower &operator=(const ModalShower &) = delete;

    // Loads the form if needed (onLoad), shows it and returns when it has
    // been unloaded; returns its modal result. A form that unloads itself
    // while loading returns at once. Throws FormsError for a form that is
    // already being shown.
    int showModal(Form &form);

    // Unloads every form being shown, the top one first (the program ends:
    // all windows close); each modal call returns as control unwinds to it.
    // False when a form refused (its onQueryUnload or onUnload cancelled).
    bool unloadAll(UnloadMode mode = UnloadMode::AppWindows);

    // Lets ms milliseconds pass while the windows being shown stay alive
    // (the caller waits before it tries something again). Here, with a
    // manual clock installed, the time passes on it and the timers due
    // tick; with the system clock the thread sleeps. The Qt shower runs the
    // event loop meanwhile, so windows repaint and timers tick.
    virtual void letTimePass(int ms);

    // The forms being shown, bottom first.
    const std::vector<Form *> &openForms() const { return stack_; }
    // The top of the stack, or nullptr.
    Form *topForm() const { return stack_.empty() ? nullptr : stack_.back(); }

    // ModalShower::current() throws FormsError while none is installed.
    static ModalShower &fallback();

protected:
    // Runs until form (the top of the stack, loaded and visible) is unloaded.
    virtual void run(Form &form) = 0;
    // Activates the top form when it is loaded, visible and not yet active.
    void activateTopIfNeeded();
    // Told when the top form may need activating (a form closed above it, it
    // became visible again): an event-loop implementation schedules
    // activateTopIfNeeded() for its next turn. The headless one checks before
    // every action instead.
    virtual void activationMayBeDue() {}
    // Told when a shown form has been unloaded.
    virtual void formClosed(Form &form) { (void)form; }

private:
    class StackObserver : public FormObserver {
    public:
        explicit StackObserver(ModalShower &s) : shower_(s) {}
        void formChanged(Form &f) override;
        void formUnloaded(Form &f) override;

    private:
        ModalShower &shower_;
    };
    std::vector<Form *> stack_;
    StackObserver observer_{*this};
};

// Lets ms milliseconds pass through the installed shower, or as the base
// shower does when none is installed.
void letTimePass(int ms);

// Installs a shower for the lifetime of the object.
using ScopedModalShower = common::ScopedService<ModalShower>;

}  // namespace orbita::forms
