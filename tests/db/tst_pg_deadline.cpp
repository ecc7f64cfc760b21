// The bound on every wait for a PostgreSQL server: a network that stops
// forwarding without breaking fails a statement, a transaction and a new
// connection within their bounds while the event loop keeps running, and
// the connection works again once the network does; calls made from inside
// the wait hook cannot disturb the call that waits.
#include "db/database.h"
#include "error_of.h"
#include "db/pg_connection.h"
#include "db/wait_hook.h"

#include "../pg_test_server.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace orbita;
using orbita::test::PgTestServer;

namespace {

// A TCP proxy on 127.0.0.1 in front of the test server. stall() makes it stop
// forwarding both ways while every socket stays open, as a switch that stops
// passing traffic does; connections still come in and are held. resume()
// forwards again. Both return once the proxy's thread has taken the change.
class StallingProxy {
public:
    explicit StallingProxy(quint16 target) : target_(target)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("the proxy cannot listen");
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~StallingProxy()
    {
        stop_ = true;
        thread_.join();
        for (const Pair &p : pairs_) {
            ::close(p.client);
            ::close(p.server);
        }
        ::close(listener_);
    }
    StallingProxy(const StallingProxy &) = delete;
    StallingProxy &operator=(const StallingProxy &) = delete;

    quint16 port() const { return port_; }
    void stall() { setStalled(true); }
    void resume() { setStalled(false); }

private:
    struct Pair {
        int client;
        int server;
    };

    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

    void setStalled(bool stalled)
    {
        std::unique_lock lock(mutex_);
        stalled_ = stalled;
        const unsigned wanted = ++generation_;
        taken_.wait(lock, [&] { return seen_ == wanted; });
    }

    bool takeState()
    {
        const std::lock_guard lock(mutex_);
        seen_ = generation_;
        taken_.notify_all();
        return stalled_;
    }

    void run()
    {
        while (!stop_) {
            const bool stalled = takeState();
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            if (!stalled)
                for (const Pair &p : pairs_) {
                    fds.push_back({p.client, POLLIN, 0});
                    fds.push_back({p.server, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), 10) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                accept();
            for (size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents && !forward(fds[i].fd))
                    drop(fds[i].fd);
        }
    }

    void accept()
    {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(target_);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        pairs_.push_back({client, server});
    }

    // Passes what came on `from` to the other end; false when it is closed.
    bool forward(int from)
    {
        const Pair *pair = find(from);
        if (!pair)
            return true;  // dropped earlier in this round
        const int to = from == pair->client ? pair->server : pair->client;
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t w = ::send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            sent += w;
        }
        return true;
    }

    const Pair *find(int fd) const
    {
        for (const Pair &p : pairs_)
            if (p.client == fd || p.server == fd)
                return &p;
        return nullptr;
    }

    void drop(int fd)
    {
        for (auto it = pairs_.begin(); it != pairs_.end(); ++it)
            if (it->client == fd || it->server == fd) {
                ::close(it->client);
                ::close(it->server);
                pairs_.erase(it);
                return;
            }
    }

    quint16 target_;
    quint16 port_ = 0;
    int listener_ = -1;
    std::vector<Pair> pairs_;  // the proxy's thread alone touches them
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable taken_;
    bool stalled_ = false;
    unsigned generation_ = 0;
    unsigned seen_ = 0;
    std::thread thread_;
};

// Short bounds, so that a stall costs seconds; the server's own time-outs
// stay as the station has them.
constexpr db::PgConnection::Deadlines TestDeadlines{.statementMs = 2000, .connectMs = 3000};

using test::errorOf;

// A new database with a table t holding the id 1; its URI on the server.
QString databaseWithOneRow()
{
    const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("deadline"));
    db::PgConnection setup(uri, db::OpenMode::ReadWrite);
    setup.executeNative(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY)"));
    setup.executeNative(QStringLiteral("INSERT INTO t VALUES (1)"));
    return uri;
}

// The database of `uri` reached through the proxy; the password in the URI,
// as the test server's pgpass names the server's own port.
QString throughProxy(const QString &uri, const StallingProxy &proxy)
{
    const auto &s = PgTestServer::instance();
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
        .arg(s.user(), s.password())
        .arg(proxy.port())
        .arg(uri.section(QLatin1Char('/'), -1));
}

QList<int> ids(db::Connection &c)
{
    QList<int> result;
    for (auto rs = c.query(QStringLiteral("SELECT id FROM t ORDER BY id")); !rs->eof(); rs->moveNext())
        result << rs->value(0).toInt();
    return result;
}

// Counts the calls of the wait hook and the ticks of a timer that runs
// only when the hook lets the event loop run.
struct EventLoopWatch {
    EventLoopWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(10);
    }
    int hookCalls = 0;
    int ticks = 0;
    QTimer timer;
    db::ScopedWaitHook hook{[this] {
        ++hookCalls;
        QCoreApplication::processEvents();
    }};
};

