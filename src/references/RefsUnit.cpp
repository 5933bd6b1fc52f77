/*
 * Hosts two tabs: the REFS list paired with the rows of the reference picked in it, edited in
 * place, and the equipment tree, edited through an EquipmentEditor. Clicking a REFS row first
 * posts any pending row edit (leaveRow), then OpenReference supplies the label, table and cached
 * dataset, the rows model follows that dataset, and the navigator buttons are re-enabled on each
 * of its state, record or data changes. The equipment view, model and delegate share one editor:
 * the view pushes its selection and current node into it, and after every model reset re-expands
 * and reselects from the editor's nodes, with a restoring flag keeping that from echoing back.
 * Long editor operations run through withProgress, and placement, the checkbox and the tree's
 * columns are kept in a settings store named TfrmRefs.
 */
#include "RefsUnit.h"

#include "ComponentControls.h"
#include "DMUnit.h"
#include "DataControls.h"
#include "DataSetModel.h"
#include "EQNodeUnit.h"
#include "Icons.h"
#include "Messages.h"
#include "ReferenceTables.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using catalogue::EquipmentNode;
using catalogue::TreeNode;
using platform::DataSet;
using platform::DataSetState;
using platform::Field;

namespace references
{

namespace
{

// Default widths of the equipment tree's name and identifier columns, applied in the constructor;
// the name width is also the fallback when no stored width exists.
constexpr int kNameWidth = 198;
constexpr int kIdentifierWidth = 206;

// Each call makes a new store under the same name, so the constructor's reads and saveSettings'
// writes use the same keys.
platform::SettingsStore settings()
{
    return platform::SettingsStore(QStringLiteral("TfrmRefs"));
}

// The references list: "Описание" and "Имя таблицы" of the REFS rows.
class RefsListModel : public QAbstractTableModel
{
public:
    // The REFS dataset is not owned and must outlive the model; each dataSetChanged resets the
    // whole model, since rows may have been added, removed or reloaded and no finer signals are
    // sent.
    RefsListModel(DataSet* refs, QObject* parent) : QAbstractTableModel(parent), m_refs(refs)
    {
        connect(refs, &DataSet::dataSetChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: child indexes have no rows, and an inactive dataset shows none.
        return parent.isValid() || !m_refs->active() ? 0 : m_refs->recordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !m_refs->active())
            return {};
        // Column 0 reads NAME, column 1 REFERENCETABLE; a missing field gives an empty cell
        // instead of an error, and values are trimmed of surrounding blanks.
        const Field* f = m_refs->findField(index.column() == 0 ? QStringLiteral("NAME")
                                                               : QStringLiteral("REFERENCETABLE"));
        return f ? m_refs->valueAt(index.row(), f).toString().trimmed() : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return QAbstractTableModel::headerData(section, orientation, role);
        return section == 0 ? QStringLiteral("Описание") : QStringLiteral("Имя таблицы");
    }

private:
    DataSet* m_refs;
};

// Runs a step on the opened reference's rows; a refusal or failure is shown
// as an error over the window. False when the step failed.
template <class F> bool Attempt(QWidget* window, F&& step)
{
    // Keeps exceptions from leaving Qt handlers such as setData and navigator clicks; the boolean
    // lets leaveRow and its callers keep the user on a row that failed to post.
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        platform::ShowError(platform::ErrorText(e), window);
        return false;
    }
}

// The opened reference's rows, edited in place: typed cells go into the row
// being edited, which is written when the user leaves it (another row, the
// navigator, another reference, closing the window). A row being inserted is
// shown at the cursor, the stored rows around it.
class ReferenceRowsModel : public platform::DataSetModel
{
public:
    // Starts with no dataset; follow attaches one when a reference is opened, and m_window parents
    // the error messages.
    explicit ReferenceRowsModel(QWidget* window) : DataSetModel(nullptr, window), m_window(window)
    {
    }

