// Opening a test's item bank and the hand-over to the testing engine
// (StartSelectedTest, OpenAdoConNTZ, CloseAdoConNTZ), the data-access
// messages and the status bars.
#include "library/bank_connection.h"

#include "items/coder.h"
#include "library/data_error.h"
#include "library/station_status.h"
#include "demo/generator.h"
#include "library_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using orbita::demo::DbKind;

namespace {

// One report of a data-access error, copied out of the callback so that a test can check it after
// the call has returned.
struct Reported {
    int number;
    QString subject;
    QString description;
};

// Records what StartSelectedTest calls.
struct Calls {
    // Grows by one for each call of showDataError, so its size tells an error reported once from
    // one reported twice.
    std::vector<Reported> errors;
    int testings = 0;
    int statusRefreshes = 0;
    // The state as StartTesting saw it.
    qint32 idTestSeen = 0, idNtzSeen = 0;
    QString testNameSeen, ntzNameSeen;
    // Starts at -1, a value neither kind of bank gives (0 plain, 1 coded), so a test that was
    // never started can't pass for one of a plain bank.
    int codedSeen = -1;

    // Builds the hooks handed to StartSelectedTest. They keep `this` and a reference to state, so
    // both must outlive the launch. Assigning `calls = Calls()` between two launches only resets
    // the counters in place; the object stays where it was.
    library::TestLaunch launch(startup::StationState &state)
    {
        library::TestLaunch l;
        // The state is copied at the moment the engine would start. Checking these copies shows
        // that ids, names and the coded flag were set before the hand-over; reading state after
        // the return could not tell that.
        l.startTesting = [this, &state] {
            ++testings;
            idTestSeen = state.IdTest;
            idNtzSeen = state.IdNTZ;
            testNameSeen = state.TestName;
            ntzNameSeen = state.NtzName;
            codedSeen = state.NtzCoded;
        };
        l.showDataError = [this](int n, const QString &s, const QString &d) { errors.push_back({n, s, d}); };
        l.showStationStatus = [this] { ++statusRefreshes; };
        return l;
    }
};

// The default key begins with the number 17, which the tests expect as IdTest. For a test node the
// bank's path is the fourth field; a bank node carries it in the key instead, as
// bankNodeStartsNothing shows.
library::SelectedNode testNode(const QString &bankPath, const QString &key = QStringLiteral("17key3"),
                               const QString &text = QStringLiteral("Алгебра"))
{
    return {QStringLiteral("Test"), key, text, bankPath};
}

}  // namespace

