#include "EquipmentEditor.h"

#include "DMUnit.h"
#include "Messages.h"

#include <QSet>
#include <algorithm>

using catalogue::EquipmentNode;
using catalogue::TEQInfo;
using catalogue::TreeNode;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace references
{

namespace
{

constexpr QChar kSeparator = u'`';
// How many items pass between two progress reports.
constexpr int kProgressStep = 100;

// The user cancelled a long operation: it ends without a message.
struct Cancelled {
};

EquipmentNode* parentOf(const EquipmentNode* node)
{
    return static_cast<EquipmentNode*>(node->parent());
}

// text with its leading oldPrefix (a node's own FullPath or FullDescription,
// which every node below it begins with) replaced by newPrefix. Only that
// level changes: a deeper or higher level with the same text stays.
QString withPrefix(const QString& text, const QString& oldPrefix, const QString& newPrefix)
{
    return text.startsWith(oldPrefix) ? newPrefix + text.mid(oldPrefix.size())
                                      : text;
}

// Counts done items and asks the progress callback every few of them.
class ProgressCounter
{
public:
    ProgressCounter(const Progress& progress, int total) : m_progress(progress), m_total(total)
    {
        report();
    }
    void step()
    {
        if (++m_done % kProgressStep == 0)
            report();
    }

private:
    void report() const
    {
        if (m_progress && !m_progress(m_done, m_total))
            throw Cancelled{};
    }
    const Progress& m_progress;
    int m_total;
    int m_done = 0;
};

} // namespace

QString DeleteQuestion(const EquipmentNode& first, int selected, int total)
{
    if (selected > 1)
        return QString::fromUtf8(kDeleteManyQuestion).arg(selected).arg(total);
    if (total > 1)
        return QString::fromUtf8(kDeleteBranchQuestion).arg(first.caption).arg(total - 1).arg(total);
    return QString::fromUtf8(kDeleteQuestion).arg(first.caption);
}

QString PasteQuestion(const EquipmentNode& source, const EquipmentNode& target)
{
    return QStringLiteral("Добавить узел \n") + source.info.FullDescription +
           QStringLiteral("\nв узел \n") + target.info.FullDescription +
           QStringLiteral("\n ?\nОперация может занять несколько минут");
}

EquipmentEditor::EquipmentEditor(database::TDM& dm, catalogue::EquipmentTree& tree,
                                 catalogue::EquipmentChooserTree* chooser)
    : m_dm(dm), m_tree(tree), m_chooser(chooser)
{
    catalogue::EquipmentEditorTree() = &m_tree;
}

EquipmentEditor::~EquipmentEditor()
{
    if (catalogue::EquipmentEditorTree() == &m_tree)
        catalogue::EquipmentEditorTree() = nullptr;
}

void EquipmentEditor::rebuild()
{
    m_selection.clear();
    m_remembered = nullptr;
    m_snapshot = {};
    m_mode = Mode::None;
    catalogue::EquipmentEditorTree() = &m_tree;
    catalogue::BuildEquipmentTree(m_dm, m_tree, catalogue::EquipmentTreeRole::Editor);
}

void EquipmentEditor::setSelection(std::vector<EquipmentNode*> nodes)
{
    m_selection = std::move(nodes);
    m_tree.setSelected(selected());
}

EquipmentNode* EquipmentEditor::selected() const
{
    return m_selection.empty() ? nullptr : m_selection.front();
}

void EquipmentEditor::refillChooser()
{
    if (m_chooser)
        m_chooser->refill(m_tree);
}

void EquipmentEditor::forget(const TreeNode* node)
{
    if (m_remembered && m_remembered->isWithin(node))
        m_remembered = nullptr;
    if (m_snapshot.node && m_snapshot.node->isWithin(node))
        m_snapshot = {};
    std::erase_if(m_selection, [&](const EquipmentNode* n) { return n->isWithin(node); });
}

EquipmentNode* EquipmentEditor::addNode(EquipmentNode* parent, const QString& name,
                                        const QString& identifier, const QString& extra,
                                        const TEQInfo& info)
{
    EquipmentNode* node = m_tree.add(parent);
    node->caption = name;
    node->columns = {identifier, extra};
    node->info = info;
    node->imageIndex = node->selectedIndex =
        catalogue::EquipmentImageIndex(node->level(), catalogue::EquipmentTreeRole::Editor);
    return node;
}

// --- adding ---------------------------------------------------------------------------

bool EquipmentEditor::appendEquip(const QString& name, const QString& identifier,
                                  const QString& extra)
{
    if (m_mode != Mode::Append)
        return false;
    try {
        if (name.isEmpty()) {
            platform::ShowWarning(QString::fromUtf8(kNoName));
            return false;
        }
        EquipmentNode* parent = selected();
        const QString path =
            (parent ? parent->info.FullPath : QString()) + identifier + kSeparator;
        const QString fullDescription =
            (parent ? parent->info.FullDescription : QString()) + name + kSeparator;
        if (!catalogue::ValidateIdentifier(identifier, path, true))
            return false;
        const QString code = extra.isEmpty() ? QStringLiteral(" ") : extra;
        try {
            database::TDM::CheckEquipmentSizes(name, path, fullDescription, code);
        } catch (const std::exception& e) {
            // Too long for its column: the dialog stays open to shorten it.
            platform::ShowWarning(QString::fromUtf8(e.what()));
            return false;
        }
        m_dm.AddEquipment(name, path, fullDescription, code);
        // The new node becomes the selected and focused one, in the editor
        // and, through the one reset at the end of the update, in the window:
        // a second "Добавить" goes below it, "Удалить" and "Вставить" act on
        // the node the window highlights.
        m_tree.beginUpdate();
        EquipmentNode* node =
            addNode(parent, name, identifier, extra, {path, fullDescription, extra});
        if (parent)
            parent->expanded = true;
        setSelection({node});
        m_tree.endUpdate();
        focusNode(node);
        refillChooser();
    } catch (const std::exception&) {
        platform::ShowError(QString::fromUtf8(kCannotAdd));
    }
    return true;
}

// --- deleting -------------------------------------------------------------------------

void EquipmentEditor::deleteSelected()
{
    EquipmentNode* first = selected();
    if (!first)
        return;
    // A node below another selected node goes with that one.
    std::vector<EquipmentNode*> nodes;
    for (EquipmentNode* n : m_selection)
        if (std::none_of(m_selection.begin(), m_selection.end(), [&](const EquipmentNode* other) {
                return other != n && n->isWithin(other);
            }) && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
            nodes.push_back(n);

    // Every node of the tree has its row: the question names how many items
    // go, the selected ones with everything below them.
    int total = 0;
    for (const EquipmentNode* n : nodes)
        total += n->subtreeSize();
    if (platform::ShowMessage({QString::fromUtf8(platform::kDeleteCaption),
                               DeleteQuestion(*first, int(nodes.size()), total),
                               MsgIcon::Question, MsgButtons::OkCancel}) != MsgAnswer::Ok)
        return;
    {
        database::TDM::EquipmentTransaction transaction(m_dm);
        for (const EquipmentNode* n : nodes)
            if (!n->info.FullPath.isEmpty())
                m_dm.DeleteEquipment(n->info.FullPath);
        transaction.commit();
    }
    m_tree.beginUpdate();
    for (EquipmentNode* n : nodes) {
        forget(n);
        m_tree.remove(n);
    }
    m_tree.endUpdate();
    m_tree.setSelected(nullptr);
    refillChooser();
}

// --- copy and paste ---------------------------------------------------------------------

void EquipmentEditor::copySelected()
{
    if (EquipmentNode* node = selected())
        m_remembered = node;
}

EquipmentNode* EquipmentEditor::paste(const Progress& progress)
{
    EquipmentNode* source = m_remembered;
    if (!source)
        return nullptr;
    EquipmentNode* target = selected();
    if (!target) {
        platform::ShowError(QString::fromUtf8(kPasteWithoutTarget));
        return nullptr;
    }
    // Into itself or below itself the copy would keep copying what it adds.
    if (target->isWithin(source)) {
        platform::ShowError(QString::fromUtf8(kPasteIntoItself));
        return nullptr;
    }
    if (platform::ShowMessage({QString::fromUtf8(kPasteCaption), PasteQuestion(*source, *target),
                               MsgIcon::Question, MsgButtons::OkCancel}) != MsgAnswer::Ok)
        return nullptr;

    // The paths below each parent that the copy adds to, made at its first
    // check and kept up to date: a path can only be taken by a child of the
    // node whose path is its parent's, so no walk of the whole tree is needed.
    QHash<const TreeNode*, QSet<QString>> childPaths;
    const std::function<QSet<QString>&(const EquipmentNode*)> pathsBelow =
        [&](const EquipmentNode* parent) -> QSet<QString>& {
        auto found = childPaths.find(parent);
        if (found == childPaths.end()) {
            found = childPaths.insert(parent, {});
            for (int i = 0; i < parent->childCount(); ++i)
                found->insert(parent->child(i)->fullPath());
        }
        return *found;
    };

    struct Copier {
        EquipmentEditor& editor;
        const std::function<QSet<QString>&(const EquipmentNode*)>& pathsBelow;
        ProgressCounter& counter;

        EquipmentNode* copyNode(const EquipmentNode* s, EquipmentNode* p)
        {
            QString id = s->columns.value(0);
            QString path = p->info.FullPath + id + kSeparator;
            QSet<QString>& taken = pathsBelow(p);
            catalogue::IdentifierProblem problem;
            int number = 0;
            while ((problem = catalogue::CheckIdentifier(id, taken.contains(path))) ==
                   catalogue::IdentifierProblem::Duplicate) {
                path.chop(1);
                path += QString::number(number) + kSeparator;
                id += QString::number(number);
                ++number;
            }
            if (problem != catalogue::IdentifierProblem::None) {
                // Digits never mend the characters of an identifier.
                catalogue::ReportIdentifierProblem(problem);
                throw Cancelled{};
            }
            const QString fullDescription = p->info.FullDescription + s->caption + kSeparator;
            // The row first: a node is added only for a row the server took,
            // so a failed insert (a path another workstation added meanwhile,
            // a value too long, a lost connection) leaves no node behind.
            editor.m_dm.AddEquipment(s->caption, path, fullDescription, s->info.Code);
            EquipmentNode* node = editor.addNode(p, s->caption, id, s->columns.value(1),
                                                 {path, fullDescription, s->info.Code});
            taken.insert(path);
            counter.step();
            return node;
        }
        void copyChildren(const EquipmentNode* s, EquipmentNode* d)
        {
            const int count = s->childCount();
            for (int i = 0; i < count; ++i) {
                const auto* c = static_cast<const EquipmentNode*>(s->child(i));
                EquipmentNode* e = copyNode(c, d);
                if (c->hasChildren())
                    copyChildren(c, e);
            }
        }
    };

    EquipmentNode* copy = nullptr;
    m_tree.beginUpdate();
    try {
        ProgressCounter counter(progress, source->subtreeSize());
        Copier copier{*this, pathsBelow, counter};
        database::TDM::EquipmentTransaction transaction(m_dm);
        copy = copier.copyNode(source, target);
        if (source->hasChildren())
            copier.copyChildren(source, copy);
        transaction.commit();
    } catch (...) {
        // Nothing of the copy stays: the transaction rolled back, and the
        // nodes added so far go again.
        if (copy)
            m_tree.remove(copy);
        m_tree.endUpdate();
        try {
            throw;
        } catch (const Cancelled&) {
            return nullptr;
        }
    }
    m_tree.endUpdate();
    return copy;
}

// --- renaming ---------------------------------------------------------------------------

void EquipmentEditor::setCell(EquipmentNode* node, int column, const QString& text)
{
    if (!node)
        return;
    if (column == 0)
        node->caption = text;
    else if (column == 1 || column == 2) {
        node->columns.resize(2);
        node->columns[column - 1] = text;
    }
    m_tree.nodeChanged(node);
}

void EquipmentEditor::focusNode(EquipmentNode* node, const Progress& progress)
{
    if (m_mode == Mode::Rename && m_snapshot.node && m_snapshot.node != node)
        applyRename(m_snapshot.node, progress);
    m_snapshot = {};
    if (!node)
        return;
    m_snapshot.node = node;
    m_snapshot.identifier = node->columns.value(0);
    m_snapshot.identifierPart = m_snapshot.identifier + kSeparator;
    m_snapshot.namePart = node->caption + kSeparator;
}

void EquipmentEditor::enterReleased(const Progress& progress)
{
    if (m_mode == Mode::Rename)
        applyRename(selected(), progress);
}

void EquipmentEditor::restoreCells(EquipmentNode* node, const QString& code)
{
    node->caption = m_snapshot.namePart.chopped(1);
    node->columns = {m_snapshot.identifier, code};
}

bool EquipmentEditor::identifierAccepted(const EquipmentNode* node, const QString& identifier,
                                         const QString& path) const
{
    // A path can only be taken by one of the node's siblings: no walk of the
    // whole tree.
    const TreeNode* parent = node->parent();
    const int count = parent ? parent->childCount() : m_tree.topCount();
    bool taken = false;
    for (int i = 0; i < count && !taken; ++i) {
        const TreeNode* sibling = parent ? parent->child(i) : m_tree.top(i);
        taken = sibling != node && sibling->fullPath() == path;
    }
    const catalogue::IdentifierProblem problem = catalogue::CheckIdentifier(identifier, taken);
    catalogue::ReportIdentifierProblem(problem);
    return problem == catalogue::IdentifierProblem::None;
}

void EquipmentEditor::applyRename(EquipmentNode* node, const Progress& progress)
{
    m_mode = Mode::None;
    if (!node || node != m_snapshot.node || m_snapshot.identifier.isEmpty())
        return;
    const QString name = node->caption;
    const QString identifier = node->columns.value(0);
    const QString code = node->columns.value(1);
    const EquipmentNode* parent = parentOf(node);
    const QString oldPath = node->info.FullPath;
    const QString oldDescription = node->info.FullDescription;
    const bool identifierChanged = identifier != m_snapshot.identifier;
    const bool nameChanged = name + kSeparator != m_snapshot.namePart;
    // The node's own level is the last one of its own path: the levels
    // before it stay as they are (also for a node whose parent row is
    // missing), and a rename of the name alone keeps the path.
    const QString newPath = identifierChanged
                                ? catalogue::EquipmentParentPart(oldPath) + identifier + kSeparator
                                : oldPath;
    const QString newDescription =
        (parent ? parent->info.FullDescription : QString()) + name + kSeparator;

    if (identifierChanged) {
        if (platform::ShowMessage({QString::fromUtf8(kRenameCaption),
                                   QString::fromUtf8(kRenameWarning), MsgIcon::Warning,
                                   MsgButtons::OkCancel}) != MsgAnswer::Ok ||
            !identifierAccepted(node, identifier, newPath)) {
            node->columns = {m_snapshot.identifier, code};
            m_tree.nodeChanged(node);
            return;
        }
    }

    // The new paths of the node and of every node below it, depth first.
    struct Change {
        EquipmentNode* node;
        QString path, description;
    };
    std::vector<Change> changes{{node, newPath, newDescription}};
    if (identifierChanged || nameChanged) {
        std::vector<EquipmentNode*> pending;
        for (int i = node->childCount() - 1; i >= 0; --i)
            pending.push_back(static_cast<EquipmentNode*>(node->child(i)));
        while (!pending.empty()) {
            EquipmentNode* c = pending.back();
            pending.pop_back();
            changes.push_back({c, withPrefix(c->info.FullPath, oldPath, newPath),
                               withPrefix(c->info.FullDescription, oldDescription, newDescription)});
            for (int i = c->childCount() - 1; i >= 0; --i)
                pending.push_back(static_cast<EquipmentNode*>(c->child(i)));
        }
    }

    try {
        ProgressCounter counter(progress, int(changes.size()));
        database::TDM::EquipmentTransaction transaction(m_dm);
        m_dm.UpdateEquipment(oldPath, newPath, newDescription, name, code);
        counter.step();
        for (size_t i = 1; i < changes.size(); ++i) {
            const Change& c = changes[i];
            m_dm.UpdateEquipment(c.node->info.FullPath, c.path, c.description, c.node->caption,
                                 c.node->info.Code);
            counter.step();
        }
        transaction.commit();
    } catch (...) {
        // The database rolled back: the node shows what it had.
        restoreCells(node, node->info.Code);
        m_tree.nodeChanged(node);
        try {
            throw;
        } catch (const Cancelled&) {
            return;
        }
    }
    node->info.Code = code;
    for (const Change& c : changes) {
        c.node->info.FullPath = c.path;
        c.node->info.FullDescription = c.description;
    }
    m_snapshot.identifier = identifier;
    m_snapshot.identifierPart = identifier + kSeparator;
    m_snapshot.namePart = name + kSeparator;
    refillChooser();
}

void EquipmentEditor::updateNames()
{
    QList<QPair<QString, QString>> nodes;
    nodes.reserve(m_tree.count());
    for (TreeNode* n = m_tree.first(); n; n = n->next())
        nodes.append({n->fullPath(), n->fullDescription()});
    m_dm.UpdateFullDescription(nodes, QStringLiteral("Equipment"));
}

} // namespace references
