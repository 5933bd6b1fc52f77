// The references window: opening a reference for the grid, editing its rows
// in the grid (a row written when it is left, a delete asked), closing
// (lookups and trees reloaded) and the settings that survive a restart.

#include "ComponentControls.h"
#include "DataControls.h"
#include "DataModuleFixture.h"
#include "DataSetModel.h"
#include "MessageRecorder.h"
#include "ReferenceTables.h"
#include "RefsUnit.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace references;

// Fixture for the references window: one journal linked to STATES (codes 1 and 2) and two
// equipment items, PS` and PS`T1` below it.
class RefsWindow : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // The equipment cache file is removed here and in TearDown, so no test starts from a file
        // another test wrote.
        QFile::remove(catalogue::EquipmentCachePath(*dm));
        addJournal("OPER`", "Оперативный", "EXT_OPER");
        addConform("OPER`", "STATE", "Состояние", "STATES (Состояния)");
        exec(database::ReferenceTableStatement("STATES"));
        exec("INSERT INTO STATES (aCode, aValue) VALUES (1, 'Открыта'), (2, 'Закрыта')");
        exec("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('Состояния', 'STATES')");
        addEquipment("PS`", "Подстанция", " ");
        addEquipment("PS`T1`", "Трансформатор", "T-1");
        catalogue::CreateRefList(*dm);
        // ConformsTable is opened before any test builds the window.
        dm->ConformsTable->open();
    }
    // Runs before the base teardown and resets the stored window settings that
    // ColumnSettingsSurviveARestart changes.
    void TearDown() override
    {
        QFile::remove(catalogue::EquipmentCachePath(*dm));
        // The window's settings as on a new workstation, for the next test.
        platform::SettingsStore settings("TfrmRefs");
        settings.setValue("CheckBox1.Checked", false);
        settings.setValue("EquipTreeColumn1.Width", 198);
        settings.setValue("EquipTreeColumn2.Visible", true);
        settings.setValue("EquipTreeColumn3.Visible", true);
        DataModuleTest::TearDown();
    }
    // Walks dm->Refs from the first row and returns the record number of the row whose trimmed
    // REFERENCETABLE equals the table, leaving the cursor there; it returns -1 when nothing
    // matches, e.g. for a new REFS row not yet refreshed in.
    int refsRow(const QString& table)
    {
        for (dm->Refs->first(); !dm->Refs->eof(); dm->Refs->next())
            if (dm->Refs->fieldByName("REFERENCETABLE")->asString().trimmed() == table)
                return dm->Refs->recNo();
        return -1;
    }
    platform::DataSet* gridDataSet(TfrmRefs& window)
    {
        // The grid's model is taken to be a DataSetModel; the cast is not checked.
        return static_cast<platform::DataSetModel*>(window.RefGrid->model())->dataSet();
    }
    // Opens the journal and reads S_STATE, the text the journal shows for the record's STATE; the
    // result of locate is not checked.
    QString stateOfRecord(int recId)
    {
        openJournal("OPER`");
        dm->GRQuery->locate("RECID", recId);
        return dm->GRQuery->fieldByName("S_STATE")->asString();
    }
};

