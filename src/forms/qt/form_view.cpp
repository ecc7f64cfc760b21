#include "forms/qt/form_view.h"

#include "forms/qt/convert.h"
#include "forms/qt/painted.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAbstractItemView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace orbita::forms::qt {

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

Qt::Alignment qtAlignment(Alignment a)
{
    switch (a) {
    case Alignment::Right: return Qt::AlignRight;
    case Alignment::Center: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

bool clickKind(Kind k)
{
    return k == Kind::Label || k == Kind::Image || k == Kind::PictureBox || k == Kind::Frame || k == Kind::StatusBar;
}

// A widget that paints from its control stops reading it.
void detachPainted(QWidget *w)
{
    if (auto *p = dynamic_cast<PaintedWidget *>(w))
        p->detach();
    else if (auto *l = dynamic_cast<LabelWidget *>(w))
        l->detach();
}

// A push button in a colour of its own shows exactly that colour (the
// style's shading would lighten it) with a text that reads on it; a chosen
// graphical option stands out with a thick border. Buttons in the system's
// colours keep the style's look.
void applyFace(QAbstractButton *b, const Control &c)
{
    QString sheet;
    if (!isSystemColor(c.backColor())) {
        const QColor back = toQColor(c.backColor());
        const QColor ink = readableOn(toQColor(c.foreColor()), back);
        sheet = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                               "border-radius: 3px; padding: 2px; } "
                               "QPushButton:checked { border: 3px solid %2; } "
                               "QPushButton:disabled { color: %4; }")
                    .arg(back.name(), ink.name(), back.darker(170).name(),
                         (contrastingInk(back) == QColor(Qt::black) ? QColor(90, 90, 90) : QColor(200, 200, 200)).name());
    }
    if (b->styleSheet() != sheet)
        b->setStyleSheet(sheet);
}

// A text box that takes only what is typed: no paste from the clipboard,
// the X selection (middle click) or a drop.
bool refusesPaste(const Control *c)
{
    return c && c->kind() == Kind::TextBox && !static_cast<const TextBox *>(c)->pasteAllowed();
}

// The paste entry of an edit's standard context menu: its text (before the
// shortcut) is the edits' own, translated, "&Paste".
bool isPasteEntry(const QAction *a)
{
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
    for (QAction *a : menu->actions()) {
        if (isPasteEntry(a))
            menu->removeAction(a);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

QString toCrLf(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

}  // namespace

FormView::FormView(Form &form, IconProvider icons, QWidget *parent)
    : QWidget(parent, Qt::Window), form_(&form), icons_(icons ? std::move(icons) : IconProvider(defaultIcon)),
      client_(new QWidget(this))
{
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
    for (auto &[id, e] : entries_) {
        detachPainted(e.widget);
    }
}

// --- observing the model ---------------------------------------------------------

void FormView::formChanged(Form &)
{
    postSync();
}

void FormView::handlerFinished(Form &)
{
    sync();
}

void FormView::formUnloaded(Form &)
{
    postSync();
    hide();
}

void FormView::formDestroyed(Form &)
{
    form_ = nullptr;
    for (auto &[id, e] : entries_) {
        e.control = nullptr;
        detachPainted(e.widget);
    }
    hide();
}

void FormView::postSync()
{
    if (syncPosted_ || syncing_)
        return;
    syncPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            syncPosted_ = false;
            sync();
        },
        Qt::QueuedConnection);
}

void FormView::reapply(std::uint64_t controlId)
{
    const auto it = entries_.find(controlId);
    if (it == entries_.end() || !form_)
        return;
    it->second.revision = 0;
    sync();
}

template <class F>
void FormView::dispatch(F &&f)
{
    if (syncing_ || !form_)
        return;
    try {
        std::forward<F>(f)();
    } catch (const std::exception &ex) {
        // Nothing above the event loop could take the failure; report it
        // and keep the window running.
        qCritical("%s: %s", qPrintable(form_ ? form_->name() : QStringLiteral("form")), ex.what());
    }
    sync();
}

// --- structure ---------------------------------------------------------------------

int FormView::variantOf(const Control &c) const
{
    switch (c.kind()) {
    case Kind::TextBox: return static_cast<const TextBox &>(c).multiLine() ? 1 : 0;
    case Kind::Frame: return c.borderStyle() == 0 && c.caption().isEmpty() ? 1 : 0;
    case Kind::OptionButton: return static_cast<const OptionButton &>(c).style() == 1 ? 1 : 0;
    default: return 0;
    }
}

void FormView::own(QObject *obj, const Control &c)
{
    owners_.insert(obj, c.id());
    obj->installEventFilter(this);
}

void FormView::createWidget(Entry &e)
{
    Control &c = *e.control;
    e.variant = variantOf(c);
    e.revision = 0;
    e.itemsRevision = 0;
    QWidget *w = nullptr;
    switch (c.kind()) {
    case Kind::Label:
        w = new LabelWidget(&c, client_);
        break;
    case Kind::Button: {
        auto *b = new ButtonWidget(client_);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, &c] { dispatch([&] { form_->userClick(c); }); });
        w = b;
        break;
    }
    case Kind::CheckBox: {
        auto *b = new CheckWidget(client_);
        connect(b, &QCheckBox::clicked, this, [this, &c, id = c.id()] {
            dispatch([&] { form_->userClick(c); });
            reapply(id);
        });
        w = b;
        break;
    }
    case Kind::OptionButton: {
        // A graphical option is a push button that stays down while chosen.
        QAbstractButton *b = nullptr;
        if (e.variant == 1) {
            auto *p = new ButtonWidget(client_);
            p->setAutoDefault(false);
            p->setCheckable(true);
            b = p;
        } else {
            b = new QRadioButton(client_);
        }
        b->setAutoExclusive(false);
        // The button toggles itself on a click; the model's value decides
        // (a chosen option stays chosen when clicked again).
        connect(b, &QAbstractButton::clicked, this, [this, &c, id = c.id()] {
            dispatch([&] { form_->userClick(c); });
            reapply(id);
        });
        w = b;
        break;
    }
    case Kind::TextBox:
        if (e.variant == 0) {
            auto *t = new QLineEdit(client_);
            t->setFrame(true);
            connect(t, &QLineEdit::textEdited, this, [this, &c, t](const QString &text) {
                const int start = t->hasSelectedText() ? t->selectionStart() : t->cursorPosition();
                dispatch([&] { form_->userEditText(c, text, start, int(t->selectedText().size())); });
            });
            const auto selection = [this, &c, t] {
                if (syncing_ || !form_)
                    return;
                auto &box = static_cast<TextBox &>(c);
                const int start = t->hasSelectedText() ? t->selectionStart() : t->cursorPosition();
                const int len = int(t->selectedText().size());
                if (t->text() == box.text() && (start != box.selStart() || len != box.selLength()))
                    dispatch([&] { form_->userSelectText(box, start, len); });
            };
            connect(t, &QLineEdit::selectionChanged, this, selection);
            connect(t, &QLineEdit::cursorPositionChanged, this, selection);
            w = t;
        } else {
            auto *t = new QPlainTextEdit(client_);
            connect(t, &QPlainTextEdit::textChanged, this, [this, &c, t] {
                if (syncing_ || !form_)
                    return;
                const QString text = toCrLf(t->toPlainText());
                if (text != c.text())
                    dispatch([&] { form_->userEditText(c, text, 0, 0); });
            });
            own(t->viewport(), c);
            w = t;
        }
        break;
    case Kind::ComboBox: {
        auto *b = new QComboBox(client_);
        connect(b, &QComboBox::activated, this, [this, &c](int i) {
            if (i >= 0)
                dispatch([&] { form_->userChoose(static_cast<ComboBox &>(c), i); });
        });
        w = b;
        break;
    }
    case Kind::ListBox: {
        auto *l = new QListWidget(client_);
        connect(l, &QListWidget::currentRowChanged, this, [this, &c](int row) {
            auto &list = static_cast<ListBox &>(c);
            if (syncing_ || row < 0 || row == list.listIndex() || list.multiSelect() != 0)
                return;
            dispatch([&] { form_->userChoose(list, row); });
        });
        connect(l, &QListWidget::itemClicked, this, [this, &c, l](QListWidgetItem *item) {
            auto &list = static_cast<ListBox &>(c);
            if (list.multiSelect() == 0)
                return;
            const int row = l->row(item);
            dispatch([&] { form_->userSetItemSelected(list, row, item->isSelected()); });
        });
        connect(l, &QListWidget::itemDoubleClicked, this, [this, &c](QListWidgetItem *) {
            dispatch([&] { form_->userDblClick(c); });
        });
        own(l->viewport(), c);
        w = l;
        break;
    }
    case Kind::Frame:
        if (e.variant == 0)
            w = new QGroupBox(client_);
        else
            w = new FrameWidget(client_);
        break;
    case Kind::Shape:
        w = new ShapeWidget(&c, client_);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        break;
    case Kind::PictureBox:
        w = new PictureWidget(&c, client_);
        w->setFocusPolicy(Qt::ClickFocus);
        break;
    case Kind::Image:
        w = new ImageWidget(&c, client_);
        break;
    case Kind::Tree: {
        auto *t = new QTreeWidget(client_);
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        // One font for every node: the view need not measure each row.
        t->setUniformRowHeights(true);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // An item's type is UserType plus the number of its node.
        auto nodeOf = [](QTreeWidgetItem *item) {
            return item && item->type() >= QTreeWidgetItem::UserType ? item->type() - QTreeWidgetItem::UserType : -1;
        };
        connect(t, &QTreeWidget::itemClicked, this, [this, &c, nodeOf](QTreeWidgetItem *item) {
            const int n = nodeOf(item);
            if (n >= 0)
                dispatch([&] { form_->userSelectNode(static_cast<Tree &>(c), n, true); });
        });
        connect(t, &QTreeWidget::currentItemChanged, this, [this, &c, nodeOf](QTreeWidgetItem *item) {
            // A mouse click reports itself through itemClicked.
            const int n = nodeOf(item);
            if (syncing_ || n < 0 || QApplication::mouseButtons() != Qt::NoButton ||
                n == static_cast<Tree &>(c).selectedNode())
                return;
            dispatch([&] { form_->userSelectNode(static_cast<Tree &>(c), n, false); });
        });
        connect(t, &QTreeWidget::itemDoubleClicked, this, [this, &c](QTreeWidgetItem *) {
            dispatch([&] { form_->userDblClick(c); });
        });
        connect(t, &QTreeWidget::itemExpanded, this, [this, &c, nodeOf](QTreeWidgetItem *item) {
            const int n = nodeOf(item);
            if (!syncing_ && n >= 0 && !static_cast<Tree &>(c).node(n).expanded)
                dispatch([&] { form_->userExpandNode(static_cast<Tree &>(c), n, true); });
        });
        connect(t, &QTreeWidget::itemCollapsed, this, [this, &c, nodeOf](QTreeWidgetItem *item) {
            const int n = nodeOf(item);
            if (!syncing_ && n >= 0 && static_cast<Tree &>(c).node(n).expanded)
                dispatch([&] { form_->userExpandNode(static_cast<Tree &>(c), n, false); });
        });
        own(t->viewport(), c);
        w = t;
        break;
    }
    case Kind::StatusBar: {
        auto *s = new QStatusBar(client_);
        s->setSizeGripEnabled(false);
        w = s;
        break;
    }
    case Kind::Timer:
    case Kind::Menu:
        break;
    }
    e.widget = w;
    if (w) {
        w->setObjectName(c.displayName());
        own(w, c);
        if (c.kind() == Kind::Label || c.kind() == Kind::Image || c.kind() == Kind::Frame ||
            c.kind() == Kind::StatusBar || c.kind() == Kind::Shape)
            w->setFocusPolicy(Qt::NoFocus);
        if (c.kind() == Kind::Frame && static_cast<const Frame &>(c).focusable())
            w->setFocusPolicy(Qt::StrongFocus);
    }
}

