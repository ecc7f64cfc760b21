/*
 * Composes the text protocol of a test result and writes it to disk. WriteProtocolFile takes the
 * folder from protocolFolder(), makes a file name from the examinee's name and the clock, and has
 * protocolLines() turn the panel's captions into text. The folder is the first line of a settings
 * file named after the program, or else the current directory. A failed write is logged and
 * reported through the result, which carries the name and the lines in either case.
 */
#include "engine/protocol_file.h"

#include "common/clock.h"
#include "db/config_files.h"
#include "db/path_map.h"
#include "engine/formats.h"
#include "startup/launch_file.h"
#include "startup/station_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace orbita::engine {

Q_LOGGING_CATEGORY(lcProtocol, "orbita.protocol")

namespace {

const QString MonthLetters = QStringLiteral("ABCDEFGHJKLMNOPRST");
const QString Adviser = QStringLiteral("Совет");

QString firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 64 KB are read, so a file without line ends is not loaded whole.
    const QByteArray bytes = file.readLine(64 * 1024);
    QString line = startup::fromAnsi(bytes);
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// A name that would reach outside the folder or into another one.
bool unsafeFileName(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")) ||
           name.contains(QChar(0));
}

bool writeLines(const QString &path, const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    // Converted before writing, so that the size checked below is counted in bytes, not
    // characters.
    const QByteArray bytes = startup::toAnsi(text);
    QFile file(path);
    // A file of the same name is replaced, as happens when one examinee's protocol is written
    // twice within a minute.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcProtocol).noquote() << QStringLiteral("the protocol file %1 cannot be written: %2")
                                               .arg(path, file.errorString());
        return false;
    }
    // write() may only fill a buffer, so a full disk can first show up in flush(); both must
    // succeed.
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!ok)
        qCWarning(lcProtocol).noquote() << QStringLiteral("the protocol file %1 was not written whole: %2")
                                               .arg(path, file.errorString());
    return ok;
}

}  // namespace

QString protocolSettingsFileName()
{
    QString base;
    // The program's path can be asked for only once an application object exists. A program
    // "a.b.exe" gives "a.b.prn".
    if (QCoreApplication::instance())
        base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("orbita");
    return base + QStringLiteral(".prn");
}

QString protocolFolder()
{
    const QString settings = db::findConfigFile(protocolSettingsFileName());
    const QString line = settings.isEmpty() ? QString() : firstLine(settings);
    if (line.trimmed().isEmpty())
        return QDir::currentPath();
    return db::PathMap::current().resolve(line);
}

QStringList protocolLines(const ResultPanelCaptions &p, const QString &examinee, const QDateTime &now)
{
    const auto at = [&p](Itogi label) { return captionOf(p, label); };
    // A caption and its value on one line.
    const auto pair = [&at](Itogi caption, Itogi value) { return at(caption) + QStringLiteral("  ") + at(value); };
    // The StartEnd caption must begin and end with a time of eight characters, such as 09:15:00,
    // because the two ends are cut out by length.
    return {
        LongDateText(now.date()) + QStringLiteral("   ") + LongTimeText(now.time()),
        QStringLiteral("Тестируемый: ") + examinee,
        at(Itogi::ControlMode),
        at(Itogi::TestName),
        pair(Itogi::GradeCaption, Itogi::Grade),
        pair(Itogi::RatingCaption, Itogi::Rating),
        pair(Itogi::ItemsCaption, Itogi::Items),
        pair(Itogi::PresentedCaption, Itogi::Presented),
        pair(Itogi::RightCaption, Itogi::Right),
        pair(Itogi::WrongCaption, Itogi::Wrong),
        pair(Itogi::UnansweredCaption, Itogi::Unanswered),
        pair(Itogi::DurationCaption, Itogi::Duration),
        QStringLiteral("начало тестирования:") + at(Itogi::StartEnd).left(8),
        QStringLiteral("окончание тестирования:") + at(Itogi::StartEnd).right(8),
        QStringLiteral("Список тем и разделов, задания из которых были неверно решены "),
    };
}

ProtocolFile WriteProtocolFile(const ResultPanelCaptions &panel)
{
    auto &st = startup::station();
    // The substitute name is stored in the station state, so it stays in force after this call.
    if (st.CurrentFio.isEmpty())
        st.CurrentFio = Adviser;
    // The clock is read once, so the file name and the first line show the same moment.
    const QDateTime now = common::Clock::current().now();
    QString folder = protocolFolder();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    // The numbers are not padded: 5 March, 9:07 adds "5C97" to the name.
    const QString fileName = st.CurrentFio + QString::number(now.date().day()) + MonthLetters.at(now.date().month() - 1) +
                             QString::number(now.time().hour()) + QString::number(now.time().minute()) +
                             QStringLiteral(".txt");
    ProtocolFile out;
    out.name = folder + fileName;
    out.lines = protocolLines(panel, st.CurrentFio, now);
    // Only the name is checked, since the folder rightly holds separators and the rest is digits
    // and a letter. The lines are filled in already, so the caller gets them even without a file.
    if (unsafeFileName(st.CurrentFio)) {
        qCWarning(lcProtocol).noquote() << QStringLiteral("no protocol file: the name \"%1\" is no file name").arg(fileName);
        return out;
    }
    out.written = writeLines(out.name, out.lines);
    return out;
}

}  // namespace orbita::engine