// The window opens on the equipment tab with the reference label hidden; a click on a REFS row
// opens that reference in the grid only if its table opens.
TEST_P(RefsWindow, OpensAReferenceForTheGridAndIgnoresOnesThatDoNotOpen)
{
    TfrmRefs window(*dm, nullptr);
    window.open();
    EXPECT_EQ(window.PageControl1->currentWidget(), window.tsEquipment);
    EXPECT_EQ(window.windowTitle(), "Справочники");
    // Both PS` and PS`T1` are counted, and this tree is the one registered as the editor's tree.
    EXPECT_EQ(window.equipmentTree().count(), 2);
    EXPECT_EQ(catalogue::EquipmentEditorTree(), &window.equipmentTree());
    EXPECT_TRUE(window.lblOpened->isHidden());

    window.RefsGridCellClick(refsRow("STATES"));
    // The label shows the reference's name in capitals after three spaces.
    EXPECT_EQ(window.lblOpened->text(), "Открыт справочник   СОСТОЯНИЯ");
    EXPECT_FALSE(window.lblOpened->isHidden());
    // The grid's dataset is the one named RefDS plus the table name, here RefDSSTATES, with the
    // table's two rows.
    EXPECT_EQ(gridDataSet(window), dm->findDataSet("RefDSSTATES"));
    EXPECT_EQ(window.RefGrid->model()->rowCount(), 2);

    // A table that does not exist: nothing changes, nothing is said.
    exec("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('Пропавший', 'GONE')");
    // Refreshed so refsRow can find the new REFS row.
    dm->Refs->refresh();
    window.RefsGridCellClick(refsRow("GONE"));
    // GONE has no table, so the label and the grid keep STATES and no message is raised.
    EXPECT_EQ(window.lblOpened->text(), "Открыт справочник   СОСТОЯНИЯ");
    EXPECT_EQ(gridDataSet(window), dm->findDataSet("RefDSSTATES"));

    // A reference added since the cache was loaded: its name, the old grid.
    exec(database::ReferenceTableStatement("NEWREF"));
    exec("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('Новый', 'NEWREF')");
    dm->Refs->refresh();
    // NEWREF has a table but was added after CreateRefList: the label takes its name, while the
    // grid keeps the STATES dataset.
    window.RefsGridCellClick(refsRow("NEWREF"));
    EXPECT_EQ(window.lblOpened->text(), "Открыт справочник   НОВЫЙ");
    EXPECT_EQ(gridDataSet(window), dm->findDataSet("RefDSSTATES"));
}

// An edit in the grid is posted when the current row moves, and the journal shows the new text
// once the close callback has rebuilt the lists.
TEST_P(RefsWindow, GridEditsReachTheDatabaseWhenTheRowIsLeftAndTheLookupsAfterClosing)
{
    const int recId = createRecord("OPER`", {{"STATE", 1}});
    TfrmRefs window(*dm, nullptr);
    int closings = 0;
    // The callback counts closings and reruns CreateRefList, so the journal's lookups are rebuilt
    // after the window closes.
    window.onClosed = [&] {
        ++closings;
        catalogue::CreateRefList(*dm);
    };
    window.open();
    window.RefsGridCellClick(refsRow("STATES"));
    QAbstractItemModel* grid = window.RefGrid->model();
    ASSERT_EQ(grid->headerData(1, Qt::Horizontal).toString(), "AVALUE");
    // Setting the cell changes only the dataset: the table still holds "Открыта".
    EXPECT_TRUE(grid->setData(grid->index(0, 1), "Открыта заново"));
    EXPECT_EQ(scalar("SELECT aValue FROM STATES WHERE aCode=1").toString().trimmed(), "Открыта");
    // Moving to row 1 leaves row 0, which posts it.
    window.RefGrid->setCurrentIndex(grid->index(1, 1));
    EXPECT_EQ(scalar("SELECT aValue FROM STATES WHERE aCode=1").toString().trimmed(),
              "Открыта заново");

    // A value the column cannot hold: the error, the row stays in edit.
    {
        MessageRecorder messages;
        // 80 characters are longer than the column, so setData returns false and one error message
        // goes to the window.
        EXPECT_FALSE(grid->setData(grid->index(1, 1), QString(80, u'я')));
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].caption, "Ошибка");
        EXPECT_EQ(messages.messages()[0].icon, platform::MsgIcon::Error);
        EXPECT_EQ(messages.messages()[0].parent, &window);
        // The failed row stays in Edit; it is cancelled so that the close below finds no pending
        // row.
        EXPECT_EQ(gridDataSet(window)->state(), platform::DataSetState::Edit);
        gridDataSet(window)->cancel();
    }

    window.close();
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(window.isHidden());
    // After the callback's CreateRefList, the record's STATE 1 reads as the new value.
    EXPECT_EQ(stateOfRecord(recId), "Открыта заново");
}