void FormView::dropWidget(Entry &e)
{
    if (e.widget) {
        owners_.remove(e.widget);
        for (QObject *child : e.widget->findChildren<QObject *>())
            owners_.remove(child);
        detachPainted(e.widget);
        e.widget->hide();
        // It may be the sender of the signal being handled.
        e.widget->deleteLater();
        e.widget = nullptr;
    }
    if (e.comboEdit)
        owners_.remove(e.comboEdit.data());
    e.nodes.clear();
    e.panels.clear();
    e.picture.clear();
}

void FormView::rebuildStructure()
{
    // Drop the widgets of controls that are gone.
    std::unordered_map<std::uint64_t, Control *> present;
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
        if (!added && e.variant != variantOf(*c))
            dropWidget(e);
        if (added || (!e.widget && c->kind() != Kind::Timer && c->kind() != Kind::Menu))
            createWidget(e);
        e.revision = 0;
    }
    // Parents, then stacking back to front.
    for (Control *c : form_->controls()) {
        Entry &e = entries_.at(c->id());
        if (!e.widget)
            continue;
        QWidget *parent = client_;
        if (c->container()) {
            const Entry &ce = entries_.at(c->container()->id());
            if (ce.widget)
                parent = ce.widget;
        }
        if (e.widget->parentWidget() != parent)
            e.widget->setParent(parent);
    }
    for (Control *c : form_->controls()) {
        if (QWidget *w = entries_.at(c->id()).widget)
            w->raise();
    }
    // Tab order by tab index.
    std::vector<Control *> stops;
    for (Control *c : form_->controls()) {
        const bool focusableFrame = c->kind() == Kind::Frame && static_cast<const Frame *>(c)->focusable();
        if (entries_.at(c->id()).widget && c->kind() != Kind::Label && c->kind() != Kind::Shape &&
            c->kind() != Kind::Image && (c->kind() != Kind::Frame || focusableFrame) && c->kind() != Kind::StatusBar)
            stops.push_back(c);
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Control *a, const Control *b) { return a->tabIndex() < b->tabIndex(); });
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(entries_.at(stops[i - 1]->id()).widget, entries_.at(stops[i]->id()).widget);
    rebuildMenus();
}

