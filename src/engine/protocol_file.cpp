#include "engine/protocol_file.h"

#include "common/clock.h"
#include "db/station_settings.h"
#include "db/path_map.h"
#include "engine/formats.h"
#include "startup/launch_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <tuple>
#include <fcntl.h>
#include <unistd.h>

namespace orbita::engine {

Q_LOGGING_CATEGORY(lcProtocol, "orbita.protocol", QtInfoMsg)

namespace {

const QString MonthLetters = QStringLiteral("ABCDEFGHJKLMNOPRST");

// The first line of a settings file's contents, in the ANSI code page.
QString firstLine(const QByteArray &bytes)
{
    const qsizetype lf = bytes.indexOf('\n');
    QString line = startup::fromAnsi(lf < 0 ? bytes : bytes.left(lf));
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// Names tried for one protocol: the plain one, then "-2" up to this suffix.
constexpr int MaxSuffix = 999;

// Day, month letter, hour and minute: "21M95".
QString timeStamp(const QDateTime &now)
{
    return QString::number(now.date().day()) + MonthLetters.at(now.date().month() - 1) +
           QString::number(now.time().hour()) + QString::number(now.time().minute());
}

// The examinee's part of the file name: control characters and the path
// separators become "_", so that the name is one entry of the folder (it
// ends in the time stamp and ".txt", so it is never "." or "..").
QString nameForFile(const QString &examinee)
{
    QString out;
    for (const char32_t c : examinee.toUcs4()) {
        const bool bad = QChar::category(c) == QChar::Other_Control || c == U'/' || c == U'\\';
        out += bad ? QString(QLatin1Char('_')) : QString::fromUcs4(&c, 1);
    }
    return out;
}

// The longest entry name the folder's file system takes, in bytes.
qsizetype maxNameBytes(const QString &folder)
{
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

// `part` cut at a character so that it takes at most `bytes` bytes in the
// file system's encoding.
QString cutToBytes(const QString &part, qsizetype bytes)
{
    QString out;
    for (const char32_t c : part.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        bytes -= QFile::encodeName(one).size();
        if (bytes < 0)
            break;
        out += one;
    }
    return out;
}

// The file name of the `n`th try (1: no suffix), the examinee's part cut
// so that the whole stays within `maxBytes`.
QString candidateName(const QString &examinee, const QString &stamp, int n, qsizetype maxBytes)
{
    const QString tail =
        stamp + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) + QStringLiteral(".txt");
    return cutToBytes(examinee, maxBytes - QFile::encodeName(tail).size()) + tail;
}

// The lines ended by CR LF in the ANSI code page, each character the code
// page lacks as "?" (toAnsi alone gives the code page's substitute byte,
// 0x1A, which no reader shows).
QByteArray fileBytes(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray whole = startup::toAnsi(text);
    if (startup::fromAnsi(whole) == text)
        return whole;
    QByteArray out;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        const QByteArray bytes = startup::toAnsi(one);
        out += startup::fromAnsi(bytes) == one ? bytes : QByteArray("?");
    }
    return out;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Flushes the folder's entries so that a new file's name survives a power
// cut; a file system that cannot flush a folder keeps its names as it can.
void flushFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

enum class NewFile { Written, Taken, Failed };

// Writes `bytes` into a new file at `path`, never through a symbolic link
// and never over an existing entry (Taken). A write that fails removes the
// file it made and logs why.
NewFile writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return NewFile::Taken;
        qCWarning(lcProtocol).noquote()
            << QStringLiteral("the protocol file %1 cannot be made: %2").arg(path, systemError(errno));
        return NewFile::Failed;
    }
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(name.constData());
        qCWarning(lcProtocol).noquote()
            << QStringLiteral("the protocol file %1 was not written and is removed: %2").arg(path, systemError(error));
        return NewFile::Failed;
    }
    return NewFile::Written;
}

}  // namespace

QString protocolSettingsFileName()
{
    return db::settingsFileName(db::SettingsFile::ProtocolFolder);
}

QString protocolFolder()
{
    const std::optional<QByteArray> &settings =
        db::StationSettings::current().contents(db::SettingsFile::ProtocolFolder);
    const QString line = settings ? firstLine(*settings) : QString();
    if (line.trimmed().isEmpty())
        return QDir::currentPath();
    return db::PathMap::current().resolve(line);
}

QStringList protocolLines(const ResultPanelCaptions &p, const QString &examinee, const QDateTime &now)
{
    const auto at = [&p](Itogi label) { return captionOf(p, label); };
    // A caption and its value on one line.
    const auto pair = [&at](Itogi caption, Itogi value) { return at(caption) + QStringLiteral("  ") + at(value); };
    const auto lines = std::to_array<QString>({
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
    });
    static_assert(std::tuple_size_v<decltype(lines)> == ProtocolLineCount);
    return QStringList(lines.begin(), lines.end());
}

ProtocolFile WriteProtocolFile(const ResultPanelCaptions &panel, const QString &name)
{
    const QDateTime now = common::Clock::current().now();
    QString folder = protocolFolder();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    const QString examinee = nameForFile(name);
    const QString stamp = timeStamp(now);
    const qsizetype maxBytes = maxNameBytes(folder);
    ProtocolFile out;
    out.name = folder + candidateName(examinee, stamp, 1, maxBytes);
    out.lines = protocolLines(panel, name, now);
    const QByteArray bytes = fileBytes(out.lines);
    for (int n = 1; n <= MaxSuffix; ++n) {
        const QString path = folder + candidateName(examinee, stamp, n, maxBytes);
        const NewFile result = writeNewFile(path, bytes);
        if (result == NewFile::Taken)
            continue;
        out.name = path;
        out.written = result == NewFile::Written;
        if (out.written)
            flushFolder(folder);
        return out;
    }
    qCWarning(lcProtocol).noquote() << QStringLiteral("no protocol file: %1 and its %2 numbered names are taken")
                                           .arg(out.name)
                                           .arg(MaxSuffix - 1);
    return out;
}

}  // namespace orbita::engine
