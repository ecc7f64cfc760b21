// Laying an item out on an item surface: the grids of the four families in
// twips, the framing of the item area, the display options, the numbered
// column of matching items, the picture bindings and the emptying between
// items.

#include "presentation/item_layout.h"
#include "engine/testing_session.h"
#include "presentation/item_pictures.h"
#include "surface_window.h"
#include "picture_bytes.h"

#include "../items/item_fixtures.h"
#include "../log_capture.h"
#include "forms/screen.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace orbita;
using presentation::ItemSurface;
using test::SurfaceWindow;

namespace {

// Writes the size straight into session.places, so that LayoutByKind computes its grid from this
// area and not from the window's 12000 x 9000. It has to come before LayoutByKind, and the size
// lasts only until LayoutItem or PlaceItemFrame measures the real item area and stores that
// instead.
void setArea(engine::TestingSession &session, float width, float height)
{
    session.places.AreaWidth = width;
    session.places.AreaHeight = height;
}

// The whole place, height included. It suits picture fields, which take the height of their cell;
// self-sizing labels go through compareText.
QRectF placeOf(const forms::Control &c) { return QRectF(c.left(), c.top(), c.width(), c.height()); }

// Left, top and width only: a self-sizing text label sets its own height.
void compareText(const forms::Control &c, const QRectF &expected)
{
    // A QCOMPARE that fails here returns from this helper only. The calling test is marked as
    // failed but carries on with its next statement.
    QCOMPARE(c.left(), expected.left());
    QCOMPARE(c.top(), expected.top());
    QCOMPARE(c.width(), expected.width());
}

// Picture ids "11", "12", ... as the element texts of a picture item.
QStringList ids(int n, int first = 11)
{
    // `first` lets a caller keep two lists apart: ids(12) runs from "11" to "22", while ids(12,
    // 50) runs from "50" to "61", so the left and right pictures of a matching item never share an
    // id.
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QString::number(first + i);
    return list;
}

// A 24-bit bitmap file of width x height pixels, all grey.
QByteArray bitmapFile(int width, int height)
{
    // Bitmap rows are padded to a multiple of 4 bytes. A width of 3 gives 9 bytes of pixels and (9
    // + 3) / 4 * 4 = 12 bytes of row.
    const int stride = (width * 3 + 3) / 4 * 4;
    // The same byte in all three channels makes grey. The row padding gets it too, which does no
    // harm since padding is not part of the image.
    const QByteArray pixels(stride * height, '\x80');
    // The headers take 14 + 40 = 54 bytes, which is also the offset of the pixels. A 3 x 2 picture
    // has 2 rows of 12 bytes, so the file size written is 54 + 24 = 78. The field widths matter:
    // one le16 in place of an le32 would shift everything after it.
    return "BM" + le32(quint32(54 + pixels.size())) + le16(0) + le16(0) + le32(54) + le32(40) + le32(quint32(width))
           + le32(quint32(height)) + le16(1) + le16(24) + le32(0) + le32(quint32(pixels.size())) + le32(2835)
           + le32(2835) + le32(0) + le32(0) + pixels;
}

}  // namespace

// The tests share one session. The item builders replace its item and its options and set the
// station's coded flag, but leave session.places alone, so an area given by setArea still holds
// for the next item. It also means that a test must set its display options after calling a
// builder, or they are lost. Qt Test runs the slots in the order declared and calls each _data
// function for the rows of its test.
class TestItemLayout : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    void surfaceControls();
    void schemeColumns_data();
    void schemeColumns();
    void choiceGrid_data();
    void choiceGrid();
    void contentRounding();
    void orderGrid_data();
    void orderGrid();
    void matchGrid_data();
    void matchGrid();
    void numberedColumn_data();
    void numberedColumn();
    void matchingTenRows();
    void twentyOptions();
    void beyondTheSurface_data();
    void beyondTheSurface();
    void itemFrame();
    void frazaBesideTheVerdict();
    void longTextsDoNotOverlap_data();
    void longTextsDoNotOverlap();
    void textsSizeThemselves();
    void displayOptions();
    void pictureSizeMode_data();
    void pictureSizeMode();
    void matchingStyles();
    void pictureBindings();
    void pictureQueries();
    void picturesFromTheBank();
    void pictureThatCannotBeRead();
    void clearBetweenItems();
};

