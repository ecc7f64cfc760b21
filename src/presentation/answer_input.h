#pragma once
// Answer input on the item surface of the testing window: typing into the
// answer field (with the typed text shown in the gap of the content),
// marking options, numbering ordering elements and pairing the entries of a
// matching item by handing out numbers. The answer lives in the controls
// (OtvetTZ, FieldForCheck, Nom); the input decides when it is complete and
// tells the window through setAnswerReady, which enables the answer-done
// button.

#include "engine/judge.h"
#include "items/current_item.h"
#include "presentation/item_surface.h"

#include <functional>

namespace orbita::presentation {

class AnswerInput {
public:
    // The item answered is `item` (the testing session's current item).
    AnswerInput(ItemSurface &surface, const items::CurrentItem &item,
                std::function<void(bool ready)> setAnswerReady);

    // Window state of the current item.
    QString SodergTZone;     // open answer: the content before the gap
    QString SodergTZtwo;     // the content after the gap ("" without a gap)
    float OrderSet = 0;      // ordering: the highest number given so far
    QString PickedNumber;    // matching: the picked number ("" none)
    int PickedIndex = -1;    // matching: its element index

    // A new item has been laid out: nothing picked, input live again.
    void startItem();
    // The item has been judged: until the next item, clicks on circles and
    // elements change nothing.
    void setInert(bool inert);
    bool inert() const { return inert_; }

    // Handlers of the item area.
    void answerTextChanged();     // text change of OtvetTZ
    void checkClicked(int i);     // FieldForCheck(i) changed
    void clickElement(int i);     // FieldForText(i), FieldForImage(i), FrmCircle(i)
    void numberClicked(int i);    // Nom(i)

    // The answer as the controls hold it, for judging.
    engine::GivenAnswer givenAnswer() const;

private:
    void orderClick(int i);
    void matchClick(int i);
    ItemSurface &surface_;
    const items::CurrentItem &item_;
    std::function<void(bool)> setAnswerReady_;
    bool inert_ = false;
};

}  // namespace orbita::presentation
