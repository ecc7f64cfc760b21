#pragma once
// The field decoder (module ORV_Koder): every read of an item-bank column
// that may hold text goes through DecodeField, which gives the plain value
// whether the bank is coded or not.

#include "db/database.h"

#include <QVariant>

#include <cstdint>

namespace orbita::items {

// The error a Null short text raises in a coded bank ("Invalid use of Null").
constexpr int InvalidUseOfNull = 94;

// The value of one field of a bank. With the coded flag 1 and a short text
// column (the provider's type 202) the text is decoded by DecodeText; a Null
// there raises DbError InvalidUseOfNull. Otherwise the value comes back as
// stored, and Null as "".
QVariant DecodeField(std::uint8_t coded, const db::Column &column, const QVariant &value);
// The same for a field of the current row of a recordset, by position.
QVariant DecodeField(std::uint8_t coded, const db::Recordset &rows, int index);

}  // namespace orbita::items