// No layout runs in this test, so the sizes, containers and hidden state checked here are those
// the surface gives its controls when it is constructed.
void TestItemLayout::surfaceControls()
{
    SurfaceWindow w(session);
    const ItemSurface &s = w.surface;
    // The controls stand under their names, in the item area, hidden.
    QCOMPARE(&w.control("FieldForCheck(19)"), &s.check(19));
    // The addresses are compared, so the control found by name has to be the very one the accessor
    // returns. The array behind number() goes by the name Nom on the form.
    QCOMPARE(&w.control("Nom(3)"), &s.number(3));
    QCOMPARE(s.circle(3).container(), &s.circleFrame(3));
    QCOMPARE(s.check(0).container(), &s.area());
    QCOMPARE(s.fraza().container(), nullptr);
    QVERIFY(!s.area().visible() && !s.check(5).visible() && !s.fraza().visible());
    // The grid tests count with these sizes: a cell at 1000 has its check box at 1000 - 372 = 628,
    // and the circle offsets are multiples of 400. A change here moves most of the expected places
    // below.
    QCOMPARE(QSizeF(s.check(7).width(), s.check(7).height()), QSizeF(372, 372));
    QCOMPARE(QSizeF(s.circleFrame(7).width(), s.circleFrame(7).height()), QSizeF(400, 400));
    QCOMPARE(QSizeF(s.circle(7).width(), s.circle(7).height()), QSizeF(350, 350));
    QCOMPARE(s.number(7).alignment(), forms::Alignment::Center);

    // Which element a clicked control belongs to.
    using M = ItemSurface::Member;
    // One index is used for all seven arrays, so only the member code can tell the controls apart.
    const std::pair<const forms::Control *, M> members[] = {
        {&s.check(4), M::Check},         {&s.elementText(4), M::Text},  {&s.elementOle(4), M::Ole},
        {&s.elementImage(4), M::Image},  {&s.circleFrame(4), M::CircleFrame}, {&s.circle(4), M::Circle},
        {&s.number(4), M::Number},
    };
    for (const auto &[control, member] : members) {
        int index = -1;
        QCOMPARE(s.memberOf(*control, &index), member);
        QCOMPARE(index, 4);
    }
    // Starts at a value that is neither -1 nor a likely result, so the check below proves that
    // memberOf writes -1 for a control outside the element arrays.
    int index = 7;
    QCOMPARE(s.memberOf(s.contentText(), &index), M::None);
    QCOMPARE(index, -1);
    // The index pointer may be left out. The bar belongs to the window and not to the surface, so
    // it is no member either.
    QCOMPARE(s.memberOf(w.bar), M::None);

    // The codes 2 and 3 name the single content fields, for which the index is ignored (9 is
    // passed on purpose); 4 and 5 pick from the element arrays. An index outside the array or
    // another code gives null here, whereas check() and number() throw.
    QCOMPARE(s.pictureField(2, 9), &s.contentOle());
    QCOMPARE(s.pictureField(3, 9), &s.contentImage());
    QCOMPARE(s.pictureField(4, 9), &s.elementOle(9));
    QCOMPARE(s.pictureField(5, 9), &s.elementImage(9));
    QCOMPARE(s.pictureField(5, 20), nullptr);
    QCOMPARE(s.pictureField(1, 0), nullptr);

    // An index outside the arrays is an error naming the control.
    try {
        // Caught by hand because the message has to be looked at; QVERIFY_THROWS_EXCEPTION below
        // checks the type alone.
        s.check(20);
        QFAIL("no error for FieldForCheck(20)");
    } catch (const forms::FormsError &e) {
        QVERIFY2(e.message().contains("FieldForCheck(20)"), qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(forms::FormsError, s.number(-1));
}

// The position counts from 1. A digit from 1 to 9 at that place is the number of grid columns, and
// whatever else stands there, or nothing at all, counts as one column, so a damaged scheme never
// leads to a division by zero.
void TestItemLayout::schemeColumns_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("columns");
    QTest::newRow("second digit") << "121" << 2 << 2;
    QTest::newRow("third digit") << "129" << 3 << 9;
    QTest::newRow("zero digit") << "101" << 2 << 1;
    QTest::newRow("not a digit") << "1x1" << 2 << 1;
    QTest::newRow("missing digit") << "1" << 2 << 1;
    QTest::newRow("empty scheme") << "" << 3 << 1;
    QTest::newRow("blank") << "1 3" << 2 << 1;
    // U+0663 is the Arabic-Indic digit three, which Unicode classes as a decimal digit. The
    // expected 1 shows that only the characters 0 to 9 are read as digits.
    QTest::newRow("non-latin digit") << QStringLiteral("1\u0663") << 2 << 1;
}

void TestItemLayout::schemeColumns()
{
    QFETCH(QString, scheme);
    QFETCH(int, position);
    QFETCH(int, columns);
    QCOMPARE(presentation::SchemeColumns(scheme, position), columns);
}

void TestItemLayout::choiceGrid_data()
{
    // The area, the element cell (fractions), the scheme, the options and
    // the place of one option: its check box and its cell. Check boxes are
    // 372 wide: cells stand 744 apart across and 186 down.
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QRectF>("cell");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("check");
    QTest::addColumn<QRectF>("option");
    // In this area a fraction of 0.1 across is 1000 twips and 0.05 down is 400, which keeps the
    // expected places easy to work out.
    const QSizeF area(10000, 8000);
    const QRectF cell(0.1, 0.5, 0.3, 0.05);  // 1000, 4000, 3000 x 400
    // The row pitch is 400 + 186 = 586, so the third option stands at 4000 + 2 x 586 = 5172, with
    // its check box 372 to the left of the cell.
    QTest::newRow("one column: third below") << area << cell << "111" << 3 << 2 << QPointF(628, 5172)
                                             << QRectF(1000, 5172, 3000, 400);
    // Columns are filled downwards. Three options in two columns make two rows, so the second
    // option is still in the first column, at 4000 + 586 = 4586.
    QTest::newRow("two columns: second below first") << area << cell << "121" << 3 << 1 << QPointF(628, 4586)
                                                     << QRectF(1000, 4586, 3000, 400);
    // The third option opens the second column: 1000 + 3000 + 744 = 4744 across, back at the top
    // of 4000.
    QTest::newRow("two columns: third tops second") << area << cell << "121" << 3 << 2 << QPointF(4372, 4000)
                                                    << QRectF(4744, 4000, 3000, 400);
    QTest::newRow("zero digit: one column") << area << cell << "101" << 3 << 2 << QPointF(628, 5172)
                                            << QRectF(1000, 5172, 3000, 400);
    QTest::newRow("missing digit: one column") << area << cell << "1" << 3 << 2 << QPointF(628, 5172)
                                               << QRectF(1000, 5172, 3000, 400);
    // 2 x 6744 > 10000 + 372: the pitch becomes 10372 \ 2 = 5186.
    QTest::newRow("wide cells shrink across") << area << QRectF(0.1, 0.5, 0.6, 0.05) << "121" << 3 << 2
                                              << QPointF(5814, 4000) << QRectF(6186, 4000, 4442, 400);
    // 3 x 3386 > 8000 + 186: the pitch becomes 8186 \ 3 = 2728.
    QTest::newRow("tall cells shrink down") << area << QRectF(0.1, 0.5, 0.3, 0.4) << "111" << 3 << 2
                                            << QPointF(628, 9456) << QRectF(1000, 9456, 3000, 2542);
    // 8186.6 is rounded to 8187 before the division: 2729, not 2728.
    QTest::newRow("operands rounded before dividing") << QSizeF(10000, 8000.6) << QRectF(0.1, 0.5, 0.3, 0.4) << "111"
                                                      << 3 << 2 << QPointF(628, 9458) << QRectF(1000, 9458, 3000, 2543);
    // Twenty options in two columns make ten rows, and index 19 is row 9 of the second column.
    // With cells 240 high the pitch is 426, and 400 + 9 x 426 = 4234. Ten rows take 4260, well
    // under the limit, so nothing shrinks.
    QTest::newRow("20 options, last one") << area << QRectF(0.1, 0.05, 0.3, 0.03) << "121" << 20 << 19
                                          << QPointF(4372, 4234) << QRectF(4744, 4234, 3000, 240);
    // 5001 x 0.5 = 2500.5 and 5001 x 0.3 = 1500.3 round to 2500 and 1500.
    QTest::newRow("cell rounded half to even") << QSizeF(5001, 8000) << QRectF(0.5, 0.5, 0.3, 0.05) << "111" << 1
                                               << 0 << QPointF(2128, 4000) << QRectF(2500, 4000, 1500, 400);
}

void TestItemLayout::choiceGrid()
{
    QFETCH(QSizeF, area);
    QFETCH(QRectF, cell);
    QFETCH(QString, scheme);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QPointF, check);
    QFETCH(QRectF, option);

    // Kind 3 shows its options as texts and kind 5 as pictures. Both go through the same grid, so
    // one set of expected places serves for the two.
    for (int kind : {3, 5}) {
        // A new window for each kind, so no place left by the first layout can pass for a result
        // of the second.
        SurfaceWindow w(session);
        items::CurrentItem &item = kind == 3 ? test::choiceItem(session, kind, test::numbered(count))
                                             : test::choiceItem(session, kind, ids(count));
        // Set after the builder, which fills in a scheme and cells of its own.
        item.LayoutScheme = scheme;
        item.ElemRect[0] = {float(cell.left()), float(cell.top()), float(cell.width()), float(cell.height())};
        // The limit for shrinking is the whole height of the area, not what is left below the
        // first cell. A shrunk grid may therefore still end below the area: the tall cells reach
        // 4000 + 2 x 2728 = 9456 in an area 8000 high.
        setArea(session, float(area.width()), float(area.height()));
        // Only the placing is run, without FillItem, since the expected values depend on the
        // number of options, the cell and the scheme, not on captions.
        presentation::LayoutByKind(w.surface, session);

        const forms::CheckBox &box = w.surface.check(index);
        QCOMPARE(QPointF(box.left(), box.top()), check);
        QCOMPARE(box.width(), 372.0);
        if (kind == 3)
            compareText(w.surface.elementText(index), option);
        else
            QCOMPARE(placeOf(w.surface.elementOle(index)), option);
    }
}

void TestItemLayout::contentRounding()
{
    // A choice item rounds its content place to whole twips, an open item
    // keeps the fraction.
    SurfaceWindow w(session);
    // 2500.5 goes to the even 2500, 3500.7 to 3501.
    test::choiceItem(session, 3, test::numbered(2)).ContentRect = {0.5f, 0.1f, 0.7f, 0.2f};
    // 5001 is odd so that half of it, 2500.5, is an exact tie; that is the case where rounding to
    // even and rounding up differ.
    setArea(session, 5001, 8000);
    presentation::LayoutByKind(w.surface, session);
    // The rounded place is kept in the session as well as given to the control, so code that reads
    // places sees the same numbers as the screen.
    QCOMPARE(session.places.ContentPlace[0], 2500.0f);
    QCOMPARE(w.surface.contentText().left(), 2500.0);
    QCOMPARE(w.surface.contentText().width(), 3501.0);

    // The area of 5001 x 8000 is still in force, because freshItem does not touch session.places.
    test::freshItem(session, 1).ContentRect = {0.5f, 0.1f, 0.7f, 0.2f};
    presentation::LayoutByKind(w.surface, session);
    QCOMPARE(session.places.ContentPlace[0], 2500.5f);
    QCOMPARE(w.surface.contentText().left(), 2500.5);
    // The expected width is multiplied in float and then widened, as the layout keeps its places
    // in float. The double product 5001 * 0.7 differs from it by more than QCOMPARE allows.
    QCOMPARE(w.surface.contentText().width(), double(5001.0f * 0.7f));
    QCOMPARE(session.places.ContentPlace[1], 800.0f);

    // A content picture goes to the same place.
    test::freshItem(session, 2).ContentRect = {0.5f, 0.1f, 0.3f, 0.2f};
    // Kind 2 has a picture as its content. The left edge keeps its fraction here too, so the field
    // for the content may change without moving it.
    presentation::LayoutByKind(w.surface, session);
    QCOMPARE(w.surface.contentOle().left(), 2500.5);
    QCOMPARE(w.surface.contentOle().top(), 800.0);
}