    // Only this model's stateChanged connection to the previous dataset is dropped, so an old
    // reference no longer resets it. Every state change resets the model, because entering or
    // leaving insert changes the row count by one.
    void follow(DataSet* ds)
    {
        if (dataSet())
            disconnect(dataSet(), &DataSet::stateChanged, this, nullptr);
        setDataSet(ds);
        if (ds)
            connect(ds, &DataSet::stateChanged, this, [this] {
                beginResetModel();
                endResetModel();
            });
    }
    // The grid row of the row being edited or inserted, -1 when none is.
    int editedRow() const
    {
        const DataSet* ds = dataSet();
        // A negative record number is clamped to the first grid row, so the edited row always has
        // a grid position.
        if (!ds || (ds->state() != DataSetState::Edit && ds->state() != DataSetState::Insert))
            return -1;
        return std::max(0, ds->recNo());
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // While inserting, the new row is not among the stored rows, so one extra top-level grid
        // row is counted for it.
        return DataSetModel::rowCount(parent) + (inserting() && !parent.isValid() ? 1 : 0);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Outside insert, or for other roles, the base model answers; EditRole is served as
        // DisplayRole so an editor opens with the shown text.
        if (!inserting() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return DataSetModel::data(index, role == Qt::EditRole ? Qt::DisplayRole : role);
        const Field* f = fieldAt(index.column());
        const int at = editedRow();
        if (!f || f->slot() < 0)
            return {};
        if (index.row() == at)
            return f->value();
        // Grid rows after the inserted one map back by one to stored rows. Example: inserting at
        // grid row 2, row 1 reads stored 1, row 2 shows the field's pending value, row 3 reads
        // stored 2; rows past the stored count are empty.
        const int stored = index.row() < at ? index.row() : index.row() - 1;
        return stored < dataSet()->rowCount() ? dataSet()->storedValue(stored, f->slot())
                                              : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = DataSetModel::flags(index);
        // Cells are editable exactly when the dataset is not read-only.
        if (dataSet() && !dataSet()->readOnly())
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        DataSet* ds = dataSet();
        Field* f = fieldAt(index.column());
        if (role != Qt::EditRole || !ds || !f)
            return false;
        // A failure shows its message over the window and makes setData return false, so the view
        // keeps the previous text.
        return Attempt(m_window, [&] {
            // If moving the cursor or entering edit raises, the lambda stops there and the typed
            // value is not set.
            if (index.row() != editedRow()) {
                // Leaving the edited row writes it; the grid's rows stay where
                // they were shown.
                ds->setRecNo(index.row());
                ds->edit();
            }
            const QString text = value.toString();
            // Empty text is stored as a null variant, so clearing a cell gives NULL rather than an
            // empty string, as SetReferenceValue does.
            f->setValue(text.isEmpty() ? QVariant() : QVariant(text));
        });
    }

private:
    bool inserting() const { return dataSet() && dataSet()->state() == DataSetState::Insert; }

    QWidget* m_window;
};

// The equipment tree's three cells, edited in place, with the icons by level.
class EquipmentModel : public catalogue::TreeModel
{
public:
    // Three columns: the caption, then the node's two extra columns; the editor is held by
    // reference and must outlive the model.
    EquipmentModel(catalogue::EquipmentTree* tree, EquipmentEditor& editor, QObject* parent)
        : TreeModel(tree, 3, parent), m_editor(editor)
    {
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only column 0 has an icon, chosen by the node's imageIndex.
        if (role == Qt::DecorationRole && index.column() == 0)
            if (const TreeNode* n = node(index))
                return browse::EquipmentImage(n->imageIndex);
        // EditRole is answered as DisplayRole so in-place editors start with the current text.
        if (role == Qt::EditRole)
            role = Qt::DisplayRole;
        return TreeModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const kHeaders[] = {"Наименование", "Идентификатор", "Доп.инфо"};
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 3)
            return QString::fromUtf8(kHeaders[section]);
        return TreeModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return TreeModel::flags(index) | Qt::ItemIsEditable;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        // Changes go through the editor rather than into the node, and true is returned whatever
        // the editor does with the text.
        m_editor.setCell(static_cast<EquipmentNode*>(node(index)), index.column(),
                         value.toString());
        return true;
    }
    void sort(int column, Qt::SortOrder order) override
    {
        // Keys are the caption for column 0, otherwise columns[column - 1], case-folded so letter
        // case does not affect order; a missing column value gives an empty key. Example: sorting
        // column 2 uses columns[1].
        m_editor.tree().sortBy(
            [column](const TreeNode* n) {
                return (column == 0 ? n->caption : n->columns.value(column - 1)).toCaseFolded();
            },
            order == Qt::DescendingOrder);
    }

private:
    EquipmentEditor& m_editor;
};

// Cell editors that tell the editor of every change of text, and the
// type-ahead highlight: the typed prefix of the found name on yellow.
class EquipmentDelegate : public QStyledItemDelegate
{
public:
    EquipmentDelegate(EquipmentEditor& editor, QObject* parent)
        : QStyledItemDelegate(parent), m_editor(editor)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // Only line-edit editors are hooked; each keystroke reaches cellTextChanged, while
        // programmatic text changes do not, since textEdited is used.
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(w))
            connect(line, &QLineEdit::textEdited, this, [this] { m_editor.cellTextChanged(); });
        return w;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Grid lines between the cells.
        painter->save();
        // Light grey lines on the right and bottom edge of every cell draw the grid.
        painter->setPen(QColor(0xd0, 0xd0, 0xd0));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
        // The highlight is drawn only on the name cell of the node last found by type-ahead, and
        // only while search text exists.
        if (m_search.isEmpty() || index.column() != 0 || index != m_found)
            return;
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QWidget* view = o.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        // The mark starts at the style's text rectangle, inset 3 pixels on the left and 1 at top
        // and bottom, and is as wide as the prefix plus one pixel. The prefix is cut from the
        // cell's own text, so it shows the name's letter case, not the typed one.
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &o, view);
        const QString shown = o.text.left(m_search.size());
        QRect mark = text.adjusted(3, 1, 0, -1);
        mark.setWidth(o.fontMetrics.horizontalAdvance(shown) + 1);
        painter->save();
        painter->fillRect(mark, Qt::yellow);
        painter->setPen(Qt::black);
        painter->drawText(mark.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->restore();
    }
    void setFound(const QModelIndex& index, const QString& search)
    {
        // A persistent index follows the node's row through moves and becomes invalid when the row
        // goes away.
        m_found = index;
        m_search = search;
    }

