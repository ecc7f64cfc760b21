/*
 * Ties the window models to the real display. useQtScreen fills the process-wide ScreenInfo in
 * twips and installs the Qt font metrics, which read that same ScreenInfo to turn measured pixels
 * back into twips. The rest talks to the X server over Qt's own xcb connection: one function
 * writes a window's caption-button hints, another finds out whether a window manager is alive.
 * Both return early when the platform is not xcb or there is no connection.
 */
#include "forms/qt/qt_screen.h"

#include "forms/qt/convert.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace orbita::forms::qt {

QSizeF QtTextMetrics::measure(const QString &text, const Font &font, double wrapWidth) const
{
    const ScreenInfo &s = screen();
    const QFontMetricsF fm(toQFont(font));
    const QString shown = displayText(text);
    QRectF r;
    if (wrapWidth > 0) {
        // At 96 dpi a pixel is 1440 / 96 = 15 twips, so a wrapWidth of 3000 twips wraps at 200
        // pixels. The height of 1e6 only leaves room for as many lines as the text needs.
        const double wrapPx = wrapWidth / s.twipsPerPixelX();
        r = fm.boundingRect(QRectF(0, 0, wrapPx, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
    } else {
        r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, shown);
    }
    // An empty text has no height of its own; the font's height keeps it one line high.
    const double h = std::max(r.height(), fm.height());
    return {r.width() * s.twipsPerPixelX(), h * s.twipsPerPixelY()};
}

void useQtScreen()
{
    // Static, so that the pointer given to install stays valid after this function returns.
    static const QtTextMetrics metrics;
    // Without a primary screen the ScreenInfo stays as it was, but the metrics are installed all
    // the same.
    if (const QScreen *scr = QGuiApplication::primaryScreen()) {
        ScreenInfo info;
        info.dpiX = scr->logicalDotsPerInchX();
        info.dpiY = scr->logicalDotsPerInchY();
        info.width = pixelsToTwips(scr->geometry().width(), info.dpiX);
        info.height = pixelsToTwips(scr->geometry().height(), info.dpiY);
        setScreen(info);
    }
    TextMetrics::install(&metrics);
}

namespace {

// The window a property of window names (XCB_NONE when none).
xcb_window_t windowProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t atom)
{
    // The length counts 4-byte units, so 1 asks for a single window id; the 0 after the connection
    // keeps the property in place.
    const auto cookie = xcb_get_property(c, 0, window, atom, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    xcb_window_t named = XCB_NONE;
    // A property that is not set still gets a reply, with no type and no value, so type, format
    // and length are checked before the value is read.
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        named = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
    // The caller owns an xcb reply and frees it; free accepts the null of a failed request.
    free(reply);
    return named;
}

}  // namespace

namespace {

xcb_atom_t atomOf(xcb_connection_t *c, const char *name)
{
    // The 0 lets the server create an unknown atom, so XCB_NONE here means that the request
    // failed.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    free(reply);
    return atom;
}

}  // namespace

void askForCaptionButtons(QWidget *window, const CaptionButtons &buttons)
{
    // The handle is null until the native window exists. Testing it first also keeps winId() below
    // from creating that window early.
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const xcb_atom_t hints = atomOf(c, "_MOTIF_WM_HINTS");
    if (hints == XCB_NONE)
        return;
    // Motif's flags, functions and decorations.
    enum : uint32_t { HintFunctions = 1, HintDecorations = 2 };
    enum : uint32_t { FuncResize = 2, FuncMove = 4, FuncMinimize = 8, FuncMaximize = 16, FuncClose = 32 };
    enum : uint32_t { DecorBorder = 2, DecorResize = 4, DecorTitle = 8, DecorMenu = 16, DecorMinimize = 32, DecorMaximize = 64 };
    // Moving, border and title are granted whatever the buttons. Close and minimize together give
    // functions 4 + 32 + 8 = 44 and decorations 2 + 8 + 16 + 32 = 58. Motif's bit 1 ("all") stays
    // out, as it would turn the other bits into exceptions.
    uint32_t functions = FuncMove, decorations = DecorBorder | DecorTitle;
    if (buttons.resize) {
        functions |= FuncResize;
        decorations |= DecorResize;
    }
    if (buttons.close) {
        functions |= FuncClose;
        decorations |= DecorMenu;
    }
    if (buttons.minimize) {
        functions |= FuncMinimize;
        decorations |= DecorMinimize;
    }
    if (buttons.maximize) {
        functions |= FuncMaximize;
        decorations |= DecorMaximize;
    }
    // The first word says which of the others count: 1 + 2 = 3, functions and decorations. The
    // last two are not flagged and stay 0.
    const uint32_t values[5] = {HintFunctions | HintDecorations, functions, decorations, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), hints, hints, 32, 5, values);
    // xcb buffers its requests; without the flush the hints could wait there.
    xcb_flush(c);
}

bool windowManagerFramesWindows()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return true;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks only for an atom that already exists, and sizeof - 1 leaves out the ending zero.
    // XCB_NONE then means that no client has used the name on this server, so no window manager
    // has announced itself.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return true;
    const xcb_atom_t check = atom->atom;
    free(atom);
    if (check == XCB_NONE)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The window manager names a window of its own, which names itself
    // again; a name left behind by one that has gone names nothing.
    const xcb_window_t child = windowProperty(c, screen->root, check);
    // For a window that is gone the second query fails, windowProperty gives XCB_NONE, and the
    // comparison is false.
    return child != XCB_NONE && windowProperty(c, child, check) == child;
}

}  // namespace orbita::forms::qt
