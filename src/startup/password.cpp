/*
 * Checks a typed password against a stored text that is either a PBKDF2 hash or plain text.
 * parseHash decides which: if it yields a hash, the typed password is run through pbkdf2 with the
 * stored salt and iterations and the keys are compared, otherwise the texts themselves are.
 * makePasswordHash builds its text from the same prefix, separators and limits, so a change of
 * format has to be made on both sides.
 */
#include "startup/password.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace orbita::startup {
namespace {

constexpr int SaltBytes = 16;
constexpr int MinHashBytes = 16;

struct PasswordHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<QByteArray> strictBase64(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Aborting on errors matters: by default Qt skips invalid characters, and a damaged salt or
    // hash would still decode to something.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

std::optional<PasswordHash> parseHash(const QString &stored)
{
    if (!stored.startsWith(QLatin1String(PasswordHashPrefix)))
        return std::nullopt;
    // sizeof counts the terminating zero, so 15 - 1 = 14 characters of prefix are cut off.
    const QStringList parts = stored.mid(qsizetype(sizeof(PasswordHashPrefix) - 1)).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return std::nullopt;
    const QString &iterations = parts[0];
    // At most 8 digits keeps toInt from overflowing (99999999 fits an int); the exact upper limit
    // is checked below. isDigit also accepts digits of other scripts, hence the test for codes
    // below 128.
    if (iterations.isEmpty() || iterations.size() > 8
        || !std::all_of(iterations.begin(), iterations.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    PasswordHash h;
    h.iterations = iterations.toInt();
    const auto salt = strictBase64(parts[1]);
    const auto hash = strictBase64(parts[2]);
    if (h.iterations < 1 || h.iterations > MaxHashIterations || !salt || !hash || hash->size() < MinHashBytes)
        return std::nullopt;
    h.salt = *salt;
    h.hash = *hash;
    return h;
}

QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray key(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return key;
}

// Exact comparison whose time depends on the lengths only, not on where the
// texts differ.
bool equalInConstantTime(const QString &a, const QString &b)
{
    const qsizetype n = std::max(a.size(), b.size());
    // Unequal lengths count as a difference from the start. The shorter text is padded with zeros
    // in the loop, so without this a text followed by U+0000 would equal the same text without it.
    volatile unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned ca = i < a.size() ? a[i].unicode() : 0u;
        const unsigned cb = i < b.size() ? b[i].unicode() : 0u;
        difference = difference | (ca ^ cb);
    }
    return difference == 0;
}

}  // namespace

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

bool isPasswordHash(const QString &stored)
{
    return parseHash(stored).has_value();
}

bool passwordMatches(const QString &typed, const QString &stored)
{
    const QString given = trimBlanks(typed);
    if (const auto h = parseHash(stored)) {
        // The key is derived at the stored hash's length, so the comparison below reads the same
        // number of bytes from both.
        const QByteArray key = pbkdf2(given.toUtf8(), h->salt, h->iterations, int(h->hash.size()));
        return CRYPTO_memcmp(key.constData(), h->hash.constData(), size_t(key.size())) == 0;
    }
    return equalInConstantTime(given, stored);
}

QString makePasswordHash(const QString &password, int iterations)
{
    // Outside this range parseHash would refuse the result, and it would be compared as a plain
    // password.
    iterations = std::clamp(iterations, 1, MaxHashIterations);
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1)
        throw std::runtime_error("no random bytes for the salt");
    const QByteArray hash = pbkdf2(trimBlanks(password).toUtf8(), salt, iterations, 32);
    // Base64 has no "$", so splitting the text after the prefix gives exactly three parts. With
    // 600000 iterations the whole text is 14 + 6 + 1 + 24 + 1 + 44 = 90 characters long.
    return QLatin1String(PasswordHashPrefix) + QString::number(iterations) + QLatin1Char('$')
           + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

}  // namespace orbita::startup