// Fix cuts off the fraction. 2.3 has no exact binary form and 2.3 x 400 comes out just under 920,
// which is why 919 and not 920 appears in the places below.
void TestItemLayout::orderGrid_data()
{
    // Circles are 400 wide: the element starts Fix(2.3 x 400) = 919 into its
    // cell; rows stand 100 apart.
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("circle");
    QTest::addColumn<QRectF>("element");
    const QSizeF area(10000, 8000);
    // Pitch 3920 x 500; x0 = 400 + (9200 - 3920) \ 2, y0 = (8000 - 2500) \ 4.
    QTest::newRow("five in one column, first") << area << "111" << 5 << 0 << QPointF(3440, 1375)
                                               << QRectF(3959, 1375, 3001, 400);
    // Four rows of 500 below the first: 1375 + 4 x 500 = 3375.
    QTest::newRow("five in one column, last") << area << "111" << 5 << 4 << QPointF(3440, 3375)
                                              << QRectF(3959, 3375, 3001, 400);
    // 3 x 3920 > 9200: the pitch becomes 9200 \ 3 = 3066; x0 = 401, y0 = 1750.
    QTest::newRow("three columns shrink across") << area << "131" << 6 << 3 << QPointF(3867, 2250)
                                                 << QRectF(4386, 2250, 2147, 400);
    // Cells 50 high: 5 x 150 > 1000 - 400, the pitch becomes 600 \ 5 = 120; y0 = 100.
    QTest::newRow("low area shrinks rows") << QSizeF(10000, 1000) << "111" << 5 << 4 << QPointF(3440, 580)
                                           << QRectF(3959, 580, 3001, 20);
    // A zero counts as one column, so the place is the same as for the scheme "111".
    QTest::newRow("zero digit: one column") << area << "101" << 5 << 4 << QPointF(3440, 3375)
                                            << QRectF(3959, 3375, 3001, 400);
}

void TestItemLayout::orderGrid()
{
    QFETCH(QSizeF, area);
    QFETCH(QString, scheme);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QPointF, circle);
    QFETCH(QRectF, element);

    // With every element marked as a picture orderItem makes kind 12, with none kind 11. The mixed
    // kind 13 is not covered here.
    for (bool pictures : {false, true}) {
        SurfaceWindow w(session);
        items::CurrentItem &item = test::orderItem(session, pictures ? ids(count) : test::numbered(count),
                                                   QList<bool>(count, pictures));
        // The scheme and the cell replace the builder's own. Of the cell only the width and height
        // count, since an ordering grid is placed from the size of the area.
        item.LayoutScheme = scheme;
        item.ElemRect[0] = {0.9f, 0.9f, 0.3f, 0.05f};  // left and top are not used
        setArea(session, float(area.width()), float(area.height()));
        presentation::LayoutByKind(w.surface, session);

        // The frame is what gets placed in the item area; the circle lives inside the frame and
        // moves with it.
        const forms::Frame &frame = w.surface.circleFrame(index);
        QCOMPARE(QPointF(frame.left(), frame.top()), circle);
        QCOMPARE(frame.width(), 400.0);
        if (pictures)
            QCOMPARE(placeOf(w.surface.elementOle(index)), element);
        else
            compareText(w.surface.elementText(index), element);
    }
}

void TestItemLayout::matchGrid_data()
{
    // Left column "1", "", "3", "4" (one empty entry), right column 5..8;
    // cells 3000 x 400 at (1000, 4000) and (6000, 4000). Circles stand
    // Fix(1.3 x 400) = 520 left of the region; the pitch is 919 + 3000 across
    // and 500 down.
    QTest::addColumn<QSizeF>("area");
    // The second digit of the scheme sets the grid columns of the left column of entries, the
    // third digit those of the right one.
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QSizeF>("leftCell");  // fractions
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("circle");
    QTest::addColumn<QRectF>("element");
    const QSizeF area(10000, 8000);
    // The circle stands at 1000 - 520 = 480. Here 1.3 x 400 does reach 520, so cutting off the
    // fraction loses nothing.
    QTest::newRow("left, first") << area << "111" << QSizeF(0.3, 0.05) << 0 << QPointF(480, 4000) << QRectF(1000, 4000, 3000, 400);
    // Index 2 is only the second entry with something in it, so it moves up into the second row,
    // 4000 + 500. An empty entry takes no room in the grid.
    QTest::newRow("left, after the empty entry") << area << "111" << QSizeF(0.3, 0.05) << 2 << QPointF(480, 4500)
                                                 << QRectF(1000, 4500, 3000, 400);
    QTest::newRow("left, last") << area << "111" << QSizeF(0.3, 0.05) << 3 << QPointF(480, 5000) << QRectF(1000, 5000, 3000, 400);
    // Right entries follow the left ones in the arrays. With four rows index 5 is the second entry
    // on the right, and its circle stands at 6000 - 520 = 5480.
    QTest::newRow("right, second") << area << "111" << QSizeF(0.3, 0.05) << 5 << QPointF(5480, 4500)
                                   << QRectF(6000, 4500, 3000, 400);
    // Four right entries in two grid columns go two and two, so index 6, the third of them, opens
    // the second: 5480 + 3919 = 9399.
    QTest::newRow("right in two grid columns") << area << "112" << QSizeF(0.3, 0.05) << 6 << QPointF(9399, 4000)
                                               << QRectF(9919, 4000, 3000, 400);
    // Cells 480 high: 3 x 580 > 1200, the row pitch becomes 1200 \ 3 = 400 (top 600).
    QTest::newRow("rows shrink to the area") << QSizeF(10000, 1200) << "111" << QSizeF(0.3, 0.4) << 3
                                             << QPointF(480, 1400) << QRectF(1000, 1400, 3000, 300);
    // 2 x 6919 > 10400: the pitch becomes 10400 \ 2 = 5200.
    QTest::newRow("pitch shrinks across") << area << "121" << QSizeF(0.6, 0.05) << 3 << QPointF(5680, 4000)
                                          << QRectF(6200, 4000, 4281, 400);
    // A character that is no digit counts as one column, so the third filled entry stays in the
    // first column at 4000 + 2 x 500 = 5000.
    QTest::newRow("bad digit: one column") << area << "1x1" << QSizeF(0.3, 0.05) << 3 << QPointF(480, 5000)
                                           << QRectF(1000, 5000, 3000, 400);
}

void TestItemLayout::matchGrid()
{
    QFETCH(QSizeF, area);
    QFETCH(QString, scheme);
    QFETCH(QSizeF, leftCell);
    QFETCH(int, index);
    QFETCH(QPointF, circle);
    QFETCH(QRectF, element);

    // Texts and pictures of matching items share the grid; only the control that carries the
    // element differs.
    for (int kind : {21, 22}) {
        SurfaceWindow w(session);
        items::CurrentItem &item = test::matchItem(session, {"1", "", "3", "4"}, {"5", "6", "7", "8"}, kind);
        item.LayoutScheme = scheme;
        // Only the size of the left cell is replaced. Its left and top stay at the builder's 0.1
        // and 0.5, and the right cell is left as it was.
        item.ElemRect[0][items::RectWidth] = float(leftCell.width());
        item.ElemRect[0][items::RectHeight] = float(leftCell.height());
        // The item is filled before it is placed, and the area is set only after that, so the size
        // the grid works with is the one given by the row.
        presentation::FillItem(w.surface, session);
        setArea(session, float(area.width()), float(area.height()));
        presentation::LayoutByKind(w.surface, session);

        const forms::Frame &frame = w.surface.circleFrame(index);
        QCOMPARE(QPointF(frame.left(), frame.top()), circle);
        if (kind == 22)
            QCOMPARE(placeOf(w.surface.elementOle(index)), element);
        else
            compareText(w.surface.elementText(index), element);
        // The empty entry keeps its index unplaced.
        QCOMPARE(w.surface.circleFrame(1).left(), 0.0);
        QCOMPARE(w.surface.circleFrame(1).top(), 0.0);
    }
}

// The shorter column carries the numbers, and the left one when both are equally long. The numbers
// are listed by array index: matchItem pads both columns to the longer length n, so the right
// column begins at n, which is 5 in the first three rows.
void TestItemLayout::numberedColumn_data()
{
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<QStringList>("numbers");  // Nom(0 .. 2n-1)
    QTest::newRow("4 and 5: left numbered") << QStringList{"a", "b", "c", "d"} << QStringList{"1", "2", "3", "4", "5"}
                                            << QStringList{"1", "2", "3", "4", "", "", "", "", "", ""};
    QTest::newRow("5 and 5: left numbered") << QStringList{"a", "b", "c", "d", "e"}
                                            << QStringList{"1", "2", "3", "4", "5"}
                                            << QStringList{"1", "2", "3", "4", "5", "", "", "", "", ""};
    QTest::newRow("5 and 4: right numbered") << QStringList{"a", "b", "c", "d", "e"}
                                             << QStringList{"1", "2", "3", "4"}
                                             << QStringList{"", "", "", "", "", "1", "2", "3", "4", ""};
    // An entry of blanks counts as empty. It gets no number and uses none up, so "c" is 2 and not
    // 3.
    QTest::newRow("empty entry not counted") << QStringList{"a", " ", "c"} << QStringList{"1", "2", "3"}
                                             << QStringList{"1", "", "2", "", "", ""};
}

