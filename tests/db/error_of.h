#pragma once
// The DbError a call throws, for tests that compare error numbers.

#include "db/database.h"

#include <QString>

namespace orbita::test {

// The error `call` throws; number 0 when it throws none.
template <class F>
db::DbError errorOf(F &&call)
{
    try {
        call();
    } catch (const db::DbError &e) {
        return e;
    }
    return db::DbError(0, QString());
}

}  // namespace orbita::test
