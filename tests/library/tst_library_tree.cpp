// The library tree of today's schedule (FillLibraryTree).
#include "library/library_tree.h"

#include "common/clock.h"
#include "demo/generator.h"
#include "library/bank_connection.h"
#include "library_fixtures.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using orbita::demo::DbKind;

namespace {

// Fixed date that the tests pass to the tree builder, so results do not depend on the machine's
// clock. The text dates in scheduleEntryCountsOnItsDay_data and the date in
// noTestsMessageHasTodaysDate are written out to match it and must change with it.
const QDate today(2006, 3, 5);

// Midnight at the start of the day that lies offset days from today: day(-1) is 4 March 2006,
// day(1) is 6 March.
QDateTime day(int offset)
{
    return QDateTime(today.addDays(offset), QTime(0, 0));
}

// A node as "text|key|tag|image|parent" for compact comparisons.
QStringList describe(const library::LibraryTree &tree)
{
    QStringList out;
    // The parent is an index into tree.nodes and -1 marks a bank at the top level, so the last
    // field of an expected line can be checked by counting lines from 0.
    for (const library::LibraryNode &n : tree.nodes)
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(n.text, n.key, n.tag).arg(n.image).arg(n.parent);
    return out;
}

// Takes the indices that tree.children() returns and keeps their order, so a comparison with this
// list also checks how the children are sorted.
QStringList textsOf(const library::LibraryTree &tree, const std::vector<int> &nodes)
{
    QStringList out;
    for (int n : nodes)
        out << tree.nodes[size_t(n)].text;
    return out;
}

}  // namespace

