// DecodeField: short texts of a coded bank decoded, every other value as
// stored, Null as "" except in a coded short text.
#include "items/field_decoder.h"

#include "items/coder.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using db::FieldType;

// Lets the enum travel through the test table's columns and QFETCH; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(orbita::db::FieldType)

class TestFieldDecoder : public QObject {
    Q_OBJECT

    static QString alphabet() { return items::defaultCoderAlphabet(); }

private Q_SLOTS:
    // The expected values below are built from the default alphabet, so the decoder must use that
    // one too and not what the machine's settings hold.
    void init() { items::setCoderAlphabet(items::defaultCoderAlphabet()); }
    void cleanupTestCase() { items::resetCoderAlphabet(); }

    void decodes_data()
    {
        QTest::addColumn<int>("coded");
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        const QString plain = QStringLiteral("Вопрос №1: 2+2=?");
        const QString coded = items::EncodeText(plain);
        // If coding left the text unchanged, the rows that expect it kept as stored could not be
        // told from rows where it was decoded.
        QVERIFY(coded != plain);
        QTest::newRow("coded short text") << 1 << FieldType::ShortText << QVariant(coded) << QVariant(plain);
        QTest::newRow("plain bank keeps short text") << 0 << FieldType::ShortText << QVariant(coded) << QVariant(coded);
        // Only the value 1 marks a coded bank; any other flag must not be taken as true.
        QTest::newRow("flag other than 1 keeps short text") << 2 << FieldType::ShortText << QVariant(coded) << QVariant(coded);
        QTest::newRow("coded bank, memo as stored") << 1 << FieldType::Memo << QVariant(coded) << QVariant(coded);
        QTest::newRow("coded bank, number as stored") << 1 << FieldType::Integer << QVariant(42) << QVariant(42);
        QTest::newRow("coded bank, double as stored") << 1 << FieldType::Double << QVariant(0.5) << QVariant(0.5);
        QTest::newRow("coded bank, boolean as stored") << 1 << FieldType::Boolean << QVariant(true) << QVariant(true);
        // Null becomes an empty string even in a number column, so the result has a different type
        // from the column's own values.
        QTest::newRow("coded bank, Null number") << 1 << FieldType::Integer << QVariant() << QVariant(QString());
        QTest::newRow("coded bank, Null memo") << 1 << FieldType::Memo << QVariant() << QVariant(QString());
        QTest::newRow("plain bank, Null short text") << 0 << FieldType::ShortText << QVariant() << QVariant(QString());
        QTest::newRow("plain bank, Null number") << 0 << FieldType::Integer << QVariant() << QVariant(QString());
        // An empty text is not Null: it decodes to itself, while Null in the same kind of field
        // raises an error.
        QTest::newRow("coded empty text") << 1 << FieldType::ShortText << QVariant(QString("")) << QVariant(QString(""));
        // The first alphabet character at position 1 moves back to the last one.
        QTest::newRow("wrap at position 1") << 1 << FieldType::ShortText << QVariant(QString(alphabet()[0]))
                                            << QVariant(QString(alphabet()[alphabet().size() - 1]));
        // Characters outside the alphabet stay and still count as positions:
        // the alphabet's second character at position 3 moves back three
        // places, past the start, to the second-last one.
        QTest::newRow("outside characters count")
            << 1 << FieldType::ShortText << QVariant(QStringLiteral("\n\t") + alphabet()[1])
            << QVariant(QStringLiteral("\n\t") + alphabet()[alphabet().size() - 2]);
    }
    void decodes()
    {
        QFETCH(int, coded);
        QFETCH(FieldType, type);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const db::Column column{QStringLiteral("f"), type, type == FieldType::ShortText ? 255 : 0};
        const QVariant got = items::DecodeField(std::uint8_t(coded), column, value);
        // The types are compared first because QVariant's equality can hold between different
        // numeric types, such as 1 and 1.0.
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
    }

