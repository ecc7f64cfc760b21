#pragma once
// The knowledge-level form ORB_LeveL of selection mode 5: the examinee
// declares his level with one of three push-button options ("Отлично",
// "Хорошо", "Удовлетворительно"); a marker (Image1) stands beside the
// option last clicked. "Далее" sets CurrentLevel to the chosen level (3, 2
// or 1; with none chosen it keeps its value), "Отмена" sets it to 0; either
// closes the form.

#include "engine/run_state.h"
#include "forms/control_array.h"
#include "forms/controls.h"
#include "forms/form.h"

#include <QByteArray>

namespace orbita::presentation {

class ORB_LeveL : public forms::Form {
public:
    // The form's background, &H00FFDFA0.
    static constexpr forms::Color BackColor = 0x00FFDFA0;

    // The level chosen goes into `run` (CurrentLevel).
    explicit ORB_LeveL(engine::TestingRun &run);
    ~ORB_LeveL() override;

    // The options Option1(i); CurrentLevel is the index plus one.
    enum Level { Satisfactory = 0, Good = 1, Excellent = 2 };
    // The buttons Command1(i).
    enum Command { Cancel = 0, Next = 1 };

    // The controls, made once in the constructor.
    forms::Label &label1() const { return *label1_; }                        // Label1
    forms::OptionButton &option(int level) const { return options_[level]; }  // Option1(level)
    forms::Button &command(int c) const { return commands_[c]; }              // Command1(c)
    forms::Image &marker() const { return *marker_; }                        // Image1

    // The marker picture: a small BMP of an arrow pointing left, at the option.
    static QByteArray markerPicture();

protected:
    void onLoad() override;
    void onActivate() override;
    void onClick(forms::Control &c) override;

private:
    engine::TestingRun &run_;
    // Puts the marker to the right of option i, centred on its height.
    void placeMarker(int i);
    forms::Label *label1_ = nullptr;
    forms::ControlArray<forms::OptionButton, Excellent + 1> options_;
    forms::ControlArray<forms::Button, Next + 1> commands_;
    forms::Image *marker_ = nullptr;
    bool activated_ = false;
};

// Shows a fresh ORB_LeveL modally through forms::ModalShower::current()
// and returns when it has been closed; CurrentLevel holds the choice.
void ShowLevelForm(engine::TestingRun &run);

}  // namespace orbita::presentation
