// The identification window ST_frm06 and IdentifyExaminee, headless: the
// boxes by the library's number of levels, choosing groups, namesakes,
// access codes, in-testing markers, the retake question and the marker.
#include "admission/in_testing.h"
#include "admission/st_forst.h"
#include "admission/st_frm06.h"
#include "admission_fixtures.h"
#include "demo/generator.h"
#include "engine/run_state.h"
#include "engine/testing_session.h"
#include "forms/screen.h"
#include "message_log.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using admission::ST_frm06;
using test::ShownMessage;
using test::idw;

namespace {

const QString CR = QStringLiteral("\r");

// The state of the four boxes: "visible/enabled/top/selection/items".
QString boxState(const Form &f, int i)
{
    // An example: "shown on 360 -1 [Гуманитарный|Физмат]" is a visible, enabled box at 360 twips
    // with nothing selected and two items. One string for each box lets a single comparison cover
    // all of this and show every difference at once.
    const auto &b = idw(f).box(i);
    QStringList items;
    for (const ListItem &it : b.items())
        items << it.text;
    // The item texts are put in last, so a percent sign in a name could not be mistaken for a
    // placeholder still to be filled.
    return QStringLiteral("%1 %2 %3 %4 [%5]")
        .arg(b.visible() ? "shown" : "hidden", b.enabled() ? "on" : "off")
        .arg(b.top())
        .arg(b.listIndex())
        .arg(items.join(QLatin1Char('|')));
}

Script lookAt(QStringList &states)
{
    // Records five strings: indexes 0 to 3 are boxes 1 to 4, and index 4 is the state of "Далее".
    // The tests cut parts out with mid() by these indexes. The list is filled only while the
    // script runs, so it must outlive the run.
    return Script().call(
        [&states](Form &f) {
            // Cleared first, so the list holds just the latest look if the step runs more than
            // once.
            states.clear();
            for (int i = 1; i <= 4; ++i)
                states << boxState(f, i);
            states << QStringLiteral("Далее %1").arg(idw(f).command(ST_frm06::Next).enabled() ? "on" : "off");
        },
        QStringLiteral("look at the boxes"));
}

// Finds a person of the standard library: faculty, course, group, name.
Script choosePerson(const QString &name, const QString &group = QStringLiteral("ФМ-11"))
{
    // The boxes have to be chosen from the top down, because each choice fills and enables the
    // next box. The faculty and course steps suit the library with four levels, where box 1 is in
    // use. For a group not named here only the group and the person are chosen.
    Script s;
    if (group == QStringLiteral("ФМ-11") || group == QStringLiteral("ФМ-12"))
        s.choose("Combo(1)", "Физмат").choose("Combo(2)", "1 курс");
    else if (group == QStringLiteral("ГФ-11"))
        s.choose("Combo(1)", "Гуманитарный").choose("Combo(2)", "1 курс");
    s.choose("Combo(3)", group).choose("Combo(4)", name);
    return s;
}

// What one identification leaves behind: the function's own result, and the id and name read from
// the station afterwards. Id 0 with an empty name means that nobody is identified. finished is set
// by test::play and tells whether the script ran to its end.
struct Outcome {
    bool result = false;
    int id = -1;
    QString fio;
    bool finished = false;
};

// Runs IdentifyExaminee with the script acting as the examinee. The id and name are read only
// after the window has gone, and are copied, so a later identification in the same test cannot
// change an outcome already taken. The caller must have a test::Station with its database ready.
Outcome identify(engine::TestingSession &session, const Script &script)
{
    Outcome o;
    test::play(script, [&] { o.result = admission::IdentifyExaminee(session.run); }, &o.finished);
    o.id = startup::station().CurrentIdST;
    o.fio = startup::station().CurrentFio;
    return o;
}

}  // namespace

