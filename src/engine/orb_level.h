#pragma once
// The knowledge-level form ORB_LeveL of selection mode 5: the examinee
// declares his level with one of three push-button options ("Отлично",
// "Хорошо", "Удовлетворительно"); a marker (Image1) stands beside the
// option last clicked. "Далее" sets CurrentLevel to the chosen level (3, 2
// or 1; with none chosen it keeps its value), "Отмена" sets it to 0; either
// closes the form.

#include "forms/controls.h"
#include "forms/form.h"

#include <QByteArray>

namespace orbita::engine {

class ORB_LeveL : public forms::Form {
public:
    // The form's background, &H00FFDFA0.
    static constexpr forms::Color BackColor = 0x00FFDFA0;

    ORB_LeveL();
    ~ORB_LeveL() override;

    forms::Label &label1() const;
    // 0 "Удовлетворительно", 1 "Хорошо", 2 "Отлично".
    forms::OptionButton &option(int i) const;
    // 0 "Отмена", 1 "Далее".
    forms::Button &command(int i) const;
    forms::Image &marker() const;

    // The marker picture: a small BMP of an arrow pointing left, at the option.
    static QByteArray markerPicture();

protected:
    void onLoad() override;
    void onActivate() override;
    void onClick(forms::Control &c) override;

private:
    // Puts the marker to the right of option i, centred on its height.
    void placeMarker(int i);
    bool activated_ = false;
};

// Shows a fresh ORB_LeveL modally through forms::ModalShower::current()
// and returns when it has been closed; CurrentLevel holds the choice.
void ShowLevelForm();

}  // namespace orbita::engine