namespace {

// A menu's text with a mnemonic (Alt and the letter opens it): the caption's
// own "&", else one before its first letter or digit.
QString menuText(const QString &caption)
{
    if (caption.contains(QLatin1Char('&')) || caption == QLatin1String("-"))
        return caption;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i].isLetterOrNumber())
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
    return caption;
}

// What a screen reader names a control by: its caption without the
// mnemonic mark; a box without a caption of its own takes that of the label
// on its left in the same row ("Пароль:" beside txtPassword).
QString accessibleNameOf(const Control &c)
{
    QString caption;
    switch (c.kind()) {
    case Kind::Label:
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::OptionButton:
    case Kind::Frame:
        caption = c.caption();
        break;
    case Kind::TextBox:
    case Kind::ComboBox:
    case Kind::ListBox:
    case Kind::Tree: {
        const Control *beside = nullptr;
        for (const Control *l : c.form().controls()) {
            if (l->kind() != Kind::Label || l->container() != c.container() || l->left() >= c.left())
                continue;
            const double middle = l->top() + l->height() / 2;
            if (middle >= c.top() && middle <= c.top() + c.height() && (!beside || l->left() > beside->left()))
                beside = l;
        }
        if (beside)
            caption = beside->caption();
        break;
    }
    default:
        break;
    }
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
        }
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
        if (form_->controlBox()) {
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (form_->minButton())
                f |= Qt::WindowMinimizeButtonHint;
            if (form_->maxButton())
                f |= Qt::WindowMaximizeButtonHint;
        }
    }
    return f;
}