void TestItemLayout::numberedColumn()
{
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(QStringList, numbers);
    SurfaceWindow w(session);
    // A reference to the session's own item, so the counts the layout stores in it can be read
    // through it afterwards.
    const items::CurrentItem &item = test::matchItem(session, left, right);
    presentation::LayoutItem(w.surface, session);

    const int n = item.ElemCount;
    // The filter picks out the blank entries. For "a", " ", "c" that leaves 3 - 1 = 2 filled ones.
    QCOMPARE(item.MatchFilled[0], std::int16_t(left.size() - left.filter(QRegularExpression("^\\s*$")).size()));
    for (int i = 0; i < 2 * n; ++i) {
        // matchItem pads copies of its own, so `left` and `right` may still be shorter than n
        // here. value() returns an empty string past the end, where indexing would be out of
        // range.
        const QString text = i < n ? left.value(i) : right.value(i - n);
        const bool empty = text.trimmed().isEmpty();
        const forms::Shape &circ = w.surface.circle(i);
        const forms::Label &nom = w.surface.number(i);
        QCOMPARE(nom.caption(), numbers[i]);
        QCOMPARE(w.surface.circleFrame(i).visible(), !empty);
        QCOMPARE(w.surface.elementText(i).visible(), !empty);
        // The two looks tell the examinee which side hands out numbers. They are the ones
        // circleState in tst_answer_input.cpp reads as O and W, and the input tests start from
        // them.
        if (!numbers[i].isEmpty()) {
            QCOMPARE(circ.backColor(), forms::Color(0x80FF));
            QCOMPARE(circ.borderColor(), forms::Color(0x80FF));
            QCOMPARE(circ.borderWidth(), 3);
            QCOMPARE(nom.foreColor(), forms::colors::White);
        } else {
            QCOMPARE(circ.backColor(), forms::colors::White);
            QCOMPARE(circ.borderColor(), forms::colors::Black);
            QCOMPARE(circ.borderWidth(), 1);
            QCOMPARE(nom.foreColor(), forms::Color(0x8000));
        }
    }
}

// Ten rows use up the surface: the left column takes the indices 0 to 9 and the right one 10 to
// 19.
void TestItemLayout::matchingTenRows()
{
    SurfaceWindow w(session);
    const QStringList left = test::numbered(10, "L");
    const QStringList right = test::numbered(10, "R");
    test::matchItem(session, left, right);
    presentation::LayoutItem(w.surface, session);
    for (int r = 0; r < 10; ++r) {
        QCOMPARE(w.surface.elementText(r).caption(), left[r]);
        QCOMPARE(w.surface.elementText(10 + r).caption(), right[r]);
        QVERIFY(w.surface.elementText(r).visible());
        QVERIFY(w.surface.elementText(10 + r).visible());
        QVERIFY(w.surface.circleFrame(10 + r).visible());
        // Both columns are equally long, so the left one is numbered and the right one waits empty
        // for the numbers.
        QCOMPARE(w.surface.number(r).caption(), QString::number(r + 1));
        QCOMPARE(w.surface.number(10 + r).caption(), QString());
    }
    // The right column's circles stand in the right region.
    QCOMPARE(w.surface.circleFrame(10).left(), double(session.places.ElemPlace[1][0]) - 520);
}

void TestItemLayout::twentyOptions()
{
    SurfaceWindow w(session);
    const QStringList options = test::numbered(20);
    // The builder returns a reference to the session's item, so this changes the item that is laid
    // out below.
    test::choiceItem(session, 3, options).LayoutScheme = "121";
    presentation::LayoutItem(w.surface, session);
    for (int i = 0; i < 20; ++i) {
        QVERIFY(w.surface.check(i).visible());
        QVERIFY(w.surface.check(i).enabled());
        QCOMPARE(w.surface.check(i).value(), 0);
        QVERIFY(w.surface.elementText(i).visible());
        QCOMPARE(w.surface.elementText(i).caption(), options[i]);
        // Circles belong to ordering and matching items. A choice item must keep them hidden,
        // since they share the item area with the check boxes.
        QVERIFY(!w.surface.circleFrame(i).visible());
    }
    QVERIFY(w.surface.contentText().visible());
    QVERIFY(!w.surface.answerBox().visible());
    QVERIFY(w.surface.area().visible());
    QVERIFY(w.surface.fraza().visible());
}

// The matching rows count double: 12 rows are 24 elements, of which the 12 on the left and the
// first 8 on the right have a control.
void TestItemLayout::beyondTheSurface_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::newRow("25 choice options") << 3 << 25;
    QTest::newRow("25 choice pictures") << 5 << 25;
    QTest::newRow("22 ordering elements") << 11 << 22;
    QTest::newRow("12 matching rows") << 21 << 12;
    QTest::newRow("12 matching picture rows") << 22 << 12;
}

void TestItemLayout::beyondTheSurface()
{
    // Elements beyond the 20 members are passed over; the rest is shown.
    QFETCH(int, kind);
    QFETCH(int, count);
    SurfaceWindow w(session);
    // Each builder sets the session up for one family of kinds. The right pictures start at id 50
    // to stay clear of the left ones.
    if (items::isChoiceKind(items::ItemKind(kind)))
        test::choiceItem(session, kind, kind == 3 ? test::numbered(count) : ids(count));
    else if (items::isOrderingKind(items::ItemKind(kind)))
        test::orderItem(session, test::numbered(count));
    else
        test::matchItem(session, kind == 21 ? test::numbered(count, "L") : ids(count),
                        kind == 21 ? test::numbered(count, "R") : ids(count, 50), kind);
    presentation::LayoutItem(w.surface, session);

    int shown = 0;
    // The bool adds 0 or 1. An element may show as a text or as an OLE picture; image fields need
    // no look because these items are in a plain bank.
    for (int i = 0; i < 20; ++i)
        shown += w.surface.elementText(i).visible() || w.surface.elementOle(i).visible();
    QCOMPARE(shown, 20);
    if (items::isChoiceKind(items::ItemKind(kind)))
        QVERIFY(w.surface.check(19).visible());
    // Both columns have 12 entries, so the left one is numbered, and it is numbered to its end
    // although part of the right column has no controls.
    if (items::isMatchingKind(items::ItemKind(kind)))
        QCOMPARE(w.surface.number(11).caption(), QString::number(12));
}

void TestItemLayout::itemFrame()
{
    SurfaceWindow w(session);
    // Short enough to leave a row that a longer line can outgrow; the second half of the test
    // compares with it.
    test::freshItem(session, 1).FrazaText = "Короткая фраза";
    presentation::LayoutItem(w.surface, session);

    const forms::Label &fraza = w.surface.fraza();
    const forms::PictureBox &area = w.surface.area();
    QCOMPARE(fraza.left(), 372.0);  // 4 gaps of 372 \ 4
    QCOMPARE(fraza.top(), 93.0);
    // 372 is kept free on each side, so the line is 12000 - 2 x 372 = 11256 wide.
    QCOMPARE(fraza.width(), 12000.0 - 744);
    QCOMPARE(area.left(), w.bar.left());
    QCOMPARE(area.width(), w.bar.width());
    // The area has no gap above it and one of 93 below it: it ends at 8400 - 93 = 8307, just over
    // the bottom bar.
    QCOMPARE(area.top(), fraza.top() + fraza.height());
    QCOMPARE(area.height(), 8400 - area.top() - 93);
    // The session gets the inner size, which the fractions of an item's cells are multiplied with.
    QCOMPARE(double(session.places.AreaWidth), area.innerWidth());
    QCOMPARE(double(session.places.AreaHeight), area.innerHeight());
    // Copied now, because `area` and `fraza` are references and will show the new place after the
    // next layout.
    const double shortTop = area.top();
    const double shortHeight = area.height();

    // The answer field runs from the prompt to 300 twips before the edge,
    // in the bottom left corner of the item area.
    const forms::Label &prompt = w.surface.answerPrompt();
    // The prompt and the field stand inside the item area, so their places count from its corner.
    // The field starts where the prompt ends, at 300 + its width, and ends at 11700.
    const forms::TextBox &box = w.surface.answerBox();
    QCOMPARE(prompt.caption(), QStringLiteral("Введите ответ:"));
    QCOMPARE(prompt.left(), 300.0);
    QCOMPARE(prompt.top(), area.height() - prompt.height());
    QCOMPARE(box.left(), prompt.width() + 300);
    QCOMPARE(box.top(), prompt.top());
    QCOMPARE(box.width(), 12000 - prompt.width() - 600);
    QCOMPARE(box.height(), prompt.height());
    QVERIFY(prompt.visible());
    QVERIFY(box.visible());

    // A long instruction line pushes the area down by its extra height.
    const double shortFraza = fraza.height();
    test::freshItem(session, 1).FrazaText = QString("Очень длинная формулировка задания ").repeated(20);
    presentation::LayoutItem(w.surface, session);
    const double extra = fraza.height() - shortFraza;
    QVERIFY(extra > 0);
    QCOMPARE(area.top(), shortTop + extra);
    // The bottom edge stays where it was: what the line gains in height the area loses.
    QCOMPARE(area.height(), shortHeight - extra);
    QCOMPARE(double(session.places.AreaHeight), area.innerHeight());

    // The item area measures inside its border.
    QCOMPARE(session.places.AreaWidth, float(12000 - 2 * forms::PictureBox::BorderTwips));
    w.surface.area().setBorderStyle(0);
    // This alone measures the area again, so the new border style counts without a full layout.
    // With no border the inner width is the full 12000.
    presentation::PlaceItemFrame(w.surface, session);
    QCOMPARE(session.places.AreaWidth, 12000.0f);
}

