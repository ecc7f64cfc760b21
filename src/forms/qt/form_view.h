#pragma once
// The one Qt renderer: a FormView turns any window model into real widgets
// and keeps them following the model. Positions and sizes are twips turned
// into pixels at the window's logical resolution (1440 twips an inch);
// colours are &H00BBGGRR; fonts, visibility, enablement, tool tips, mouse
// pointers, the maximised state and the borderless window are applied as
// the model says; a window that may not be moved and covers the whole
// screen is shown full screen without a frame. Clicks, typing, keys, focus, selections and the close box
// are fed to the model's user...() calls, and the widgets are brought up to
// the model after each handler (in place: a widget is recreated only when
// its kind of widget changes, e.g. a text box that becomes multi-line).
// Changes made outside a handler (a timer tick, code between events) are
// rendered on the next turn of the event loop.

#include "forms/form.h"
#include "forms/qt/control_binding.h"
#include "forms/qt/qt_screen.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;

namespace orbita::forms::qt {

// Icons of tree nodes and list items by their names.
using IconProvider = std::function<QIcon(const QString &name)>;
// The theme icon of that name, else the file or resource of that name.
QIcon defaultIcon(const QString &name);

class LiveRegion;

class FormView : public QWidget, private FormObserver, private BindingHost {
    Q_OBJECT
public:
    explicit FormView(Form &form, IconProvider icons = defaultIcon, QWidget *parent = nullptr);
    ~FormView() override;

    // nullptr once the form has been destroyed.
    Form *form() const { return form_; }
    // Shows the window as the model says (normal, maximised); from then on
    // the window is shown and hidden with the model's visibility.
    void present();
    // Brings every widget up to the model now.
    void sync();

    // The widget of a control (nullptr for timers, menus and unknown names).
    QWidget *widgetOf(const ControlRef &ref) const;
    QWidget *widgetOf(const Control &c) const;
    // The action of a menu item.
    QAction *actionOf(const ControlRef &ref) const;
    // The widget in which the form's own controls lie (below the menu bar).
    QWidget *clientArea() const { return client_; }
    QMenuBar *menuBar() const { return menuBar_; }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    // The menus' keys: F10 and Alt alone open the menu bar, an access key
    // typed on the Latin layout opens the menu it stands for on the
    // Cyrillic one. True when the key was taken.
    bool menuKey(QObject *obj, QKeyEvent *ke);
    // The keyboard into the menu bar (its first item chosen), and back to
    // the control it came from.
    void enterMenuBar();
    void leaveMenuBar();
    void closeEvent(QCloseEvent *ev) override;
    void resizeEvent(QResizeEvent *ev) override;

private:
    struct Entry {
        Control *control = nullptr;
        std::unique_ptr<ControlBinding> binding;  // nullptr for timers and menus
        QAction *action = nullptr;                // menus
        QMenu *menu = nullptr;                    // menus with items under them
        std::uint64_t revision = 0;
        bool pressed = false;  // a mouse button went down on it

        QWidget *widget() const { return binding ? binding->widget() : nullptr; }
    };

    // FormObserver
    void formChanged(Form &) override;
    void handlerFinished(Form &) override;
    void formUnloaded(Form &) override;
    void formDestroyed(Form &) override;

    // BindingHost
    void dispatch(const std::function<void()> &userCall) override;
    bool busy() const override { return syncing_ || !form_; }
    void reapply(const Control &c) override;
    void own(QObject *obj, const Control &c) override;
    QIcon iconOf(const QString &name) override;  // asked of the icon provider once
    double dpiX() const override { return logicalDpiX(); }
    QObject *receiver() override { return this; }

    void postSync();
    void rebuildStructure();
    // New widgets for the changed controls whose widget no longer suits them
    // (a text box made multi-line, a frame given a caption).
    void replaceMisfits();
    // Parents, stacking and tab order of the widgets, as the form has them.
    void placeWidgets();
    void rebuildMenus();
    void createWidget(Entry &e);
    void dropWidget(Entry &e);
    void applyForm();
    void applyControl(Entry &e);
    void applyCommon(Entry &e);
    void applyFocus();
    // Before the controls are brought up to the model: the focus goes
    // straight to the control the model gives it, so that it passes no
    // other on its way (a focused button being disabled would hand it to
    // the next one in the tab order, and a screen reader would say so).
    void focusFirst();
    void placeChrome();
    // Draws a frame of the window's own where no window manager draws one.
    void followFrame();
    // Asks the window manager for the caption buttons the model gives.
    void followCaptionButtons();
    // Tells the model the client area's real size when it differs from the model's.
    void followClientSize();
    int menuBarHeight() const;
    Qt::WindowFlags flagsOf() const;
    // A window that may not be moved and covers the screen is shown full
    // screen, frameless.
    bool coversScreen() const;
    QRect screenRect() const;
    Entry *entryOf(QObject *obj);
    const Entry *entryFor(const Control &c) const;
    double dpiY() const { return logicalDpiY(); }

    Form *form_;
    IconProvider icons_;
    QHash<QString, QIcon> iconCache_;
    QWidget *client_;
    QMenuBar *menuBar_ = nullptr;
    // Where the form's announcements are said to a screen reader.
    LiveRegion *liveRegion_ = nullptr;
    QWidget *ownFrame_ = nullptr;  // see followFrame
    QPointer<QWidget> focusBeforeMenu_;  // see enterMenuBar
    bool altAlone_ = false;              // Alt is down, no other key since
    std::optional<CaptionButtons> askedButtons_;  // see followCaptionButtons
    WId askedFor_ = 0;
    std::unordered_map<std::uint64_t, Entry> entries_;
    QHash<QObject *, std::uint64_t> owners_;
    std::uint64_t syncedStructure_ = 0;
    std::uint64_t syncedOwn_ = 0;
    bool syncing_ = false;
    bool syncPosted_ = false;
    bool presented_ = false;
    bool formPressed_ = false;
    // Times a modal window has blocked this one (a key's handler that opened
    // a window has had its answer: the key goes no further).
    int timesBlocked_ = 0;
};

}  // namespace orbita::forms::qt
