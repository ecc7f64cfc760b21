// The Basic-style conversions: one table of texts and values and what each
// reader makes of them.
#include "common/basic_conversions.h"

#include <QLocale>
#include <QTest>

using namespace orbita::common;

Q_DECLARE_METATYPE(ConversionError)

namespace {

// "Null" for a failed conversion's error, else the value as text.
template <class T>
QString shown(const Converted<T> &c)
{
    // The switch lists the enumerators without a default. Only None breaks out to read the value,
    // so a failed conversion shows its error and not whatever value it carries.
    switch (c.error) {
    case ConversionError::None:
        break;
    case ConversionError::InvalidUseOfNull:
        return QStringLiteral("Null");
    case ConversionError::TypeMismatch:
        return QStringLiteral("mismatch");
    case ConversionError::Overflow:
        return QStringLiteral("overflow");
    }
    // Booleans need their own branch, because double(true) would print "1" and the tables expect
    // "true". Ten significant digits let 2147483648 print in full; QString::number's default of
    // six would give "2.14748e+09".
    if constexpr (std::is_same_v<T, bool>)
        return c.value ? QStringLiteral("true") : QStringLiteral("false");
    else
        return QString::number(double(c.value), 'g', 10);
}

}  // namespace

// Qt Test calls the private slots by itself: initTestCase once before the others, and each "_data"
// slot before the test of the same name, which then runs once per row.
class TestBasicConversions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The Russian locale has the comma as its decimal separator, and the rows with a regional
    // comma in values_data depend on that. Set here, the result doesn't vary with the machine's
    // own settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Val skips blanks anywhere and reads exponents; LeadingNumber stops at
    // the first blank after the number and at an exponent.
    void texts_data()
    {
        // Names and types must match the QFETCH calls in texts(), and each row streams its values
        // in this order: the text, Val's result, LeadingNumber's result.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("val");
        QTest::addColumn<double>("leading");
        QTest::newRow("plain") << "0.65" << 0.65 << 0.65;
        QTest::newRow("one") << "1" << 1.0 << 1.0;
        QTest::newRow("comma stops") << "0,65" << 0.0 << 0.0;
        QTest::newRow("no leading digit") << ".5" << 0.5 << 0.5;
        // Val drops the blanks and reads "0.7". LeadingNumber skips the one in front, takes "0."
        // and stops at the next blank, leaving 0.
        QTest::newRow("blanks ignored") << " 0. 7 " << 0.7 << 0.0;
        QTest::newRow("blank inside") << " 1 2" << 12.0 << 1.0;
        QTest::newRow("trailing point") << "1." << 1.0 << 1.0;
        QTest::newRow("exponent") << "5e-1" << 0.5 << 5.0;
        QTest::newRow("exponent D") << "25D-1" << 2.5 << 25.0;
        // An exponent letter with no digits after it is ignored, so both readers keep the 2.
        QTest::newRow("exponent without digits") << "2e" << 2.0 << 2.0;
        QTest::newRow("sign") << "-0.25x" << -0.25 << -0.25;
        QTest::newRow("key") << "17key3" << 17.0 << 17.0;
        QTest::newRow("mode key") << "3A" << 3.0 << 3.0;
        // A tab counts as a blank for Val, but LeadingNumber doesn't skip it and so finds no
        // number at all.
        QTest::newRow("tab before") << "\t67." << 67.0 << 0.0;
        QTest::newRow("empty") << "" << 0.0 << 0.0;
        QTest::newRow("letters") << "abc" << 0.0 << 0.0;
        QTest::newRow("lone point") << "." << 0.0 << 0.0;
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(double, val);
        QFETCH(double, leading);
        QCOMPARE(Val(text), val);
        QCOMPARE(LeadingNumber(text), leading);
    }

    // Each value through each conversion: numbers round halves to even,
    // booleans are -1 and 0, texts read with "." or the regional comma.
    void values_data()
    {
        // Expected results are strings in the form shown() gives, so one column can hold a number,
        // a boolean or an error.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("cdbl");
        QTest::addColumn<QString>("cint");
        QTest::addColumn<QString>("clng");
        QTest::addColumn<QString>("cbool");
        QTest::newRow("Null") << QVariant() << "Null" << "Null" << "Null" << "Null";
        QTest::newRow("half down") << QVariant(2.5) << "2.5" << "2" << "2" << "true";
        QTest::newRow("half up") << QVariant(3.5) << "3.5" << "4" << "4" << "true";
        QTest::newRow("negative half") << QVariant(-0.5) << "-0.5" << "0" << "0" << "true";
        QTest::newRow("zero") << QVariant(0) << "0" << "0" << "0" << "false";
        // The -1 for true appears only in the numeric conversions; CBool gives plain true for it,
        // as for other values that aren't zero.
        QTest::newRow("true") << QVariant(true) << "-1" << "-1" << "-1" << "true";
        QTest::newRow("false") << QVariant(false) << "0" << "0" << "0" << "false";
        // 40000 is above 32767, the largest 16-bit value, so CInt overflows while CLng holds it.
        // The next row is one past 2147483647 and overflows both.
        QTest::newRow("beyond 16 bits") << QVariant(40000) << "40000" << "overflow" << "40000" << "true";
        QTest::newRow("beyond 32 bits") << QVariant(qlonglong(2147483648LL)) << "2147483648" << "overflow"
                                        << "overflow" << "true";
        QTest::newRow("text with blanks") << QVariant(QStringLiteral(" 12 ")) << "12" << "12" << "12" << "true";
        QTest::newRow("decimal point") << QVariant(QStringLiteral("4.5")) << "4.5" << "4" << "4" << "true";
        QTest::newRow("regional comma") << QVariant(QStringLiteral("4,5")) << "4.5" << "4" << "4" << "true";
        // Read as a decimal comma this is 1.234, which rounds to 1. Taken as a group separator it
        // would have been 1234.
        QTest::newRow("comma is no group") << QVariant(QStringLiteral("1,234")) << "1.234" << "1" << "1" << "true";
        // The variant holds a string, though a null one, so the row expects a mismatch and not the
        // Null of an invalid QVariant.
        QTest::newRow("empty text") << QVariant(QString()) << "mismatch" << "mismatch" << "mismatch" << "mismatch";
        QTest::newRow("no number") << QVariant(QStringLiteral("12a")) << "mismatch" << "mismatch" << "mismatch"
                                   << "mismatch";
        // The words for true and false are accepted by CBool alone, in English and Russian and in
        // differing case.
        QTest::newRow("True text") << QVariant(QStringLiteral("true")) << "mismatch" << "mismatch" << "mismatch"
                                   << "true";
        QTest::newRow("False text") << QVariant(QStringLiteral("False")) << "mismatch" << "mismatch" << "mismatch"
                                    << "false";
        QTest::newRow("Russian true") << QVariant(QStringLiteral("ИСТИНА")) << "mismatch" << "mismatch"
                                      << "mismatch" << "true";
        QTest::newRow("Russian false") << QVariant(QStringLiteral("ложь")) << "mismatch" << "mismatch" << "mismatch"
                                       << "false";
        QTest::newRow("zero text") << QVariant(QStringLiteral("0")) << "0" << "0" << "0" << "false";
        // A byte array is refused even though its content would read as the number 5.
        QTest::newRow("binary") << QVariant(QByteArray("5")) << "mismatch" << "mismatch" << "mismatch"
                                << "mismatch";
    }
    void values()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, cdbl);
        QFETCH(QString, cint);
        QFETCH(QString, clng);
        QFETCH(QString, cbool);
        QCOMPARE(shown(CDbl(value)), cdbl);
        QCOMPARE(shown(CInt(value)), cint);
        QCOMPARE(shown(CLng(value)), clng);
        QCOMPARE(shown(CBool(value)), cbool);
    }

    void singleOverflows()
    {
        // 1e300 is far beyond the largest float, about 3.4e38. 0.25 is a power of two, so it
        // survives the narrowing exactly.
        QCOMPARE(CSng(QVariant(1e300)).error, ConversionError::Overflow);
        QCOMPARE(CSng(QVariant(0.25)).value, 0.25f);
        QCOMPARE(CByte(QVariant(256)).error, ConversionError::Overflow);
        QCOMPARE(CByte(QVariant(255)).value, std::uint8_t(255));
    }

    void leadingWholeNumber()
    {
        int n = 0;
        QVERIFY(LeadingWholeNumber(u" 2.5x", &n));
        QCOMPARE(n, 2);
        // Twenty digits fit no int, and the call reports that by returning false.
        QVERIFY(!LeadingWholeNumber(u"99999999999999999999", &n));
    }
};

QTEST_APPLESS_MAIN(TestBasicConversions)
#include "tst_basic_conversions.moc"