private:
    EquipmentEditor& m_editor;
    QPersistentModelIndex m_found;
    QString m_search;
};

// The equipment tree view: mouse and key rules, type-ahead, and the
// expansion kept across the model's resets.
class EquipmentView : public QTreeView
{
public:
    // The delegate is parented to the view; the timer starts now so the first keystroke is
    // measured from construction.
    EquipmentView(EquipmentEditor& editor, QWidget* parent)
        : QTreeView(parent), m_editor(editor), m_delegate(new EquipmentDelegate(editor, this))
    {
        setItemDelegate(m_delegate);
        m_typed.start();
    }
    EquipmentModel* equipmentModel() const { return static_cast<EquipmentModel*>(model()); }
    QModelIndex indexOf(const TreeNode* n) const { return equipmentModel()->indexOf(n); }
    EquipmentNode* nodeAt(const QModelIndex& index) const
    {
        return static_cast<EquipmentNode*>(equipmentModel()->node(index));
    }

    // Expands again what was expanded, and shows the editor's selection.
    void restoreState()
    {
        // Walks every node in tree order, collapsed branches included, reopening those marked
        // expanded; the flags are kept by the expanded and collapsed connections in the
        // constructor.
        for (TreeNode* n = m_editor.tree().first(); n; n = n->next())
            if (n->expanded)
                expand(indexOf(n));
        QItemSelection selection;
        for (const EquipmentNode* n : m_editor.selection()) {
            const QModelIndex i = indexOf(n);
            // Each node is selected across all three columns, so whole rows appear selected.
            selection.select(i, i.siblingAtColumn(2));
        }
        // While set, the constructor's selection and current handlers return early, so the
        // restored selection is neither pushed back into the editor nor focused; NoUpdate moves
        // the current index without changing the selection just made.
        m_restoring = true;
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (!m_editor.selection().empty())
            selectionModel()->setCurrentIndex(indexOf(m_editor.selected()),
                                              QItemSelectionModel::NoUpdate);
        m_restoring = false;
    }
    bool restoring() const { return m_restoring; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base handler runs first, so its click selection is complete before the deselect.
        QTreeView::mouseReleaseEvent(event);
        // On an empty spot: the first selected node leaves the selection, so
        // that an addition goes to the top level.
        if (!indexAt(event->position().toPoint()).isValid() && m_editor.selected()) {
            const QModelIndex first = indexOf(m_editor.selected());
            selectionModel()->select(first,
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        }
    }
    // A double-click on a cell renames, as F2 does. The press before it may
    // have rebuilt the rows (selection follows the editor), so the view's
    // own double-click rule, which wants the pressed row unchanged, is not
    // relied on.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        // Only a left double-click on a cell with no editor open renames; anything else gets the
        // base behaviour.
        if (event->button() == Qt::LeftButton && index.isValid() && state() != EditingState) {
            setCurrentIndex(index);
            edit(index);
            event->accept();
            return;
        }
        QTreeView::mouseDoubleClickEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Alt+Right expands and Alt+Left collapses the editor's selected node; the key is consumed
        // even with nothing selected, so the base view does not move the cursor.
        if (event->modifiers() == Qt::AltModifier &&
            (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
            if (EquipmentNode* n = m_editor.selected())
                setExpanded(indexOf(n), event->key() == Qt::Key_Right);
            event->accept();
            return;
        }
        // Return or Enter opens the current cell's editor when none is open; the release is
        // handled in keyReleaseEvent.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            state() != EditingState && currentIndex().isValid()) {
            edit(currentIndex());
            event->accept();
            return;
        }
        QTreeView::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        // The editor is told of every Enter release, whether or not a cell editor was open.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            platform::Guarded([&] { m_editor.enterReleased(); });
        QTreeView::keyReleaseEvent(event);
    }
    void keyboardSearch(const QString& search) override
    {
        // restart returns the milliseconds since the previous keystroke; a pause longer than the
        // platform's keyboard interval starts a new search, otherwise the keystroke extends it, so
        // quickly typing two letters searches for both.
        if (m_typed.restart() > QApplication::keyboardInputInterval())
            m_search.clear();
        m_search += search;
        // From the current node on, through the whole tree (collapsed
        // branches too), the first name that begins with what was typed.
        const TreeNode* start = nodeAt(currentIndex());
        TreeNode* found = nullptr;
        for (TreeNode* n = start ? const_cast<TreeNode*>(start) : m_editor.tree().first(); n;
             n = n->next())
            if (n->caption.startsWith(m_search, Qt::CaseInsensitive)) {
                found = n;
                break;
            }
        // The second pass wraps to the tree's start and stops before the current node, so each
        // node is tried at most once.
        for (TreeNode* n = m_editor.tree().first(); !found && n && n != start; n = n->next())
            if (n->caption.startsWith(m_search, Qt::CaseInsensitive))
                found = n;
        if (!found) {
            // Without a match the keystroke is dropped from the search text, so a wrong letter
            // does not spoil the prefix already found.
            m_search.chop(search.size());
            return;
        }
        const QModelIndex index = indexOf(found);
        // Ancestors are expanded so a match in a collapsed branch becomes visible before it is
        // made current.
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            expand(p);
        setCurrentIndex(index);
        scrollTo(index);
        m_delegate->setFound(index, m_search);
        viewport()->update();
    }

private:
    EquipmentEditor& m_editor;
    EquipmentDelegate* m_delegate;
    QElapsedTimer m_typed;
    QString m_search;
    bool m_restoring = false;
};

