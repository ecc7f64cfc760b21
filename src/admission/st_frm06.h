#pragma once
// ST_frm06, the identification window: the examinee finds himself in the
// examinee library of the system database (up to three group levels, then
// his name) and, when a code is stored for him, types his access code. It
// leaves CurrentIdST (0: nobody identified) and CurrentFio in the station
// state, and refuses an examinee whom the in-testing marker shows as being
// tested today.
//
// Controls: the selection panel Picture1 with the group boxes Combo(1) to
// Combo(3) and their captions Lbl(1) to Lbl(3) on the left, the person box
// Combo(4) with Lbl(4) at the top right, the instruction Lbl(0), and the
// buttons Cmd(0) "Далее" and Cmd(1) "Отмена"; the red access-code panel
// Picture2 with Label1 and the text box Text3.

#include "forms/control_array.h"
#include "forms/form.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace orbita::admission {

class ST_frm06 : public forms::Form {
public:
    ST_frm06();
    ~ST_frm06() override;

    // The one instance, created on first use; release() destroys it, so
    // that the next identification starts from the design state.
    static ST_frm06 &instance();
    static void release();

    // Where the boxes stand in the design: the tops of each group box's
    // caption and box (boxes 1 to 3, one under the other).
    static constexpr double LabelTop[4] = {0, 120, 795, 1470};
    static constexpr double ComboTop[4] = {0, 360, 1035, 1710};
    // The least inner size the window keeps and the margin right of box 4.
    static constexpr double MinHeight = 3780;
    static constexpr double MinWidth = 7320;
    static constexpr double PersonBoxMargin = 420;
    // Twips a drop-down list takes beside its text: its frame and button.
    static constexpr double ComboChrome = 540;

    // The index of a group box Combo(i) and of its caption Lbl(i): the group
    // levels 1..3, then the person; Lbl(0) is the instruction.
    enum Level { Instruction = 0, FirstGroupLevel = 1, LastGroupLevel = 3, PersonLevel = 4 };
    // The buttons Cmd(i).
    enum Command { Next = 0, Cancel = 1 };

    // The controls, made once in the constructor.
    forms::PictureBox &selectionPanel() const { return *selectionPanel_; }  // Picture1
    forms::ComboBox &box(int level) const { return boxes_[level]; }         // Combo(1..4)
    forms::Label &levelCaption(int level) const { return captions_[level]; }  // Lbl(0..4)
    forms::Button &command(Command c) const { return commands_[c]; }        // Cmd(0), Cmd(1)
    forms::PictureBox &codePanel() const { return *codePanel_; }            // Picture2
    forms::Label &codePrompt() const { return *codePrompt_; }               // Label1
    forms::TextBox &codeBox() const { return *codeBox_; }                   // Text3

    // After the window has closed: the caption of the person level, the
    // chosen person's position in the list (-1: none) and his name as the
    // list shows it, for the refusal of an examinee found in testing when
    // his marker is written.
    const QString &personLevelCaption() const { return level4_; }
    int chosenPosition() const { return chosen_; }
    const QString &chosenName() const { return chosenName_; }

protected:
    void onLoad() override;
    void onActivate() override;
    void onClick(forms::Control &c) override;
    void onKeyPress(forms::Control &c, int &ch) override;
    void onResize() override;
    void onUnload(bool &cancel) override;

private:
    struct Person {
        std::int16_t id = 0;
        QString code;           // "" for Null
        bool inTesting = false;
    };

    void LoadLevels();
    void FillLevel1();
    void FillLevel2();
    void FillLevel3();
    void FillPersons();
    // Fills group box level (1..3) from a statement; a failure leaves it
    // empty and says so in a message.
    void fillGroupBox(int level, const QString &statement, const QVariantList &params);
    void CheckAccessCode();
    void HideCodePanel();
    void showCodePanel();
    void proceed();
    void accept();
    void placeCodePanel();
    // Widens the window, as far as the screen allows and kept centred, so
    // that the closed person box shows its longest entry whole.
    void widenForPersons();
    void reportReadFailure(int level, const QString &table, const QString &description);
    void reportBadIds(const QString &table, const QString &range, const QStringList &ids);

    forms::PictureBox *selectionPanel_ = nullptr;
    forms::ControlArray<forms::ComboBox, PersonLevel + 1> boxes_;
    forms::ControlArray<forms::Label, PersonLevel + 1> captions_;
    forms::ControlArray<forms::Button, 2> commands_;
    forms::PictureBox *codePanel_ = nullptr;
    forms::Label *codePrompt_ = nullptr;
    forms::TextBox *codeBox_ = nullptr;

    std::vector<std::int16_t> ids_[4];  // boxes 1..3: group ids in list order
    std::vector<Person> persons_;       // box 4, in list order
    int last_[5] = {-1, -1, -1, -1, -1};
    QString level4_;
    int chosen_ = -1;
    QString chosenName_;
    bool activated_ = false;
    bool accepted_ = false;
};

}  // namespace orbita::admission