// A row inserted in the grid is posted only once it has a code and the user leaves it; a row
// without a code is kept for correction.
TEST_P(RefsWindow, ANewRowIsWrittenOnceWhenLeftAndARowWithoutCodeIsKept)
{
    TfrmRefs window(*dm, nullptr);
    window.open();
    window.RefsGridCellClick(refsRow("STATES"));
    QAbstractItemModel* grid = window.RefGrid->model();
    window.RefGrid->setCurrentIndex(grid->index(1, 1));
    // With row 1 current, the Insert button places the new row at index 1, making three rows.
    window.Navigator->buttons()[int(editing::NavigatorButton::Insert)]->click();
    ASSERT_EQ(grid->rowCount(), 3);
    const int added = window.RefGrid->currentIndex().row();
    EXPECT_EQ(added, 1);

    // The value typed before the code: nothing is written yet.
    EXPECT_TRUE(grid->setData(grid->index(added, 1), "Ожидает"));
    // Typing only the value writes nothing, and the table keeps its 2 rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM STATES"), 2);
    {
        MessageRecorder messages;
        // Leaving the row tries the post: the missing-code message appears, the row stays in
        // Insert, and the current index returns to it with the typed value.
        window.RefGrid->setCurrentIndex(grid->index(0, 1));
        EXPECT_EQ(messages.texts(), QStringList({"В справочнике STATES у строки не указан код. "
                                                 "Укажите код или отмените строку."}));
        EXPECT_EQ(gridDataSet(window)->state(), platform::DataSetState::Insert);
        EXPECT_EQ(window.RefGrid->currentIndex().row(), added);
        EXPECT_EQ(grid->index(added, 1).data().toString(), "Ожидает");
        // Closing cannot write it either: the window stays for the correction.
        EXPECT_FALSE(window.close());
        EXPECT_FALSE(window.isHidden());
    }
    // Code 5 goes into column 0; leaving the row now posts it, and the dataset is back in Browse.
    EXPECT_TRUE(grid->setData(grid->index(added, 0), "5"));
    window.RefGrid->setCurrentIndex(grid->index(0, 1));
    EXPECT_EQ(gridDataSet(window)->state(), platform::DataSetState::Browse);
    // A further move does not post the row again: the table holds 3 rows, the new one with code 5.
    window.RefGrid->setCurrentIndex(grid->index(2, 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM STATES"), 3);
    EXPECT_EQ(scalar("SELECT aValue FROM STATES WHERE aCode=5").toString().trimmed(), "Ожидает");
}

// The navigator's Delete asks first, removes the row when the answer allows it, and shows the
// in-use refusal as an error over the window.
TEST_P(RefsWindow, TheNavigatorsDeleteAsksAndRefusesACodeInUse)
{
    createRecord("OPER`", {{"STATE", 1}});
    TfrmRefs window(*dm, nullptr);
    window.open();
    window.RefsGridCellClick(refsRow("STATES"));
    QAbstractItemModel* grid = window.RefGrid->model();
    QToolButton* deleteButton = window.Navigator->buttons()[int(editing::NavigatorButton::Delete)];

    MessageRecorder messages;
    // Row 1 holds code 2, which no record uses; code 1 is the record's STATE.
    window.RefGrid->setCurrentIndex(grid->index(1, 0));
    messages.answer(platform::MsgAnswer::Cancel);
    // The Cancel answer turns down the first question, so the row stays.
    deleteButton->click();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].caption, "Удаление");
    EXPECT_EQ(messages.messages()[0].text,
              "Удалить из справочника STATES строку с кодом 2 («Закрыта»)?");
    EXPECT_EQ(messages.messages()[0].parent, &window);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STATES"), 2);

    // This click removes code 2 from the table and the grid; the Cancel set above does not stop
    // it.
    deleteButton->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM STATES"), 1);
    EXPECT_EQ(grid->rowCount(), 1);

    window.RefGrid->setCurrentIndex(grid->index(0, 0));
    // The recorder holds every message from the three clicks; the fourth is the refusal for code
    // 1, which stays in the table.
    deleteButton->click();
    ASSERT_EQ(messages.messages().size(), 4);
    EXPECT_EQ(messages.messages()[3].caption, "Ошибка");
    EXPECT_EQ(messages.messages()[3].text,
              "Код 1 справочника STATES используется в 1 записи журналов: удалить его нельзя.");
    EXPECT_EQ(messages.messages()[3].parent, &window);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STATES"), 1);
}

