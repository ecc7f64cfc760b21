// orbita-sim end to end: whole runs of the demo tests from the library to
// the result panel, one per selection mode and control mode, each to its
// grade; the answer lines of every item family given explicitly, checked
// against what the window recorded; the README's example; scripts that fail
// name their line in the JSON and keep what was played.
#include "app/sim_run.h"
#include "db/database.h"
#include "startup/station_state.h"
#include "demo/generator.h"
#include "engine/result_panel.h"
#include "sim_fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using orbita::test::demoDay;
using orbita::test::demoNow;
using orbita::test::identify;
using orbita::test::login;
using orbita::test::Sim;
using orbita::test::simProgram;
using orbita::test::windowNames;

namespace {

// Test 11 in self-control: twelve items, one of each kind, in the order of
// their ids (1, 5, 7, ..., 25), verdicts shown.
const QString overview = login + QStringLiteral("test 11\nchoose Lst \"Само - контроль\"\nclick Cmd(0)\n");

QString markers(const QJsonObject &json)
{
    QString out;
    for (const QJsonValue &row : json.value(QStringLiteral("RunList")).toArray()) {
        const QString r = row.toObject().value(QStringLiteral("Result")).toString();
        out += r.isEmpty() ? QStringLiteral("-") : r;
    }
    return out;
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &s : v.toArray())
        out.append(s.toString());
    return out;
}

// The captions of a recorded window's controls by name.
QHash<QString, QString> captionsOf(const QJsonObject &window)
{
    QHash<QString, QString> out;
    for (const QJsonValue &c : window.value(QStringLiteral("controls")).toArray()) {
        const QJsonObject o = c.toObject();
        out.insert(o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("caption")).toString());
    }
    return out;
}

}  // namespace