// Each test that needs a system database builds its own and links the rows by number: a grafik row
// names a bibliotest counter, and that bibliotest row names the RGBT counter of its bank. A chain
// broken at either link must leave no node.
class TestLibraryTree : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Increased before use, so the first file is sys1.mdb. QtTest runs the test functions on one
    // object, so the number goes on rising and no test meets the rows of another.
    int fileNumber_ = 0;

    // A system database with a header and the given tables left out.
    std::unique_ptr<db::Connection> systemDatabase(const QStringList &without = {}, QString *path = nullptr)
    {
        const QString file = dir_.filePath(QStringLiteral("sys%1.mdb").arg(++fileNumber_));
        if (path)
            *path = file;
        // The tables named in without are not created at all, which is different from being there
        // without rows; the tests rely on that difference.
        auto c = test::createDatabase(file, DbKind::System, without);
        // The header row can be inserted only where its table exists. Its first two texts are what
        // the tests expect back as the library name and, joined, as the status text.
        if (!without.contains(QStringLiteral("BSTLevel0")))
            test::insertRow(*c, QStringLiteral("BSTLevel0"), {1, "Колледж", "Кафедра", 4, "Ф", "К", "Г", "ФИО"});
        return c;
    }

    // The counter is the number that the bank column of bibliotest refers to. The path becomes the
    // key of the bank's node.
    static void bank(db::Connection &c, int counter, const QVariant &name, const QVariant &path)
    {
        test::insertRow(c, QStringLiteral("RGBT"), {counter, name, path});
    }
    // Two different numbers are at work here: counter is what the schedule refers to, while
    // idInBank is what goes into the node's key. With counter 101 and id 17 the key begins with
    // 17.
    static void test(db::Connection &c, int counter, int bank, QVariant idInBank, QVariant name)
    {
        // The method named test does not get in the way of the namespace test: a name before :: is
        // looked up among namespaces and types, not functions.
        test::insertRow(c, QStringLiteral("bibliotest"), {counter, bank, idInBank, name});
    }
    // Positions in the keys follow the order in which a test calls this for today's date, so
    // reordering the calls changes the expected keys.
    static void schedule(db::Connection &c, QVariant when, QVariant libraryTest)
    {
        test::insertRow(c, QStringLiteral("grafik"), {QVariant(), when, libraryTest});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QtTest runs initTestCase first and skips the test functions if it fails, so without a
        // temporary folder no test tries to create a database.
        QVERIFY(dir_.isValid());
        // Fixes the default locale for the whole process, so anything that depends on it gives the
        // same result on each machine. Russian writes fractions with a comma, which gives the
        // 2.5key2 case in testKeysOfEveryKindOfId its point.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void todaysScheduleMakesTheTree()
    {
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Математика"), QStringLiteral("C:\\Banks\\Math.mdb"));
        bank(*c, 2, QStringLiteral("Физика"), QStringLiteral("C:\\Banks\\Phys.mdbq"));
        bank(*c, 3, QStringLiteral("История"), QStringLiteral("C:\\Banks\\Hist.mdb"));  // tests, none today
        bank(*c, 4, QStringLiteral("Пустой"), QStringLiteral("C:\\Banks\\Empty.mdb"));  // no tests at all
        test(*c, 101, 1, 17, "Тригонометрия");
        test(*c, 102, 1, 18, "алгебра");
        test(*c, 103, 1, 19, "Геометрия");  // only yesterday and tomorrow
        test(*c, 104, 1, 20, "Арифметика");
        test(*c, 201, 2, 5, "Оптика");
        test(*c, 202, 2, 6, "Механика");
        test(*c, 301, 3, 1, "Древний мир");
        // An entry of another day takes no position: the next row, the second one inserted, is
        // still position 1 of today.
        schedule(*c, day(-1), 103);
        schedule(*c, day(0), 201);  // 1
        schedule(*c, day(0), 101);  // 2
        schedule(*c, day(1), 103);
        schedule(*c, day(0), 102);  // 3
        // A repeated test keeps its first position and gets no second node, so test 101 stays at
        // 17key2, yet the repeat uses up number 4 and test 202 after it becomes key5.
        schedule(*c, day(0), 101);  // 4: the same test again
        schedule(*c, day(0), 202);  // 5
        schedule(*c, day(0), 104);  // 6
        schedule(*c, day(0), 999);  // 7: no such test
        schedule(*c, day(1), 301);

        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        QVERIFY(tree.headerRead);
        QCOMPARE(tree.libraryName, QStringLiteral("Колледж"));
        QCOMPARE(tree.statusText, QStringLiteral("Колледж - Кафедра"));
        // Banks and their tests come in the order of their rows, not of the schedule: test 201 is
        // scheduled first but stands under the second bank. The third and fourth banks have no
        // test today and get no node, and the second bank is at index 4, which is the parent of
        // its tests.
        QCOMPARE(describe(tree), (QStringList{
                                     "Математика|C:\\Banks\\Math.mdb|NTZ|1|-1",
                                     "Тригонометрия|17key2|Test|2|0",
                                     "алгебра|18key3|Test|2|0",
                                     "Арифметика|20key6|Test|2|0",
                                     "Физика|C:\\Banks\\Phys.mdbq|NTZ|1|-1",
                                     "Оптика|5key1|Test|2|4",
                                     "Механика|6key5|Test|2|4",
                                 }));
        QVERIFY(tree.available());
        // Only the first bank's tests are shown by name, ignoring case.
        QCOMPARE(tree.sortedNode(), 0);
        QCOMPARE(textsOf(tree, tree.children(-1)), (QStringList{"Математика", "Физика"}));
        // Compared by character code, the lower-case first letter of "алгебра" would sort after
        // all the capitals and put it last; ignoring case it comes first.
        QCOMPARE(textsOf(tree, tree.children(0)), (QStringList{"алгебра", "Арифметика", "Тригонометрия"}));
        // These two stay in the order of their nodes; sorted by name they would be the other way
        // round.
        QCOMPARE(textsOf(tree, tree.children(4)), (QStringList{"Оптика", "Механика"}));
        // The test id comes back from the key.
        QCOMPARE(library::testIdOfKey(tree.nodes[1].key), 17);
    }

    // The smallest tree that counts as available: one bank and one test under it.
    void exactlyOneTestGivesTwoNodes()
    {
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Банк"), QStringLiteral("C:\\b.mdb"));
        test(*c, 1, 1, 11, "Один");
        schedule(*c, day(0), 1);
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        QCOMPARE(describe(tree), (QStringList{"Банк|C:\\b.mdb|NTZ|1|-1", "Один|11key1|Test|2|0"}));
        QVERIFY(tree.available());
    }

    // No test today: no nodes, and the schedule was read (the window says
    // "Тесты недоступны"). A schedule without entries of today needs neither
    // bibliotest nor RGBT; entries that name tests or banks that are not
    // there leave no node either.
    void noTestTodayGivesNoTree_data()
    {
        QTest::addColumn<QString>("kind");
        // The expected count of scheduled tests tells an empty day from a day whose entries lead
        // nowhere. An entry for today counts even when its test or bank is not found, hence 1 in
        // the last two rows.
        QTest::addColumn<int>("scheduled");
        QTest::newRow("only other days") << "other days" << 0;
        QTest::newRow("empty schedule") << "empty" << 0;
        QTest::newRow("empty schedule, no bibliotest table") << "empty, no bibliotest" << 0;
        QTest::newRow("empty schedule, no RGBT table") << "empty, no RGBT" << 0;
        QTest::newRow("the test not in bibliotest") << "unknown test" << 1;
        QTest::newRow("the bank not in RGBT") << "unknown bank" << 1;
    }
    void noTestTodayGivesNoTree()
    {
        QFETCH(QString, kind);
        QFETCH(int, scheduled);
        QStringList without;
        // The table to leave out is the word after "no ": "empty, no RGBT" gives RGBT. The space
        // matters, because "unknown" also contains "no", but followed by a "w".
        if (kind.contains(QLatin1String("no ")))
            without << kind.section(QLatin1String("no "), 1).section(QLatin1Char(' '), 0, 0);
        QString path;
        auto c = systemDatabase(without, &path);
        // For the unknown bank the row gets counter 2 while the test below refers to bank 1, so
        // the schedule leads to a test whose bank is not found.
        if (!without.contains(QStringLiteral("RGBT")))
            bank(*c, kind == QLatin1String("unknown bank") ? 2 : 1, QStringLiteral("Банк"), QStringLiteral("C:\\b.mdb"));
        if (!without.contains(QStringLiteral("bibliotest")))
            test(*c, 1, 1, 11, "Один");
        // The entries lie on the two neighbouring days, so a date comparison that is off by one
        // day in either direction would make the tree available. The kinds that begin with "empty"
        // match no branch and leave grafik without rows.
        if (kind == QLatin1String("other days")) {
            schedule(*c, day(-1), 1);
            schedule(*c, day(1), 1);
        } else if (kind == QLatin1String("unknown test")) {
            // The only row of bibliotest has counter 1, so number 2 leads to no test.
            schedule(*c, day(0), 2);
        } else if (kind == QLatin1String("unknown bank")) {
            schedule(*c, day(0), 1);
        }
        // The database is closed before each digest, so the two digests compare the folder with
        // this test's connection shut both times.
        c->close();
        const auto before = test::folderDigest(dir_.path());
        // Opened for writing on purpose: the digest at the end shows that building the tree
        // changes no file even where the connection would let it.
        auto sys = db::Connection::open(path, db::OpenMode::ReadWrite);
        const library::LibraryTree tree = library::buildLibraryTree(*sys, today);
        sys->close();
        QVERIFY(tree.headerRead);
        QCOMPARE(tree.libraryName, QStringLiteral("Колледж"));
        // An empty day and an unreadable schedule both give no nodes; the absence of an error is
        // what tells them apart.
        QVERIFY(!tree.scheduleError);
        QCOMPARE(tree.scheduledTests, scheduled);
        QVERIFY(tree.nodes.empty());
        QVERIFY(!tree.available());
        QCOMPARE(test::folderDigest(dir_.path()), before);
    }

    // A schedule of today that cannot be read is no empty schedule: the
    // tree has no nodes and says why, naming the table.
    void unreadableSchedule_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<int>("number");
        // An empty table name means that the name is not compared, as in two of the cases with a
        // missing column. The case of RGBT without dbName does expect one.
        QTest::addColumn<QString>("table");
        QTest::newRow("no grafik table") << "DROP TABLE grafik" << db::err::NoSuchTable << "grafik";
        QTest::newRow("grafik of two columns") << "DROP TABLE grafik; CREATE TABLE grafik (a INTEGER, field01 DATETIME)"
                                               << db::err::UnknownField << "";
        QTest::newRow("no bibliotest table") << "DROP TABLE bibliotest" << db::err::NoSuchTable << "bibliotest";
        QTest::newRow("bibliotest without field01")
            << "DROP TABLE bibliotest; CREATE TABLE bibliotest (counter INTEGER, bank INTEGER, id INTEGER, name TEXT)"
            << db::err::UnknownField << "";
        QTest::newRow("no RGBT table") << "DROP TABLE RGBT" << db::err::NoSuchTable << "RGBT";
        QTest::newRow("RGBT without dbName") << "DROP TABLE RGBT; CREATE TABLE RGBT (counter INTEGER, NTZname TEXT)"
                                             << db::err::UnknownField << "RGBT";
    }
    void unreadableSchedule()
    {
        QFETCH(QString, broken);
        QFETCH(int, number);
        QFETCH(QString, table);
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Банк"), QStringLiteral("C:\\b.mdb"));
        test(*c, 1, 1, 11, "Один");
        // The entry for today is needed: with an empty schedule a missing bibliotest or RGBT is no
        // error, as noTestTodayGivesNoTree shows.
        schedule(*c, day(0), 1);
        // A case may hold two statements, a DROP and then a CREATE, which run one by one in this
        // order; text without the separator gives a single statement.
        for (const QString &statement : broken.split(QStringLiteral("; ")))
            c->execute(statement);
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        // The header comes from another table, so it is still read when the schedule is not.
        QVERIFY(tree.headerRead);
        QVERIFY(tree.nodes.empty());
        // QVERIFY returns from the test when it fails, so the lines below do not reach into an
        // error that is not there.
        QVERIFY(tree.scheduleError);
        QCOMPARE(tree.scheduleError->number(), number);
        if (!table.isEmpty())
            QCOMPARE(tree.scheduleError->table(), table);
    }

    // A schedule entry counts on its day whatever time of day it holds, and
    // also when it holds the date alone (a system database made by hand).
    void scheduleEntryCountsOnItsDay_data()
    {
        // The column is a QVariant because the entry is stored either as a date with a time or as
        // plain text.
        QTest::addColumn<QVariant>("when");
        QTest::addColumn<bool>("available");
        QTest::newRow("midnight") << QVariant(day(0)) << true;
        QTest::newRow("a time of day") << QVariant(QDateTime(today, QTime(10, 0))) << true;
        QTest::newRow("the date alone") << QVariant(QStringLiteral("2006-03-05")) << true;
        // The last second of the day still counts, so a comparison with midnight alone would fail
        // here.
        QTest::newRow("text with a time") << QVariant(QStringLiteral("2006-03-05 23:59:59")) << true;
        QTest::newRow("the day before, alone") << QVariant(QStringLiteral("2006-03-04")) << false;
        QTest::newRow("the day after, alone") << QVariant(QStringLiteral("2006-03-06")) << false;
    }
    void scheduleEntryCountsOnItsDay()
    {
        QFETCH(QVariant, when);
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Банк"), QStringLiteral("C:\\b.mdb"));
        test(*c, 1, 1, 11, "Один");
        schedule(*c, when, 1);
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        QTEST(tree.available(), "available");
    }

    void noTestsMessageHasTodaysDate()
    {
        // The date is written day first with leading zeros, and a single carriage return separates
        // the two sentences.
        QCOMPARE(library::noTestsMessage(today),
                 QStringLiteral("05.03.2006 Тесты недоступны.\rОбратитесь к администратору ОРБ."));
    }

    void missingHeaderTableFails()
    {
        auto c = systemDatabase({QStringLiteral("BSTLevel0")});
        bank(*c, 1, QStringLiteral("Банк"), QStringLiteral("C:\\b.mdb"));
        test(*c, 1, 1, 11, "Один");
        schedule(*c, day(0), 1);
        // The fields get values beforehand, because a successful fill empties NtzSource and
        // NtzName and replaces LibraryName; on fresh fields a partial change would go unseen.
        startup::StationState state;
        state.NtzSource = QStringLiteral("C:\\b.mdb");
        state.NtzName = QStringLiteral("Банк");
        state.LibraryName = QStringLiteral("прежняя");
        // The state takes over the connection and c is empty from here on, so all rows must be
        // inserted before this line.
        state.SysDb = std::move(c);
        QVERIFY_THROWS_EXCEPTION(db::DbError, library::FillLibraryTree(state, today));
        // The failure leaves before anything changes.
        QCOMPARE(state.NtzSource, QStringLiteral("C:\\b.mdb"));
        QCOMPARE(state.NtzName, QStringLiteral("Банк"));
        QCOMPARE(state.LibraryName, QStringLiteral("прежняя"));
    }

    void header_data()
    {
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<QString>("status");
        QTest::newRow("differs") << QVariant("Кафедра") << "Колледж - Кафедра";
        QTest::newRow("same") << QVariant("Колледж") << "Колледж";
        // Null and an empty text are not the same here: Null leaves the name alone, while an empty
        // text differs from the name and is joined to it, which leaves the separator at the end.
        QTest::newRow("Null") << QVariant() << "Колледж";
        QTest::newRow("empty") << QVariant("") << "Колледж - ";
    }
    void header()
    {
        QFETCH(QVariant, second);
        QFETCH(QString, status);
        auto c = systemDatabase({QStringLiteral("BSTLevel0")});
        // systemDatabase adds its own header row whenever the table exists, so the table is left
        // out there and created here to hold just the rows of this test. This relies on the first
        // entry of schemaTables being BSTLevel0.
        c->execute(demo::schemaTables(DbKind::System)[0].createStatement);
        test::insertRow(*c, QStringLiteral("BSTLevel0"), {1, "Колледж", second, 4, "", "", "", ""});
        // A second row shows that the status text comes from the first one.
        test::insertRow(*c, QStringLiteral("BSTLevel0"), {2, "Вторая строка", "не читается", 4, "", "", "", ""});
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        QCOMPARE(tree.statusText, status);
    }

    // A header table without rows is no failure, unlike a missing one: the call returns,
    // headerRead is false and the name already in the state stays.
    void emptyHeaderKeepsTheLibraryName()
    {
        auto c = systemDatabase({QStringLiteral("BSTLevel0")});
        c->execute(demo::schemaTables(DbKind::System)[0].createStatement);
        startup::StationState state;
        state.LibraryName = QStringLiteral("прежняя");
        state.SysDb = std::move(c);
        const library::LibraryTree tree = library::FillLibraryTree(state, today);
        QVERIFY(!tree.headerRead);
        QCOMPARE(state.LibraryName, QStringLiteral("прежняя"));
    }

    // A Null in the name itself is an error, while a Null in the second text, as in header_data,
    // is accepted.
    void nullLibraryNameFails()
    {
        auto c = systemDatabase({QStringLiteral("BSTLevel0")});
        c->execute(demo::schemaTables(DbKind::System)[0].createStatement);
        test::insertRow(*c, QStringLiteral("BSTLevel0"), {1, QVariant(), "x", 4, "", "", "", ""});
        QVERIFY_THROWS_EXCEPTION(db::DbError, library::buildLibraryTree(*c, today));
    }

    // A key belongs to the node that takes it first. The second bank finds its path in use by the
    // first, and the third finds 11key1 in use by the test at index 1, so both end up with an
    // empty key. Their nodes stay and still serve as parents 2 and 4.
    void takenKeysAreLeftEmpty()
    {
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Первый"), QStringLiteral("C:\\same.mdb"));
        bank(*c, 2, QStringLiteral("Второй"), QStringLiteral("C:\\same.mdb"));  // the same path: its node keeps no key
        bank(*c, 3, QStringLiteral("Третий"), QStringLiteral("11key1"));        // a path that looks like a test key
        test(*c, 1, 1, 11, "А");
        test(*c, 2, 2, 12, "Б");
        test(*c, 3, 3, 13, "В");
        schedule(*c, day(0), 1);
        schedule(*c, day(0), 2);
        schedule(*c, day(0), 3);
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        QCOMPARE(describe(tree), (QStringList{
                                     "Первый|C:\\same.mdb|NTZ|1|-1",
                                     "А|11key1|Test|2|0",
                                     "Второй||NTZ|1|-1",
                                     "Б|12key2|Test|2|2",
                                     "Третий||NTZ|1|-1",
                                     "В|13key3|Test|2|4",
                                 }));
    }

    // Keys are the same only as the same text: "011key1" is not "11key1",
    // while a bank's path "11key4" takes the key of test 11 at position 4.
    void keysLookingAlikeAreNotTaken()
    {
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Первый"), QStringLiteral("011key1"));
        bank(*c, 2, QStringLiteral("Второй"), QStringLiteral("11key4"));
        test(*c, 1, 1, 11, "А");
        test(*c, 2, 2, QStringLiteral("11"), "Б");
        // The id goes in as text with a leading zero, but the key expected for this test is
        // 11key3, without the zero.
        test(*c, 3, 2, QStringLiteral("011"), "В");
        schedule(*c, day(0), 1);
        schedule(*c, day(0), 1);
        schedule(*c, day(0), 3);
        // This is today's fourth entry, so test 2 would get 11key4. Its bank's node comes before
        // it and already holds that text as its path, so the test's key stays empty.
        schedule(*c, day(0), 2);
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        QCOMPARE(describe(tree), (QStringList{
                                     "Первый|011key1|NTZ|1|-1",
                                     "А|11key1|Test|2|0",
                                     "Второй|11key4|NTZ|1|-1",
                                     "Б||Test|2|2",
                                     "В|11key3|Test|2|2",
                                 }));
    }

    // Rows of bibliotest and RGBT in no order of their ids (as a table
    // without a key of its ids keeps them): each test still takes the
    // position of its first entry today, each bank its own tests.
    void rowsInAnyOrderOfTheirIds()
    {
        // Both tables are created by hand below without a key column, so the rows keep the order
        // of insertion and not that of their counters.
        auto c = systemDatabase({QStringLiteral("bibliotest"), QStringLiteral("RGBT")});
        c->execute(QStringLiteral("CREATE TABLE bibliotest (counter INTEGER, field01 INTEGER, field02 INTEGER, "
                                  "field03 VARCHAR(255))"));
        c->execute(QStringLiteral("CREATE TABLE RGBT (counter INTEGER, NTZname VARCHAR(255), dbName VARCHAR(255))"));
        bank(*c, 7, QStringLiteral("Седьмой"), QStringLiteral("C:\\7.mdb"));
        bank(*c, 2, QStringLiteral("Второй"), QStringLiteral("C:\\2.mdb"));
        test(*c, 40, 2, 4, "Г");
        test(*c, 10, 7, 1, "А");
        test(*c, 30, 2, 3, "В");
        test(*c, 20, 7, 2, "Б");
        test(*c, 15, 2, 5, "Д");  // not today
        schedule(*c, day(0), 20);  // 1
        schedule(*c, day(0), 40);  // 2
        schedule(*c, day(0), 10);  // 3
        schedule(*c, day(0), 40);  // 4: again
        schedule(*c, day(0), 30);  // 5
        schedule(*c, day(0), 20);  // 6: again
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        // Banks follow their rows, 7 before 2, and so do the tests within a bank: 10 before 20 and
        // 40 before 30. The positions come from the schedule instead: test 20 is first at entry 1
        // and test 10 at entry 3, so the keys read key3 and then key1.
        QCOMPARE(describe(tree), (QStringList{
                                     "Седьмой|C:\\7.mdb|NTZ|1|-1",
                                     "А|1key3|Test|2|0",
                                     "Б|2key1|Test|2|0",
                                     "Второй|C:\\2.mdb|NTZ|1|-1",
                                     "Г|4key2|Test|2|3",
                                     "В|3key5|Test|2|3",
                                 }));
        // Six entries name four different tests, 20, 40, 10 and 30; repeats are not counted again.
        QCOMPARE(tree.scheduledTests, 4);
    }

    void unreadableRowsArePassedOver()
    {
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Банк"), QStringLiteral("C:\\b.mdb"));
        bank(*c, 2, QVariant(), QVariant());  // a bank row without name and path
        test(*c, 1, 1, 11, "А");
        test(*c, 2, 1, QVariant(), QVariant());  // a test without id and name
        test(*c, 3, 2, 13, "В");
        schedule(*c, day(0), QVariant());  // 1: no test: its position still counts
        schedule(*c, day(0), "x");          // 2: not a number
        schedule(*c, day(0), 1);            // 3
        schedule(*c, day(0), 2);            // 4
        schedule(*c, day(0), 3);            // 5
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        // The two entries without a usable number give no node but use up positions 1 and 2, so
        // the first test is key3. A Null id adds nothing before "key", and the bank without name
        // and path still gets a node, at index 3, to hold its test.
        QCOMPARE(describe(tree), (QStringList{
                                     "Банк|C:\\b.mdb|NTZ|1|-1",
                                     "А|11key3|Test|2|0",
                                     "|key4|Test|2|0",
                                     "||NTZ|1|-1",
                                     "В|13key5|Test|2|3",
                                 }));
        // A key with no id before "key" gives 0 and not an error.
        QCOMPARE(library::testIdOfKey(tree.nodes[2].key), 0);
    }

    // A test node's key is its id in the bank as stored, "key" and its
    // schedule position, whatever kind of value the id is.
    void testKeysOfEveryKindOfId_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QString>("key");
        QTest::newRow("one digit") << QVariant(7) << "7key2";
        QTest::newRow("negative") << QVariant(-30) << "-30key2";
        // This is 2 to the power of 40; an id cut to 32 bits on its way into the key would come
        // out as 0.
        QTest::newRow("beyond 32 bits") << QVariant(qlonglong(1099511627776LL)) << "1099511627776key2";
        QTest::newRow("text") << QVariant(QStringLiteral("A5")) << "A5key2";
        QTest::newRow("fraction") << QVariant(2.5) << "2.5key2";
    }
    void testKeysOfEveryKindOfId()
    {
        QFETCH(QVariant, id);
        QFETCH(QString, key);
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Банк"), QStringLiteral("C:\\b.mdb"));
        test(*c, 1, 1, id, "А");
        // This entry finds no test but takes position 1, which is why the expected keys end in
        // key2.
        schedule(*c, day(0), 9);  // 1: a test of no bank
        schedule(*c, day(0), 1);  // 2
        const library::LibraryTree tree = library::buildLibraryTree(*c, today);
        QCOMPARE(describe(tree), (QStringList{"Банк|C:\\b.mdb|NTZ|1|-1", QStringLiteral("А|%1|Test|2|0").arg(key)}));
    }

    void fillingForgetsTheOpenBank()
    {
        auto c = systemDatabase();
        bank(*c, 1, QStringLiteral("Банк"), QStringLiteral("C:\\b.mdb"));
        test(*c, 1, 1, 11, "А");
        schedule(*c, day(0), 1);
        // The clock is declared before the object that installs it, so it is destroyed after it
        // and outlives its use.
        common::ManualClock clock(QDateTime(today, QTime(9, 30)));
        common::ScopedClock installed(clock);

        startup::StationState state;
        state.SysDb = std::move(c);
        state.AdoConNTZ = db::Connection::open(dir_.filePath(QStringLiteral("open-bank.mdb")), db::OpenMode::Create);
        state.NtzSource = QStringLiteral("C:\\b.mdb");
        state.NtzName = QStringLiteral("Банк");
        state.IdNTZ = 4;
        // Kept only to compare addresses after the call; the state goes on owning the connection.
        const db::Connection *bankConnection = state.AdoConNTZ.get();

        const library::LibraryTree tree = library::FillLibraryTree(state);  // today from the clock
        QCOMPARE(tree.nodes.size(), size_t(2));
        QCOMPARE(state.LibraryName, QStringLiteral("Колледж"));
        QVERIFY(state.NtzSource.isEmpty());
        QVERIFY(state.NtzName.isEmpty());
        // The fill empties the source and the name of the open bank, but the connection object and
        // IdNTZ stay as they were.
        QCOMPARE(state.AdoConNTZ.get(), bankConnection);  // forgotten, not closed
        QCOMPARE(state.IdNTZ, 4);
        QVERIFY(state.invariantsHold());

        // The date is taken from the clock at each call: one second into 6 March the same state
        // gives no nodes, because its only entry is for the 5th.
        clock.setNow(QDateTime(today.addDays(1), QTime(0, 0, 1)));  // past midnight
        QVERIFY(library::FillLibraryTree(state).nodes.empty());
    }

    // A state that was never given a system database must end in a DbError, like a missing header
    // table does.
    void withoutSystemDatabaseFails()
    {
        startup::StationState state;
        QVERIFY_THROWS_EXCEPTION(db::DbError, library::FillLibraryTree(state, today));
    }

    void demoDatabasesGiveTheirTree()
    {
        QTemporaryDir demoDir;
        // The demo files are written for the same date that the tree is built for, so their
        // schedule has entries for it.
        const demo::DemoFiles files = demo::writeDemoDatabases(demoDir.path(), today);
        // Read-only access is enough to build a tree.
        auto sys = db::Connection::open(files.systemDatabase, db::OpenMode::ReadOnly);
        const library::LibraryTree tree = library::buildLibraryTree(*sys, today);
        QVERIFY(tree.available());
        QStringList banks;
        for (int n : tree.children(-1))
            banks << tree.nodes[size_t(n)].key;
        // Besides the two expected paths there must be no third bank, so the count is checked
        // first.
        QCOMPARE(banks.size(), 2);
        QVERIFY(banks.contains(files.plainBank));
        QVERIFY(banks.contains(files.codedBank));
        // testIdOfKey gives 0 for a key without an id, so a value above 0 shows that each demo
        // test can be found again from its node.
        for (const library::LibraryNode &n : tree.nodes)
            if (n.tag == QLatin1String("Test"))
                QVERIFY2(library::testIdOfKey(n.key) > 0, qPrintable(n.key));
    }
};

// Makes a main function that runs the tests without a graphical application. The .moc file has to
// be included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestLibraryTree)
#include "tst_library_tree.moc"
