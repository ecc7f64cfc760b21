// The journal list: table Spisok by position, in table order, stopping
// silently at a Null or a failure.
#include "startup/journal.h"

#include "../library/library_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using orbita::demo::DbKind;

Q_DECLARE_METATYPE(QList<QVariantList>)

class TestJournal : public QObject {
    Q_OBJECT

    QString makeJournal(const QTemporaryDir &dir, const QList<QVariantList> &rows)
    {
        // Each row is id, path, name, password. The connection is closed before the path is
        // returned, so the reader and the folder digest meet a finished file.
        const QString path = dir.filePath(QStringLiteral("Jur.adm"));
        auto c = test::createDatabase(path, DbKind::Journal);
        for (const QVariantList &row : rows)
            test::insertRow(*c, QStringLiteral("Spisok"), row);
        c->close();
        return path;
    }

private Q_SLOTS:
    void listsRowsInTableOrder()
    {
        QTemporaryDir dir;
        const QString path = makeJournal(dir, {
            {1, "C:\\Sys\\B.mdb", "Вторая", "pw"},
            {2, "C:\\Sys\\A.mdb", "Одна и та же", "first"},
            {3, "C:\\Sys\\C.mdb", "Одна и та же", "second "},
            {4, "C:\\Sys\\D.mdb", "Пустой пароль", ""},
        });
        // Compared again at the end: reading must neither change the journal nor leave another
        // file beside it.
        const auto before = test::folderDigest(dir.path());
        const startup::JournalList list = startup::readJournal(path);
        // An empty stoppedBy means that the reading came to the end of the table; otherwise its
        // text becomes the failure message.
        QVERIFY2(list.stoppedBy.isEmpty(), qPrintable(list.stoppedBy));
        // Checked before the entries are indexed, since a shorter list would be read past its end.
        QCOMPARE(list.entries.size(), size_t(4));
        const QStringList names{list.entries[0].name, list.entries[1].name, list.entries[2].name, list.entries[3].name};
        QCOMPARE(names, (QStringList{"Вторая", "Одна и та же", "Одна и та же", "Пустой пароль"}));
        // Two rows with the same name stay two entries, each with its own path and password.
        QCOMPARE(list.entries[1].path, QStringLiteral("C:\\Sys\\A.mdb"));
        QCOMPARE(list.entries[1].password, QStringLiteral("first"));
        QCOMPARE(list.entries[2].path, QStringLiteral("C:\\Sys\\C.mdb"));
        QCOMPARE(list.entries[2].password, QStringLiteral("second "));  // not trimmed
        // An empty password is a value, not a Null, so the row is listed and does not stop the
        // reading.
        QCOMPARE(list.entries[3].password, QString(""));
        QCOMPARE(test::folderDigest(dir.path()), before);
    }

    void stopsAtNull_data()
    {
        // Index into the row built below: 0 is the id, 1 the path, 2 the name and 3 the password.
        QTest::addColumn<int>("column");
        QTest::newRow("path") << 1;
        QTest::newRow("name") << 2;
        QTest::newRow("password") << 3;
    }
    void stopsAtNull()
    {
        QFETCH(int, column);
        QVariantList broken{3, "C:\\c.mdb", "c", "pc"};
        // An invalid QVariant is stored as Null. Rows 1 and 2 come before the broken one and stay;
        // row 4 is complete but lies behind it, so two entries are expected.
        broken[column] = QVariant();
        QTemporaryDir dir;
        const QString path = makeJournal(dir, {
            {1, "C:\\a.mdb", "a", "pa"},
            {2, "C:\\b.mdb", "b", "pb"},
            broken,
            {4, "C:\\d.mdb", "d", "pd"},
        });
        const startup::JournalList list = startup::readJournal(path);
        QCOMPARE(list.entries.size(), size_t(2));
        QCOMPARE(list.entries[1].name, QStringLiteral("b"));
        QVERIFY(!list.stoppedBy.isEmpty());
        // The reason may be shown to a user, so it must not carry the password of the row that
        // stopped the reading.
        QVERIFY(!list.stoppedBy.contains(QStringLiteral("pc")));
    }

    void numbersAreReadAsText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Jur.adm"));
        auto c = db::Connection::open(path, db::OpenMode::Create);
        // The table is created by hand to give the password column the type INTEGER. The number
        // 1234 must arrive as the text "1234" and not count as a failure.
        c->execute(QStringLiteral("CREATE TABLE Spisok (id INTEGER PRIMARY KEY, p VARCHAR(255), n VARCHAR(50), w INTEGER)"));
        test::insertRow(*c, QStringLiteral("Spisok"), {1, "C:\\a.mdb", "a", 1234});
        c->close();
        const startup::JournalList list = startup::readJournal(path);
        QCOMPARE(list.entries.size(), size_t(1));
        QCOMPARE(list.entries[0].password, QStringLiteral("1234"));
    }

    void unusableJournalGivesNoEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not a database") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("no Spisok") << "no table";
        QTest::newRow("Spisok without a password column") << "three columns";
        QTest::newRow("empty Spisok") << "no rows";
        QTest::newRow("Access file without Spisok") << "access";
    }
    // Builds the file that kind asks for and expects no entry from it. "missing" has no branch, so
    // nothing is created at the path and the digests also show that reading does not create the
    // file.
    void unusableJournalGivesNoEntry()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("Jur.adm"));
        if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("This is no database at all.\r\n");
        } else if (kind == QLatin1String("empty")) {
            QFile f(path);
            // Opening for writing is enough to create a file of zero bytes, which is closed at the
            // end of the block.
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("no table")) {
            test::createDatabase(path, DbKind::System)->close();
        } else if (kind == QLatin1String("three columns")) {
            auto c = db::Connection::open(path, db::OpenMode::Create);
            c->execute(QStringLiteral("CREATE TABLE Spisok (id INTEGER PRIMARY KEY, p VARCHAR(255), n VARCHAR(50))"));
            // The row makes sure that it is the missing fourth column that stops the reading, not
            // an empty table.
            test::insertRow(*c, QStringLiteral("Spisok"), {1, "C:\\a.mdb", "a"});
            c->close();
        } else if (kind == QLatin1String("no rows")) {
            makeJournal(dir, {});
        } else if (kind == QLatin1String("access")) {
            // The fixture is read where it lies, so path no longer points into the temporary
            // folder. ORBITA_FIXTURES must be a string literal for the two parts to join.
            path = QStringLiteral(ORBITA_FIXTURES "/access/nwind.mdb");
            QVERIFY2(QFile::exists(path), "the Access fixture is missing");
        }
        const auto before = test::folderDigest(dir.path());
        const startup::JournalList list = startup::readJournal(path);
        QCOMPARE(list.entries.size(), size_t(0));
        // Only the empty table counts as read to its end: no entries and no reason. Each of the
        // other six kinds must give a reason.
        QCOMPARE(list.stoppedBy.isEmpty(), kind == QLatin1String("no rows"));
        QCOMPARE(test::folderDigest(dir.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
