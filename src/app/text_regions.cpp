/*
 * Lists the texts a window shows with the screen rectangles they cover. walk goes down the visible
 * widgets, addWidget turns the kinds it recognises into Region entries in global logical pixels,
 * and writeTextRegions scales these to device pixels and writes one tab-separated line per entry.
 * The rectangles are worked out from font metrics and alignment, not from rendered pixels, so they
 * depend on the layout addWidget assumes for each kind.
 */
#include "app/text_regions.h"

#include "forms/controls.h"
#include "forms/qt/convert.h"
#include "forms/qt/painted.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextStream>

namespace orbita::app {

namespace {

struct Region {
    QString kind;
    QRect rect;  // logical pixels of the window's screen
    QFont font;
    bool enabled = true;
    // Stays "-" for ordinary widgets; only drawn texts carry a colour name, taken from their
    // drawing operation.
    QString ink = QStringLiteral("-");
    QString name;
    QString text;
};

// Where a one-line or wrapped text of font stands inside area.
QRect textRect(const QFont &font, const QRect &area, Qt::Alignment alignment, const QString &text, bool wrap)
{
    const QFontMetrics fm(font);
    const int flags = int(alignment) | (wrap ? int(Qt::TextWordWrap) : 0);
    return fm.boundingRect(area, flags, text).intersected(area);
}

void addWidget(QWidget *w, std::vector<Region> &out)
{
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    const auto add = [&](const QString &kind, QRect local, const QString &text) {
        // Blank texts and empty rectangles give no entry, so callers cannot assume that a call
        // added one.
        if (text.trimmed().isEmpty() || local.isEmpty())
            return;
        out.push_back({kind, local.translated(origin), w->font(), w->isEnabled(), QStringLiteral("-"),
                       w->objectName(), text});
    };
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (!l->pixmap().isNull())
            return;
        add(QStringLiteral("label"), textRect(l->font(), l->contentsRect(), l->alignment(), l->text(), l->wordWrap()),
            l->text());
    } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
        // QCheckBox derives from QAbstractButton, so it has to be tested first; otherwise its text
        // would be measured as centred and listed as a button.
        add(QStringLiteral("check"), textRect(c->font(), c->rect(), Qt::AlignRight | Qt::AlignVCenter, c->text(), false),
            c->text());
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        add(QStringLiteral("button"), textRect(b->font(), b->rect(), Qt::AlignCenter, b->text(), false), b->text());
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        const QRect inner = e->rect().marginsRemoved(e->textMargins()).adjusted(3, 2, -3, -2);
        add(QStringLiteral("edit"), textRect(e->font(), inner, e->alignment(), e->displayText(), false),
            e->displayText());
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(cb);
        const QRect field = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
        // The rectangle is measured on the shortened text that fits the field, while the entry
        // below keeps the full current text.
        const QString shown = QFontMetrics(cb->font()).elidedText(cb->currentText(), Qt::ElideMiddle, field.width() - 4);
        add(QStringLiteral("combo"), textRect(cb->font(), field, Qt::AlignLeft | Qt::AlignVCenter, shown, false),
            cb->currentText());
    } else if (auto *bar = qobject_cast<QMenuBar *>(w)) {
        for (QAction *a : bar->actions()) {
            const QString text = forms::qt::withoutMnemonics(a->text());
            add(QStringLiteral("menu"), textRect(bar->font(), bar->actionGeometry(a), Qt::AlignCenter, text, false),
                text);
            // bar's own enabled state was stored by add, so the action's state replaces it here.
            // The text comparison matters for separators: add skips their empty text, and without
            // the check their state would overwrite the preceding entry.
            if (!out.empty() && out.back().text == text)
                out.back().enabled = a->isEnabled();
        }
    } else if (auto *p = dynamic_cast<forms::qt::PaintedWidget *>(w); p && p->control() &&
                                                                      p->control()->kind() == forms::Kind::PictureBox) {
        const auto &box = static_cast<const forms::PictureBox &>(*p->control());
        for (const forms::DrawOp &op : box.drawing()) {
            if (op.type != forms::DrawOp::Text)
                continue;
            const QFont f = forms::qt::toQFont(op.font);
            const QFontMetrics fm(f, w);
            // Drawing positions are in twips, 1440 to the inch, counted from the inner corner of
            // the box; 1440 twips at 96 dots per inch come to 96 pixels.
            const QPoint at(forms::qt::twipsToPixels(op.x1 + box.innerLeft(), w->logicalDpiX()),
                            forms::qt::twipsToPixels(op.y1 + box.innerTop(), w->logicalDpiY()));
            const QRect r(at, QSize(fm.horizontalAdvance(op.text), fm.height()));
            out.push_back({QStringLiteral("drawn"), r.translated(origin), f, w->isEnabled(),
                           forms::qt::toQColor(op.color).name(), w->objectName(), op.text});
        }
    }
}

void walk(QWidget *w, std::vector<Region> &out)
{
    // A hidden widget ends the descent, as its children are not shown either.
    if (!w->isVisible())
        return;
    addWidget(w, out);
    for (QObject *child : w->children()) {
        // Child dialogs and popups are windows of their own, though children in the object tree,
        // and are left out.
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            walk(cw, out);
    }
}

}  // namespace

bool writeTextRegions(const QString &path, QWidget *window)
{
    if (!window)
        return false;
    std::vector<Region> regions;
    walk(window, regions);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    const qreal dpr = window->devicePixelRatioF();
    for (const Region &r : regions) {
        // Position and size are rounded separately: at a ratio of 1.5, x 10 becomes 15 and width
        // 33 becomes 50 (from 49.5).
        const QRect px(QPoint(qRound(r.rect.x() * dpr), qRound(r.rect.y() * dpr)),
                       QSize(qRound(r.rect.width() * dpr), qRound(r.rect.height() * dpr)));
        QString text = r.text;
        // A tab or line feed inside the text would split the entry into extra columns or lines.
        text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out << r.kind << '\t' << px.x() << '\t' << px.y() << '\t' << px.width() << '\t' << px.height() << '\t'
            << r.font.pointSizeF() << '\t' << (r.font.bold() ? 1 : 0) << '\t' << (r.enabled ? 1 : 0) << '\t' << r.ink
            << '\t' << r.name << '\t' << text << '\n';
    }
    return out.status() == QTextStream::Ok;
}

}  // namespace orbita::app
