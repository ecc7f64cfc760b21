#include "items/coder.h"

#include "common/log.h"
#include "db/station_settings.h"

#include <QFile>
#include <QSet>
#include <QtGlobal>

#include <memory>
#include <mutex>

namespace orbita::items {
namespace {

// The built-in alphabet, in this order: digits, Latin capitals, Latin small
// letters, Russian capitals (Ё after Е), Russian small letters, the blank and
// 23 punctuation marks and symbols.
const char DefaultAlphabetUtf8[] =
    "0123456789"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
    " "
    ".,;:!?-()\"'/+=*%#$№«»[]";

// Not recursive: settingsAlphabet() runs while it is held, so nothing called from there may use
// coderAlphabet() or replace the alphabet.
std::mutex &alphabetMutex()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<CoderAlphabet> &alphabetSlot()
{
    static std::unique_ptr<CoderAlphabet> slot;
    return slot;
}

QString settingsAlphabet()
{
    const db::StationSettings &settings = db::StationSettings::current();
    const QString path = settings.path(db::SettingsFile::CoderAlphabet);
    if (path.isEmpty())
        return defaultCoderAlphabet();
    const common::Result<QString> alphabet =
        alphabetOfSetting(settings.contents(db::SettingsFile::CoderAlphabet), path);
    if (!alphabet) {
        qCWarning(lcSettings).noquote() << alphabet.failure().detail
                                               + QStringLiteral("; the built-in coder alphabet is used instead");
        return defaultCoderAlphabet();
    }
    return alphabet.value();
}

}  // namespace

CoderAlphabet::CoderAlphabet(const QString &alphabet)
{
    text_.reserve(alphabet.size());
    for (const QChar c : alphabet) {
        if (index_.contains(c.unicode()))
            continue;
        text_.append(c);
        // Taken after the append, so the first character gets 1 and 0 stays free for "not found".
        index_.insert(c.unicode(), static_cast<int>(text_.size()));
    }
}

QString CoderAlphabet::shift(const QString &text, int direction) const
{
    const qsizetype n = text_.size();
    QString result = text;
    if (n == 0)
        return result;
    for (qsizetype i = 1; i <= result.size(); ++i) {
        const int a = position(result[i - 1]);
        if (a == 0)
            continue;
        // k = a -/+ i brought into 1..n; the same as subtracting or adding n
        // until it lands there.
        qsizetype k = (a - 1 + direction * (i % n)) % n;
        // The remainder keeps the sign of its dividend, so moving back can give a negative k. With
        // n = 152, decoding "0" (a = 1) at i = 1 gives -1, which becomes 151, the last character
        // "]"; encoding "]" there gives 152 % 152 = 0, "0" again.
        if (k < 0)
            k += n;
        result[i - 1] = text_[k];
    }
    return result;
}

QString CoderAlphabet::decode(const QString &text) const { return shift(text, -1); }

QString CoderAlphabet::encode(const QString &text) const { return shift(text, +1); }

QString defaultCoderAlphabet() { return QString::fromUtf8(DefaultAlphabetUtf8); }

QString alphabetProblem(const QString &alphabet)
{
    QSet<char16_t> seen;
    for (qsizetype i = 0; i < alphabet.size(); ++i) {
        const QChar c = alphabet[i];
        // Checked first, because the code counts UTF-16 units and a surrogate pair would take two
        // alphabet places.
        if (c.isSurrogate())
            return QStringLiteral("character %1 lies outside the Basic Multilingual Plane").arg(i + 1);
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("character %1 is a control character (U+%2)")
                .arg(i + 1)
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
        if (seen.contains(c.unicode()))
            return QStringLiteral("character %1 ('%2') occurs twice").arg(i + 1).arg(c);
        seen.insert(c.unicode());
    }
    // Tested last, so that a bad or repeated character is reported by its position rather than as
    // a wrong length.
    if (alphabet.size() != CoderAlphabetLength)
        return QStringLiteral("it has %1 characters instead of %2").arg(alphabet.size()).arg(CoderAlphabetLength);
    return QString();
}

common::Result<QString> readAlphabetFile(const QString &path)
{
    return alphabetOfSetting(db::readSettingsFile(path), path);
}

common::Result<QString> alphabetOfSetting(const std::optional<QByteArray> &read, const QString &path)
{
    if (!read)
        return common::Failure{0, QStringLiteral("The coder alphabet file %1 cannot be read").arg(path)};
    QByteArray bytes = *read;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    const QString alphabet = QString::fromUtf8(bytes);
    if (alphabet.toUtf8() != bytes)
        return common::Failure{0, QStringLiteral("The coder alphabet file %1 is not valid UTF-8").arg(path)};
    const QString problem = alphabetProblem(alphabet);
    if (!problem.isEmpty())
        return common::Failure{
            0, QStringLiteral("The coder alphabet file %1 does not hold a valid alphabet: %2").arg(path, problem)};
    return alphabet;
}

const CoderAlphabet &coderAlphabet()
{
    std::lock_guard lock(alphabetMutex());
    auto &slot = alphabetSlot();
    // The lookup runs under the lock, so threads arriving together read the settings once and
    // share one object.
    if (!slot)
        slot = std::make_unique<CoderAlphabet>(settingsAlphabet());
    return *slot;
}

void setCoderAlphabet(const QString &alphabet)
{
    std::lock_guard lock(alphabetMutex());
    // The string is not validated here. Even an empty one fills the slot, which stops the settings
    // lookup and leaves texts unchanged.
    alphabetSlot() = std::make_unique<CoderAlphabet>(alphabet);
}

void resetCoderAlphabet()
{
    std::lock_guard lock(alphabetMutex());
    alphabetSlot().reset();
}

QString DecodeText(const QString &text) { return coderAlphabet().decode(text); }

QString EncodeText(const QString &text) { return coderAlphabet().encode(text); }

}  // namespace orbita::items