void TestItemLayout::textsSizeThemselves()
{
    // After the layout the self-sizing texts have the height of their
    // wrapped text at the width they were given.
    SurfaceWindow w(session);
    // The middle option wraps onto several lines while its neighbours keep to one, so a shared row
    // height would be noticed.
    QStringList options = test::numbered(3);
    options[1] = QString("Длинный вариант ответа, который не помещается в одну строку ").repeated(4);
    test::choiceItem(session, 3, options).SodergTZ = QString("Содержание задания ").repeated(30);
    session.options.Style[2].FontSize = 12;
    presentation::LayoutItem(w.surface, session);
    // Measures with the same metrics the labels use, at the width the layout gave them. The test
    // thus holds whatever fonts the machine has.
    const auto measured = [](const forms::Label &l) {
        return forms::TextMetrics::current().measure(l.caption(), l.font(), l.width()).height();
    };
    for (int i = 0; i < 3; ++i) {
        const forms::Label &text = w.surface.elementText(i);
        QVERIFY(text.autoSize());
        QCOMPARE(text.height(), measured(text));
    }
    QVERIFY(w.surface.elementText(1).height() > w.surface.elementText(0).height());
    const forms::Label &content = w.surface.contentText();
    QCOMPARE(content.height(), measured(content));
    // Rules out that the label merely kept the height of its place and happened to match the
    // measured one.
    QVERIFY(content.height() != double(session.places.ContentPlace[3]));

    // A content text that does not size itself (the review window's) keeps
    // the height of its place.
    w.surface.contentText().setAutoSize(false);
    presentation::LayoutItem(w.surface, session);
    // The layout respects the setting and does not switch self-sizing back on. The element texts
    // below still size themselves.
    QVERIFY(!content.autoSize());
    QCOMPARE(content.height(), double(session.places.ContentPlace[3]));
    QVERIFY(w.surface.elementText(0).autoSize());
}

// Gives the three style groups different values, so a group applied to the wrong controls shows
// up. Group 0 goes to the instruction line, 1 to the content and 2 to the elements.
void TestItemLayout::displayOptions()
{
    SurfaceWindow w(session);
    test::choiceItem(session, 3, test::numbered(3));
    items::DisplayOptions &o = session.options;
    // The options hold colours as float, which represents whole numbers up to 24 bits exactly, so
    // no colour is changed on the way.
    o.FormBackColor = float(0x00E0F0);
    // What is not a parameter is the same in each group: bold, underlined and opaque. Italic is
    // left at its default and so has to come out as off.
    const auto style = [](const char *font, int size, int fore, int alignment, bool bordered) {
        items::StyleGroup g;
        g.FontName = font;
        g.FontSize = std::int16_t(size);
        g.FontBold = true;
        g.FontUnderline = true;
        g.ForeColor = float(fore);
        g.BackStyle = 1;
        g.BackColor = float(0x102030);
        g.Bordered = bordered;
        g.Alignment = std::int16_t(alignment);
        return g;
    };
    o.Style[0] = style("Arial", 14, 0x0000FF, 2, true);
    o.Style[1] = style("Times New Roman", 12, 0x00FF00, 2, true);
    o.Style[2] = style("Courier New", 10, 0xFF0000, 1, false);
    // Makes the elements transparent, against the other two groups.
    o.Style[2].BackStyle = 0;
    presentation::LayoutItem(w.surface, session);

    const forms::Color back = 0x00E0F0;
    QCOMPARE(w.backColor(), back);
    QCOMPARE(w.surface.area().backColor(), back);
    // The first and the last member: the colour goes to the whole array, not just to the three
    // options in use.
    for (int i : {0, 19}) {
        QCOMPARE(w.surface.circleFrame(i).backColor(), back);
        QCOMPARE(w.surface.check(i).backColor(), back);
    }

    const forms::Label &fraza = w.surface.fraza();
    QCOMPARE(fraza.font().name, QStringLiteral("Arial"));
    QCOMPARE(fraza.font().size, 14.0);
    QVERIFY(fraza.font().bold && fraza.font().underline && !fraza.font().italic);
    QCOMPARE(fraza.foreColor(), forms::Color(0x0000FF));
    QCOMPARE(fraza.backStyle(), forms::BackStyle::Opaque);
    QCOMPARE(fraza.backColor(), forms::Color(0x102030));
    QCOMPARE(fraza.alignment(), forms::Alignment::Center);
    QCOMPARE(fraza.borderStyle(), 0);  // the instruction line takes no border

    // The content: the font and border, not the alignment.
    const forms::Label &content = w.surface.contentText();
    QCOMPARE(content.font().name, QStringLiteral("Times New Roman"));
    QCOMPARE(content.font().size, 12.0);
    QCOMPARE(content.foreColor(), forms::Color(0x00FF00));
    QCOMPARE(content.borderStyle(), 1);
    // The style asks for alignment 2, which centres the instruction line above; the content stays
    // left all the same.
    QCOMPARE(content.alignment(), forms::Alignment::Left);

    for (int i : {0, 2, 19}) {
        const forms::Label &text = w.surface.elementText(i);
        QCOMPARE(text.font().name, QStringLiteral("Courier New"));
        QCOMPARE(text.font().size, 10.0);
        QCOMPARE(text.foreColor(), forms::Color(0xFF0000));
        QCOMPARE(text.backStyle(), forms::BackStyle::Transparent);
        QCOMPARE(text.borderStyle(), 0);
        QCOMPARE(text.alignment(), forms::Alignment::Left);
    }

    // Options without font name or size (a bank without options) keep the
    // fonts the controls have.
    session.options = items::DisplayOptions{};
    // An empty font name and a size of 0 are passed over, so Arial 14 stays from the layout
    // before. The flags have no such empty value and are applied as they are, which takes the bold
    // off again, and the form's colour goes to 0, black.
    presentation::LayoutItem(w.surface, session);
    QCOMPARE(fraza.font().name, QStringLiteral("Arial"));
    QCOMPARE(fraza.font().size, 14.0);
    QVERIFY(!fraza.font().bold);
    QCOMPARE(w.backColor(), forms::colors::Black);
}

void TestItemLayout::pictureSizeMode_data()
{
    QTest::addColumn<bool>("clip");
    QTest::addColumn<forms::Image::SizeMode>("mode");
    QTest::newRow("clip") << true << forms::Image::Clip;
    QTest::newRow("zoom") << false << forms::Image::Zoom;
}

