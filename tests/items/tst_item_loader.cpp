// LoadItem and LoadDisplayOptions: every item of both demo banks against the
// demo content it was made from, display options with and without the
// item's own row, and items that cannot be shown.

#include "item_fixtures.h"

#include "demo/generator.h"
#include "items/current_item.h"
#include "items/display_options.h"
#include "items/field_decoder.h"
#include "items/item_values.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using items::CurrentItem;
using items::DisplayOptions;
using test::FixtureBank;
using test::ScopedBank;

namespace {

// A text element of the demo content, or the id of its picture as text.
QString elementText(const QJsonValue &v)
{
    // A picture is an object such as {"picture": 7} and gives "7", the form in which a loaded item
    // keeps picture references among its texts. A value that is neither object nor string gives an
    // empty text.
    if (v.isObject())
        return QString::number(v.toObject().value(QLatin1String("picture")).toInt());
    return v.toString();
}

bool isPicture(const QJsonValue &v)
{
    return v.isObject();
}

// Red is in the lowest byte and blue in the highest, the reverse of the order in the hex text:
// "#FF8000" gives 255 + 256 * 128 = 33023. The largest result, 16777215, still fits a float
// exactly.
float colourNumber(const QString &hex)
{
    const QColor c = QColor::fromString(hex);
    return float(c.red() + 256 * c.green() + 65536 * c.blue());
}

// Anything but four numbers gives four zeros, which is what a loaded item must hold for a region
// its layout does not have.
QList<float> rect(const QJsonArray &a)
{
    QList<float> r;
    for (int k = 0; k < 4; ++k)
        r << (a.size() == 4 ? float(a[k].toDouble()) : 0.0f);
    return r;
}

QList<float> toList(const std::array<float, 4> &a)
{
    return {a[0], a[1], a[2], a[3]};
}

// Reads the twelve values by index, in the order in which FixtureBank::style() lists them, so the
// two must be changed together. It converts with QVariant, which turns a Null into 0 or an empty
// text without complaint; use it only for groups that are meant to be readable.
items::StyleGroup styleOf(const QVariantList &v)
{
    items::StyleGroup s;
    s.FontName = v[0].toString();
    s.FontSize = std::int16_t(v[1].toInt());
    s.FontBold = v[2].toBool();
    s.FontItalic = v[3].toBool();
    s.FontUnderline = v[4].toBool();
    s.FontStrikethru = v[5].toBool();
    s.ForeColor = float(v[6].toDouble());
    s.BackStyle = std::int16_t(v[7].toInt());
    s.BackColor = float(v[8].toDouble());
    s.ClipPicture = v[9].toBool();
    s.Bordered = v[10].toBool();
    s.Alignment = std::int16_t(v[11].toInt());
    return s;
}

// Builds the expected options from the same lists that were written to the bank, so the test
// compares a row with its own source.
DisplayOptions optionsOf(const QVariantList &g0, const QVariantList &g1, const QVariantList &g2, double background)
{
    DisplayOptions o;
    o.Style = {styleOf(g0), styleOf(g1), styleOf(g2)};
    o.FormBackColor = float(background);
    return o;
}

// Display options that no bank row holds, to tell "unchanged" apart.
DisplayOptions previousOptions()
{
    DisplayOptions o;
    o.Style[0].FontName = QStringLiteral("Previous");
    o.Style[1].FontSize = 77;
    o.FormBackColor = 4242;
    return o;
}

// The option rows of the fixture banks.
const QVariantList OwnG0 = FixtureBank::style(QStringLiteral("Arial"), 12, true, 255, 2);
const QVariantList OwnG1 = FixtureBank::style(QStringLiteral("Times New Roman"), 14, false, 0, 1);
const QVariantList OwnG2 = FixtureBank::style(QStringLiteral("Courier New"), 10, true, 0xFF00, 0);
// The default groups differ from the own groups in font, size, bold and text colour, so a load
// that took a group from the wrong row would show in the comparison.
const QVariantList DefG0 = FixtureBank::style(QStringLiteral("Verdana"), 9, false, 0x800000, 0);
const QVariantList DefG1 = FixtureBank::style(QStringLiteral("Tahoma"), 11, true, 0x80, 1);
const QVariantList DefG2 = FixtureBank::style(QStringLiteral("Georgia"), 13, false, 0x8000, 2);

// The group is taken by value, so the shared constants stay as they are and only the returned copy
// has the changed field. Offsets count from 0 within the twelve values: 1 is the font size, 2
// bold, 6 the text colour.
QVariantList with(QVariantList group, int offset, const QVariant &value)
{
    group[offset] = value;
    return group;
}

}  // namespace

// Builds its banks once in initTestCase() and then only reads them. Data tables name a bank by a
// short word, which bankPath() and isCodedBank() turn into a path and a coded flag for ScopedBank.
// The member `loaded` lives through all cases and LoadItem leaves some fields untouched, so a test
// that depends on a field's earlier value has to set it first.
class TestItemLoader : public QObject {
    Q_OBJECT

    test::LoadedItem loaded;

    QTemporaryDir dir_;
    demo::DemoFiles demo_;
    QJsonObject content_;
    QString plain_, coded_, noDefault_, codedOptions_;

