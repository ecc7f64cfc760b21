// The review rendering headless: the answer given and, in self-control, the
// right one for each family (signs beside the options, right numbers and
// circle borders, the reference answers above a typed answer), nothing of
// the right answer outside self-control, the sign box over a picture, and
// the signs of one item gone when the next is drawn.
#include "surface_window.h"
#include "engine/testing_session.h"

#include "engine/run_state.h"
#include "presentation/review_rendering.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using presentation::DrawnSigns;
using presentation::RenderReviewItem;
using presentation::ReviewSurface;
using presentation::ReviewTag;

namespace {

// Pure shades for the sign strokes and the circle borders; the captions are checked against the
// darker pair below, so the two sets are not interchangeable in the comparisons.
constexpr Color Green = rgb(0, 255, 0);
constexpr Color Red = rgb(255, 0, 0);
// The texts' darker shades.
constexpr Color RightText = rgb(0, 112, 0);
constexpr Color GivenText = rgb(192, 0, 0);

// A bare review window: the bottom bar and the review's item surface.
class ReviewWindow : public Form {
public:
    // bar is declared before surface because members are initialised in declaration order and
    // surface is built from both the form and bar.
    ReviewWindow() : Form(QStringLiteral("TP_PrintTZ")), bar(add<PictureBox>(QStringLiteral("PctDown"))), surface(*this, bar)
    {
        setBorderStyle(BorderStyle::None);
        setClientSize(12000, 9000);
        // The bar fills the bottom edge exactly: 8400 + 600 = 9000, the client height.
        bar.move(0, 8400, 12000, 600);
    }
    PictureBox &bar;
    ReviewSurface surface;
    presentation::ItemSurface &items() { return surface.items(); }
};

// Takes a plain int so that the mode can come straight from a data column. The rows below use 3
// for self-control, 2 for soft and 1 for hard control.
void setMode(engine::TestingSession &session, int mode) { session.run.ControlMode = engine::ControlModeKind(mode); }

// Options A (right, marked), B (wrong, marked), C (right, not marked).
items::CurrentItem &choiceABC(engine::TestingSession &session)
{
    items::CurrentItem &item = test::choiceItem(session, 3, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Despite its name, OptionRight holds what was marked, while OptionRightRef holds what is
    // right. Read together they give A true/true, B true/false and C false/true, the three cases
    // that call for different signs.
    item.OptionRight = {true, true, false};
    item.OptionRightRef = {true, false, true};
    return item;
}

}  // namespace

// Qt Test runs all slots on one object, so the session outlives each test. Every test therefore
// builds its own window, puts its own item into the session and sets the mode before it renders;
// the order of the tests then does not matter.
class TestReviewRendering : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, failed ones included, so a
    // mode set by one test does not reach the next.
    void cleanup() { setMode(session, 0); }