#define VERIFY_WITHIN(clock, ms) \
    QVERIFY2((clock).elapsed() < 3 * (ms), qPrintable(QStringLiteral("took %1 ms").arg((clock).elapsed())))

}  // namespace

class TestPgDeadline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The network stops forwarding: a statement fails as the server
    // unavailable (3151) within its bound, naming the server and not the
    // password, while the event loop runs; a connection made again meanwhile
    // fails within its own bound; once the network forwards again the same
    // connection works.
    void stalledNetwork()
    {
        ORBITA_REQUIRE_PG();
        const QString uri = databaseWithOneRow();
        StallingProxy proxy(PgTestServer::instance().port().toUShort());
        const QString proxied = throughProxy(uri, proxy);
        db::PgConnection c(proxied, db::OpenMode::ReadWrite, TestDeadlines);
        QCOMPARE(ids(c), QList<int>{1});

        EventLoopWatch watch;
        proxy.stall();
        QElapsedTimer clock;
        clock.start();
        db::DbError e = errorOf([&] { ids(c); });
        QCOMPARE(e.number(), db::err::ServerUnavailable);
        VERIFY_WITHIN(clock, TestDeadlines.statementMs);
        const QString shown = QStringLiteral("Нет связи с сервером базы данных %1: он не ответил за 2 с")
                                  .arg(db::postgresServerName(proxied));
        QVERIFY2(e.description().startsWith(shown), qPrintable(e.description()));
        QVERIFY(!e.description().contains(PgTestServer::instance().password()));
        QVERIFY2(watch.hookCalls >= 10, qPrintable(QString::number(watch.hookCalls)));
        QVERIFY2(watch.ticks >= 5, qPrintable(QString::number(watch.ticks)));

        clock.restart();
        e = errorOf([&] { ids(c); });
        QCOMPARE(e.number(), db::err::ServerUnavailable);
        VERIFY_WITHIN(clock, TestDeadlines.connectMs);
        QVERIFY2(e.description().contains(QStringLiteral("соединение не установлено за 3 с")), qPrintable(e.description()));

        proxy.resume();
        QCOMPARE(ids(c), QList<int>{1});
    }

    // A transaction whose connection is dropped at the deadline never lands
    // in part: after the stall every statement but a rollback fails, and the
    // table holds nothing of it; the next transaction goes through.
    void transactionCutByTheDeadline()
    {
        ORBITA_REQUIRE_PG();
        const QString uri = databaseWithOneRow();
        StallingProxy proxy(PgTestServer::instance().port().toUShort());
        db::PgConnection c(throughProxy(uri, proxy), db::OpenMode::ReadWrite, TestDeadlines);
        c.beginTransaction();
        c.execute(QStringLiteral("INSERT INTO t (id) VALUES (2)"));
        proxy.stall();
        QCOMPARE(errorOf([&] { c.execute(QStringLiteral("INSERT INTO t (id) VALUES (3)")); }).number(),
                 db::err::ServerUnavailable);
        proxy.resume();
        QCOMPARE(errorOf([&] { c.execute(QStringLiteral("INSERT INTO t (id) VALUES (4)")); }).number(),
                 db::err::ServerUnavailable);
        QCOMPARE(errorOf([&] { c.commit(); }).number(), db::err::ServerUnavailable);
        c.rollback();
        QCOMPARE(ids(c), QList<int>{1});
        c.beginTransaction();
        c.execute(QStringLiteral("INSERT INTO t (id) VALUES (5)"));
        c.commit();
        db::PgConnection direct(uri, db::OpenMode::ReadWrite);
        QCOMPARE(ids(direct), (QList<int>{1, 5}));
    }

    // From inside the wait hook: a statement on the waiting connection fails
    // at once as locked and the waiting one still gets its answer; a close
    // is put off until the wait ends; an exception ends the waiting call and
    // the next statement connects afresh.
    void callsFromTheHook()
    {
        ORBITA_REQUIRE_PG();
        const QString uri = databaseWithOneRow();
        db::PgConnection c(uri, db::OpenMode::ReadWrite);
        const QString slow = QStringLiteral("SELECT pg_sleep(0.3), 7");

        std::optional<db::DbError> inner;
        {
            const db::ScopedWaitHook hook([&] {
                if (!inner)
                    inner = errorOf([&] { ids(c); });
            });
            QCOMPARE(c.query(slow)->value(1).toInt(), 7);
        }
        QVERIFY(inner);
        QCOMPARE(inner->number(), db::err::Locked);
        QCOMPARE(ids(c), QList<int>{1});

        {
            const db::ScopedWaitHook hook([] { throw std::runtime_error("from the hook"); });
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.query(slow));
        }
        QCOMPARE(ids(c), QList<int>{1});

        {
            const db::ScopedWaitHook hook([&] { c.close(); });
            QCOMPARE(c.query(slow)->value(1).toInt(), 7);
        }
        QCOMPARE(errorOf([&] { ids(c); }).number(), db::err::General);
    }
};

QTEST_GUILESS_MAIN(TestPgDeadline)
#include "tst_pg_deadline.moc"