    // The paths are filled in by initTestCase(), so this gives empty texts before that. A name
    // that matches none of the comparisons ends at the coded options bank, so a new bank needs its
    // own branch here.
    QString bankPath(const QString &name) const
    {
        if (name == QLatin1String("demo plain"))
            return demo_.plainBank;
        if (name == QLatin1String("demo coded"))
            return demo_.codedBank;
        if (name == QLatin1String("plain"))
            return plain_;
        if (name == QLatin1String("coded"))
            return coded_;
        if (name == QLatin1String("no default"))
            return noDefault_;
        return codedOptions_;
    }
    // The flag is taken from the bank's short name, so the name of a coded bank must contain
    // "coded" and that of a plain one must not.
    static bool isCodedBank(const QString &name) { return name.contains(QLatin1String("coded")); }

    // Gives an empty object for an unknown id; its fields then read as 0 or empty texts.
    QJsonObject demoItem(int id) const
    {
        for (const QJsonValue &v : content_.value(QLatin1String("items")).toArray())
            if (v.toObject().value(QLatin1String("id")).toInt() == id)
                return v.toObject();
        return {};
    }

    // The item banks of the bad-input cases; ids 1xx plain, 2xx coded.
    void makePlainBank()
    {
        FixtureBank b(plain_, false);
        // The default row is written before the own rows here and after the own row in the coded
        // options bank, so finding the right one cannot rest on the order of rows.
        b.addOptions(9999, DefG0, DefG1, DefG2, 0xF0F0F0);
        b.addOptions(1, OwnG0, OwnG1, OwnG2, 0xE0E0E0);
        b.addOptions(3, OwnG0, with(OwnG1, 1, QVariant()), OwnG2, 0);                      // Null font size
        // SQLite keeps a text that is no number as text even in a numeric column, which is how
        // this row and the "abc" rows can be stored at all.
        b.addOptions(4, OwnG0, OwnG1, with(OwnG2, 6, QStringLiteral("abc")), 0);           // colour no number
        b.addOptions(5, OwnG0, OwnG1, OwnG2, QStringLiteral(""));                          // empty background

        // These five are complete choice items of the same make, so they differ only in their
        // options rows; item 2 has none and falls to the default row.
        for (int id : {1, 2, 3, 4, 5}) {
            b.addTestZad(id, 3);
            b.addContent(id, QStringLiteral("Содержание"));
            b.addOption(id, QStringLiteral("да"), true);
        }

        b.addTestZad(101, 3);  // no OpenClose row
        b.addOption(101, QStringLiteral("a"), true);
        b.addTestZad(102, 3);  // no options
        b.addContent(102, QStringLiteral("c"));
        b.addTestZad(103, 1);  // no reference answers
        b.addContent(103, QStringLiteral("c"));
        // Ordering and matching items get no OpenClose row in this bank. Items 109 and 111 load
        // without one, so here it is the lack of elements or pairs that counts.
        b.addTestZad(104, 11);  // no elements
        b.addTestZad(105, 21);  // no pairs
        // Makes a complete choice item with n options, of which only the first is right. Used on
        // both sides of the limit: 20 options load, 21 do not.
        auto options = [&](int id, int n) {
            b.addTestZad(id, 3);
            b.addContent(id, QStringLiteral("c"));
            for (int i = 0; i < n; ++i)
                b.addOption(id, QStringLiteral("option %1").arg(i), i == 0);
        };
        options(106, 20);
        options(107, 21);
        // Makes an ordering item of n text elements, with flag 0 for "no picture" and positions
        // counted from 1.
        auto elements = [&](int id, int n) {
            b.addTestZad(id, 12);
            for (int i = 0; i < n; ++i)
                b.addElement(id, 0, QStringLiteral("e%1").arg(i), i + 1);
        };
        elements(108, 21);
        elements(109, 20);
        // Makes a matching item of n rows. The limit here counts rows, not texts: 10 rows with 20
        // texts load and 11 rows do not.
        auto pairs = [&](int id, int n) {
            b.addTestZad(id, 21);
            for (int i = 0; i < n; ++i)
                b.addPair(id, QStringLiteral("l%1").arg(i), QStringLiteral("r%1").arg(i));
        };
        pairs(110, 11);
        pairs(111, 10);
        QVariantList nullKind = FixtureBank::testZad(112, 3);
        // Indexes into the list from testZad() follow the column order of the table: 5 is the
        // kind, 8 the time and 11 the first number of the first element cell. A new column before
        // these would shift them.
        nullKind[5] = QVariant();
        b.insert(QStringLiteral("TestZad"), nullKind);
        b.addTestZad(113, 3);
        b.addContent(113, QStringLiteral("c"));
        b.addOption(113, QStringLiteral("a"), QVariant());  // Null correct flag
        b.addTestZad(114, 3);
        // Written through insert() because addContent() has a fixed region. The third value, the
        // first number of the region, is Null, and that makes the item fail, whereas a Null in an
        // element cell (item 116) reads as 0.
        b.insert(QStringLiteral("OpenClose"), {QVariant(), 114, QVariant(), 0.1, 0.9, 0.3, QStringLiteral("c"), false, QVariant()});
        b.addOption(114, QStringLiteral("a"), true);
        QVariantList badRect = FixtureBank::testZad(115, 3);
        badRect[11] = QStringLiteral("abc");
        b.insert(QStringLiteral("TestZad"), badRect);
        b.addContent(115, QStringLiteral("c"));
        b.addOption(115, QStringLiteral("a"), true);
        QVariantList nullRect = FixtureBank::testZad(116, 3);
        nullRect[11] = QVariant();
        b.insert(QStringLiteral("TestZad"), nullRect);
        b.addContent(116, QStringLiteral("c"));
        b.addOption(116, QStringLiteral("a"), true);
        // Kind 8 lies between the choice kinds, which end at 6, and the ordering kinds, which
        // begin at 11. The item has no rows in the answer tables and still loads.
        b.addTestZad(117, 8);  // no family
        b.addTestZad(118, 11);
        b.addElement(118, QVariant(), QStringLiteral("e"), 1);  // Null picture flag
        // The second element is in order, so the item fails because of a single bad row and not
        // because it has no usable element.
        b.addElement(118, 0, QStringLiteral("f"), 2);
        b.addTestZad(119, 21);
        b.addPair(119, QVariant(), QStringLiteral("r1"));  // Null left text reads as ""
        b.addPair(119, QStringLiteral("l2"), QStringLiteral("r2"));
        b.addTestZad(120, 1);  // its options row cannot be read
        b.addContent(120, QStringLiteral("c"));
        b.addAnswer(120, QStringLiteral("a"));
        // Item 120 is complete apart from the Null in the bold field of its options row. The
        // default row exists but must not stand in for it: an own row that cannot be read makes
        // the load fail.
        b.addOptions(120, OwnG0, with(OwnG1, 2, QVariant()), OwnG2, 0);
        QVariantList textKind = FixtureBank::testZad(121, 3);
        textKind[5] = QStringLiteral("abc");
        b.insert(QStringLiteral("TestZad"), textKind);
        QVariantList bigKind = FixtureBank::testZad(122, 3);
        // 70000 is a proper number but exceeds 32767, the largest value of the 16-bit kind field,
        // so the load must fail rather than keep a cut-off value.
        bigKind[5] = 70000;
        b.insert(QStringLiteral("TestZad"), bigKind);
        b.addTestZad(123, 1);  // reference answers are no elements: no limit
        b.addContent(123, QStringLiteral("c"));
        for (int i = 0; i < 25; ++i)
            b.addAnswer(123, QStringLiteral("answer %1").arg(i));
        QVariantList nullTime = FixtureBank::testZad(124, 1);
        nullTime[8] = QVariant();
        b.insert(QStringLiteral("TestZad"), nullTime);
        b.addContent(124, QStringLiteral("c"));
        b.addAnswer(124, QStringLiteral("a"));
        b.addTestZad(125, 0);  // at most 2: an open-answer item
        b.addContent(125, QStringLiteral("c"));
        b.addAnswer(125, QStringLiteral("a"));
        b.addTestZad(126, 3);  // an empty AllRight: every right option required
        b.addContent(126, QStringLiteral("c"), false);
        // addContent() takes a bool and cannot write a Null, so the field is emptied afterwards.
        // The false written first would allow partial answers; the Null must read the other way,
        // which lenientValues() checks.
        b.connection().execute(QStringLiteral("UPDATE OpenClose SET AllRight=NULL WHERE idTZ=126"));
        b.addOption(126, QStringLiteral("a"), true);
    }

