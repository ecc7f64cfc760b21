// Answering on the item surface: the typed answer shown in the content's
// gap, marking options, numbering ordering elements, handing out the numbers
// of a matching item, the answer read back for judging, and the input going
// inert once the item has been judged. Clicks come in as user clicks on a
// loaded window that forwards them as the testing window does.

#include "presentation/answer_input.h"
#include "engine/testing_session.h"
#include "presentation/item_layout.h"
#include "surface_window.h"

#include <QtTest>

using namespace orbita;
using test::SurfaceWindow;
using Member = presentation::ItemSurface::Member;

namespace {

constexpr forms::Color Orange = 0x80FF;
constexpr forms::Color Green = 0x8000;
constexpr forms::Color LightGreen = 0xC0FFC0;
constexpr forms::Color Red = 0xFF;

// The control of element i that is a member of that array of the surface.
forms::Control &elementControl(const presentation::ItemSurface &s, Member m, int i)
{
    switch (m) {
    case Member::Check: return s.check(i);
    case Member::Text: return s.elementText(i);
    case Member::Ole: return s.elementOle(i);
    case Member::Image: return s.elementImage(i);
    case Member::CircleFrame: return s.circleFrame(i);
    case Member::Circle: return s.circle(i);
    case Member::Number: return s.number(i);
    case Member::None: break;
    }
    throw forms::FormsError(QStringLiteral("no element control"));
}

// Lays the current item out on a loaded window and starts the input.
void present(SurfaceWindow &w)
{
    w.load();
    presentation::LayoutItem(w.surface, w.session);
    w.input.startItem();
    w.answerReady = false;
    w.readyCalls = 0;
}

// The look of matching circle i as one letter: O numbered and available,
// P picked, G handed out, W free (or an empty entry), L holding a number.
QChar circleState(const SurfaceWindow &w, int i)
{
    const forms::Shape &c = w.surface.circle(i);
    const auto is = [&](forms::Color back, forms::Color border) {
        return c.backColor() == back && c.borderColor() == border;
    };
    if (is(Orange, Orange))
        return 'O';
    if (is(Orange, Green))
        return 'P';
    if (is(Green, Green))
        return 'G';
    if (is(forms::colors::White, forms::colors::Black))
        return 'W';
    if (is(LightGreen, forms::colors::Black))
        return 'L';
    return '?';
}

QString circleStates(const SurfaceWindow &w, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += circleState(w, i);
    return s;
}

QStringList captions(const SurfaceWindow &w, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << w.surface.number(i).caption();
    return list;
}

}  // namespace

class TestAnswerInput : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    void typedAnswer_data();
    void typedAnswer();
    void choiceClicks_data();
    void choiceClicks();
    void ordering_data();
    void ordering();
    void matching_data();
    void matching();
    void givenAnswer();
    void inertAfterJudging();
    void pickNotCarriedOver();
};

void TestAnswerInput::typedAnswer_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("content");  // the caption of OneTZtext afterwards
    QTest::addColumn<bool>("ready");
    const QString filled = QStringLiteral("Столица Франции — {...} город.");
    QTest::newRow("gap shows the answer") << "Столица Франции —" << "город." << "Париж"
                                          << "Столица Франции — Париж город." << true;
    QTest::newRow("runs of spaces collapse") << "Это" << "и" << "  Париж   и  Лион " << "Это Париж и Лион и" << true;
    QTest::newRow("empty field shows the dots") << "Это" << "и" << "" << "Это ... и" << false;
    QTest::newRow("spaces alone enable") << "Это" << "и" << "   " << "Это ... и" << true;
    QTest::newRow("gap at the end: no update") << "Столица Франции" << "" << "Париж" << filled << true;
    QTest::newRow("no gap: no update") << "" << "" << "Париж" << filled << true;
}

void TestAnswerInput::typedAnswer()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, typed);
    QFETCH(QString, content);
    QFETCH(bool, ready);
    SurfaceWindow w(session);
    test::freshItem(session, 1).SodergTZ = QStringLiteral("Столица Франции — {...} город.");
    present(w);
    w.input.SodergTZone = before;
    w.input.SodergTZtwo = after;
    forms::TextBox &box = w.surface.answerBox();
    // Type something first, so that emptying the field is a change too.
    w.userEditText(box, QStringLiteral("x"), 1, 0);
    w.userEditText(box, typed, int(typed.size()), 0);
    QCOMPARE(w.surface.contentText().caption(), content);
    QCOMPARE(w.answerReady, ready);
    QCOMPARE(w.input.givenAnswer().typed, typed);
}

void TestAnswerInput::choiceClicks_data()
{
    // Which control of option 1 the examinee clicks, and whether that marks
    // it. A plain bank's OLE pictures take no clicks.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("coded");
    QTest::addColumn<int>("member");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("check box") << 3 << false << int(Member::Check) << true;
    QTest::newRow("option text") << 3 << false << int(Member::Text) << true;
    QTest::newRow("option image") << 5 << true << int(Member::Image) << true;
    QTest::newRow("option OLE picture") << 5 << false << int(Member::Ole) << false;
}