// The sample banks are made once and shared by the tests, while each test has its own StationState
// and its own Calls. The tests must therefore leave the shared banks as they are; a damaged bank
// is made in a temporary folder of the test that needs it.
class TestBankConnection : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The three banks hold the counters 7, 9 and 11, so the IdNTZ found in the state tells which
    // of them was read.
    QString plainBank_, codedBank_, otherBank_;

    // Makes a bank with at most one row in RGBT: an invalid counter, or RGBT named in `without`,
    // leaves the row out. `coded` only encodes the stored name, and a Null name stays Null. The
    // library judges by the last character of the path, so a caller that passes true must also
    // choose a name ending in "q".
    QString makeBank(const QString &name, QVariant counter, QVariant ntzName, bool coded, const QStringList &without = {})
    {
        const QString path = dir_.filePath(name);
        auto c = test::createDatabase(path, DbKind::Bank, without);
        if (counter.isValid() && !without.contains(QStringLiteral("RGBT")))
            test::insertRow(*c, QStringLiteral("RGBT"),
                            {counter, coded && !ntzName.isNull() ? QVariant(items::EncodeText(ntzName.toString())) : ntzName});
        // Closed before the path is handed out, so that a test opens a finished file which no
        // writer still holds.
        c->close();
        return path;
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test. The alphabet has to be set before the coded
    // bank is made, because makeBank encodes that bank's name with it.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        items::setCoderAlphabet(items::defaultCoderAlphabet());
        plainBank_ = makeBank(QStringLiteral("Plain.mdb"), 7, QStringLiteral("Банк один"), false);
        codedBank_ = makeBank(QStringLiteral("Coded.mdbq"), 9, QStringLiteral("Кодированный банк"), true);
        otherBank_ = makeBank(QStringLiteral("Other.mdb"), 11, QStringLiteral("Другой"), false);
    }
    // Runs after the last test and takes back the alphabet set in initTestCase.
    void cleanupTestCase() { items::resetCoderAlphabet(); }

    // Only the very last character counts, and its case matters: "Bank.mdbq" is coded, "Bank.mdbQ"
    // is not, and a blank after the q makes the path a plain one. An empty path has no last
    // character and counts as plain.
    void codedBankByLastCharacter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("coded");
        QTest::newRow("lower-case q") << "C:\\Banks\\Bank.mdbq" << true;
        QTest::newRow("upper-case Q") << "C:\\Banks\\Bank.mdbQ" << false;
        QTest::newRow("plain") << "C:\\Banks\\Bank.mdb" << false;
        QTest::newRow("q elsewhere") << "C:\\q\\Bank.mdb" << false;
        QTest::newRow("q and a blank") << "C:\\Bank.mdbq " << false;
        QTest::newRow("just q") << "q" << true;
        QTest::newRow("empty") << "" << false;
    }
    void codedBankByLastCharacter()
    {
        QFETCH(QString, path);
        QFETCH(bool, coded);
        QCOMPARE(library::isCodedBankPath(path), coded);
    }

    // The id is the number at the start of the key, read up to the first character that doesn't
    // belong to it: "17key3" gives 17 and "-3key1" gives -3. A key with no leading number gives 0,
    // and so does a number too large for a 32-bit id, instead of a wrapped value. As "0key1" gives
    // 0 too, the result alone can't tell these cases apart.
    void testIdOfKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("id");
        QTest::newRow("17key3") << "17key3" << 17;
        QTest::newRow("letters first") << "key3" << 0;
        QTest::newRow("all letters") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("leading blanks") << "  17key3" << 17;
        QTest::newRow("negative") << "-3key1" << -3;
        QTest::newRow("zero") << "0key1" << 0;
        QTest::newRow("too big") << "99999999999key1" << 0;
        QTest::newRow("fraction rounds to even") << "2.5key1" << 2;
        QTest::newRow("path of a bank") << "C:\\b.mdb" << 0;
    }
    void testIdOfKey()
    {
        QFETCH(QString, key);
        QFETCH(int, id);
        QCOMPARE(library::testIdOfKey(key), id);
    }

    // The plain path from start to end: the bank is opened read-only, the counter and name come
    // from its RGBT row, the id and name of the test from the node, and then the engine is started
    // once and the status refreshed once.
    void startsATestOfAPlainBank()
    {
        startup::StationState state;
        Calls calls;
        library::StartSelectedTest(state, testNode(plainBank_), calls.launch(state));
        QVERIFY(calls.errors.empty());
        QCOMPARE(calls.testings, 1);
        QCOMPARE(calls.statusRefreshes, 1);
        QCOMPARE(calls.idTestSeen, 17);
        QCOMPARE(calls.idNtzSeen, 7);
        QCOMPARE(calls.testNameSeen, QStringLiteral("Алгебра"));
        QCOMPARE(calls.ntzNameSeen, QStringLiteral("Банк один"));
        QCOMPARE(calls.codedSeen, 0);
        QCOMPARE(state.NtzSource, plainBank_);
        QVERIFY(state.AdoConNTZ && state.AdoConNTZ->isReadOnly());
        QVERIFY(state.invariantsHold());
        const library::StationStatus status = library::stationStatus(state);
        // Two blanks, the bank's name, a hyphen and the test's name; the flag is true because a
        // bank is open.
        QCOMPARE(status.bankAndTest, (library::StatusLine{QStringLiteral("  Банк один-Алгебра"), true}));
    }

    // The name lies encoded in RGBT and must arrive in the state as readable text. What switches
    // the decoding on is the "q" at the end of the path, which also sets NtzCoded to 1.
    void codedBankNameIsDecoded()
    {
        startup::StationState state;
        Calls calls;
        library::StartSelectedTest(state, testNode(codedBank_, QStringLiteral("21key1"), QStringLiteral("Тест")),
                                   calls.launch(state));
        QVERIFY(calls.errors.empty());
        QCOMPARE(state.NtzCoded, std::uint8_t(1));
        QCOMPARE(state.NtzName, QStringLiteral("Кодированный банк"));
        QCOMPARE(state.IdNTZ, 9);
        QCOMPARE(state.IdTest, 21);
    }

    // Choosing a second test of the open bank must keep the connection and change only the test:
    // the id goes from 17 to 18 while IdNTZ stays 7. The engine is started each time, so testings
    // counts every choice.
    void sameBankOpensOnce()
    {
        startup::StationState state;
        Calls calls;
        library::StartSelectedTest(state, testNode(plainBank_), calls.launch(state));
        // Kept only to compare addresses; the state goes on owning the connection.
        const db::Connection *first = state.AdoConNTZ.get();
        QVERIFY(first);
        library::StartSelectedTest(state, testNode(plainBank_, QStringLiteral("18key4"), QStringLiteral("Геометрия")),
                                   calls.launch(state));
        QCOMPARE(state.AdoConNTZ.get(), first);
        QCOMPARE(state.IdNTZ, 7);
        QCOMPARE(state.IdTest, 18);
        QCOMPARE(state.TestName, QStringLiteral("Геометрия"));
        QCOMPARE(calls.testings, 2);

        // After a rebuild of the tree (NtzSource emptied) the same bank opens
        // anew: the first connection is closed, so a recordset of it reads
        // nothing more (its address may well be the new one's).
        auto ofFirst = state.AdoConNTZ->query(QStringLiteral("RGBT"), {}, db::Cursor::Keyset);
        // AdoConNTZ is deliberately left set. An open connection alone must not count as "this
        // bank is already open"; the emptied path has to lead to a new opening.
        state.NtzSource.clear();
        state.NtzName.clear();
        library::StartSelectedTest(state, testNode(plainBank_), calls.launch(state));
        QVERIFY(state.AdoConNTZ);
        QVERIFY_THROWS_EXCEPTION(db::DbError, ofFirst->value(0));
        // The same table read through the current connection still has its row, so the exception
        // above comes from the closed connection and not from the file.
        QVERIFY(!state.AdoConNTZ->query(QStringLiteral("RGBT"))->eof());
        QCOMPARE(state.NtzName, QStringLiteral("Банк один"));
        QCOMPARE(calls.testings, 3);
    }

    // Path, counter, name and connection have to change together. A mix, such as the new path with
    // the old counter 7, would send the engine to the wrong bank.
    void anotherBankReplacesTheFirst()
    {
        startup::StationState state;
        Calls calls;
        library::StartSelectedTest(state, testNode(plainBank_), calls.launch(state));
        library::StartSelectedTest(state, testNode(otherBank_, QStringLiteral("3key1"), QStringLiteral("Другой тест")),
                                   calls.launch(state));
        QVERIFY(calls.errors.empty());
        QCOMPARE(state.AdoConNTZ->source(), otherBank_);
        QCOMPARE(state.NtzSource, otherBank_);
        QCOMPARE(state.IdNTZ, 11);
        QCOMPARE(state.IdTest, 3);
        QCOMPARE(state.NtzName, QStringLiteral("Другой"));
    }

    // The failures fall into two groups. Either the file can't be opened and no connection
    // remains, or it opens and reading RGBT fails, which leaves the connection in the state. A
    // folder with the bank's name is reported like a missing file, with 52.
    void bankThatDoesNotOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("connectionKept");  // opened, then its RGBT failed
        QTest::addColumn<QString>("description");  // in the message; %1 the bank's path
        QTest::newRow("missing file") << "missing" << 52 << false << "нет файла БД %1";
        QTest::newRow("not a database") << "text" << 3343 << false
                                        << "файл %1 не является базой данных или повреждён";
        QTest::newRow("folder") << "folder" << 52 << false << "нет файла БД %1";
        QTest::newRow("no RGBT") << "no RGBT" << 3078 << true << "нет таблицы RGBT в БД %1";
        QTest::newRow("empty RGBT") << "empty RGBT" << 3021 << true << "нет нужной записи в таблице RGBT БД %1";
        QTest::newRow("Null counter") << "null counter" << 94 << true << "пустое значение в таблице RGBT БД %1";
        QTest::newRow("coded Null name") << "coded null name" << 94 << true << "пустое значение в таблице RGBT БД %1";
        // This text has no %1, so filling in the empty path leaves its wording as it is.
        QTest::newRow("bank node without key") << "no key" << 52 << false << "не указан файл БД";
    }
    // Each row builds its bad bank in a folder of its own, opens a good bank first, then tries the
    // bad one. This shows that nothing of the earlier test survives the failure, that the folder
    // isn't changed, and that the next good bank opens normally. The kind "missing" matches no
    // branch below, so its file is never made.
    void bankThatDoesNotOpen()
    {
        QFETCH(QString, kind);
        QFETCH(int, number);
        QFETCH(bool, connectionKept);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("Bank.mdb"));
        if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a bank\r\n");
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Bank.mdb")));
        } else if (kind == QLatin1String("no RGBT")) {
            test::createDatabase(path, DbKind::Bank, {QStringLiteral("RGBT")})->close();
        } else if (kind == QLatin1String("empty RGBT")) {
            test::createDatabase(path, DbKind::Bank)->close();
        } else if (kind == QLatin1String("null counter")) {
            // The table is made by hand with a counter column free of constraints, so that the
            // Null can be stored.
            auto c = db::Connection::open(path, db::OpenMode::Create);
            c->execute(QStringLiteral("CREATE TABLE RGBT (counter INTEGER, NTZname VARCHAR(100))"));
            test::insertRow(*c, QStringLiteral("RGBT"), {QVariant(), "Банк"});
            c->close();
        } else if (kind == QLatin1String("coded null name")) {
            // The name must end in "q" for the Null to reach the decoding of a coded name. The
            // counter 5 is valid, so the error 94 can come only from the name.
            path = dir.filePath(QStringLiteral("Bank.mdbq"));
            auto c = test::createDatabase(path, DbKind::Bank);
            test::insertRow(*c, QStringLiteral("RGBT"), {5, QVariant()});
            c->close();
        } else if (kind == QLatin1String("no key")) {
            path.clear();
        }

        // A bank of an earlier test is open.
        startup::StationState state;
        Calls calls;
        library::StartSelectedTest(state, testNode(plainBank_), calls.launch(state));
        QCOMPARE(state.IdNTZ, 7);
        // Taken after the bad bank was finished and before it is tried. The digest covers plain
        // files only, so in the "folder" row it is empty and would show just a file newly left
        // beside the folder.
        const auto before = test::folderDigest(dir.path());

        // Forgets the successful start of the good bank, so the counts below belong to the failed
        // one alone.
        calls = Calls();
        // The backend's own text goes to the log, the Russian one to the message.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^data-access error %1: ").arg(number)));
        library::StartSelectedTest(state, testNode(path), calls.launch(state));
        QCOMPARE(calls.errors.size(), size_t(1));
        QCOMPARE(calls.errors[0].number, number);
        QVERIFY(calls.errors[0].subject.isEmpty());
        QFETCH(QString, description);
        QCOMPARE(calls.errors[0].description, description.arg(path));
        QCOMPARE(calls.testings, 0);
        // The status is refreshed even though nothing started, since the line of the earlier test
        // would otherwise stay on show.
        QCOMPARE(calls.statusRefreshes, 1);
        QVERIFY(state.NtzSource.isEmpty());
        QVERIFY(state.NtzName.isEmpty());
        QCOMPARE(state.IdNTZ, 0);
        QCOMPARE(state.IdTest, 0);
        QVERIFY(state.TestName.isEmpty());
        // A kept connection goes with an empty NtzSource and IdNTZ 0. Code that asks whether a
        // bank is in use must therefore look at the path, not at the connection.
        QCOMPARE(bool(state.AdoConNTZ), connectionKept);
        QVERIFY(state.invariantsHold());
        QCOMPARE(library::stationStatus(state).bankAndTest,
                 (library::StatusLine{QStringLiteral("  Тест не определен"), false}));
        QCOMPARE(test::folderDigest(dir.path()), before);

        // The tree stays usable: a test of a good bank starts again.
        calls = Calls();
        // Starts from the emptied state, in some rows with the bad bank's connection still held;
        // neither may hinder the good bank.
        library::StartSelectedTest(state, testNode(plainBank_), calls.launch(state));
        QVERIFY(calls.errors.empty());
        QCOMPARE(calls.testings, 1);
        QCOMPARE(state.NtzSource, plainBank_);
    }

    // The key "key3" gives the id 0. The bank is opened all the same, but the engine isn't started
    // and no error is reported; only the status is refreshed.
    void keyWithoutNumberStartsNothing()
    {
        startup::StationState state;
        Calls calls;
        // Values of an earlier test, set so that the checks below show them being cleared and not
        // merely never filled.
        state.TestName = QStringLiteral("прежний");
        state.IdTest = 4;
        library::StartSelectedTest(state, testNode(plainBank_, QStringLiteral("key3")), calls.launch(state));
        QVERIFY(calls.errors.empty());
        QCOMPARE(calls.testings, 0);
        QCOMPARE(calls.statusRefreshes, 1);
        QCOMPARE(state.NtzSource, plainBank_);  // the bank did open
        QCOMPARE(state.IdTest, 0);
        QVERIFY(state.TestName.isEmpty());
        QVERIFY(state.invariantsHold());
    }

    // A node of type "NTZ" has the path as its key and no bank path of its own. It must leave the
    // state untouched and call no hook, not even the status refresh that a test node with a bad
    // key gets.
    void bankNodeStartsNothing()
    {
        startup::StationState state;
        Calls calls;
        library::StartSelectedTest(state, {QStringLiteral("NTZ"), plainBank_, QStringLiteral("Банк"), QString()},
                                   calls.launch(state));
        QVERIFY(calls.errors.empty());
        QCOMPARE(calls.testings, 0);
        QCOMPARE(calls.statusRefreshes, 0);
        QVERIFY(!state.AdoConNTZ);
        QVERIFY(state.NtzSource.isEmpty());
    }

    // With {} no hook is set, yet the state must change as usual: the id becomes 17, and the bank
    // that can't be opened brings it back to 0.
    void launchWithoutHooksReturnsAtOnce()
    {
        startup::StationState state;
        library::StartSelectedTest(state, testNode(plainBank_), {});
        QCOMPARE(state.IdTest, 17);
        library::StartSelectedTest(state, testNode(dir_.filePath(QStringLiteral("none.mdb"))), {});
        QCOMPARE(state.IdTest, 0);
    }

    // Follows one state through closing with nothing open, opening, closing twice and a failed
    // opening. OpenAdoConNTZ returns the path on success, and closing must be harmless however
    // often it is repeated.
    void openAndClose()
    {
        startup::StationState state;
        Calls calls;
        library::CloseAdoConNTZ(state);  // nothing open: nothing happens
        QVERIFY(!state.AdoConNTZ);

        QCOMPARE(library::OpenAdoConNTZ(state, codedBank_, calls.launch(state).showDataError), codedBank_);
        QCOMPARE(state.NtzSource, codedBank_);
        QCOMPARE(state.IdNTZ, 9);
        // Set by hand, as no test was chosen here, so that the close has an id and a name to
        // clear.
        state.IdTest = 21;
        state.TestName = QStringLiteral("Тест");

        library::CloseAdoConNTZ(state);
        QVERIFY(!state.AdoConNTZ);
        QVERIFY(state.NtzSource.isEmpty());
        QCOMPARE(state.IdNTZ, 0);
        QCOMPARE(state.IdTest, 0);
        QCOMPARE(state.NtzCoded, std::uint8_t(1));  // kept until the next bank opens
        library::CloseAdoConNTZ(state);

        // A failed open empties the path and the name, and returns "".
        QVERIFY(library::OpenAdoConNTZ(state, dir_.filePath(QStringLiteral("none.mdb")), {}).isEmpty());
        // The flag follows the path that was tried, even though the opening failed: "none.mdb"
        // doesn't end in "q", so the 1 left by the coded bank becomes 0.
        QCOMPARE(state.NtzCoded, std::uint8_t(0));
        QVERIFY(state.NtzSource.isEmpty() && state.NtzName.isEmpty());
        // Stays empty because the failed opening above was given no hook to report to.
        QVERIFY(calls.errors.empty());
    }

    // The path alone decides whether a bank counts as open. In the row "no bank" the names of bank
    // and test are filled, but with an empty source the line still says that no test is set and
    // isn't bold. With a bank and no test, the hyphen stays at the end.
    void stationStatus_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("testName");
        QTest::addColumn<QString>("libraryLine");
        QTest::addColumn<QString>("bankLine");
        QTest::addColumn<bool>("bankBold");
        QTest::newRow("bank and test") << "Колледж" << "C:\\b.mdb" << "Банк" << "Тест" << " Колледж" << "  Банк-Тест" << true;
        QTest::newRow("bank open, no test") << "Колледж" << "C:\\b.mdb" << "Банк" << "" << " Колледж" << "  Банк-" << true;
        QTest::newRow("no bank") << "Колледж" << "" << "Банк" << "Тест" << " Колледж" << "  Тест не определен" << false;
        QTest::newRow("nothing") << "" << "" << "" << "" << " " << "  Тест не определен" << false;
    }
    // The fields are filled directly and no connection is opened, so the lines depend on the texts
    // in the state and not on a live bank.
    void stationStatus()
    {
        QFETCH(QString, library);
        QFETCH(QString, source);
        QFETCH(QString, bank);
        QFETCH(QString, testName);
        QFETCH(QString, libraryLine);
        QFETCH(QString, bankLine);
        QFETCH(bool, bankBold);
        startup::StationState state;
        state.LibraryName = library;
        state.NtzSource = source;
        state.NtzName = bank;
        state.TestName = testName;
        const library::StationStatus status = library::stationStatus(state);
        QCOMPARE(status.library, (library::StatusLine{libraryLine, true}));
        QCOMPARE(status.bankAndTest, (library::StatusLine{bankLine, bankBold}));
    }

    // Four numbers have texts of their own, and of these only 3022 and 3422 use the subject.
    // Another four show the description alone, and the remaining rows get the general text with
    // number and description. Line ends are compared exactly, including the \r\r pairs.
    void dataErrorText_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        // Must stay the same text as the description passed in dataErrorText(), or the rows that
        // expect it fail.
        const QString d = QStringLiteral("Описание");
        QTest::newRow("3022") << 3022 << "Bank.mdb" << "Дубликат имени файла Bank.mdb";
        QTest::newRow("3422") << 3422 << "Bank.mdb"
                              << "Необходимы изменения в Информационной структуре Bank.mdb\r\n"
                                 "Модификация структуры допустима только в монопольном режиме.\r\n\r\n"
                                 "Убедитесь, что с Bank.mdb никто не работает и повторите процедуру диагностики.";
        QTest::newRow("3356") << 3356 << ""
                              << "Тестоплан работает с БД Накопителя в эксклюзивном(монопольном) режиме.\r\r"
                                 "Вы пытаетесь открыть БД, которая в данный момент открыта другим пользователем.\r\r"
                                 "Убедитесь, что с данным Накопителем никто не работает и повторите попытку. ";
        QTest::newRow("52") << 52 << "" << "Неверно зарегистрировано расположение БТЗ.\r\rОбратитесь к администратору.";
        // The subject "x" is there to show that it doesn't get into the text for these numbers.
        for (int n : {4321, 1024, 35600, 424})
            QTest::newRow(qPrintable(QString::number(n))) << n << "x" << d;
        QTest::newRow("other") << 3343 << ""
                               << "Возникла ошибка в исполнении программы: 3343\r\nОписание\r\n"
                                  "Передайте описание ошибки разработчикам ОРБ.";
        QTest::newRow("negative") << -1 << ""
                                  << "Возникла ошибка в исполнении программы: -1\r\nОписание\r\n"
                                     "Передайте описание ошибки разработчикам ОРБ.";
    }
    void dataErrorText()
    {
        QFETCH(int, number);
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QCOMPARE(library::dataErrorText(number, subject, QStringLiteral("Описание")), text);
    }

    // The demo writes its banks and journal in rollback-journal mode and
    // only the system database in WAL (SQLite's header bytes 18 and 19: 1
    // rollback journal, 2 WAL), so that a bank in a folder the station
    // cannot write opens without -wal and -shm files beside it.
    void bankInReadOnlyFolder()
    {
        QTemporaryDir dir;
        const demo::DemoFiles files = demo::writeDemoDatabases(dir.filePath(QStringLiteral("demo")), QDate(2026, 3, 5));
        const auto journalMode = [](const QString &path) {
            // Reads the first 20 bytes and keeps the last two, at offsets 18 and 19. A file that
            // can't be opened gives an empty array, which matches neither mode and so fails the
            // comparison.
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.read(20).mid(18, 2) : QByteArray();
        };
        QCOMPARE(journalMode(files.plainBank), QByteArray("\x01\x01"));
        QCOMPARE(journalMode(files.codedBank), QByteArray("\x01\x01"));
        QCOMPARE(journalMode(files.journal), QByteArray("\x01\x01"));
        QCOMPARE(journalMode(files.systemDatabase), QByteArray("\x02\x02"));

        const QString folder = dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        const QString bank = folder + QStringLiteral("/Bank.mdb");
        // The copy has to come before the rights are taken away; afterwards no file could be
        // created in the folder.
        QVERIFY(QFile::copy(files.plainBank, bank));
        QVERIFY(QFile::setPermissions(bank, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // The right to execute stays, as a folder can't be entered without it. Only writing is
        // taken away, which is what would let SQLite create files beside the bank.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
        startup::StationState state;
        int reported = 0;
        const QString opened = library::OpenAdoConNTZ(state, bank, [&](int, const QString &, const QString &) { ++reported; });
        // Listed while the bank is still open. SQLite normally removes -wal and -shm when the last
        // connection closes, so a list made after the close could miss them.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        library::CloseAdoConNTZ(state);
        // Given back before the checks, because a failing QCOMPARE leaves the function at once and
        // QTemporaryDir could then not remove the bank from the folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(reported, 0);
        QCOMPARE(opened, bank);
        QCOMPARE(left, QStringList{QStringLiteral("Bank.mdb")});
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBankConnection)
#include "tst_bank_connection.moc"
