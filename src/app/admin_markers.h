#pragma once
// orbita-admin markers and release: the examinees whose in-testing marker
// (BSTLevel4, position 4) is set, and emptying the markers a run that died
// left behind, so that the examinee is admitted again.

#include "db/database.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace orbita::app::admin {

struct MarkedExaminee {
    int idst = 0;
    QString name;        // as the identification list shows it
    QStringList groups;  // the group levels' names, from the top
    QString marker;
    bool today = false;  // the marker is of today (else stale)
};

// Every examinee whose marker is set, by id; nothing is written (stale
// markers stay for the station's list to empty). Throws DbError when
// BSTLevel4 or its marker column is missing.
std::vector<MarkedExaminee> markedExaminees(db::Connection &sysDb);

enum class ReleaseOutcome {
    Released,   // the marker is empty now
    NotMarked,  // the examinee's marker is empty: nothing to release
    Gone,       // there is no examinee with that id
    Changed,    // the marker is no longer the one shown; left as it is
};

struct Release {
    int idst = 0;
    ReleaseOutcome outcome = ReleaseOutcome::NotMarked;
    QString marker;  // the marker released, or the one found instead
};

// What a release of these ids would meet: the examinees marked, to be shown
// before they are released, and the ids refused at once (not marked, no
// such examinee). Reads only. Throws DbError.
struct ReleasePlan {
    std::vector<MarkedExaminee> marked;
    std::vector<Release> refused;
};
ReleasePlan planRelease(db::Connection &sysDb, const std::vector<int> &ids);

// Empties the marker of one examinee, provided it still holds exactly the
// marker shown, in one write transaction that looks at the marker again
// under the database's write lock (so that a marker another station has
// just written stays). A release is logged (orbita.admin) with who did it.
// Throws DbError (nothing written) when the database cannot be written.
Release releaseMarker(db::Connection &sysDb, const MarkedExaminee &shown);

// The Russian text of a release that did not happen, naming the examinee.
QString refusalText(const Release &release);

QString markersText(const std::vector<MarkedExaminee> &marked);
QJsonObject markersJson(const QString &systemName, const std::vector<MarkedExaminee> &marked);

}  // namespace orbita::app::admin
