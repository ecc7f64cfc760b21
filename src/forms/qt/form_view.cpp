#include "forms/qt/form_view.h"

#include "common/clock.h"
#include "forms/keyboard_layout.h"
#include "forms/qt/announcer.h"
#include "forms/qt/accessibility.h"
#include "forms/qt/convert.h"
#include "forms/qt/key_press_times.h"
#include "forms/qt/painted.h"
#include "forms/qt/password_guard.h"
#include "forms/qt/qt_screen.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <exception>
#include <utility>

namespace orbita::forms::qt {

// The icon provider used when the view is given none: the name is tried in the icon theme first,
// then as a file path. An empty or unknown name gives a null icon.
QIcon defaultIcon(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull())
        return themed;
    if (QFile::exists(name))
        return QIcon(name);
    return {};
}

namespace {

// The window system's key stamps on our clock, one mapping for every window.
KeyTiming keyTimingOf(const QKeyEvent &ke)
{
    static KeyPressTimes times;
    KeyTiming timing;
    timing.autoRepeat = ke.isAutoRepeat();
    timing.pressedMs = times.pressedAt(ke.timestamp(), common::Clock::current().elapsedMs());
    return timing;
}

// A widget that paints from its control stops reading it.
void detachPainted(QWidget *w)
{
    if (auto *p = dynamic_cast<PaintedWidget *>(w))
        p->detach();
    else if (auto *l = dynamic_cast<LabelWidget *>(w))
        l->detach();
}

// The paste entry of an edit's standard context menu: its text (before the
// shortcut) is the edits' own, translated, "&Paste".
bool isPasteEntry(const QAction *a)
{
    // Menu texts carry the shortcut after a tab, so "&Paste\tCtrl+V" is compared as "&Paste". The
    // two kinds of edit translate the entry in different contexts, hence two comparisons.
    const QString text = a->text().section(QLatin1Char('\t'), 0, 0);
    return text == QCoreApplication::translate("QLineEdit", "&Paste") ||
           text == QCoreApplication::translate("QWidgetTextControl", "&Paste");
}

// The edit's own context menu less its paste entry.
void showMenuWithoutPaste(QWidget *edit, const QPoint &globalPos)
{
    QMenu *menu = nullptr;
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        menu = line->createStandardContextMenu();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
        menu = plain->createStandardContextMenu();
    if (!menu)
        return;
    // actions() returns a copy of the list, so entries can be removed from the menu while looping.
    for (QAction *a : menu->actions()) {
        if (isPasteEntry(a))
            menu->removeAction(a);
    }
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// The frame of a bordered window that no window manager frames: a line
// around the window's edge, over its controls and passing every click on.
class OwnFrame final : public QWidget {
public:
    explicit OwnFrame(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("ownFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int w = std::max(1, int(std::lround(logicalDpiX() / 96.0)));
        p.setPen(QPen(QColor(64, 64, 64), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
    }
};

}  // namespace

FormView::FormView(Form &form, IconProvider icons, QWidget *parent)
    : QWidget(parent, Qt::Window), form_(&form), icons_(icons ? std::move(icons) : IconProvider(defaultIcon)),
      client_(new QWidget(this))
{
    installAccessibility();
    // Installed after installAccessibility(): Qt asks the last factory first,
    // and the announcer's alert role must win for message boxes.
    installAnnouncer();
    installPasswordGuard();
    liveRegion_ = new LiveRegion(this);
    liveRegion_->startAfter(form.lastAnnouncement());
    setObjectName(form.name());
    client_->setObjectName(QStringLiteral("client"));
    installEventFilter(this);
    client_->installEventFilter(this);
    form.addObserver(this);
    sync();
}

FormView::~FormView()
{
    if (form_)
        form_->removeObserver(this);
    // The child widgets are deleted by QWidget's destructor, which runs after this one, so they
    // must let go of their controls first. Entries without a widget pass nullptr, which the casts
    // in detachPainted() turn into no action.
    for (auto &[id, e] : entries_) {
        detachPainted(e.widget());
    }
}

// --- observing the model ---------------------------------------------------------

void FormView::formChanged(Form &)
{
    postSync();
}

void FormView::handlerFinished(Form &)
{
    // Syncs at once instead of queueing, so the result of a handler is on screen when it ends. A
    // sync still queued from formChanged() then finds the revisions equal and reapplies no
    // control.
    sync();
}

void FormView::formUnloaded(Form &)
{
    postSync();
    hide();
}

void FormView::formDestroyed(Form &)
{
    // The model is going away while the view lives on: form_ and the entries' control pointers are
    // cleared so that later events, queued syncs and lookups find nothing to follow. The widgets
    // themselves stay, hidden, until the view is deleted.
    form_ = nullptr;
    for (auto &[id, e] : entries_) {
        e.control = nullptr;
        detachPainted(e.widget());
    }
    hide();
}

void FormView::postSync()
{
    // Many changes in one handler lead to one queued sync. Changes reported during a sync are not
    // queued either.
    if (syncPosted_ || syncing_)
        return;
    syncPosted_ = true;
    // With this as the context object, Qt drops the queued call if the view is deleted before it
    // runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before sync(), so that a sync that throws does not block later ones from
            // being queued.
            syncPosted_ = false;
            sync();
        },
        Qt::QueuedConnection);
}

void FormView::reapply(const Control &c)
{
    const auto it = entries_.find(c.id());
    if (it == entries_.end() || !form_)
        return;
    // Revision 0 marks the entry as not applied, which makes sync() bring this control up to date
    // although the model's revision has not moved.
    it->second.revision = 0;
    sync();
}

void FormView::dispatch(const std::function<void()> &userCall)
{
    // A signal that a widget sends because sync() changed it ends here; without this test it would
    // come back to the model as user input.
    if (syncing_ || !form_)
        return;
    try {
        userCall();
    } catch (const std::exception &ex) {
        // Nothing above the event loop could take the failure; report it
        // and keep the window running.
        qCritical("%s: %s", qPrintable(form_ ? form_->name() : QStringLiteral("form")), ex.what());
    }
    // Runs after a failed call too, since the call may have changed part of the model before it
    // threw. If the call destroyed the form, sync() returns at once.
    sync();
}

// --- structure ---------------------------------------------------------------------

void FormView::own(QObject *obj, const Control &c)
{
    // The control's id is stored, not a pointer to its entry, so entryOf() gets nullptr instead of
    // a dangling pointer once the entry has been erased.
    owners_.insert(obj, c.id());
    obj->installEventFilter(this);
}

void FormView::createWidget(Entry &e)
{
    // e.control must be set before this call. The widget starts out in client_, and placeWidgets()
    // moves it into its container afterwards. The binding stays null for controls that have no
    // widget.
    Control &c = *e.control;
    e.revision = 0;
    e.binding = bindControl(c, *this, client_);
    if (QWidget *w = e.widget()) {
        w->setObjectName(c.displayName());
        own(w, c);
    }
}

void FormView::dropWidget(Entry &e)
{
    if (QWidget *w = e.widget()) {
        // The widget, its parts and any edit field it took on later.
        const std::uint64_t id = owners_.value(w);
        // From here on, events that still reach the widget before its deferred deletion find no
        // entry, and eventFilter() lets them pass without telling the model.
        owners_.removeIf([id](const auto &owner) { return owner.value() == id; });
        detachPainted(w);
        w->hide();
        // It may be the sender of the signal being handled.
        w->deleteLater();
    }
    e.binding.reset();
}

void FormView::rebuildStructure()
{
    // Drop the widgets of controls that are gone.
    std::unordered_map<std::uint64_t, Control *> present;
    // Controls are matched by id, so one that is still there keeps its entry and, if the binding
    // still fits, its widget with the state Qt holds in it.
    for (Control *c : form_->controls())
        present.emplace(c->id(), c);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!present.count(it->first)) {
            dropWidget(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    // New controls, and widgets whose kind of widget changed.
    for (Control *c : form_->controls()) {
        auto [it, added] = entries_.try_emplace(c->id());
        Entry &e = it->second;
        e.control = c;
        if (!added && e.binding && !e.binding->fits(*c))
            dropWidget(e);
        if (!e.binding)
            createWidget(e);
        // Everything is applied again after a structural change: placeWidgets() may give a widget
        // a new parent, which hides it, and rebuildMenus() makes new actions that have no state
        // yet.
        e.revision = 0;
    }
    placeWidgets();
    rebuildMenus();
}

void FormView::replaceMisfits()
{
    // Only the controls that changed can have come to need another widget.
    std::vector<Entry *> misfits;
    // Needs an entry for each control of the form, which sync() ensures by coming here only when
    // the structure revision is unchanged. No entry is added or erased below, so the pointers in
    // misfits stay valid.
    for (Control *c : form_->controls()) {
        Entry &e = entries_.at(c->id());
        if (e.revision != c->revision() && e.binding && !e.binding->fits(*c))
            misfits.push_back(&e);
    }
    if (misfits.empty())
        return;
    for (Entry *e : misfits) {
        dropWidget(*e);
        createWidget(*e);
    }
    // The controls inside a replaced one move into its new widget and are
    // shown there again as the model says.
    for (Control *c : form_->controls()) {
        const Control *box = c->container();
        if (box && std::any_of(misfits.begin(), misfits.end(), [box](const Entry *e) { return e->control == box; }))
            entries_.at(c->id()).revision = 0;
    }
    // Must happen before control returns to the event loop: the old box widget is only scheduled
    // for deletion and would take its child widgets with it if they were still inside.
    placeWidgets();
}

void FormView::placeWidgets()
{
    // Parents, then stacking back to front.
    for (Control *c : form_->controls()) {
        Entry &e = entries_.at(c->id());
        QWidget *w = e.widget();
        if (!w)
            continue;
        // A control whose container has no widget of its own goes straight into the client area.
        QWidget *parent = client_;
        if (c->container()) {
            if (QWidget *box = entries_.at(c->container()->id()).widget())
                parent = box;
        }
        if (w->parentWidget() != parent)
            w->setParent(parent);
    }
    for (Control *c : form_->controls()) {
        // Each raise() puts the widget on top of its siblings, so the last control in the model's
        // order ends up in front.
        if (QWidget *w = entries_.at(c->id()).widget())
            w->raise();
    }
    // Tab order by tab index.
    std::vector<Control *> stops;
    for (Control *c : form_->controls()) {
        if (const ControlBinding *b = entries_.at(c->id()).binding.get(); b && b->tabStop(*c))
            stops.push_back(c);
    }
    // The sort is stable, so controls with equal tab indexes keep the order the model lists them
    // in.
    std::stable_sort(stops.begin(), stops.end(), [](const Control *a, const Control *b) { return a->tabIndex() < b->tabIndex(); });
    // setTabOrder() links one pair at a time; going through the pairs in order makes one chain.
    // Indexes 0, 1, 2 give the links 0 to 1 and 1 to 2.
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(entries_.at(stops[i - 1]->id()).widget(), entries_.at(stops[i]->id()).widget());
}

namespace {

// A menu's text with a mnemonic (Alt and the letter opens it).
QString menuText(const QString &caption)
{
    return withAccessKey(caption);
}


// The character a key press stands for as an access key: its text, or the
// letter of its key code where the text is empty (with Alt held).
QChar accessCharOf(const QKeyEvent *ke)
{
    if (!ke->text().isEmpty() && ke->text().at(0).isPrint())
        return ke->text().at(0);
    if (ke->key() >= Qt::Key_A && ke->key() <= Qt::Key_Z)
        return QChar(char16_t(u'a' + (ke->key() - Qt::Key_A)));
    if (ke->key() > 0xFF && ke->key() < 0x10000)
        return QChar(char16_t(ke->key()));
    return {};
}

// The label that names the control (Label::labelFor), or nullptr.
const Label *namingLabel(const Control &c)
{
    for (const Control *l : c.form().controls()) {
        if (l->kind() == Kind::Label && static_cast<const Label *>(l)->labelFor() == &c)
            return static_cast<const Label *>(l);
    }
    return nullptr;
}

// The caption of the label nearest the control in its row, on its left or
// on its right, in the same container; "" when there is none.
QString labelInRow(const Control &c, bool onTheLeft)
{
    const Control *beside = nullptr;
    for (const Control *l : c.form().controls()) {
        if (l->kind() != Kind::Label || l->container() != c.container())
            continue;
        if (onTheLeft ? l->left() >= c.left() : l->left() <= c.left())
            continue;
        const double middle = l->top() + l->height() / 2;
        if (middle < c.top() || middle > c.top() + c.height())
            continue;
        if (!beside || (onTheLeft ? l->left() > beside->left() : l->left() < beside->left()))
            beside = l;
    }
    return beside ? beside->caption() : QString();
}

// What a screen reader names a control by: the name the model gives it,
// else its caption without the mnemonic mark; a check box or option without
// a caption takes that of the label on its right in the same row (an
// option's text); a box without a caption of its own takes that of the
// label that names it, else of the label on its left in the same row
// ("Пароль:" beside txtPassword).
QString accessibleNameOf(const Control &c, ControlBinding::Naming naming)
{
    if (!c.accessibleName().isEmpty())
        return c.accessibleName().simplified();
    QString caption;
    switch (naming) {
    case ControlBinding::Naming::Caption:
        caption = c.caption();
        if (caption.isEmpty() && (c.kind() == Kind::CheckBox || c.kind() == Kind::OptionButton))
            caption = labelInRow(c, false);
        break;
    case ControlBinding::Naming::LabelBeside:
        if (const Label *named = namingLabel(c))
            caption = named->caption();
        else
            caption = labelInRow(c, true);
        break;
    case ControlBinding::Naming::None:
        break;
    }
    // A button or image that shows only a picture is named by its tool tip.
    if (caption.isEmpty() && (c.kind() == Kind::Button || c.kind() == Kind::Image))
        caption = c.toolTip();
    caption.remove(QLatin1Char('&'));
    return caption.simplified();
}

}  // namespace

void FormView::rebuildMenus()
{
    std::vector<Menu *> menus;
    for (Control *c : form_->controls()) {
        if (c->kind() == Kind::Menu)
            menus.push_back(static_cast<Menu *>(c));
    }
    if (menus.empty()) {
        if (menuBar_) {
            menuBar_->deleteLater();
            menuBar_ = nullptr;
        }
        return;
    }
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
        menuBar_->setNativeMenuBar(false);
        // A disabled menu reads as disabled and still reads.
        QPalette pal = menuBar_->palette();
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            pal.setColor(QPalette::Disabled, role,
                         disabledInkOn(pal.color(QPalette::Disabled, role), pal.color(QPalette::Window)));
        menuBar_->setPalette(pal);
        menuBar_->installEventFilter(this);
        // A command chosen from the bar: the keyboard goes back where it was.
        connect(menuBar_, &QMenuBar::triggered, this, [this] { leaveMenuBar(); });
    }
    menuBar_->clear();
    for (auto &[id, e] : entries_) {
        e.action = nullptr;
        e.menu = nullptr;
    }
    const auto hasChildren = [&](const Menu *m) {
        return std::any_of(menus.begin(), menus.end(), [&](const Menu *x) { return x->parentMenu() == m; });
    };
    const std::function<void(Menu *, QWidget *)> add = [&](Menu *m, QWidget *into) {
        Entry &e = entries_.at(m->id());
        if (hasChildren(m)) {
            auto *sub = new QMenu(menuText(m->caption()), into);
            // Its access keys work on the Latin layout too (menuKey).
            sub->installEventFilter(this);
            e.menu = sub;
            e.action = sub->menuAction();
            if (auto *bar = qobject_cast<QMenuBar *>(into))
                bar->addMenu(sub);
            else
                static_cast<QMenu *>(into)->addMenu(sub);
            for (Menu *child : menus) {
                if (child->parentMenu() == m)
                    add(child, sub);
            }
        } else {
            auto *a = new QAction(menuText(m->caption()), into);
            e.action = a;
            if (m->caption() == QLatin1String("-"))
                a->setSeparator(true);
            into->addAction(a);
            connect(a, &QAction::triggered, this, [this, m] { dispatch([&] { form_->userClick(*m); }); });
        }
        e.revision = 0;
    };
    for (Menu *m : menus) {
        if (!m->parentMenu())
            add(m, menuBar_);
    }
    placeChrome();
}

// --- applying the model --------------------------------------------------------------

void FormView::sync()
{
    if (!form_ || syncing_)
        return;
    syncing_ = true;
    try {
        if (syncedStructure_ != form_->structureRevision()) {
            syncedStructure_ = form_->structureRevision();
            rebuildStructure();
        } else {
            replaceMisfits();
        }
        focusFirst();
        for (Control *c : form_->controls()) {
            Entry &e = entries_.at(c->id());
            if (e.revision != c->revision()) {
                applyControl(e);
                e.revision = c->revision();
            }
        }
        if (syncedOwn_ != form_->ownRevision()) {
            syncedOwn_ = form_->ownRevision();
            applyForm();
        }
        applyFocus();
        // Said once the widgets show what was announced, and only by a window
        // that is shown.
        if (isVisible())
            liveRegion_->follow(*form_);
        else
            liveRegion_->startAfter(form_->lastAnnouncement());
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

QRect FormView::screenRect() const
{
    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    return scr ? scr->geometry() : QRect();
}

bool FormView::coversScreen() const
{
    // A window that may not be moved and lies over the whole screen is
    // shown full screen: no frame or caption bar to drag it by.
    const Form &f = *form_;
    if (f.movable() || f.windowState() != WindowState::Normal)
        return false;
    const QRect scr = screenRect();
    if (scr.isEmpty())
        return false;
    // At 96 dots per inch a pixel is 15 twips, so a form of 15360 by 11520 twips at 0, 0 measures
    // 1024 by 768 pixels and covers a screen of that size. One pixel less in either direction and
    // it does not.
    const QRect outer(QPoint(twipsToPixels(f.left(), dpiX()), twipsToPixels(f.top(), dpiY())),
                      QSize(twipsToPixels(f.width(), dpiX()), twipsToPixels(f.height(), dpiY())));
    return outer.contains(scr);
}

Qt::WindowFlags FormView::flagsOf() const
{
    if (coversScreen())
        return Qt::Window | Qt::FramelessWindowHint;
    Qt::WindowFlags f = Qt::Window;
    switch (form_->borderStyle()) {
    case BorderStyle::None: f |= Qt::FramelessWindowHint; break;
    case BorderStyle::FixedToolWindow:
    case BorderStyle::SizableToolWindow: f = Qt::Tool; break;
    case BorderStyle::FixedSingle:
    case BorderStyle::FixedDialog: f = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint; break;
    case BorderStyle::Sizable: break;
    }
    if (form_->borderStyle() != BorderStyle::None) {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        // A dialog has no minimise or maximise button, whatever its model
        // says, as a fixed dialog border has it.
        const bool dialog = form_->borderStyle() == BorderStyle::FixedDialog ||
                            form_->borderStyle() == BorderStyle::FixedToolWindow ||
                            form_->borderStyle() == BorderStyle::SizableToolWindow;
        if (form_->controlBox()) {
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (form_->minButton() && !dialog)
                f |= Qt::WindowMinimizeButtonHint;
            if (form_->maxButton() && !dialog)
                f |= Qt::WindowMaximizeButtonHint;
        }
    }
    return f;
}

int FormView::menuBarHeight() const
{
    // isHidden() is tested rather than isVisible(): before the window is shown the bar is not
    // visible yet, but its height must already count in the window size worked out by applyForm().
    return menuBar_ && !menuBar_->isHidden() ? menuBar_->sizeHint().height() : 0;
}

void FormView::placeChrome()
{
    const int mh = menuBarHeight();
    if (menuBar_)
        menuBar_->setGeometry(0, 0, width(), mh);
    client_->setGeometry(0, mh, width(), std::max(height() - mh, 0));
    if (ownFrame_) {
        ownFrame_->setGeometry(rect());
        ownFrame_->raise();
    }
}

void FormView::followCaptionButtons()
{
    if (!form_ || form_->borderStyle() == BorderStyle::None || coversScreen())
        return;
    const Qt::WindowFlags f = windowFlags();
    CaptionButtons buttons;
    buttons.close = f.testFlag(Qt::WindowCloseButtonHint);
    buttons.minimize = f.testFlag(Qt::WindowMinimizeButtonHint);
    buttons.maximize = f.testFlag(Qt::WindowMaximizeButtonHint);
    buttons.resize = form_->borderStyle() == BorderStyle::Sizable || form_->borderStyle() == BorderStyle::SizableToolWindow;
    const WId id = winId();
    if (askedButtons_ && *askedButtons_ == buttons && askedFor_ == id)
        return;
    askedButtons_ = buttons;
    askedFor_ = id;
    askForCaptionButtons(this, buttons);
}

void FormView::followFrame()
{
    // A bordered window that is not full screen is framed by the window
    // manager; where none runs, it draws a frame of its own, so that a
    // white dialog stands apart from a white window behind it.
    const bool wanted = form_ && form_->borderStyle() != BorderStyle::None && !coversScreen() &&
                        !windowManagerFramesWindows();
    if (wanted == bool(ownFrame_))
        return;
    if (wanted) {
        ownFrame_ = new OwnFrame(this);
        ownFrame_->show();
        placeChrome();
    } else {
        delete ownFrame_;
        ownFrame_ = nullptr;
    }
}

void FormView::applyForm()
{
    Form &f = *form_;
    setWindowTitle(f.caption());
    if (accessibleName() != f.accessibleName())
        setAccessibleName(f.accessibleName());
    const Qt::WindowFlags flags = flagsOf();
    if (flags != windowFlags()) {
        const bool wasVisible = isVisible();
        setWindowFlags(flags);
        // Qt has asked for its own buttons anew.
        askedButtons_.reset();
        if (wasVisible)
            show();
    }
    QPalette pal = client_->palette();
    pal.setColor(QPalette::Window, toQColor(f.backColor(), QApplication::palette()));
    pal.setColor(QPalette::WindowText, toQColor(f.foreColor(), QApplication::palette()));
    client_->setPalette(pal);
    client_->setAutoFillBackground(true);
    setFont(toQFont(f.font()));
    QCursor cursor;
    if (cursorFor(f.mousePointer(), &cursor))
        setCursor(cursor);
    else
        unsetCursor();
    setEnabled(f.enabled());

    // The client area in pixels; the window manager adds its frame.
    const int cw = twipsToPixels(f.scaleWidth(), dpiX());
    const int ch = twipsToPixels(f.scaleHeight(), dpiY());
    const bool fixed = f.borderStyle() != BorderStyle::Sizable && f.borderStyle() != BorderStyle::SizableToolWindow &&
                       f.borderStyle() != BorderStyle::None;
    const bool fullScreen = coversScreen();
    if (fullScreen) {
        // The whole screen is the client area; the model hears of its size
        // (followClientSize).
        const QRect scr = screenRect();
        setFixedSize(scr.size());
        if (pos() != scr.topLeft())
            move(scr.topLeft());
    } else if (f.windowState() == WindowState::Normal || !presented_) {
        QSize size(cw, ch + menuBarHeight());
        // A maximised window covers the screen as the model measures it, even
        // where no window manager maximises it; the client area left below
        // the real menu bar goes back to the model (followClientSize).
        if (f.windowState() == WindowState::Maximized)
            size = QSize(twipsToPixels(f.width(), dpiX()), twipsToPixels(f.height(), dpiY()));
        if (fixed)
            setFixedSize(size);
        else {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            if (this->size() != size)
                resize(size);
        }
        const QPoint pos(twipsToPixels(f.left(), dpiX()), twipsToPixels(f.top(), dpiY()));
        if (this->pos() != pos)
            move(pos);
    }
    if (presented_) {
        if (!f.visible()) {
            hide();
        } else {
            // Before the window is mapped: a window manager reads them then.
            followCaptionButtons();
            if (f.windowState() == WindowState::Maximized && !isMaximized())
                showMaximized();
            else if (f.windowState() == WindowState::Minimized && !isMinimized())
                showMinimized();
            else if (fullScreen && !isFullScreen())
                showFullScreen();
            else if (f.windowState() == WindowState::Normal && !fullScreen &&
                     (isMaximized() || isMinimized() || isFullScreen()))
                showNormal();
            else if (!isVisible())
                show();
            // The window the model made active again (a message box shown
            // over it has closed) takes the keyboard back, so that typing
            // goes on where the focus was without a click.
            if (f.isActive() && !isActiveWindow())
                activateWindow();
        }
    }
}

void FormView::applyControl(Entry &e)
{
    if (e.control->kind() == Kind::Menu) {
        if (QAction *a = e.action) {
            const auto &m = static_cast<const Menu &>(*e.control);
            a->setText(menuText(m.caption()));
            a->setEnabled(m.enabled());
            a->setVisible(m.visible());
            // The action is checkable only while the model's menu is checked. Submenus get neither
            // a check mark nor a shortcut.
            if (!e.menu) {
                a->setCheckable(m.checked());
                a->setChecked(m.checked());
                a->setShortcut(QKeySequence::fromString(m.shortcut()));
            }
            if (e.menu)
                e.menu->setTitle(menuText(m.caption()));
        }
        return;
    }
    if (!e.widget())
        return;
    // The shared properties go first, so the binding's apply() finds place, font and palette
    // already set and can build on them.
    applyCommon(e);
    e.binding->apply(*e.control);
}

void FormView::applyCommon(Entry &e)
{
    const Control &c = *e.control;
    const ControlBinding &binding = *e.binding;
    QWidget *w = e.widget();
    QRect r = twipsToPixels(c.left(), c.top(), c.width(), c.height(), dpiX(), dpiY());
    if (const Control *box = c.container())
        r.translate(twipsToPixels(box->innerLeft(), dpiX()), twipsToPixels(box->innerTop(), dpiY()));
    if (w->geometry() != r)
        w->setGeometry(r);
    if (w->isHidden() == c.visible() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
        w->setVisible(c.visible());
    w->setEnabled(c.enabled());
    if (w->toolTip() != c.toolTip())
        w->setToolTip(c.toolTip());
    applyAccessible(w, c, accessibleNameOf(c, binding.naming()));
    if (c.kind() == Kind::Label) {
        const Control *target = static_cast<const Label &>(c).labelFor();
        QWidget *buddy = target ? widgetOf(*target) : nullptr;
        if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy() != buddy)
            label->setBuddy(buddy);
    }
    const QFont font = toQFont(c.font());
    if (w->font() != font)
        w->setFont(font);

    QPalette pal = w->palette();
    const QPalette &app = QApplication::palette();
    const QColor back = toQColor(c.backColor(), app);
    // Text keeps a readable contrast with the face it is written on.
    QColor fore = toQColor(c.foreColor(), app);
    if (binding.inkOnBack(c))
        fore = readableOn(fore, back);
    // The fore colour is for live controls; a disabled one writes in the
    // desktop's grey, so that a disabled button reads as disabled.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::WindowText, fore);
        pal.setColor(g, QPalette::Text, fore);
        pal.setColor(g, QPalette::ButtonText, fore);
    }
    // The grey keeps at least DisabledContrast with the face: disabled, and
    // still read.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, disabledInkOn(app.color(QPalette::Disabled, role), back));
    binding.colourFace(pal, back, fore);
    w->setPalette(pal);
    w->setAutoFillBackground(c.backStyle() == BackStyle::Opaque && binding.fillsBack());

    QCursor cursor;
    if (cursorFor(c.mousePointer(), &cursor))
        w->setCursor(cursor);
    else
        w->unsetCursor();
}

QIcon FormView::iconOf(const QString &name)
{
    auto it = iconCache_.find(name);
    // Null icons are cached as well, so a name that leads nowhere is asked of the provider once
    // and not at each sync.
    if (it == iconCache_.end())
        it = iconCache_.insert(name, icons_(name));
    return *it;
}

void FormView::applyFocus()
{
    Control *c = form_->focused();
    if (!c || !isVisible())
        return;
    const Entry *e = entryFor(*c);
    if (!e || !e->widget() || !e->widget()->isVisible() || !e->widget()->isEnabled())
        return;
    QWidget *target = e->widget()->focusProxy() ? e->widget()->focusProxy() : e->widget();
    // If the focus is already on a part inside the target, such as an edit field within it, it
    // stays there; moving it to the target would interrupt the typing.
    if (QApplication::focusWidget() != target && !target->isAncestorOf(QApplication::focusWidget()))
        target->setFocus(Qt::OtherFocusReason);
}

void FormView::focusFirst()
{
    Control *c = form_->focused();
    if (!c || !presented_ || !isVisible() || !c->isShown() || !c->isEnabledInForm())
        return;
    const Entry *e = entryFor(*c);
    if (!e || !e->widget())
        return;
    const QWidget *target = e->widget()->focusProxy() ? e->widget()->focusProxy() : e->widget();
    if (QApplication::focusWidget() == target)
        return;
    // The control and the containers it lies in, as the model has them now.
    for (Control *k = c; k; k = k->container()) {
        Entry &ke = entries_.at(k->id());
        if (ke.revision != k->revision()) {
            applyControl(ke);
            ke.revision = k->revision();
        }
    }
    applyFocus();
}

void FormView::present()
{
    presented_ = true;
    syncedOwn_ = 0;
    sync();
    followFrame();
    followClientSize();
}

// --- looking things up ------------------------------------------------------------------

FormView::Entry *FormView::entryOf(QObject *obj)
{
    const auto it = owners_.constFind(obj);
    if (it == owners_.constEnd())
        return nullptr;
    const auto e = entries_.find(*it);
    return e == entries_.end() ? nullptr : &e->second;
}

const FormView::Entry *FormView::entryFor(const Control &c) const
{
    const auto it = entries_.find(c.id());
    return it == entries_.end() ? nullptr : &it->second;
}

QWidget *FormView::widgetOf(const Control &c) const
{
    const Entry *e = entryFor(c);
    return e ? e->widget() : nullptr;
}

QWidget *FormView::widgetOf(const ControlRef &ref) const
{
    const Control *c = form_ ? form_->find(ref) : nullptr;
    return c ? widgetOf(*c) : nullptr;
}

QAction *FormView::actionOf(const ControlRef &ref) const
{
    const Control *c = form_ ? form_->find(ref) : nullptr;
    const Entry *e = c ? entryFor(*c) : nullptr;
    return e ? e->action : nullptr;
}

// --- input ------------------------------------------------------------------------------------

bool FormView::menuKey(QObject *obj, QKeyEvent *ke)
{
    if (!menuBar_ || !form_)
        return false;
    // An open menu: its items' access keys, typed on either layout. (Qt
    // matches the Cyrillic ones itself.)
    if (auto *menu = qobject_cast<QMenu *>(obj)) {
        const Menu *parent = nullptr;
        for (const auto &[id, e] : entries_) {
            if (e.menu == menu)
                parent = static_cast<const Menu *>(e.control);
        }
        if (!parent || (ke->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)))
            return false;
        Menu *item = menuByAccessKey(*form_, parent, accessCharOf(ke));
        const Entry *e = item ? entryFor(*item) : nullptr;
        if (!e || !e->action || accessKeyOf(item->caption()) == accessCharOf(ke))
            return false;
        if (e->menu)
            menu->setActiveAction(e->action);
        else
            e->action->trigger();
        return true;
    }
    if (menuBar_->isHidden())
        return false;
    // F10 alone: the menu bar, as Alt alone opens it (keyRelease).
    if (ke->key() == Qt::Key_F10 && ke->modifiers() == Qt::NoModifier) {
        enterMenuBar();
        return true;
    }
    // Alt and a letter of the Latin layout: the menu whose Cyrillic access
    // key is on that key (the Cyrillic letter itself Qt matches on its own).
    if (ke->modifiers() != Qt::AltModifier)
        return false;
    const QChar ch = accessCharOf(ke);
    Menu *m = menuByAccessKey(*form_, nullptr, ch);
    const Entry *e = m ? entryFor(*m) : nullptr;
    if (!e || !e->action)
        return false;
    if (e->menu)
        menuBar_->setActiveAction(e->action);
    else
        e->action->trigger();
    return true;
}

void FormView::enterMenuBar()
{
    if (!menuBar_ || menuBar_->isHidden())
        return;
    for (QAction *a : menuBar_->actions()) {
        if (!a->isVisible() || !a->isEnabled() || a->isSeparator())
            continue;
        // The arrows walk the bar, Enter opens or chooses, Esc goes back
        // to where the keyboard was (menuBarKey).
        if (QApplication::focusWidget() != menuBar_)
            focusBeforeMenu_ = QApplication::focusWidget();
        menuBar_->setFocus(Qt::MenuBarFocusReason);
        menuBar_->setActiveAction(a);
        return;
    }
}

void FormView::leaveMenuBar()
{
    if (!menuBar_)
        return;
    menuBar_->setActiveAction(nullptr);
    if (focusBeforeMenu_ && focusBeforeMenu_->isVisible() && focusBeforeMenu_->isEnabled())
        focusBeforeMenu_->setFocus(Qt::MenuBarFocusReason);
    else if (menuBar_->hasFocus())
        client_->setFocus(Qt::MenuBarFocusReason);
    focusBeforeMenu_ = nullptr;
}

bool FormView::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == this && ev->type() == QEvent::WindowBlocked)
        ++timesBlocked_;
    if (!form_ || syncing_)
        return false;
    if (menuBar_ && obj == menuBar_ && ev->type() == QEvent::KeyRelease) {
        // Alt alone, when the bar has taken the keyboard on the press itself.
        auto *ke = static_cast<QKeyEvent *>(ev);
        if (ke->key() == Qt::Key_Alt && !ke->isAutoRepeat() && std::exchange(altAlone_, false)) {
            menuBar_->setActiveAction(nullptr);
            enterMenuBar();
            return true;
        }
        return false;
    }
    if (menuBar_ && obj == menuBar_ && ev->type() == QEvent::KeyPress) {
        // The keyboard in the bar: the arrows walk it (the bar's own),
        // Enter, Space or Down opens a menu or chooses a command, Esc, F10,
        // Tab and Alt go back.
        auto *ke = static_cast<QKeyEvent *>(ev);
        QAction *current = menuBar_->activeAction();
        switch (ke->key()) {
        case Qt::Key_Escape:
        case Qt::Key_F10:
        case Qt::Key_Tab:
        case Qt::Key_Alt:
            leaveMenuBar();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Down:
            if (!current)
                return false;
            if (current->menu())
                menuBar_->setActiveAction(current);
            else if (ke->key() != Qt::Key_Down)
                current->trigger();
            return true;
        default:
            return false;
        }
    }
    if (ev->type() == QEvent::KeyPress && qobject_cast<QMenu *>(obj))
        return menuKey(obj, static_cast<QKeyEvent *>(ev));
    const bool formItself = obj == this || obj == client_;
    Entry *e = formItself ? nullptr : entryOf(obj);
    if (!formItself && !e)
        return false;
    Control *c = e ? e->control : nullptr;
    // A text box that takes only what is typed: no paste from the clipboard,
    // the X selection (middle click) or a drop.
    if (c && e->binding && e->binding->refusesPaste(*c)) {
        switch (ev->type()) {
        case QEvent::ContextMenu:
            showMenuWithoutPaste(e->widget(), static_cast<QContextMenuEvent *>(ev)->globalPos());
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(ev)->button() == Qt::MiddleButton)
                return true;
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(ev)->matches(QKeySequence::Paste))
                return true;
            break;
        default:
            break;
        }
    }
    switch (ev->type()) {
    case QEvent::KeyPress: {
        // Only where the key arrives first, not again as it travels to the parents.
        QWidget *focus = QApplication::focusWidget();
        if (focus ? obj != focus : obj != this)
            return false;
        auto *ke = static_cast<QKeyEvent *>(ev);
        // Alt pressed and released with no other key between opens the menu bar.
        altAlone_ = ke->key() == Qt::Key_Alt && !(ke->modifiers() & ~Qt::AltModifier);
        if (altAlone_)
            focusBeforeMenu_ = QApplication::focusWidget();
        if (menuKey(obj, ke))
            return true;
        const int code = keyCodeOf(ke->key());
        const int mask = shiftMaskOf(ke->modifiers());
        const int blockedBefore = timesBlocked_;
        // A handler that opened a window over this one has answered the key:
        // it must not reach the widget (or the form) again once that window
        // has closed.
        const auto openedAWindow = [&] { return timesBlocked_ != blockedBefore; };
        bool consumed = false;
        if (code)
            dispatch([&, timing = keyTimingOf(*ke)] { consumed = form_->userKeyDown(code, mask, timing); });
        if (consumed || !form_ || openedAWindow())
            return true;
        int ch = typedCharOf(ke->key());
        if (!ch && !ke->text().isEmpty() && !(ke->modifiers() & Qt::AltModifier))
            ch = ke->text().at(0).unicode();
        if (!ch)
            return false;
        int typed = ch;
        dispatch([&] { typed = form_->userKeyPress(ch); });
        if (typed == 0 || !form_ || openedAWindow())
            return true;
        if (typed != ch) {
            // The handler changed the character: type the new one ourselves.
            if (auto *edit = qobject_cast<QLineEdit *>(obj)) {
                edit->insert(QString(QChar(char16_t(typed))));
                return true;
            }
            if (auto *plain = qobject_cast<QPlainTextEdit *>(obj)) {
                plain->insertPlainText(QString(QChar(char16_t(typed))));
                return true;
            }
        }
        return false;
    }
    case QEvent::KeyRelease: {
        QWidget *focus = QApplication::focusWidget();
        if (focus ? obj != focus : obj != this)
            return false;
        auto *ke = static_cast<QKeyEvent *>(ev);
        if (ke->isAutoRepeat())
            return false;
        if (ke->key() == Qt::Key_Alt && std::exchange(altAlone_, false))
            enterMenuBar();

        if (const int code = keyCodeOf(ke->key()))
            dispatch([&] { form_->userKeyUp(code, shiftMaskOf(ke->modifiers())); });
        return false;
    }
    case QEvent::FocusIn:
        if (c && form_->focused() != c)
            dispatch([&] { form_->userFocus(c); });
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        altAlone_ = false;
        // The form's own area is the client widget; a press that a control
        // left unhandled travels up to it (a disabled control's goes to the
        // form, as the windows have it).
        if (obj == this || (e && !e->widget()->isEnabled()))
            return false;
        auto *me = static_cast<QMouseEvent *>(ev);
        QWidget *target = c ? e->widget() : client_;
        QPoint p = me->position().toPoint();
        if (auto *w = qobject_cast<QWidget *>(obj); w && w != target && target->isAncestorOf(w))
            p = w->mapTo(target, p);
        const MouseEvent m{mouseButtonOf(me->button()), shiftMaskOf(me->modifiers()), pixelsToTwips(p.x(), dpiX()),
                           pixelsToTwips(p.y(), dpiY())};
        // Controls without mouse handling of their own take the event here,
        // so that it does not travel on to the form.
        const bool ours = !c || e->binding->clickedByView();
        if (ev->type() == QEvent::MouseButtonPress) {
            if (e)
                e->pressed = true;
            else
                formPressed_ = true;
            dispatch([&] { form_->userMouseDown(c, m); });
        } else if (ev->type() == QEvent::MouseButtonRelease) {
            bool &pressed = e ? e->pressed : formPressed_;
            const bool wasPressed = pressed;
            pressed = false;
            dispatch([&] { form_->userMouseUp(c, m); });
            if (wasPressed && ours && form_ && target->rect().contains(p) && me->button() == Qt::LeftButton) {
                if (!c)
                    dispatch([&] { form_->userFormClick(); });
                else
                    dispatch([&] { form_->userClick(*c); });
            }
        } else if (ours && c) {
            dispatch([&] { form_->userDblClick(*c); });
        }
        if (ours)
            ev->accept();
        return ours;
    }
    default:
        return false;
    }
}

