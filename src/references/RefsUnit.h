#pragma once
// TfrmRefs: the references window. "Общие" lists the references (REFS) and
// edits the rows of the opened one in a grid over its cached dataset;
// "Список оборудования" is the equipment tree editor. One window per run:
// closing hides it and brings the program's lookups and equipment trees up
// to date. The decisions are EquipmentEditor's and ReferenceTables'; the
// window translates events into their calls.

#include "EquipmentEditor.h"
#include "MagCommon.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeView;

namespace database
{
class TDM;
}
namespace platform
{
class DataSetModel;
}
namespace editing
{
class TDBNavigator;
enum class NavigatorButton;
} // namespace editing

namespace references
{

class TEQNodeForm;

class TfrmRefs : public QWidget
{
    Q_OBJECT
public:
    // chooser: the equipment chooser holder's tree, refilled by the editor.
    TfrmRefs(database::TDM& dm, catalogue::EquipmentChooserTree* chooser,
             QWidget* parent = nullptr);
    ~TfrmRefs() override;

    // Run once the window has closed: reload the reference cache, rebuild
    // the main window's equipment tree, refill the chooser's.
    std::function<void()> onClosed;

    // Rebuilds the equipment tab's tree and shows the window without
    // blocking.
    void open();

    EquipmentEditor& editor() { return m_editor; }
    catalogue::EquipmentTree& equipmentTree() { return m_tree; }

    // --- components ---------------------------------------------------------
    QTabWidget* PageControl1;
    QWidget* tsGeneral;
    QWidget* tsEquipment;
    QTableView* RefsGrid;
    QSplitter* Splitter1;
    QLabel* lblOpened;
    editing::TDBNavigator* Navigator;
    QTableView* RefGrid;
    QTreeView* EquipTree;
    QCheckBox* CheckBox1;
    QToolButton* btnAdd;
    QToolButton* btnDelete;
    QToolButton* btnCopy;
    QToolButton* btnPaste;
    QToolButton* btnUpdateNames;
    QMenu* EquipMenu;

    // --- handlers -----------------------------------------------------------
    void RefsGridCellClick(int row);
    // The grid's cursor moved to row: the edited row is written first; when
    // it cannot be, the cursor goes back to it.
    void RefGridRowChanged(int row);
    // A navigator button on the opened reference; "Удалить" asks first.
    void NavigatorClick(editing::NavigatorButton button);
    void AddClick();
    void DeleteClick();
    void CopyClick();
    void PasteClick();
    void UpdateNamesClick();
    TEQNodeForm& nodeForm();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void saveSettings();
    // Writes the reference row being edited or inserted, if any; false (the
    // error shown) when it was refused and stays being edited.
    bool leaveRow();
    // Puts the grid's cursor on the dataset's row (the edited one while a
    // row is edited): resets and the navigator move the dataset alone.
    void showCursor();
    void followNavigator();
    // Runs a long operation with a progress dialog that can cancel it.
    void withProgress(const std::function<void(const Progress&)>& operation);

    database::TDM& m_dm;
    catalogue::EquipmentTree m_tree;
    EquipmentEditor m_editor;
    platform::DataSetModel* m_refsModel;
    platform::DataSetModel* m_rowsModel;
    QString m_table; // the opened reference's table
    int m_gridColumn = 0;
    std::unique_ptr<TEQNodeForm> m_nodeForm;
};

} // namespace references
