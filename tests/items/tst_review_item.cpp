// LoadReviewItem: every demo item shown in a shuffled order and answered
// wrongly comes back from its wrong-answers row as it was shown, with the
// answer given and the right answer; the review window's counter; rows that
// cannot be loaded.

#include "item_fixtures.h"
#include "../log_capture.h"

#include "common/random.h"
#include "demo/generator.h"
#include "forms/modal.h"
#include "items/current_item.h"
#include "items/display_options.h"
#include "items/messages.h"
#include "items/orb_errs.h"
#include "items/shuffle.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using items::CurrentItem;
using items::ItemKind;
using items::WrongAnswersTable;
using test::FixtureBank;
using test::ScopedBank;

namespace {

// Closes every window shown at once and notes the message it carried.
class RecordingShower final : public forms::ModalShower {
public:
    // One entry per window in the order of showing, so a comparison with the whole list catches an
    // extra window as well as a missing one.
    QStringList shown;

protected:
    // Stands in for a user: notes what the window says, then unloads it so that the modal call can
    // return without a script. The caption is read before the unload, while the window still holds
    // its text.
    void run(forms::Form &form) override
    {
        // The pointer cast gives null for another kind of form; such a window is noted by its
        // name, so it cannot pass for a message.
        if (auto *err = dynamic_cast<items::ORB_ErrS *>(&form))
            shown << err->prichina().caption();
        else
            shown << form.name();
        form.unload();
    }
};

// Writes ids the way a wrong-answers row holds them, with a "#" after the last one too: {33, 31}
// gives "33#31#". Without that last "#" CutList would drop the final entry. An empty list gives an
// empty string.
QString list(const QList<std::int32_t> &ids)
{
    QString s;
    for (std::int32_t id : ids)
        s += QString::number(id) + QLatin1Char('#');
    return s;
}

// The same layout for texts. An empty entry keeps its place as two neighbouring "#": {"2", "",
// "1"} gives "2##1#".
QString list(const QStringList &entries)
{
    QString s;
    for (const QString &e : entries)
        s += e + QLatin1Char('#');
    return s;
}

}  // namespace

// The tests share one loaded item, which each call overwrites, and two sets of banks written once
// in initTestCase. A test opens the bank it needs through a ScopedBank of its own.
class TestReviewItem : public QObject {
    Q_OBJECT

    test::LoadedItem loaded;

    // Holds the demo banks and the small bank; the directory is deleted together with this object,
    // so the paths below are good for the whole run.
    QTemporaryDir dir_;
    demo::DemoFiles demo_;
    QString bank_;

