#pragma once
// The error window ORB_ErrS: a small fixed dialog in the colour of an active
// title bar, centred on the screen, with the message text in white (label
// Prichina) and the button "Далее" (ok) below it, which closes the window
// (Enter presses it; the close box closes the window too).
// ShowMessage (messages.h) creates one for each message, shows it modally
// and releases it.

#include "forms/controls.h"
#include "forms/form.h"

namespace orbita::items {

class ORB_ErrS : public forms::Form {
public:
    // The window's design size in twips (outer width and height).
    static constexpr double DesignWidth = 5016;
    static constexpr double DesignHeight = 1980;
    // The system colour of an active title bar.
    static constexpr forms::Color ActiveTitleBar = 0x80000002;

    ORB_ErrS();
    ~ORB_ErrS() override;

    // The process-wide instance, created on first use; release() drops it.
    static ORB_ErrS &instance();
    static void release();
    static bool exists();

    // Sets the text of Prichina, which sizes itself to it, and places ok
    // below the text; the window grows when the text needs more room.
    void setMessage(const QString &text);

    // A screen reader reads the window as an alert with its message.
    QString alertText() const override { return prichina_->caption(); }

    // The controls, made once in the constructor.
    forms::Label &prichina() const { return *prichina_; }  // Prichina
    forms::Button &ok() const { return *ok_; }             // ok

protected:
    void onClick(forms::Control &c) override;

private:
    forms::Label *prichina_ = nullptr;
    forms::Button *ok_ = nullptr;
    void arrange();
};

}  // namespace orbita::items
