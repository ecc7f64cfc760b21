// Admission on a system database that is damaged, odd or busy: each
// failure gets a clear message, the station stays usable and nothing is
// written half.
#include "admission/in_testing.h"
#include "admission/registration.h"
#include "engine/run_state.h"
#include "admission/st_forst.h"
#include "admission/st_frm06.h"
#include "admission_fixtures.h"
#include "engine/testing_session.h"
#include "message_log.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using admission::ST_frm06;
using test::ShownMessage;
using test::idw;

namespace {

// Every row of BSTLevel4 as text, to show that nothing was written.
QStringList persons(db::Connection &c)
{
    QStringList rows;
    // The bare table name yields whole rows, so this also works on a BSTLevel4 that a test has
    // rebuilt with fewer columns.
    auto rs = c.query(QStringLiteral("BSTLevel4"));
    for (; !rs->eof(); rs->moveNext()) {
        QStringList fields;
        // Null is spelled out so that a marker changed from Null to an empty text still shows up
        // as a difference.
        for (int i = 0; i < rs->fieldCount(); ++i)
            fields << (rs->isNull(i) ? QStringLiteral("Null") : rs->value(i).toString());
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// What one identification left behind. `result` starts as true so that a test expecting a refusal
// cannot pass merely because IdentifyExaminee threw before returning a value.
struct Outcome {
    bool result = true;
    int id = -1;
    bool finished = false;
};

Outcome identify(engine::TestingSession &session, const Script &script)
{
    Outcome o;
    test::play(script, [&] { o.result = admission::IdentifyExaminee(session.run); }, &o.finished);
    o.id = startup::station().CurrentIdST;
    return o;
}

// Gives "box:items" for each visible box and leaves hidden ones out, so "4:0" alone means that
// just the person box is shown and that it is empty. The form must be an ST_frm06; idw throws
// std::bad_cast for another window.
QStringList visibleBoxes(const Form &f)
{
    QStringList out;
    for (int i = 1; i <= 4; ++i) {
        const auto &b = idw(f).box(i);
        if (b.visible())
            out << QStringLiteral("%1:%2").arg(i).arg(b.count());
    }
    return out;
}

// Checks the look shared by the failure messages, then that the prompt contains each of
// `mentions`. A failed QCOMPARE returns from this helper only: the test is marked as failed, but
// its caller runs on.
void checkMessage(const ShownMessage &m, const QStringList &mentions)
{
    QCOMPARE(m.icon, msgbox::Exclamation);
    QCOMPARE(m.title, forms::programTitle());
    QCOMPARE(m.buttonSet, msgbox::OKOnly);
    for (const QString &word : mentions)
        QVERIFY2(m.prompt.contains(word), qPrintable(m.prompt + QStringLiteral(" lacks ") + word));
}

}  // namespace

class TestAdmissionFailures : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a check has
    // returned early, so a failed test does not skip the release.
    void cleanup() { ST_frm06::release(); }

    // The library header: missing, empty, or with a number of levels
    // outside 1 to 4. A message, the boxes placed as far as the number
    // tells, nothing filled; "Отмена" leaves.
    void libraryHeader_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("mentions");
        QTest::addColumn<QStringList>("boxes");  // visible boxes "i:items"
        QTest::newRow("no BSTLevel0") << "drop" << QStringList{"BSTLevel0"} << QStringList{};
        QTest::newRow("BSTLevel0 empty") << "empty" << QStringList{"BSTLevel0", "не заполнен"} << QStringList{};
        QTest::newRow("struct 0") << "0" << QStringList{"struct", "равно 0", "от 1 до 4"} << QStringList{"4:0"};
        QTest::newRow("struct -2") << "-2" << QStringList{"равно -2"} << QStringList{"4:0"};
        QTest::newRow("struct 5") << "5" << QStringList{"равно 5"} << QStringList{"1:0", "2:0", "3:0", "4:0"};
        QTest::newRow("struct 40000") << "40000" << QStringList{"равно 40000"} << QStringList{"1:0", "2:0", "3:0", "4:0"};
        QTest::newRow("struct Null") << "null" << QStringList{"равно Null"} << QStringList{"4:0"};
        QTest::newRow("struct not a number") << "text" << QStringList{"равно четыре"} << QStringList{"4:0"};
        QTest::newRow("no system database") << "closed" << QStringList{"Системная база данных не открыта"} << QStringList{};
    }
    void libraryHeader()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, mentions);
        QFETCH(QStringList, boxes);
        test::Station station;
        auto &db = station.create(setup == QLatin1String("drop") ? QStringList{"BSTLevel0"} : QStringList{});
        if (setup == QLatin1String("drop") || setup == QLatin1String("empty") || setup == QLatin1String("closed")) {
            if (setup != QLatin1String("drop"))
                test::fillLibrary(db);
            if (setup == QLatin1String("empty"))
                db.execute("delete from BSTLevel0");
        } else {
            const QVariant levels = setup == QLatin1String("null")   ? QVariant()
                                    : setup == QLatin1String("text") ? QVariant("четыре")
                                                                     : QVariant(setup.toInt());
            test::fillLibrary(db, levels);
        }
        if (setup == QLatin1String("closed"))
            startup::station().SysDb.reset();
        QList<ShownMessage> shown;
        QStringList seen;
        Script script = test::answer(shown);
        script.call([&](Form &f) { seen = visibleBoxes(f); }).click("Cmd(1)");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), 1);
        checkMessage(shown[0], mentions);
        QCOMPARE(seen, boxes);
        QVERIFY(!o.result);
        QCOMPARE(o.id, 0);
    }

    // A group level or the person table that cannot be read: a message
    // naming the list and the table, the box left empty, the other boxes
    // usable.
    void unreadableLists_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("replacement");  // "" drops the table
        QTest::addColumn<QString>("caption");
        QTest::newRow("no BSTLevel1") << "BSTLevel1" << "" << "Факультет";
        QTest::newRow("no BSTLevel2") << "BSTLevel2" << "" << "Курс";
        QTest::newRow("no BSTLevel3") << "BSTLevel3" << "" << "Группа";
        QTest::newRow("no BSTLevel4") << "BSTLevel4" << "" << "Фамилия";
        QTest::newRow("BSTLevel2 without shifr") << "BSTLevel2" << "CREATE TABLE BSTLevel2 (id2 INTEGER PRIMARY KEY, name VARCHAR(50), id1 INTEGER)"
                                                 << "Курс";
        QTest::newRow("BSTLevel3 without id2") << "BSTLevel3" << "CREATE TABLE BSTLevel3 (id3 INTEGER PRIMARY KEY, shifr VARCHAR(50))"
                                               << "Группа";
        QTest::newRow("BSTLevel4 without a marker column")
            << "BSTLevel4" << "CREATE TABLE BSTLevel4 (idst INTEGER PRIMARY KEY, fio VARCHAR(100), dr DATETIME, kod VARCHAR(20))"
            << "Фамилия";
        QTest::newRow("BSTLevel4 with a number at the marker's place")
            << "BSTLevel4" << "CREATE TABLE BSTLevel4 (idst INTEGER PRIMARY KEY, fio VARCHAR(100), dr DATETIME, kod VARCHAR(20), id3 INTEGER)"
            << "Фамилия";
        QTest::newRow("BSTLevel4 without dr")
            << "BSTLevel4" << "CREATE TABLE BSTLevel4 (idst INTEGER PRIMARY KEY, fio VARCHAR(100), x DATETIME, kod VARCHAR(20), intest VARCHAR(255), id3 INTEGER)"
            << "Фамилия";
    }
    void unreadableLists()
    {
        QFETCH(QString, table);
        QFETCH(QString, replacement);
        QFETCH(QString, caption);
        test::Station station;
        auto &db = station.create(QStringList{table});
        if (!replacement.isEmpty())
            db.execute(replacement);
        // Fill what the tables take; rows of a replaced table as far as they fit.
        for (const auto &[t, rows] : std::initializer_list<std::pair<const char *, QList<QVariantList>>>{
                 {"BSTLevel0", {{1, "Б", "В", 4, "Факультет", "Курс", "Группа", "Фамилия"}}},
                 {"BSTLevel1", {{1, "Физмат"}}},
                 {"BSTLevel2", {{1, "1 курс", 1}}},
                 {"BSTLevel3", {{1, "ФМ-11", 1}}},
                 {"BSTLevel4", {{1, "Иванов", test::Today, QVariant(), QVariant(), 1}}}}) {
            if (QString::fromUtf8(t) == table && replacement.isEmpty())
                continue;
            for (QVariantList row : rows) {
                if (QString::fromUtf8(t) == table)
                    row = row.mid(0, db.columns(table).size());
                test::insertRow(db, QString::fromUtf8(t), row);
            }
        }
        const QStringList before = table == QLatin1String("BSTLevel4") && !replacement.isEmpty() ? persons(db) : QStringList();
        const int level = table.right(1).toInt();
        QList<ShownMessage> shown;
        QString emptyBox;
        Script script;
        const char *choices[] = {"Физмат", "1 курс", "ФМ-11"};
        for (int i = 1; i < level; ++i)
            script.choose(ControlRef(QStringLiteral("Combo"), i), QString::fromUtf8(choices[i - 1]));
        script.append(test::answer(shown));
        script.call([&](Form &f) {
            emptyBox = QString::number(idw(f).box(level).count());
        });
        script.click("Cmd(1)");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), 1);
        checkMessage(shown[0], {QStringLiteral("«") + caption + QStringLiteral("»"), table});
        QCOMPARE(emptyBox, QStringLiteral("0"));
        QVERIFY(!o.result);
        if (!before.isEmpty())
            QCOMPARE(persons(db), before);
    }

    // Ids outside what the lists hold (16-bit; examinees 1 to 32767): the
    // rows are left out with a message naming them; the rest can be chosen.
    void idsOutOfRange_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariantList>("ids");
        QTest::addColumn<QString>("named");
        QTest::newRow("examinee 40000") << 1 << "BSTLevel4" << QVariantList{40000} << "40000";
        QTest::newRow("examinee 32768 and 0") << 1 << "BSTLevel4" << QVariantList{32768, 0} << "0, 32768";
        QTest::newRow("examinee -7") << 1 << "BSTLevel4" << QVariantList{-7} << "-7";
        QTest::newRow("group 70000") << 2 << "BSTLevel3" << QVariantList{70000} << "70000";
        QTest::newRow("faculty -40000") << 4 << "BSTLevel1" << QVariantList{-40000} << "-40000";
    }
    void idsOutOfRange()
    {
        QFETCH(int, levels);
        QFETCH(QString, table);
        QFETCH(QVariantList, ids);
        QFETCH(QString, named);
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db, levels);
        for (const QVariant &id : ids) {
            if (table == QLatin1String("BSTLevel4"))
                test::person(db, id.toInt(), "Аааа Зачёт", test::Today, QVariant(), QVariant(), 1);
            else if (table == QLatin1String("BSTLevel3"))
                test::insertRow(db, table, {id, "АА-00", 1});
            else
                test::insertRow(db, table, {id, "Аааа"});
        }
        QList<ShownMessage> shown;
        // The top box is filled as the window loads: the message comes first.
        Script script = test::answer(shown);
        if (levels == 4)
            script.choose("Combo(1)", "Физмат").choose("Combo(2)", "1 курс");
        if (levels >= 2)
            script.choose("Combo(3)", "ФМ-12");
        script.choose("Combo(4)", "Кузнецова Мария").click("Cmd(0)");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), 1);
        checkMessage(shown[0], {table, named, QStringLiteral("не включены")});
        QVERIFY(o.result);
        QCOMPARE(o.id, 6);
        QCOMPARE(test::markerOf(db, 6).toString(), test::markerOn(0));
    }

    // Null and blank values: the lists show them as empty texts; nothing fails.
    void nullValues()
    {
        test::Station station;
        auto &db = station.create();
        test::insertRow(db, "BSTLevel0", {1, QVariant(), QVariant(), 2, QVariant(), QVariant(), QVariant(), QVariant()});
        test::insertRow(db, "BSTLevel3", {1, QVariant(), 1});
        test::person(db, 1, QVariant(), QVariant(), QVariant(), QVariant(), 1);
        test::person(db, 2, QVariant(), QVariant(), "   ", QVariant(), 1);
        test::person(db, 3, "Бе", QVariant(), QVariant(), QVariant(), 1);
        test::person(db, 4, "Бе", QVariant(), QVariant(), QVariant(), 1);
        QStringList groups, names, captions;
        Script script;
        script.call([&](Form &f) {
            for (const ListItem &it : idw(f).box(3).items())
                groups << it.text;
            captions << idw(f).levelCaption(3).caption() << idw(f).levelCaption(ST_frm06::PersonLevel).caption();
        });
        script.chooseIndex("Combo(3)", 0);
        script.call([&](Form &f) {
            for (const ListItem &it : idw(f).box(ST_frm06::PersonLevel).items())
                names << it.text;
        });
        script.chooseIndex("Combo(4)", 1).click("Cmd(0)");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(groups, QStringList{QString()});
        QCOMPARE(captions, (QStringList{QString(), QString()}));
        QCOMPARE(names, (QStringList{"", "()", "Бе", "Бе()"}));
        QVERIFY(o.result);
        QCOMPARE(o.id, 2);
        QCOMPARE(startup::station().CurrentFio, QStringLiteral("()"));
    }

    // Empty levels: an empty box, no message; "Далее" stays off.
    void emptyLevels()
    {
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db);
        db.execute("delete from BSTLevel4 where id3=2");
        QStringList states;
        Script script;
        script.choose("Combo(1)", "Физмат").choose("Combo(2)", "1 курс").choose("Combo(3)", "ФМ-12");
        script.call([&](Form &f) {
            states << QString::number(idw(f).box(ST_frm06::PersonLevel).count())
                   << QString::number(idw(f).box(ST_frm06::PersonLevel).enabled())
                   << QString::number(idw(f).command(ST_frm06::Next).enabled());
        });
        script.click("Cmd(1)");
        QVERIFY(identify(session, script).finished);
        QCOMPARE(states, (QStringList{"0", "1", "0"}));

        db.execute("delete from BSTLevel1");
        QStringList first;
        Script again;
        again.call([&](Form &f) { first << QString::number(idw(f).box(1).count()); }).click("Cmd(1)");
        QVERIFY(identify(session, again).finished);
        QCOMPARE(first, QStringList{"0"});
    }

    // The examinee's row is gone before his marker is written: a message,
    // nothing written, and the next identification works.
    void rowGoneBeforeTheMarker_data()
    {
        QTest::addColumn<bool>("duringQuestion");
        QTest::newRow("deleted while the window is open") << false;
        QTest::newRow("deleted during the retake question") << true;
    }
    void rowGoneBeforeTheMarker()
    {
        QFETCH(bool, duringQuestion);
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db, 1);
        if (duringQuestion)
            test::insertRow(db, "RTfirst", {QVariant(), 1, 12, 7, test::day(0), "00:10:00", true, 4, "4", "80", "хорошо"});
        auto remove = [&db](Form &) { db.execute("delete from BSTLevel4 where idst=7"); };
        QList<ShownMessage> shown, question;
        Script script;
        script.choose("Combo(4)", "Морозова Ольга");
        if (!duringQuestion)
            script.call(remove, "delete Морозова");
        script.click("Cmd(0)");
        if (duringQuestion)
            script.call(remove, "delete Морозова").append(test::answer(question, 0));
        script.append(test::answer(shown));
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(question.size(), duringQuestion ? 1 : 0);
        QCOMPARE(shown.size(), 1);
        checkMessage(shown[0], {QStringLiteral("«Морозова Ольга»"), QStringLiteral("не найден")});
        QVERIFY(!o.result);
        QCOMPARE(o.id, 0);
        QCOMPARE(test::markerOf(db, 7).toString(), QStringLiteral("<no row>"));

        Script next;
        next.choose("Combo(4)", "Кузнецова Мария").click("Cmd(0)");
        const Outcome n = identify(session, next);
        QVERIFY(n.finished);
        QVERIFY(n.result);
        QCOMPARE(n.id, 6);
    }

    // Another station holds the system database's write lock while the
    // marker is written: the examinee reads a Russian reason only, and the
    // log has the backend's text for staff.
    void lockedSystemDatabase()
    {
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db, 1);
        auto other = db::Connection::open(station.path(), db::OpenMode::ReadWrite);
        other->beginTransaction();
        other->execute("UPDATE BSTLevel1 SET shifr=shifr");
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &m) {
            logged << QString::fromLatin1(c.category) + QStringLiteral(": ") + m;
        });
        QList<ShownMessage> shown;
        Script script;
        script.choose("Combo(4)", "Морозова Ольга").click("Cmd(0)").append(test::answer(shown));
        const Outcome o = identify(session, script);
        qInstallMessageHandler(previous);
        other->rollback();
        QVERIFY(o.finished);
        QVERIFY(!o.result);
        QCOMPARE(shown.size(), 1);
        checkMessage(shown[0], {QStringLiteral("занята другой станцией")});
        for (const QString &english : {QStringLiteral("locked"), QStringLiteral("UPDATE"), QStringLiteral("sys.mdb")})
            QVERIFY2(!shown[0].prompt.contains(english, Qt::CaseInsensitive), qPrintable(shown[0].prompt));
        const QString line = logged.filter(QStringLiteral("orbita.db: ")).join(QLatin1Char('\n'));
        QVERIFY2(line.contains(QStringLiteral("error 3356")) && line.contains(QStringLiteral("locked")),
                 qPrintable(logged.join(QLatin1Char('\n'))));
        QCOMPARE(test::markerOf(db, 7).toString(), QString());
    }

    // The results table cannot be read: the retake check fails with a
    // message; the examinee is not admitted and not marked.
    void resultsUnreadable_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("no RTfirst") << "";
        QTest::newRow("RTfirst without dataTest") << "CREATE TABLE RTfirst (ns INTEGER PRIMARY KEY, idNTZ INTEGER, idTest INTEGER, idST INTEGER)";
    }
    void resultsUnreadable()
    {
        QFETCH(QString, replacement);
        test::Station station;
        auto &db = station.create({"RTfirst"});
        if (!replacement.isEmpty())
            db.execute(replacement);
        test::fillLibrary(db, 1);
        const QStringList before = persons(db);
        QList<ShownMessage> shown;
        Script script;
        script.choose("Combo(4)", "Морозова Ольга").click("Cmd(0)").append(test::answer(shown));
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), 1);
        checkMessage(shown[0], {QStringLiteral("RTfirst")});
        QVERIFY(!o.result);
        QCOMPARE(persons(db), before);
    }

    // A system database that cannot be written (read-only): the stale
    // marker stays quietly, the new marker fails with a message.
    void readOnlyDatabase()
    {
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db, 1);
        db.execute("update BSTLevel4 set intest=? where idst=7", {test::markerOn(-1)});
        const QStringList before = persons(db);
        startup::station().SysDb = db::Connection::open(station.path(), db::OpenMode::ReadOnly);
        QList<ShownMessage> shown;
        Script script;
        script.choose("Combo(4)", "Морозова Ольга").click("Cmd(0)").append(test::answer(shown));
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), 1);
        checkMessage(shown[0], {QStringLiteral("Не удалось отметить")});
        QVERIFY(!o.result);
        QCOMPARE(o.id, 0);
        QCOMPARE(persons(*startup::station().SysDb), before);
    }

    // Before a registration the same read-only database does not stop the
    // run: no message, the examinee goes on unmarked, and the run is
    // registered (through a connection opened again) without the marker
    // being touched.
    void readOnlyDatabaseAtRegistration()
    {
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db, 1);
        const QString stale = test::markerOn(-1);
        db.execute("update BSTLevel4 set intest=? where idst=7", {stale});
        startup::station().SysDb = db::Connection::open(station.path(), db::OpenMode::ReadOnly);
        QTemporaryDir data;
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", before); });
        Script script;
        script.choose("Combo(4)", "Морозова Ольга").click("Cmd(0)");
        Outcome o;
        test::play(script, [&] { o.result = admission::IdentifyExaminee(session.run, admission::IdentifyFor::Registration); },
                   &o.finished);
        QVERIFY(o.finished);
        QVERIFY(o.result);
        QCOMPARE(int(startup::station().CurrentIdST), 7);
        QCOMPARE(admission::admittedRun().idST, 7);
        QVERIFY(!admission::admittedRun().marked);

        session.run.RunList = {engine::RunItem{}};
        session.run.RunList[0].Id = 101;
        session.run.RunList[0].Result = engine::ResultMarker::Right;
        QCOMPARE(admission::RegisterResults(session.run, QStringLiteral("00:01:00")), admission::RegistrationOutcome::Registered);
        auto check = db::Connection::open(station.path(), db::OpenMode::ReadOnly);
        QCOMPARE(check->query("select count(*) from RTsecond")->value(0).toInt(), 1);
        QCOMPARE(admission::readMarker(*check, 7).toString(), stale);
    }

    // Another station holds the database's write lock for longer than the
    // waits: a message; once the lock is gone the same station goes on.
    void lockThatDoesNotClear()
    {
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db, 1);
        auto other = db::Connection::open(station.path(), db::OpenMode::ReadWrite);
        other->beginTransaction();
        const QStringList before = persons(db);
        QList<ShownMessage> shown;
        Script script;
        script.choose("Combo(4)", "Морозова Ольга").click("Cmd(0)").append(test::answer(shown));
        const Outcome o = identify(session, script);
        other->rollback();
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), 1);
        checkMessage(shown[0], {QStringLiteral("Не удалось отметить"), QStringLiteral("Повторите попытку")});
        QVERIFY(!o.result);
        QCOMPARE(persons(db), before);

        Script again;
        again.choose("Combo(4)", "Морозова Ольга").click("Cmd(0)");
        const Outcome a = identify(session, again);
        QVERIFY(a.finished);
        QVERIFY(a.result);
        QCOMPARE(test::markerOf(db, 7).toString(), test::markerOn(0));
    }
};

// No GUI application is needed, as play shows the windows through HeadlessModalShower.
QTEST_GUILESS_MAIN(TestAdmissionFailures)
#include "tst_admission_failures.moc"