int FormView::menuBarHeight() const
{
    return menuBar_ && !menuBar_->isHidden() ? menuBar_->sizeHint().height() : 0;
}

void FormView::placeChrome()
{
    const int mh = menuBarHeight();
    if (menuBar_)
        menuBar_->setGeometry(0, 0, width(), mh);
    client_->setGeometry(0, mh, width(), std::max(height() - mh, 0));
}

void FormView::applyForm()
{
    Form &f = *form_;
    setWindowTitle(f.caption());
    const Qt::WindowFlags flags = flagsOf();
    if (flags != windowFlags()) {
        const bool wasVisible = isVisible();
        setWindowFlags(flags);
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
    if (!e.widget)
        return;
    applyCommon(e);
    applyKind(e);
}

void FormView::applyCommon(Entry &e)
{
    const Control &c = *e.control;
    QWidget *w = e.widget;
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
    if (const QString name = accessibleNameOf(c); w->accessibleName() != name)
        w->setAccessibleName(name);
    const QFont font = toQFont(c.font());
    if (w->font() != font)
        w->setFont(font);

    QPalette pal = w->palette();
    const QPalette &app = QApplication::palette();
    const QColor back = toQColor(c.backColor(), app);
    // Text keeps a readable contrast with the face it is written on (a
    // label works this out as it paints: it may stand on a shape).
    QColor fore = toQColor(c.foreColor(), app);
    if (c.kind() != Kind::Label && (c.backStyle() == BackStyle::Opaque || c.kind() == Kind::TextBox))
        fore = readableOn(fore, back);
    // The fore colour is for live controls; a disabled one writes in the
    // desktop's grey, so that a disabled button reads as disabled.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::WindowText, fore);
        pal.setColor(g, QPalette::Text, fore);
        pal.setColor(g, QPalette::ButtonText, fore);
    }
    pal.setColor(QPalette::Disabled, QPalette::WindowText, app.color(QPalette::Disabled, QPalette::WindowText));
    // A disabled text box still shows what it holds (a judged answer): its
    // text keeps the live colour, only the box greys.
    if (c.kind() == Kind::TextBox)
        pal.setColor(QPalette::Disabled, QPalette::Text, fore);
    else
        pal.setColor(QPalette::Disabled, QPalette::Text, app.color(QPalette::Disabled, QPalette::Text));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, app.color(QPalette::Disabled, QPalette::ButtonText));
    switch (c.kind()) {
    case Kind::TextBox:
        pal.setColor(QPalette::Base, back);
        pal.setColor(QPalette::Disabled, QPalette::Base, back.darker(108));
        break;
    case Kind::ComboBox:
    case Kind::ListBox:
    case Kind::Tree:
        pal.setColor(QPalette::Base, back);
        break;
    case Kind::Button:
        pal.setColor(QPalette::Button, back);
        break;
    default:
        pal.setColor(QPalette::Window, back);
        pal.setColor(QPalette::Button, back);
        break;
    }
    w->setPalette(pal);
    const bool opaque = c.backStyle() == BackStyle::Opaque &&
                        (c.kind() == Kind::Label || c.kind() == Kind::CheckBox || c.kind() == Kind::OptionButton ||
                         c.kind() == Kind::Frame || c.kind() == Kind::StatusBar);
    w->setAutoFillBackground(opaque);

    QCursor cursor;
    if (cursorFor(c.mousePointer(), &cursor))
        w->setCursor(cursor);
    else
        w->unsetCursor();
}

