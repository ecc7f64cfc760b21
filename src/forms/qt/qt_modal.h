#pragma once
// Modal showing with Qt: each form shown gets a FormView (application
// modal), and a nested event loop runs until the model has been unloaded.
// Activation (onActivate) comes on the loop's next turn after the form is
// shown or a form above it closes. The input hold of a run
// (forms/input_hold.h) is told of each window shown and closed, so that it
// moves to the window on top.

#include "forms/modal.h"
#include "forms/qt/form_view.h"

#include <QObject>

#include <map>

class QEventLoop;

namespace orbita::forms::qt {

class QtModalShower final : public ModalShower {
public:
    explicit QtModalShower(IconProvider icons = defaultIcon);
    ~QtModalShower() override;
    void setIconProvider(IconProvider icons) { icons_ = std::move(icons); }
    // The view of a form being shown (tests and screenshots), or nullptr.
    FormView *viewOf(const Form &form) const;

    // Runs the event loop for ms milliseconds (with a manual clock: lets
    // the time pass on it and handles the events waiting).
    void letTimePass(int ms) override;

protected:
    void run(Form &form) override;
    void activationMayBeDue() override;
    void formClosed(Form &form) override;

private:
    IconProvider icons_;
    QObject context_;
    bool activationPosted_ = false;
    std::map<const Form *, QEventLoop *> loops_;
    std::map<const Form *, FormView *> views_;
};

}  // namespace orbita::forms::qt
