#pragma once
// The widget of a tree control: a QTreeView over a model that reads the
// nodes straight from what it took of the forms::Tree, without an item
// object per node. A library of 10,000 banks is 30,000 nodes: the view is
// brought up to them with two arrays of plain values, one model reset and
// one pass that lays the expanded tree out. The same banks over another
// day's tests are one change of layout instead: the banks keep their rows,
// so the view keeps their expansion.
//
// The model shows the nodes as they were at the last bringUpTo(), so the
// view stays whole while the control changes in a handler (even one that
// opens a window and so runs the event loop before the view follows).

#include "forms/controls.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <vector>

namespace orbita::forms::qt {

class NodeTreeModel final : public QAbstractItemModel {
public:
    using IconLookup = std::function<QIcon(const QString &name)>;
    explicit NodeTreeModel(IconLookup icons, QObject *parent = nullptr);

    // Takes the control's nodes anew (texts, icons, places); the nodes'
    // numbers and places change, so the view is reset.
    void takeNodes(const Tree &m);
    // Whether the control's roots are the ones shown (the same keys in the
    // same rows, none without a key) and no node shown below a root has
    // children of its own.
    bool sameRoots(const Tree &m) const;
    // Takes the control's nodes under the roots shown as a change of layout:
    // handles on the roots stay, handles on every other node are dropped.
    void takeUnderSameRoots(const Tree &m);
    // Whether the control's nodes stand in the places the model shows them.
    bool sameShape(const Tree &m) const;
    // Takes the texts, icons and tool tip of nodes in the places shown;
    // the view repaints the rows that changed.
    void takeContent(const Tree &m);

    int nodeCount() const { return int(nodes_.size()); }
    // The node an index shows, or -1; the index of a node (invalid for -1
    // or a number the model does not show).
    int nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(int node) const;
    bool hasChildren(int node) const { return nodes_[size_t(node)].count > 0; }
    int rootCount() const { return rootCount_; }
    int rootAt(int row) const { return order_[size_t(row)]; }
    const QString &toolTip() const { return toolTip_; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Shown {
        QString text;
        int icon = 0;   // in icons_ of the last take
        int parent = -1;
        int row = 0;    // among its parent's children
        int first = 0;  // where its children start in order_
        int count = 0;  // its children
    };
    // The number of a name's icon in iconTable_, the lookup asked once per
    // name and take.
    int iconFor(const QString &name);
    const QIcon &iconOf(const Shown &shown) const { return iconTable_[size_t(shown.icon)]; }
    // The node numbers of every list of children, back to back: the roots,
    // then each node's children in the order shown.
    static std::vector<int> orderOf(const Tree &m);
    void fill(const Tree &m);
    // The internal id of a node's indexes: a root's row, or the node's
    // number after the roots. A root's indexes stay valid while the same
    // roots are shown over other children.
    quintptr idOf(int node) const;

    IconLookup icons_;
    std::vector<QString> iconNames_;
    std::vector<QIcon> iconTable_{QIcon()};  // 0: not looked up yet
    std::vector<Shown> nodes_;
    std::vector<int> order_;
    int rootCount_ = 0;
    std::vector<QString> rootKeys_;
    bool onlyRootsHaveChildren_ = true;
    QString toolTip_;
};

class NodeTreeView final : public QTreeView {
    Q_OBJECT
public:
    explicit NodeTreeView(NodeTreeModel::IconLookup icons, QWidget *parent = nullptr);

    // Brings the view up to the control: its nodes, their content and
    // expansion, and the selected node as the current one.
    void bringUpTo(const Tree &m);
    // The node an index of this view shows, or -1.
    int nodeOf(const QModelIndex &index) const { return model_->nodeOf(index); }
    QModelIndex indexOf(int node) const { return model_->indexOf(node); }

Q_SIGNALS:
    // A mouse click on a node.
    void nodeClicked(int node);
    // The current node moved (by keys, a click or code).
    void currentNodeChanged(int node);
    void nodeDoubleClicked(int node);
    // The user expanded or collapsed a node.
    void nodeExpandedChanged(int node, bool expanded);

private:
    void showExpansion(const Tree &m, bool afterReset);

    NodeTreeModel *model_;
    std::vector<char> expanded_;  // by node number: shown expanded
    std::uint64_t nodesRevision_ = 0;
    std::uint64_t contentRevision_ = 0;
    bool bringing_ = false;  // the view follows the control: no user's input
};

}  // namespace orbita::forms::qt