// A flat 16-pixel icon button whose object name is name and whose tooltip is hint.
QToolButton* ToolButton(const QString& name, browse::IconId icon, const QString& hint,
                        QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(browse::Icon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    return b;
}

} // namespace

// Builds both tabs, then applies stored settings last so they override the defaults set along the
// way.
TfrmRefs::TfrmRefs(database::TDM& dm, catalogue::EquipmentChooserTree* chooser, QWidget* parent)
    : QWidget(parent, Qt::Window), m_dm(dm), m_editor(dm, m_tree, chooser)
{
    setObjectName(QStringLiteral("frmRefs"));
    setWindowTitle(QStringLiteral("Справочники"));
    resize(510, 354);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);

    // --- general tab
    tsGeneral = new QWidget;
    auto* general = new QVBoxLayout(tsGeneral);
    general->setContentsMargins(2, 2, 2, 2);
    Splitter1 = new QSplitter(Qt::Vertical, tsGeneral);
    RefsGrid = new QTableView(Splitter1);
    RefsGrid->setObjectName(QStringLiteral("RefsGrid"));
    // The REFS model is parented to the window; only a mouse click opens a reference, moving
    // through RefsGrid with keys does not.
    RefsGrid->setModel(new RefsListModel(dm.Refs, this));
    RefsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RefsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    RefsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RefsGrid->verticalHeader()->setDefaultSectionSize(RefsGrid->fontMetrics().height() + 6);
    RefsGrid->setColumnWidth(0, 161);
    RefsGrid->setColumnWidth(1, 127);
    RefsGrid->horizontalHeader()->setStretchLastSection(true);
    connect(RefsGrid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { RefsGridCellClick(index.row()); });
    auto* lower = new QWidget(Splitter1);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);
    lblOpened = new QLabel(lower);
    lblOpened->setObjectName(QStringLiteral("lblOpened"));
    lblOpened->setAutoFillBackground(true);
    lblOpened->setStyleSheet(QStringLiteral("background: yellow; color: black; padding: 2px;"));
    lblOpened->hide();
    Navigator = new editing::TDBNavigator;
    Navigator->setParent(lower);
    Navigator->setFixedHeight(25);
    // Tooltips are taken by button position, so the navigator's buttons must be no more than these
    // ten and in this order.
    static const char* const kHints[] = {
        "Первая запись",      "Предыдущая запись", "Следующая запись", "Последняя запись",
        "Вставить запись",    "Удалить запись",    "Изменить запись",  "Сохранить изменения",
        "Отменить изменения", "Обновить данные"};
    const QList<QToolButton*> buttons = Navigator->buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setAutoRaise(true);
        buttons[i]->setToolTip(QString::fromUtf8(kHints[i]));
        connect(buttons[i], &QToolButton::clicked, this,
                [this, i] { NavigatorClick(editing::NavigatorButton(i)); });
    }
    RefGrid = new QTableView(lower);
    RefGrid->setObjectName(QStringLiteral("RefGrid"));
    m_rowsModel = new ReferenceRowsModel(this);
    RefGrid->setModel(m_rowsModel);
    RefGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RefGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    RefGrid->verticalHeader()->setDefaultSectionSize(RefGrid->fontMetrics().height() + 6);
    RefGrid->horizontalHeader()->setStretchLastSection(true);
    // The column is remembered so showCursor returns the cursor to it; only a change of row leaves
    // or moves the dataset row.
    connect(RefGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.isValid())
                    m_gridColumn = current.column();
                if (current.isValid() && current.row() != previous.row())
                    RefGridRowChanged(current.row());
            });
    // A reset (the row's state changed, a cell was typed) loses the grid's
    // cursor: it goes back to the dataset's row.
    connect(m_rowsModel, &QAbstractItemModel::modelReset, this, &TfrmRefs::showCursor);
    lowerLayout->addWidget(lblOpened);
    lowerLayout->addWidget(Navigator);
    lowerLayout->addWidget(RefGrid, 1);
    Splitter1->addWidget(RefsGrid);
    Splitter1->addWidget(lower);
    general->addWidget(Splitter1);
    // Sets the buttons for the state before any reference is opened.
    followNavigator();

    // --- equipment tab
    tsEquipment = new QWidget;
    auto* equipment = new QVBoxLayout(tsEquipment);
    equipment->setContentsMargins(2, 2, 2, 2);
    auto* view = new EquipmentView(m_editor, tsEquipment);
    EquipTree = view;
    EquipTree->setObjectName(QStringLiteral("EquipTree"));
    EquipTree->setModel(new EquipmentModel(&m_tree, m_editor, EquipTree));
    EquipTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EquipTree->setEditTriggers(QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    // The name column grows to the longest name shown (never narrower than
    // the width the user left it at).
    const auto fitNames = [this] {
        const int width = EquipTree->columnWidth(0);
        EquipTree->resizeColumnToContents(0);
        if (EquipTree->columnWidth(0) < width)
            EquipTree->setColumnWidth(0, width);
    };
    connect(EquipTree, &QTreeView::expanded, this, fitNames);
    connect(EquipTree, &QTreeView::collapsed, this, fitNames);
    // Queued, so it runs after the direct restoreState connection below has re-expanded the rows
    // and the widest names are measured.
    connect(EquipTree->model(), &QAbstractItemModel::modelReset, this, fitNames,
            Qt::QueuedConnection);
    EquipTree->setRootIsDecorated(true);
    EquipTree->setUniformRowHeights(true);
    EquipTree->setAlternatingRowColors(false);
    EquipTree->header()->setSortIndicatorShown(true);
    EquipTree->header()->setSectionsClickable(true);
    // No column shows a sort indicator until the first header click.
    EquipTree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // A click sorts by its column, a second one on the same column reverses.
    connect(EquipTree->header(), &QHeaderView::sectionClicked, this,
            [this, sorted = -1, order = Qt::DescendingOrder](int column) mutable {
                // A new column sorts ascending, a repeat click on the same column toggles.
                // Example: column 1 ascending, again descending, again ascending; then column 0
                // ascending.
                order = column == sorted && order == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                        : Qt::AscendingOrder;
                sorted = column;
                EquipTree->header()->setSortIndicator(column, order);
                EquipTree->model()->sort(column, order);
            });
    EquipTree->setColumnWidth(0, kNameWidth);
    EquipTree->setColumnWidth(1, kIdentifierWidth);
    EquipTree->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(EquipTree->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                // Which of the identifier and extra-information columns show.
                QMenu menu;
                // The actions belong to the menu and go with it when exec returns; each toggle
                // hides or shows its column at once.
                for (int column : {1, 2}) {
                    QAction* a = menu.addAction(
                        EquipTree->model()->headerData(column, Qt::Horizontal).toString());
                    a->setCheckable(true);
                    a->setChecked(!EquipTree->isColumnHidden(column));
                    connect(a, &QAction::toggled, this,
                            [this, column](bool on) { EquipTree->setColumnHidden(column, !on); });
                }
                menu.exec(EquipTree->header()->mapToGlobal(at));
            });
    // These keep each node's expanded flag in step with the view, so restoreState can reopen
    // branches after a reset.
    connect(EquipTree, &QTreeView::expanded, this,
            [view](const QModelIndex& i) { view->nodeAt(i)->expanded = true; });
    connect(EquipTree, &QTreeView::collapsed, this,
            [view](const QModelIndex& i) { view->nodeAt(i)->expanded = false; });
    connect(EquipTree->model(), &QAbstractItemModel::modelReset, this,
            [view] { view->restoreState(); });
    // The selected rows' nodes are pushed into the editor on every selection change, except while
    // restoreState runs.
    connect(EquipTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, view] {
                if (view->restoring())
                    return;
                std::vector<EquipmentNode*> nodes;
                for (const QModelIndex& i : EquipTree->selectionModel()->selectedRows())
                    nodes.push_back(view->nodeAt(i));
                m_editor.setSelection(std::move(nodes));
            });
    // A new current node is focused in the editor under withProgress, except while restoreState
    // runs.
    connect(EquipTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, view](const QModelIndex& current) {
                if (view->restoring())
                    return;
                withProgress(
                    [&](const Progress& p) { m_editor.focusNode(view->nodeAt(current), p); });
            });
    equipment->addWidget(EquipTree, 1);

    auto* bar = new QHBoxLayout;
    btnAdd = ToolButton(QStringLiteral("btnAdd"), browse::IconId::Create,
                        QStringLiteral("Добавить"), tsEquipment);
    btnDelete = ToolButton(QStringLiteral("btnDelete"), browse::IconId::Delete,
                           QStringLiteral("Удалить"), tsEquipment);
    btnCopy = ToolButton(QStringLiteral("btnCopy"), browse::IconId::Copy,
                         QStringLiteral("Копировать"), tsEquipment);
    btnPaste = ToolButton(QStringLiteral("btnPaste"), browse::IconId::Paste,
                          QStringLiteral("Вставить"), tsEquipment);
    btnUpdateNames = ToolButton(QStringLiteral("btnUpdateNames"), browse::IconId::Refresh,
                                QStringLiteral("Обновить имена"), tsEquipment);
    CheckBox1 = new QCheckBox(QStringLiteral("Автоподстановка идентификатора"), tsEquipment);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    for (QToolButton* b : {btnAdd, btnDelete, btnCopy, btnPaste, btnUpdateNames})
        bar->addWidget(b);
    bar->addSpacing(12);
    bar->addWidget(CheckBox1);
    bar->addStretch();
    equipment->addLayout(bar);
    connect(btnAdd, &QToolButton::clicked, this, &TfrmRefs::AddClick);
    connect(btnDelete, &QToolButton::clicked, this, &TfrmRefs::DeleteClick);
    connect(btnCopy, &QToolButton::clicked, this, &TfrmRefs::CopyClick);
    connect(btnPaste, &QToolButton::clicked, this, &TfrmRefs::PasteClick);
    connect(btnUpdateNames, &QToolButton::clicked, this, &TfrmRefs::UpdateNamesClick);

    EquipMenu = new QMenu(EquipTree);
    EquipMenu->addAction(browse::Icon(browse::IconId::Create), QStringLiteral("Добавить"), this,
                         &TfrmRefs::AddClick);
    EquipMenu->addAction(browse::Icon(browse::IconId::Delete), QStringLiteral("Удалить"), this,
                         &TfrmRefs::DeleteClick);
    EquipMenu->addSeparator();
    EquipMenu->addAction(browse::Icon(browse::IconId::Copy), QStringLiteral("Копировать"), this,
                         &TfrmRefs::CopyClick);
    EquipMenu->addAction(browse::Icon(browse::IconId::Paste), QStringLiteral("Вставить"), this,
                         &TfrmRefs::PasteClick);
    EquipTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(EquipTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        EquipMenu->popup(EquipTree->viewport()->mapToGlobal(at));
    });

    PageControl1->addTab(tsGeneral, QStringLiteral("Общие"));
    PageControl1->addTab(tsEquipment, QStringLiteral("Список оборудования"));
    // The equipment tab is the one shown first.
    PageControl1->setCurrentWidget(tsEquipment);

    // Missing keys fall back to the checkbox off, the name width kNameWidth and both extra columns
    // visible.
    const platform::SettingsStore stored = settings();
    stored.restorePlacement(*this);
    CheckBox1->setChecked(stored.value(QStringLiteral("CheckBox1.Checked"), false).toBool());
    EquipTree->setColumnWidth(
        0, stored.value(QStringLiteral("EquipTreeColumn1.Width"), kNameWidth).toInt());
    EquipTree->setColumnHidden(
        1, !stored.value(QStringLiteral("EquipTreeColumn2.Visible"), true).toBool());
    EquipTree->setColumnHidden(
        2, !stored.value(QStringLiteral("EquipTreeColumn3.Visible"), true).toBool());
}

