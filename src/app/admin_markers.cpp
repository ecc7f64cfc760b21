/*
 * Finds the examinees whose in-testing marker is set in table BSTLevel4 of a system database,
 * empties chosen markers, and puts the outcome into words, a table or JSON. A release takes two
 * steps: planRelease reads the markers and sorts the ids into marked and refused, then
 * releaseMarker empties one marker, provided it still is the one planRelease saw. The
 * MarkedExaminee carries that marker from the first step to the second. Database errors are left
 * to the caller.
 */
#include "app/admin_markers.h"

#include "admission/in_testing.h"
#include "admission/person_list.h"
#include "app/admin_examinees.h"
#include "app/admin_target.h"
#include "common/log.h"

#include <QJsonArray>

#include <algorithm>

namespace orbita::app::admin {

namespace {

// Joins a marker with the examinee's name and groups from the directory. The caller passes the
// Directory in, so one object serves a whole list.
MarkedExaminee describe(Directory &directory, int idst, const QVariant &marker)
{
    MarkedExaminee m;
    m.idst = idst;
    const Examinee e = directory.examinee(idst);
    m.name = e.name;
    m.groups = e.groups;
    m.marker = marker.toString();
    m.today = admission::markerIsToday(marker);
    return m;
}

}  // namespace

std::vector<MarkedExaminee> markedExaminees(db::Connection &sysDb)
{
    // Ids and markers are gathered first, and the inner block ends the result set before Directory
    // starts its own queries on the same connection.
    std::vector<std::pair<int, QVariant>> found;
    {
        // Selecting all columns lets requireMarkerColumn examine the result for the marker's
        // column before a row is read.
        auto rs = sysDb.query(QStringLiteral("select * from BSTLevel4"));
        admission::requireMarkerColumn(*rs, sysDb.source());
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant marker = rs->value(admission::MarkerColumn);
            if (!admission::markerIsSet(marker))
                continue;
            // The id is taken from the first column by position. A row for which libraryId yields
            // no id is left out, even if it is marked.
            if (const auto id = admission::libraryId(rs->value(0), admission::LowestPersonId))
                found.emplace_back(*id, marker);
        }
    }
    // Orders by id alone; the markers are QVariants and are not compared.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Directory directory(sysDb);
    std::vector<MarkedExaminee> out;
    for (const auto &[idst, marker] : found)
        out.push_back(describe(directory, idst, marker));
    return out;
}

// Changes nothing. Ids keep the order given, and one already planned is skipped: 5 5 7, all
// marked, gives 5 and 7, so no marker is released twice.
ReleasePlan planRelease(db::Connection &sysDb, const std::vector<int> &ids)
{
    ReleasePlan plan;
    Directory directory(sysDb);
    for (const int idst : ids) {
        if (std::any_of(plan.marked.begin(), plan.marked.end(), [&](const MarkedExaminee &m) { return m.idst == idst; }))
            continue;
        auto rs = sysDb.query(QStringLiteral("select * from BSTLevel4 where idst=?"), {idst});
        admission::requireMarkerColumn(*rs, sysDb.source());
        if (rs->eof()) {
            plan.refused.push_back({idst, ReleaseOutcome::Gone, QString()});
            continue;
        }
        // Copied out before the result set is closed, which in turn happens before describe
        // queries the same connection.
        const QVariant marker = rs->value(admission::MarkerColumn);
        rs->close();
        if (!admission::markerIsSet(marker))
            plan.refused.push_back({idst, ReleaseOutcome::NotMarked, marker.toString()});
        else
            plan.marked.push_back(describe(directory, idst, marker));
    }
    return plan;
}

// Comparison, clearing and the second look share one write transaction, so the outcome fits the
// state that was compared. A marker replaced since it was shown, perhaps by a new run, is left in
// place.
Release releaseMarker(db::Connection &sysDb, const MarkedExaminee &shown)
{
    Release r;
    r.idst = shown.idst;
    r.marker = shown.marker;
    r.outcome = admission::inWriteTransaction(sysDb, [&] {
        switch (admission::clearMarkerIn(sysDb, shown.idst, shown.marker)) {
        case admission::MarkerCleared::Cleared: return ReleaseOutcome::Released;
        case admission::MarkerCleared::Gone: return ReleaseOutcome::Gone;
        case admission::MarkerCleared::Changed: break;
        }
        // Tells two cases apart: if "A" was shown and "B" is there now, the outcome is Changed and
        // "B" is reported; if the marker is empty by now, it is NotMarked.
        const QVariant now = admission::readMarker(sysDb, shown.idst);
        r.marker = now.toString();
        return admission::markerIsSet(now) ? ReleaseOutcome::Changed : ReleaseOutcome::NotMarked;
    });
    // Logged after the transaction has returned; one that throws leaves no entry claiming a
    // release.
    if (r.outcome == ReleaseOutcome::Released)
        qCInfo(lcAdmin).noquote() << QStringLiteral("%1 released the in-testing marker \"%2\" of examinee %3 (%4) in %5")
                                         .arg(operatorName(), shown.marker)
                                         .arg(shown.idst)
                                         .arg(shown.name, sysDb.source());
    return r;
}

QString refusalText(const Release &release)
{
    switch (release.outcome) {
    // Not a refusal, so it falls through to the empty string at the end. With no default label,
    // the compiler can warn when an outcome is added without a text.
    case ReleaseOutcome::Released: break;
    case ReleaseOutcome::NotMarked:
        return QStringLiteral("Тестируемый %1 не отмечен как проходящий тестирование; отметка не снималась")
            .arg(release.idst);
    case ReleaseOutcome::Gone:
        return QStringLiteral("В системной базе данных нет тестируемого с кодом %1").arg(release.idst);
    case ReleaseOutcome::Changed:
        return QStringLiteral("Отметка тестируемого %1 изменилась (теперь «%2»); она оставлена как есть")
            .arg(release.idst)
            .arg(release.marker);
    }
    return QString();
}

// Also the list shown before the confirmation of a release. A marker that is not today's is
// labelled "stale".
QString markersText(const std::vector<MarkedExaminee> &marked)
{
    if (marked.empty())
        return QStringLiteral("no examinee is marked in testing\n");
    std::vector<QStringList> rows;
    for (const MarkedExaminee &m : marked)
        rows.push_back({QString::number(m.idst), m.name, m.groups.join(QStringLiteral(" / ")), m.marker,
                        m.today ? QStringLiteral("today") : QStringLiteral("stale")});
    return textTable({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("groups"), QStringLiteral("marker"),
                      QStringLiteral("day")},
                     rows);
}

// Groups remain an array here, where the text joins them with " / ". With no one marked, the list
// is an empty array.
QJsonObject markersJson(const QString &systemName, const std::vector<MarkedExaminee> &marked)
{
    QJsonArray list;
    for (const MarkedExaminee &m : marked)
        list.append(QJsonObject{{QStringLiteral("id"), m.idst},
                                {QStringLiteral("name"), m.name},
                                {QStringLiteral("groups"), QJsonArray::fromStringList(m.groups)},
                                {QStringLiteral("marker"), m.marker},
                                {QStringLiteral("day"), m.today ? QStringLiteral("today") : QStringLiteral("stale")}});
    return QJsonObject{{QStringLiteral("systemDatabase"), systemName}, {QStringLiteral("markers"), list}};
}

}  // namespace orbita::app::admin