    // Positions beyond the alphabet's length wrap around more than once.
    void longTextWrapsAround()
    {
        const int n = alphabet().size();
        QString plain;
        // Steps of 7 share no factor with the alphabet's 152 characters, so each of them occurs in
        // the 321 characters built here. That is also more than the column's size of 255, and the
        // text must still come back whole.
        for (int i = 0; i < 2 * n + 17; ++i)
            plain += alphabet()[(i * 7) % n];
        const db::Column column{QStringLiteral("Fraza"), FieldType::ShortText, 255};
        QCOMPARE(items::DecodeField(1, column, items::EncodeText(plain)).toString(), plain);
        // The same character at position n + 1 and at position 1 decodes alike.
        const QString same = QString(n, alphabet()[5]) + alphabet()[5];
        // At position 1 place 6 moves back to 5. At position n + 1 it gives 5 - n, and adding n
        // once makes 5 again, so both ends show alphabet()[4]. Unlike the round trip above, this
        // pins the direction of the move.
        const QString decoded = items::DecodeField(1, column, same).toString();
        QCOMPARE(decoded.size(), n + 1);
        QCOMPARE(decoded[n], decoded[0]);
        QCOMPARE(decoded[0], alphabet()[4]);
    }

    void nullShortTextOfACodedBankIsAnError()
    {
        const db::Column column{QStringLiteral("NTZname"), FieldType::ShortText, 100};
        try {
            items::DecodeField(1, column, QVariant());
            // Without this line a call that raised nothing would pass. QFAIL records the failure
            // and returns, so the catch below does not swallow it.
            QFAIL("no error raised");
        } catch (const db::DbError &e) {
            QCOMPARE(e.number(), items::InvalidUseOfNull);
            // The message has to name the column, so that the faulty field can be found in the
            // bank.
            QVERIFY(e.description().contains(QStringLiteral("NTZname")));
        }
    }

    void readsTheFieldOfARecordset()
    {
        QTemporaryDir dir;
        auto c = db::Connection::open(dir.filePath(QStringLiteral("bank.mdbq")), db::OpenMode::Create);
        c->execute(QStringLiteral("CREATE TABLE T (id INTEGER PRIMARY KEY, s VARCHAR(50), m LONGTEXT, n INTEGER)"));
        const QString plain = QStringLiteral("Банк тестов");
        // Both text columns get the same coded value, so the difference between the results below
        // comes from the column type alone: s is decoded and m is returned as stored.
        c->execute(QStringLiteral("INSERT INTO T VALUES (1, ?, ?, 7)"), {items::EncodeText(plain), items::EncodeText(plain)});
        c->execute(QStringLiteral("INSERT INTO T VALUES (2, NULL, NULL, NULL)"));
        auto rows = c->query(QStringLiteral("T"));
        // Fields are counted from 0, so 1, 2 and 3 are s, m and n. The recordset supplies the
        // column's type as well as the value of its current row.
        QCOMPARE(items::DecodeField(1, *rows, 1).toString(), plain);
        QCOMPARE(items::DecodeField(1, *rows, 2).toString(), items::EncodeText(plain));
        QCOMPARE(items::DecodeField(1, *rows, 3), QVariant(7));
        QCOMPARE(items::DecodeField(0, *rows, 1).toString(), items::EncodeText(plain));
        // The second row holds Null in these three fields. Only the short text read with flag 1
        // raises an error; the same field read with flag 0 gives an empty string.
        rows->moveNext();
        QVERIFY_THROWS_EXCEPTION(db::DbError, items::DecodeField(1, *rows, 1));
        QCOMPARE(items::DecodeField(1, *rows, 2), QVariant(QString()));
        QCOMPARE(items::DecodeField(1, *rows, 3), QVariant(QString()));
        QCOMPARE(items::DecodeField(0, *rows, 1), QVariant(QString()));
    }
};

QTEST_GUILESS_MAIN(TestFieldDecoder)
#include "tst_field_decoder.moc"
