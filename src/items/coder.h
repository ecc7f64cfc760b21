#pragma once
// The coder of coded item banks (module ORV_Koder).
//
// A coded bank stores each character of its short text columns moved forward
// along the coder alphabet by its own 1-based position in the text; decoding
// moves it back by the same amount, cyclically. Characters outside the
// alphabet stay as they are, but still count as positions.
//
// The alphabet must be the one of the tool that wrote the banks. The station
// has a built-in default of 152 characters; a settings file `coder.alphabet`
// (UTF-8, one line), one of the station's settings (db::StationSettings),
// replaces it when it holds a valid alphabet.

#include "common/result.h"

#include <QHash>
#include <QByteArray>
#include <QString>

#include <optional>

namespace orbita::items {

// The number of characters a coder alphabet has.
constexpr int CoderAlphabetLength = 152;

// The settings file that replaces the built-in alphabet.
inline constexpr char CoderAlphabetFileName[] = "coder.alphabet";

// One coder alphabet with its character index.
class CoderAlphabet {
public:
    // Takes an alphabet that passes alphabetProblem(); a string that does not
    // is still accepted for the characters it has (later duplicates are
    // ignored), so that callers decide themselves what to do with bad settings.
    explicit CoderAlphabet(const QString &alphabet);

    const QString &text() const { return text_; }
    int size() const { return static_cast<int>(text_.size()); }
    // 1-based position of the character in the alphabet, 0 when it is not in it.
    int position(QChar c) const { return index_.value(c.unicode(), 0); }

    QString decode(const QString &text) const;
    QString encode(const QString &text) const;

private:
    QString shift(const QString &text, int direction) const;

    QString text_;
    QHash<char16_t, int> index_;
};

// The built-in alphabet: Latin and Russian letters in both cases, digits,
// the blank, punctuation and symbols; 152 distinct characters.
QString defaultCoderAlphabet();

// Why a string cannot serve as coder alphabet, or an empty string when it can:
// exactly 152 distinct characters, no control characters, no characters
// outside the Basic Multilingual Plane.
QString alphabetProblem(const QString &alphabet);

// Reads an alphabet settings file: its first line, without the line break
// (a UTF-8 byte-order mark is skipped). Fails, saying why, when the file
// cannot be read or does not hold a valid alphabet.
common::Result<QString> readAlphabetFile(const QString &path);
// The same for the contents of such a file, read from `path` (nothing: it
// could not be read).
common::Result<QString> alphabetOfSetting(const std::optional<QByteArray> &contents, const QString &path);

// The alphabet in use: the settings file's when there is a valid one, else
// the built-in one. Looked up once; an invalid settings file is logged in
// orbita.settings and the built-in alphabet is used. The reference stays
// valid until the alphabet is replaced or reset.
const CoderAlphabet &coderAlphabet();
// Replaces the alphabet in use (tests, and tools that pick their own file).
void setCoderAlphabet(const QString &alphabet);
// Forgets the alphabet in use, so that the next use looks up the settings again.
void resetCoderAlphabet();

// Decodes a text of a coded bank with the alphabet in use: the character at
// position i moves back i places along the alphabet, cyclically.
QString DecodeText(const QString &text);
// The inverse of DecodeText: the character at position i moves forward i places.
QString EncodeText(const QString &text);

}  // namespace orbita::items
