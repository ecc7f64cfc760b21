// The database layer on a PostgreSQL server: opening by URI and its
// failures (never showing the password), values of every kind, table order,
// recordset edits, automatic numbers, transactions, locks and the error
// numbers the station tells apart, a connection lost and made again.
#include "db/database.h"
#include "error_of.h"
#include "db/open_failure.h"
#include "db/pg_connection.h"

#include "../pg_test_server.h"

#include <QtTest>

using namespace orbita;
using orbita::test::PgTestServer;

namespace {

std::unique_ptr<db::Connection> openFresh(QString *uri = nullptr)
{
    const QString u = PgTestServer::instance().createDatabase(QStringLiteral("layer"));
    if (uri)
        *uri = u;
    return db::Connection::open(u, db::OpenMode::ReadWrite);
}

db::PgConnection &pg(db::Connection &c) { return dynamic_cast<db::PgConnection &>(c); }

using test::errorOf;

// A table in the declared types of the station's SQLite files, made by the
// layer in PostgreSQL's types: an autonumber key and one column of each kind.
void createKinds(db::Connection &c)
{
    c.execute(QStringLiteral("CREATE TABLE Kinds (ID INTEGER PRIMARY KEY, Name VARCHAR(50), note LONGTEXT, n INTEGER, "
                             "x DOUBLE, money CURRENCY, d DATETIME, b BOOLEAN, pic LONGBINARY)"));
}

}  // namespace

class TestPgLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uriWithoutPassword_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("server");
        QTest::newRow("no password") << "postgresql://orbita@db.school:5433/sys" << "postgresql://orbita@db.school:5433/sys"
                                     << "db.school:5433/sys";
        QTest::newRow("password") << "postgresql://orbita:S3cret@db.school/sys" << "postgresql://orbita@db.school/sys"
                                  << "db.school:5432/sys";
        QTest::newRow("password with @") << "postgresql://orbita:p@ss:w@db/sys" << "postgresql://orbita@db/sys"
                                         << "db:5432/sys";
        QTest::newRow("password encoded") << "postgresql://orbita:p%40ss@db:6000/sys" << "postgresql://orbita@db:6000/sys"
                                          << "db:6000/sys";
        QTest::newRow("password parameter") << "postgresql://orbita@db/sys?sslmode=require&password=S3cret"
                                            << "postgresql://orbita@db/sys?sslmode=require" << "db:5432/sys";
        QTest::newRow("password parameter first") << "postgres://db/sys?password=S3cret&sslmode=require"
                                                  << "postgres://db/sys?sslmode=require" << "db:5432/sys";
    }
    void uriWithoutPassword()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        QFETCH(QString, server);
        QVERIFY(db::isPostgresUri(uri));
        QCOMPARE(db::postgresUriWithoutPassword(uri), shown);
        QCOMPARE(db::postgresServerName(uri), server);
    }

    // The server down, a wrong or missing password, a database that does
    // not exist, a role whose only connection another station holds: the
    // server unavailable (3151), a Russian text naming the server, never the
    // password, and the server's SQLSTATE, which tells the cause apart.
    void openFailures_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("passfile");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("state");
        QTest::addColumn<db::FailureCause>("cause");
        const auto &s = PgTestServer::instance();
        QTest::newRow("server down") << "postgresql://orbita:Secret-123@127.0.0.1:1/sys" << ""
                                     << "Нет связи с сервером базы данных 127.0.0.1:1/sys" << ""
                                     << db::FailureCause::ServerUnreachable;
        QTest::newRow("wrong password in the URI")
            << QStringLiteral("postgresql://orbita:Wrong-Secret-9@127.0.0.1:%1/postgres").arg(s.port()) << ""
            << QStringLiteral("Сервер базы данных 127.0.0.1:%1/postgres не принял пользователя orbita").arg(s.port())
            << "28P01" << db::FailureCause::LoginRefused;
        QTest::newRow("no password anywhere") << s.uri(QStringLiteral("postgres")) << "/nonexistent/pgpass"
                                              << QStringLiteral("Сервер базы данных 127.0.0.1:%1/postgres не принял").arg(s.port())
                                              << "28P01" << db::FailureCause::LoginRefused;
        QTest::newRow("no such database") << s.uri(QStringLiteral("no_such_db")) << ""
                                          << QStringLiteral("Нет связи с сервером базы данных 127.0.0.1:%1/no_such_db").arg(s.port())
                                          << "3D000" << db::FailureCause::NoSuchDatabase;
        QTest::newRow("too many connections")
            << "limit" << ""
            << QStringLiteral("Сервер базы данных 127.0.0.1:%1/postgres не принимает новых подключений (слишком много "
                              "станций): ").arg(s.port())
            << "53300" << db::FailureCause::TooManyConnections;
    }
    void openFailures()
    {
        ORBITA_REQUIRE_PG();
        QFETCH(QString, uri);
        QFETCH(QString, passfile);
        QFETCH(QString, expected);
        QFETCH(QString, state);
        QFETCH(db::FailureCause, cause);
        std::unique_ptr<db::Connection> held;
        if (uri == QLatin1String("limit")) {
            const auto &s = PgTestServer::instance();
            const QString role = QStringLiteral("layer_%1").arg(QCoreApplication::applicationPid());
            db::PgConnection admin(s.uri(QStringLiteral("postgres")), db::OpenMode::ReadWrite);
            admin.executeNative(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'Secret-123' CONNECTION LIMIT 1").arg(role));
            uri = QStringLiteral("postgresql://%1:Secret-123@127.0.0.1:%2/postgres").arg(role, s.port());
            held = db::Connection::open(uri, db::OpenMode::ReadOnly);
        }
        const QByteArray saved = qgetenv("PGPASSFILE");
        if (!passfile.isEmpty())
            qputenv("PGPASSFILE", passfile.toLocal8Bit());
        const db::DbError e = errorOf([&] { db::Connection::open(uri, db::OpenMode::ReadWrite); });
        qputenv("PGPASSFILE", saved);
        QCOMPARE(e.number(), db::err::ServerUnavailable);
        QVERIFY2(e.description().startsWith(expected), qPrintable(e.description()));
        QCOMPARE(e.state(), state);
        QCOMPARE(db::openFailure(uri, e).cause, cause);
        // The text reads as libpq's at its default level.
        QVERIFY2(!e.description().contains(QStringLiteral("LOCATION")), qPrintable(e.description()));
        if (!state.isEmpty())
            QVERIFY2(!e.description().contains(state + QStringLiteral(": ")), qPrintable(e.description()));
        for (const QString &secret : {QStringLiteral("Secret-123"), QStringLiteral("Wrong-Secret-9"),
                                      PgTestServer::instance().password()})
            QVERIFY2(!e.description().contains(secret), qPrintable(e.description()));
    }

    // The password may come in the URI; the connection's name leaves it out.
    void passwordInTheUri()
    {
        ORBITA_REQUIRE_PG();
        const auto &s = PgTestServer::instance();
        const QByteArray saved = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        const QString uri = QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/postgres").arg(s.user(), s.password(), s.port());
        std::unique_ptr<db::Connection> c;
        const db::DbError e = errorOf([&] { c = db::Connection::open(uri, db::OpenMode::ReadOnly); });
        qputenv("PGPASSFILE", saved);
        QCOMPARE(e.number(), 0);
        QCOMPARE(c->source(), QStringLiteral("postgresql://%1@127.0.0.1:%2/postgres").arg(s.user(), s.port()));
        const db::DbError missing = errorOf([&] { c->query(QStringLiteral("NoSuchTable")); });
        QCOMPARE(missing.number(), db::err::NoSuchTable);
        QVERIFY(!missing.description().contains(s.password()));
    }

    // Every kind of value, Null among them, comes back as it went in; the
    // names come back as written; the automatic number of an added row is
    // known at once and on the connection.
    void valuesOfEveryKind()
    {
        ORBITA_REQUIRE_PG();
        auto c = openFresh();
        createKinds(*c);
        QCOMPARE(c->tableNames(), QStringList{"Kinds"});
        const QByteArray picture("\x00\x01\xff BM\x00 \\x", 10);
        const QDateTime when(QDate(2006, 3, 5), QTime(13, 4, 5));
        auto rs = c->query(QStringLiteral("SELECT * FROM KINDS"), {}, db::Cursor::Static);
        QCOMPARE(rs->column(0).name, QStringLiteral("ID"));
        QCOMPARE(rs->column(1).name, QStringLiteral("Name"));
        QCOMPARE(rs->column(2).name, QStringLiteral("note"));
        const QList<db::FieldType> kinds{db::FieldType::Integer, db::FieldType::ShortText, db::FieldType::Memo,
                                         db::FieldType::Integer, db::FieldType::Double, db::FieldType::Currency,
                                         db::FieldType::DateTime, db::FieldType::Boolean, db::FieldType::Binary};
        for (int i = 0; i < kinds.size(); ++i)
            QCOMPARE(rs->column(i).type, kinds[i]);
        QCOMPARE(rs->column(1).size, 50);
        QVERIFY(rs->column(1).isShortText());
        const QVariantList full{QStringLiteral("Ёлкин Пётр"), QString(5000, QChar(0x0416)), 32768, 2.5, 12.3456, when, true, picture};
        rs->addNew();
        for (int i = 0; i < full.size(); ++i)
            rs->setValue(i + 1, full[i]);
        rs->update();
        const int first = rs->value(0).toInt();
        QVERIFY(first > 0);
        QCOMPARE(c->lastInsertId(), qint64(first));
        rs->addNew();
        rs->setValue(QStringLiteral("name"), QString());
        rs->update();
        const int second = rs->value(0).toInt();
        QCOMPARE(second, first + 1);
        QCOMPARE(c->lastInsertId(), qint64(second));
        rs->close();

        rs = c->query(QStringLiteral("kinds"), {}, db::Cursor::Static);
        QCOMPARE(rs->recordCount(), 2);
        for (int i = 0; i < full.size(); ++i)
            QCOMPARE(rs->value(i + 1), full[i]);
        rs->moveNext();
        QCOMPARE(rs->value(1), QVariant(QString()));
        QVERIFY(!rs->value(1).isNull());
        for (int i = 2; i < full.size() + 1; ++i)
            QVERIFY2(rs->isNull(i), qPrintable(QString::number(i)));
        // The value table of the rows holds the same values.
        const auto table = c->readValues(QStringLiteral("kinds"));
        QCOMPARE(table->rowCount(), size_t(2));
        for (int i = 0; i < table->columnCount(); ++i) {
            rs->moveFirst();
            QCOMPARE(table->value(0, i), rs->value(i));
            rs->moveNext();
            QCOMPARE(table->value(1, i), rs->value(i));
            QCOMPARE(table->value(1, i).isNull(), rs->isNull(i));
        }

        // A Jet date literal and bound values of each kind find the row.
        rs = c->query(QStringLiteral("select * from Kinds where d>=#3/5/2006# and d<#3/6/2006# and b=? and pic=? and [Name]=?"),
                      {true, picture, QStringLiteral("Ёлкин Пётр")});
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value(0).toInt(), first);

        // A stream of the table reads the same rows and values.
        rs = c->query(QStringLiteral("kinds"), {}, db::Cursor::Static);
        auto rows = c->stream(QStringLiteral("kinds"));
        QCOMPARE(rows->fieldCount(), rs->fieldCount());
        int read = 0;
        for (; rows->next(); rs->moveNext(), ++read) {
            for (int i = 0; i < rs->fieldCount(); ++i) {
                QCOMPARE(rows->value(i), rs->value(i));
                QCOMPARE(rows->text(i), rs->value(i).toString());
            }
            QCOMPARE(rows->whole(0), std::optional<qint64>(rs->value(0).toLongLong()));
            QCOMPARE(rows->whole(1), std::nullopt);
        }
        QCOMPARE(read, 2);
        QVERIFY(!rows->next());
    }

    // Without ORDER BY rows come by their key, or in the order they were
    // added where the table has the hidden row identity; ORDER BY on text
    // sorts as a Russian reader expects. Rows are edited and deleted by
    // their identity.
    void tableOrderAndEdits()
    {
        ORBITA_REQUIRE_PG();
        auto c = openFresh();
        createKinds(*c);
        for (int id : {3, 1, 2})
            c->execute(QStringLiteral("INSERT INTO kinds (id, name) VALUES (?, ?)"),
                       {id, QStringList{"", "ель", "Ёж", "Юла"}[id]});
        auto rs = c->query(QStringLiteral("kinds"));
        QStringList order;
        for (; !rs->eof(); rs->moveNext())
            order << rs->value(0).toString();
        QCOMPARE(order, (QStringList{"1", "2", "3"}));

        pg(*c).executeNative(QStringLiteral("CREATE TABLE loose (_rowid_ bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                                            "word varchar(20) COLLATE \"ru-x-icu\")"));
        for (const char *w : {"яблоко", "Арбуз", "ёрш", "Ель", "жук", "банан"})
            c->execute(QStringLiteral("INSERT INTO loose (word) VALUES (?)"), {QString::fromUtf8(w)});
        QCOMPARE(c->columns(QStringLiteral("Loose")).size(), size_t(1));
        rs = c->query(QStringLiteral("SELECT * FROM loose"));
        QCOMPARE(rs->fieldCount(), 1);
        QStringList added, sorted;
        for (; !rs->eof(); rs->moveNext())
            added << rs->value(0).toString();
        QCOMPARE(added, (QStringList{"яблоко", "Арбуз", "ёрш", "Ель", "жук", "банан"}));
        rs = c->query(QStringLiteral("SELECT * FROM loose ORDER BY word"));
        for (; !rs->eof(); rs->moveNext())
            sorted << rs->value(0).toString();
        QCOMPARE(sorted, (QStringList{"Арбуз", "банан", "Ель", "ёрш", "жук", "яблоко"}));

        // Edit the second row, delete the first, add one: by row identity.
        rs = c->query(QStringLiteral("SELECT * FROM loose"), {}, db::Cursor::Static);
        rs->moveNext();
        rs->edit();
        rs->setValue(0, QStringLiteral("арбуз"));
        rs->update();
        rs->moveFirst();
        rs->deleteCurrent();
        rs->addNew();
        rs->setValue(0, QStringLiteral("вишня"));
        rs->update();
        rs->close();
        added.clear();
        for (rs = c->query(QStringLiteral("loose")); !rs->eof(); rs->moveNext())
            added << rs->value(0).toString();
        QCOMPARE(added, (QStringList{"арбуз", "ёрш", "Ель", "жук", "банан", "вишня"}));
    }

    // The error numbers the station tells apart.
    void errorNumbers()
    {
        ORBITA_REQUIRE_PG();
        auto c = openFresh();
        createKinds(*c);
        c->execute(QStringLiteral("INSERT INTO kinds (id) VALUES (1)"));
        QCOMPARE(errorOf([&] { c->execute(QStringLiteral("INSERT INTO kinds (id) VALUES (1)")); }).number(),
                 db::err::DuplicateKey);
        QCOMPARE(errorOf([&] { c->query(QStringLiteral("RTfirst")); }).number(), db::err::NoSuchTable);
        QCOMPARE(errorOf([&] { c->columns(QStringLiteral("RTfirst")); }).number(), db::err::NoSuchTable);
        QCOMPARE(errorOf([&] { c->query(QStringLiteral("select nosuch from kinds")); }).number(), db::err::UnknownField);
        QCOMPARE(errorOf([&] { c->query(QStringLiteral("select from where")); }).number(), db::err::SyntaxError);
        auto readOnly = db::Connection::open(c->source(), db::OpenMode::ReadOnly);
        QVERIFY(readOnly->isReadOnly());
        QCOMPARE(errorOf([&] { readOnly->execute(QStringLiteral("DELETE FROM kinds")); }).number(), db::err::ReadOnly);
        QCOMPARE(readOnly->query(QStringLiteral("kinds"))->value(0).toInt(), 1);
    }

    // A row another station holds in a transaction: a read for writing
    // waits for it, and fails as locked (3356) when the lock stays; the
    // failed transaction rolls back and the next one succeeds.
    void lockTimeOut()
    {
        ORBITA_REQUIRE_PG();
        QString uri;
        auto a = openFresh(&uri);
        createKinds(*a);
        a->execute(QStringLiteral("INSERT INTO kinds (id, name) VALUES (1, 'x')"));
        auto b = db::Connection::open(uri, db::OpenMode::ReadWrite);
        a->beginTransaction();
        a->query(QStringLiteral("select * from kinds where id=?"), {1});
        b->beginTransaction();
        const db::DbError e = errorOf([&] { b->query(QStringLiteral("select * from kinds where id=?"), {1}); });
        QCOMPARE(e.number(), db::err::Locked);
        QCOMPARE(errorOf([&] { b->commit(); }).number(), db::err::Locked);
        b->rollback();
        a->execute(QStringLiteral("UPDATE kinds SET name='a' WHERE id=1"));
        a->commit();
        b->beginTransaction();
        auto rs = b->query(QStringLiteral("select * from kinds where id=?"), {1}, db::Cursor::Static);
        QCOMPARE(rs->value(1).toString(), QStringLiteral("a"));
        rs->edit();
        rs->setValue(1, QStringLiteral("b"));
        rs->update();
        b->commit();
        QCOMPARE(a->query(QStringLiteral("kinds"))->value(1).toString(), QStringLiteral("b"));
    }

    // The server ends the connection: the statement fails as the server
    // unavailable, naming it; the next one connects again.
    void connectionLostAndMadeAgain()
    {
        ORBITA_REQUIRE_PG();
        QString uri;
        auto c = openFresh(&uri);
        createKinds(*c);
        const int pid = c->query(QStringLiteral("SELECT pg_backend_pid()"))->value(0).toInt();
        db::PgConnection admin(PgTestServer::instance().uri(QStringLiteral("postgres")), db::OpenMode::ReadWrite);
        admin.executeNative(QStringLiteral("SELECT pg_terminate_backend($1)"), {pid});
        const db::DbError e = errorOf([&] { c->query(QStringLiteral("kinds")); });
        QCOMPARE(e.number(), db::err::ServerUnavailable);
        QVERIFY2(e.description().contains(db::postgresServerName(uri)), qPrintable(e.description()));
        QVERIFY(!e.description().contains(PgTestServer::instance().password()));
        QCOMPARE(c->query(QStringLiteral("kinds"))->recordCount(), -1);
        QVERIFY(c->query(QStringLiteral("kinds"), {}, db::Cursor::Static)->eof());
    }
};

QTEST_GUILESS_MAIN(TestPgLayer)
#include "tst_pg_layer.moc"
