#pragma once
// The numbered messages of the testing side: the caller passes a number to
// ShowMessage, which looks its text up in the catalogue and shows it in the
// error window ORB_ErrS (orb_errs.h) until the examinee presses "Далее".

#include <QString>

#include <cstdint>

namespace orbita::items {

// The messages of the catalogue.
constexpr std::int16_t NotEnoughItemsMessage = 31;  // the run has no items to present
constexpr std::int16_t IntegrityMessage = 51;       // a review item cannot be loaded

// The text of a message, exactly as shown; line breaks are a carriage
// return. A number outside the catalogue has an empty text.
QString MessageText(std::int16_t number);

// Shows the message in a fresh error window, modally through the installed
// forms::ModalShower, and returns when the window has been closed; the
// window is released afterwards. A number outside the catalogue shows the
// window with an empty text.
void ShowMessage(std::int16_t number);

}  // namespace orbita::items