// Settings changed in one window and stored when it closes are the ones a new window shows right
// after construction, before open.
TEST_P(RefsWindow, ColumnSettingsSurviveARestart)
{
    {
        TfrmRefs window(*dm, nullptr);
        window.open();
        window.CheckBox1->setChecked(true);
        window.EquipTree->setColumnWidth(0, 250);
        window.EquipTree->setColumnHidden(1, true);
        // The window is closed inside its scope, so the second window is built only after the
        // first is destroyed.
        window.close();
    }
    TfrmRefs again(*dm, nullptr);
    EXPECT_TRUE(again.CheckBox1->isChecked());
    EXPECT_EQ(again.EquipTree->columnWidth(0), 250);
    EXPECT_TRUE(again.EquipTree->isColumnHidden(1));
    // Only column 1 was hidden; column 2 stays visible.
    EXPECT_FALSE(again.EquipTree->isColumnHidden(2));
}

INSTANTIATE_BACKENDS(RefsWindow);

// The equipment tab translates mouse and keys into the editor's calls.
class EquipmentTab : public RefsWindow
{
protected:
    // Two more top-level items, AB` "Бета" and AA` "Альфа", give the sort test three rows to
    // order; the list is rebuilt and the window is sized and shown.
    void SetUp() override
    {
        RefsWindow::SetUp();
        addEquipment("AB`", "Бета", " ");
        addEquipment("AA`", "Альфа", " ");
        catalogue::CreateRefList(*dm);
        window = std::make_unique<TfrmRefs>(*dm, nullptr);
        window->resize(600, 400);
        window->open();
        // Waiting until the window is exposed lets the mouse events below land on laid-out
        // widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window is destroyed before the base teardown removes the cache and resets the
        // settings.
        window.reset();
        RefsWindow::TearDown();
    }
    // The column-0 texts of the top-level rows, in the order the view shows them.
    QStringList topNames()
    {
        QStringList names;
        QAbstractItemModel* m = window->EquipTree->model();
        for (int i = 0; i < m->rowCount(); ++i)
            names << m->index(i, 0).data().toString();
        return names;
    }
    // Finds the item whose Qt::UserRole + 1 data is exactly the path, at any depth; when nothing
    // matches it returns an invalid index, since value(0) of an empty list is a default index.
    QModelIndex indexOf(const QString& path)
    {
        QAbstractItemModel* m = window->EquipTree->model();
        const QModelIndexList found =
            m->match(m->index(0, 0), Qt::UserRole + 1, path, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    std::unique_ptr<TfrmRefs> window;
};

// One click on the column-1 header sorts the top level ascending: Альфа, Бета, Подстанция.
TEST_P(EquipmentTab, HeaderClicksSortAndReverse)
{
    QHeaderView* header = window->EquipTree->header();
    // A point five pixels into column 1's header section, halfway down the header.
    const QPoint identifierHeader(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, identifierHeader);
    EXPECT_EQ(topNames(), QStringList({"Альфа", "Бета", "Подстанция"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Another click on the same header (a real second click would be taken
    // for a double-click here).
    emit header->sectionClicked(1);
    // The second click reverses the same order.
    EXPECT_EQ(topNames(), QStringList({"Подстанция", "Бета", "Альфа"}));
}

// Alt with the arrow keys expands and collapses an item; Enter and a double-click open a rename; a
// click on empty space clears the selection.
TEST_P(EquipmentTab, KeysAndMouseFollowTheirRules)
{
    QTreeView* tree = window->EquipTree;
    const QModelIndex station = indexOf("PS`");
    tree->setCurrentIndex(station);
    QTest::keyClick(tree, Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(tree->isExpanded(station));
    QTest::keyClick(tree, Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(tree->isExpanded(station));

    // Enter opens the cell; typed text and Enter apply the rename.
    tree->setCurrentIndex(station);
    QTest::keyClick(tree, Qt::Key_Return);
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The cursor goes to the end of the old name, so the typed " 1" makes "Подстанция 1".
    editor->end(false);
    QTest::keyClicks(editor, " 1");
    // Enter closes the cell; its release reaches the tree, which has the
    // focus again by then.
    QTest::keyPress(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the cell is written back
    QTest::keyRelease(tree, Qt::Key_Return);
    // The rename reaches the item itself and the FULLDESCRIPTION of its child, whose chain of
    // names now begins with "Подстанция 1".
    EXPECT_EQ(scalar("SELECT DESCRIPTION FROM EQUIPMENT WHERE FULLPATH='PS`'").toString().trimmed(),
              "Подстанция 1");
    EXPECT_EQ(scalar("SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH='PS`T1`'")
                  .toString()
                  .trimmed(),
              "Подстанция 1`Трансформатор`");

    // A double-click opens the cell for a rename too; the name column then
    // holds the longest name shown.
    const QModelIndex transformer = indexOf("PS`T1`");
    // The station is expanded first so the transformer's row has a place to double-click.
    tree->expand(station);
    QCoreApplication::processEvents();
    const QRect cell = tree->visualRect(transformer);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    QCoreApplication::processEvents();
    auto* renaming = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(renaming, nullptr);
    EXPECT_TRUE(renaming->isVisible());
    QTest::keyClick(renaming, Qt::Key_Escape);
    // The name column has been widened past the indentation plus the width of "Трансформатор", the
    // child's name.
    EXPECT_GT(tree->columnWidth(0), tree->indentation() +
                                        tree->fontMetrics().horizontalAdvance("Трансформатор"));

    // A click below the last item leaves the selection: an addition then
    // goes to the top level.
    ASSERT_NE(window->editor().selected(), nullptr);
    // Five pixels above the bottom of the viewport, below the four rows the tree shows here.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(20, tree->viewport()->height() - 5));
    EXPECT_EQ(window->editor().selected(), nullptr);
}

// An item added in Append mode under the selected PS` becomes the current and only selected row,
// and its parent is expanded.
TEST_P(EquipmentTab, AnAddedItemIsTheOneTheWindowHighlights)
{
    QTreeView* tree = window->EquipTree;
    tree->setCurrentIndex(indexOf("PS`"));
    ASSERT_EQ(window->editor().selected()->info.FullPath, "PS`");
    window->editor().setMode(references::EquipmentEditor::Mode::Append);
    // appendEquip adds KT1 below the selected PS`, giving the path PS`KT1`.
    ASSERT_TRUE(window->editor().appendEquip("Ячейка", "KT1", ""));
    const QModelIndex added = indexOf("PS`KT1`");
    ASSERT_TRUE(added.isValid());
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0), added);
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], added);
    EXPECT_EQ(window->editor().selected()->info.FullPath, "PS`KT1`");
    EXPECT_TRUE(tree->isExpanded(indexOf("PS`")));
    // A second item goes below the highlighted one.
    ASSERT_TRUE(window->editor().appendEquip("Фидер", "F", ""));
    EXPECT_TRUE(indexOf("PS`KT1`F`").isValid());
    window->editor().setMode(references::EquipmentEditor::Mode::None);
}

INSTANTIATE_BACKENDS(EquipmentTab);
