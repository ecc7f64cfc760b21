#pragma once
// Headless showing of windows: HeadlessModalShower hands each form shown
// modally to a ScriptDriver, which plays the script's actions on it, as the
// user would, until the form has closed. A form shown modally from a handler
// takes the next actions from the same script; when it closes, the rest goes
// to the form below. A script that runs out while a form is still open, an
// action on a control that does not exist, is hidden or disabled, or an item
// or node that is not there, throws ScriptError out of showModal: nothing
// waits for input that will never come.

#include "common/clock.h"
#include "forms/modal.h"
#include "forms/script.h"

#include <QSet>

#include <QStringList>

namespace orbita::forms {

class ScriptDriver {
public:
    // Plays script. Time passes on clock, or, when none is given, on the
    // clock installed when "wait" is played (which must then be a ManualClock).
    explicit ScriptDriver(Script script, common::ManualClock *clock = nullptr);

    // Plays the next action on form; throws ScriptError when none is left.
    void step(Form &form);
    // Plays one action on form now.
    void perform(Form &form, const Action &action);

    qsizetype position() const { return pos_; }
    bool finished() const { return pos_ >= script_.size(); }
    // The actions played so far, one line each ("Login: click cmdOK"), with
    // what was typed into secret boxes masked.
    const QStringList &played() const { return played_; }
    // Whether action number `number` (from 1) typed into a secret box.
    bool typedSecret(qsizetype number) const { return secretActions_.contains(number); }

    // A typed line longer than this goes into the box at once: typed key by
    // key it would run the box's handlers once a character, each on the
    // whole text so far, which costs the square of the length.
    static constexpr qsizetype PasteAbove = 1000;

private:
    void click(Form &form, Control &c);
    void press(Form &form, int keyCode, int shiftMask, const KeyTiming &timing = {});
    void typeChar(Form &form, QChar ch);
    void nativeKey(Form &form, int keyCode, int shiftMask);
    void moveFocus(Form &form, bool back);
    Control &usable(Form &form, const ControlRef &ref) const;
    common::ManualClock &manualClock() const;

    Script script_;
    common::ManualClock *clock_;
    qsizetype pos_ = 0;
    QStringList played_;
    QSet<qsizetype> secretActions_;
};

class HeadlessModalShower final : public ModalShower {
public:
    explicit HeadlessModalShower(ScriptDriver &driver) : driver_(driver) {}
    ScriptDriver &driver() { return driver_; }

protected:
    void run(Form &form) override;

private:
    ScriptDriver &driver_;
};

// A window described for messages: its name and caption.
QString describeForm(const Form &form);

}  // namespace orbita::forms
