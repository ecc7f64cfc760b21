#include "forms/qt/convert.h"

#include "forms/screen.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace orbita::forms::qt {

namespace {
// The largest font size a window accepts, in points.
constexpr double MaxFontPoints = 2048;
}  // namespace

int twipsToPixels(double twips, double dpi)
{
    return int(std::lround(twips * dpi / TwipsPerInch));
}

double pixelsToTwips(double pixels, double dpi)
{
    return pixels * TwipsPerInch / dpi;
}

QRect twipsToPixels(double left, double top, double width, double height, double dpiX, double dpiY)
{
    const int x1 = twipsToPixels(left, dpiX);
    const int y1 = twipsToPixels(top, dpiY);
    const int x2 = twipsToPixels(left + width, dpiX);
    const int y2 = twipsToPixels(top + height, dpiY);
    return QRect(x1, y1, std::max(x2 - x1, 0), std::max(y2 - y1, 0));
}

QColor toQColor(Color c, const QPalette &p)
{
    if (!isSystemColor(c)) {
        // A number above &H00FFFFFF (a bank's option out of range) is taken
        // as the largest colour rather than as its low bytes.
        if (c > 0xFFFFFFu)
            return QColor(255, 255, 255);
        return QColor(redOf(c), greenOf(c), blueOf(c));
    }
    switch (c & 0xFF) {
    case 0x00: return p.color(QPalette::Mid);              // scroll bars
    case 0x01: return p.color(QPalette::Window);           // desktop
    case 0x02: return p.color(QPalette::Highlight);        // active title bar
    case 0x03: return p.color(QPalette::Mid);              // inactive title bar
    case 0x04: return p.color(QPalette::Window);           // menu bar
    case 0x05: return p.color(QPalette::Base);             // window background
    case 0x06: return p.color(QPalette::Shadow);           // window frame
    case 0x07: return p.color(QPalette::WindowText);       // menu text
    case 0x08: return p.color(QPalette::Text);             // window text
    case 0x09: return p.color(QPalette::HighlightedText);  // title bar text
    case 0x0A: return p.color(QPalette::Mid);              // active border
    case 0x0B: return p.color(QPalette::Mid);              // inactive border
    case 0x0C: return p.color(QPalette::Dark);             // application workspace
    case 0x0D: return p.color(QPalette::Highlight);
    case 0x0E: return p.color(QPalette::HighlightedText);
    case 0x0F: return p.color(QPalette::Button);           // button face
    case 0x10: return p.color(QPalette::Dark);             // button shadow
    case 0x11: return p.color(QPalette::Disabled, QPalette::Text);  // grey text
    case 0x12: return p.color(QPalette::ButtonText);
    case 0x13: return p.color(QPalette::Disabled, QPalette::WindowText);  // inactive title text
    case 0x14: return p.color(QPalette::Light);            // 3D highlight
    case 0x15: return p.color(QPalette::Shadow);           // 3D dark shadow
    case 0x16: return p.color(QPalette::Midlight);         // 3D light
    case 0x17: return p.color(QPalette::ToolTipText);
    case 0x18: return p.color(QPalette::ToolTipBase);
    default: return p.color(QPalette::Window);
    }
}

QColor toQColor(Color c)
{
    return toQColor(c, QGuiApplication::palette());
}

Color fromQColor(const QColor &c)
{
    const QColor rgbColor = c.toRgb();
    return rgb(rgbColor.red(), rgbColor.green(), rgbColor.blue());
}

namespace {

double relativeLuminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgbColor = c.toRgb();
    return 0.2126 * channel(rgbColor.redF()) + 0.7152 * channel(rgbColor.greenF()) +
           0.0722 * channel(rgbColor.blueF());
}

}  // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor contrastingInk(const QColor &back)
{
    const QColor black(0, 0, 0), white(255, 255, 255);
    return contrastRatio(black, back) >= contrastRatio(white, back) ? black : white;
}

QColor disabledInkOn(const QColor &grey, const QColor &back)
{
    // A little above the least: a style's face is lighter or darker than
    // the colour it is given, and antialiasing thins the letters.
    constexpr double wanted = DisabledContrast + 0.6;
    const QColor toward = contrastingInk(back);
    const QColor from = grey.toRgb();
    QColor ink = from;
    for (int step = 1; step <= 20 && contrastRatio(ink, back) < wanted; ++step) {
        const double t = step / 20.0;
        ink = QColor::fromRgbF(float(from.redF() + (toward.redF() - from.redF()) * t),
                               float(from.greenF() + (toward.greenF() - from.greenF()) * t),
                               float(from.blueF() + (toward.blueF() - from.blueF()) * t));
    }
    return ink;
}

QColor readableOn(const QColor &fore, const QColor &back)
{
    return contrastRatio(fore, back) >= ReadableContrast ? fore : contrastingInk(back);
}

QFont toQFont(const Font &f)
{
    static const bool substituted = [] {
        // The windows' own fonts, by their metric-compatible free ones.
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif")});
        QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono")});
        return true;
    }();
    (void)substituted;
    // A name that no installed font has falls back to Qt's choice; a size
    // outside what a window could set is held to its range.
    QFont q(f.name.trimmed().isEmpty() ? QStringLiteral("MS Sans Serif") : f.name);
    q.setPointSizeF(f.size > 0 ? std::min(f.size, MaxFontPoints) : 8.25);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikethrough);
    return q;
}

