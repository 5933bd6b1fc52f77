/*
 * Holds a tree of owned nodes and presents it to Qt views. The Tree owns the top-level nodes, and
 * each node owns its children. attach, remove, clear and the sorts keep every node's cached index
 * and level and the tree's node count current, then call changed. changed resets each registered
 * TreeModel at once, or only once at the outermost endUpdate while a beginUpdate is open. Models
 * register with their tree when built and leave when destroyed, and the tree's destructor nulls
 * the pointer of each model still registered.
 */
#include "CatalogueTree.h"

#include <algorithm>
#include <iterator>

namespace catalogue
{

// --- nodes ----------------------------------------------------------------------

int TreeNode::indexInParent() const
{
    // The cached position is set by attach and renumber, so it is only correct while every
    // reordering of siblings is followed by renumber.
    return m_index;
}

TreeNode* TreeNode::nextSibling() const
{
    // A top-level node has no parent, so its siblings are the tree's top-level nodes.
    const auto& siblings = m_parent ? m_parent->m_children : m_tree->m_roots;
    const int i = indexInParent();
    return i + 1 < int(siblings.size()) ? siblings[size_t(i + 1)].get() : nullptr;
}

TreeNode* TreeNode::next() const
{
    if (!m_children.empty())
        return m_children.front().get();
    // Climbs until some ancestor has a next sibling; for example, the last child of the last
    // top-level node finds none and ends the display order with nullptr.
    for (const TreeNode* n = this; n; n = n->m_parent)
        if (TreeNode* s = n->nextSibling())
            return s;
    return nullptr;
}

// --- tree -----------------------------------------------------------------------

Tree::~Tree()
{
    // A model that outlives the tree then reports no rows, because index and rowCount check
    // m_tree.
    for (TreeModel* m : m_models)
        m->m_tree = nullptr;
}

std::vector<std::unique_ptr<TreeNode>>& Tree::siblingsOf(TreeNode* node)
{
    return node->m_parent ? node->m_parent->m_children : m_roots;
}

void Tree::attach(TreeNode* parent, std::unique_ptr<TreeNode> node)
{
    node->m_parent = parent;
    node->m_tree = this;
    node->m_level = parent ? parent->m_level + 1 : 0;
    auto& siblings = parent ? parent->m_children : m_roots;
    // The size before push_back is the position the node takes, so a new node never needs
    // renumber.
    node->m_index = int(siblings.size());
    siblings.push_back(std::move(node));
    ++m_count;
    changed();
}

int TreeNode::subtreeSize() const
{
    int size = 1;
    for (const auto& child : m_children)
        size += child->subtreeSize();
    return size;
}

bool TreeNode::isWithin(const TreeNode* ancestor) const
{
    for (const TreeNode* n = this; n; n = n->parent())
        if (n == ancestor)
            return true;
    return false;
}

void Tree::remove(TreeNode* node)
{
    if (!node)
        return;
    // Erasing frees the node and everything below it, so a selection there must not dangle.
    if (m_selected && m_selected->isWithin(node))
        m_selected = nullptr;
    auto& siblings = siblingsOf(node);
    // Counted before the erase, which destroys the subtree.
    m_count -= node->subtreeSize();
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [&](const auto& p) { return p.get() == node; }),
                   siblings.end());
    // Siblings after the removed node have each moved down one place.
    renumber(siblings);
    changed();
}

void Tree::renumber(std::vector<std::unique_ptr<TreeNode>>& siblings)
{
    for (size_t i = 0; i < siblings.size(); ++i)
        siblings[i]->m_index = int(i);
}

void Tree::clear()
{
    m_selected = nullptr;
    m_roots.clear();
    m_count = 0;
    changed();
}

namespace
{

// A character folded for comparing without regard to case: Latin and Russian
// letters directly, any other character as Qt folds it.
char16_t foldedChar(char16_t c)
{
    // ASCII capitals become small letters.
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 0x20);
    // Other ASCII characters and the small Cyrillic letters U+0430 to U+044F are returned
    // unchanged, without asking Qt.
    if (c < 0x80 || (c >= 0x430 && c <= 0x44F))
        return c;
    // Cyrillic capitals U+0410 to U+042F map onto U+0430 to U+044F; U+0401 and every other letter
    // go to Qt.
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 0x20);
    return QChar(c).toCaseFolded().unicode();
}