    void makeCodedBank()
    {
        FixtureBank b(coded_, true);
        b.addOptions(9999, DefG0, DefG1, DefG2, 0xF0F0F0);
        // insert() leaves a Null uncoded, so the instruction line stays Null in the coded bank.
        b.insert(QStringLiteral("TestZad"), FixtureBank::testZad(201, 3, QVariant()));  // Null coded text
        b.addContent(201, QStringLiteral("c"));
        b.addOption(201, QStringLiteral("a"), true);
        b.addTestZad(202, 3);
        b.addContent(202, QStringLiteral("c"));
        b.addOption(202, QVariant(), true);  // Null coded option text
        b.addTestZad(203, 23);
        // The left text of this row is missing and the right side has only a picture id. The next
        // row has a left text and picture 8, so the expected columns are "", "Лево" and "7", "8".
        b.addPair(203, QVariant(), QVariant(), QVariant(), 7);  // Null texts read as ""
        b.addPair(203, QStringLiteral("Лево"), QStringLiteral(""), QVariant(), 8);
        b.addTestZad(204, 5);
        b.addContent(204, QStringLiteral("c"));
        // The text is empty but not Null, so decoding it is no problem and the missing picture
        // alone makes the item fail. Item 205 does the same for an ordering element.
        b.addOption(204, QStringLiteral(""), true, QVariant());  // picture option without picture
        b.addTestZad(205, 13);
        b.addElement(205, 1, QStringLiteral(""), 1, QVariant());  // picture element without picture
        b.addTestZad(206, 5);
        b.addContent(206, QStringLiteral("Текст"));
        // The options have both a text and a picture id. For this kind the loaded answer must be
        // the picture id, so the texts are there to show up if the wrong column is read.
        b.addOption(206, QStringLiteral("Текст 1"), true, 31);
        b.addOption(206, QStringLiteral("Текст 2"), false, 32);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // This comes before any bank is written, because coded texts are made with the alphabet in
        // use at that moment and must later be decoded with the same one.
        items::setCoderAlphabet(items::defaultCoderAlphabet());
        demo_ = demo::writeDemoDatabases(dir_.filePath(QStringLiteral("demo")), QDate(2024, 3, 5));
        content_ = QJsonDocument::fromJson(demo::builtInContent().toUtf8()).object();
        plain_ = dir_.filePath(QStringLiteral("plain.mdb"));
        coded_ = dir_.filePath(QStringLiteral("coded.mdbq"));
        noDefault_ = dir_.filePath(QStringLiteral("nodefault.mdb"));
        codedOptions_ = dir_.filePath(QStringLiteral("options.mdbq"));
        makePlainBank();
        makeCodedBank();
        {
            // The block ends the writing connection before a test opens the file for reading. With
            // no row 9999 in this bank, an id without its own row finds nothing at all.
            FixtureBank b(noDefault_, false);
            b.addOptions(1, OwnG0, OwnG1, OwnG2, 0xE0E0E0);
            b.addTestZad(2, 8);
        }
        {
            // Holds only options rows, since it serves LoadDisplayOptions() directly. Id 7 in the
            // data table has no row here and must get the default.
            FixtureBank b(codedOptions_, true);
            b.addOptions(1, OwnG0, OwnG1, OwnG2, 0xE0E0E0);
            b.addOptions(9999, DefG0, DefG1, DefG2, 0xF0F0F0);
        }
    }
    void cleanupTestCase() { items::resetCoderAlphabet(); }

