#pragma once
// Reports the sanitizers wrote to files. The Access reader runs in a forked
// child whose standard error goes nowhere, so a sanitizer build of the tests
// is run with a log_path in ASAN_OPTIONS and UBSAN_OPTIONS (as
// scripts/run-sanitizers.sh does): every process of the tree then writes its
// report to "<log_path>.<pid>", and a test compares the files before and
// after each case.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace orbita::test {

inline QStringList sanitizerReports()
{
    QStringList found;
    for (const char *variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QStringList options = qEnvironmentVariable(variable).split(QRegularExpression(QStringLiteral("[: ]")),
                                                                         Qt::SkipEmptyParts);
        for (const QString &option : options) {
            if (!option.startsWith(QLatin1String("log_path=")))
                continue;
            const QFileInfo prefix(option.mid(9));
            const QDir folder = prefix.absoluteDir();
            for (const QString &name : folder.entryList({prefix.fileName() + QStringLiteral(".*")}, QDir::Files))
                found << folder.filePath(name);
        }
    }
    found.sort();
    return found;
}

// What the reports that are not in `before` say.
inline QString newSanitizerReports(const QStringList &before)
{
    QString text;
    for (const QString &path : sanitizerReports()) {
        if (before.contains(path))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text += path + QStringLiteral(":\n") + QString::fromLocal8Bit(file.read(8192));
    }
    return text;
}

}  // namespace orbita::test