TfrmRefs::~TfrmRefs() = default;

void TfrmRefs::open()
{
    // A failure inside is kept within Guarded, and the window is still shown, raised and activated
    // afterwards.
    platform::Guarded([&] {
        const platform::WaitCursor wait;
        // The equipment as the server has it now, not as it was at log-on.
        catalogue::CreateRefList(m_dm);
        m_editor.rebuild();
        m_tree.sortByCaption();
    });
    show();
    raise();
    activateWindow();
}

void TfrmRefs::saveSettings()
{
    // The keys mirror those read in the constructor.
    platform::SettingsStore stored = settings();
    stored.savePlacement(*this);
    stored.setValue(QStringLiteral("CheckBox1.Checked"), CheckBox1->isChecked());
    stored.setValue(QStringLiteral("EquipTreeColumn1.Width"), EquipTree->columnWidth(0));
    stored.setValue(QStringLiteral("EquipTreeColumn2.Visible"), !EquipTree->isColumnHidden(1));
    stored.setValue(QStringLiteral("EquipTreeColumn3.Visible"), !EquipTree->isColumnHidden(2));
}

void TfrmRefs::closeEvent(QCloseEvent* event)
{
    // A reference row that cannot be written keeps the window open for its
    // correction.
    if (!leaveRow()) {
        event->ignore();
        return;
    }
    // A rename typed but not yet applied is applied before the lookups reload.
    withProgress([&](const Progress& p) { m_editor.focusNode(nullptr, p); });
    saveSettings();
    event->accept();
    // onClosed is optional and runs after the window is hidden, inside Guarded.
    hide();
    platform::Guarded([&] {
        if (onClosed)
            onClosed();
    });
}

