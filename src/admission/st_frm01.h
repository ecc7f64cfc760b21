#pragma once
// ST_frm01, the control-mode window: an icon list of the modes the test
// allows (self-control, soft control, hard control, in this order), each
// with an explanation of what it means, and the buttons "Далее" and
// "Отмена". It leaves its choice in the testing run's ControlMode (0 on
// cancel); with no mode to offer it closes at once and leaves ControlMode
// as it was.
//
// Controls: the list Lst (icon view), the labels Label1 and Lbl (the
// explanation of the selected item), the picture Image1, and the buttons
// Cmd(0) and Cmd(1).

#include "engine/run_modes.h"
#include "engine/run_state.h"
#include "forms/control_array.h"
#include "forms/form.h"

#include <QString>

#include <vector>

namespace orbita::admission {

class ST_frm01 : public forms::Form {
public:
    // The mode chosen goes into `run` (ControlMode).
    explicit ST_frm01(engine::TestingRun &run);
    ~ST_frm01() override;

    // The one instance, created on first use; release() destroys it.
    static ST_frm01 &instance(engine::TestingRun &run);
    static void release();

    // The allowed-modes string ("0"/"1" for hard, soft and self-control),
    // set before the window is shown.
    QString FormaControl;

    // A control mode as the list offers it.
    struct Mode {
        engine::ControlModeKind value;
        QString text;         // the item's text
        QString key;          // the item's key; its leading number is the mode
        QString icon;         // the icon's name (image 1, 2 or 3 of the window's image list)
        QString explanation;  // two texts with a blank line between them
    };
    // Self-control, soft control and hard control, in the order of the list.
    static const std::vector<Mode> &modes();
    // The icon names of the list, for the renderer's icon provider.
    static QString iconName(int image);

    // The buttons Cmd(i).
    enum Command { Next = 0, Cancel = 1 };

    // The controls, made once in the constructor.
    forms::ListBox &list() const { return *list_; }               // Lst
    forms::Label &title() const { return *title_; }               // Label1
    forms::Image &picture() const { return *picture_; }           // Image1
    forms::Label &explanation() const { return *explanation_; }   // Lbl
    forms::Button &command(Command c) const { return commands_[c]; }  // Cmd(0), Cmd(1)

protected:
    void onLoad() override;
    void onActivate() override;
    void onClick(forms::Control &c) override;
    void onDblClick(forms::Control &c) override;
    void onKeyPress(forms::Control &c, int &ch) override;

private:
    engine::TestingRun &run_;
    void AcceptMode();
    void CancelMode();
    void showExplanation();

    forms::ListBox *list_ = nullptr;
    forms::Label *title_ = nullptr;
    forms::Image *picture_ = nullptr;
    forms::Label *explanation_ = nullptr;
    forms::ControlArray<forms::Button, 2> commands_;

    std::vector<QString> explanations_;  // with the list items, in list order
    bool activated_ = false;
};

}  // namespace orbita::admission