namespace {

// The keys the windows know, each with its Qt key, its windows key code and
// the character it types whatever text its key event carries (0: its text
// decides). A row of count keys stands for a run of keys whose Qt keys and
// codes both follow on. Of two rows with one code, the first gives the Qt
// key that code is sent as.
struct KeyRow {
    int qtKey;
    int code;
    int count;
    char16_t typed;
};
constexpr KeyRow KeyTable[] = {
    {Qt::Key_A, 'A', 26, 0},
    {Qt::Key_0, '0', 10, 0},
    {Qt::Key_F1, keys::F1, 12, 0},
    {Qt::Key_Return, keys::Return, 1, 13},
    {Qt::Key_Enter, keys::Return, 1, 13},
    {Qt::Key_Escape, keys::Escape, 1, 27},
    {Qt::Key_Tab, keys::Tab, 1, 0},
    {Qt::Key_Backtab, keys::Tab, 1, 0},
    {Qt::Key_Backspace, keys::Back, 1, 8},
    {Qt::Key_Space, keys::Space, 1, 0},
    {Qt::Key_PageUp, keys::PageUp, 1, 0},
    {Qt::Key_PageDown, keys::PageDown, 1, 0},
    {Qt::Key_End, keys::End, 1, 0},
    {Qt::Key_Home, keys::Home, 1, 0},
    {Qt::Key_Left, keys::Left, 1, 0},
    {Qt::Key_Up, keys::Up, 1, 0},
    {Qt::Key_Right, keys::Right, 1, 0},
    {Qt::Key_Down, keys::Down, 1, 0},
    {Qt::Key_Insert, keys::Insert, 1, 0},
    {Qt::Key_Delete, keys::Delete, 1, 0},
    {Qt::Key_Shift, keys::Shift, 1, 0},
    {Qt::Key_Control, keys::Control, 1, 0},
    {Qt::Key_Alt, keys::Alt, 1, 0},
};

const KeyRow *rowOfQtKey(int qtKey)
{
    for (const KeyRow &r : KeyTable) {
        if (qtKey >= r.qtKey && qtKey < r.qtKey + r.count)
            return &r;
    }
    return nullptr;
}

}  // namespace

int keyCodeOf(int qtKey)
{
    const KeyRow *r = rowOfQtKey(qtKey);
    return r ? r->code + (qtKey - r->qtKey) : 0;
}

int qtKeyOf(int keyCode, int shiftMask)
{
    if (keyCode == keys::Tab && shiftMask & shift::Shift)
        return Qt::Key_Backtab;
    for (const KeyRow &r : KeyTable) {
        if (keyCode >= r.code && keyCode < r.code + r.count)
            return r.qtKey + (keyCode - r.code);
    }
    return Qt::Key_unknown;
}

int typedCharOf(int qtKey)
{
    const KeyRow *r = rowOfQtKey(qtKey);
    return r ? r->typed : 0;
}

int shiftMaskOf(Qt::KeyboardModifiers m)
{
    int mask = shift::None;
    if (m & Qt::ShiftModifier)
        mask |= shift::Shift;
    if (m & Qt::ControlModifier)
        mask |= shift::Ctrl;
    if (m & Qt::AltModifier)
        mask |= shift::Alt;
    return mask;
}

int mouseButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return mouse::Right;
    case Qt::MiddleButton: return mouse::Middle;
    default: return mouse::Left;
    }
}

bool cursorFor(int p, QCursor *cursor)
{
    Qt::CursorShape shape;
    switch (p) {
    case pointer::Arrow: shape = Qt::ArrowCursor; break;
    case pointer::Cross: shape = Qt::CrossCursor; break;
    case pointer::IBeam: shape = Qt::IBeamCursor; break;
    case pointer::Hourglass: shape = Qt::WaitCursor; break;
    case pointer::NoDrop: shape = Qt::ForbiddenCursor; break;
    case pointer::ArrowHourglass: shape = Qt::BusyCursor; break;
    case pointer::ArrowQuestion: shape = Qt::WhatsThisCursor; break;
    case pointer::SizeAll: shape = Qt::SizeAllCursor; break;
    case pointer::Hand: shape = Qt::PointingHandCursor; break;
    case 5: shape = Qt::SizeAllCursor; break;
    case 6: shape = Qt::SizeBDiagCursor; break;
    case 7: shape = Qt::SizeVerCursor; break;
    case 8: shape = Qt::SizeFDiagCursor; break;
    case 9: shape = Qt::SizeHorCursor; break;
    case 10: shape = Qt::UpArrowCursor; break;
    default: return false;
    }
    *cursor = QCursor(shape);
    return true;
}

QString displayText(const QString &s)
{
    if (!s.contains(QLatin1Char('\r')))
        return s;
    QString t = s;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QString withoutMnemonics(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&') && i + 1 < s.size())
            ++i;
        out.append(s[i]);
    }
    return out;
}

}  // namespace orbita::forms::qt