void TestItemLayout::pictureSizeMode()
{
    QFETCH(bool, clip);
    QFETCH(forms::Image::SizeMode, mode);
    // The content style gets the opposite mode, so the test fails if the content and the elements
    // swap their styles.
    const forms::Image::SizeMode other = clip ? forms::Image::Zoom : forms::Image::Clip;

    // A plain bank: the OLE fields take the size mode, back style and colour.
    SurfaceWindow w(session);
    // In kind 6 the content and the options are both pictures, so two style groups meet picture
    // fields in one item.
    test::choiceItem(session, 6, ids(3));
    session.options.Style[1].ClipPicture = !clip;
    session.options.Style[2].ClipPicture = clip;
    session.options.Style[2].Bordered = true;
    session.options.Style[2].BackStyle = 1;
    session.options.Style[2].BackColor = float(0x123456);
    presentation::LayoutItem(w.surface, session);
    QCOMPARE(w.surface.contentOle().sizeMode(), other);
    // Index 19 has no option in this item. The style still reaches it, as it does for the texts.
    for (int i : {0, 2, 19}) {
        const forms::Image &field = w.surface.elementOle(i);
        QCOMPARE(field.sizeMode(), mode);
        QCOMPARE(field.borderStyle(), 1);
        QCOMPARE(field.backStyle(), forms::BackStyle::Opaque);
        QCOMPARE(field.backColor(), forms::Color(0x123456));
    }

    // A coded bank: the image fields take the border only.
    SurfaceWindow coded(session);
    // The builder has reset the options, so those needed for this half are set again.
    test::choiceItem(session, 6, ids(3), true);
    session.options.Style[2].ClipPicture = clip;
    session.options.Style[2].Bordered = true;
    session.options.Style[2].BackColor = float(0x123456);
    // Read before the layout, to compare with afterwards: the style's colour must not reach an
    // image field.
    const forms::Color designBack = coded.surface.elementImage(0).backColor();
    presentation::LayoutItem(coded.surface, session);
    QCOMPARE(coded.surface.elementImage(0).borderStyle(), 1);
    QCOMPARE(coded.surface.elementImage(0).backColor(), designBack);
    // Zoom in both rows of the test, also where the style asks for clipping.
    QCOMPARE(coded.surface.elementImage(0).sizeMode(), forms::Image::Zoom);
}

void TestItemLayout::matchingStyles()
{
    // Kinds 21 and 23 style their left texts with the content style; kind 22
    // styles its first MatchFilled(0) pictures with it.
    for (int kind : {21, 23}) {
        SurfaceWindow w(session);
        // Three left entries are padded to four, so the left column is 0 to 3 and the right one
        // begins at 4.
        test::matchItem(session, {"a", "b", "c"}, {"1", "2", "3", "4"}, kind);
        session.options.Style[1].FontName = "Times New Roman";
        session.options.Style[2].FontName = "Courier New";
        presentation::LayoutItem(w.surface, session);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.surface.elementText(i).font().name, QStringLiteral("Times New Roman"));
        // Everything after the left column takes the element style, the members this item does not
        // use included.
        for (int i = 4; i < 20; ++i)
            QCOMPARE(w.surface.elementText(i).font().name, QStringLiteral("Courier New"));
    }
    SurfaceWindow w(session);
    // Two of the left entries are filled, so the fields 0 and 1 take the content style, counted by
    // position whether or not the entry is empty. Field 2 already has the element style, with its
    // default of zooming.
    test::matchItem(session, {"1", "", "3"}, {"4", "5", "6"}, 22);
    session.options.Style[1].ClipPicture = true;
    presentation::LayoutItem(w.surface, session);
    QCOMPARE(w.surface.elementOle(0).sizeMode(), forms::Image::Clip);
    QCOMPARE(w.surface.elementOle(1).sizeMode(), forms::Image::Clip);
    QCOMPARE(w.surface.elementOle(2).sizeMode(), forms::Image::Zoom);
    QCOMPARE(w.surface.elementOle(3).sizeMode(), forms::Image::Zoom);
}

void TestItemLayout::pictureBindings()
{
    using presentation::BoundPictureId;
    // A plain bank's choice item of kind 6: OLE fields.
    SurfaceWindow w(session);
    // Picture ids come as text and are rounded half to even: "14.5" gives 14, and "15.5" in the
    // coded half gives 16.
    test::choiceItem(session, 6, {"21", "22", "23"}).SodergTZ = "14.5";
    presentation::LayoutItem(w.surface, session);
    QCOMPARE(BoundPictureId(w.surface, 2, 0), std::optional<std::int32_t>(14));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(BoundPictureId(w.surface, 4, i), std::optional<std::int32_t>(21 + i));
        QVERIFY(w.surface.elementOle(i).visible());
        QVERIFY(!w.surface.elementImage(i).visible());
        QVERIFY(!w.surface.elementText(i).visible());
    }
    QVERIFY(w.surface.contentOle().visible());
    QVERIFY(!w.surface.contentImage().visible());
    QVERIFY(!w.surface.contentText().visible());
    // The item has three options, so the fourth field is not bound at all; that is different from
    // an id of 0.
    QCOMPARE(BoundPictureId(w.surface, 4, 3), std::nullopt);

    // The same in a coded bank: image fields; 15.5 rounds to 16.
    SurfaceWindow coded(session);
    test::choiceItem(session, 6, {"21", "22", "23"}, true).SodergTZ = "15.5";
    presentation::LayoutItem(coded.surface, session);
    // The same content now answers under code 3 and the options under code 5. The OLE codes stay
    // empty in a coded bank.
    QCOMPARE(BoundPictureId(coded.surface, 3, 0), std::optional<std::int32_t>(16));
    QCOMPARE(BoundPictureId(coded.surface, 2, 0), std::nullopt);
    QCOMPARE(BoundPictureId(coded.surface, 5, 2), std::optional<std::int32_t>(23));
    QVERIFY(coded.surface.contentImage().visible());
    QVERIFY(!coded.surface.contentOle().visible());
    QVERIFY(coded.surface.elementImage(2).visible());

    // An id that is no number leaves that field unbound; the rest is shown.
    test::choiceItem(session, 5, {"31", "abc", "33"});
    // The first and third fields get new ids, while the text in the middle is skipped without
    // ending the layout.
    presentation::LayoutItem(w.surface, session);
    QCOMPARE(BoundPictureId(w.surface, 4, 0), std::optional<std::int32_t>(31));
    QCOMPARE(BoundPictureId(w.surface, 4, 1), std::optional<std::int32_t>(22));  // the last item's binding stays
    // The third option comes after the bad id, so seeing its check box proves that the loop went
    // on.
    QVERIFY(w.surface.check(2).visible());
    QVERIFY(w.surface.contentText().visible());

    // From a picture item to a text item: no picture field stays visible,
    // the bindings stay until unbound.
    test::choiceItem(session, 3, test::numbered(3));
    // Hiding and unbinding are separate steps. The layout only hides the fields, and the ids go
    // when UnbindPictures is called.
    presentation::LayoutItem(w.surface, session);
    QVERIFY(!w.surface.contentOle().visible());
    for (int i = 0; i < 20; ++i)
        QVERIFY(!w.surface.elementOle(i).visible() && !w.surface.elementImage(i).visible());
    QCOMPARE(BoundPictureId(w.surface, 4, 0), std::optional<std::int32_t>(31));
    presentation::UnbindPictures(w.surface);
    QCOMPARE(BoundPictureId(w.surface, 2, 0), std::nullopt);
    QCOMPARE(BoundPictureId(w.surface, 4, 0), std::nullopt);

    // OlePlace and MovePicture address the same field; other codes nothing.
    presentation::MovePicture(w.surface, 4, 3, 10, 20, 30, 40);
    // The four numbers are left, top, width and height, in the order in which MovePicture takes
    // them.
    QCOMPARE(presentation::OlePlace(w.surface, 4, 3), (std::array<float, 4>{10, 20, 30, 40}));
    presentation::MovePicture(w.surface, 7, 3, 1, 2, 3, 4);
    // Index 20 is past the last member. The call is ignored and OlePlace answers with four zeros,
    // where the accessors of the arrays would throw.
    presentation::MovePicture(w.surface, 4, 20, 1, 2, 3, 4);
    QCOMPARE(presentation::OlePlace(w.surface, 4, 20), (std::array<float, 4>{}));
    QCOMPARE(presentation::OlePlace(w.surface, 4, -1), (std::array<float, 4>{}));
}

void TestItemLayout::pictureQueries()
{
    // The code decides the table: 3 and 5 are the image fields and read IMAGE, 2 and 4 are the OLE
    // fields and read OLE. These are the codes pictureField uses.
    QCOMPARE(presentation::PictureQuery(5, 15), QStringLiteral("select image from IMAGE where idImage =15"));
    QCOMPARE(presentation::PictureQuery(3, 15), QStringLiteral("select image from IMAGE where idImage =15"));
    QCOMPARE(presentation::PictureQuery(2, 7), QStringLiteral("select object from OLE where idOle =7"));
    QCOMPARE(presentation::PictureQuery(4, -3), QStringLiteral("select object from OLE where idOle =-3"));
    // An unknown code gives an empty query, which callers can tell from a real one.
    QCOMPARE(presentation::PictureQuery(6, 7), QString());
}

