#pragma once
// Fixtures of the results registration tests on SQLite and on PostgreSQL:
// table rows as text, a run set up from a string of markers, the examinee
// marked as in testing, and RegisterResults played with a script that
// answers the message boxes it shows.

#include "admission/in_testing.h"
#include "admission/registration.h"
#include "admission_fixtures.h"
#include "engine/run_state.h"
#include "message_log.h"
#include "engine/testing_session.h"

#include <functional>

namespace orbita::test {

// A row as "field|field|...", Null for a Null field.
inline QString rowText(const db::Recordset &rs)
{
    QStringList fields;
    for (int i = 0; i < rs.fieldCount(); ++i)
        fields << (rs.isNull(i) ? QStringLiteral("Null") : rs.value(i).toString());
    return fields.join(QLatin1Char('|'));
}

inline QStringList rows(db::Connection &c, const QString &table)
{
    QStringList out;
    for (auto rs = c.query(table); !rs->eof(); rs->moveNext())
        out << rowText(*rs);
    return out;
}

inline int count(db::Connection &c, const QString &table) { return int(rows(c, table).size()); }

// A run of n items: item ids 101, 102, ...; markers from `markers` ("V",
// "N", "S", "-" for never judged).
inline void setRun(engine::TestingRun &run, const QString &markers, const QString &passWord = QStringLiteral("Зачет"),
                   const QString &mark = QStringLiteral("4"))
{
    run = engine::TestingRun{};
    run.ControlMode = engine::ControlModeKind::Hard;
    for (int i = 0; i < markers.size(); ++i) {
        engine::RunItem item;
        item.Id = 101 + i;
        item.Result = *engine::markerFromText(markers[i] == QLatin1Char('-') ? QString() : QString(markers[i]));
        item.Shown = markers[i] == QLatin1Char('-') ? 0 : 1;
        run.RunList.push_back(item);
    }
    run.WrongAnswers.push_back({});
    for (int i = 0; i < markers.size(); ++i) {
        if (markers[i] != QLatin1Char('N'))
            continue;
        const QString id = QString::number(101 + i);
        // An earlier entry of the same item: the last one counts.
        run.WrongAnswers.push_back({id, "old#", "", "old#", "", ""});
        run.WrongAnswers.push_back({id, id + "1#" + id + "2#", id + "9#", "x" + id + "#", "", ""});
    }
    run.RunResult = {passWord, mark, QStringLiteral("хорошо"), QStringLiteral("70")};
}

// The standard library in `c`, examinee 3 identified and marked as in
// testing today.
inline void admitExaminee(db::Connection &c)
{
    fillLibrary(c);
    c.execute(QStringLiteral("UPDATE BSTLevel4 SET intest=? WHERE idst=3"), {admission::markerFor(QStringLiteral("Физика"))});
    startup::station().CurrentIdST = 3;
    startup::station().CurrentFio = QStringLiteral("Петрова Анна");
}

struct Played {
    admission::RegistrationOutcome outcome = admission::RegistrationOutcome::NotRegistered;
    QList<ShownMessage> messages;
    QList<QPair<int, int>> pauses;  // attempt, seconds
    bool finished = false;

    // Each failed attempt, from the retry notices.
    QList<int> attempts() const
    {
        QList<int> out;
        for (const auto &pause : pauses)
            out << pause.first;
        return out;
    }
};

// RegisterResults with a script that answers `boxes` message boxes.
inline Played registerRun(const engine::TestingRun &run, int boxes = 0, const std::function<void(int, int)> &onRetry = {})
{
    Played p;
    forms::Script script;
    for (int i = 0; i < boxes; ++i)
        script.append(answer(p.messages));
    play(
        script,
        [&] {
            p.outcome = admission::RegisterResults(run, QStringLiteral("00:12:34"), [&](int attempt, int seconds) {
                p.pauses.append({attempt, seconds});
                if (onRetry)
                    onRetry(attempt, seconds);
            });
        },
        &p.finished);
    return p;
}

}  // namespace orbita::test
