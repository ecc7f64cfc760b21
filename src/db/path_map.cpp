#include "db/path_map.h"

#include "db/db_log.h"
#include "db/station_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orbita::db {
namespace {

QString normalised(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool hasPrefix(const QString &path, const QString &prefix)
{
    if (!path.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    return path.size() == prefix.size() || path[prefix.size()] == QLatin1Char('/') || prefix.endsWith(QLatin1Char('/'));
}

PathMap &currentMap()
{
    static PathMap map = PathMap::fromSettings();
    return map;
}

}  // namespace

PathMap PathMap::fromText(const QString &text)
{
    PathMap map;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString prefix = line.left(eq).trimmed();
        const QString folder = line.mid(eq + 1).trimmed();
        if (!prefix.isEmpty() && !folder.isEmpty())
            map.addRule(prefix, folder);
    }
    return map;
}

PathMap PathMap::fromSettings()
{
    const StationSettings &settings = StationSettings::current();
    const std::optional<QByteArray> &bytes = settings.contents(SettingsFile::PathMap);
    if (!bytes)
        return PathMap();
    PathMap map = fromText(QString::fromUtf8(*bytes));
    map.sourceFile_ = settings.path(SettingsFile::PathMap);
    return map;
}

void PathMap::addRule(const QString &windowsPrefix, const QString &localFolder)
{
    rules_.append({normalised(windowsPrefix), normalised(localFolder)});
}

QString PathMap::resolve(const QString &stored) const
{
    if (stored.isEmpty() || QFileInfo::exists(stored))
        return stored;
    const QString path = normalised(stored);
    qsizetype best = -1;
    for (qsizetype i = 0; i < rules_.size(); ++i)
        if (hasPrefix(path, rules_[i].first) && (best < 0 || rules_[i].first.size() > rules_[best].first.size()))
            best = i;
    QString local = path;
    if (best >= 0) {
        QString rest = path.mid(rules_[best].first.size());
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/'));
        local = rules_[best].second + rest;
    } else if (!stored.contains(QLatin1Char('\\'))) {
        return stored;  // not a Windows path and no rule: leave it alone
    }
    const QString matched = matchPathCaseInsensitive(local);
    qCDebug(lcDb, "path map %s: \"%s\" -> \"%s\" (%s)",
            qPrintable(sourceFile_.isEmpty() ? QStringLiteral("(none)") : sourceFile_), qPrintable(stored),
            qPrintable(matched),
            qPrintable(best >= 0 ? QStringLiteral("rule \"%1 = %2\"").arg(rules_[best].first, rules_[best].second)
                                 : QStringLiteral("no rule")));
    return matched;
}

const PathMap &PathMap::current() { return currentMap(); }
void PathMap::setCurrent(const PathMap &map) { currentMap() = map; }

QString matchPathCaseInsensitive(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    QString built = absolute ? QStringLiteral("") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QString chosen = part;
        const QDir dir(current);
        if (!QFileInfo::exists(dir.filePath(part))) {
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            bool found = false;
            for (const QString &entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    chosen = entry;
                    found = true;
                    break;
                }
            if (!found)
                return path;
        }
        current = dir.filePath(chosen);
        built = (absolute || !built.isEmpty()) ? built + QLatin1Char('/') + chosen : chosen;
    }
    return built;
}

}  // namespace orbita::db