void TfrmRefs::followNavigator()
{
    // One enabled flag per button, applied by position.
    const std::vector<bool> enabled =
        editing::NavigatorButtonsEnabled(m_rowsModel->dataSet(), true);
    const QList<QToolButton*> buttons = Navigator->buttons();
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setEnabled(enabled[size_t(i)]);
}

bool TfrmRefs::leaveRow()
{
    DataSet* ds = m_rowsModel->dataSet();
    // With no row being edited or inserted there is nothing to write, and callers may go on;
    // otherwise a failed post is shown and false keeps the caller from moving.
    if (!ds || (ds->state() != DataSetState::Edit && ds->state() != DataSetState::Insert))
        return true;
    return Attempt(this, [&] { ds->post(); });
}

void TfrmRefs::RefGridRowChanged(int row)
{
    DataSet* ds = m_rowsModel->dataSet();
    if (!ds || !ds->active())
        return;
    // Landing on the row already being edited does nothing, so typing there continues.
    const int edited = static_cast<ReferenceRowsModel*>(m_rowsModel)->editedRow();
    if (row == edited)
        return;
    // A row that cannot be written stays being edited, and the grid on it.
    if (leaveRow())
        Attempt(this, [&] { ds->setRecNo(row); });
    // Runs even after a failure, putting the grid's cursor back on the dataset's row.
    showCursor();
    followNavigator();
}