void FormView::closeEvent(QCloseEvent *ev)
{
    // The close box or the window manager (Alt+F4, a close message): the
    // model decides, and the widget closes only when the model has unloaded
    // (a window without a close box stays as it is).
    if (form_ && form_->isLoaded()) {
        // While the form is loaded the model decides whether it closes, so Qt's own closing is
        // refused and the request handed on. Once the form is unloaded or gone, the window may
        // close.
        ev->ignore();
        dispatch([&] { form_->userClose(); });
        return;
    }
    ev->accept();
}

void FormView::resizeEvent(QResizeEvent *ev)
{
    QWidget::resizeEvent(ev);
    // The client area must have its new size first, since followClientSize() reads it.
    placeChrome();
    followClientSize();
}

void FormView::followClientSize()
{
    if (!form_ || syncing_ || !presented_ || !isVisible())
        return;
    const int cw = client_->width();
    const int ch = client_->height();
    // The comparison is made in pixels because converting back loses the fraction: 5000 twips at
    // 96 dots per inch are 333 pixels, which give 4995 twips. Compared in twips, the model's own
    // size would look like a resize by the user.
    if (cw != twipsToPixels(form_->scaleWidth(), dpiX()) || ch != twipsToPixels(form_->scaleHeight(), dpiY()))
        dispatch([&] { form_->userResize(pixelsToTwips(cw, dpiX()), pixelsToTwips(ch, dpiY())); });
}

}  // namespace orbita::forms::qt