    void choiceSigns_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("marks");
        // One string per option: a marked right option gets F (tick), a marked wrong one R
        // (cross), and a right one left unmarked FG (tick and question mark).
        QTest::newRow("self-control") << 3 << QStringList{"F", "R", "FG"};
        QTest::newRow("soft control") << 2 << QStringList{};
        QTest::newRow("hard control") << 1 << QStringList{};
    }
    void choiceSigns()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, marks);
        ReviewWindow w;
        choiceABC(session);
        setMode(session, mode);
        RenderReviewItem(w.surface, session, ReviewTag);
        // The given marks, equal to OptionRight in choiceABC. They are expected in all three
        // modes, since only the signs depend on self-control.
        const QList<int> values{1, 1, 0};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(w.items().check(i).value(), values[i]);
            // A review shows the answer but must not let it be changed.
            QVERIFY(!w.items().check(i).enabled());
        }
        QStringList drawn;
        for (const DrawnSigns &d : w.surface.signs()) {
            drawn << d.marks;
            QVERIFY(!d.inSignBox);
        }
        // Compares order as well as content: the signs are recorded option by option. Without
        // self-control both lists are empty.
        QCOMPARE(drawn, marks);
        // Every sign lies left of its check box, within one and a half widths.
        for (const DrawOp &op : w.items().area().drawing()) {
            // In the modes without signs this loop has nothing to run over; the check after it
            // makes sure that the drawing really is empty there.
            QVERIFY(op.color == Green || op.color == Red);
            const auto &first = w.items().check(0);
            // x1 of an arc is its centre, and the tick's arc is centred at 0.4 widths inside the
            // box, so the limit has to be 0.5 widths past the left edge and not the edge itself.
            // Using the first box for all signs relies on the boxes sharing one left edge.
            QVERIFY(op.x1 < first.left() + 0.5 * first.width());
        }
        QCOMPARE(w.items().area().drawing().empty(), marks.isEmpty());
    }

    // The signs' shapes: a tick of a line and an arc in green, a cross of
    // two red lines, a question mark of an arc, a line and a dot in red.
    void signShapes()
    {
        ReviewWindow w;
        choiceABC(session);
        setMode(session, 3);
        RenderReviewItem(w.surface, session, ReviewTag);
        const std::vector<DrawOp> &ops = w.items().area().drawing();
        // Stroke order: A's tick is 0 and 1, B's cross 2 and 3, C's tick 4 and 5, C's question
        // mark 6 to 8. The indexes below depend on it.
        QCOMPARE(int(ops.size()), 2 + 2 + 2 + 3);
        const Control &a = w.items().check(0);
        const double L = a.left(), T = a.top(), W = a.width(), H = a.height();
        QCOMPARE(ops[0].type, DrawOp::Line);
        QCOMPARE(ops[0].color, Green);
        QCOMPARE(QPointF(ops[0].x1, ops[0].y1), QPointF(L - W, T));
        // The short stroke runs down from one width left of the box to about 0.77 widths left, at
        // the box's bottom.
        QCOMPARE(QPointF(ops[0].x2, ops[0].y2), QPointF(L - W / 1.3, T + H));
        QCOMPARE(ops[1].type, DrawOp::Arc);
        QCOMPARE(QPointF(ops[1].x1, ops[1].y1), QPointF(L + 0.4 * W, T + H));
        // Centre and radius together keep the arc outside the box. With the angles in radians, x
        // goes from 0.4W + 1.1W * cos(2.0), about 0.06W left of the box, to 0.4W - 1.1W = 0.7W
        // left of it, close to where the short stroke ends.
        QCOMPARE(ops[1].radius, 1.1 * W);
        QCOMPARE(ops[1].startAngle, 2.0);
        QCOMPARE(ops[1].endAngle, 3.14);
        QCOMPARE(ops[1].drawWidth, 3);
        QCOMPARE(ops[2].color, Red);
        QCOMPARE(ops[3].color, Red);
        const Control &c = w.items().check(2);
        // Index 6, because C's tick comes first and takes 4 and 5.
        QCOMPARE(ops[6].type, DrawOp::Arc);
        QCOMPARE(ops[6].aspect, 1.1);
        QCOMPARE(QPointF(ops[6].x1, ops[6].y1), QPointF(c.left() - 1.2 * c.width(), c.top() + 0.5 * c.height()));
        QCOMPARE(ops[8].type, DrawOp::Circle);
        QCOMPARE(ops[8].radius, 20.0);
        // With a radius of 20 and its centre 30 below the box, the dot covers 10 to 50 units under
        // the bottom edge.
        QCOMPARE(QPointF(ops[8].x1, ops[8].y1), QPointF(c.left() - 1.2 * c.width(), c.top() + c.height() + 30));
    }

    // A coded bank's content picture over the sign place: the signs go into
    // PctForMark(i), one and a half box widths wide, left of the box.
    void signBoxOverPicture()
    {
        ReviewWindow w;
        choiceABC(session);
        setMode(session, 3);
        // Rendering comes first so that the check boxes have their places; the picture is then
        // sized from box 1 and the mark is drawn by a direct call.
        RenderReviewItem(w.surface, session, ReviewTag);
        Image &picture = w.items().contentImage();
        const CheckBox &b = w.items().check(1);
        // From the window's corner to 1000 units past box 1, which surely covers the strip to its
        // left where the sign goes.
        picture.move(0, 0, b.right() + 1000, b.bottom() + 1000);
        picture.show();
        presentation::DrawMarks(w.surface, QStringLiteral("R"), 1);
        PictureBox &box = w.surface.signBox(1);
        QVERIFY(box.visible());
        // Left edge at 1.5 widths before the check box and a width of 1.5 make the sign box end
        // exactly where the check box starts.
        QCOMPARE(box.left(), b.left() - 1.5 * b.width());
        QCOMPARE(box.top(), b.top());
        QCOMPARE(box.width(), 1.5 * b.width());
        QCOMPARE(box.height(), 1.15 * b.height());
        QCOMPARE(box.backColor(), w.items().area().backColor());
        QCOMPARE(box.borderStyle(), 0);
        // The two lines of the cross. The first starts at 0.5W inside the box, which is L - 1.5W +
        // 0.5W = L - W in the area, the same column where a tick starts.
        QCOMPARE(int(box.drawing().size()), 2);
        // In the box's own coordinates.
        QCOMPARE(QPointF(box.drawing()[0].x1, box.drawing()[0].y1), QPointF(0.5 * b.width(), 0));
        // The render call has already recorded its own signs, so only the last entry belongs to
        // the direct call. Its third field tells that the sign went into the box.
        QCOMPARE(w.surface.signs().back(), (DrawnSigns{1, QStringLiteral("R"), true}));
    }

    void ordering_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("self-control") << 3;
        QTest::newRow("soft control") << 2;
    }
    // Element 0 numbered 2 whose place is 3, element 1 numbered 1 rightly,
    // element 2 left without a number.
    void ordering()
    {
        QFETCH(int, mode);
        ReviewWindow w;
        items::CurrentItem &item = test::orderItem(session, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // The second value of each pair is the number given, and 0 stands for none, which must
        // show as an empty caption and not as "0".
        item.OrderInfo = {{0, 2}, {0, 1}, {0, 0}};
        item.OrderRightRef = {3, 1, 2};
        setMode(session, mode);
        RenderReviewItem(w.surface, session, ReviewTag);
        const QStringList given{"2", "1", ""};
        // Given against right: 2 and 3 is red, 1 and 1 green, none and 2 red. A missing number
        // counts as wrong here, unlike in matching, where an empty entry keeps its black border.
        const QList<Color> borders{Red, Green, Red};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(w.items().number(i).caption(), given[i]);
            const Label &right = w.surface.trueNumber(i);
            // Soft control still shows the given numbers, but neither the right numbers nor a
            // coloured border may hint at the answer.
            if (mode != 3) {
                QVERIFY(!right.visible());
                QCOMPARE(w.items().circle(i).borderColor(), colors::Black);
                continue;
            }
            const Frame &circle = w.items().circleFrame(i);
            QVERIFY(right.visible());
            QCOMPARE(right.caption(), QString::number(item.OrderRightRef[i]));
            QCOMPARE(right.foreColor(), RightText);
            // One circle width to the left and just as wide, so the right number ends where the
            // circle begins.
            QCOMPARE(right.left(), circle.left() - circle.width());
            QCOMPARE(right.top(), circle.top());
            QCOMPARE(right.width(), circle.width());
            QCOMPARE(w.items().circle(i).borderColor(), borders[i]);
        }
    }

    // Left column numbered: right entry 0 got its partner's number, entry 1
    // another one, entry 2 none.
    void matching()
    {
        ReviewWindow w;
        items::CurrentItem &item = test::matchItem(session, {"L1", "L2", "L3"}, {"R1", "R2", "R3"});
        // Both columns carry the same pair numbers, so entry r on the left belongs to entry r on
        // the right.
        item.PairNo = {QList<std::int16_t>{1, 2, 3}, QList<std::int16_t>{1, 2, 3}};
        // Indexes 0 to 2 are the left column and 3 to 5 the right one. The right entries hold 1, 3
        // and nothing against the right numbers 1, 2 and 3, hence green, red and black below.
        item.AnswerTexts = {"1", "2", "3", "1", "3", ""};
        setMode(session, 3);
        RenderReviewItem(w.surface, session, ReviewTag);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(w.items().number(i).caption(), item.AnswerTexts[i]);
        const QList<Color> borders{Green, Red, colors::Black};
        for (int r = 0; r < 3; ++r) {
            const Label &right = w.surface.trueNumber(3 + r);
            QVERIFY(right.visible());
            QCOMPARE(right.caption(), QString::number(r + 1));
            QCOMPARE(right.foreColor(), RightText);
            QCOMPARE(w.items().circle(3 + r).borderColor(), borders[r]);
            // The left column only carries the fixed numbering, so it gets no right numbers.
            QVERIFY(!w.surface.trueNumber(r).visible());
        }
        // The same item in the same window again: what self-control added must be taken back,
        // while the given numbers stay.
        setMode(session, 2);
        RenderReviewItem(w.surface, session, ReviewTag);
        for (int i = 0; i < 6; ++i)
            QVERIFY(!w.surface.trueNumber(i).visible());
        QCOMPARE(w.items().circle(3).borderColor(), colors::Black);
        QCOMPARE(w.items().number(4).caption(), QStringLiteral("3"));
    }

    // Right column numbered (it has fewer entries): the left entries get
    // the right numbers.
    void matchingRightNumbered()
    {
        ReviewWindow w;
        items::CurrentItem &item = test::matchItem(session, {"L1", "L2", "L3"}, {"R1", "R2", ""});
        // Left entry 0 pairs with right number 2, entry 1 with 1, and entry 2 with 3, which is the
        // empty right entry.
        item.PairNo = {QList<std::int16_t>{2, 1, 3}, QList<std::int16_t>{1, 2, 3}};
        // Left entry 0 has the right number and turns green, entry 1 is empty and stays black.
        // Entry 2 holds a 1 but has no partner, so it gets neither a right number nor a coloured
        // border.
        item.AnswerTexts = {"2", "", "1", "1", "2", ""};
        setMode(session, 3);
        RenderReviewItem(w.surface, session, ReviewTag);
        QCOMPARE(w.surface.trueNumber(0).caption(), QStringLiteral("2"));
        QCOMPARE(w.surface.trueNumber(1).caption(), QStringLiteral("1"));
        QVERIFY(!w.surface.trueNumber(2).visible());
        QVERIFY(!w.surface.trueNumber(3).visible());
        QCOMPARE(w.items().circle(0).borderColor(), Green);
        QCOMPARE(w.items().circle(1).borderColor(), colors::Black);
        QCOMPARE(w.items().circle(2).borderColor(), colors::Black);
    }

    void typedAnswer_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        // The gap ### becomes " ... " with its own spaces, which add to those already in the text,
        // so two spaces stand on each side. In the other row the same piece is appended at the
        // end.
        QTest::newRow("gap, self-control") << 3 << "Столица ### России" << "Столица  ...  России";
        QTest::newRow("no gap, soft") << 2 << "Столица России" << "Столица России ... ";
    }
    void typedAnswer()
    {
        QFETCH(int, mode);
        QFETCH(QString, content);
        QFETCH(QString, shown);
        ReviewWindow w;
        items::CurrentItem &item = test::freshItem(session, 1);
        item.SodergTZ = content;
        item.AnswerTexts = {QStringLiteral("Париж")};
        item.RefAnswersLine = QStringLiteral("{Москва} {москва}");
        setMode(session, mode);
        RenderReviewItem(w.surface, session, ReviewTag);
        QCOMPARE(w.items().contentText().caption(), shown);
        QCOMPARE(w.items().answerPrompt().caption(), QStringLiteral("Введен ответ:  "));
        QCOMPARE(w.items().answerPrompt().foreColor(), GivenText);
        const TextBox &answer = w.items().answerBox();
        QCOMPARE(answer.text(), QStringLiteral("Париж"));
        QVERIFY(!answer.enabled());
        // The reference answers and their heading borrow the labels of elements 0 and 1, so the
        // index order is the reverse of the order on screen.
        const Label &list = w.items().elementText(0);
        const Label &heading = w.items().elementText(1);
        QCOMPARE(list.visible(), mode == 3);
        QCOMPARE(heading.visible(), mode == 3);
        if (mode == 3) {
            QCOMPARE(list.caption(), item.RefAnswersLine);
            QCOMPARE(list.left(), answer.left());
            QCOMPARE(list.width(), answer.width());
            // From top to bottom the order is heading, list, answer box. Touching edges are
            // allowed, overlapping is not.
            QVERIFY(list.bottom() <= answer.top());
            QCOMPARE(list.backColor(), colors::White);
            QCOMPARE(list.borderStyle(), 1);
            QCOMPARE(heading.caption(), QStringLiteral("Список правильных ответов: "));
            QCOMPARE(heading.foreColor(), RightText);
            QCOMPARE(heading.left(), 300.0);
            QVERIFY(heading.bottom() <= list.top());
        }
    }

    // The signs, right numbers and sign boxes of one item are gone when the
    // next one is drawn.
    void nothingLeftOfTheItemBefore()
    {
        ReviewWindow w;
        setMode(session, 3);
        choiceABC(session);
        RenderReviewItem(w.surface, session, ReviewTag);
        w.items().contentImage().move(0, 0, 12000, 8000);
        w.items().contentImage().show();
        // Drawn by hand because the picture was moved over the options only after rendering; this
        // fills sign box 0, which the next render has to clear.
        presentation::DrawMarks(w.surface, QStringLiteral("F"), 0);
        QVERIFY(w.surface.signBox(0).visible());
        items::CurrentItem &order = test::orderItem(session, {QStringLiteral("a"), QStringLiteral("b")});
        order.OrderRightRef = {2, 1};
        RenderReviewItem(w.surface, session, ReviewTag);
        QVERIFY(w.surface.trueNumber(0).visible());
        // An ordering item draws no strokes in the area, so whatever is found here would come from
        // the choice item before it.
        QVERIFY(w.items().area().drawing().empty());
        QVERIFY(w.surface.signs().empty());
        QVERIFY(!w.surface.signBox(0).visible());
        // Hiding the box is not enough: strokes left in it would reappear the next time the box is
        // shown.
        QVERIFY(w.surface.signBox(0).drawing().empty());
        // The way back: a choice item must also hide the right numbers that the ordering item
        // showed.
        test::choiceItem(session, 3, {QStringLiteral("A")});
        RenderReviewItem(w.surface, session, ReviewTag);
        QVERIFY(!w.surface.trueNumber(0).visible());
    }

    // Malformed review data (lists shorter than the elements, numbers out
    // of range) is drawn as far as it goes.
    void shortListsDrawn()
    {
        ReviewWindow w;
        setMode(session, 3);
        items::CurrentItem &choice = test::choiceItem(session, 4, {QStringLiteral("A"), QStringLiteral("B")});
        choice.OptionRight.clear();
        // Nothing marked, and only A has an entry for what is right. B lies past the end of both
        // lists, yet two signs entries are still expected for the two options.
        choice.OptionRightRef = {true};
        RenderReviewItem(w.surface, session, ReviewTag);
        QCOMPARE(w.surface.signs().size(), size_t(2));
        items::CurrentItem &match = test::matchItem(session, {"L1", "L2"}, {"R1", "R2"});
        // One pair number on the left, none on the right and one answer text for four entries:
        // lookups must check each list's own length.
        match.PairNo = {QList<std::int16_t>{1}, QList<std::int16_t>{}};
        match.AnswerTexts = {"1"};
        RenderReviewItem(w.surface, session, ReviewTag);
        QCOMPARE(w.items().number(0).caption(), QStringLiteral("1"));
        items::CurrentItem &order = test::orderItem(session, {QStringLiteral("a")});
        // The largest 16-bit signed value, far beyond the single element; it is shown as given.
        order.OrderInfo = {{0, 32767}};
        order.OrderRightRef.clear();
        RenderReviewItem(w.surface, session, ReviewTag);
        QCOMPARE(w.items().number(0).caption(), QStringLiteral("32767"));
        // With no right place stored the label shows 0, whereas a given number of 0 shows as
        // empty.
        QCOMPARE(w.surface.trueNumber(0).caption(), QStringLiteral("0"));
    }

    // Another mode lays the item out and adds nothing.
    void otherModeAddsNothing()
    {
        ReviewWindow w;
        setMode(session, 3);
        choiceABC(session);
        // The mode stays at self-control, so only the tag differs from the tests above and it
        // alone has to keep the signs away.
        RenderReviewItem(w.surface, session, QStringLiteral("PRINT"));
        QVERIFY(w.surface.signs().empty());
        QVERIFY(w.items().check(0).visible());
        // A was marked, and with ReviewTag its value would be 1; here even the given answer is not
        // filled in.
        QCOMPARE(w.items().check(0).value(), 0);
    }
};

// Guiless means a QCoreApplication, so no display is needed; the tests read recorded DrawOps and
// control properties instead of pixels. The .moc include must follow because a Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestReviewRendering)
#include "tst_review_rendering.moc"
