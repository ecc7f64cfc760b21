// Admission on a system database on the PostgreSQL server of the tests:
// the retake check meets another station's lock on RTfirst (maintenance
// holding the whole table) and waits it out by the retry rule of
// registration, pauses of 1 to 6 s on the script's clock; a lock that stays
// past the bound is told, and the examinee is neither admitted nor marked.
#include "admission/in_testing.h"
#include "admission/st_forst.h"
#include "admission/st_frm06.h"
#include "admission_fixtures.h"
#include "common/random.h"
#include "engine/testing_session.h"
#include "message_log.h"

#include "../pg_test_server.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace orbita;
using namespace orbita::forms;
using orbita::test::PgTestServer;

namespace {

// Draws always the same number and tells each draw, so that a test acts
// at the n-th pause of a retry rule.
class CountingRandom final : public common::Random {
public:
    CountingRandom(double draw, std::function<void(int)> onDraw) : draw_(draw), onDraw_(std::move(onDraw)) {}
    double next() override
    {
        ++draws;
        if (onDraw_)
            onDraw_(draws);
        return draw_;
    }
    void seed(std::uint64_t) override {}
    int draws = 0;

private:
    double draw_;
    std::function<void(int)> onDraw_;
};

}  // namespace

class TestAdmissionPg : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    QTemporaryDir data_;

private Q_SLOTS:
    void initTestCase()
    {
        ORBITA_REQUIRE_PG();
        // The journal of the run admitted goes into an outbox of this test's own.
        QVERIFY(data_.isValid());
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
    }
    void cleanup() { admission::ST_frm06::release(); }

    void retakeCheckWaitsOutALock_data()
    {
        QTest::addColumn<double>("draw");        // the pauses: 0.0 is 1 s, 0.99 is 6 s
        QTest::addColumn<int>("releaseAt");      // the pause at which the other station lets go; 0: never
        QTest::addColumn<int>("pauses");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("let go at the second pause") << 0.5 << 2 << 2 << true;
        QTest::newRow("held past the attempts") << 0.0 << 0 << admission::RetakeCheckAttempts - 1 << false;
        // 6 s pauses: five of them fill the 30 s, the sixth would pass them.
        QTest::newRow("held past the time") << 0.99 << 0 << 5 << false;
    }
    void retakeCheckWaitsOutALock()
    {
        QFETCH(double, draw);
        QFETCH(int, releaseAt);
        QFETCH(int, pauses);
        QFETCH(bool, admitted);
        test::Station station;
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("retake"));
        test::createSystemDatabase(uri)->close();
        db::Connection &sys = station.moveTo(uri);
        test::fillLibrary(sys, 1);
        // The station's lock wait made short, so that the attempts are quick.
        dynamic_cast<db::PgConnection &>(sys).executeNative(QStringLiteral("SET lock_timeout = 100"));
        db::PgConnection other(uri, db::OpenMode::ReadWrite);
        other.beginTransaction();
        other.executeNative(QStringLiteral("LOCK TABLE rtfirst IN ACCESS EXCLUSIVE MODE"));
        CountingRandom random(draw, [&](int n) {
            if (n == releaseAt)
                other.commit();
        });
        common::ScopedRandom useRandom(random);

        QList<test::ShownMessage> shown;
        Script script;
        script.choose("Combo(4)", "Морозова Ольга").click("Cmd(0)");
        if (!admitted)
            script.append(test::answer(shown));
        bool result = false;
        bool finished = false;
        const std::int64_t before = station.clock().elapsedMs();
        test::play(script, [&] { result = admission::IdentifyExaminee(session.run); }, &finished);
        if (releaseAt == 0)
            other.rollback();
        QVERIFY(finished);
        QCOMPARE(result, admitted);
        // Each pause passed on the clock; a last draw that would pass the
        // time is not waited.
        const int seconds = 1 + int(draw * 6);
        QCOMPARE(station.clock().elapsedMs() - before, pauses * seconds * 1000LL);
        QVERIFY(station.clock().elapsedMs() - before <= admission::RetakeCheckWindowSeconds * 1000LL);
        QVERIFY(random.draws == pauses || random.draws == pauses + 1);
        if (admitted) {
            QCOMPARE(int(startup::station().CurrentIdST), 7);
            QCOMPARE(test::markerOf(sys, 7).toString(), admission::markerFor(QStringLiteral("Физика")));
        } else {
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].prompt.startsWith(QStringLiteral("Не удалось проверить, проходил ли тестируемый")),
                     qPrintable(shown[0].prompt));
            QVERIFY2(shown[0].prompt.contains(QStringLiteral("занята другой станцией")), qPrintable(shown[0].prompt));
            QCOMPARE(test::markerOf(sys, 7).toString(), QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestAdmissionPg)
#include "tst_admission_pg.moc"
