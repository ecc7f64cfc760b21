/*
 * Shows a forms::Tree in a QTreeView from flat copies of its nodes. bringUpTo() compares revisions
 * and has the model take either the content alone, new children under the same roots, or
 * everything with a reset; then it brings expansion and the current node into line. In the model,
 * order_ holds the roots and after them the children of node 0, node 1 and so on, and a node's
 * first and count mark its stretch there. While bringing_ is set, signals the view raises are not
 * passed on as the user's input.
 */
#include "forms/qt/node_tree_view.h"

#include "forms/qt/convert.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace orbita::forms::qt {

NodeTreeModel::NodeTreeModel(IconLookup icons, QObject *parent) : QAbstractItemModel(parent), icons_(std::move(icons))
{
}

// iconTable_ stays one longer than iconNames_, because its place 0 holds an empty icon: the name
// at i has its icon at i + 1. With two names known, a third gets number 3. Whoever clears one list
// must cut the other back to that first icon.
int NodeTreeModel::iconFor(const QString &name)
{
    for (size_t i = 0; i < iconNames_.size(); ++i)
        if (iconNames_[i] == name)
            return int(i) + 1;
    iconNames_.push_back(name);
    iconTable_.push_back(icons_ ? icons_(name) : QIcon());
    return int(iconTable_.size()) - 1;
}

// A reset makes the view forget its expanded rows, so the caller has to apply the expansion again
// afterwards.
void NodeTreeModel::takeNodes(const Tree &m)
{
    beginResetModel();
    fill(m);
    endResetModel();
}

// Must run between a pair of reset or layout signals, since it changes rows and counts the view
// relies on. With roots 0 and 3, and nodes 1 and 2 under node 0, order_ becomes 0, 3, 1, 2, and
// node 0 gets first 2 and count 2.
void NodeTreeModel::fill(const Tree &m)
{
    const size_t count = size_t(m.nodeCount());
    nodes_.assign(count, Shown{});
    iconNames_.clear();
    iconTable_.resize(1);
    order_.clear();
    order_.reserve(count);
    order_.insert(order_.end(), m.roots().begin(), m.roots().end());
    rootCount_ = int(m.roots().size());
    rootKeys_.resize(size_t(rootCount_));
    for (int i = 0; i < rootCount_; ++i) {
        nodes_[size_t(order_[size_t(i)])].row = i;
        rootKeys_[size_t(i)] = m.node(order_[size_t(i)]).key;
    }
    onlyRootsHaveChildren_ = true;
    for (size_t n = 0; n < count; ++n) {
        const TreeNode &node = m.node(int(n));
        // The row is not touched here: the parent's turn sets it, and that may come before or
        // after this node's own turn.
        Shown &shown = nodes_[n];
        shown.text = node.text;
        shown.icon = iconFor(node.icon);
        shown.parent = node.parent;
        shown.first = int(order_.size());
        shown.count = int(node.children.size());
        // Children under a node that itself has a parent mean a third level, which rules out
        // sameRoots() at the next change.
        if (shown.count > 0 && node.parent >= 0)
            onlyRootsHaveChildren_ = false;
        for (int i = 0; i < shown.count; ++i)
            nodes_[size_t(node.children[size_t(i)])].row = i;
        order_.insert(order_.end(), node.children.begin(), node.children.end());
    }
    toolTip_ = m.toolTip();
}

// The depth test concerns the nodes now shown, not those in m: takeUnderSameRoots() drops handles
// below the roots, so expansion on a deeper level would be lost. Without a key a root cannot be
// recognised again, so an empty key forces a full reset.
bool NodeTreeModel::sameRoots(const Tree &m) const
{
    if (!onlyRootsHaveChildren_ || m.roots().size() != size_t(rootCount_))
        return false;
    for (int i = 0; i < rootCount_; ++i) {
        const QString &key = m.node(m.roots()[size_t(i)]).key;
        if (key.isEmpty() || key != rootKeys_[size_t(i)])
            return false;
    }
    return true;
}

