#pragma once
// The password check of the journal's entries.
//
// The typed password is trimmed of leading and trailing blanks; the stored
// one is taken as it is, so a stored password with a trailing blank can never
// be matched. The comparison is exact (case-sensitive) and takes the same
// time wherever the texts differ.
//
// A stored password may instead be a salted hash, so that the journal need
// not hold passwords in plain text:
//
//     pbkdf2-sha256$<iterations>$<salt>$<hash>
//
// with PBKDF2-HMAC-SHA256 over the UTF-8 bytes of the (trimmed) password,
// <iterations> in decimal (1 to 10,000,000), <salt> and <hash> in standard
// Base64 (the hash at least 16 bytes; its length is the derived key's). A
// stored text that does not have exactly this form is a plain password.
// orbita-passwd makes such a hash.

#include <QString>

namespace orbita::startup {

inline constexpr char PasswordHashPrefix[] = "pbkdf2-sha256$";
// Iterations of a new hash.
constexpr int DefaultHashIterations = 600000;
constexpr int MaxHashIterations = 10000000;

// The text without leading and trailing blanks (other white space stays).
QString trimBlanks(const QString &text);

// Whether the typed password opens an entry with the stored one.
bool passwordMatches(const QString &typed, const QString &stored);

// Whether a stored text is a well-formed password hash.
bool isPasswordHash(const QString &stored);

// A new hash of a password with a random 16-byte salt. The password is
// trimmed of blanks first, as typed passwords are. Iterations below 1 or
// above MaxHashIterations are brought into that range.
QString makePasswordHash(const QString &password, int iterations = DefaultHashIterations);

}  // namespace orbita::startup
