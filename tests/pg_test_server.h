#pragma once
// The throw-away PostgreSQL server of the tests: CTest starts it before the
// tests that need it (scripts/pg-test-cluster.sh, fixture "postgres") and
// hands them its state file in ORBITA_PG_STATE. Each test makes databases of
// its own on it, so tests running in parallel never meet.

#include "db/database.h"
#include "db/pg_connection.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QtTest>

namespace orbita::test {

class PgTestServer {
public:
    static PgTestServer &instance()
    {
        static PgTestServer server;
        return server;
    }

    bool available() const { return reason_.isEmpty(); }
    // Why there is no server, for QSKIP.
    const QString &reason() const { return reason_; }
    QString password() const { return values_.value(QStringLiteral("ORBITA_PG_PASSWORD")); }
    QString port() const { return values_.value(QStringLiteral("ORBITA_PG_PORT")); }
    QString user() const { return values_.value(QStringLiteral("ORBITA_PG_USER")); }

    // The URI of a database on the server, without a password (it comes
    // from PGPASSFILE, which the constructor sets for this process and its
    // children).
    QString uri(const QString &database) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user(), port(), database);
    }

    // A new empty database with a name no other test uses; its URI.
    QString createDatabase(const QString &prefix = QStringLiteral("t"))
    {
        static QAtomicInt counter;
        const QString name = QStringLiteral("%1_%2_%3_%4")
                                 .arg(prefix)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(counter.fetchAndAddRelaxed(1))
                                 .arg(QRandomGenerator::global()->bounded(1000000));
        db::PgConnection admin(uri(QStringLiteral("postgres")), db::OpenMode::ReadWrite);
        admin.executeNative(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
        return uri(name);
    }

private:
    PgTestServer()
    {
        const QString state = qEnvironmentVariable("ORBITA_PG_STATE");
        if (state.isEmpty()) {
            reason_ = QStringLiteral("no PostgreSQL server: ORBITA_PG_STATE is not set (run the test through ctest, "
                                     "which starts one with scripts/pg-test-cluster.sh)");
            return;
        }
        QFile file(state);
        if (!file.open(QIODevice::ReadOnly)) {
            reason_ = QStringLiteral("no PostgreSQL server: the state file %1 of scripts/pg-test-cluster.sh is missing")
                          .arg(state);
            return;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                values_.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        if (values_.contains(QStringLiteral("ORBITA_PG_UNAVAILABLE"))) {
            reason_ = QStringLiteral("no PostgreSQL server could be started: ") +
                      values_.value(QStringLiteral("ORBITA_PG_UNAVAILABLE")).remove(QLatin1Char('\\'));
            return;
        }
        qputenv("PGPASSFILE", values_.value(QStringLiteral("ORBITA_PG_PASSFILE")).toLocal8Bit());
    }

    QMap<QString, QString> values_;
    QString reason_;
};

}  // namespace orbita::test

// Skips the test when no server could be started, saying why.
#define ORBITA_REQUIRE_PG()                                                        \
    do {                                                                           \
        if (!orbita::test::PgTestServer::instance().available())                   \
            QSKIP(qPrintable(orbita::test::PgTestServer::instance().reason()));   \
    } while (false)