void TfrmRefs::showCursor()
{
    const DataSet* ds = m_rowsModel->dataSet();
    const int edited = static_cast<ReferenceRowsModel*>(m_rowsModel)->editedRow();
    // The edited row comes first, then the dataset's record number, else -1, which leaves the grid
    // alone. The cursor moves only when the row differs, which also keeps currentChanged from
    // calling RefGridRowChanged again.
    const int row = edited >= 0 ? edited : ds && ds->active() ? ds->recNo() : -1;
    if (row >= 0 && row < m_rowsModel->rowCount() && RefGrid->currentIndex().row() != row)
        RefGrid->setCurrentIndex(m_rowsModel->index(row, m_gridColumn));
}

void TfrmRefs::NavigatorClick(editing::NavigatorButton button)
{
    if (DataSet* ds = m_rowsModel->dataSet())
        Attempt(this, [&] {
            // Delete goes through RemoveCurrentReferenceRow with its question and refusals; every
            // other button acts on the dataset through NavigatorAct. Cursor and buttons are
            // refreshed whether or not the step failed.
            if (button == editing::NavigatorButton::Delete)
                RemoveCurrentReferenceRow(m_dm, m_table, this);
            else
                editing::NavigatorAct(*ds, button);
        });
    showCursor();
    followNavigator();
}