QIcon FormView::iconOf(const QString &name)
{
    auto it = iconCache_.find(name);
    if (it == iconCache_.end())
        it = iconCache_.insert(name, icons_(name));
    return *it;
}

void FormView::applyNode(QTreeWidgetItem &item, const TreeNode &node, const QString &toolTip)
{
    if (item.text(0) != displayText(node.text))
        item.setText(0, displayText(node.text));
    const QIcon icon = iconOf(node.icon);
    if (item.icon(0).cacheKey() != icon.cacheKey())
        item.setIcon(0, icon);
    if (item.toolTip(0) != toolTip)
        item.setToolTip(0, toolTip);
    // Expanding needs the item in its tree; a detached item is expanded
    // once it is in place.
    if (item.treeWidget() && item.isExpanded() != node.expanded)
        item.setExpanded(node.expanded);
}

std::vector<int> FormView::treeShape(const Tree &m)
{
    // Every node's number in the order shown, each list of children closed
    // by -1: two trees with the same list have the same nodes in the same places.
    std::vector<int> shape;
    shape.reserve(size_t(m.nodeCount()) * 2 + 1);
    const std::function<void(const std::vector<int> &)> walk = [&](const std::vector<int> &kids) {
        for (int n : kids) {
            shape.push_back(n);
            if (!m.node(n).children.empty())
                walk(m.node(n).children);
        }
        shape.push_back(-1);
    };
    walk(m.roots());
    return shape;
}

void FormView::fillTree(Entry &e, QTreeWidget &t, const Tree &m)
{
    // The items are made whole and detached, children under their parents,
    // and go into the widget at once: the widget's model then announces one
    // insertion instead of one per node, and lays the tree out once.
    t.clear();
    e.nodes.assign(size_t(m.nodeCount()), nullptr);
    bool allExpanded = true;
    for (int n = 0; n < m.nodeCount(); ++n) {
        const TreeNode &node = m.node(n);
        auto *item = new QTreeWidgetItem(QTreeWidgetItem::UserType + n);
        applyNode(*item, node, m.toolTip());
        e.nodes[size_t(n)] = item;
        if (!node.children.empty() && !node.expanded)
            allExpanded = false;
    }
    for (int n = 0; n < m.nodeCount(); ++n) {
        const std::vector<int> &kids = m.node(n).children;
        if (kids.empty())
            continue;
        QList<QTreeWidgetItem *> items;
        items.reserve(qsizetype(kids.size()));
        for (int child : kids)
            items.append(e.nodes[size_t(child)]);
        e.nodes[size_t(n)]->addChildren(items);
    }
    QList<QTreeWidgetItem *> roots;
    roots.reserve(qsizetype(m.roots().size()));
    for (int root : m.roots())
        roots.append(e.nodes[size_t(root)]);
    t.addTopLevelItems(roots);
    // Expanding node by node looks each item's row up among its siblings;
    // a tree expanded whole is expanded in one pass.
    if (allExpanded) {
        t.expandAll();
    } else {
        for (int n = 0; n < m.nodeCount(); ++n)
            if (m.node(n).expanded)
                e.nodes[size_t(n)]->setExpanded(true);
    }
    e.contentRevision = m.nodesContentRevision();
    e.toolTip = m.toolTip();
}