// A bank whose picture table cannot be read: the item is shown without its
// pictures, and staff read why in orbita.items.
void TestItemLayout::pictureThatCannotBeRead()
{
    // Declared first and so destroyed last: the directory goes only after the bank opened in it
    // below.
    QTemporaryDir dir;
    {
        test::FixtureBank bank(dir.filePath("coded.mdb"), true);
        // With the table gone the query itself fails. That is another case than a missing row,
        // which picturesFromTheBank covers.
        bank.connection().execute("DROP TABLE IMAGE");
    }
    test::ScopedBank open(dir.filePath("coded.mdb"), true);
    SurfaceWindow w(session);
    // Called once the bank is open, and marked as coded to match it, so the pictures are looked
    // for in IMAGE.
    test::choiceItem(session, 5, {"15", "16"}, true);
    test::LogCapture log;
    presentation::LayoutItem(w.surface, session);
    QVERIFY(w.surface.elementImage(0).picture().isEmpty());
    QVERIFY(w.surface.check(1).visible());
    QVERIFY(w.surface.contentText().visible());
    // LogCapture writes a line as "category: message", so the filter checks the category along
    // with the text.
    const QStringList told = log.lines.filter("orbita.items: a part of the item is left out of its layout: ");
    // One line for each of the two option pictures. The content of kind 5 is text and reads
    // nothing from the bank.
    QCOMPARE(told.size(), 2);
    QVERIFY2(told[0].contains("IMAGE"), qPrintable(told[0]));
}

void TestItemLayout::picturesFromTheBank()
{
    QTemporaryDir dir;
    // A coded bank keeps bare image files in IMAGE.
    {
        // A scope of its own, so this object is gone before the bank file is opened for the
        // layout.
        test::FixtureBank bank(dir.filePath("coded.mdb"), true);
        bank.insert("IMAGE", {15, bitmapFile(3, 2), "grey"});
        // A row that exists but holds no image. Together with id 17, which has no row, this covers
        // both ways a picture can be absent without the query failing.
        bank.insert("IMAGE", {16, QByteArray("no picture here"), "none"});
    }
    {
        test::ScopedBank open(dir.filePath("coded.mdb"), true);
        SurfaceWindow w(session);
        test::choiceItem(session, 5, {"15", "16", "17"}, true);
        presentation::LayoutItem(w.surface, session);
        const forms::Image &first = w.surface.elementImage(0);
        // The bytes are passed on as stored, and the next check shows that they decode to the size
        // bitmapFile was given.
        QCOMPARE(first.picture(), bitmapFile(3, 2));
        QCOMPARE(first.pictureSize(), QSize(3, 2));
        QVERIFY(first.visible());
        // Bytes without a picture and a missing row leave their fields
        // empty; the item is shown all the same.
        QVERIFY(w.surface.elementImage(1).picture().isEmpty());
        QVERIFY(w.surface.elementImage(2).picture().isEmpty());
        // The binding records what the item asks for, so it is there even though the bank has no
        // row 17.
        QCOMPARE(presentation::BoundPictureId(w.surface, 5, 2), std::optional<std::int32_t>(17));
        QVERIFY(w.surface.check(2).visible());
        QVERIFY(w.surface.contentText().visible());
        // The place the layout gave the field stays: the picture fills it.
        QCOMPARE(first.width(), double(w.surface.elementImage(1).width()));
        // A screen reader names a picture as the bank does (nameImage,
        // decoded), a picture the bank has no row for by its place, and an
        // option's check box by its picture.
        QCOMPARE(first.accessibleName(), QStringLiteral("grey"));
        QCOMPARE(first.accessibleDescription(), QStringLiteral("Рисунок, вариант 1"));
        QCOMPARE(w.surface.elementImage(2).accessibleName(), QStringLiteral("Рисунок, вариант 3"));
        QCOMPARE(w.surface.check(0).accessibleName(), QStringLiteral("grey"));
        // Without a picture name the check box falls back on the same wording as its picture
        // field, so it is never announced without a name. The number spoken counts from 1, the
        // index from 0.
        QCOMPARE(w.surface.check(2).accessibleName(), QStringLiteral("Рисунок, вариант 3"));

        // The next item closes the pictures it does not use.
        test::choiceItem(session, 3, test::numbered(2), true);
        // Unlike the binding, the picture itself is dropped at the next layout, so its bytes do
        // not linger behind a hidden field.
        presentation::LayoutItem(w.surface, session);
        QVERIFY(w.surface.elementImage(0).picture().isEmpty());
        QVERIFY(!w.surface.elementImage(0).visible());
    }

    // A plain bank keeps OLE objects as Access stores them: the bitmap of a
    // Northwind category picture.
    auto nwind = db::Connection::open(QStringLiteral(ORBITA_FIXTURES "/access/nwind.mdb"), db::OpenMode::ReadOnly);
    auto rows = nwind->query("SELECT Picture FROM Categories");
    QVERIFY(!rows->eof());
    // The value of the field as Access wrote it, with the bitmap inside an OLE object. It is
    // stored in the test bank unchanged.
    const QByteArray object = rows->value(0).toByteArray();
    QVERIFY(!object.isEmpty());
    {
        test::FixtureBank bank(dir.filePath("plain.mdb"), false);
        bank.insert("OLE", {7, object, "Beverages"});
    }
    test::ScopedBank open(dir.filePath("plain.mdb"), false);
    SurfaceWindow w(session);
    // Kind 4 has a picture as content and texts as options. The 7 is the id the object was
    // inserted under.
    test::choiceItem(session, 4, test::numbered(2)).SodergTZ = "7";
    presentation::LayoutItem(w.surface, session);
    const forms::Image &content = w.surface.contentOle();
    QVERIFY(content.visible());
    // "BM" opens a bitmap file, so what Access puts in front of the bitmap has been taken off by
    // now.
    QVERIFY(content.picture().startsWith("BM"));
    QVERIFY(!content.pictureSize().isEmpty());
    QCOMPARE(content.left(), double(session.places.ContentPlace[0]));
    // Named by nameOle; the question a screen reader hears includes it.
    QCOMPARE(content.accessibleName(), QStringLiteral("Beverages"));
    QVERIFY2(w.surface.check(0).accessibleDescription().endsWith(QStringLiteral("Beverages")),
             qPrintable(w.surface.check(0).accessibleDescription()));
    // Where the options are texts, the check box is named by its text and not by a picture.
    QCOMPARE(w.surface.check(0).accessibleName(), w.surface.elementText(0).caption());
}

void TestItemLayout::clearBetweenItems()
{
    SurfaceWindow w(session);
    test::orderItem(session, {"A", "B", "C"});
    presentation::LayoutItem(w.surface, session);
    // The input starts after the layout, as numbering works on circles that are already set up.
    // The two clicks then give the elements the numbers 1 and 2.
    w.input.startItem();
    w.input.numberClicked(0);
    w.input.numberClicked(1);
    QCOMPARE(w.surface.number(1).caption(), QStringLiteral("2"));

    test::choiceItem(session, 3, test::numbered(2));
    session.options.Style[items::ElementStyle].FontSize = 14;
    presentation::LayoutItem(w.surface, session);
    // The mark and the typed text are put there for the next layout to clear. The loop below looks
    // at what this layout has cleared of the ordering item.
    w.surface.check(0).setValue(1);
    w.surface.answerBox().setText("старый ответ");
    for (int i = 0; i < 20; ++i) {
        // The captions, colours and border widths are back to those of an unnumbered circle on all
        // 20 members, so a later ordering or matching item starts clean.
        QCOMPARE(w.surface.number(i).caption(), QString());
        QCOMPARE(w.surface.number(i).foreColor(), forms::Color(0x8000));
        QCOMPARE(w.surface.circle(i).backColor(), forms::colors::White);
        QCOMPARE(w.surface.circle(i).borderColor(), forms::colors::Black);
        QCOMPARE(w.surface.circle(i).borderWidth(), 1);
        QVERIFY(!w.surface.circleFrame(i).visible());
    }
    QVERIFY(!w.surface.elementText(2).visible());  // the ordering item's third text

    test::freshItem(session, 1).SodergTZ = "Столица Франции";
    presentation::LayoutItem(w.surface, session);
    // The value is reset although the check box is hidden as well; otherwise a later choice item
    // would open with an option already marked.
    QCOMPARE(w.surface.check(0).value(), 0);
    QVERIFY(!w.surface.check(0).visible());
    QVERIFY(!w.surface.elementText(0).visible());
    QCOMPARE(w.surface.answerBox().text(), QString());
    QVERIFY(w.surface.answerBox().visible());
    QCOMPARE(w.surface.contentText().caption(), QStringLiteral("Столица Франции"));

    // Another kind places nothing and shows only the frame.
    test::freshItem(session, 40);
    // Kind 40 belongs to none of the four families, so the fields of the open item before it have
    // to disappear without any others taking their place.
    presentation::LayoutItem(w.surface, session);
    QVERIFY(w.surface.area().visible());
    QVERIFY(!w.surface.contentText().visible());
    QVERIFY(!w.surface.answerBox().visible());
}