// Compares two captions as their folded forms compare, without making them.
// Qt folds a code point at a time, so the first differing character decides;
// a surrogate there is folded with its pair by folding both captions whole.
int compareFolded(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        if (x[i] == y[i])
            continue;
        // One unit of a pair cannot be folded alone, so both whole captions are folded and
        // compared.
        if (x[i].isSurrogate() || y[i].isSurrogate())
            return a.toCaseFolded().compare(b.toCaseFolded());
        const char16_t fx = foldedChar(x[i].unicode()), fy = foldedChar(y[i].unicode());
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    // With equal folded common parts, the shorter caption comes first: "ab" against "ABC" gives
    // -1.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

void Tree::sortByCaption()
{
    sortLevels([](std::vector<std::unique_ptr<TreeNode>>& level) {
        const auto before = [](const std::unique_ptr<TreeNode>& a,
                               const std::unique_ptr<TreeNode>& b) {
            return compareFolded(a->caption, b->caption) < 0;
        };
        // Returning false tells sortLevels to skip renumber for a level already in order.
        if (std::is_sorted(level.begin(), level.end(), before))
            return false;
        // stable_sort keeps siblings whose captions fold equal in their current order.
        std::stable_sort(level.begin(), level.end(), before);
        return true;
    });
}

void Tree::sortBy(const std::function<QString(const TreeNode*)>& key, bool descending)
{
    // Keys once per node rather than at every comparison. Equal keys keep
    // their order.
    std::vector<std::pair<QString, int>> keyed;
    std::vector<std::unique_ptr<TreeNode>> moved;
    const auto before = [descending](const std::pair<QString, int>& a,
                                     const std::pair<QString, int>& b) {
        const int order = descending ? b.first.compare(a.first) : a.first.compare(b.first);
        // The original index breaks ties, so std::sort gives a stable result, and equal keys keep
        // ascending order even when descending.
        return order != 0 ? order < 0 : a.second < b.second;
    };
    sortLevels([&](std::vector<std::unique_ptr<TreeNode>>& level) {
        keyed.clear();
        for (size_t i = 0; i < level.size(); ++i)
            keyed.emplace_back(key(level[i].get()), int(i));
        if (std::is_sorted(keyed.begin(), keyed.end(), before))
            return false;
        std::sort(keyed.begin(), keyed.end(), before);
        moved.clear();
        // Every owner moves out, then each slot is refilled from the node at its sorted original
        // index, so the level keeps its size.
        std::move(level.begin(), level.end(), std::back_inserter(moved));
        for (size_t i = 0; i < keyed.size(); ++i)
            level[i] = std::move(moved[size_t(keyed[i].second)]);
        return true;
    });
}

void Tree::sortLevels(
    const std::function<bool(std::vector<std::unique_ptr<TreeNode>>&)>& sortLevel)
{
    // Depth-first without recursion: trees can be deep and wide. Siblings
    // already in order stay as they are.
    std::vector<std::vector<std::unique_ptr<TreeNode>>*> levels{&m_roots};
    while (!levels.empty()) {
        auto* level = levels.back();
        levels.pop_back();
        // A level of zero or one node is never passed to sortLevel.
        if (level->size() > 1 && sortLevel(*level))
            renumber(*level);
        // The children vectors live in the node objects, which a sort does not move, so the saved
        // pointers stay valid.
        for (auto& n : *level)
            if (!n->m_children.empty())
                levels.push_back(&n->m_children);
    }
    // Models are reset even when no level changed order.
    changed();
}

void Tree::nodeChanged(const TreeNode* node)
{
    // While an update is open, a node change becomes part of the single reset at its end.
    if (m_updating > 0) {
        m_dirty = true;
        return;
    }
    for (TreeModel* m : m_models)
        m->nodeChanged(node);
}

void Tree::endUpdate()
{
    // A call without an open update does nothing. Only the outermost endUpdate resets, and only if
    // a change was recorded.
    if (m_updating > 0 && --m_updating == 0 && m_dirty)
        changed();
}

void Tree::changed()
{
    if (m_updating > 0) {
        m_dirty = true;
        return;
    }
    m_dirty = false;
    for (TreeModel* m : m_models)
        m->treeChanged();
}

// --- model ------------------------------------------------------------------------

TreeModel::TreeModel(Tree* tree, int columnCount, QObject* parent)
    : QAbstractItemModel(parent), m_tree(tree), m_columns(columnCount)
{
    // A model built without a tree reports no rows.
    if (m_tree)
        m_tree->m_models.push_back(this);
}

TreeModel::~TreeModel()
{
    if (m_tree)
        std::erase(m_tree->m_models, this);
}

void TreeModel::treeChanged()
{
    // Nothing happens between begin and end: views drop their indexes and query everything again.
    beginResetModel();
    endResetModel();
}

void TreeModel::nodeChanged(const TreeNode* node)
{
    const QModelIndex first = indexOf(node);
    // The changed range covers every column of the node's row.
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(m_columns - 1));
}

TreeNode* TreeModel::node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TreeModel::indexOf(const TreeNode* node) const
{
    // The node pointer travels in the index, which is why node can recover it by static_cast.
    return node ? createIndex(node->indexInParent(), 0, const_cast<TreeNode*>(node))
                : QModelIndex();
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Checking the row against rowCount also keeps the unchecked vector access in child and top in
    // range.
    if (!m_tree || row < 0 || column < 0 || column >= m_columns || row >= rowCount(parent))
        return QModelIndex();
    TreeNode* p = node(parent);
    return createIndex(row, column, p ? p->child(row) : m_tree->top(row));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    const TreeNode* n = node(child);
    return n && n->parent() ? indexOf(n->parent()) : QModelIndex();
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column-0 items have children.
    if (!m_tree || parent.column() > 0)
        return 0;
    const TreeNode* p = node(parent);
    return p ? p->childCount() : m_tree->topCount();
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return m_columns;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    const TreeNode* n = node(index);
    if (!n)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // Column n shows columns[n - 1]; a missing entry gives an empty string through value.
        return index.column() == 0 ? n->caption : n->columns.value(index.column() - 1);
    case ImageIndexRole:
        return n->imageIndex;
    case FullPathRole:
        return n->fullPath();
    default:
        return QVariant();
    }
}

} // namespace catalogue
