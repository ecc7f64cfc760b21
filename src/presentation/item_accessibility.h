#pragma once
// What a screen reader tells of the item on an item surface, in the words a
// sighted examinee reads off it: an option's check box is named by the
// option's text (or its picture's name), a numbered circle by its
// element's text and its number ("Москва, номер 2", "Москва, не выбран"),
// with a matching item's picked number as a checked state; a picture by
// the name the bank gives it, else by its place ("Рисунок, вариант 2").
// The question (instruction line and content) is the description of the
// item area and of the first answer control, where the focus lands.
//
// The roles (circles are buttons, pictures graphics, the instruction line
// a heading) are set when the surface is made (ItemSurface).

#include "items/current_item.h"
#include "presentation/item_surface.h"

namespace orbita::presentation {

// After an item has been laid out on the surface: every name and the
// question.
void DescribeItem(ItemSurface &surface, const items::CurrentItem &item);
// After an answer changed (a number given, taken back, picked): the names
// and picked states of the numbered circles.
void DescribeAnswerElements(ItemSurface &surface, const items::CurrentItem &item);

// The question as a screen reader tells it: the instruction line and the
// content text (or the content picture's name).
QString ItemQuestion(const ItemSurface &surface, const items::CurrentItem &item);

}  // namespace orbita::presentation