// With room kept at the right end of its row (the verdict panel), the
// instruction line wraps short of it, as far from the left edge as from the
// right one so that a centred line stays centred, and the item area starts
// below it.
void TestItemLayout::frazaBesideTheVerdict()
{
    SurfaceWindow w(session);
    const QString text = QString("Установите соответствие между странами и их столицами ").repeated(4);
    test::freshItem(session, 21).FrazaText = text;
    presentation::LayoutItem(w.surface, session);
    // The height at full width, to compare with once the line has less room.
    const double fullHeight = w.surface.fraza().height();
    // Takes effect at the next layout. The line then ends at 12000 - 3492 - 93 = 8415.
    w.surface.setFrazaRightReserve(3492);
    presentation::LayoutItem(w.surface, session);
    const forms::Label &fraza = w.surface.fraza();
    QCOMPARE(fraza.right(), 12000.0 - 3492 - 93);
    QVERIFY(fraza.height() > fullHeight);
    QCOMPARE(w.surface.area().top(), fraza.bottom());
    // A line aligned left starts where it always does; a centred one keeps
    // as much clear on the left as on the right.
    if (fraza.alignment() == forms::Alignment::Center) {
        QCOMPARE(fraza.left(), 3492.0 + 93);
    } else {
        QCOMPARE(fraza.left(), 372.0);
        test::freshItem(session, 21).FrazaText = text;
        presentation::LayoutItem(w.surface, session);
        // Set on the label itself and followed by PlaceItemFrame alone, because a full layout
        // would apply the alignment of the style group again.
        w.surface.fraza().setAlignment(forms::Alignment::Center);
        presentation::PlaceItemFrame(w.surface, session);
        QCOMPARE(fraza.left(), 3492.0 + 93);
        QCOMPARE(fraza.right(), 12000.0 - 3492 - 93);
    }

    // Room kept at the top (the caption strip): the line and the area below it.
    w.surface.setTopReserve(360);
    presentation::LayoutItem(w.surface, session);
    // The right reserve is still in force. The top one moves the line down to 360 + 93 = 453 and
    // the area with it.
    QCOMPARE(fraza.top(), 360.0 + 93);
    QCOMPARE(w.surface.area().top(), fraza.bottom());
}

namespace {

// Name and place of a control, so that a failed check says which two controls met and where.
QString describe(const forms::Control &c)
{
    return QStringLiteral("%1 (%2, %3, %4 x %5)")
        .arg(c.displayName())
        .arg(c.left())
        .arg(c.top())
        .arg(c.width())
        .arg(c.height());
}

}  // namespace

void TestItemLayout::longTextsDoNotOverlap_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("texts");   // options, elements, or the left column
    QTest::addColumn<QStringList>("right");   // the right column of a matching item
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("fits");  // inside the item area (at 8 points at the least)
    const QString three = QStringLiteral("Длинный текст варианта ответа, который не помещается в одну строку и переносится ");
    // One short text among long ones gives neighbouring cells of quite different heights, where a
    // fixed pitch would let the long ones run into the next.
    const QStringList longOnes{three.repeated(2), three.repeated(3), QStringLiteral("Короткий"), three.repeated(2)};
    QTest::newRow("choice, one column") << 3 << longOnes << QStringList() << "111" << "Вопрос" << true;
    QTest::newRow("choice, two columns") << 3 << longOnes << QStringList() << "121" << "Вопрос" << true;
    QTest::newRow("choice under a long content")
        << 3 << test::numbered(3) << QStringList() << "111" << QString("Очень длинное содержание задания ").repeated(40) << true;
    QTest::newRow("choice, five long options, shrunk")
        << 3 << QStringList(5, three) << QStringList() << "111" << "Вопрос" << true;
    // Beyond what 8 points can hold the grid runs past the area; still nothing overlaps.
    QTest::newRow("choice, twelve long options") << 3 << QStringList(12, three.repeated(3)) << QStringList() << "111"
                                                 << "Вопрос" << false;
    QTest::newRow("ordering") << 11 << longOnes << QStringList() << "111" << QString() << true;
    // Eight elements in two columns, four in each, so overlaps across the columns are tested as
    // well as down them.
    QTest::newRow("ordering, two columns") << 11 << (longOnes + longOnes) << QStringList() << "121" << QString()
                                           << true;
    QTest::newRow("matching") << 21 << longOnes << QStringList{three, QStringLiteral("Рим"), three.repeated(3), three}
                              << "111" << QString() << true;
}

// After the layout no two controls of the item area overlap, and the
// elements stay inside the item area.
void TestItemLayout::longTextsDoNotOverlap()
{
    QFETCH(int, kind);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, right);
    QFETCH(QString, scheme);
    QFETCH(QString, content);
    QFETCH(bool, fits);
    SurfaceWindow w(session);
    w.show();
    // Each builder returns the session's item, so the pointer stays valid whichever of the three
    // is chosen.
    items::CurrentItem *item = nullptr;
    if (items::isChoiceKind(items::ItemKind(kind)))
        item = &test::choiceItem(session, kind, texts);
    else if (items::isOrderingKind(items::ItemKind(kind)))
        item = &test::orderItem(session, texts);
    else
        item = &test::matchItem(session, texts, right, kind);
    item->LayoutScheme = scheme;
    // An empty content in the row means that the builder's own is kept.
    if (!content.isEmpty())
        item->SodergTZ = content;
    // Cells one line high: every long text wraps beyond its cell.
    item->ElemRect = {{{0.1f, 0.3f, 0.3f, 0.03f}, {0.6f, 0.3f, 0.3f, 0.03f}}};
    item->ContentRect = {0.05f, 0.02f, 0.9f, 0.1f};
    // A bank that sets its texts large.
    for (int g : {items::ContentStyle, items::ElementStyle})
        session.options.Style[g].FontSize = 14;
    // Comes after the styles are set: the builder resets the options, and the 14 points are what
    // the layout has to shrink from.
    presentation::LayoutItem(w.surface, session);

    std::vector<const forms::Control *> shown;
    for (const forms::Control *c : w.children(&w.surface.area()))
        if (c->visible())
            shown.push_back(c);
    // Keeps the test from passing on an almost empty area. Three options alone make three check
    // boxes and three texts.
    QVERIFY(shown.size() >= 6);
    for (std::size_t a = 0; a < shown.size(); ++a) {
        // Starting at a + 1 compares each pair once and no control with itself.
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            const forms::Control &x = *shown[a], &y = *shown[b];
            // The comparisons are strict, so controls that only share an edge do not count as
            // overlapping.
            const bool overlap = x.left() < y.right() && y.left() < x.right() && x.top() < y.bottom() &&
                                 y.top() < x.bottom();
            QVERIFY2(!overlap, qPrintable(describe(x) + QStringLiteral(" overlaps ") + describe(y)));
        }
    }
    // The row with twelve long options ends here: it must be free of overlaps but may run below
    // the area.
    if (!fits)
        return;
    for (const forms::Control *c : shown)
        if (c != &w.surface.contentText())
            QVERIFY2(c->bottom() <= session.places.AreaHeight, qPrintable(describe(*c)));
    // The next item starts from the style's sizes again.
    const double shrunk = w.surface.elementText(0).font().size;
    test::choiceItem(session, 3, test::numbered(2));
    // Set again because the builder has just reset the options.
    session.options.Style[items::ElementStyle].FontSize = 14;
    presentation::LayoutItem(w.surface, session);
    QVERIFY(w.surface.elementText(0).font().size >= shrunk);
    // The shrinking works on the fonts of the controls for one item. If it carried over, texts
    // would get smaller from item to item.
    QCOMPARE(w.surface.elementText(0).font().size, 14.0);
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestItemLayout)
#include "tst_item_layout.moc"
