/*
 * Checks the position-dependent character code for texts: DecodeText moves each alphabet character
 * back by its 1-based position in the text, and EncodeText undoes that. The alphabet in use is
 * process-wide state, so each case starts by installing the built-in one, and the cases that need
 * another replace it themselves. The data tables carry pairs worked out by hand, while the loops
 * over far positions and random texts check the same rule across many wraps. The rest covers what
 * makes an alphabet invalid and how one is read from a settings file, including the fallback when
 * that file is bad or absent.
 */
#include "items/coder.h"

#include "../scoped_settings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace orbita;
using namespace orbita::items;

namespace {

// Writes bytes to a file, creating its folder.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // The folder has to exist first, because QFile creates the file but not its parents. The file
    // is closed when f goes out of scope, so the bytes are on hand for a reader once this returns.
    // A failed check leaves only this helper; the calling test goes on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// Reversing keeps the length and the set of characters, so the reversed built-in alphabet is still
// valid while giving different codes.
QString reversed(const QString &s)
{
    QString r;
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        r.append(s[i]);
    return r;
}

}  // namespace

class TestCoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each data row too, so an alphabet set by one row of decode() does
    // not reach the next.
    void init()
    {
        // Each case starts from the built-in alphabet, whatever settings the
        // machine has.
        setCoderAlphabet(defaultCoderAlphabet());
    }
    void cleanupTestCase() { resetCoderAlphabet(); }

    void defaultAlphabetHasItsCharacters()
    {
        const QString a = defaultCoderAlphabet();
        QCOMPARE(a.size(), CoderAlphabetLength);
        // The set drops repeats, so equal sizes mean that no character occurs twice. A repeat
        // would make the position of a character ambiguous and decoding could not be undone.
        QCOMPARE(QSet<QChar>(a.begin(), a.end()).size(), CoderAlphabetLength);
        QVERIFY2(alphabetProblem(a).isEmpty(), qPrintable(alphabetProblem(a)));
        for (const QChar c : QStringLiteral("AZaz09 ЁёЯяАа.,?!№«»"))
            QVERIFY2(a.contains(c), qPrintable(QString(c)));
        QVERIFY(!a.contains(QLatin1Char('\n')));
    }

    void decode_data()
    {
        QTest::addColumn<QString>("alphabet");  // empty: the built-in one
        QTest::addColumn<QString>("coded");
        QTest::addColumn<QString>("plain");

        QTest::newRow("empty text") << QString() << QString() << QString();
        QTest::newRow("empty text, small alphabet") << "abc" << QString() << QString();
        QTest::newRow("position 1 moves back one") << "abc" << "b" << "a";
        QTest::newRow("first character at position 1 gives the last") << "abc" << "a" << "c";
        // Counting a, b, c as 0, 1, 2, the four letters give 0-1, 0-2, 0-3 and 0-4, which modulo 3
        // are 2, 1, 0 and 2: "cbac".
        QTest::newRow("each position moves back by itself") << "abc" << "aaaa" << "cbac";
        // The c stands at position 7: 2-7 is -5, and adding 3 twice gives 1, which is b. The x's
        // are outside the alphabet and only push it along.
        QTest::newRow("wraps around more than once") << "abc" << "xxxxxxc" << "xxxxxxb";
        QTest::newRow("outside characters stay and count") << "abc" << "a-b" << "c-b";
        QTest::newRow("comparison is case-sensitive") << "abc" << "AB" << "AB";
        QTest::newRow("built-in: digit at position 1") << QString() << "1" << "0";
        QTest::newRow("built-in: first character wraps to the last") << QString() << "0" << "]";
        QTest::newRow("built-in: second position") << QString() << "11" << "0]";
        // The line break is copied unchanged but takes position 1, so the "1" moves back two
        // places and wraps to the last character.
        QTest::newRow("built-in: line break counts as a position") << QString() << "\n1" << "\n]";
        QTest::newRow("built-in: Russian capital") << QString() << "Я" << "Ю";
        QTest::newRow("built-in: small а follows Я") << QString() << "а" << "Я";
        QTest::newRow("built-in: dash and Latin ü are outside") << QString() << "—ü5" << "—ü2";
    }

    void decode()
    {
        QFETCH(QString, alphabet);
        QFETCH(QString, coded);
        QFETCH(QString, plain);
        // An empty cell leaves the alphabet that init() installed, so the built-in rows need no
        // setup of their own.
        if (!alphabet.isEmpty())
            setCoderAlphabet(alphabet);
        QCOMPARE(DecodeText(coded), plain);
        QCOMPARE(EncodeText(plain), coded);
    }

    // A character far beyond position N wraps around several times and
    // still lands inside the alphabet.
    void decodeFarPositions()
    {
        const QString a = defaultCoderAlphabet();
        const int n = static_cast<int>(a.size());
        for (int i : {n, n + 1, n + 2, 2 * n, 2 * n + 5, 7 * n + 3}) {
            // i - 1 dashes put the first alphabet character at position i exactly. At i = n the
            // shift is a whole turn and a[0] comes back as itself; at i = n + 1 it becomes the
            // last character.
            const QString text = QString(i - 1, QChar(0x2014)) + a[0];  // dashes are outside the alphabet
            const QString out = DecodeText(text);
            QCOMPARE(out.size(), text.size());
            QCOMPARE(out.left(i - 1), text.left(i - 1));
            // k = 1 - i brought into 1..n
            int k = 1 - i;
            while (k <= 0)
                k += n;
            QCOMPARE(out.back(), a[k - 1]);
        }
    }

    void encodeInvertsDecodeOnRandomTexts()
    {
        const QString a = defaultCoderAlphabet();
        const QString others = QStringLiteral("\n\r\t—–…ü€∑");
        QRandomGenerator rng(20240531);
        for (int round = 0; round < 500; ++round) {
            // Lengths run from 0 to 3n + 1, so the texts include the empty one and some that wrap
            // three times. The fixed seed repeats the same texts on each run.
            const int length = static_cast<int>(rng.bounded(3 * a.size() + 2));
            QString text;
            for (int i = 0; i < length; ++i)
                text.append(rng.bounded(10) == 0 ? others[rng.bounded(others.size())] : a[rng.bounded(a.size())]);
            const QString decoded = DecodeText(text);
            QCOMPARE(decoded.size(), text.size());
            QCOMPARE(EncodeText(decoded), text);
            QCOMPARE(DecodeText(EncodeText(text)), text);
            // Coding maps alphabet characters to alphabet characters and leaves the others alone.
            // If a character could cross over, the reverse step would treat it differently and the
            // text would not come back.
            for (int i = 0; i < length; ++i)
                QCOMPARE(a.contains(decoded[i]), a.contains(text[i]));
        }
    }

    void alphabetProblems_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<QString>("problem");  // a word the message must contain

        const QString a = defaultCoderAlphabet();
        QTest::newRow("too short") << a.left(151) << "151";
        QTest::newRow("too long") << a + QStringLiteral("ü") << "153";
        // The repeated character replaces the last one, so the length stays 152 and only the
        // repeat can be reported.
        QTest::newRow("a duplicate") << a.left(151) + a[0] << "twice";
        QTest::newRow("a control character") << a.left(151) + QChar(9) << "control";
        // The emoji takes two UTF-16 units, so 150 + 2 keeps the length at 152 and the message
        // must be about the character itself.
        QTest::newRow("outside the plane") << a.left(150) + QString::fromUcs4(U"\U0001F600") << "Plane";
        QTest::newRow("empty") << QString() << "0";
    }

    void alphabetProblems()
    {
        QFETCH(QString, alphabet);
        QFETCH(QString, problem);
        const QString message = alphabetProblem(alphabet);
        QVERIFY2(message.contains(problem), qPrintable(message));
    }

    void readsSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");  // empty: the file is rejected
        QTest::addColumn<QString>("errorWord");

        const QString rev = reversed(defaultCoderAlphabet());
        QTest::newRow("one line") << rev.toUtf8() << rev << QString();
        QTest::newRow("with CR LF and a second line") << (rev.toUtf8() + "\r\nignored\n") << rev << QString();
        QTest::newRow("with a byte-order mark") << (QByteArray("\xEF\xBB\xBF") + rev.toUtf8() + "\n") << rev
                                                << QString();
        // The bytes FF and FE never occur in UTF-8, so the content must be refused rather than
        // read with replacement characters.
        QTest::newRow("not UTF-8") << (rev.toUtf8().left(140) + "\xff\xfe") << QString() << "UTF-8";
        QTest::newRow("too short") << rev.left(100).toUtf8() << QString() << "100";
        QTest::newRow("empty file") << QByteArray() << QString() << "0";
    }

    void readsSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QFETCH(QString, errorWord);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("coder.alphabet"));
        writeFile(path, content);
        const auto read = readAlphabetFile(path);
        QCOMPARE(read ? read.value() : QString(), expected);
        if (expected.isEmpty()) {
            // A read that succeeds with an empty text would pass the comparison above, but it
            // leaves this error empty and fails on the missing path.
            const QString error = read ? QString() : read.failure().detail;
            QVERIFY2(error.contains(path), qPrintable(error));
            QVERIFY2(error.contains(errorWord), qPrintable(error));
        } else {
            QVERIFY(read.ok());
        }
    }

    void missingSettingsFileIsAnError()
    {
        const auto read = readAlphabetFile(QStringLiteral("/nonexistent/coder.alphabet"));
        QVERIFY(!read);
        const QString error = read.failure().detail;
        QVERIFY2(error.contains(QLatin1String("/nonexistent/coder.alphabet")), qPrintable(error));
    }

    // The alphabet in use comes from the coder.alphabet settings file when
    // that file is valid, and falls back to the built-in one otherwise.
    void alphabetInUseFollowsSettings()
    {
        QTemporaryDir config;
        const QString file = config.filePath(QStringLiteral("coder.alphabet"));
        const QString rev = reversed(defaultCoderAlphabet());
        // The settings as the station reads them at start, after each change.
        std::optional<test::ScopedSettings> settings;
        const auto start = [&] {
            // emplace() ends the previous settings scope before it begins the new one. The reset
            // comes after it, so that the next use of the alphabet looks at the new settings.
            settings.emplace(config.path());
            resetCoderAlphabet();
        };

        writeFile(file, rev.toUtf8() + "\n");
        start();
        QCOMPARE(coderAlphabet().text(), rev);
        // With the reversed alphabet a character moves the other way.
        QCOMPARE(DecodeText(QStringLiteral("1")), QStringLiteral("2"));

        // 151 characters plus the first one again make the right length with a repeat, so the file
        // is readable but its alphabet is not valid.
        writeFile(file, rev.left(151).toUtf8() + rev.left(1).toUtf8());
        start();
        // The warning has to be announced before it is issued, and it is the coderAlphabet() call
        // below that issues it, not the reset in start(). Qt Test fails the case if the warning
        // does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("coder\\.alphabet.*twice")));
        QCOMPARE(coderAlphabet().text(), defaultCoderAlphabet());

        QFile::remove(file);
        start();
        QCOMPARE(coderAlphabet().text(), defaultCoderAlphabet());
        // The settings scope ends before the reset, so that the alphabet is not looked up again in
        // the temporary folder.
        settings.reset();
        resetCoderAlphabet();
    }
};

// No GUI application is needed here. The moc output is included below because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestCoder)
#include "tst_coder.moc"