// Call it only after sameRoots() has agreed. The root count is then the same before and after
// fill(), so the ids of old handles can still be sorted into roots and others once the new nodes
// are in.
void NodeTreeModel::takeUnderSameRoots(const Tree &m)
{
    Q_EMIT layoutAboutToBeChanged();
    fill(m);
    // The roots keep their rows and numbers in the indexes, so handles on
    // them (the view's expanded rows among them) stay as they are; every
    // other node is new.
    QModelIndexList gone;
    const QModelIndexList held = persistentIndexList();
    for (const QModelIndex &index : held)
        if (index.internalId() >= quintptr(rootCount_))
            gone.append(index);
    // Pairing the handles with default-made indexes turns them invalid; otherwise they would point
    // at whichever new node now has the old number.
    changePersistentIndexList(gone, QModelIndexList(gone.size()));
    Q_EMIT layoutChanged();
}

// When this holds, rows, parents and places in order_ are still right, and takeContent() can leave
// them alone.
bool NodeTreeModel::sameShape(const Tree &m) const
{
    if (size_t(m.nodeCount()) != nodes_.size() || m.roots().size() != size_t(rootCount_))
        return false;
    if (!std::equal(m.roots().begin(), m.roots().end(), order_.begin()))
        return false;
    for (size_t n = 0; n < nodes_.size(); ++n) {
        const std::vector<int> &kids = m.node(int(n)).children;
        const Shown &shown = nodes_[n];
        // The sizes are compared first, which keeps std::equal inside this node's stretch of
        // order_.
        if (kids.size() != size_t(shown.count) || !std::equal(kids.begin(), kids.end(), order_.begin() + shown.first))
            return false;
    }
    return true;
}

// Expects m to have the nodes in the places shown, as it reads them by the same numbers and never
// renews a row or parent.
void NodeTreeModel::takeContent(const Tree &m)
{
    // One tool tip serves all nodes, so a new one marks every row as changed.
    const bool allChanged = toolTip_ != m.toolTip();
    toolTip_ = m.toolTip();
    std::vector<char> changed(nodes_.size(), allChanged ? 1 : 0);
    bool any = allChanged;
    // The icons are looked up anew; a node whose icon is another one changes.
    const std::vector<QIcon> before = std::exchange(iconTable_, {QIcon()});
    iconNames_.clear();
    for (size_t n = 0; n < nodes_.size(); ++n) {
        const TreeNode &node = m.node(int(n));
        Shown &shown = nodes_[n];
        const int icon = iconFor(node.icon);
        // Icons are compared by cache key, not by number: numbers follow the order in which names
        // first turn up, so one changed node can renumber icons that stayed the same.
        const bool otherIcon = before[size_t(shown.icon)].cacheKey() != iconTable_[size_t(icon)].cacheKey();
        shown.icon = icon;
        if (shown.text != node.text || otherIcon) {
            shown.text = node.text;
            changed[n] = 1;
            any = true;
        }
    }
    if (!any)
        return;
    // One notice per list of children that has changed rows, from its first
    // changed row to its last.
    const auto announce = [&](int first, int count, const QModelIndex &parent) {
        // If rows 2 and 5 of a list changed, one signal covers 2 to 5, rows 3 and 4 included. A
        // signal cannot span two parents, hence one call per list.
        int top = -1, bottom = -1;
        for (int row = 0; row < count; ++row) {
            if (changed[size_t(order_[size_t(first + row)])]) {
                if (top < 0)
                    top = row;
                bottom = row;
            }
        }
        if (top >= 0)
            Q_EMIT dataChanged(index(top, 0, parent), index(bottom, 0, parent));
    };
    announce(0, rootCount_, {});
    for (size_t n = 0; n < nodes_.size(); ++n)
        if (nodes_[n].count > 0)
            announce(nodes_[n].first, nodes_[n].count, indexOf(int(n)));
}