// Each test sets up its own station and library, writes the examinee's actions as a script, runs
// it through identify, and checks the outcome, the messages shown and the stored markers. The
// session is shared by the rows and not reset between them, so a test that depends on a value of
// the run sets it first, as retakeQuestion does with CurrentLevel.
class TestIdentification : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a check failed
    // halfway, so a window left over from one row is not met by the next.
    void cleanup() { ST_frm06::release(); }

    // The boxes in use stand from the top down; the top one is filled.
    void boxesByNumberOfLevels_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("captions");
        // Box 4 stands at 360 twips however many levels there are. The number of levels only
        // decides whether it waits, empty and disabled, or is filled at once.
        const QString noPersons = QStringLiteral("shown off 360 -1 []");
        // Boxes in use are 675 twips apart: 360, 1035, 1710. With three levels box 2 moves up to
        // 360 and box 3 to 1035. A hidden box is expected at 360 and still counts as enabled,
        // since nobody can reach it.
        QTest::newRow("struct 4: boxes 1, 2, 3") << 4
            << QStringList{"shown on 360 -1 [Гуманитарный|Физмат]", "shown off 1035 -1 []", "shown off 1710 -1 []",
                           noPersons, "Далее off"}
            << QStringList{"Факультет", "Курс", "Группа", "Фамилия"};
        // "1 курс" is listed twice on purpose: with no faculty box above, the courses of both
        // faculties appear together, and each faculty has a first course.
        QTest::newRow("struct 3: boxes 2 and 3, moved up") << 3
            << QStringList{"hidden on 360 -1 []", "shown on 360 -1 [1 курс|1 курс|2 курс]", "shown off 1035 -1 []",
                           noPersons, "Далее off"}
            << QStringList{"", "Курс", "Группа", "Фамилия"};
        QTest::newRow("struct 2: box 3 at the top") << 2
            << QStringList{"hidden on 360 -1 []", "hidden on 360 -1 []", "shown on 360 -1 [ГФ-11|ФМ-11|ФМ-12|ФМ-21]",
                           noPersons, "Далее off"}
            << QStringList{"", "", "Группа", "Фамилия"};
        // With no groups to choose from, the person box holds everybody, including the namesakes,
        // and is enabled from the start. "Далее" still waits for a choice.
        QTest::newRow("struct 1: the person box only, every person") << 1
            << QStringList{"hidden on 360 -1 []", "hidden on 360 -1 []", "hidden on 360 -1 []",
                           "shown on 360 -1 [Иванов Иван|Иванов Иван(02.11.2004)|Кузнецова Мария|Морозова Ольга|"
                           "Петрова Анна|Сидоров Пётр|Яковлев Олег]",
                           "Далее off"}
            << QStringList{"", "", "", "Фамилия"};
    }
    void boxesByNumberOfLevels()
    {
        QFETCH(int, levels);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, captions);
        test::Station station;
        test::fillLibrary(station.create(), levels);
        QStringList states, shownCaptions;
        QList<double> labelTops, comboTops;
        Script script = lookAt(states);
        script.call([&](Form &f) {
            for (int i = 1; i <= 4; ++i) {
                const auto &l = idw(f).levelCaption(i);
                // A hidden caption is recorded as an empty string, so the expected lists need not
                // know what text it holds.
                shownCaptions << (l.visible() ? l.caption() : QString());
                labelTops << l.top();
                comboTops << idw(f).box(i).top();
            }
        });
        // "Отмена" ends the modal window. A script that only looks needs such a last step, or
        // IdentifyExaminee would not return.
        script.click("Cmd(1)");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(states, expected);
        QCOMPARE(shownCaptions, captions);
        // Each caption stays just above its box.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(comboTops[i] - labelTops[i], 240.0);
        QVERIFY(!o.result);
        QCOMPARE(o.id, 0);
    }

    // Choosing the same group again keeps the lists below; another one
    // refills the next box and empties and disables the rest.
    void choosingAGroupAgain_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("expected");
        // The persons of group ФМ-11, the one choosePerson takes by default. Петрова Анна is at
        // index 2, which is the selection that the rows repeating a choice expect to keep.
        const QString persons = QStringLiteral("[Иванов Иван|Иванов Иван(02.11.2004)|Петрова Анна|Сидоров Пётр|Яковлев Олег]");
        const QString faculties = QStringLiteral("shown on 360 -1 [Гуманитарный|Физмат]");
        QTest::newRow("same faculty") << "Combo(1)" << "Физмат"
            << QStringList{"shown on 360 1 [Гуманитарный|Физмат]", "shown on 1035 0 [1 курс|2 курс]",
                           "shown on 1710 0 [ФМ-11|ФМ-12]", "shown on 360 2 " + persons, "Далее on"};
        // A new faculty refills the course box and leaves it without a selection. The group box is
        // disabled and loses its selection but still holds the old items, which a new course
        // replaces, as the "other course" row shows. The person box is emptied, so "Далее" goes
        // off.
        QTest::newRow("other faculty") << "Combo(1)" << "Гуманитарный"
            << QStringList{"shown on 360 0 [Гуманитарный|Физмат]", "shown on 1035 -1 [1 курс]",
                           "shown off 1710 -1 [ФМ-11|ФМ-12]", "shown off 360 -1 []", "Далее off"};
        QTest::newRow("same course") << "Combo(2)" << "1 курс"
            << QStringList{"shown on 360 1 [Гуманитарный|Физмат]", "shown on 1035 0 [1 курс|2 курс]",
                           "shown on 1710 0 [ФМ-11|ФМ-12]", "shown on 360 2 " + persons, "Далее on"};
        QTest::newRow("other course") << "Combo(2)" << "2 курс"
            << QStringList{"shown on 360 1 [Гуманитарный|Физмат]", "shown on 1035 1 [1 курс|2 курс]",
                           "shown on 1710 -1 [ФМ-21]", "shown off 360 -1 []", "Далее off"};
        QTest::newRow("same group") << "Combo(3)" << "ФМ-11"
            << QStringList{"shown on 360 1 [Гуманитарный|Физмат]", "shown on 1035 0 [1 курс|2 курс]",
                           "shown on 1710 0 [ФМ-11|ФМ-12]", "shown on 360 2 " + persons, "Далее on"};
        // Only the person box depends on the group. It is refilled and stays enabled, but the
        // person chosen before is gone, and "Далее" is off until somebody is picked.
        QTest::newRow("other group") << "Combo(3)" << "ФМ-12"
            << QStringList{"shown on 360 1 [Гуманитарный|Физмат]", "shown on 1035 0 [1 курс|2 курс]",
                           "shown on 1710 1 [ФМ-11|ФМ-12]", "shown on 360 -1 [Кузнецова Мария]", "Далее off"};
        QTest::newRow("same person") << "Combo(4)" << "Петрова Анна"
            << QStringList{"shown on 360 1 [Гуманитарный|Физмат]", "shown on 1035 0 [1 курс|2 курс]",
                           "shown on 1710 0 [ФМ-11|ФМ-12]", "shown on 360 2 " + persons, "Далее on"};
    }
    void choosingAGroupAgain()
    {
        QFETCH(QString, box);
        QFETCH(QString, item);
        QFETCH(QStringList, expected);
        test::Station station;
        test::fillLibrary(station.create());
        QStringList states;
        Script script = choosePerson(QStringLiteral("Петрова Анна"));
        // The second choice is made in the same window, straight after a complete one, so the
        // recorded states show what it kept and what it reset.
        script.choose(ControlRef(box), item).append(lookAt(states)).click("Cmd(1)");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(states, expected);
    }

    // The boxes open one after another as the groups are chosen.
    void boxesOpenInTurn()
    {
        test::Station station;
        test::fillLibrary(station.create());
        QStringList afterFaculty, afterCourse, afterGroup;
        Script script;
        script.choose("Combo(1)", "Физмат").append(lookAt(afterFaculty));
        script.choose("Combo(2)", "2 курс").append(lookAt(afterCourse));
        script.choose("Combo(3)", "ФМ-21").append(lookAt(afterGroup));
        script.click("Cmd(1)");
        QVERIFY(identify(session, script).finished);
        // Box 1 is left out by mid(1, 4): the subject here is what each choice does to the boxes
        // below it and to the button.
        QCOMPARE(afterFaculty.mid(1, 4), (QStringList{"shown on 1035 -1 [1 курс|2 курс]", "shown off 1710 -1 []",
                                                      "shown off 360 -1 []", "Далее off"}));
        QCOMPARE(afterCourse.mid(2, 3), (QStringList{"shown on 1710 -1 [ФМ-21]", "shown off 360 -1 []", "Далее off"}));
        // ФМ-21 has no persons. Its person box opens all the same, with an empty list, and "Далее"
        // stays off because nothing can be chosen.
        QCOMPARE(afterGroup.mid(3, 2), (QStringList{"shown on 360 -1 []", "Далее off"}));
    }

    // Namesakes: the first keeps the bare name, the next ones carry the date
    // of birth; the chosen entry's text becomes CurrentFio.
    void namesakes()
    {
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db, 1);
        // The third namesake has no date of birth. He still gets the brackets, empty ones, so his
        // entry "Иванов Иван()" differs from the bare name of the first.
        test::person(db, 8, "Иванов Иван", QVariant(), QVariant(), QVariant(), 1);
        QStringList texts;
        Script script;
        script.call([&](Form &f) {
            for (const ListItem &it : idw(f).box(ST_frm06::PersonLevel).items())
                texts << it.text;
        });
        bool codeIsSecret = false;
        QString tip;
        script.call([&](Form &f) { codeIsSecret = idw(f).codeBox().isSecret(); });
        script.choose("Combo(4)", "Иванов Иван(02.11.2004)");
        // The whole entry as the box's tool tip, however narrow the box.
        script.call([&](Form &f) { tip = idw(f).box(ST_frm06::PersonLevel).toolTip(); });
        // The line feed at the end of the typed text acts as Enter in the code box. Person 2 has a
        // code, so the script could not finish without this step.
        script.click("Cmd(0)").type("Text3", "1234\n");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QVERIFY(codeIsSecret);  // reports and logs show the code as "****"
        QCOMPARE(tip, QStringLiteral("Иванов Иван(02.11.2004)"));
        QCOMPARE(texts.mid(0, 3), (QStringList{"Иванов Иван", "Иванов Иван(02.11.2004)", "Иванов Иван()"}));
        QVERIFY(o.result);
        QCOMPARE(o.id, 2);
        QCOMPARE(o.fio, QStringLiteral("Иванов Иван(02.11.2004)"));
    }

    // Access codes: compared without surrounding blanks and case; a blank or
    // wrong code gets its message and another try; Esc goes back.
    void accessCodes_data()
    {
        QTest::addColumn<QString>("person");
        // Each step becomes one script call in the test. A message has to be answered with "msg"
        // before the next step can reach the window.
        QTest::addColumn<QStringList>("steps");  // "type:TEXT" (Enter after it), "msg", "esc", "next", "cancel"
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("messages");
        const QString wrong = QStringLiteral("Неверный код доступа");
        // The line break is followed by a blank that belongs to the text; prompts are compared
        // exactly, so it must stay.
        const QString blank = QStringLiteral("Необходимо обязательно ввести") + CR + QStringLiteral(" код доступа");
        QTest::newRow("blanks and lower case stored, upper typed") << "Петрова Анна" << QStringList{"type:ABC"} << 3 << QStringList{};
        QTest::newRow("typed with blanks around") << "Петрова Анна" << QStringList{"type:  abc  "} << 3 << QStringList{};
        // Ignoring case has to work for Cyrillic letters as well: "кОД" is accepted for the stored
        // "код".
        QTest::newRow("Cyrillic code, other case") << "Яковлев Олег" << QStringList{"type:кОД"} << 5 << QStringList{};
        QTest::newRow("wrong, then right") << "Петрова Анна" << QStringList{"type:abd", "msg", "retype:abc"} << 3
                                           << QStringList{wrong};
        QTest::newRow("nothing typed") << "Петрова Анна" << QStringList{"type:", "msg", "type:abc"} << 3 << QStringList{blank};
        QTest::newRow("only blanks typed") << "Петрова Анна" << QStringList{"type:   ", "msg", "retype:abc"} << 3
                                           << QStringList{blank};
        // "kod" is written in Latin letters and does not match the Cyrillic code. "КО Д" fails
        // because only the blanks around a code are dropped, not those inside it. Two wrong tries
        // do not lock the examinee out.
        QTest::newRow("wrong twice") << "Яковлев Олег" << QStringList{"type:kod", "msg", "retype:КО Д", "msg", "retype:код"} << 5
                                     << QStringList{wrong, wrong};
        // Blanks are dropped from the stored code too. One made of blanks alone is then empty and
        // counts as no code, just like Null in the next row.
        QTest::newRow("code of blanks asks none") << "Сидоров Пётр" << QStringList{} << 4 << QStringList{};
        QTest::newRow("Null code asks none") << "Иванов Иван" << QStringList{} << 1 << QStringList{};
        QTest::newRow("Esc back to the lists, then Отмена") << "Петрова Анна" << QStringList{"esc", "cancel"} << 0
                                                            << QStringList{};
        QTest::newRow("Esc, another person, Далее") << "Петрова Анна" << QStringList{"esc", "person:Сидоров Пётр", "next"}
                                                    << 4 << QStringList{};
        // Going back with Esc keeps the chosen person, so "Далее" works again at once and asks for
        // the code anew.
        QTest::newRow("Esc, Далее again, code") << "Петрова Анна" << QStringList{"esc", "next", "type:ABC"} << 3
                                                << QStringList{};
    }
    void accessCodes()
    {
        QFETCH(QString, person);
        QFETCH(QStringList, steps);
        QFETCH(int, id);
        QFETCH(QStringList, messages);
        test::Station station;
        test::fillLibrary(station.create());
        QList<ShownMessage> shown;
        QStringList panelAfterWrong;
        Script script = choosePerson(person);
        script.click("Cmd(0)");
        for (const QString &step : steps) {
            // mid(5) drops the prefix "type:", and mid(7) does the same for "retype:" and
            // "person:". A bare "type:" sends only the Enter, which is how the row with nothing
            // typed gets its message.
            if (step.startsWith(QLatin1String("type:")))
                script.type("Text3", step.mid(5) + QLatin1Char('\n'));
            else if (step.startsWith(QLatin1String("retype:")))
                script.retype("Text3", step.mid(7) + QLatin1Char('\n'));
            else if (step == QLatin1String("msg"))
                script.append(test::answer(shown)).call([&](Form &f) {
                    // Recorded once the message is answered: code panel visible, selection panel
                    // visible, focused control. The flags are printed as 1 or 0, so the state
                    // expected below reads "1 0 Text3".
                    panelAfterWrong << QStringLiteral("%1 %2 %3")
                                           .arg(idw(f).codePanel().visible())
                                           .arg(idw(f).selectionPanel().visible())
                                           .arg(f.focused() ? f.focused()->displayName() : QString());
                });
            else if (step == QLatin1String("esc"))
                script.press("Esc").call([&](Form &f) {
                    QVERIFY(!idw(f).codePanel().visible());
                    QVERIFY(idw(f).selectionPanel().visible());
                    // The id is stored as soon as "Далее" is pressed, before the code is known to
                    // be right. The number 3 fits because every row with "esc" starts from Петрова
                    // Анна; a new row with another person would need another id.
                    QCOMPARE(int(startup::station().CurrentIdST), 3);  // kept until a new choice or Отмена
                    // Back in the person list, to choose again by keyboard.
                    QVERIFY(f.focused());
                    QCOMPARE(f.focused()->displayName(), QStringLiteral("Combo(4)"));
                });
            else if (step.startsWith(QLatin1String("person:")))
                script.choose("Combo(4)", step.mid(7));
            else if (step == QLatin1String("next"))
                script.click("Cmd(0)");
            else if (step == QLatin1String("cancel"))
                script.click("Cmd(1)");
        }
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QStringList prompts;
        for (const ShownMessage &m : shown) {
            prompts << m.prompt;
            QCOMPARE(m.title, QString());
            QCOMPARE(m.icon, msgbox::Exclamation);
            QCOMPARE(m.buttonSet, msgbox::OKOnly);
        }
        QCOMPARE(prompts, messages);
        // After a wrong code the panel stays, with the focus in the code box.
        for (const QString &p : panelAfterWrong)
            QCOMPARE(p, QStringLiteral("1 0 Text3"));
        QCOMPARE(o.id, id);
        // The result and the id must agree: true goes with a person's id, false with 0.
        QCOMPARE(o.result, id > 0);
    }

    // The typed text stays after a wrong code, for correcting it.
    // After either message the focus is back in the code box; a wrong code
    // stays there selected, so that the next typing replaces it.
    void wrongCodeKeepsTheText()
    {
        test::Station station;
        test::fillLibrary(station.create());
        QList<ShownMessage> shown;
        QString kept;
        int selected = -1;
        bool focusAfterBlank = false, focusAfterWrong = false;
        // Compares the address of the focused control with that of the code box, so another
        // control with the focus cannot pass.
        const auto inCodeBox = [](Form &f) { return f.focused() == &idw(f).codeBox(); };
        Script script = choosePerson("Петрова Анна");
        script.click("Cmd(0)").type("Text3", "\n").append(test::answer(shown));
        script.call([&](Form &f) { focusAfterBlank = inCodeBox(f); });
        script.type("Text3", "ab\n").append(test::answer(shown));
        script.call([&](Form &f) {
            kept = idw(f).codeBox().text();
            selected = idw(f).codeBox().selLength();
            focusAfterWrong = inCodeBox(f);
        });
        // Uses type and not retype on purpose. "ab" is still in the box but selected, so the new
        // text replaces it. If the selection were lost, the old letters would stay in the box and
        // the code would be wrong again.
        script.type("Text3", "abc\n");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), 2);
        QVERIFY(focusAfterBlank);
        QVERIFY(focusAfterWrong);
        QCOMPARE(kept, QStringLiteral("ab"));
        // Both characters of "ab" are selected, that is, the whole text.
        QCOMPARE(selected, 2);
        QCOMPARE(o.id, 3);
    }

    // A marker of another day is emptied when the person list is shown and
    // the person can be chosen; today's marker refuses him.
    void inTestingMarkers_data()
    {
        // The stored value passes through three stages: as set by the row, after the person list
        // is shown, and after "Далее". Only the date in a marker decides; the test name behind it
        // may be absent.
        QTest::addColumn<QVariant>("marker");
        QTest::addColumn<QVariant>("afterList");  // the stored marker once the list is shown
        QTest::addColumn<bool>("refused");
        QTest::newRow("yesterday: emptied, admitted") << QVariant(test::markerOn(-1)) << QVariant(QString()) << false;
        QTest::newRow("a year ago: emptied") << QVariant(test::markerOn(-365)) << QVariant(QString()) << false;
        // The marker is compared for the same day, not for being old, so one dated tomorrow is
        // emptied just like one of yesterday.
        QTest::newRow("tomorrow: another day, emptied") << QVariant(test::markerOn(1)) << QVariant(QString()) << false;
        QTest::newRow("not a date: emptied") << QVariant("в тесте") << QVariant(QString()) << false;
        // Blanks and Null hold no marker, so showing the list must not write to these rows: the
        // blanks stay blanks and Null stays Null.
        QTest::newRow("blanks: left alone") << QVariant("   ") << QVariant("   ") << false;
        QTest::newRow("Null: left alone") << QVariant() << QVariant() << false;
        QTest::newRow("today: refused") << QVariant(test::markerOn(0, "Химия")) << QVariant(test::markerOn(0, "Химия"))
                                        << true;
        QTest::newRow("today, no test name: refused") << QVariant(test::markerOn(0, "")) << QVariant(test::markerOn(0, ""))
                                                      << true;
    }
    void inTestingMarkers()
    {
        QFETCH(QVariant, marker);
        QFETCH(QVariant, afterList);
        QFETCH(bool, refused);
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db);
        // Person 6 is Кузнецова Мария of group ФМ-12, the only one in her list. Her marker is set
        // before the window opens.
        db.execute("update BSTLevel4 set intest=? where idst=6", {marker});
        QVariant beforeList, shownList;
        QList<ShownMessage> shown;
        Script script;
        script.choose("Combo(1)", "Физмат").choose("Combo(2)", "1 курс");
        // Read after the course but before the group is chosen. Comparing this value with the one
        // read after the group shows that the emptying happens when the person list is filled, and
        // not when the window opens.
        script.call([&](Form &) { beforeList = test::markerOf(db, 6); });
        script.choose("Combo(3)", "ФМ-12");
        script.call([&](Form &) { shownList = test::markerOf(db, 6); });
        script.choose("Combo(4)", "Кузнецова Мария").click("Cmd(0)");
        // The refusal also ends the identification: no "Отмена" follows the answer, and the script
        // must still finish.
        if (refused)
            script.append(test::answer(shown));
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(beforeList, marker);
        // Null and an empty string both give "" from toString, so nullness is compared separately.
        // Without this, a Null overwritten by an empty string would go unnoticed.
        QCOMPARE(shownList.isNull(), afterList.isNull());
        QCOMPARE(shownList.toString(), afterList.toString());
        if (refused) {
            QCOMPARE(shown.size(), 1);
            // The first word is the library's caption for the person level. Here it is "Фамилия";
            // in demoDatabase the same message begins with that library's longer caption.
            QCOMPARE(shown[0].prompt, QStringLiteral("Фамилия Кузнецова Мария") + CR +
                                          QStringLiteral("в настоящее время проходит тестирование."));
            QCOMPARE(shown[0].icon, msgbox::Critical);
            QCOMPARE(shown[0].title, forms::programTitle());
            QVERIFY(!o.result);
            QCOMPARE(o.id, 0);
            QCOMPARE(o.fio, QString());
            // A refusal leaves the marker as it was, since it belongs to the testing still going
            // on.
            QCOMPARE(test::markerOf(db, 6).toString(), marker.toString());
        } else {
            QVERIFY(shown.isEmpty());
            QVERIFY(o.result);
            QCOMPARE(o.id, 6);
            // Admission writes a new marker with today's date and the name of the test, whatever
            // was stored before. This is the marker that makes a second identification on the same
            // day refuse her.
            QCOMPARE(test::markerOf(db, 6).toString(), test::markerOn(0, "Физика"));
        }
    }

    // The refusal names the person as the list shows him, not his position
    // in the list.
    void refusalNamesThePerson()
    {
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db);
        db.execute("update BSTLevel4 set intest=? where idst=5", {test::markerOn(0)});
        QList<ShownMessage> shown;
        Script script = choosePerson("Яковлев Олег");
        // Person 5 has an access code, yet the script types none: the marker is looked at first,
        // and a person in testing is refused without being asked for the code.
        script.click("Cmd(0)").append(test::answer(shown));
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].prompt, QStringLiteral("Фамилия Яковлев Олег") + CR +
                                      QStringLiteral("в настоящее время проходит тестирование."));
        QCOMPARE(o.id, 0);
    }

    // The retake question comes for a result of today of the same test of
    // the same bank, whatever its time; not for yesterday, another bank,
    // another test or another person.
    void retakeQuestion_data()
    {
        // Bank 1, test 12 and person 3 are the values that match the run. Each row that expects no
        // question changes just one of bank, test, person or day, so every part of the condition
        // is tested on its own.
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("testId");
        QTest::addColumn<int>("personId");
        QTest::addColumn<QVariant>("when");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("button");  // the answer: 0 Yes, 1 No, -1 Enter (the default)
        QTest::addColumn<bool>("admitted");
        const QVariant today = test::day(0);
        QTest::newRow("today, Yes") << 1 << 12 << 3 << today << true << 0 << true;
        QTest::newRow("today, No") << 1 << 12 << 3 << today << true << 1 << false;
        QTest::newRow("today, Enter takes the default No") << 1 << 12 << 3 << today << true << -1 << false;
        QTest::newRow("today at 15:30, Yes") << 1 << 12 << 3 << QVariant(QDateTime(test::Today, QTime(15, 30))) << true << 0
                                             << true;
        // As a system database made by hand holds them: the date alone, or with a time.
        QTest::newRow("today as a date alone") << 1 << 12 << 3 << QVariant(test::Today.toString(Qt::ISODate)) << true
                                               << 0 << true;
        QTest::newRow("today as text with a time")
            << 1 << 12 << 3 << QVariant(test::Today.toString(Qt::ISODate) + QStringLiteral(" 08:15:00")) << true << 0
            << true;
        QTest::newRow("yesterday as a date alone")
            << 1 << 12 << 3 << QVariant(test::Today.addDays(-1).toString(Qt::ISODate)) << false << 0 << true;
        QTest::newRow("yesterday") << 1 << 12 << 3 << QVariant(test::day(-1)) << false << 0 << true;
        // The last second of yesterday marks the boundary: the calendar day counts, not the hours
        // passed since the result.
        QTest::newRow("yesterday late") << 1 << 12 << 3 << QVariant(QDateTime(test::Today.addDays(-1), QTime(23, 59, 59)))
                                        << false << 0 << true;
        QTest::newRow("tomorrow") << 1 << 12 << 3 << QVariant(test::day(1)) << false << 0 << true;
        QTest::newRow("another bank") << 2 << 12 << 3 << today << false << 0 << true;
        QTest::newRow("another test") << 1 << 11 << 3 << today << false << 0 << true;
        QTest::newRow("another person") << 1 << 12 << 1 << today << false << 0 << true;
    }
    void retakeQuestion()
    {
        QFETCH(int, bank);
        QFETCH(int, testId);
        QFETCH(int, personId);
        QFETCH(QVariant, when);
        QFETCH(bool, asked);
        QFETCH(int, button);
        QFETCH(bool, admitted);
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db);
        // The earlier result is stored before the window opens, with only the bank, test, person
        // and day taken from the row. The other values are the same throughout, so they cannot
        // explain a difference between rows.
        test::insertRow(db, "RTfirst", {QVariant(), bank, testId, personId, when, "00:10:00", true, 4, "4", "80", "хорошо"});
        // Starts from a level other than 0, so that the step inside the window and the check at
        // the end both show that the identification reset it.
        session.run.CurrentLevel = 3;
        QList<ShownMessage> shown;
        Script script = choosePerson("Петрова Анна");
        script.call([this](Form &) { QCOMPARE(session.run.CurrentLevel, 0); });
        script.click("Cmd(0)").type("Text3", "abc\n");
        // The question comes after the code has been accepted, so its answer is the last step. For
        // a row that expects no question, no answer is added, and the script has to finish without
        // one.
        if (asked)
            script.append(button < 0 ? test::answerDefault(shown) : test::answer(shown, button));
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QCOMPARE(shown.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(shown[0].prompt, QStringLiteral("Повторная попытка тестирования по данному предмету") + CR + CR +
                                          QStringLiteral("Вы действительно хотите повторить тестирование?"));
            QCOMPARE(shown[0].title, QStringLiteral("Тестирование"));
            QCOMPARE(shown[0].icon, msgbox::Critical);
            QCOMPARE(shown[0].buttonSet, msgbox::YesNo);
            QCOMPARE(shown[0].defaultResult, msgbox::No);
        }
        QCOMPARE(o.result, admitted);
        // A declined retake leaves nobody identified, so that her name goes
        // into no later run.
        QCOMPARE(o.id, admitted ? 3 : 0);
        QCOMPARE(o.fio, admitted ? QStringLiteral("Петрова Анна") : QString());
        // Declining must not mark her as in testing; otherwise her own marker would refuse her for
        // the rest of the day.
        QCOMPARE(test::markerOf(db, 3).toString(), admitted ? test::markerOn(0, "Физика") : QString());
        QCOMPARE(session.run.CurrentLevel, 0);
    }

    // The window is released after each use: the next identification
    // starts from empty boxes; nothing identified is nobody.
    void everyIdentificationStartsAfresh()
    {
        test::Station station;
        test::fillLibrary(station.create());
        Script first = choosePerson("Сидоров Пётр");
        first.click("Cmd(0)");
        QVERIFY(identify(session, first).result);
        // The first run leaves person 4 in the station. This makes the 0 and the empty name
        // checked after the cancelled second run meaningful: they had to be cleared.
        QCOMPARE(int(startup::station().CurrentIdST), 4);
        QStringList states;
        Script second = lookAt(states);
        second.click("Cmd(1)");
        const Outcome o = identify(session, second);
        // A selection of -1 in the top box shows a new window. cleanup cannot have helped here,
        // because both identifications happen within one test function.
        QCOMPARE(states.mid(0, 1), (QStringList{"shown on 360 -1 [Гуманитарный|Физмат]"}));
        QCOMPARE(o.id, 0);
        QCOMPARE(o.fio, QString());
        QVERIFY(!o.result);
    }

    // No control box: the close box does nothing; "Далее" without a person
    // does nothing either.
    void leftOnlyThroughItsButtons()
    {
        test::Station station;
        test::fillLibrary(station.create(), 1);
        bool stillOpen = false;
        Script script;
        script.call([&](Form &f) {
            QVERIFY(!f.controlBox());
            f.userClose();
            stillOpen = f.isLoaded();
        });
        script.call([](Form &f) {
            // Enabled by hand to show that the handler checks for a person.
            idw(f).command(ST_frm06::Next).setEnabled(true);
        });
        script.click("Cmd(0)");
        // The earlier value is kept in the condition, so the flag ends true only if the window
        // survived both the close box and the click on "Далее".
        script.call([&](Form &f) { stillOpen = stillOpen && f.isLoaded(); }).click("Cmd(1)");
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QVERIFY(stillOpen);
        QCOMPARE(o.id, 0);
    }

    // Esc acts as "Отмена": nobody is identified, also after a person was
    // chosen (his name is not kept either), and nobody is marked as in
    // testing.
    void escapeCancels()
    {
        test::Station station;
        auto &db = station.create();
        test::fillLibrary(db);
        // Read before the window opens, so the comparison at the end covers the whole run: neither
        // listing the group nor cancelling may have changed the marker.
        const QVariant before = test::markerOf(db, 4);
        Script script = choosePerson("Сидоров Пётр");
        script.press(keys::Escape);
        const Outcome o = identify(session, script);
        QVERIFY(o.finished);
        QVERIFY(!o.result);
        QCOMPARE(o.id, 0);
        QCOMPARE(o.fio, QString());
        QCOMPARE(test::markerOf(db, 4), before);
    }

    // The window keeps its least size; the panel fills it and the person
    // box ends 420 twips short of the right edge.
    // A name longer than the person box widens the window, centred and no
    // wider than the screen, so that the closed box shows it whole; the
    // chosen entry is the box's tool tip.
    void longNamesWidenTheWindow_data()
    {
        // whole tells whether the closed person box can show the full name. It is false only where
        // the name is wider than the screen allows.
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short names") << 0 << true;
        QTest::newRow("60 characters") << 60 << true;
        QTest::newRow("longer than the screen") << 400 << false;
    }
    void longNamesWidenTheWindow()
    {
        QFETCH(int, length);
        QFETCH(bool, whole);
        test::Station station;
        db::Connection &c = station.create();
        test::fillLibrary(c, 1);
        // The phrase has 58 characters, so eight copies give 464, enough to cut 400 from. Length 0
        // adds no person and leaves the library with its short names.
        const QString name = QStringLiteral("Длинноимённая-Константинопольская Александра Владимировна ").repeated(8).left(length);
        if (length > 0)
            test::person(c, 8, name, QDate(2005, 5, 5), QVariant(), QVariant(), 1);
        Script script;
        script.call([&](Form &f) {
            const auto &persons = idw(f).box(ST_frm06::PersonLevel);
            const TextMetrics &metrics = TextMetrics::current();
            if (length == 0) {
                QCOMPARE(f.scaleWidth(), ST_frm06::MinWidth);
                return;
            }
            QVERIFY(f.width() <= screen().width);
            // The window is centred on its final width. The lower limit of 0 keeps the left edge
            // on the screen.
            QCOMPARE(f.left(), std::max((screen().width - f.width()) / 2, 0.0));
            QCOMPARE(persons.right(), f.scaleWidth() - ST_frm06::PersonBoxMargin);
            const double needed = metrics.measure(name, persons.font()).width() + ST_frm06::ComboChrome;
            // The box needs the measured text plus its own frame and button. One twip of tolerance
            // absorbs rounding between the measured width and the window's width.
            QCOMPARE(persons.width() >= needed - 1, whole);
            if (!whole)
                QCOMPARE(f.width(), screen().width);
        });
        if (length > 0) {
            script.choose("Combo(4)", name).call([&](Form &f) {
                QCOMPARE(idw(f).box(ST_frm06::PersonLevel).toolTip(), name);
            });
        }
        script.click("Cmd(1)");
        QVERIFY(identify(session, script).finished);
    }

    void resizeRule_data()
    {
        // width and height are the inner size asked for, the other two the size with the frame,
        // which adds 120 and 450: 9000 x 6000 becomes 9120 x 6450. The least outer size is 7320 x
        // 3780, that is 7200 x 3330 inside, and each direction is limited on its own.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("outerWidth");
        QTest::addColumn<double>("outerHeight");
        QTest::newRow("large") << 9000.0 << 6000.0 << 9120.0 << 6450.0;
        QTest::newRow("too low") << 9000.0 << 2000.0 << 9120.0 << 3780.0;
        QTest::newRow("too narrow") << 5000.0 << 6000.0 << 7320.0 << 6450.0;
        QTest::newRow("too small") << 100.0 << 100.0 << 7320.0 << 3780.0;
    }
    void resizeRule()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, outerWidth);
        QFETCH(double, outerHeight);
        test::Station station;
        test::fillLibrary(station.create(), 1);
        Script script;
        script.call([&](Form &f) {
            f.userResize(width, height);
            QCOMPARE(f.width(), outerWidth);
            QCOMPARE(f.height(), outerHeight);
            const auto &panel = idw(f).selectionPanel();
            // The selection panel must cover the whole inner area, also when the request was too
            // small and the least size was used instead.
            QCOMPARE(panel.left(), 0.0);
            QCOMPARE(panel.top(), 0.0);
            QCOMPARE(panel.width(), f.scaleWidth());
            QCOMPARE(panel.height(), f.scaleHeight());
            const auto &persons = idw(f).box(ST_frm06::PersonLevel);
            // Written as a number, not as PersonBoxMargin, so a change of that constant is noticed
            // here.
            QCOMPARE(persons.right(), f.scaleWidth() - 420);
            // The code panel stays inside the window.
            const auto &code = idw(f).codePanel();
            QVERIFY(code.left() >= 0 && code.top() >= 0);
        });
        script.click("Cmd(1)");
        QVERIFY(identify(session, script).finished);
    }

    // The demo system database: struct 4 with its captions, namesakes, the
    // stale marker of yesterday emptied, the examinee in testing today
    // refused, the code "demo" typed in capitals, and the result of today
    // for test 12 asking before the second attempt.
    void demoDatabase()
    {
        test::Station station;
        // The demo data is written relative to the tests' own day, so its markers and results of
        // "today" and "yesterday" stay correct whenever the test is run.
        const demo::DemoFiles files = demo::writeDemoDatabases(station.folder() + "/demo", test::Today);
        auto &st = startup::station();
        // This test opens the demo file itself instead of calling station.create, so it also sets
        // the bank, the test and the test name. Bank 1 and test 12 match the demo result that
        // brings up the retake question.
        st.SysDb = db::Connection::open(files.systemDatabase, db::OpenMode::ReadWrite);
        st.IdNTZ = 1;
        st.IdTest = 12;
        st.TestName = QStringLiteral("Демо");
        auto &db = *st.SysDb;
        // Read before any list is shown, because choosing ФМ-11 below empties this marker.
        const QString sidorov = test::markerOf(db, 4).toString();
        QStringList captions, group11, group12;
        QList<ShownMessage> refused, asked;
        Script first;
        first.call([&](Form &f) {
            for (int i = 1; i <= 4; ++i)
                captions << idw(f).levelCaption(i).caption();
        });
        first.choose("Combo(1)", "Физико-математический факультет").choose("Combo(2)", "1 курс").choose("Combo(3)", "ФМ-11");
        first.call([&](Form &f) {
            for (const ListItem &it : idw(f).box(ST_frm06::PersonLevel).items())
                group11 << it.text;
        });
        // Changes only the group within the same window. ФМ-11 had to be shown first for Сидоров's
        // old marker to be emptied, and ФМ-12 holds the person who is in testing today.
        first.choose("Combo(3)", "ФМ-12").call([&](Form &f) {
            for (const ListItem &it : idw(f).box(ST_frm06::PersonLevel).items())
                group12 << it.text;
        });
        first.choose("Combo(4)", "Смирнов Алексей Викторович").click("Cmd(0)").append(test::answer(refused));
        QVERIFY(identify(session, first).finished);
        QCOMPARE(captions, (QStringList{"Факультет", "Курс", "Группа", "Фамилия, имя, отчество"}));
        QCOMPARE(group11, (QStringList{"Иванов Иван Иванович", "Иванов Иван Иванович(02.11.2004)",
                                       "Петрова Анна Сергеевна", "Сидоров Пётр Николаевич"}));
        QCOMPARE(group12, (QStringList{"Кузнецова Мария Павловна", "Смирнов Алексей Викторович"}));
        // Only the beginning is compared, since the marker goes on after the date with text that
        // does not matter here.
        QVERIFY(sidorov.startsWith(test::markerOn(-1, QString())));
        QCOMPARE(test::markerOf(db, 4).toString(), QString());
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].prompt, QStringLiteral("Фамилия, имя, отчество Смирнов Алексей Викторович") + CR +
                                        QStringLiteral("в настоящее время проходит тестирование."));

        Script second;
        second.choose("Combo(1)", "Физико-математический факультет").choose("Combo(2)", "1 курс").choose("Combo(3)", "ФМ-12");
        second.choose("Combo(4)", "Кузнецова Мария Павловна").click("Cmd(0)").type("Text3", "DEMO\n");
        // Button 0 is Yes. It is pressed after the code, because the retake question follows the
        // code check.
        second.append(test::answer(asked, 0));
        const Outcome o = identify(session, second);
        QVERIFY(o.finished);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("Тестирование"));
        QVERIFY(o.result);
        // Ids in the demo database are its own: Кузнецова is 5 here but 6 in the standard test
        // library.
        QCOMPARE(o.id, 5);
        QCOMPARE(test::markerOf(db, 5).toString(), test::markerOn(0, "Демо"));
    }

    // Captions, tool tips and the instruction of the window.
    void texts()
    {
        test::Station station;
        test::fillLibrary(station.create(), 1);
        Script script;
        // The checks run inside the script, while the window is open; once the identification has
        // returned, the window is released and its controls must not be touched.
        script.call([](Form &f) {
            QCOMPARE(f.caption(), QStringLiteral("Ввод идентификационных данных Тестируемого"));
            QCOMPARE(idw(f).command(ST_frm06::Next).caption(), QStringLiteral("Далее"));
            QCOMPARE(idw(f).command(ST_frm06::Next).toolTip(), QStringLiteral("Начать тестирование"));
            QCOMPARE(idw(f).command(ST_frm06::Cancel).caption(), QStringLiteral("Отмена"));
            QCOMPARE(idw(f).command(ST_frm06::Cancel).toolTip(), QStringLiteral("Отказ от тестирования"));
            QCOMPARE(idw(f).levelCaption(ST_frm06::Instruction).caption(),
                     QStringLiteral("Последовательно из каждого окна выберите необходимое значение.") + CR +
                         QStringLiteral("Список для выбора появляется после щелчка на кнопке в правом углу поля.") + CR +
                         QStringLiteral("Если Вы ошиблись, повторите выбор."));
            QCOMPARE(idw(f).codePrompt().caption(), QStringLiteral("Введите код доступа:"));
            QCOMPARE(idw(f).codePanel().backColor(), rgb(255, 0, 0));
            QVERIFY(!idw(f).codePanel().visible());
            QVERIFY(idw(f).box(ST_frm06::PersonLevel).style() == ComboBox::DropDownList);
        });
        script.click("Cmd(1)");
        QVERIFY(identify(session, script).finished);
    }
};

QTEST_GUILESS_MAIN(TestIdentification)
#include "tst_identification.moc"
