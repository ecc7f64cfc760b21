#pragma once
// Examinees and tests of a system database as staff know them: an
// examinee's name as the identification window's person list shows it
// (a namesake with his date of birth), the groups he is listed under (the
// names of the group levels the window shows, from the top), and a test's
// name in the library.

#include "db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace orbita::app::admin {

struct Examinee {
    bool found = false;   // false: no BSTLevel4 row with that id
    QString name;
    QStringList groups;
};

// Reads only, and each table once (the person lists once per group). A
// table the window would fail on leaves the names plain and the groups
// empty rather than failing.
class Directory {
public:
    explicit Directory(db::Connection &sysDb) : db_(sysDb) {}

    Examinee examinee(int idst);
    // bibliotest.field03 of the bank's (field01) test (field02); empty when
    // the library has no such test or cannot be read.
    QString testName(int idNTZ, int idTest);

private:
    struct Group {
        QString shifr;
        QVariant parent;
    };
    using GroupTable = std::map<int, Group>;

    int levels();
    const GroupTable &groupTable(int level);
    QStringList groupsOf(const QVariant &id3);
    QString listedName(int idst, const QVariant &id3, const QString &fio);

    db::Connection &db_;
    std::optional<int> levels_;
    std::optional<GroupTable> groups_[4];  // levels 1..3
    std::map<QString, QHash<int, QString>> lists_;  // a group's person list: id -> text
    std::map<std::pair<int, int>, QString> tests_;
};

}  // namespace orbita::app::admin
