// The verdict of an answer as the testing window tells it: the panel's words
// and colour for each marker, and a verdict only where the run shows them.

#include "engine/testing_session.h"
#include "presentation/verdict.h"

#include <QtTest>

using namespace orbita;

namespace {

// A run of three items, the second one presented: a choice item whose first
// of two options is right.
void choiceRun(engine::TestingSession &session)
{
    session = engine::TestingSession{};
    engine::TestingRun &run = session.run;
    run.RunList.resize(3);
    for (int i = 0; i < 3; ++i)
        run.RunList[i].Id = 100 + i;
    run.CurrentIndex = 1;
    run.RunList[1].Shown = 1;
    run.WrongAnswers.assign(1, engine::WrongAnswerRow{});
    items::CurrentItem &item = session.item;
    item.TypeTZ = items::ItemKind::ChoiceText;
    item.IdTZ = 101;
    item.ElemCount = 2;
    item.OptionRight = {true, false};
    item.AnswerIds[0] = {10, 11};
}

engine::GivenAnswer checked(const QList<int> &checks)
{
    engine::GivenAnswer a;
    a.checks = checks;
    return a;
}

}  // namespace

class TestVerdict : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    void verdictOnlyWhenAsked()
    {
        choiceRun(session);
        session.run.ShowAnswerResult = false;
        presentation::JudgeAndShowVerdict(session, checked({1, 0}));
        QCOMPARE(session.verdict.visible, false);
        session.run.ShowAnswerResult = true;
        presentation::JudgeAndShowVerdict(session, checked({1, 0}));
        QCOMPARE(session.verdict.visible, true);
        QCOMPARE(session.verdict.caption, QStringLiteral("Верный ответ"));
    }

    void showVerdict_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<uint>("color");

        QTest::newRow("skipped") << "S" << "ПРОПУЩЕН" << 0x808000u;
        QTest::newRow("right") << "V" << "Верный ответ" << 0x008000u;
        QTest::newRow("wrong") << "N" << "НЕверный ответ" << 0x000080u;
        QTest::newRow("other keeps the last") << "" << "прежний" << 0x123456u;
    }
    void showVerdict()
    {
        QFETCH(QString, marker);
        QFETCH(QString, caption);
        QFETCH(uint, color);
        session.verdict = {QStringLiteral("прежний"), 0x123456u, false};
        presentation::ShowVerdict(session.verdict, *engine::markerFromText(marker));
        QCOMPARE(session.verdict.caption, caption);
        QCOMPARE(uint(session.verdict.backColor), color);
        QCOMPARE(session.verdict.visible, true);
    }
};

QTEST_GUILESS_MAIN(TestVerdict)
#include "tst_verdict.moc"
