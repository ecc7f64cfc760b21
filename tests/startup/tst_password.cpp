// The password check: plain passwords, password hashes and orbita-passwd.
#include "startup/password.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace orbita::startup;

namespace {
// PBKDF2-HMAC-SHA256 of "password" with the salt "salt" and 1 iteration, a
// published test vector; and of "пароль" (UTF-8) with 1000 iterations.
const QString passwordVector = QStringLiteral("pbkdf2-sha256$1$c2FsdA==$Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs=");
const QString cyrillicVector =
    QStringLiteral("pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$K2lNcecyyirtMcRrmsrKITw50FJj2YD0MqcgBz61dPc=");
}  // namespace

// Qt Test runs each slot by name and pairs it with the slot of the same name plus "_data": that
// one fills a table, and the test body then runs once for each row. The first three pairs feed
// stored texts to passwordMatches(); the later slots make hashes with makePasswordHash() and with
// the orbita-passwd program, and pass them to the same check.
class TestPassword : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Blanks are trimmed from the typed side alone; the stored text is compared as it stands. The
    // rows with blanks in different places pin down that asymmetry.
    void plain_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("matches");
        QTest::newRow("right") << "demo" << "demo" << true;
        QTest::newRow("typed blanks are trimmed") << "  demo   " << "demo" << true;
        QTest::newRow("case counts") << "Demo" << "demo" << false;
        QTest::newRow("wrong") << "demx" << "demo" << false;
        QTest::newRow("prefix") << "dem" << "demo" << false;
        QTest::newRow("longer") << "demo1" << "demo" << false;
        // Typed "demo " is trimmed to "demo", which differs from the stored "demo ", so even an
        // exact copy of the stored text fails. A plain password stored with an outer blank can't
        // be entered at all.
        QTest::newRow("stored trailing blank never matches") << "demo " << "demo " << false;
        QTest::newRow("stored trailing blank, typed without") << "demo" << "demo " << false;
        QTest::newRow("stored leading blank never matches") << " abc" << " abc" << false;
        QTest::newRow("blank inside counts") << "de mo" << "de mo" << true;
        // An empty stored password is a real value, not a locked one: it accepts nothing typed, or
        // blanks that trim to nothing, and refuses any other text.
        QTest::newRow("empty stored, empty typed") << "" << "" << true;
        QTest::newRow("empty stored, blanks typed") << "    " << "" << true;
        QTest::newRow("empty stored, text typed") << "x" << "" << false;
        QTest::newRow("stored text, nothing typed") << "" << "x" << false;
        // Trimming takes spaces only. QString::trimmed() would also remove the tab and turn this
        // row into a match.
        QTest::newRow("tab is not a blank") << "\tdemo" << "demo" << false;
        QTest::newRow("Cyrillic") << "Пароль" << "Пароль" << true;
        QTest::newRow("Cyrillic case") << "пароль" << "Пароль" << false;
        QTest::newRow("ё is not е") << "ёж" << "еж" << false;
    }
    void plain()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, matches);
        QCOMPARE(passwordMatches(typed, stored), matches);
    }

    void hashes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("matches");
        QTest::newRow("vector right") << "password" << passwordVector << true;
        QTest::newRow("vector, typed blanks trimmed") << "  password " << passwordVector << true;
        QTest::newRow("vector wrong") << "Password" << passwordVector << false;
        QTest::newRow("vector empty") << "" << passwordVector << false;
        // Were the check to fall back to comparing texts, this row would match. Its false shows
        // that knowing the stored hash isn't enough to log in.
        QTest::newRow("the hash text itself is no password") << passwordVector << passwordVector << false;
        QTest::newRow("Cyrillic by UTF-8") << "пароль" << cyrillicVector << true;
        QTest::newRow("Cyrillic wrong") << "Пароль" << cyrillicVector << false;
    }
    void hashes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, matches);
        // Without this check the rows expecting false would also pass if the hash were taken for a
        // plain password, since the texts differ anyway.
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(passwordMatches(typed, stored), matches);
    }

    // A stored text that is not exactly a hash is a plain password: it
    // matches its own text only.
    void malformedHashIsAPlainPassword_data()
    {
        QTest::addColumn<QString>("stored");
        // These are the salt and hash parts of passwordVector, so most rows are that valid vector
        // with one thing spoiled.
        const QString salt = QStringLiteral("c2FsdA==");
        const QString hash = QStringLiteral("Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs=");
        QTest::newRow("prefix in capitals") << "PBKDF2-SHA256$1$" + salt + "$" + hash;
        QTest::newRow("other algorithm") << "pbkdf2-sha1$1$" + salt + "$" + hash;
        QTest::newRow("part missing") << "pbkdf2-sha256$1$" + hash;
        QTest::newRow("part too many") << "pbkdf2-sha256$1$" + salt + "$" + hash + "$x";
        QTest::newRow("no iterations") << "pbkdf2-sha256$$" + salt + "$" + hash;
        QTest::newRow("zero iterations") << "pbkdf2-sha256$0$" + salt + "$" + hash;
        QTest::newRow("negative iterations") << "pbkdf2-sha256$-1$" + salt + "$" + hash;
        // The iteration count sets how long a check takes, so a stored count has an upper limit;
        // beyond it the text isn't treated as a hash.
        QTest::newRow("too many iterations") << "pbkdf2-sha256$99999999$" + salt + "$" + hash;
        QTest::newRow("iterations not a number") << "pbkdf2-sha256$ten$" + salt + "$" + hash;
        QTest::newRow("empty salt") << "pbkdf2-sha256$1$$" + hash;
        QTest::newRow("salt not Base64") << "pbkdf2-sha256$1$sa*lt$" + hash;
        QTest::newRow("hash not Base64") << "pbkdf2-sha256$1$" + salt + "$Eg+2z/z4sy!D5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs=";
        // Valid Base64, but its 12 characters with one "=" decode to 8 bytes, while a SHA-256
        // result has 32.
        QTest::newRow("hash too short") << "pbkdf2-sha256$1$" + salt + "$Eg+2z/z4syw=";
        QTest::newRow("trailing blank") << "pbkdf2-sha256$1$" + salt + "$" + hash + " ";
        QTest::newRow("prefix only") << "pbkdf2-sha256$";
    }
    void malformedHashIsAPlainPassword()
    {
        QFETCH(QString, stored);
        QVERIFY(!isPasswordHash(stored));
        // "password" is the right password for the unspoiled vector, so a parser that overlooked a
        // defect such as the capital prefix could let it in here.
        QVERIFY(!passwordMatches(QStringLiteral("password"), stored));
        // The expected value is worked out from the row: the text matches itself unless it ends in
        // a blank, which trimming takes off the typed side only. That happens in the "trailing
        // blank" row.
        QCOMPARE(passwordMatches(stored, stored), !stored.endsWith(QLatin1Char(' ')));
    }

    void madeHashes()
    {
        const QString a = makePasswordHash(QStringLiteral("Секрет 1"), 1000);
        const QString b = makePasswordHash(QStringLiteral("Секрет 1"), 1000);
        // Lengths follow from Base64: 22 characters and "==" hold a 16-byte salt, 43 characters
        // and "=" hold the 32-byte hash.
        const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$1000\\$[A-Za-z0-9+/]{22}==\\$[A-Za-z0-9+/]{43}=$"));
        QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != b);  // a new salt each time
        QVERIFY(!a.contains(QStringLiteral("Секрет")));
        // The two texts differ, yet both must accept the same password, because the check takes
        // salt and iteration count from the stored text itself.
        for (const QString &h : {a, b}) {
            QVERIFY(passwordMatches(QStringLiteral("Секрет 1"), h));
            QVERIFY(passwordMatches(QStringLiteral(" Секрет 1 "), h));
            QVERIFY(!passwordMatches(QStringLiteral("секрет 1"), h));
            // Only outer blanks are dropped; the one inside is part of the password.
            QVERIFY(!passwordMatches(QStringLiteral("Секрет1"), h));
        }
        // Made of a trimmed password, as typed ones are.
        QVERIFY(passwordMatches(QStringLiteral("x"), makePasswordHash(QStringLiteral(" x "), 10)));
        // A null string counts as the empty password and can be hashed like any other.
        QVERIFY(passwordMatches(QString(), makePasswordHash(QString(), 10)));
        // A count of 0 is raised to 1. Written as 0, the text would not pass isPasswordHash() and
        // would itself become the plain password.
        QVERIFY(makePasswordHash(QStringLiteral("x"), 0).startsWith(QStringLiteral("pbkdf2-sha256$1$")));
        QVERIFY(makePasswordHash(QStringLiteral("x")).startsWith(
            QStringLiteral("pbkdf2-sha256$%1$").arg(DefaultHashIterations)));
    }

    // The password goes in through standard input and the hash comes back on standard output, so
    // the password never stands in the argument list.
    void toolMakesAHash()
    {
        QProcess tool;
        tool.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-passwd"), {QStringLiteral("--iterations"), QStringLiteral("2000")});
        QVERIFY(tool.waitForStarted());
        tool.write("Мой пароль\n");
        // Closing the channel gives the tool end of input, so it can't wait for more.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const QByteArray out = tool.readAllStandardOutput();
        const QByteArray err = tool.readAllStandardError();
        QVERIFY(out.endsWith('\n'));
        // The closing newline belongs to the output, not to the hash, and has to go before the
        // text is used as a stored password.
        const QString hash = QString::fromUtf8(out).trimmed();
        QVERIFY2(hash.startsWith(QStringLiteral("pbkdf2-sha256$2000$")), qPrintable(hash));
        QVERIFY(passwordMatches(QStringLiteral("Мой пароль"), hash));
        // Neither the output nor a prompt or message on the error channel may echo what was typed.
        QVERIFY(!out.contains("пароль") && !err.contains("пароль"));
    }

    // Each of these counts must end the tool with exit code 2, which keeps a bad argument apart
    // from missing input, where the code is 1.
    void toolRefusesBadIterations_data()
    {
        QTest::addColumn<QString>("iterations");
        QTest::newRow("zero") << "0";
        QTest::newRow("text") << "many";
        QTest::newRow("too many") << "20000000";
    }
    void toolRefusesBadIterations()
    {
        QFETCH(QString, iterations);
        QProcess tool;
        tool.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-passwd"), {QStringLiteral("--iterations"), iterations});
        QVERIFY(tool.waitForStarted());
        tool.write("secret\n");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 2);
        // Nothing may reach standard output on failure, or a caller saving that output would store
        // something that isn't a hash.
        QVERIFY(tool.readAllStandardOutput().isEmpty());
        QVERIFY(!tool.readAllStandardError().contains("secret"));
    }

    void toolWithoutInputFails()
    {
        QProcess tool;
        tool.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-passwd"), {});
        QVERIFY(tool.waitForStarted());
        // The channel is closed with nothing written, so the tool meets end of input at once,
        // without even an empty line.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(tool.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
