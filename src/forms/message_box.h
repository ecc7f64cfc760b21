#pragma once
// Message boxes: a window model with a message, an icon and a row of
// buttons, shown modally through the installed ModalShower. The style is
// the windows' message-box style, a sum of one button set, one icon and one
// default button; the result is the number of the button pressed.
//
//   msgBox(text, msgbox::OKOnly | msgbox::Exclamation);      // the program's title
//   if (msgBox(question, msgbox::YesNo | msgbox::Critical | msgbox::DefaultButton2,
//              QStringLiteral("Тестирование")) == msgbox::No) ...

#include "forms/control_array.h"
#include "forms/form.h"

#include <QString>

namespace orbita::forms {

namespace msgbox {
// Button sets.
inline constexpr int OKOnly = 0;
inline constexpr int OKCancel = 1;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
// Icons.
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
// The default button: the first, second or third of the row.
inline constexpr int DefaultButton1 = 0;
inline constexpr int DefaultButton2 = 256;
inline constexpr int DefaultButton3 = 512;
// Results: the button pressed.
inline constexpr int OK = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace msgbox

// The title of message boxes shown without one: the program's title.
QString programTitle();
void setProgramTitle(const QString &title);

// The window: lblMessage (the text), picIcon (the icon, drawn; its tag
// names it: "critical", "question", "exclamation", "information"; hidden
// without an icon) and the buttons cmdButton(0..n-1) from left to right.
// Enter presses the focused button, which is the default one when the box
// opens; Esc and the close box press Cancel, or OK when OK is the only
// button; a Yes/No box has no close box and ignores Esc.
class MessageBox : public Form {
public:
    // Throws FormsError for a style with an unknown button set or icon.
    explicit MessageBox(const QString &prompt, int style = msgbox::OKOnly, const QString &title = {});

    const QString &prompt() const { return prompt_; }
    // A screen reader reads the box as an alert with its message.
    QString alertText() const override { return prompt_; }
    int buttonSet() const { return style_ & 0x0F; }
    int iconStyle() const { return style_ & 0x70; }
    int buttonCount() const { return int(results_.size()); }
    // The result of the button at that position.
    int resultOf(int button) const { return results_.at(size_t(button)); }
    // The position of the default button.
    int defaultIndex() const { return defaultIndex_; }

    // The most buttons a box has (Yes, No, Cancel).
    static constexpr int MaxButtons = 3;
    // The controls, made once in the constructor.
    PictureBox &icon() const { return *icon_; }                  // picIcon
    Label &message() const { return *message_; }                 // lblMessage
    Button &button(int position) const { return buttons_[position]; }  // cmdButton(position)

protected:
    void onActivate() override;
    void onClick(Control &c) override;
    void onQueryUnload(bool &cancel, UnloadMode mode) override;

private:
    void drawIcon();
    PictureBox *icon_ = nullptr;
    Label *message_ = nullptr;
    ControlArray<Button, MaxButtons> buttons_;
    QString prompt_;
    int style_;
    std::vector<int> results_;
    int defaultIndex_ = 0;
    int cancelResult_ = 0;  // 0: neither Esc nor the close box answers
};

// Shows a message box modally and returns the result (msgbox::OK, ...).
// An empty title gives the program's title.
int msgBox(const QString &prompt, int style = msgbox::OKOnly, const QString &title = {});

}  // namespace orbita::forms
