/*
 * Reads and writes the launch file, whose first line holds the journal path as decimal character
 * codes in an ANSI code page. Reading takes the file's bytes, cuts them at the first line end and
 * passes the line to decodeLaunchLine, which skips what it cannot decode; writing goes through
 * encodeLaunchLine, which refuses the whole path if one character has no code. Both directions ask
 * ansiCodePage(), so a file has to be read under the code page it was written with. A successful
 * write leaves the file read-only, and the next write first lifts that protection.
 */
#include "startup/launch_file.h"

#include "common/basic_conversions.h"
#include "common/log.h"
#include "db/file_access.h"
#include "db/station_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace orbita::startup {
namespace {

const QString defaultCodePage = QStringLiteral("windows-1251");

// One name for the whole process, created on first use; empty means that no override is set.
QString &codePageOverride()
{
    static QString name;
    return name;
}

// Only the space character counts as blank, and an empty line is blank too. A tab makes the line
// non-blank.
bool isBlank(const QString &line)
{
    for (const QChar c : line)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// The character with a code of the code page, or nothing when the code page
// has none for it.
std::optional<QString> characterOfCode(int code, const QByteArray &codePage)
{
    // A new decoder for each code keeps an error or a half-read sequence from affecting the next
    // character.
    QStringDecoder decoder(codePage.constData());
    if (!decoder.isValid())
        return std::nullopt;
    const char byte = static_cast<char>(code);
    const QString text = decoder.decode(QByteArrayView(&byte, 1));
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace

// The override wins over the environment variable, and that wins over the default. Both names are
// trimmed, so setting an override of spaces alone removes it and the environment counts again.
QString ansiCodePage()
{
    if (!codePageOverride().isEmpty())
        return codePageOverride();
    const QString fromEnvironment = qEnvironmentVariable("ORBITA_ANSI_CODEPAGE").trimmed();
    return fromEnvironment.isEmpty() ? defaultCodePage : fromEnvironment;
}

void setAnsiCodePage(const QString &name)
{
    codePageOverride() = name.trimmed();
}

QString fromAnsi(QByteArrayView bytes)
{
    QStringDecoder decode(ansiCodePage().toLatin1().constData());
    // An unknown code page name falls back to the system's local encoding here and in toAnsi,
    // whereas encodeLaunchLine reports it as a failure.
    return decode.isValid() ? QString(decode(bytes)) : QString::fromLocal8Bit(bytes);
}

QByteArray toAnsi(const QString &text)
{
    QStringEncoder encode(ansiCodePage().toLatin1().constData());
    return encode.isValid() ? QByteArray(encode(text)) : text.toLocal8Bit();
}

QString launchFileName()
{
    return db::settingsFileName(db::SettingsFile::LaunchFile);
}

QString stationLaunchFileName()
{
    return QStringLiteral("orbita.inf");
}

QString launchFilePath()
{
    const db::StationSettings &settings = db::StationSettings::current();
    const QString found = settings.path(db::SettingsFile::LaunchFile);
    // When no launch file is found, the result is the path it would be written to, the same as
    // launchFileWritePath().
    return found.isEmpty() ? settings.writePath(db::SettingsFile::LaunchFile) : found;
}

QString launchFileWritePath()
{
    return db::StationSettings::current().writePath(db::SettingsFile::LaunchFile);
}

QString decodeLaunchLine(const QString &line)
{
    QString path;
    if (isBlank(line))
        return path;
    const QByteArray codePage = ansiCodePage().toLatin1();
    // Each pass takes the piece from start up to and including the next point. In " 47. 74." the
    // first piece is " 47.", which gives "/", and start moves to 4; the second is " 74.", which
    // gives "J", so the path is "/J". Text after the last point is ignored. A piece without a
    // usable number is skipped, and the loop header still moves on to the next one.
    qsizetype start = 0;
    for (qsizetype point = line.indexOf(QLatin1Char('.')); point >= 0;
         start = point + 1, point = line.indexOf(QLatin1Char('.'), start)) {
        int code = 0;
        if (!common::LeadingWholeNumber(QStringView(line).mid(start, point - start + 1), &code))
            continue;
        // A code stands for a single byte, so 256 is dropped rather than wrapped to 0.
        if (code < 0 || code > 255)
            continue;
        if (const auto c = characterOfCode(code, codePage))
            path += *c;
    }
    return path;
}

bool isEncodedLaunchLine(const QString &line)
{
    // Blanks, digits and points, with a point after each code.
    static const QRegularExpression format(QStringLiteral("^( *[0-9]+\\.)* *$"));
    // Checks the shape alone: " 47. 74." and an empty line match, "47" without its point does not.
    // The range is not tested, so "999." matches although decodeLaunchLine skips it.
    return format.match(line).hasMatch();
}

QString launchFileFormat()
{
    // The sample is encoded afresh under the current code page, so the text shows what a write
    // would produce now. If the encoding fails, the sample is empty.
    const common::Result<QByteArray> example = encodeLaunchLine(QStringLiteral("/srv/J.adm"));
    return QStringLiteral("one line, each character of the path as a blank, its code in the code page %1 and a "
                          "point: \"/srv/J.adm\" is \"%2\"")
        .arg(ansiCodePage(), QString::fromLatin1(example.ok() ? example.value() : QByteArray()));
}

// The reverse of decodeLaunchLine: "/J" becomes " 47. 74.". The first character without a code
// ends it with a failure, and no partial line is returned.
common::Result<QByteArray> encodeLaunchLine(const QString &path)
{
    const QString codePage = ansiCodePage();
    QStringEncoder encoder(codePage.toLatin1().constData());
    if (!encoder.isValid())
        return common::Failure{0, QStringLiteral("The code page %1 is not known").arg(codePage)};
    QByteArray line;
    for (qsizetype i = 0; i < path.size(); ++i) {
        // A character outside the Basic Multilingual Plane is two UTF-16 units.
        const qsizetype units = path[i].isHighSurrogate() && i + 1 < path.size() ? 2 : 1;
        const QString character = path.mid(i, units);
        const QByteArray bytes = encoder.encode(character);
        // Exactly one byte is required because decoding turns each number back into one byte.
        if (encoder.hasError() || bytes.size() != 1)
            return common::Failure{0, QStringLiteral("The character %1 at position %2 of the journal path has no "
                                                     "code in the code page %3")
                                          .arg(character)
                                          .arg(i + 1)
                                          .arg(codePage)};
        line += ' ';
        // Without the cast, bytes above 127 would come out negative where char is signed: the
        // Cyrillic "А" in windows-1251 is 192 but would be written as -64, which decoding rejects.
        line += QByteArray::number(static_cast<unsigned char>(bytes[0]));
        line += '.';
        // Steps over the second half of a surrogate pair; the loop's own ++i covers the first.
        i += units - 1;
    }
    return line;
}

LaunchFileContent readLaunchFile(const QString &filePath)
{
    LaunchFileContent content;
    // Basic's numbers for a missing file and a file that cannot be read.
    constexpr int FileNotFound = 53;
    constexpr int FileAccessError = 75;
    if (filePath.isEmpty() || !QFileInfo::exists(filePath)) {
        // A folder on the way that may not be entered is no missing file.
        const QString refusal = filePath.isEmpty() ? QString() : db::folderRefusal(filePath);
        content.errorNumber = refusal.isEmpty() ? FileNotFound : FileAccessError;
        content.error = refusal.isEmpty() ? QStringLiteral("File not found")
                                          : QStringLiteral("Permission denied: ") + refusal;
        return content;
    }
    const std::optional<QByteArray> bytes = db::readSettingsFile(filePath);
    if (!bytes) {
        content.errorNumber = FileAccessError;
        const QString refusal = db::readRefusal(filePath);
        // The wording of the refusal decides the message: a text beginning with "the user" is
        // passed on as a permission problem, others become the general access error.
        content.error = refusal.startsWith(QLatin1String("the user"))
                            ? QStringLiteral("Permission denied: ") + refusal
                            : QStringLiteral("Path/File access error (not a regular file, or no right to read it)");
        return content;
    }
    content.opened = true;
    // A line ends at CR or LF.
    QByteArray first = *bytes;
    // The earlier of the two ends the line. With CR at 8 and LF at 9 the cut is at 8; with LF
    // alone it is at the LF; with neither the whole content is the line.
    const qsizetype cr = first.indexOf('\r');
    const qsizetype lf = first.indexOf('\n');
    if (cr >= 0 || lf >= 0)
        first.truncate(cr >= 0 && (lf < 0 || cr < lf) ? cr : lf);
    // The line holds blanks, digits and points; anything else stays what it
    // is, a character that cannot continue a number.
    content.line = QString::fromLatin1(first);
    // The path is decoded even from a malformed line. The encoded flag then leads to a warning,
    // but opened stays true and the caller gets whatever could be decoded.
    content.journalPath = decodeLaunchLine(content.line);
    content.encoded = isEncodedLaunchLine(content.line);
    qCDebug(lcStartup, "the launch file %s names the journal \"%s\"", qPrintable(filePath),
            qPrintable(content.journalPath));
    if (!content.encoded)
        qCWarning(lcStartup).noquote()
            << QStringLiteral("the launch file %1 does not hold a journal path in its format (%2); write it with "
                              "orbita-admin launch-file --write JOURNAL")
                   .arg(filePath, launchFileFormat());
    return content;
}

common::Result<void> writeLaunchFile(const QString &filePath, const QString &journalPath)
{
    // Encoding comes before the file is touched, so a path that cannot be encoded leaves the old
    // launch file as it was.
    const common::Result<QByteArray> line = encodeLaunchLine(journalPath);
    if (!line)
        return line.failure();

    // A read-only launch file in a folder that is not writable can only be
    // written in place, which needs it writable for the moment.
    const QFileInfo before(filePath);
    const QFileDevice::Permissions oldPermissions = before.exists() ? before.permissions() : QFileDevice::Permissions();
    // True only if the file existed, was not writable and the change worked. The old permissions
    // are put back on failure in that case alone.
    const bool madeWritable = before.exists() && !before.isWritable()
                              && QFile::setPermissions(filePath, oldPermissions | QFileDevice::WriteOwner);

    QSaveFile file(filePath);
    // QSaveFile normally writes a temporary file and renames it over the target. Where the folder
    // does not allow that, this lets it write into the existing file directly.
    file.setDirectWriteFallback(true);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.write(line.value() + "\r\n");
        // The result of write() need not be tested: QSaveFile remembers a write error, and
        // commit() then returns false.
        ok = file.commit();
    }
    if (!ok) {
        // Taken before cancelWriting(), so that the message carries the reason of the original
        // failure.
        const QString why = file.errorString();
        file.cancelWriting();
        if (madeWritable)
            QFile::setPermissions(filePath, oldPermissions);
        return common::Failure{0, QStringLiteral("The launch file %1 cannot be written: %2").arg(filePath, why)};
    }
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // A failure here comes after the commit: the caller is told of an error although the file
    // already holds the new path.
    if (!QFile::setPermissions(filePath, readOnly))
        return common::Failure{
            0, QStringLiteral("The launch file %1 was written but cannot be made read-only").arg(filePath)};
    return {};
}

}  // namespace orbita::startup
