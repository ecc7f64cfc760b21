#pragma once
// What a window tells a screen reader beyond its widgets, through Qt's
// accessibility bridge (AT-SPI on Linux, read by Orca).
//
// Announcements: Qt 6.4 has no announcement event, so each window carries a
// live region, a hidden notification object of one pixel that paints
// nothing. To say a text it takes the text as its name and tells the bridge
// it was shown and hidden again (AT-SPI "object:state-changed:showing" from
// a notification, which Orca reads out at once, whatever has the focus).
//
// Alerts: a window whose model has an alert text (a message box) is told as
// an alert, so that a screen reader reads its message (the labels inside)
// with the window, not only its focused button.

#include <QWidget>

#include <cstdint>

namespace orbita::forms {
class Form;
}

namespace orbita::forms::qt {

// Installs the interfaces of live regions and alert windows once per
// process. Qt asks the factory installed last first: this one is installed
// after any other that covers FormView, so that an alert keeps its role.
void installAnnouncer();

class LiveRegion final : public QWidget {
    Q_OBJECT
public:
    // A region in the window, under its contents; it paints nothing, takes
    // neither the focus nor the pointer and stays hidden.
    explicit LiveRegion(QWidget *window);

    // The text said last ("" before the first) and how many times it spoke.
    const QString &text() const { return text_; }
    int utterances() const { return utterances_; }
    // Says the text now.
    void say(const QString &text);
    // Says the announcements the form made since the last one said here, as
    // one utterance in their order. A region starts after those the form
    // made before it (startAfter).
    void follow(const Form &form);
    void startAfter(std::uint64_t serial) { said_ = serial; }

private:
    QString text_;
    int utterances_ = 0;
    std::uint64_t said_ = 0;
};

}  // namespace orbita::forms::qt
