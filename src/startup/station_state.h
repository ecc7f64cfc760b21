#pragma once
// The state of one login, shared by every window of the station: the open
// system database, the open item bank, the chosen test and the identified
// examinee. The windows and procedures that own a step write these fields
// directly; every later step reads them.

#include "db/database.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace orbita::startup {

// The name of a run nobody was identified for (self-control, soft control
// before "Регистрация").
inline const QString AnonymousExaminee = QStringLiteral("Совет");

struct StationState {
    // The open system database; set exactly while the main window runs.
    std::unique_ptr<db::Connection> SysDb;
    // Name of the test library: column 1 of the first BSTLevel0 row.
    QString LibraryName;

    // The open item bank (read-only). It may stay open after NtzSource has
    // been emptied; the next test start then opens its bank anew.
    std::unique_ptr<db::Connection> AdoConNTZ;
    // Path of the open bank as stored in the system database (RGBT.dbName).
    QString NtzSource;
    // The bank's own name (RGBT.NTZname, decoded).
    QString NtzName;
    // The bank's own id (RGBT.counter).
    std::int32_t IdNTZ = 0;
    // 1 when the bank's short text fields are coded (its path ends in "q").
    std::uint8_t NtzCoded = 0;

    // The chosen test: the number at the start of the test node's key (0 = none).
    std::int32_t IdTest = 0;
    // The test node's text; empty whenever IdTest is 0 or below.
    QString TestName;

    // The identified examinee (BSTLevel4.idst, 1..32767; 0 = nobody).
    std::int16_t CurrentIdST = 0;
    // The examinee's entry as shown in the person list.
    QString CurrentFio;

    // The examinee as the testing window's caption and the protocol file
    // name him: CurrentFio, or AnonymousExaminee when nobody was identified.
    QString examineeName() const;
    // Nobody identified: CurrentIdST 0, CurrentFio empty. Done when a run
    // ends and when an identification is refused or cancelled, so that the
    // next run never carries the name of the examinee before.
    void forgetExaminee();

    // Ends a login when the main window has closed: the system database is
    // closed and released and the library and bank names are emptied. The
    // bank connection, the ids, the test and the examinee keep their values.
    void endLogin();

    // Back to the state of program start: strings empty, numbers 0, nothing open.
    void reset();

    // Whether the documented invariants hold (for checks and tests).
    bool invariantsHold() const;
};

// The one process-wide instance.
StationState &station();

}  // namespace orbita::startup
