// The state of one login: what logging out clears and what it keeps.
#include "startup/station_state.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using startup::station;

// Covers a fresh state, the partial clearing by endLogin() against the full one by reset(), and
// the rules that invariantsHold() checks.
class TestStationState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsEmpty()
    {
        const startup::StationState fresh;
        QVERIFY(!fresh.SysDb && !fresh.AdoConNTZ);
        QVERIFY(fresh.LibraryName.isEmpty() && fresh.NtzSource.isEmpty() && fresh.TestName.isEmpty());
        QCOMPARE(fresh.IdNTZ, 0);
        QCOMPARE(fresh.IdTest, 0);
        QCOMPARE(fresh.CurrentIdST, 0);
        QVERIFY(fresh.invariantsHold());
    }

    void logoutKeepsTheBankAndTheIds()
    {
        QTemporaryDir dir;
        // This is the shared state of the whole process, so it is reset first to keep leftovers
        // out of the checks.
        auto &s = station();
        s.reset();
        s.SysDb = db::Connection::open(dir.filePath(QStringLiteral("sys.db")), db::OpenMode::Create);
        s.AdoConNTZ = db::Connection::open(dir.filePath(QStringLiteral("bank.db")), db::OpenMode::Create);
        s.LibraryName = QStringLiteral("Библиотека");
        s.NtzSource = QStringLiteral("C:\\Tests\\bank.mdb");
        s.NtzName = QStringLiteral("Банк");
        s.IdNTZ = 3;
        s.IdTest = 17;
        s.TestName = QStringLiteral("Алгебра");
        s.CurrentIdST = 12;
        s.CurrentFio = QStringLiteral("Иванов");
        QVERIFY(s.invariantsHold());

        // Logging out drops the system database and the library and bank names, but the open bank
        // connection, the ids, the test name and the person stay.
        s.endLogin();
        QVERIFY(!s.SysDb);
        QVERIFY(s.LibraryName.isEmpty() && s.NtzSource.isEmpty() && s.NtzName.isEmpty());
        QVERIFY(s.AdoConNTZ);
        QCOMPARE(s.IdNTZ, 3);
        QCOMPARE(s.IdTest, 17);
        QCOMPARE(s.TestName, QStringLiteral("Алгебра"));
        QCOMPARE(s.CurrentIdST, 12);
        QCOMPARE(s.CurrentFio, QStringLiteral("Иванов"));
        // The bank connection now stands without a source path, which is allowed: a path needs a
        // connection, not the other way round.
        QVERIFY(s.invariantsHold());

        // Also releases the bank connection while the temporary folder holding its file still
        // exists.
        s.reset();
        QVERIFY(!s.AdoConNTZ);
        QCOMPARE(s.IdTest, 0);
    }

    void invariantsCatchBrokenStates()
    {
        startup::StationState s;
        s.NtzSource = QStringLiteral("bank.mdb");  // a bank path without a connection
        QVERIFY(!s.invariantsHold());
        // Mends the first breach, so that the next failure can come from the test name alone.
        s.NtzSource.clear();
        s.TestName = QStringLiteral("x");  // a test name without a test
        QVERIFY(!s.invariantsHold());
        s.IdTest = 1;
        QVERIFY(s.invariantsHold());
    }
};

QTEST_GUILESS_MAIN(TestStationState)
#include "tst_station_state.moc"