void TestAnswerInput::choiceClicks()
{
    QFETCH(int, kind);
    QFETCH(bool, coded);
    QFETCH(int, member);
    QFETCH(bool, toggles);
    SurfaceWindow w(session);
    test::choiceItem(session, kind, kind == 3 ? test::numbered(3) : QStringList{"11", "12", "13"}, coded);
    present(w);
    forms::Control &target = elementControl(w.surface, Member(member), 1);

    w.userClick(target);
    QCOMPARE(w.surface.check(1).value(), toggles ? 1 : 0);
    QCOMPARE(w.answerReady, toggles);
    if (!toggles)
        return;
    // A second mark keeps the answer ready; taking both back makes it not.
    w.userClick(w.surface.check(2));
    QVERIFY(w.answerReady);
    w.userClick(target);
    QCOMPARE(w.surface.check(1).value(), 0);
    QVERIFY(w.answerReady);
    w.userClick(w.surface.check(2));
    QVERIFY(!w.answerReady);
    QCOMPARE(w.input.givenAnswer().checks, (QList<int>{0, 0, 0}));
}

void TestAnswerInput::ordering_data()
{
    // Clicks on elements A, B, C (0, 1, 2) and the numbers they then carry.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<float>("orderSet");
    QTest::addColumn<bool>("ready");
    QTest::newRow("A, B, C") << QList<int>{0, 1, 2} << QStringList{"1", "2", "3"} << 3.0f << true;
    QTest::newRow("then B clears B and C") << QList<int>{0, 1, 2, 1} << QStringList{"1", "", ""} << 1.0f << false;
    QTest::newRow("then C, B") << QList<int>{0, 1, 2, 1, 2, 1} << QStringList{"1", "3", "2"} << 3.0f << true;
    QTest::newRow("A cancels itself and B") << QList<int>{2, 0, 1, 0} << QStringList{"", "", "1"} << 1.0f << false;
    QTest::newRow("the first cancels all") << QList<int>{2, 0, 1, 2} << QStringList{"", "", ""} << 0.0f << false;
    QTest::newRow("first again") << QList<int>{2, 2} << QStringList{"", "", ""} << 0.0f << false;
}

void TestAnswerInput::ordering()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, numbers);
    QFETCH(float, orderSet);
    QFETCH(bool, ready);
    // The same clicks through each control of an element: its circle, its
    // number, its frame and its text.
    for (const Member via : {Member::Circle, Member::Number, Member::CircleFrame, Member::Text}) {
        SurfaceWindow w(session);
        test::orderItem(session, {"A", "B", "C"});
        present(w);
        for (int i : clicks)
            w.userClick(elementControl(w.surface, via, i));
        QCOMPARE(captions(w, 3), numbers);
        QCOMPARE(w.input.OrderSet, orderSet);
        QCOMPARE(w.answerReady, ready);
        for (int i = 0; i < 3; ++i) {
            const forms::Shape &circ = w.surface.circle(i);
            const bool numbered = !numbers[i].isEmpty();
            QCOMPARE(circ.borderColor(), numbered ? Red : forms::colors::Black);
            QCOMPARE(circ.borderWidth(), numbered ? 3 : 1);
            QCOMPARE(w.surface.number(i).foreColor(), Green);
        }
        QCOMPARE(w.input.givenAnswer().captions, numbers);
    }
}

void TestAnswerInput::matching_data()
{
    // The columns, the circles clicked (element indices) and then each
    // circle's look (see circleState), its number, the picked number and
    // the readiness.
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<bool>("ready");
    // Left 1..3 numbered at 0..2 (3 is an empty left entry), right 4..7.
    const QStringList left{"a", "b", "c"};
    const QStringList right{"w", "x", "y", "z"};
    const QStringList start{"1", "2", "3", "", "", "", "", ""};
    const auto with = [&](std::initializer_list<std::pair<int, const char *>> changes) {
        QStringList n = start;
        for (const auto &[i, text] : changes)
            n[i] = text;
        return n;
    };
    QTest::newRow("nothing yet") << left << right << QList<int>{} << "OOOWWWWW" << start << "" << false;
    QTest::newRow("pick 2") << left << right << QList<int>{1} << "OPOWWWWW" << start << "2" << false;
    QTest::newRow("hand 2 out") << left << right << QList<int>{1, 5} << "OGOWWLWW" << with({{5, "2"}}) << ""
                                << false;
    QTest::newRow("take 2 back at its circle") << left << right << QList<int>{1, 5, 1} << "OOOWWWWW" << start << ""
                                               << false;
    QTest::newRow("move the pick") << left << right << QList<int>{0, 2} << "OOPWWWWW" << start << "3" << false;
    QTest::newRow("unpick") << left << right << QList<int>{0, 0} << "OOOWWWWW" << start << "" << false;
    QTest::newRow("entry gives its number back") << left << right << QList<int>{0, 4, 4} << "OOOWWWWW" << start
                                                 << "" << false;
    QTest::newRow("entry takes another number") << left << right << QList<int>{0, 4, 1, 4} << "OGOWLWWW"
                                                << with({{4, "2"}}) << "" << false;
    QTest::newRow("free entry without a pick") << left << right << QList<int>{5} << "OOOWWWWW" << start << ""
                                               << false;
    QTest::newRow("handed-out circle while picking") << left << right << QList<int>{0, 4, 2, 0} << "OOOWWWWW"
                                                     << start << "" << false;
    QTest::newRow("all handed out") << left << right << QList<int>{0, 4, 1, 5, 2, 6} << "GGGWLLLW"
                                    << with({{4, "1"}, {5, "2"}, {6, "3"}}) << "" << true;
    QTest::newRow("right column numbered")
        << QStringList{"a", "b", "c"} << QStringList{"x", "y"} << QList<int>{3, 0, 4, 2} << "LWLGGW"
        << QStringList{"1", "", "2", "1", "2", ""} << "" << true;
}

