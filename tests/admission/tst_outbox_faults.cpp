// A damaged outbox never costs a run: an outbox file replaced by garbage,
// cut to half its length, a folder or a FIFO in its place, or one entry
// whose items do not add up to its count. Each is met first by a new run
// being kept or by a drain of the kept runs; either way the new run is kept
// (its system database refusing it at first) and registered once the
// database takes it, a damaged file is renamed aside as it was, the good
// entries are registered and the bad one is set aside without blocking
// them, and the outbox is private again (file 0600, folder 0700).
#include "admission/outbox.h"
#include "common/random.h"
#include "engine/testing_session.h"
#include "registration_fixtures.h"

#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

using namespace orbita;
using admission::RegistrationOutcome;

namespace {

enum class Damage { Garbage, Truncated, Folder, Fifo, ItemCount };

admission::RunRecord runTagged(const QString &tag)
{
    admission::RunRecord run;
    run.idNTZ = 1;
    run.idTest = 12;
    run.idST = 3;
    run.date = test::Today;
    run.duration = QStringLiteral("00:10:00");
    run.gradeMark = QStringLiteral("4");
    run.gradeValue = 4.0;
    run.rating = tag;
    run.gradeName = QStringLiteral("хорошо");
    for (int i = 0; i < 30; ++i)
        run.items.push_back({1000 + i, i % 3 ? QStringLiteral("V") : QStringLiteral("N"), i % 3 == 0,
                             QStringLiteral("1#2#"), QString(), QStringLiteral("2#")});
    return run;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// What stands at the path now, to compare with the file renamed aside.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Damages the outbox at `path` (no connection open on it) and returns what
// the damaged file holds, for the copy put aside.
QByteArray damage(Damage kind, const QString &path, const QString &badEntry)
{
    switch (kind) {
    case Damage::Garbage: {
        QByteArray bytes(8192, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(bytes);
        return bytes;
    }
    case Damage::Truncated: {
        QFile f(path);
        if (!f.resize(f.size() / 2))
            return {};
        return contentOf(path);
    }
    case Damage::Folder:
        QFile::remove(path);
        QDir().mkpath(path + QStringLiteral("/inside"));
        return {};
    case Damage::Fifo:
        QFile::remove(path);
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        return {};
    case Damage::ItemCount: {
        auto c = db::Connection::open(path, db::OpenMode::ReadWrite);
        c->execute(QStringLiteral("UPDATE runs SET itemCount=itemCount+1 WHERE entry=?"), {badEntry});
        c->close();
        return {};
    }
    }
    return {};
}

QStringList ratings(db::Connection &c)
{
    QStringList out;
    for (auto rs = c.query(QStringLiteral("select reiting from RTfirst order by ns")); !rs->eof(); rs->moveNext())
        out << rs->value(0).toString();
    return out;
}

}  // namespace

class TestOutboxFaults : public QObject {
    Q_OBJECT

    engine::TestingSession session;
    QTemporaryDir data_;

    QString folder() const { return data_.filePath(QStringLiteral("orbita")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(data_.isValid());
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
        QCOMPARE(admission::Outbox::defaultPath(), folder() + QStringLiteral("/outbox.sqlite"));
    }
    void cleanup()
    {
        QDir(folder()).removeRecursively();
        session = engine::TestingSession{};
    }

    void damagedOutbox_data()
    {
        QTest::addColumn<Damage>("kind");
        QTest::addColumn<bool>("drainFirst");
        const std::pair<const char *, Damage> kinds[] = {{"garbage", Damage::Garbage},
                                                        {"truncated to half", Damage::Truncated},
                                                        {"a folder in its place", Damage::Folder},
                                                        {"a FIFO in its place", Damage::Fifo},
                                                        {"an entry's item count wrong", Damage::ItemCount}};
        for (const auto &[name, kind] : kinds) {
            QTest::addRow("%s, then a run kept", name) << kind << false;
            QTest::addRow("%s, then a drain", name) << kind << true;
        }
    }
    void damagedOutbox()
    {
        QFETCH(Damage, kind);
        QFETCH(bool, drainFirst);
        const bool wholeFile = kind != Damage::ItemCount;
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        const QString path = admission::Outbox::defaultPath();
        QString bad;
        {
            admission::Outbox outbox;
            outbox.keep(station.path(), runTagged(QStringLiteral("good")), QString());
            bad = outbox.keep(station.path(), runTagged(QStringLiteral("bad")), QString());
            outbox.keep(station.path(), runTagged(QStringLiteral("after the bad one")), QString());
        }
        // As an outbox of an earlier version was made.
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        ::chmod(QFile::encodeName(folder()).constData(), 0755);
        ::chmod(QFile::encodeName(path).constData(), 0644);
        const QByteArray damaged = damage(kind, path, bad);

        const QStringList good = wholeFile ? QStringList() : QStringList{"good", "after the bad one"};
        if (drainFirst)
            QCOMPARE(admission::RegisterKeptRuns(c), int(good.size()));

        // The system database refuses the new run at first: it is kept.
        c.execute(QStringLiteral("ALTER TABLE RTsecond RENAME TO RTsecond_away"));
        test::setRun(session.run, QStringLiteral("VNV"));
        common::FixedRandom noDraws({});
        common::ScopedRandom useDraws(noDraws);
        const test::Played p = test::registerRun(session.run, 1);
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, RegistrationOutcome::Kept);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].prompt, admission::text::registrationKept());
        QCOMPARE(modeOf(path) & 0777, mode_t(0600));
        QCOMPARE(modeOf(folder()) & 0777, mode_t(0700));
        QVERIFY(S_ISREG(modeOf(path)));

        c.execute(QStringLiteral("ALTER TABLE RTsecond_away RENAME TO RTsecond"));
        QCOMPARE(admission::RegisterKeptRuns(c), drainFirst ? 1 : int(good.size()) + 1);
        QCOMPARE(admission::RegisterKeptRuns(c), 0);
        QStringList expected = good;
        expected << QStringLiteral("70");  // the new run's rating
        QCOMPARE(ratings(c), expected);
        QCOMPARE(test::count(c, QStringLiteral("RTsecond")), int(good.size()) * 30 + 3);

        admission::Outbox outbox;
        QVERIFY(outbox.entries().empty());
        const auto aside = outbox.setAside();
        QCOMPARE(aside.size(), size_t(wholeFile ? 0 : 1));
        if (!wholeFile)
            QCOMPARE(aside[0].first, bad);
        // The damaged file as it was, beside the new outbox, for staff.
        const QStringList damagedFiles =
            QDir(folder()).entryList({QStringLiteral("outbox.sqlite.damaged-*")}, QDir::AllEntries | QDir::System);
        QCOMPARE(damagedFiles.size(), wholeFile ? 1 : 0);
        if (!wholeFile)
            return;
        const QString asideFile = folder() + QLatin1Char('/') + damagedFiles[0];
        if (kind == Damage::Folder)
            QVERIFY(QFileInfo::exists(asideFile + QStringLiteral("/inside")));
        else if (kind == Damage::Fifo)
            QVERIFY(S_ISFIFO(modeOf(asideFile)));
        else
            QCOMPARE(contentOf(asideFile), damaged);
    }
};

QTEST_GUILESS_MAIN(TestOutboxFaults)
#include "tst_outbox_faults.moc"
