#pragma once
// Small value types of the forms layer: colours in the &H00BBGGRR form,
// fonts, key codes and shift masks, mouse buttons, control addresses and the
// layer's error.

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace orbita::forms {

// The most characters a window caption, a tool tip or a tree node holds. The
// names shown there come from the databases and may be of any length; a
// window system refuses a caption of millions of characters outright.
inline constexpr qsizetype MaxShownTextLength = 1000;

// The text cut to MaxShownTextLength characters, ending in "…" when cut
// (never between the halves of a surrogate pair).
inline QString cappedText(const QString &text)
{
    if (text.size() <= MaxShownTextLength)
        return text;
    qsizetype keep = MaxShownTextLength - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

// A colour as the windows store it: &H00BBGGRR (red in the low byte), or a
// system colour &H800000nn (nn = the index of a Windows system colour) that
// the renderer takes from the desktop's palette.
using Color = std::uint32_t;

constexpr Color rgb(int r, int g, int b)
{
    return Color(r & 0xFF) | (Color(g & 0xFF) << 8) | (Color(b & 0xFF) << 16);
}
constexpr int redOf(Color c) { return int(c & 0xFF); }
constexpr int greenOf(Color c) { return int((c >> 8) & 0xFF); }
constexpr int blueOf(Color c) { return int((c >> 16) & 0xFF); }
constexpr bool isSystemColor(Color c) { return (c & 0xFF000000u) == 0x80000000u; }

namespace colors {
inline constexpr Color Black = 0x000000;
inline constexpr Color White = 0xFFFFFF;
inline constexpr Color Red = 0x0000FF;
inline constexpr Color Green = 0x00FF00;
inline constexpr Color Blue = 0xFF0000;
inline constexpr Color LightGrey = 0xC0C0C0;
// System colours (their Windows indices).
inline constexpr Color WindowBackground = 0x80000005;
inline constexpr Color WindowText = 0x80000008;
inline constexpr Color Highlight = 0x8000000D;
inline constexpr Color HighlightText = 0x8000000E;
inline constexpr Color ButtonFace = 0x8000000F;
inline constexpr Color ButtonShadow = 0x80000010;
inline constexpr Color GrayText = 0x80000011;
inline constexpr Color ButtonText = 0x80000012;
inline constexpr Color InfoText = 0x80000017;
inline constexpr Color InfoBackground = 0x80000018;
}  // namespace colors

// A font as the windows describe it; the size is in points.
struct Font {
    QString name = QStringLiteral("MS Sans Serif");
    double size = 8.25;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool operator==(const Font &) const = default;
};

// Key codes of key-down and key-up events (the Windows virtual-key codes);
// a letter key has the code of its capital letter, a digit key its digit.
namespace keys {
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Alt = 18;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int F1 = 112;  // F1 .. F12 are 112 .. 123
inline constexpr int F5 = 116;
inline constexpr int F12 = 123;
}  // namespace keys

// Shift masks of key and mouse events.
namespace shift {
inline constexpr int None = 0;
inline constexpr int Shift = 1;
inline constexpr int Ctrl = 2;
inline constexpr int Alt = 4;
}  // namespace shift

// Mouse buttons.
namespace mouse {
inline constexpr int Left = 1;
inline constexpr int Right = 2;
inline constexpr int Middle = 4;
}  // namespace mouse

// Mouse pointers (the values the windows set).
namespace pointer {
inline constexpr int Default = 0;
inline constexpr int Arrow = 1;
inline constexpr int Cross = 2;
inline constexpr int IBeam = 3;
inline constexpr int Hourglass = 11;
inline constexpr int NoDrop = 12;
inline constexpr int ArrowHourglass = 13;
inline constexpr int ArrowQuestion = 14;
inline constexpr int SizeAll = 15;
inline constexpr int Hand = 99;
}  // namespace pointer

// How a key-down came about: a fresh press or the repeat of a key held
// down, and when the key went down, in milliseconds on the clock's elapsed
// line (common::Clock::elapsedMs); unset: as the event arrives. A key
// pressed while a handler was still running arrives after it, with the
// moment it really went down.
struct KeyTiming {
    bool autoRepeat = false;
    std::optional<std::int64_t> pressedMs;
};

// A key-down or key-up event. A handler that sets keyCode to 0 swallows the
// key: later handlers and the control do not see it. A key-down carries
// its timing (KeyTiming, pressedMs filled in).
struct KeyEvent {
    int keyCode = 0;
    int shift = shift::None;
    bool autoRepeat = false;
    std::int64_t pressedMs = 0;
    bool ctrl() const { return shift & shift::Ctrl; }
    bool alt() const { return shift & shift::Alt; }
    bool shiftHeld() const { return shift & shift::Shift; }
};

// A mouse event; x and y are twips inside the control.
struct MouseEvent {
    int button = mouse::Left;
    int shift = shift::None;
    double x = 0;
    double y = 0;
};

// Where a control lives: its name and, for a member of a control array, its
// index (-1 for a control that is no array member). Written "Name" or
// "Name(3)"; names compare without regard to case, as the windows' own
// language does.
struct ControlRef {
    QString name;
    int index = -1;

    ControlRef() = default;
    ControlRef(QString n, int i) : name(std::move(n)), index(i) {}
    // From the written form, "Name" or "Name(3)".
    ControlRef(const QString &text) : ControlRef(parse(text)) {}
    ControlRef(const char *text) : ControlRef(parse(QString::fromUtf8(text))) {}

    // "Name" or "Name(3)"; throws FormsError on anything else.
    static ControlRef parse(const QString &text);
    QString toString() const;
    bool operator==(const ControlRef &o) const;
};

// A failure of the forms layer: an unknown control, a control of another
// kind than asked for, a bad property value.
class FormsError : public std::runtime_error {
public:
    explicit FormsError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString &message() const { return message_; }

private:
    QString message_;
};

}  // namespace orbita::forms
