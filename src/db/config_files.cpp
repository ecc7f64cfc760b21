#include "db/config_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orbita::db {

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orbita");
}

QString findConfigFile(const QString &fileName)
{
    for (const QString &folder : {programFolder(), userConfigFolder()}) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString writableConfigPath(const QString &fileName)
{
    const QFileInfo folder(programFolder());
    if (folder.isDir() && folder.isWritable())
        return programFolder() + QLatin1Char('/') + fileName;
    QDir().mkpath(userConfigFolder());
    return userConfigFolder() + QLatin1Char('/') + fileName;
}

}  // namespace orbita::db
