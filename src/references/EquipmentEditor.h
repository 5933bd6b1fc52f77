#pragma once
// The equipment tree editor without its window: adding, deleting, copying and
// pasting branches, renaming items and their identifiers, and writing the
// full descriptions back. Every change goes to the database at once; a paste
// and a rename are one transaction each, so a failure half-way leaves both
// the database and the tree as they were. The references window's equipment
// tab, logdeskctl and the tests all run this code.
//
// "The selected node" is the first of the nodes selected in the tree.

#include "MagCommon.h"

#include <QString>
#include <functional>
#include <vector>

namespace database
{
class TDM;
}

namespace references
{

// Reports progress of a long operation (done of total items); returning
// false cancels it before it commits.
using Progress = std::function<bool(int done, int total)>;

inline constexpr char kNoName[] = "Не указано название объекта";
inline constexpr char kCannotAdd[] = "Невозможно добавить объект";
inline constexpr char kDeleteQuestion[] = "Удалить объект %1 ?";
inline constexpr char kDeleteBranchQuestion[] =
    "Удалить объект %1 ?\nВместе с ним будут удалены объекты ниже него (%2), всего объектов: %3.";
inline constexpr char kDeleteManyQuestion[] =
    "Удалить выбранные объекты (%1) ?\nВместе с ними будут удалены объекты ниже них; всего "
    "объектов: %2.";
inline constexpr char kPasteIntoItself[] = "Нельзя добавлять узел сам в себя";
inline constexpr char kPasteWithoutTarget[] = "Не выбран узел, в который вставлять";
inline constexpr char kPasteCaption[] = "Внимание!";
inline constexpr char kRenameCaption[] = "ВНИМАНИЕ!";
inline constexpr char kRenameWarning[] =
    "ВНИМАНИЕ! Изменение идентификатора  оборудования  приведетк перестройке базы данных, "
    "потере наименования оборудования в журнале истории записей. Перед выполнением этого "
    "действия убедитесь,что вы сохранили резервную копию базы данных.Перестройка базы данных "
    "может занять несколько минут";

// The delete confirmation: first is the first selected node, selected how
// many top-most nodes are selected, total how many items go with everything
// below them.
QString DeleteQuestion(const catalogue::EquipmentNode& first, int selected, int total);
// The paste confirmation for copying source under target.
QString PasteQuestion(const catalogue::EquipmentNode& source,
                      const catalogue::EquipmentNode& target);

class EquipmentEditor
{
public:
    enum class Mode { None, Append, Rename };

    // chooser: the equipment chooser holder's tree, refilled from this tree
    // after an addition, a deletion and a rename (none: not refilled).
    EquipmentEditor(database::TDM& dm, catalogue::EquipmentTree& tree,
                    catalogue::EquipmentChooserTree* chooser = nullptr);
    ~EquipmentEditor();

    catalogue::EquipmentTree& tree() const { return m_tree; }

    // Makes the tree the one the identifier check looks at, rebuilds it from
    // the equipment cache and forgets the remembered, focused and selected
    // nodes.
    void rebuild();

    // The nodes selected in the tree, in selection order.
    void setSelection(std::vector<catalogue::EquipmentNode*> nodes);
    const std::vector<catalogue::EquipmentNode*>& selection() const { return m_selection; }
    catalogue::EquipmentNode* selected() const;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    // "OK" of the add dialog in mode Append: true when the dialog closes.
    // The new node is selected and focused (the window follows at the reset
    // of the tree), its parent expanded.
    bool appendEquip(const QString& name, const QString& identifier, const QString& extra);

    // "Удалить": the selected nodes with everything below them, rows and
    // nodes, after the question that says how many items go. One
    // transaction: a row already gone leaves everything as it was.
    void deleteSelected();

    // "Копировать": remembers the selected node (keeps the last one when none
    // is selected).
    void copySelected();
    catalogue::EquipmentNode* remembered() const { return m_remembered; }

    // "Вставить": the remembered branch below the selected node, after the
    // question; the copy's top node, or none when nothing was pasted.
    catalogue::EquipmentNode* paste(const Progress& progress = {});

    // --- renaming in the cells ---------------------------------------------------
    // A cell editor's text changed: mode Rename.
    void cellTextChanged() { m_mode = Mode::Rename; }
    // Writes a cell's text (0 name, 1 identifier, 2 extra information); the
    // rename stores it once applied.
    void setCell(catalogue::EquipmentNode* node, int column, const QString& text);
    // The focus moved to node: a pending rename is applied to the node that
    // had the focus, then node's snapshot is taken.
    void focusNode(catalogue::EquipmentNode* node, const Progress& progress = {});
    // Enter released: a pending rename is applied to the selected node.
    void enterReleased(const Progress& progress = {});
    // Applies the typed cells of node (whose snapshot was taken when it got
    // the focus): the node and, when its identifier or name changed, every
    // node below it.
    void applyRename(catalogue::EquipmentNode* node, const Progress& progress = {});

    // "Обновить имена": each node's full description into its row.
    void updateNames();

private:
    struct Snapshot {
        catalogue::EquipmentNode* node = nullptr;
        QString identifier;
        QString identifierPart; // identifier + separator
        QString namePart;       // name + separator
    };
    void refillChooser();
    // Forgets every pointer to node or to a node below it.
    void forget(const catalogue::TreeNode* node);
    catalogue::EquipmentNode* addNode(catalogue::EquipmentNode* parent, const QString& name,
                                      const QString& identifier, const QString& extra,
                                      const catalogue::TEQInfo& info);
    void restoreCells(catalogue::EquipmentNode* node, const QString& code);
    // The identifier check of a new identifier for node (messages shown).
    bool identifierAccepted(const catalogue::EquipmentNode* node, const QString& identifier,
                            const QString& path) const;

    database::TDM& m_dm;
    catalogue::EquipmentTree& m_tree;
    catalogue::EquipmentChooserTree* m_chooser;
    std::vector<catalogue::EquipmentNode*> m_selection;
    catalogue::EquipmentNode* m_remembered = nullptr;
    Snapshot m_snapshot;
    Mode m_mode = Mode::None;
};

} // namespace references