class TestOrbitaSim : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int runs_ = 0;

    // Runs orbita-sim on fresh demo databases (a run leaves its examinee
    // marked as in testing, so runs must not share them).
    Sim sim(const QString &script, QStringList extra = {}, bool viaStdin = false,
            const std::function<void(const orbita::demo::DemoFiles &)> &prepare = {})
    {
        const QString folder = dir_.filePath(QStringLiteral("run%1").arg(++runs_));
        const orbita::demo::DemoFiles demo = orbita::demo::writeDemoDatabases(folder, demoDay);
        if (prepare)
            prepare(demo);
        QStringList args{QStringLiteral("--journal"), demo.journal, QStringLiteral("--now"), demoNow};
        args += extra;
        if (viaStdin) {
            args << QStringLiteral("-");
        } else {
            const QString path = QDir(folder).filePath(QStringLiteral("run.script"));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(path));
            f.write(script.toUtf8());
            args << path;
        }
        return orbita::test::runOrbitaSim(args, viaStdin ? script.toUtf8() : QByteArray());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QFile::exists(simProgram));
    }

    // From the tree to the result panel: the windows on the way, the
    // control and selection modes, every item's marker, RunResult and the
    // panel's captions (index=caption).
    void wholeRuns_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<int>("controlMode");
        QTest::addColumn<int>("selectionMode");
        QTest::addColumn<QString>("markers");
        QTest::addColumn<QStringList>("runResult");
        QTest::addColumn<QStringList>("itogi");

        const QString leave = QStringLiteral("click CmdRezultTesting(0)\n");
        const QStringList overviewWindows{"BasedWindow", "St_FirstW", "ST_frm01", "ORB_Test"};
        QTest::newRow("ordered by mera1, self-control, all right")
            << overview + "answer all right\n" + leave << overviewWindows << 3 << 1 << QString(12, 'V')
            << QStringList{"Зачет", "5", "отлично", "100"}
            << QStringList{"0=Самоконтроль", "9=12", "11=12", "13=5 [ отлично ]", "19=0", "20=100 из 100", "21=Зачет"};
        QTest::newRow("ordered by mera1, self-control, all wrong")
            << overview + "answer all wrong\n" + leave << overviewWindows << 3 << 1 << QString(12, 'N')
            << QStringList{"Незачет", "2", "неудовлетворительно", "0"}
            << QStringList{"11=0", "13=2 [ неудовлетворительно ]", "19=12", "20=0 из 100", "21=Незачет"};
        QTest::newRow("ordered by measure, soft control")
            << login + "test 15\nchoose Lst #0\nclick Cmd(0)\nanswer all right\n" + leave << overviewWindows << 2 << 2
            << QString(8, 'V') << QStringList{"Зачет", "5", "отлично", "100"}
            << QStringList{"9=8", "11=8", "19=0", "21=Зачет"};
        QTest::newRow("random, hard control after identification")
            << login + "test 12\n" + identify + "answer all right\n" + leave
            << QStringList{"BasedWindow", "St_FirstW", "ST_frm06", "ORB_Test"} << 1 << 3 << QString(11, 'V')
            << QStringList{"Зачет", "5", "отлично", "100"} << QStringList{"9=11", "11=11", "13=5 [ отлично ]", "21=Зачет"};
        // Adaptive from the top level: five right answers settle it; the
        // blank scale is the built-in one whose top grade is "олично".
        QTest::newRow("adaptive from the top, all right")
            << login + "test 13\nanswer all right\n" + leave << QStringList{"BasedWindow", "St_FirstW", "ORB_Test"} << 2
            << 4 << QStringLiteral("VVVVV-") << QStringList{"Зачет", "5", "олично", "100"}
            << QStringList{"9=5", "11=5", "13=5 [ олично ]", "20=100 из 100"};
        // Every wrong answer drops a level: three levels, three items.
        QTest::newRow("adaptive from the top, all wrong")
            << login + "test 13\nanswer all wrong\n" + leave << QStringList{"BasedWindow", "St_FirstW", "ORB_Test"} << 2
            << 4 << QStringLiteral("N-----N------N-----") << QStringList{"Незачет", "2", "неудовлетворительно", "0"}
            << QStringList{"9=3", "11=0", "19=3", "20=0 из 100"};
        QTest::newRow("declared level, conditions and level windows")
            << login + "test 14\nclick CmdDalee\nclick Option1(1)\nclick Command1(1)\nanswer all right\n" + leave
            << QStringList{"BasedWindow", "St_FirstW", "ORB_Info", "ORB_LeveL", "ORB_Test"} << 3 << 5
            << QStringLiteral("VVV----") << QStringList{"Зачет", "5", "отлично", "100"}
            << QStringList{"9=3", "11=3", "19=0", "20=100 из 100", "21=Зачет"};
        // Items 2 (the empty answer is right), 3 (a prefix) and 25 (a
        // matching item with an entry that is nobody's pair) on the way.
        QTest::newRow("coded bank by measure, hard control")
            << login + "test 25\n" + identify + "answer all right\n" + leave
            << QStringList{"BasedWindow", "St_FirstW", "ST_frm06", "ORB_Test"} << 1 << 2 << QString(10, 'V')
            << QStringList{"Зачет", "5", "сдано с отличием", "100"} << QStringList{"9=10", "11=10", "19=0", "20=100 из 100"};
        QTest::newRow("coded bank, ordered, self-control")
            << login + "test 21\nchoose Lst \"Само - контроль\"\nclick Cmd(0)\nanswer all right\n" + leave
            << overviewWindows << 3 << 1 << QString(12, 'V') << QStringList{"Зачет", "5", "отлично", "100"}
            << QStringList{"11=12", "13=5 [ отлично ]", "21=Зачет"};
    }
    void wholeRuns()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, windows);
        QFETCH(int, controlMode);
        QFETCH(int, selectionMode);
        QFETCH(QString, markers);
        QFETCH(QStringList, runResult);
        QFETCH(QStringList, itogi);
        const Sim r = sim(script);
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors + QJsonDocument(r.json).toJson()));
        QVERIFY(r.json.value(QStringLiteral("ok")).toBool());
        QCOMPARE(windowNames(r.json), windows);
        QCOMPARE(r.json.value(QStringLiteral("ControlMode")).toInt(), controlMode);
        QCOMPARE(r.json.value(QStringLiteral("SelectionMode")).toInt(), selectionMode);
        QCOMPARE(::markers(r.json), markers);
        QCOMPARE(strings(r.json.value(QStringLiteral("RunResult"))), runResult);
        const QStringList panel = strings(r.json.value(QStringLiteral("LblItogi")));
        QCOMPARE(panel.size(), orbita::engine::ItogiCount);
        for (const QString &check : itogi) {
            const int i = check.section(QLatin1Char('='), 0, 0).toInt();
            QCOMPARE(panel.at(i), check.section(QLatin1Char('='), 1));
        }
        // Every RunList row carries its eight columns.
        const QJsonObject row = r.json.value(QStringLiteral("RunList")).toArray().first().toObject();
        for (const char *column : {"Id", "Decisive", "Mera1", "Measure", "Result", "Shown", "Done", "Level"})
            QVERIFY2(row.contains(QLatin1String(column)), column);
        const QJsonObject rows = r.json.value(QStringLiteral("rowsWritten")).toObject();
        QVERIFY(rows.contains(QStringLiteral("RTfirst")) && rows.contains(QStringLiteral("RTsecond")));
    }

    // Runs on altered demo databases, as a bank author would try them.
    static void alter(const QString &database, const QString &statement)
    {
        auto c = orbita::db::Connection::open(database, orbita::db::OpenMode::ReadWrite);
        QVERIFY(c->execute(statement) > 0);
        c->close();
    }

    // Test 13 (adaptive from the top, time per item) with two items left at
    // level 2: the wrong answer at level 3 steps down, message 31 says the
    // level has too few items, and the run goes on at level 1; the judged
    // item keeps its "N".
    void stepDownPastALevelOfTooFewItems()
    {
        const Sim r = sim(login + QStringLiteral("test 13\nanswer wrong\nclick CmdTest(2)\nrecord\nclick ok\n"
                                                 "record\nanswer all wrong\nclick CmdRezultTesting(0)\n"),
                          {}, false, [](const orbita::demo::DemoFiles &demo) {
                              alter(demo.plainBank, QStringLiteral("UPDATE TestZad SET mera2=0.1 WHERE idtz IN (3, 19, 23, 7)"));
                          });
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors + QJsonDocument(r.json).toJson()));
        const QJsonArray windows = r.json.value(QStringLiteral("windows")).toArray();
        // The message, then the testing window with an item of level 1.
        const QJsonObject message = windows.at(windows.size() - 2).toObject();
        QCOMPARE(message.value(QStringLiteral("name")).toString(), QStringLiteral("ORB_ErrS"));
        QVERIFY(QJsonDocument(message).toJson().contains("Недостаточное количество тестовых заданий"));
        QCOMPARE(windows.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("ORB_Test"));
        QStringList shownLevels, markersShown;
        for (const QJsonValue &v : r.json.value(QStringLiteral("RunList")).toArray()) {
            const QJsonObject row = v.toObject();
            if (row.value(QStringLiteral("Shown")).toInt() > 0) {
                shownLevels << QString::number(row.value(QStringLiteral("Level")).toInt());
                markersShown << row.value(QStringLiteral("Result")).toString();
            }
        }
        QCOMPARE(shownLevels, (QStringList{"3", "1"}));
        QCOMPARE(markersShown, (QStringList{"N", "N"}));
        QCOMPARE(strings(r.json.value(QStringLiteral("LblItogi"))).at(9), QStringLiteral("2"));
    }

    // Test 12 (one limit of 15 minutes for the whole test) started at 23:58:
    // the run goes on past midnight and ends when the 15 minutes are up.
    void wholeTestLimitAcrossMidnight()
    {
        const Sim r = sim(login + QStringLiteral("test 12\n") + identify +
                              QStringLiteral("wait 5s\nanswer right\nwait 15min\nclick CmdRezultTesting(0)\n"),
                          {QStringLiteral("--now"), QStringLiteral("2026-03-05 23:58:00")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors + QJsonDocument(r.json).toJson()));
        const QStringList panel = strings(r.json.value(QStringLiteral("LblItogi")));
        QCOMPARE(panel.at(5), QStringLiteral("00:15:00"));
        QCOMPARE(panel.at(7), QStringLiteral("23:58:00\r00:13:00"));
        QCOMPARE(panel.at(11), QStringLiteral("1"));
    }

    // Scoring method 3 in the adaptive test 13: the weights of the items
    // presented make the share, so all right is 100.
    void weightedScoringInAnAdaptiveTest()
    {
        const Sim r = sim(login + QStringLiteral("test 13\nanswer all right\nclick CmdRezultTesting(0)\n"), {}, false,
                          [](const orbita::demo::DemoFiles &demo) {
                              alter(demo.plainBank, QStringLiteral("UPDATE Regim SET ScoringMethod=3 WHERE idTest=13"));
                          });
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors + QJsonDocument(r.json).toJson()));
        QCOMPARE(strings(r.json.value(QStringLiteral("RunResult"))), (QStringList{"Зачет", "5", "олично", "100"}));
    }

    // An item of kind 0 (no kind) belongs to no family: the simulator says
    // it takes no answer rather than typing into a field that is not shown.
    void itemOfNoKindTakesNoAnswer()
    {
        const Sim r = sim(overview + QStringLiteral("answer right\n"), {}, false,
                          [](const orbita::demo::DemoFiles &demo) {
                              alter(demo.plainBank, QStringLiteral("UPDATE TestZad SET TypeTZ=0 WHERE idtz=1"));
                          });
        QCOMPARE(r.exitCode, 1);
        const QString error = r.json.value(QStringLiteral("error")).toString();
        QVERIFY2(error.startsWith(QStringLiteral("line 6")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("item 1 is of kind 0, which takes no answer")), qPrintable(error));
    }

    // A test that allows no control mode starts nothing, even after a run
    // in another mode.
    void noControlModeStartsNothing()
    {
        const Sim r = sim(login + QStringLiteral("test 13\nanswer all right\nclick CmdRezultTesting(0)\ntest 11\nrecord\n"),
                          {}, false, [](const orbita::demo::DemoFiles &demo) {
                              alter(demo.plainBank, QStringLiteral("UPDATE Regim SET FormaControl='000' WHERE idTest=11"));
                          });
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors + QJsonDocument(r.json).toJson()));
        QCOMPARE(windowNames(r.json),
                 (QStringList{"BasedWindow", "St_FirstW", "ORB_Test", "St_FirstW"}));
        QCOMPARE(r.json.value(QStringLiteral("ControlMode")).toInt(), 0);
    }

    // The explicit answer lines of each family, by shown position: the
    // window is recorded when the item comes up, the answer is worked out
    // from what it shows, and a second run with the same seed gives it. The
    // marker, the grade and the answer kept for review must follow.
    void itemFamilies_data()
    {
        QTest::addColumn<int>("row");  // the item's RunList row in test 11
        QTest::addColumn<int>("itemId");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("family");
        for (const bool right : {true, false}) {
            const char *how = right ? "right" : "wrong";
            QTest::newRow(qPrintable(QStringLiteral("typed, %1").arg(how))) << 0 << 1 << right << "typed";
            QTest::newRow(qPrintable(QStringLiteral("choice, %1").arg(how))) << 2 << 7 << right << "choice";
            QTest::newRow(qPrintable(QStringLiteral("ordering, %1").arg(how))) << 6 << 15 << right << "order";
            QTest::newRow(qPrintable(QStringLiteral("matching, %1").arg(how))) << 9 << 21 << right << "match";
        }
    }
    void itemFamilies()
    {
        QFETCH(int, row);
        QFETCH(int, itemId);
        QFETCH(bool, right);
        QFETCH(QString, family);
        QString prefix = overview;
        for (int i = 0; i < row; ++i)
            prefix += QStringLiteral("answer right\nclick CmdTest(2)\n");

        const Sim seen = sim(prefix + QStringLiteral("record\n"));
        QVERIFY2(seen.exitCode == 0, qPrintable(seen.errors));
        const QHash<QString, QString> shown =
            captionsOf(seen.json.value(QStringLiteral("windows")).toArray().last().toObject());
        const auto text = [&](int i) { return shown.value(QStringLiteral("FieldForText(%1)").arg(i)); };
        const auto at = [&](const QString &t, int from = 0) {
            for (int i = from; i < 20; ++i) {
                if (text(i) == t)
                    return i;
            }
            return -1;
        };

        QString line;   // the explicit answer
        QString given;  // how WrongAnswers keeps it
        if (family == QLatin1String("typed")) {
            line = right ? QStringLiteral("answer typed \"москва\"") : QStringLiteral("answer typed \"Париж\"");
            given = QStringLiteral("Париж");
        } else if (family == QLatin1String("choice")) {
            // Primes among 2, 4, 7, 9, 11; marking 4 with 7 is wrong.
            const QStringList marked = right ? QStringList{"2", "7", "11"} : QStringList{"4", "7"};
            QList<int> positions;
            for (const QString &m : marked)
                positions.append(at(m) + 1);
            std::sort(positions.begin(), positions.end());
            line = QStringLiteral("answer choice");
            for (int p : positions)
                line += QStringLiteral(" %1").arg(p);
            for (int i = 0; i < 5; ++i)
                given += (marked.contains(text(i)) ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char('#');
        } else if (family == QLatin1String("order")) {
            QStringList planets{"Меркурий", "Венера", "Земля", "Марс", "Юпитер"};
            if (!right)
                planets.swapItemsAt(0, 1);
            line = QStringLiteral("answer order");
            for (int i = 0; i < 5; ++i) {
                const QString number = QString::number(planets.indexOf(text(i)) + 1);
                line += QLatin1Char(' ') + number;
                given += number + QLatin1Char('#');
            }
        } else {
            const QHash<QString, QString> capitals{
                {"Россия", "Москва"}, {"Франция", "Париж"}, {"Германия", "Берлин"}, {"Италия", "Рим"}};
            QStringList left, rights(4);
            line = QStringLiteral("answer match");
            QStringList numbers(8);
            for (int i = 0; i < 4; ++i) {
                QString capital = capitals.value(text(i));
                if (!right && i < 2)
                    capital = capitals.value(text(1 - i));  // the first two swap their capitals
                const int r = at(capital, 4) - 4;
                line += QStringLiteral(" %1=%2").arg(i + 1).arg(r + 1);
                // The left column carries the numbers 1..4 as shown.
                numbers[i] = QString::number(i + 1);
                numbers[4 + r] = QString::number(i + 1);
            }
            for (const QString &n : numbers)
                given += n + QLatin1Char('#');
        }

        const Sim r = sim(prefix + line + QStringLiteral("\nclick CmdTest(2)\nanswer all right\nclick CmdRezultTesting(0)\n"));
        QVERIFY2(r.exitCode == 0, qPrintable(line + QLatin1Char('\n') + r.errors));
        QString expected(12, 'V');
        if (!right)
            expected[row] = 'N';
        QCOMPARE(::markers(r.json), expected);
        const QJsonArray list = r.json.value(QStringLiteral("RunList")).toArray();
        QCOMPARE(list.at(row).toObject().value(QStringLiteral("Id")).toInt(), itemId);
        const QStringList panel = strings(r.json.value(QStringLiteral("LblItogi")));
        QCOMPARE(panel.value(11), right ? QStringLiteral("12") : QStringLiteral("11"));
        QCOMPARE(panel.value(19), right ? QStringLiteral("0") : QStringLiteral("1"));
        const QJsonArray wrong = r.json.value(QStringLiteral("WrongAnswers")).toArray();
        QCOMPARE(wrong.size(), 1);
        const QStringList wrongRow = strings(wrong.first());
        if (right) {
            QCOMPARE(wrongRow.value(0), QString());
        } else {
            QCOMPARE(wrongRow.value(0), QString::number(itemId));
            QCOMPARE(wrongRow.value(3), given);
        }
    }

    // "Регистрация" in soft control asks who the examinee is: identified,
    // the testing window closes; cancelled, the result panel comes back.
    // "Регистрация" in soft control: the panel stays with the outcome until
    // "Выход"; the examinee identified for it is forgotten with the run, so
    // that the next person's self-control run is anonymous ("Совет").
    void registrationInSoftControl_data()
    {
        QTest::addColumn<QString>("identification");
        QTest::addColumn<QString>("line");  // LblRegistration on the panel, "" hidden
        QTest::newRow("identified") << identify << "Результаты зарегистрированы.";
        QTest::newRow("cancelled") << "click Cmd(1)\n" << "";
    }
    void registrationInSoftControl()
    {
        QFETCH(QString, identification);
        QFETCH(QString, line);
        const Sim r = sim(login + "test 13\nanswer all right\nclick CmdRezultTesting(2)\n" + identification +
                          "record\nclick CmdRezultTesting(0)\n" + overview.mid(login.size()) + "record\n" +
                          "answer all right\nclick CmdRezultTesting(0)\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors + r.json.value(QStringLiteral("error")).toString()));
        const QStringList names = windowNames(r.json);
        QCOMPARE(names.mid(0, 5), (QStringList{"BasedWindow", "St_FirstW", "ORB_Test", "ST_frm06", "ORB_Test"}));
        const QJsonArray windows = r.json.value(QStringLiteral("windows")).toArray();
        const QHash<QString, QString> panel = captionsOf(windows[4].toObject());
        QVERIFY(panel.contains(QStringLiteral("PctRezultTesting")));
        QCOMPARE(panel.value(QStringLiteral("LblRegistration")), line);
        const QString next = windows.last().toObject().value(QStringLiteral("caption")).toString();
        QVERIFY2(next.startsWith(QStringLiteral("ОРБ Совет. Обзор")), qPrintable(next));
    }

    // The answer rules during the run, then the review of every item
    // answered wrongly, paged through from the result panel: the counter
    // after the base caption, and the right answers only in self-control.
    void reviewOfWrongAnswers_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("self");
        QTest::newRow("self-control") << "#0" << true;
        QTest::newRow("soft control") << "#1" << false;
    }
    void reviewOfWrongAnswers()
    {
        QFETCH(QString, mode);
        QFETCH(bool, self);
        QString script = login + "test 11\nchoose Lst " + mode + "\nclick Cmd(0)\n" +
                         "click Knopka(0)\nrecord\nclose\nanswer all wrong\nclick CmdRezultTesting(1)\nrecord\n";
        for (int k = 1; k < 12; ++k)
            script += "click CmdTest(1)\nrecord\n";
        script += "click CmdTest(0)\nrecord\nclick CmdTest(3)\nclick CmdRezultTesting(0)\n";
        const Sim r = sim(script);
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors + r.json.value(QStringLiteral("error")).toString()));
        QJsonArray reviews;
        QJsonObject help;
        for (const QJsonValue &w : r.json.value(QStringLiteral("windows")).toArray()) {
            const QJsonObject o = w.toObject();
            if (o.contains(QStringLiteral("review")))
                reviews.append(o);
            if (o.value(QStringLiteral("caption")).toString() == QStringLiteral("Правила ввода ответов"))
                help = o;
        }
        QCOMPARE(captionsOf(help).value(QStringLiteral("Label1(0)")), QStringLiteral("Напишите ответ"));
        // The first showing, the twelve rows, and one step back.
        QCOMPARE(reviews.size(), 14);
        const QString base = QStringLiteral("Орбита  ПРОСМОТР ЗАДАНИЙ С НЕВЕРНЫМИ ОТВЕТАМИ  ");
        for (int k = 1; k <= 12; ++k)
            QCOMPARE(reviews[k].toObject().value(QStringLiteral("caption")).toString(),
                     base + QStringLiteral("[ %1 из 12 ]").arg(k));
        QCOMPARE(reviews[13].toObject().value(QStringLiteral("caption")).toString(), base + QStringLiteral("[ 11 из 12 ]"));
        int signs = 0, rightNumbers = 0;
        for (const QJsonValue &w : reviews) {
            const QJsonObject review = w.toObject().value(QStringLiteral("review")).toObject();
            signs += int(review.value(QStringLiteral("signs")).toArray().size());
            for (const QJsonValue &c : review.value(QStringLiteral("circles")).toArray())
                rightNumbers += c.toObject().contains(QStringLiteral("TrueNom")) ? 1 : 0;
        }
        QCOMPARE(signs > 0, self);
        QCOMPARE(rightNumbers > 0, self);
    }

    // The same seed draws the same random run; another seed another one.
    void seedRepeatsTheDraws()
    {
        const QString script = login + QStringLiteral("test 12\n") + identify + QStringLiteral("record\n");
        const auto order = [&](const QString &seed) {
            const Sim r = sim(script, {QStringLiteral("--seed"), seed});
            QStringList ids;
            for (const QJsonValue &row : r.json.value(QStringLiteral("RunList")).toArray())
                ids.append(QString::number(row.toObject().value(QStringLiteral("Id")).toInt()));
            return ids.join(QLatin1Char(' '));
        };
        const QString first = order(QStringLiteral("7"));
        QCOMPARE(first.count(QLatin1Char(' ')), 10);
        QCOMPARE(order(QStringLiteral("7")), first);
        QVERIFY(order(QStringLiteral("8")) != first);
    }

    // A script that cannot be played: exit 1, "error" naming the line, and
    // what was played up to it still reported.
    void scriptErrors_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("markers");  // the run so far
        QTest::newRow("unknown control") << login + "click cmdNone\n" << 3 << "cmdNone" << "";
        QTest::newRow("unreadable line") << login + "# a comment\n\nfrobnicate now\n" << 5 << "frobnicate" << "";
        QTest::newRow("answer without a test") << login + "answer right\n" << 3 << "testing window" << "";
        QTest::newRow("test not in today's library") << login + "test 99\n" << 3 << "no test 99" << "";
        QTest::newRow("answer of another family")
            << overview + "answer choice 1\n" << 6 << "does not fit item 1" << "";
        QTest::newRow("option that is not there")
            << overview + "answer right\nclick CmdTest(2)\nanswer right\nclick CmdTest(2)\nanswer choice 9\n" << 10
            << "no option 9" << "VV";
        QTest::newRow("numbers of an ordering not 1 to n") << overview + "answer order 1 1\n" << 6 << "each once" << "";
        QTest::newRow("pair without its sign") << overview + "answer match 1-2\n" << 6 << "no pair" << "";
        QTest::newRow("a disabled button")
            << overview + "click CmdTest(2)\n" << 6 << "CmdTest(2) is disabled" << "";
        QTest::newRow("station closed before the end") << "click cmdCancel\nclick cmdOK\n" << 2 << "closed" << "";
    }
    void scriptErrors()
    {
        QFETCH(QString, script);
        QFETCH(int, line);
        QFETCH(QString, message);
        QFETCH(QString, markers);
        const Sim r = sim(script);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.json.value(QStringLiteral("ok")).toBool(true));
        const QString error = r.json.value(QStringLiteral("error")).toString();
        QVERIFY2(error.startsWith(QStringLiteral("line %1").arg(line)), qPrintable(error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(r.json.value(QStringLiteral("errorLine")).toInt(), line);
        QVERIFY2(r.errors.contains(QStringLiteral("line %1").arg(line)), qPrintable(r.errors));
        if (!markers.isEmpty())
            QCOMPARE(::markers(r.json).left(markers.size()), markers);
    }

    // The password is reported as as many "*" in what was played, in a
    // record of the login window, and in the error and on standard error when
    // the line that types it fails (here one window too late).
    void secretsStayOutOfTheReport()
    {
        const Sim r = sim(QStringLiteral("focus txtPassword\npress Z\nretype txtPassword \"demo\"\nrecord\n"
                                         "click cmdOK\ntype txtPassword \"tajna\"\n"));
        QCOMPARE(r.exitCode, 1);
        const QString error = r.json.value(QStringLiteral("error")).toString();
        QVERIFY2(error.startsWith(QStringLiteral("line 6 (type txtPassword \"*****\")")), qPrintable(error));
        const QStringList played = strings(r.json.value(QStringLiteral("played")));
        QVERIFY2(played.contains(QStringLiteral("BasedWindow: retype txtPassword \"****\"")),
                 qPrintable(played.join(QLatin1Char('\n'))));
        // A key pressed into the password box is masked as well.
        QVERIFY2(played.contains(QStringLiteral("BasedWindow: press *")), qPrintable(played.join(QLatin1Char('\n'))));
        QStringList recorded;
        for (const QJsonValue &window : r.json.value(QStringLiteral("windows")).toArray())
            for (const QJsonValue &c : window.toObject().value(QStringLiteral("controls")).toArray())
                if (c.toObject().value(QStringLiteral("name")).toString() == QLatin1String("txtPassword"))
                    recorded << c.toObject().value(QStringLiteral("text")).toString();
        QVERIFY2(recorded.contains(QStringLiteral("****")), qPrintable(recorded.join(QLatin1Char('|'))));
        QVERIFY2(!recorded.contains(QStringLiteral("demo")), qPrintable(recorded.join(QLatin1Char('|'))));
        for (const QString &report : {error, played.join(QLatin1Char('\n')), r.errors}) {
            QVERIFY2(!report.contains(QLatin1String("\"demo\"")), qPrintable(report));
            QVERIFY2(!report.contains(QLatin1String("tajna")), qPrintable(report));
            QVERIFY2(!report.contains(QLatin1String("press Z")), qPrintable(report));
        }
    }

    // A bank that fails under the test start: the data-access message, and
    // the main window goes on to a test of another bank.
    void bankFailingAtTheStart()
    {
        const Sim r = sim(login + QStringLiteral("test 11\nclick cmdButton(0)\ntest 21\nrecord\n"), {}, false,
                          [](const orbita::demo::DemoFiles &demo) {
                              auto c = orbita::db::Connection::open(demo.plainBank, orbita::db::OpenMode::ReadWrite);
                              c->execute(QStringLiteral("DROP TABLE Regim"));
                              c->close();
                          });
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
        QCOMPARE(windowNames(r.json), (QStringList{"BasedWindow", "St_FirstW", "MessageBox", "ST_frm01", "ST_frm01"}));
        const QJsonObject box = r.json.value(QStringLiteral("windows")).toArray().at(2).toObject();
        QVERIFY2(box.value(QStringLiteral("prompt")).toString().contains(QStringLiteral("Regim")),
                 qPrintable(box.value(QStringLiteral("prompt")).toString()));
        QCOMPARE(r.json.value(QStringLiteral("RunList")).toArray().size(), 0);
    }

    // The rows a run adds to the result tables are reported, and only those:
    // the demo's earlier results stay out. Registration is played here by
    // code in the place of the result screen's.
    void rowsWrittenByTheRun()
    {
        const QString folder = dir_.filePath(QStringLiteral("rows"));
        const orbita::demo::DemoFiles demo = orbita::demo::writeDemoDatabases(folder, demoDay);
        std::vector<orbita::app::SimLine> lines =
            orbita::app::parseSimScript(overview + QStringLiteral("answer all right\n"));
        orbita::app::SimLine registration;
        registration.line = 99;
        registration.text = QStringLiteral("(registration)");
        registration.action.type = orbita::forms::Action::Call;
        registration.action.call = [](orbita::forms::Form &) {
            auto &sys = *orbita::startup::station().SysDb;
            sys.execute(QStringLiteral("INSERT INTO RTfirst (idNTZ, idTest, idST, timeTest, ocenka) VALUES (?, ?, ?, ?, ?)"),
                        {1, 11, 7, QStringLiteral("00:01:00"), QStringLiteral("5")});
            const qint64 ns = sys.lastInsertId();
            for (int i = 1; i <= 2; ++i)
                sys.execute(QStringLiteral("INSERT INTO RTsecond (ns, nomer, idtz, rez) VALUES (?, ?, ?, ?)"),
                            {ns, i, i, QStringLiteral("V")});
        };
        lines.push_back(registration);
        orbita::app::SimOptions options;
        options.journal = demo.journal;
        options.now = QDateTime(demoDay, QTime(10, 0));
        options.recordWindows = false;
        const orbita::app::SimOutcome r = orbita::app::runSimulation(lines, options);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QJsonObject rows = r.report.value(QStringLiteral("rowsWritten")).toObject();
        const QJsonArray first = rows.value(QStringLiteral("RTfirst")).toArray();
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0).toObject().value(QStringLiteral("idTest")).toInt(), 11);
        QCOMPARE(first.at(0).toObject().value(QStringLiteral("ocenka")).toString(), QStringLiteral("5"));
        const QJsonArray second = rows.value(QStringLiteral("RTsecond")).toArray();
        QCOMPARE(second.size(), 2);
        for (const QJsonValue &row : second)
            QCOMPARE(row.toObject().value(QStringLiteral("ns")), first.at(0).toObject().value(QStringLiteral("ns")));
    }

    void commandLineErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no journal") << QStringList{"-"} << "--journal";
        QTest::newRow("journal missing") << QStringList{"--journal", "/nonexistent/j.adm", "-"} << "does not exist";
        QTest::newRow("time not in the pattern") << QStringList{"--journal", "j.adm", "--now", "5.3.2026", "-"} << "--now";
        QTest::newRow("seed not a number") << QStringList{"--journal", "j.adm", "--seed", "x", "-"} << "--seed";
        QTest::newRow("script file missing") << QStringList{"--journal", "j.adm", "/nonexistent/run.script"}
                                             << "cannot read";
    }
    void commandLineErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // "j.adm" stands for a journal that is there.
        const QString journal = dir_.filePath(QStringLiteral("j.adm"));
        QFile(journal).open(QIODevice::WriteOnly);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^j\\.adm$")), journal);
        const Sim r = orbita::test::runOrbitaSim(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.errors.contains(message), qPrintable(r.errors));
    }

    // The README's example, read from the README and fed on stdin.
    void readmeExample()
    {
        QFile readme(QStringLiteral(ORBITA_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        static const QRegularExpression block(QStringLiteral("```orbita-sim\\n(.*?)```"),
                                              QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = block.match(text);
        QVERIFY2(m.hasMatch(), "the README has no ```orbita-sim block");
        const Sim r = sim(m.captured(1), {}, true);
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
        QCOMPARE(strings(r.json.value(QStringLiteral("RunResult"))), (QStringList{"Зачет", "5", "отлично", "100"}));
        QCOMPARE(::markers(r.json), QString(12, 'V'));
        // The other examples play to their end.
        for (auto it = block.globalMatch(text, m.capturedEnd()); it.hasNext();) {
            const Sim other = sim(it.next().captured(1), {}, true);
            QVERIFY2(other.exitCode == 0, qPrintable(other.errors));
        }
    }
};

QTEST_MAIN(TestOrbitaSim)
#include "tst_orbita_sim.moc"
