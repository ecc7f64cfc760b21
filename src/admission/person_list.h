#pragma once
// The examinee library as the identification window ST_frm06 lists it: the
// ids it accepts and the text of each entry of its person list, so that
// whoever names an examinee to staff (orbita-admin) names him as the list
// shows him.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace orbita::admission {

// A 16-bit id of the examinee library read from position 0, within
// [low, 32767]; none for Null, a value that is no whole number, or one
// outside the range. Groups take ids from -32768, persons from 1.
std::optional<std::int16_t> libraryId(const QVariant &value, int low);
inline constexpr int LowestGroupId = -32768;
inline constexpr int LowestPersonId = 1;

// A date of birth as the list shows it: the regional short date format.
QString birthDateText(const QVariant &value);

// The texts of one person list, fed the rows it lists in list order (the
// BSTLevel4 rows of one group ordered by fio, rows without a valid id left
// out): the name, and for a namesake of the entry just above it the name
// with the date of birth in brackets, "Иванов Иван(02.11.2004)".
class PersonListTexts {
public:
    QString next(const QString &name, const QVariant &dateOfBirth);

private:
    QString previous_;
    bool first_ = true;
};

}  // namespace orbita::admission
