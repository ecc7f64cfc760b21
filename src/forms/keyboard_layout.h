#pragma once
// The two keyboard layouts of a Russian station, key by key: the letter
// the same key types in the Latin (QWERTY) layout and in the Cyrillic
// (ЙЦУКЕН) one. The menus' access keys are Cyrillic letters; an examinee
// whose keyboard is switched to Latin presses the same key and means the
// same menu.

#include <QChar>
#include <QString>

namespace orbita::forms {

class Form;
class Menu;

// The letter of the other layout on the key that types letter (in either
// case; the answer is lower case), or a null QChar when the key has no
// letter of the other layout or letter is on no letter key.
QChar letterOnSameKey(QChar letter);

// Whether a and b are the same access key: equal without regard to case,
// or typed by the same key in the two layouts.
bool sameAccessKey(QChar a, QChar b);

// A menu's text with its access key marked: the caption's own "&", else one
// before its first letter or digit ("-", a separator, stays as it is).
QString withAccessKey(const QString &caption);
// The access key of a menu caption (the character after its "&", or its
// first letter or digit), or a null QChar when it has none.
QChar accessKeyOf(const QString &caption);
// The shown and enabled menu item directly under parent (nullptr: the menu
// bar) whose access key the key typing ch stands for in either layout, or
// nullptr when none.
Menu *menuByAccessKey(const Form &form, const Menu *parent, QChar ch);

}  // namespace orbita::forms