    // Every item of both demo banks loads with the texts, flags, counts and
    // geometry of the content it was made from. Picture references come
    // from the text column of the plain bank and from the picture column of
    // the coded one (whose text column holds nothing for a picture), so
    // both banks give the same ids.
    void demoItems_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<int>("id");
        // Qt Test calls data functions after initTestCase(), so the demo content is already parsed
        // here. Without it the table would have no rows.
        for (const char *bank : {"demo plain", "demo coded"})
            for (const QJsonValue &v : content_.value(QLatin1String("items")).toArray()) {
                const QJsonObject item = v.toObject();
                const int id = item.value(QLatin1String("id")).toInt();
                QTest::addRow("%s item %d kind %d", bank, id, item.value(QLatin1String("kind")).toInt())
                    << QString::fromLatin1(bank) << id;
            }
    }
    void demoItems()
    {
        QFETCH(QString, bank);
        QFETCH(int, id);
        const QJsonObject src = demoItem(id);
        // Items name their layout and several may share one. An unknown name gives an empty
        // object, and with it an empty scheme and zero regions.
        const QJsonObject layout =
            content_.value(QLatin1String("layouts")).toObject().value(src.value(QLatin1String("layout")).toString()).toObject();
        const int kind = src.value(QLatin1String("kind")).toInt();

        ScopedBank open(bankPath(bank), isCodedBank(bank));
        // Time mode 3 limits time per item; in the other modes the limit loads as 0 and could not
        // be compared with the content.
        QVERIFY(test::loadItemById(loaded, id, 3));
        const CurrentItem &item = loaded.item;
        QCOMPARE(item.IdTZ, id);
        QCOMPARE(int(item.TypeTZ), kind);
        QCOMPARE(item.FrazaText, src.value(QLatin1String("fraza")).toString());
        QCOMPARE(item.LayoutScheme, layout.value(QLatin1String("scheme")).toString());
        QCOMPARE(item.ItemTimeLimit, float(src.value(QLatin1String("time")).toDouble()));
        const QJsonArray regions = layout.value(QLatin1String("elements")).toArray();
        // Both element regions are checked even when the layout has fewer: the ones it lacks must
        // be zeros, not what the item before left.
        for (int c = 0; c < 2; ++c)
            QCOMPARE(toList(item.ElemRect[size_t(c)]), rect(regions.size() > c ? regions[c].toArray() : QJsonArray()));

        if (kind <= 6) {
            QCOMPARE(item.SodergTZ, elementText(src.value(QLatin1String("content"))));
            QCOMPARE(toList(item.ContentRect), rect(layout.value(QLatin1String("content")).toArray()));
            // The flags are opposites: allRight asks for every right option, AcceptPartial lets a
            // part of them count.
            QCOMPARE(item.AcceptPartial, !src.value(QLatin1String("allRight")).toBool());
        }
        if (kind <= 2) {
            QStringList answers;
            for (const QJsonValue &a : src.value(QLatin1String("answers")).toArray())
                answers << a.toString();
            QCOMPARE(item.AnswerTexts, answers);
            QCOMPARE(int(item.ElemCount), answers.size());
        } else if (kind <= 6) {
            QStringList texts;
            QList<bool> right;
            for (const QJsonValue &o : src.value(QLatin1String("options")).toArray()) {
                const QJsonObject opt = o.toObject();
                // Options keep the picture reference beside the flag in one object, unlike
                // elements and pairs, so elementText() does not fit here.
                texts << (opt.contains(QLatin1String("picture"))
                              ? QString::number(opt.value(QLatin1String("picture")).toInt())
                              : opt.value(QLatin1String("text")).toString());
                right << opt.value(QLatin1String("right")).toBool();
            }
            QCOMPARE(item.AnswerTexts, texts);
            QCOMPARE(item.OptionRight, right);
            QCOMPARE(int(item.ElemCount), texts.size());
            QCOMPARE(item.AnswerIds[0].size(), texts.size());
            // Each answer row has its own id, so putting the ids into a set must not make them
            // fewer.
            QCOMPARE(QSet<std::int32_t>(item.AnswerIds[0].begin(), item.AnswerIds[0].end()).size(), texts.size());
            // Only matching items use the second id list. As `loaded` carries over between rows, a
            // list left by an earlier matching item would be caught here.
            QVERIFY(item.AnswerIds[1].isEmpty());
        } else if (kind <= 13) {
            const QJsonArray elements = src.value(QLatin1String("elements")).toArray();
            QCOMPARE(int(item.ElemCount), elements.size());
            for (int i = 0; i < elements.size(); ++i) {
                QCOMPARE(item.AnswerTexts[i], elementText(elements[i]));
                QCOMPARE(int(item.OrderInfo[i][items::OrderPictureFlag]), isPicture(elements[i]) ? 1 : 0);
                // The content lists the elements in their right order, so the expected position is
                // simply the index plus one.
                QCOMPARE(int(item.OrderInfo[i][items::OrderPosition]), i + 1);
            }
            QCOMPARE(item.AnswerIds[0].size(), elements.size());
        } else {
            const QJsonArray pairs = src.value(QLatin1String("pairs")).toArray();
            QCOMPARE(int(item.ElemCount), pairs.size());
            // Counts the non-empty entries of each column separately, since a pair may lack one
            // side. The loader's own counts must agree, while ElemCount above still counts whole
            // rows.
            std::array<int, 2> filled{};
            for (int i = 0; i < pairs.size(); ++i)
                for (int c = 0; c < 2; ++c) {
                    const QString text = elementText(pairs[i].toArray()[c]);
                    QCOMPARE(item.MatchTexts[size_t(c)][i], text);
                    filled[size_t(c)] += text.isEmpty() ? 0 : 1;
                }
            QCOMPARE(int(item.MatchFilled[0]), filled[0]);
            QCOMPARE(int(item.MatchFilled[1]), filled[1]);
            // Both entries of a pair carry the id of its row.
            QCOMPARE(item.AnswerIds[0], item.AnswerIds[1]);
        }

        // The item's own options row, else the bank's default row.
        QString set;
        for (const QJsonValue &b : content_.value(QLatin1String("banks")).toArray()) {
            const QJsonObject bo = b.toObject();
            if (bo.value(QLatin1String("coded")).toBool() != isCodedBank(bank))
                continue;
            for (const QJsonValue &o : bo.value(QLatin1String("options")).toArray()) {
                const int idtz = o.toObject().value(QLatin1String("idtz")).toInt();
                // An own row replaces a default found earlier and ends the loop. The default is
                // taken only while nothing has been chosen, so the outcome does not depend on the
                // order of the rows.
                if (idtz == id || (idtz == 9999 && set.isEmpty()))
                    set = o.toObject().value(QLatin1String("set")).toString();
                if (idtz == id)
                    break;
            }
        }
        const QJsonObject options = content_.value(QLatin1String("optionSets")).toObject().value(set).toObject();
        QCOMPARE(loaded.options.FormBackColor, colourNumber(options.value(QLatin1String("background")).toString()));
        QCOMPARE(loaded.options.Style[items::InstructionStyle].FontName, QStringLiteral("Arial"));
    }

    // The two demo banks hold the same items: plain and coded give the same
    // current item in everything but the ids of the answer rows.
    void plainAndCodedAlike()
    {
        for (const QJsonValue &v : content_.value(QLatin1String("items")).toArray()) {
            const int id = v.toObject().value(QLatin1String("id")).toInt();
            // Fields of other families keep what an earlier item left:
            // start both loads from an empty item.
            CurrentItem plain;
            loaded.item = CurrentItem();
            {
                // The inner block closes the plain bank before the coded one is opened. Both
                // objects set the same station state, and the destructor of the first would
                // otherwise clear the connection made by the second.
                ScopedBank open(demo_.plainBank, false);
                QVERIFY(test::loadItemById(loaded, id));
                plain = loaded.item;
            }
            loaded.item = CurrentItem();
            ScopedBank open(demo_.codedBank, true);
            QVERIFY(test::loadItemById(loaded, id));
            CurrentItem coded = loaded.item;
            coded.AnswerIds = plain.AnswerIds;
            QCOMPARE(coded.FrazaText, plain.FrazaText);
            QCOMPARE(coded.SodergTZ, plain.SodergTZ);
            QCOMPARE(coded.AnswerTexts, plain.AnswerTexts);
            QCOMPARE(coded.MatchTexts[0], plain.MatchTexts[0]);
            QCOMPARE(coded.MatchTexts[1], plain.MatchTexts[1]);
            QCOMPARE(coded.OrderInfo, plain.OrderInfo);
            QCOMPARE(coded.OptionRight, plain.OptionRight);
            QCOMPARE(coded.MatchFilled, plain.MatchFilled);
            QCOMPARE(coded.ElemCount, plain.ElemCount);
        }
    }

    // A matching item whose left column lacks one text counts 3 and 4
    // non-empty entries and still has 4 rows in each column.
    void incompletePair()
    {
        // The two counts may differ but the columns must keep the same length, because entry i on
        // the left and entry i on the right come from one row. The missing text is therefore an
        // empty entry in fourth place.
        ScopedBank open(demo_.codedBank, true);
        QVERIFY(test::loadItemById(loaded, 22));
        QCOMPARE(loaded.item.MatchFilled, (std::array<std::int16_t, 2>{3, 4}));
        QCOMPARE(loaded.item.MatchTexts[0].size(), 4);
        QCOMPARE(loaded.item.MatchTexts[1].size(), 4);
        QCOMPARE(loaded.item.MatchTexts[0][3], QString());
    }

    // The item's time counts only when the run limits time per item.
    void itemTimeLimit_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<float>("expected");
        // The fixture items have a time of 1.5 minutes, so only mode 3 gives 1.5. A Null time in
        // that mode counts as no limit.
        QTest::newRow("per item") << 1 << 3 << 1.5f;
        QTest::newRow("whole test") << 1 << 2 << 0.0f;
        QTest::newRow("no limit") << 1 << 1 << 0.0f;
        QTest::newRow("examinee decides") << 1 << 4 << 0.0f;
        QTest::newRow("per item, Null time") << 124 << 3 << 0.0f;
    }
    void itemTimeLimit()
    {
        QFETCH(int, id);
        QFETCH(int, timeMode);
        QFETCH(float, expected);
        ScopedBank open(plain_, false);
        // 99 matches no expected value, so a load that leaves the field alone fails, also in the
        // modes where 0 is expected.
        loaded.item.ItemTimeLimit = 99;
        QVERIFY(test::loadItemById(loaded, id, std::int16_t(timeMode)));
        QCOMPARE(loaded.item.ItemTimeLimit, expected);
    }

    // Items that cannot be shown fail to load (the run passes them over);
    // the others load, some with values read leniently. Nothing throws.
    void badInput_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("loads");
        // ElemCount is checked only where a load sets it; the kind without a family leaves it
        // alone and is covered in lenientValues().
        QTest::addColumn<int>("elements");  // ElemCount after a load; -1 unchecked
        QTest::newRow("no OpenClose row") << "plain" << 101 << false << -1;
        QTest::newRow("choice without options") << "plain" << 102 << false << -1;
        QTest::newRow("open answer without reference answers") << "plain" << 103 << false << -1;
        QTest::newRow("ordering without elements") << "plain" << 104 << false << -1;
        QTest::newRow("matching without pairs") << "plain" << 105 << false << -1;
        QTest::newRow("20 options") << "plain" << 106 << true << 20;
        QTest::newRow("21 options") << "plain" << 107 << false << -1;
        QTest::newRow("21 ordering elements") << "plain" << 108 << false << -1;
        QTest::newRow("20 ordering elements") << "plain" << 109 << true << 20;
        QTest::newRow("11 matching rows") << "plain" << 110 << false << -1;
        QTest::newRow("10 matching rows") << "plain" << 111 << true << 10;
        QTest::newRow("Null kind") << "plain" << 112 << false << -1;
        QTest::newRow("Null correct flag") << "plain" << 113 << false << -1;
        QTest::newRow("Null content region") << "plain" << 114 << false << -1;
        QTest::newRow("element region no number") << "plain" << 115 << false << -1;
        // The item has one option, so a count of 1 shows that the Null did not stop the load
        // before the answers were read.
        QTest::newRow("Null element region reads 0") << "plain" << 116 << true << 1;
        QTest::newRow("kind outside the families") << "plain" << 117 << true << -1;
        QTest::newRow("Null picture flag") << "plain" << 118 << false << -1;
        QTest::newRow("Null matching text reads empty") << "plain" << 119 << true << 2;
        QTest::newRow("display options unreadable") << "plain" << 120 << false << -1;
        QTest::newRow("kind no number") << "plain" << 121 << false << -1;
        QTest::newRow("kind beyond 16 bits") << "plain" << 122 << false << -1;
        QTest::newRow("25 reference answers") << "plain" << 123 << true << 25;
        QTest::newRow("kind 0 is open-answer") << "plain" << 125 << true << 1;
        QTest::newRow("empty Yes/No field") << "plain" << 126 << true << 1;
        QTest::newRow("coded Null instruction line") << "coded" << 201 << false << -1;
        QTest::newRow("coded Null option text") << "coded" << 202 << false << -1;
        QTest::newRow("coded Null matching texts read empty") << "coded" << 203 << true << 2;
        QTest::newRow("coded picture option without picture") << "coded" << 204 << false << -1;
        QTest::newRow("coded picture element without picture") << "coded" << 205 << false << -1;
        QTest::newRow("coded picture options") << "coded" << 206 << true << 2;
    }
    void badInput()
    {
        QFETCH(QString, bank);
        QFETCH(int, id);
        QFETCH(bool, loads);
        QFETCH(int, elements);
        ScopedBank open(bankPath(bank), isCodedBank(bank));
        loaded.item = CurrentItem();
        // No row of the table expects 5, so a count that was never written cannot pass for a
        // loaded one.
        loaded.item.ElemCount = 5;
        // loadItemById() also gives false when the TestZad row is absent. An id expected to fail
        // must therefore be one that the bank builders really write, or the case proves nothing.
        QCOMPARE(test::loadItemById(loaded, id), loads);
        if (elements >= 0)
            QCOMPARE(int(loaded.item.ElemCount), elements);
    }

    // What the lenient reads give.
    void lenientValues()
    {
        {
            ScopedBank open(plain_, false);
            QVERIFY(test::loadItemById(loaded, 116));
            // Only the Null number becomes 0; its neighbour keeps the stored 0.2, so the rest of
            // the region is not thrown away.
            QCOMPARE(loaded.item.ElemRect[0][0], 0.0f);
            QCOMPARE(loaded.item.ElemRect[0][1], 0.2f);
            QVERIFY(test::loadItemById(loaded, 119));
            QCOMPARE(loaded.item.MatchTexts[0], (QStringList{QString(), QStringLiteral("l2")}));
            // The left column has one text and an empty entry, the right column two texts. The
            // empty entry stays in the list and is left out of the count.
            QCOMPARE(loaded.item.MatchFilled, (std::array<std::int16_t, 2>{1, 2}));
            QVERIFY(test::loadItemById(loaded, 126));
            QVERIFY(!loaded.item.AcceptPartial);
            // A kind without a family reads the TestZad row and no answer table.
            loaded.item.ElemCount = 5;
            // The 5 set above must survive the load, which shows that no answer table was read for
            // kind 8, while the kind and the instruction line are new.
            QVERIFY(test::loadItemById(loaded, 117));
            QCOMPARE(int(loaded.item.TypeTZ), 8);
            QCOMPARE(loaded.item.FrazaText, QStringLiteral("Фраза"));
            QCOMPARE(int(loaded.item.ElemCount), 5);
        }
        ScopedBank open(coded_, true);
        QVERIFY(test::loadItemById(loaded, 203));
        QCOMPARE(loaded.item.MatchTexts[0], (QStringList{QString(), QStringLiteral("Лево")}));
        // The right texts are Null in the bank, so these entries can only come from the picture
        // column.
        QCOMPARE(loaded.item.MatchTexts[1], (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
        // Option pictures of a coded bank come from the picture column, as stored.
        QVERIFY(test::loadItemById(loaded, 206));
        QCOMPARE(loaded.item.AnswerTexts, (QStringList{QStringLiteral("31"), QStringLiteral("32")}));
        QCOMPARE(loaded.item.SodergTZ, QStringLiteral("Текст"));
        QCOMPARE(loaded.item.FrazaText, QStringLiteral("Фраза"));
    }

    // LoadItem without an open bank fails instead of throwing.
    void noBank()
    {
        std::unique_ptr<db::Recordset> row;
        {
            auto bank = db::Connection::open(plain_, db::OpenMode::ReadOnly);
            // The row is read through a connection of its own, which stays open during the call.
            // What LoadItem lacks is only the station's connection, from which the other tables
            // are read.
            row = bank->query(QStringLiteral("SELECT * FROM TestZad WHERE idtz=1"));
            QVERIFY(!row->eof());
            startup::station().AdoConNTZ.reset();
            QVERIFY(!items::LoadItem(*row, 1, loaded.item, loaded.options));
        }
    }

    // The item's own row, else the default row 9999, else the options of
    // the item before; a row that cannot be read throws and changes nothing.
    void loadDisplayOptions_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("outcome");  // own, default, previous, error
        QTest::newRow("own row") << "plain" << 1 << "own";
        QTest::newRow("default row") << "plain" << 2 << "default";
        // The previous options stay in force here, so the caller must pass in an object with
        // usable values.
        QTest::newRow("neither") << "no default" << 2 << "previous";
        QTest::newRow("own row without default") << "no default" << 1 << "own";
        QTest::newRow("coded own row") << "coded options" << 1 << "own";
        QTest::newRow("coded default row") << "coded options" << 7 << "default";
        QTest::newRow("Null font size") << "plain" << 3 << "error";
        QTest::newRow("colour no number") << "plain" << 4 << "error";
        QTest::newRow("empty background") << "plain" << 5 << "error";
    }
    void loadDisplayOptions()
    {
        QFETCH(QString, bank);
        QFETCH(int, id);
        QFETCH(QString, outcome);
        ScopedBank open(bankPath(bank), isCodedBank(bank));
        // These values are in no bank, so options that were kept can be told from options that
        // were read.
        loaded.options = previousOptions();
        if (outcome == QLatin1String("error")) {
            QVERIFY_THROWS_EXCEPTION(db::DbError, items::LoadDisplayOptions(id, loaded.options));
            // The bad values sit in the second group, the third group and the background. Storing
            // fields as they are read would leave the groups before them changed, so the whole row
            // has to be converted before anything is assigned.
            QCOMPARE(loaded.options, previousOptions());
            return;
        }
        items::LoadDisplayOptions(id, loaded.options);
        DisplayOptions expected = previousOptions();
        if (outcome == QLatin1String("own"))
            expected = optionsOf(OwnG0, OwnG1, OwnG2, 0xE0E0E0);
        else if (outcome == QLatin1String("default"))
            expected = optionsOf(DefG0, DefG1, DefG2, 0xF0F0F0);
        QCOMPARE(loaded.options, expected);
    }

    // Bank values read into typed fields: whole numbers round halves to
    // even, booleans count as -1 and 0, texts are read as numbers; Null,
    // texts that are no numbers and numbers that do not fit raise.
    void conversions_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");  // invalid: raises
        QTest::addColumn<int>("error");
        // 2.5 and 3.5 both lie halfway between two whole numbers and go to the even one, 2 and 4.
        // Ordinary rounding would give 3 for the first.
        QTest::newRow("int16 half to even down") << "int16" << QVariant(2.5) << QVariant(2) << 0;
        QTest::newRow("int16 half to even up") << "int16" << QVariant(3.5) << QVariant(4) << 0;
        QTest::newRow("int16 from text") << "int16" << QVariant(QStringLiteral(" 12 ")) << QVariant(12) << 0;
        // True counts as -1, not as the 1 that C++ and QVariant would give, so booleans need
        // handling before any general number conversion.
        QTest::newRow("int16 from true") << "int16" << QVariant(true) << QVariant(-1) << 0;
        QTest::newRow("int16 overflow") << "int16" << QVariant(40000) << QVariant() << items::Overflow;
        QTest::newRow("int16 Null") << "int16" << QVariant() << QVariant() << items::InvalidUseOfNull;
        // An empty text is a value and not a Null, and it raises a different error number from the
        // Null row above.
        QTest::newRow("int16 empty text") << "int16" << QVariant(QString()) << QVariant() << items::TypeMismatch;
        QTest::newRow("int16 no number") << "int16" << QVariant(QStringLiteral("12a")) << QVariant() << items::TypeMismatch;
        // This is the largest 32-bit number; the next row is one higher and must raise instead of
        // wrapping to a negative value.
        QTest::newRow("int32 large") << "int32" << QVariant(qlonglong(2147483647)) << QVariant(2147483647) << 0;
        QTest::newRow("int32 overflow") << "int32" << QVariant(qlonglong(2147483648LL)) << QVariant() << items::Overflow;
        // 0.25 has an exact binary form, so widening the float to double for the comparison adds
        // no rounding difference.
        QTest::newRow("single from text") << "single" << QVariant(QStringLiteral("0.25")) << QVariant(0.25) << 0;
        QTest::newRow("single binary") << "single" << QVariant(QByteArray("x")) << QVariant() << items::TypeMismatch;
        QTest::newRow("boolean True text") << "bool" << QVariant(QStringLiteral("true")) << QVariant(true) << 0;
        QTest::newRow("boolean False text") << "bool" << QVariant(QStringLiteral("False")) << QVariant(false) << 0;
        QTest::newRow("boolean number") << "bool" << QVariant(-1) << QVariant(true) << 0;
        QTest::newRow("boolean zero text") << "bool" << QVariant(QStringLiteral("0")) << QVariant(false) << 0;
        QTest::newRow("boolean empty text") << "bool" << QVariant(QString()) << QVariant() << items::TypeMismatch;
        QTest::newRow("boolean Null") << "bool" << QVariant() << QVariant() << items::InvalidUseOfNull;
    }
    void conversions()
    {
        QFETCH(QString, to);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QFETCH(int, error);
        const QString what = QStringLiteral("the test value");
        // Widens the results to int and double so that the variant holds the same type as the
        // expected column. Any target name other than the three compared gives the boolean
        // conversion.
        auto convert = [&]() -> QVariant {
            if (to == QLatin1String("int16"))
                return int(items::toInt16(value, what));
            if (to == QLatin1String("int32"))
                return int(items::toInt32(value, what));
            if (to == QLatin1String("single"))
                return double(items::toSingle(value, what));
            return items::toBoolean(value, what);
        };
        if (error == 0) {
            QCOMPARE(convert(), expected);
            return;
        }
        // A plain try block is used because the error number and the text are compared, not just
        // the exception type. The description must contain `what`, so that the message tells which
        // value was bad.
        try {
            convert();
            QFAIL("no error raised");
        } catch (const db::DbError &e) {
            QCOMPARE(e.number(), error);
            QVERIFY2(e.description().contains(what), qPrintable(e.description()));
        }
    }

    // The colour numbers the controls take.
    void colorNumbers_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<uint>("expected");
        // 16777215 is 0xFFFFFF, the largest 24-bit colour, and a float still holds it exactly.
        QTest::newRow("white") << 16777215.0f << 0xFFFFFFu;
        QTest::newRow("zero") << 0.0f << 0u;
        // Converting a negative float to an unsigned number is undefined in C++, so such values
        // have to become 0 before the conversion.
        QTest::newRow("negative") << -5.0f << 0u;
        QTest::newRow("rounded") << 254.6f << 255u;
    }
    void colorNumbers()
    {
        QFETCH(float, value);
        QFETCH(uint, expected);
        QCOMPARE(items::colorNumber(value), expected);
    }
};

// The program runs without a GUI application; QColor is only a value type and needs none.
QTEST_GUILESS_MAIN(TestItemLoader)
#include "tst_item_loader.moc"