void TfrmRefs::RefsGridCellClick(int row)
{
    // A pending row must post before switching; if it cannot, the click is ignored and the current
    // reference stays open.
    if (!m_dm.Refs->active() || !leaveRow())
        return;
    platform::Guarded([&] { m_dm.Refs->setRecNo(row); });
    // Seeded with the current label, table and dataset, since OpenReference leaves these untouched
    // on failure; the results are then taken back whatever happened.
    OpenedReference opened{lblOpened->text(), m_table, m_rowsModel->dataSet()};
    OpenReference(m_dm, opened);
    lblOpened->setText(opened.label);
    m_table = opened.table;
    // Only for a different dataset: all of the old dataset's connections to this window are
    // dropped and the model follows the new one, so reopening the same reference does not double
    // the connections.
    if (opened.dataSet != m_rowsModel->dataSet()) {
        if (DataSet* old = m_rowsModel->dataSet())
            disconnect(old, nullptr, this, nullptr);
        static_cast<ReferenceRowsModel*>(m_rowsModel)->follow(opened.dataSet);
        if (opened.dataSet) {
            connect(opened.dataSet, &DataSet::stateChanged, this, &TfrmRefs::followNavigator);
            connect(opened.dataSet, &DataSet::recordChanged, this, &TfrmRefs::followNavigator);
            connect(opened.dataSet, &DataSet::dataSetChanged, this, &TfrmRefs::followNavigator);
        }
    }
    // The yellow label is hidden while it has no text.
    lblOpened->setVisible(!opened.label.isEmpty());
    followNavigator();
}

// --- equipment ---------------------------------------------------------------------------

TEQNodeForm& TfrmRefs::nodeForm()
{
    // Made on first use, owned by the window and reused afterwards.
    if (!m_nodeForm)
        m_nodeForm = std::make_unique<TEQNodeForm>(m_editor, this);
    return *m_nodeForm;
}

void TfrmRefs::AddClick()
{
    nodeForm().runAppend();
}

void TfrmRefs::DeleteClick()
{
    // Deletion runs inside Guarded.
    platform::Guarded([&] { m_editor.deleteSelected(); });
}

void TfrmRefs::CopyClick()
{
    m_editor.copySelected();
}

void TfrmRefs::PasteClick()
{
    // Paste gets a progress callback, so it can show the dialog and see a cancel.
    withProgress([&](const Progress& p) { m_editor.paste(p); });
}

void TfrmRefs::UpdateNamesClick()
{
    platform::Guarded([&] {
        const platform::WaitCursor wait;
        m_editor.updateNames();
    });
}

// The callback shows nothing for the first 400 ms of elapsed time; the first call after that
// creates a window-modal dialog, and every call from then on sets its value, processes events and
// returns false once cancelled. Example: a call at 300 ms returns true silently; one at 450 ms
// with done 10, total 200 creates the dialog with range 0 to 200 at 10.
void TfrmRefs::withProgress(const std::function<void(const Progress&)>& operation)
{
    QProgressDialog* dialog = nullptr;
    QElapsedTimer started;
    started.start();
    const Progress progress = [&](int done, int total) {
        // Shown only when the work takes a while.
        if (!dialog && started.elapsed() > 400) {
            // The range comes from the call that creates the dialog; later totals do not change
            // it.
            dialog = new QProgressDialog(QStringLiteral("Операция может занять несколько минут"),
                                         QStringLiteral("Отмена"), 0, total, this);
            dialog->setWindowTitle(QStringLiteral("Справочники"));
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(0);
        }
        if (dialog) {
            dialog->setValue(done);
            // Processing events lets the dialog repaint and its cancel button be pressed while the
            // work runs.
            QApplication::processEvents();
            return !dialog->wasCanceled();
        }
        return true;
    };
    {
        const platform::WaitCursor wait;
        // The wait cursor is held for the whole operation, and its errors stay within Guarded.
        platform::Guarded([&] { operation(progress); });
    }
    // The dialog pointer is filled in by the callback through its reference capture; deleting a
    // null pointer, when no dialog was shown, does nothing.
    delete dialog;
}

} // namespace references