// Undoes idOf(): with 2 roots, id 1 is the root in row 1 and id 5 is node 3. An index of another
// model, or a number past the nodes, gives -1.
int NodeTreeModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    const quintptr id = index.internalId();
    if (id < quintptr(rootCount_))
        return order_[size_t(id)];
    const quintptr n = id - quintptr(rootCount_);
    return n < nodes_.size() ? int(n) : -1;
}

// The node must be in range; nothing is checked here.
quintptr NodeTreeModel::idOf(int node) const
{
    const Shown &shown = nodes_[size_t(node)];
    return shown.parent < 0 ? quintptr(shown.row) : quintptr(rootCount_) + quintptr(node);
}

QModelIndex NodeTreeModel::indexOf(int node) const
{
    if (node < 0 || size_t(node) >= nodes_.size())
        return {};
    return createIndex(nodes_[size_t(node)].row, 0, idOf(node));
}

// An invalid parent stands for the top level, whose list is the first rootCount_ places of order_.
QModelIndex NodeTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    int first = 0, count = rootCount_;
    if (parent.isValid()) {
        const int p = nodeOf(parent);
        if (p < 0)
            return {};
        first = nodes_[size_t(p)].first;
        count = nodes_[size_t(p)].count;
    }
    if (row >= count)
        return {};
    return createIndex(row, 0, idOf(order_[size_t(first + row)]));
}

// A root's parent is -1, which indexOf() turns into the invalid index Qt expects for the top
// level.
QModelIndex NodeTreeModel::parent(const QModelIndex &child) const
{
    const int n = nodeOf(child);
    return n < 0 ? QModelIndex() : indexOf(nodes_[size_t(n)].parent);
}

int NodeTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rootCount_;
    // By Qt's convention children hang under column 0 alone.
    const int n = parent.column() == 0 ? nodeOf(parent) : -1;
    return n < 0 ? 0 : nodes_[size_t(n)].count;
}

int NodeTreeModel::columnCount(const QModelIndex &) const { return 1; }

bool NodeTreeModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QVariant NodeTreeModel::data(const QModelIndex &index, int role) const
{
    const int n = nodeOf(index);
    if (n < 0)
        return {};
    const Shown &shown = nodes_[size_t(n)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return displayText(shown.text);
    case Qt::DecorationRole:
        // A node whose icon name gives no icon at all shows none.
        return iconOf(shown).cacheKey() == 0 ? QVariant() : QVariant(iconOf(shown));
    case Qt::ToolTipRole:
        return toolTip_.isEmpty() ? QVariant() : QVariant(toolTip_);
    default:
        return {};
    }
}

Qt::ItemFlags NodeTreeModel::flags(const QModelIndex &index) const
{
    const int n = nodeOf(index);
    if (n < 0)
        return Qt::NoItemFlags;
    // A node shown without children keeps none until the model takes nodes
    // anew (and the view lays itself out again): the view need neither look
    // up its expansion nor, expanding all, keep a handle on it.
    const Qt::ItemFlags leaf = nodes_[size_t(n)].count == 0 ? Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | leaf;
}

// --- NodeTreeView ----------------------------------------------------------------------------

NodeTreeView::NodeTreeView(NodeTreeModel::IconLookup icons, QWidget *parent)
    : QTreeView(parent), model_(new NodeTreeModel(std::move(icons), this))
{
    setModel(model_);
    setHeaderHidden(true);
    // One font for every node: the view need not measure each row.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (const int n = nodeOf(index); n >= 0 && !bringing_)
            Q_EMIT nodeClicked(n);
    });
    // This selection model came with setModel() above, so the connection has to be made after it.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (const int n = nodeOf(current); n >= 0 && !bringing_)
            Q_EMIT currentNodeChanged(n);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const int n = nodeOf(index); n >= 0 && !bringing_)
            Q_EMIT nodeDoubleClicked(n);
    });
    // The new state is recorded even while bringing_ is set; just the signal is held back.
    // expanded_ thus keeps to what the view shows.
    const auto follow = [this](const QModelIndex &index, bool on) {
        const int n = nodeOf(index);
        if (n < 0 || size_t(n) >= expanded_.size())
            return;
        expanded_[size_t(n)] = on;
        if (!bringing_)
            Q_EMIT nodeExpandedChanged(n, on);
    };
    connect(this, &QTreeView::expanded, this, [follow](const QModelIndex &index) { follow(index, true); });
    connect(this, &QTreeView::collapsed, this, [follow](const QModelIndex &index) { follow(index, false); });
}

