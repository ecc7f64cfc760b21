/*
 * Switches the station state from one item bank to another and launches the chosen test.
 * StartSelectedTest reuses the open bank when its path equals the node's parent key; otherwise
 * OpenAdoConNTZ closes the old bank, opens the new one and reads its header row. NtzSource links
 * the steps: it holds a path only after the header has been read, and bankIsOpen judges by it
 * alone. A DbError or standard exception during opening is logged, reported through the callback
 * and turned into an empty path.
 */
#include "library/bank_connection.h"

#include "common/basic_conversions.h"
#include "common/log.h"
#include "db/database.h"
#include "db/open_failure.h"
#include "items/field_decoder.h"
#include "library/data_error.h"
#include "library/library_tree.h"

#include <limits>

namespace orbita::library {
namespace {

// Jet's numbers for a value that is no number and one that does not fit.
constexpr int TypeMismatch = 13;
constexpr int Overflow = 6;

qint32 bankId(const QVariant &value, const QString &bank)
{
    const QString table = QStringLiteral("RGBT");
    if (value.isNull())
        throw db::DbError(items::InvalidUseOfNull,
                          QStringLiteral("Invalid use of Null: RGBT.counter of %1 is empty").arg(bank), bank, table);
    bool ok = false;
    // Reads 64 bits first so that an id too large for qint32 can be told from a text that is no
    // number; each gets its own error number.
    const qint64 id = value.toLongLong(&ok);
    if (!ok)
        throw db::DbError(TypeMismatch, QStringLiteral("Type mismatch: RGBT.counter of %1 is not a number").arg(bank),
                          bank, table);
    if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
        throw db::DbError(Overflow, QStringLiteral("Overflow: RGBT.counter of %1 does not fit").arg(bank), bank, table);
    return qint32(id);
}

void readBankHeader(startup::StationState &state)
{
    // The column order matters: counter is read below as column 0 and NTZname as column 1.
    auto rows = state.AdoConNTZ->query(QStringLiteral("select counter,NTZname from RGBT"));
    const QString bank = state.AdoConNTZ->source();
    if (rows->eof())
        throw db::DbError(db::err::NoCurrentRecord, QStringLiteral("No current record: the bank %1 has no RGBT row").arg(bank),
                          bank, QStringLiteral("RGBT"));
    // The error is thrown again with the bank and table attached, so that the user's message can
    // say where the bad value is. The number is kept, because the wording is chosen by it.
    try {
        state.NtzName = items::DecodeField(state.NtzCoded, *rows, 1).toString();
    } catch (const db::DbError &e) {
        throw db::DbError(e.number(), e.description(), bank, QStringLiteral("RGBT"));
    }
    state.IdNTZ = bankId(rows->value(0), bank);
    rows->close();
}

bool bankIsOpen(const startup::StationState &state, const QString &bankPath)
{
    return !bankPath.isEmpty() && bankPath == state.NtzSource;
}

}  // namespace

bool isCodedBankPath(const QString &bankPath)
{
    return bankPath.endsWith(QLatin1Char('q'), Qt::CaseSensitive);
}

int testIdOfKey(const QString &key)
{
    int id = 0;
    return common::LeadingWholeNumber(key, &id) ? id : 0;
}

void CloseAdoConNTZ(startup::StationState &state)
{
    if (state.AdoConNTZ) {
        try {
            state.AdoConNTZ->close();
        } catch (const std::exception &) {
            // Closing what cannot be closed changes nothing.
        }
        // Runs even when close() has thrown, so the state never keeps a connection that failed to
        // close.
        state.AdoConNTZ.reset();
    }
    state.NtzSource.clear();
    state.IdNTZ = 0;
    state.IdTest = 0;
}

QString OpenAdoConNTZ(startup::StationState &state, const QString &bankPath, const DataErrorReport &report)
{
    int number = 0;
    QString description;
    try {
        CloseAdoConNTZ(state);
        // Must be set before readBankHeader, which passes NtzCoded to the field decoder for the
        // bank's name.
        state.NtzCoded = isCodedBankPath(bankPath) ? 1 : 0;
        state.AdoConNTZ = db::Connection::open(bankPath, db::OpenMode::ReadOnly);
        readBankHeader(state);
        state.NtzSource = bankPath;
        return bankPath;
    } catch (const db::DbError &e) {
        logDataError(e);
        number = e.number();
        description = dataErrorDescription(e);
    } catch (const std::exception &e) {
        const db::DbError failure(db::err::General, QString::fromLocal8Bit(e.what()), bankPath);
        logDataError(failure);
        number = failure.number();
        description = dataErrorDescription(failure);
    }
    qCWarning(lcLibrary).noquote() << "the item bank cannot be opened:"
                                   << db::describeOpenFailure(bankPath, number, description);
    if (report)
        report(number, QString(), description);
    // The name is stored before the id is converted, so a bad id fails with the new name already
    // in the state; it is cleared here.
    state.NtzSource.clear();
    state.NtzName.clear();
    return QString();
}

void StartSelectedTest(startup::StationState &state, const SelectedNode &node, const TestLaunch &launch)
{
    if (node.tag != QLatin1String(TestNodeTag))
        return;
    const QString &bankPath = node.parentKey;
    if (!bankIsOpen(state, bankPath))
        state.NtzSource = OpenAdoConNTZ(state, bankPath, launch.showDataError);
    // Tested again because the opening may have failed. An empty parent key fails both tests, so
    // it cannot match the empty NtzSource of a closed bank.
    if (!bankIsOpen(state, bankPath)) {
        state.NtzSource.clear();
        state.IdTest = 0;
        state.IdNTZ = 0;
    } else {
        state.IdTest = testIdOfKey(node.key);
    }
    // Covers both a bank that did not open and a key without a usable number: in either case the
    // id is 0, the name is cleared and no test starts.
    if (state.IdTest <= 0) {
        state.TestName.clear();
    } else {
        state.TestName = node.text;
        if (launch.startTesting)
            launch.startTesting();
    }
    if (launch.showStationStatus)
        launch.showStationStatus();
}

}  // namespace orbita::library