    // Builds the small bank, where each item from 301 to 308 serves a particular case. The second
    // argument of addTestZad is the kind that comes back as TypeTZ. The expected values in the
    // tests below depend on these rows, so change both together.
    void makeBank()
    {
        FixtureBank b(bank_, false);
        b.addOptions(9999, FixtureBank::style(QStringLiteral("Arial"), 12, false, 0, 0),
                     FixtureBank::style(QStringLiteral("Arial"), 12, false, 0, 0),
                     FixtureBank::style(QStringLiteral("Arial"), 12, false, 0, 0), 0xFFFFFF);
        b.addTestZad(301, 3);
        b.addContent(301, QStringLiteral("Вопрос"));
        b.insert(QStringLiteral("CloseOtvet"), {31, 301, QStringLiteral("один"), true, QVariant()});
        b.insert(QStringLiteral("CloseOtvet"), {32, 301, QStringLiteral("два"), false, QVariant()});
        b.insert(QStringLiteral("CloseOtvet"), {33, 301, QStringLiteral("три"), true, QVariant()});
        // Three sorts of reference answer: "#$#" is listed as a blank in braces, "a*c" is a
        // pattern and is left out beside the others, and " abc " loses its outer blanks.
        b.addTestZad(302, 1);
        b.addContent(302, QStringLiteral("Вопрос"));
        b.addAnswer(302, QStringLiteral("#$#"));
        b.addAnswer(302, QStringLiteral("a*c"));
        b.addAnswer(302, QStringLiteral(" abc "));
        // Nothing but patterns, which makes the review fall back on the first of them.
        b.addTestZad(303, 1);
        b.addContent(303, QStringLiteral("Вопрос"));
        b.addAnswer(303, QStringLiteral("a*c"));
        b.addAnswer(303, QStringLiteral("x*"));
        b.addTestZad(304, 12);
        // The third value comes back as the picture flag and the fifth as the right position, so
        // row 42 is a picture that belongs in place 2.
        b.insert(QStringLiteral("OrderAll"), {41, 304, 0, QStringLiteral("A"), 1, QVariant()});
        b.insert(QStringLiteral("OrderAll"), {42, 304, 1, QStringLiteral("17"), 2, QVariant()});
        b.insert(QStringLiteral("OrderAll"), {43, 304, 0, QStringLiteral("C"), 3, QVariant()});
        b.addTestZad(305, 21);
        b.insert(QStringLiteral("Sootvt"), {51, 305, QStringLiteral("L1"), QStringLiteral("R1"), QVariant(), QVariant()});
        // The blank left text still takes a place in the column but is not counted as filled,
        // which gives MatchFilled 1 on the left and 2 on the right.
        b.insert(QStringLiteral("Sootvt"), {52, 305, QStringLiteral(" "), QStringLiteral("R2"), QVariant(), QVariant()});
        // Kind 8 has a TestZad row and nothing else here; it is loaded without any answers.
        b.addTestZad(306, 8);
        b.addTestZad(307, 3);  // no options
        b.addContent(307, QStringLiteral("Вопрос"));
        b.addTestZad(308, 3);  // no OpenClose row
        b.insert(QStringLiteral("CloseOtvet"), {81, 308, QStringLiteral("один"), true, QVariant()});
    }

private Q_SLOTS:
    // The alphabet is set before the demo banks are written, as one of them is coded. The fixed
    // date keeps the demo data independent of the day of the run. makeBank comes last because it
    // needs bank_.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        items::setCoderAlphabet(items::defaultCoderAlphabet());
        demo_ = demo::writeDemoDatabases(dir_.filePath(QStringLiteral("demo")), QDate(2024, 3, 5));
        bank_ = dir_.filePath(QStringLiteral("review.mdb"));
        makeBank();
    }
    // Qt Test calls this after each data row, also after a failed check, so a "TP" name set by one
    // row cannot bring up message windows in the next.
    void cleanup() { items::setExecutableName(QString()); }
    void cleanupTestCase() { items::resetCoderAlphabet(); }

    // Each demo item is loaded and shuffled as for testing, answered
    // wrongly into a wrong-answers row laid out as the judging writes it,
    // and reviewed from that row.
    void roundTrip_data()
    {
        // Gives 52 rows: the 26 demo items, first from the plain bank and then from the coded one.
        QTest::addColumn<bool>("coded");
        QTest::addColumn<int>("id");
        for (bool coded : {false, true})
            for (int id = 1; id <= 26; ++id)
                QTest::addRow("%s item %d", coded ? "coded" : "plain", id) << coded << id;
    }
    void roundTrip()
    {
        QFETCH(bool, coded);
        QFETCH(int, id);
        ScopedBank open(coded ? demo_.codedBank : demo_.plainBank, coded);
        // Seeded by the item's number, so an item gets the same random sequence in both banks and
        // on each run, and a failure can be repeated.
        common::StdRandom random(std::uint64_t(1000 + id));
        common::ScopedRandom use(random);

        QVERIFY(test::loadItemById(loaded, id));
        // Copied before the shuffle, because the pair numbers checked at the end are places in the
        // bank's order and not in the shown one.
        const CurrentItem bankOrder = loaded.item;
        // Kinds 1 and 2 are answered with free text and have no options to reorder.
        if (int(loaded.item.TypeTZ) > 2)
            items::ShuffleAnswers(loaded.item, loaded.item.ElemCount);
        const CurrentItem shown = loaded.item;
        const int kind = int(shown.TypeTZ);
        const int n = shown.ElemCount;

        // The examinee's answer.
        QVariantList row{shown.IdTZ, QString(), QString(), QString(), QString()};
        QStringList given;
        // The row holds the item's id, the ids of the first column, the ids of the second column
        // and the answer. Kinds up to 2 fill in the answer alone, up to 13 the first column too,
        // and the higher ones both columns.
        if (kind <= 2) {
            // Outer blanks and a "#" inside are there on purpose: a free text has to come back
            // whole, neither trimmed nor cut like a list.
            row[3] = QStringLiteral("  неверно # ответ ");
        } else if (kind <= 6) {
            row[1] = list(shown.AnswerIds[0]);
            // Marks alternate from 0; four options give "0#1#0#1#".
            for (int i = 0; i < n; ++i)
                given << QString::number(i % 2);
            row[3] = list(given);
        } else if (kind <= 13) {
            row[1] = list(shown.AnswerIds[0]);
            // Numbers run backwards and the second place is left unanswered: with n = 4 the list
            // is "4##2#1#".
            for (int i = 0; i < n; ++i)
                given << (i == 1 ? QString() : QString::number(n - i));
            row[3] = list(given);
        } else {
            row[1] = list(shown.AnswerIds[0]);
            row[2] = list(shown.AnswerIds[1]);
            // One entry for each element of both columns, the third left empty: with n = 3 the
            // list is "1#1##2#3#3#".
            for (int i = 0; i < 2 * n; ++i)
                given << (i == 2 ? QString() : QString::number(i / 2 + 1));
            row[3] = list(given);
        }

        // Cleared so that the checks below see what LoadReviewItem filled in and not what was left
        // from the first loading.
        loaded.item = CurrentItem();
        loaded.options = items::DisplayOptions();
        // The row under test is second, behind one with another id, so that calling with row
        // number 1 shows that rows are counted from 0.
        const WrongAnswersTable table{QVariantList{7}, row};
        QVERIFY(items::LoadReviewItem(1, table, loaded.item, loaded.options));
        const CurrentItem &r = loaded.item;
        QCOMPARE(r.IdTZ, shown.IdTZ);
        QCOMPARE(r.TypeTZ, shown.TypeTZ);
        QCOMPARE(r.FrazaText, shown.FrazaText);
        QCOMPARE(r.LayoutScheme, shown.LayoutScheme);
        QCOMPARE(r.ElemRect, shown.ElemRect);
        QVERIFY(!loaded.options.Style[0].FontName.isEmpty());
        if (kind <= 6) {
            QCOMPARE(r.SodergTZ, shown.SodergTZ);
            QCOMPARE(r.ContentRect, shown.ContentRect);
        }
        if (kind <= 2) {
            QCOMPARE(r.AnswerTexts, QStringList{row[3].toString()});
            QVERIFY(r.RefAnswersLine.startsWith(QLatin1Char('{')));
            QVERIFY(r.RefAnswersLine.endsWith(QLatin1Char('}')));
        } else if (kind <= 6) {
            QCOMPARE(r.AnswerIds[0], shown.AnswerIds[0]);
            QCOMPARE(r.AnswerTexts, shown.AnswerTexts);
            // After a review OptionRight holds the marks the examinee gave, and the right ones
            // have moved to OptionRightRef. Before it, in the shown item, OptionRight held the
            // right ones.
            QCOMPARE(r.OptionRightRef, shown.OptionRight);
            for (int i = 0; i < n; ++i)
                QCOMPARE(r.OptionRight[i], i % 2 == 1);
        } else if (kind <= 13) {
            QCOMPARE(r.AnswerIds[0], shown.AnswerIds[0]);
            QCOMPARE(r.AnswerTexts, shown.AnswerTexts);
            for (int i = 0; i < n; ++i) {
                QCOMPARE(r.OrderInfo[i][items::OrderPictureFlag], shown.OrderInfo[i][items::OrderPictureFlag]);
                // The right position goes to OrderRightRef, while the position in OrderInfo
                // becomes the number given; the entry left empty reads as 0.
                QCOMPARE(r.OrderRightRef[i], shown.OrderInfo[i][items::OrderPosition]);
                QCOMPARE(int(r.OrderInfo[i][items::OrderPosition]), i == 1 ? 0 : n - i);
            }
        } else {
            QCOMPARE(r.AnswerIds, shown.AnswerIds);
            QCOMPARE(r.MatchTexts, shown.MatchTexts);
            QCOMPARE(r.MatchFilled, shown.MatchFilled);
            QCOMPARE(r.AnswerTexts, given);
            // Both texts of a pair come from one bank row and share its id, so both columns are
            // looked up in the bank's first column. The number is the place there counted from 1;
            // an id that is not found would give 0.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    QCOMPARE(int(r.PairNo[size_t(c)][i]), bankOrder.AnswerIds[0].indexOf(shown.AnswerIds[size_t(c)][i]) + 1);
        }
    }

    // The reference answers of an open-answer item as the review lists them.
    void refAnswersLine_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty answer and a plain one, pattern left out") << 302 << QStringLiteral("{ } {abc}");
        QTest::newRow("only patterns: the first") << 303 << QStringLiteral("{a*c}");
    }
    void refAnswersLine()
    {
        QFETCH(int, id);
        QFETCH(QString, line);
        ScopedBank open(bank_, false);
        // Four cells are enough for a free-text item; the two id lists stay empty.
        QVERIFY(items::LoadReviewItem(0, {QVariantList{id, QString(), QString(), QStringLiteral("ответ")}}, loaded.item, loaded.options));
        QCOMPARE(loaded.item.RefAnswersLine, line);
        QCOMPARE(loaded.item.AnswerTexts, QStringList{QStringLiteral("ответ")});
    }

    // What the small bank's rows give: the shown order, the marks and
    // numbers given, the right ones, pair numbers and empty entries.
    void smallBank()
    {
        ScopedBank open(bank_, false);
        // The row's ids set the order, not the bank. Options 31, 32 and 33 are right, wrong, right
        // in the bank, so in the order 33, 31, 32 the reference marks become true, true, false.
        QVERIFY(items::LoadReviewItem(0, {{301, QStringLiteral("33#31#32#"), QString(), QStringLiteral("0#1#1#")}}, loaded.item, loaded.options));
        QCOMPARE(loaded.item.AnswerIds[0], (QList<std::int32_t>{33, 31, 32}));
        QCOMPARE(loaded.item.AnswerTexts, (QStringList{QStringLiteral("три"), QStringLiteral("один"), QStringLiteral("два")}));
        QCOMPARE(loaded.item.OptionRight, (QList<bool>{false, true, true}));
        QCOMPARE(loaded.item.OptionRightRef, (QList<bool>{true, true, false}));

        // "2##1#" is cut into "2", "" and "1", given to 43, 41 and 42 in turn. Hence the positions
        // 2, 0 and 1, with the picture flag set for 42 alone.
        QVERIFY(items::LoadReviewItem(0, {{304, QStringLiteral("43#41#42#"), QString(), QStringLiteral("2##1#")}}, loaded.item, loaded.options));
        QCOMPARE(loaded.item.AnswerTexts, (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("17")}));
        QCOMPARE(loaded.item.OrderRightRef, (QList<std::int16_t>{3, 1, 2}));
        QCOMPARE(loaded.item.OrderInfo, (QList<std::array<std::int16_t, 2>>{{0, 2}, {0, 0}, {1, 1}}));

        // The left column shows 52 before 51, which are places 2 and 1 in the bank; the right one
        // keeps the bank's order and gets 1 and 2. The empty entries at both ends of "#1#1##"
        // survive the cutting.
        QVERIFY(items::LoadReviewItem(0, {{305, QStringLiteral("52#51#"), QStringLiteral("51#52#"), QStringLiteral("#1#1##")}}, loaded.item, loaded.options));
        QCOMPARE(loaded.item.MatchTexts[0], (QStringList{QStringLiteral(" "), QStringLiteral("L1")}));
        QCOMPARE(loaded.item.MatchTexts[1], (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));
        QCOMPARE(loaded.item.PairNo[0], (QList<std::int16_t>{2, 1}));
        QCOMPARE(loaded.item.PairNo[1], (QList<std::int16_t>{1, 2}));
        // A blank text is no element.
        QCOMPARE(loaded.item.MatchFilled, (std::array<std::int16_t, 2>{1, 2}));
        QCOMPARE(loaded.item.AnswerTexts, (QStringList{QString(), QStringLiteral("1"), QStringLiteral("1"), QString()}));

        // A kind outside the families: the TestZad row only.
        loaded.item.ElemCount = 9;
        // The 9 put in beforehand is still there afterwards: for this kind the element count is
        // left as it was.
        QVERIFY(items::LoadReviewItem(0, {{306}}, loaded.item, loaded.options));
        QCOMPARE(int(loaded.item.TypeTZ), 8);
        QCOMPARE(int(loaded.item.ElemCount), 9);
    }

    // Lists are cut at each "#" within the text's length without trailing
    // blanks; what follows the last "#" is dropped.
    void cutList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("plain") << "1#2#3#" << QStringList{"1", "2", "3"};
        QTest::newRow("unterminated tail") << "1#2#3" << QStringList{"1", "2"};
        QTest::newRow("empty entries") << "##1#" << QStringList{"", "", "1"};
        QTest::newRow("trailing blanks") << "1#2#  " << QStringList{"1", "2"};
        // The reach is the length of the text trimmed at both ends, counted from the untrimmed
        // start. "  1#2#" has 6 characters and 4 after trimming, so the search covers "  1#" and
        // misses the second "#". The blanks stay in the piece.
        QTest::newRow("leading blanks shorten the reach") << "  1#2#" << QStringList{"  1"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("no hash") << "12" << QStringList{};
    }
    void cutList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(items::CutList(text), pieces);
    }

    // Rows that cannot be loaded: false, TypeTZ 0 where the row names no
    // item, and message 51 for the failures proper when the program is a
    // "TP" one, never for the station itself.
    void badRows_data()
    {
        // When noItem and loads are both false the row counts as a failure proper, the case that
        // brings up the message under a "TP" name.
        QTest::addColumn<QVariantList>("row");
        QTest::addColumn<int>("rowNumber");
        QTest::addColumn<bool>("noItem");    // TypeTZ set to 0, no message
        QTest::addColumn<bool>("loads");
        QTest::newRow("beyond the table") << QVariantList{301} << 1 << false << false;
        QTest::newRow("negative row") << QVariantList{301} << -1 << false << false;
        QTest::newRow("Null id") << QVariantList{QVariant(), QString(), QString(), QString()} << 0 << true << false;
        QTest::newRow("empty row") << QVariantList{} << 0 << true << false;
        QTest::newRow("blank id") << QVariantList{QStringLiteral(" ")} << 0 << true << false;
        QTest::newRow("id no number") << QVariantList{QStringLiteral("abc")} << 0 << false << false;
        // A numeric id without a TestZad row counts as no item and stays silent, unlike "abc"
        // above, which cannot be read as a number and is a failure proper.
        QTest::newRow("id names no item") << QVariantList{9876} << 0 << true << false;
        QTest::newRow("option id no number")
            << QVariantList{301, QStringLiteral("31#x#33#"), QString(), QStringLiteral("1#0#0#")} << 0 << false << false;
        QTest::newRow("check state no number")
            << QVariantList{301, QStringLiteral("31#32#33#"), QString(), QStringLiteral("1#ja#0#")} << 0 << false << false;
        // An empty entry is an error among check marks, though it is accepted as 0 among the
        // positions of an ordering item.
        QTest::newRow("empty check state")
            << QVariantList{301, QStringLiteral("31#32#33#"), QString(), QStringLiteral("1##0#")} << 0 << false << false;
        // Item 301 has three options, so a fourth id has nowhere to go. The opposite case, fewer
        // ids than options, loads and is tested further down.
        QTest::newRow("more ids than options")
            << QVariantList{301, QStringLiteral("31#32#33#34#"), QString(), QStringLiteral("1#0#0#")} << 0 << false << false;
        QTest::newRow("position no number")
            << QVariantList{304, QStringLiteral("41#42#43#"), QString(), QStringLiteral("1#x#3#")} << 0 << false << false;
        // Two ids on each side make room for four captions; the fifth is one too many.
        QTest::newRow("more captions than entries")
            << QVariantList{305, QStringLiteral("51#52#"), QStringLiteral("51#52#"), QStringLiteral("1#2#1#2#3#")} << 0
            << false << false;
        QTest::newRow("answer table empty") << QVariantList{307, QString(), QString(), QString()} << 0 << false << false;
        QTest::newRow("no OpenClose row") << QVariantList{308, QStringLiteral("81#"), QString(), QStringLiteral("1#")} << 0
                                          << false << false;
        QTest::newRow("fewer entries than options")
            << QVariantList{301, QStringLiteral("32#"), QString(), QStringLiteral("1#")} << 0 << false << true;
        // A text id with blanks around it is still read as a number. Item 306 needs no lists, so
        // the id is all this row has to supply.
        QTest::newRow("id as text") << QVariantList{QStringLiteral(" 306 ")} << 0 << false << true;
    }
    void badRows()
    {
        QFETCH(QVariantList, row);
        QFETCH(int, rowNumber);
        QFETCH(bool, noItem);
        QFETCH(bool, loads);
        ScopedBank open(bank_, false);
        RecordingShower shower;
        forms::ScopedModalShower use(shower);
        const WrongAnswersTable table{row};
        // Both names run on the same row: the result must not depend on the program, just the
        // window does.
        for (const char *program : {"orbita", "TP_PrintTZ"}) {
            items::setExecutableName(QString::fromLatin1(program));
            const bool reports = QByteArray(program).startsWith("TP");
            // The shower outlives the loop, so the notes of the first program must go before the
            // second is checked.
            shower.shown.clear();
            // Set to a kind other than 0, so that a 0 found afterwards must come from the call.
            loaded.item.TypeTZ = ItemKind::ChoiceTextPictures;
            QCOMPARE(items::LoadReviewItem(std::int16_t(rowNumber), table, loaded.item, loaded.options).ok(), loads);
            if (noItem)
                QCOMPARE(int(loaded.item.TypeTZ), 0);
            // For example "abc" as the id gives a message under TP_PrintTZ and none under orbita;
            // a Null id gives none under either.
            const bool message = !loads && !noItem && reports;
            QCOMPARE(shower.shown, message ? QStringList{items::MessageText(51)} : QStringList{});
        }
    }

    // A row the review cannot show is logged in orbita.items with the bank,
    // the item and the reason, message or not; the empty row a run starts
    // with names no item and is nothing to log.
    void failureLogged_data()
    {
        QTest::addColumn<QVariantList>("row");
        QTest::addColumn<int>("rowNumber");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("line");  // after "orbita.items: the review cannot show row "; empty: none
        using Kind = items::ItemLoadFailure::Kind;
        QTest::newRow("empty row") << QVariantList{} << 0 << int(Kind::NoItem) << QString();
        // %1 is replaced by the quoted path of the bank. The log counts rows from 1, so row number
        // 0 is reported as "row 1".
        QTest::newRow("id names no item")
            << QVariantList{9876} << 0 << int(Kind::NotInBank)
            << "1 of the wrong answers: item 9876 of the bank %1: error 3021: The bank has no TestZad row of the item";
        QTest::newRow("no OpenClose row")
            << QVariantList{308, QStringLiteral("81#"), QString(), QStringLiteral("1#")} << 0 << int(Kind::Unreadable)
            << "1 of the wrong answers: item 308 of the bank %1: error 3021: The item has no row in OpenClose";
        QTest::newRow("option id no number")
            << QVariantList{301, QStringLiteral("31#x#33#"), QString(), QStringLiteral("1#0#0#")} << 0
            << int(Kind::Unreadable)
            << "1 of the wrong answers: item 301 of the bank %1: error 13: Type mismatch: the id \"x\" of the wrong "
               "answers is not a number";
        // There is no row to take an id from, so the line names the bank but no item.
        QTest::newRow("beyond the table") << QVariantList{301} << 1 << int(Kind::Unreadable)
                                          << "2 of the wrong answers: the bank %1: The wrong answers end at row 1";
    }
    void failureLogged()
    {
        QFETCH(QVariantList, row);
        QFETCH(int, rowNumber);
        QFETCH(int, kind);
        QFETCH(QString, line);
        ScopedBank open(bank_, false);
        // Under this name no message window comes up, which shows that the logging does not hang
        // on the message.
        items::setExecutableName(QStringLiteral("orbita"));
        test::LogCapture log;
        // The local result hides the member of the same name, hence this-> for the item and
        // options passed in.
        const items::ItemLoad loaded = items::LoadReviewItem(std::int16_t(rowNumber), {row}, this->loaded.item, this->loaded.options);
        QVERIFY(!loaded.ok());
        QCOMPARE(int(loaded.failure().kind), kind);
        const QStringList expected =
            line.isEmpty() ? QStringList()
                           : QStringList{QStringLiteral("orbita.items: the review cannot show row ") +
                                         line.arg(QLatin1Char('"') + bank_ + QLatin1Char('"'))};
        // Compares all captured lines, so a second line for the same failure, or any line for the
        // empty row, fails the test.
        QCOMPARE(log.lines, expected);
    }

    // Without an open bank the review fails like any read error.
    void noBank()
    {
        // No ScopedBank here: the station's connection is dropped by hand. The program name is
        // empty after cleanup, so the failure is expected to return false without a window, and no
        // shower is installed.
        startup::station().AdoConNTZ.reset();
        QVERIFY(!items::LoadReviewItem(0, {{301}}, loaded.item, loaded.options));
    }
};

// Runs on a QCoreApplication, without a display; windows shown by the code go to the shower a test
// has installed.
QTEST_GUILESS_MAIN(TestReviewItem)
#include "tst_review_item.moc"