void TestAnswerInput::matching()
{
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, states);
    QFETCH(QStringList, numbers);
    QFETCH(QString, picked);
    QFETCH(bool, ready);
    SurfaceWindow w(session);
    const int n = test::matchItem(session, left, right).ElemCount;
    present(w);
    for (int i : clicks)
        w.userClick(w.surface.number(i));
    QCOMPARE(circleStates(w, 2 * n), states);
    QCOMPARE(captions(w, 2 * n), numbers);
    QCOMPARE(w.input.PickedNumber, picked);
    QCOMPARE(w.answerReady, ready);
    QCOMPARE(w.input.givenAnswer().captions, numbers);
}

void TestAnswerInput::givenAnswer()
{
    SurfaceWindow w(session);
    test::choiceItem(session, 3, test::numbered(25));
    present(w);
    w.userClick(w.surface.check(0));
    w.userClick(w.surface.elementText(19));
    const QList<int> checks = w.input.givenAnswer().checks;
    QCOMPARE(checks.size(), 25);  // entries beyond the surface read as unmarked
    QCOMPARE(checks.count(1), 2);
    QCOMPARE(checks[0], 1);
    QCOMPARE(checks[19], 1);
    QVERIFY(w.input.givenAnswer().captions.isEmpty());

    // Clicks on indices outside the surface change nothing.
    w.input.clickElement(20);
    w.input.numberClicked(-1);
    w.input.clickElement(-1);
    QCOMPARE(w.input.givenAnswer().checks, checks);

    test::matchItem(session, test::numbered(12, "L"), test::numbered(12, "R"));
    present(w);
    const QStringList matching = w.input.givenAnswer().captions;
    QCOMPARE(matching.size(), 24);
    QCOMPARE(matching[11], QStringLiteral("12"));
    QCOMPARE(matching[23], QString());
}

void TestAnswerInput::inertAfterJudging()
{
    // Judged: clicks on circles and elements change nothing and leave the
    // answer-done button alone.
    SurfaceWindow w(session);
    test::orderItem(session, {"A", "B", "C"});
    present(w);
    w.userClick(w.surface.number(0));
    w.input.setInert(true);
    const int calls = w.readyCalls;
    w.userClick(w.surface.number(1));
    w.userClick(w.surface.number(0));
    w.userClick(w.surface.circle(2));
    QCOMPARE(captions(w, 3), (QStringList{"1", "", ""}));
    QCOMPARE(w.readyCalls, calls);

    test::matchItem(session, {"a", "b"}, {"x", "y"});
    present(w);
    w.userClick(w.surface.number(0));
    w.input.setInert(true);
    w.userClick(w.surface.number(2));
    w.userClick(w.surface.number(0));
    QCOMPARE(circleStates(w, 4), QStringLiteral("POWW"));
    QCOMPARE(w.readyCalls, 1);

    test::choiceItem(session, 3, test::numbered(2));
    present(w);
    w.input.setInert(true);
    w.userClick(w.surface.elementText(0));
    QCOMPARE(w.surface.check(0).value(), 0);
    QVERIFY(!w.answerReady);

    // The next item makes the input live again.
    present(w);
    QVERIFY(!w.input.inert());
    w.userClick(w.surface.elementText(0));
    QCOMPARE(w.surface.check(0).value(), 1);
    QVERIFY(w.answerReady);
}

void TestAnswerInput::pickNotCarriedOver()
{
    SurfaceWindow w(session);
    test::matchItem(session, {"a", "b"}, {"x", "y", "z"});
    present(w);
    w.userClick(w.surface.number(1));
    QCOMPARE(w.input.PickedNumber, QStringLiteral("2"));

    test::matchItem(session, {"a", "b"}, {"x", "y", "z"});
    present(w);
    QCOMPARE(w.input.PickedNumber, QString());
    QCOMPARE(w.input.PickedIndex, -1);
    // A free entry clicked with nothing picked stays free.
    w.userClick(w.surface.number(4));
    QCOMPARE(circleStates(w, 6), QStringLiteral("OOWWWW"));
}

QTEST_GUILESS_MAIN(TestAnswerInput)
#include "tst_answer_input.moc"