void FormView::applyKind(Entry &e)
{
    Control &c = *e.control;
    switch (c.kind()) {
    case Kind::Label: {
        auto *l = static_cast<QLabel *>(e.widget);
        const auto &m = static_cast<const Label &>(c);
        const QString text = displayText(m.useMnemonic() ? withoutMnemonics(m.caption()) : m.caption());
        if (l->text() != text)
            l->setText(text);
        l->setWordWrap(m.wordWrap());
        l->setAlignment(qtAlignment(m.alignment()) | Qt::AlignTop);
        l->setFrameStyle(m.borderStyle() == 1 ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
        l->setLineWidth(1);
        break;
    }
    case Kind::Button: {
        auto *b = static_cast<QPushButton *>(e.widget);
        const auto &m = static_cast<const Button &>(c);
        if (b->text() != displayText(m.caption()))
            b->setText(displayText(m.caption()));
        applyFace(b, c);
        b->setDefault(m.isDefault());
        const QByteArray picture = m.style() == 1 ? m.picture() : QByteArray();
        if (picture != e.picture) {
            e.picture = picture;
            QPixmap pm;
            if (!picture.isEmpty())
                pm.loadFromData(picture);
            b->setIcon(pm.isNull() ? QIcon() : QIcon(pm));
            if (!pm.isNull())
                b->setIconSize(pm.size());
        }
        if (!e.picture.isEmpty()) {
            // The picture at its size, or smaller to fit inside the button's frame.
            const QSize room = (b->size() - QSize(6, 6)).expandedTo(QSize(1, 1));
            const QSize own = b->icon().actualSize(QSize(4096, 4096));
            const QSize shown = own.width() <= room.width() && own.height() <= room.height()
                                    ? own
                                    : own.scaled(room, Qt::KeepAspectRatio);
            if (b->iconSize() != shown)
                b->setIconSize(shown);
        }
        break;
    }
    case Kind::CheckBox: {
        auto *b = static_cast<QCheckBox *>(e.widget);
        const auto &m = static_cast<const CheckBox &>(c);
        if (b->text() != displayText(m.caption()))
            b->setText(displayText(m.caption()));
        b->setTristate(m.value() == 2);
        b->setCheckState(m.value() == 2 ? Qt::PartiallyChecked : m.value() == 1 ? Qt::Checked : Qt::Unchecked);
        break;
    }
    case Kind::OptionButton: {
        auto *b = static_cast<QAbstractButton *>(e.widget);
        const auto &m = static_cast<const OptionButton &>(c);
        if (b->text() != displayText(m.caption()))
            b->setText(displayText(m.caption()));
        if (e.variant == 1)
            applyFace(b, c);
        b->setChecked(m.value());
        break;
    }
    case Kind::TextBox: {
        const auto &m = static_cast<const TextBox &>(c);
        if (e.variant == 0) {
            auto *t = static_cast<QLineEdit *>(e.widget);
            if (t->text() != m.text())
                t->setText(m.text());
            t->setEchoMode(m.passwordChar().isNull() ? QLineEdit::Normal : QLineEdit::Password);
            // A box lower than its font and frame need gets a thin frame and no
            // padding, so that the text it holds stays readable.
            const bool compact = t->height() < QFontMetrics(t->font()).height() + 6;
            QString sheet;
            if (!m.passwordChar().isNull() || compact) {
                sheet = QStringLiteral("QLineEdit { ");
                if (!m.passwordChar().isNull())
                    sheet += QStringLiteral("lineedit-password-character: %1; ").arg(m.passwordChar().unicode());
                if (compact)
                    sheet += QStringLiteral("border: 1px solid palette(dark); padding: 0px; margin: 0px; ");
                sheet += QLatin1Char('}');
            }
            if (t->styleSheet() != sheet)
                t->setStyleSheet(sheet);
            t->setReadOnly(m.locked());
            t->setMaxLength(m.maxLength() > 0 ? m.maxLength() : 32767);
            t->setAlignment(qtAlignment(m.alignment()) | Qt::AlignVCenter);
            const int start = t->hasSelectedText() ? t->selectionStart() : t->cursorPosition();
            const int len = int(t->selectedText().size());
            if (start != m.selStart() || len != m.selLength()) {
                if (m.selLength() > 0)
                    t->setSelection(m.selStart(), m.selLength());
                else
                    t->setCursorPosition(m.selStart());
            }
        } else {
            auto *t = static_cast<QPlainTextEdit *>(e.widget);
            const QString shown = displayText(m.text());
            if (t->toPlainText() != shown)
                t->setPlainText(shown);
            t->setReadOnly(m.locked());
            t->setVerticalScrollBarPolicy(m.scrollBars() & 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            t->setHorizontalScrollBarPolicy(m.scrollBars() & 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            t->setLineWrapMode(m.scrollBars() & 1 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        }
        break;
    }
    case Kind::ComboBox: {
        auto *b = static_cast<QComboBox *>(e.widget);
        const auto &m = static_cast<const ComboBox &>(c);
        if (b->isEditable() != m.editable())
            b->setEditable(m.editable());
        if (m.editable() && b->lineEdit() != e.comboEdit.data()) {
            e.comboEdit = b->lineEdit();
            own(b->lineEdit(), c);
            connect(b->lineEdit(), &QLineEdit::textEdited, this, [this, &c](const QString &text) {
                dispatch([&] { form_->userEditText(c, text, 0, 0); });
            });
        }
        if (e.itemsRevision != m.itemsRevision()) {
            e.itemsRevision = m.itemsRevision();
            b->clear();
            for (const ListItem &it : m.items())
                b->addItem(displayText(it.text), it.data);
            // The open list shows every entry whole, however narrow the box.
            b->view()->setMinimumWidth(b->view()->sizeHintForColumn(0) + 2 * b->view()->frameWidth() +
                                       b->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        }
        if (b->currentIndex() != m.listIndex())
            b->setCurrentIndex(m.listIndex());
        if (m.editable() && b->currentText() != m.text())
            b->setEditText(m.text());
        break;
    }
    case Kind::ListBox: {
        auto *l = static_cast<QListWidget *>(e.widget);
        const auto &m = static_cast<const ListBox &>(c);
        l->setViewMode(m.view() == ListBox::Icons ? QListView::IconMode : QListView::ListMode);
        if (m.view() == ListBox::Icons) {
            l->setMovement(QListView::Static);
            l->setResizeMode(QListView::Adjust);
            l->setWordWrap(true);
            l->setSpacing(8);  // room between the icons, as an icon list view shows them
        }
        l->setSelectionMode(m.multiSelect() == 0   ? QAbstractItemView::SingleSelection
                            : m.multiSelect() == 1 ? QAbstractItemView::MultiSelection
                                                   : QAbstractItemView::ExtendedSelection);
        if (e.itemsRevision != m.itemsRevision()) {
            e.itemsRevision = m.itemsRevision();
            l->clear();
            for (const ListItem &it : m.items()) {
                auto *item = new QListWidgetItem(iconOf(it.icon), displayText(it.text), l);
                item->setData(Qt::UserRole, it.data);
                if (m.multiSelect() != 0)
                    item->setSelected(it.selected);
            }
        }
        if (l->currentRow() != m.listIndex())
            l->setCurrentRow(m.listIndex(), m.multiSelect() == 0 ? QItemSelectionModel::ClearAndSelect
                                                                   : QItemSelectionModel::NoUpdate);
        break;
    }
    case Kind::Frame:
        if (auto *g = qobject_cast<QGroupBox *>(e.widget)) {
            if (g->title() != displayText(c.caption()))
                g->setTitle(displayText(c.caption()));
            g->setFlat(c.borderStyle() == 0);
        }
        break;
    case Kind::Shape:
    case Kind::PictureBox:
    case Kind::Image:
        e.widget->update();
        break;
    case Kind::Tree: {
        auto *t = static_cast<QTreeWidget *>(e.widget);
        const auto &m = static_cast<const Tree &>(c);
        if (e.itemsRevision != m.nodesRevision()) {
            e.itemsRevision = m.nodesRevision();
            // A tree rebuilt with the same shape (the library read again on
            // the same day) keeps its items; only their content follows.
            std::vector<int> shape = treeShape(m);
            if (shape != e.treeShape) {
                e.treeShape = std::move(shape);
                fillTree(e, *t, m);
            } else {
                e.contentRevision = 0;
            }
        }
        if (e.contentRevision != m.nodesContentRevision() || e.toolTip != c.toolTip()) {
            e.contentRevision = m.nodesContentRevision();
            e.toolTip = c.toolTip();
            for (int n = 0; n < m.nodeCount(); ++n)
                applyNode(*e.nodes[size_t(n)], m.node(n), c.toolTip());
        }
        QTreeWidgetItem *current = m.selectedNode() >= 0 ? e.nodes[size_t(m.selectedNode())] : nullptr;
        if (t->currentItem() != current)
            t->setCurrentItem(current);
        break;
    }
    case Kind::StatusBar: {
        auto *s = static_cast<QStatusBar *>(e.widget);
        const auto &m = static_cast<const StatusBar &>(c);
        const size_t wanted = m.style() == StatusBar::Simple ? 1 : size_t(m.panelCount());
        if (e.panels.size() != wanted) {
            for (QLabel *l : e.panels) {
                s->removeWidget(l);
                l->deleteLater();
            }
            e.panels.clear();
            for (size_t i = 0; i < wanted; ++i) {
                auto *l = new QLabel(s);
                l->setTextFormat(Qt::PlainText);
                l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                l->setObjectName(QStringLiteral("panel%1").arg(i));
                const bool spring = m.style() == StatusBar::Simple || m.panel(int(i)).spring;
                s->addWidget(l, spring ? 1 : 0);
                l->show();
                e.panels.push_back(l);
            }
        }
        for (size_t i = 0; i < e.panels.size(); ++i) {
            QLabel *l = e.panels[i];
            l->setFont(toQFont(m.font()));
            if (m.style() == StatusBar::Simple) {
                l->setText(displayText(m.simpleText()));
            } else {
                const StatusPanel &p = m.panel(int(i));
                l->setText(displayText(p.text));
                l->setMinimumWidth(twipsToPixels(p.width, dpiX()));
                l->setAlignment(qtAlignment(p.alignment) | Qt::AlignVCenter);
            }
        }
        break;
    }
    case Kind::Timer:
    case Kind::Menu:
        break;
    }
}

void FormView::applyFocus()
{
    Control *c = form_->focused();
    if (!c || !isVisible())
        return;
    const Entry *e = entryFor(*c);
    if (!e || !e->widget || !e->widget->isVisible() || !e->widget->isEnabled())
        return;
    QWidget *target = e->widget->focusProxy() ? e->widget->focusProxy() : e->widget;
    if (QApplication::focusWidget() != target && !target->isAncestorOf(QApplication::focusWidget()))
        target->setFocus(Qt::OtherFocusReason);
}

void FormView::present()
{
    presented_ = true;
    syncedOwn_ = 0;
    sync();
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
    return e ? e->widget : nullptr;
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

bool FormView::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == this && ev->type() == QEvent::WindowBlocked)
        ++timesBlocked_;
    if (!form_ || syncing_)
        return false;
    const bool formItself = obj == this || obj == client_;
    Entry *e = formItself ? nullptr : entryOf(obj);
    if (!formItself && !e)
        return false;
    Control *c = e ? e->control : nullptr;
    if (refusesPaste(c)) {
        switch (ev->type()) {
        case QEvent::ContextMenu:
            showMenuWithoutPaste(e->widget, static_cast<QContextMenuEvent *>(ev)->globalPos());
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
        const int code = keyCodeOf(ke->key());
        const int mask = shiftMaskOf(ke->modifiers());
        const int blockedBefore = timesBlocked_;
        // A handler that opened a window over this one has answered the key:
        // it must not reach the widget (or the form) again once that window
        // has closed.
        const auto openedAWindow = [&] { return timesBlocked_ != blockedBefore; };
        bool consumed = false;
        if (code)
            dispatch([&] { consumed = form_->userKeyDown(code, mask); });
        if (consumed || !form_ || openedAWindow())
            return true;
        int ch = 0;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            ch = 13;
        else if (ke->key() == Qt::Key_Escape)
            ch = 27;
        else if (ke->key() == Qt::Key_Backspace)
            ch = 8;
        else if (!ke->text().isEmpty() && !(ke->modifiers() & Qt::AltModifier))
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
        // The form's own area is the client widget; a press that a control
        // left unhandled travels up to it (a disabled control's goes to the
        // form, as the windows have it).
        if (obj == this || (e && !e->widget->isEnabled()))
            return false;
        auto *me = static_cast<QMouseEvent *>(ev);
        QWidget *target = c ? e->widget : client_;
        QPoint p = me->position().toPoint();
        if (auto *w = qobject_cast<QWidget *>(obj); w && w != target && target->isAncestorOf(w))
            p = w->mapTo(target, p);
        const MouseEvent m{mouseButtonOf(me->button()), shiftMaskOf(me->modifiers()), pixelsToTwips(p.x(), dpiX()),
                           pixelsToTwips(p.y(), dpiY())};
        // Controls without mouse handling of their own take the event here,
        // so that it does not travel on to the form.
        const bool ours = !c || clickKind(c->kind());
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
    if (form_ && form_->isLoaded()) {
        ev->ignore();
        dispatch([&] { form_->userClose(); });
        return;
    }
    ev->accept();
}

void FormView::resizeEvent(QResizeEvent *ev)
{
    QWidget::resizeEvent(ev);
    placeChrome();
    followClientSize();
}

void FormView::followClientSize()
{
    if (!form_ || syncing_ || !presented_ || !isVisible())
        return;
    const int cw = client_->width();
    const int ch = client_->height();
    if (cw != twipsToPixels(form_->scaleWidth(), dpiX()) || ch != twipsToPixels(form_->scaleHeight(), dpiY()))
        dispatch([&] { form_->userResize(pixelsToTwips(cw, dpiX()), pixelsToTwips(ch, dpiY())); });
}

}  // namespace orbita::forms::qt