void NodeTreeView::bringUpTo(const Tree &m)
{
    bringing_ = true;
    if (nodesRevision_ != m.nodesRevision()) {
        nodesRevision_ = m.nodesRevision();
        // Taken along with the nodes, so that the next call does not take the same content a
        // second time.
        contentRevision_ = m.nodesContentRevision();
        // A tree built anew in the same shape (the library read again on the
        // same day) keeps its rows; only their content follows.
        if (model_->sameShape(m)) {
            model_->takeContent(m);
            showExpansion(m, false);
        } else if (model_->sameRoots(m)) {
            // The same roots over other children (the library on another
            // day): the roots keep their rows and their expansion, so the
            // view need not forget and make anew a handle per expanded root.
            std::vector<char> rootsOpen(size_t(model_->rootCount()));
            // Kept by row and read before the model changes, because the same root may have
            // another node number afterwards.
            for (int row = 0; row < model_->rootCount(); ++row)
                rootsOpen[size_t(row)] = expanded_[size_t(model_->rootAt(row))];
            model_->takeUnderSameRoots(m);
            expanded_.assign(size_t(m.nodeCount()), 0);
            for (int row = 0; row < model_->rootCount(); ++row)
                expanded_[size_t(model_->rootAt(row))] = rootsOpen[size_t(row)];
            showExpansion(m, false);
        } else {
            model_->takeNodes(m);
            // After the reset nothing is expanded in the view, and expanded_ has to say the same
            // before showExpansion() compares.
            expanded_.assign(size_t(m.nodeCount()), 0);
            showExpansion(m, true);
        }
    } else if (contentRevision_ != m.nodesContentRevision() || model_->toolTip() != m.toolTip()) {
        contentRevision_ = m.nodesContentRevision();
        model_->takeContent(m);
        showExpansion(m, false);
    }
    const QModelIndex current = m.selectedNode() >= 0 ? indexOf(m.selectedNode()) : QModelIndex();
    // The resulting currentChanged stays silent because bringing_ is still set; it is cleared last
    // for that reason.
    if (currentIndex() != current)
        setCurrentIndex(current);
    bringing_ = false;
}

// Changes the view just where expanded_ differs from the model's wish, so expanded_ must match the
// view on entry.
void NodeTreeView::showExpansion(const Tree &m, bool afterReset)
{
    // Expanding node by node looks each node's row up among the expanded
    // ones; a tree expanded whole is laid out in one pass.
    if (afterReset) {
        bool all = true;
        // Childless nodes do not count against expanding the whole tree.
        for (int n = 0; n < m.nodeCount() && all; ++n)
            all = !model_->hasChildren(n) || m.node(n).expanded;
        if (all) {
            {
                // The view would tell of every node it expands; what it
                // expands is set down below instead.
                const QSignalBlocker quiet(this);
                expandAll();
            }
            // With the signals blocked, the handler that records expansion did not run, so it is
            // made up for here.
            for (int n = 0; n < m.nodeCount(); ++n)
                expanded_[size_t(n)] = model_->hasChildren(n);
            return;
        }
    }
    for (int n = 0; n < m.nodeCount(); ++n) {
        const bool wanted = m.node(n).expanded && model_->hasChildren(n);
        if (bool(expanded_[size_t(n)]) != wanted) {
            expanded_[size_t(n)] = wanted;
            setExpanded(indexOf(n), wanted);
        }
    }
}

}  // namespace orbita::forms::qt
