// The main window on a real database: the journal buttons from the user's
// rights, the request through the selection dialog with the list form
// embedded, the history following the cursor, the record commands' rights
// and the deletion of selected rows, and the equipment search.

#include "DataModuleFixture.h"
#include "EQRefForm.h"
#include "FormText.h"
#include "HistoryTable.h"
#include "JMainUnit.h"
#include "LogOnCatalogue.h"
#include "MessageRecorder.h"
#include "ProgramWindows.h"
#include "RecordCommands.h"
#include "SelectDialog.h"
#include "SiteSettings.h"
#include "TDBStream.h"
#include "UsUnit.h"

#include "ComponentControls.h"
#include "DTEditGroup.h"
#include "DataControls.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTreeView>

using namespace browse;

namespace
{

const char* const kListForm = R"(object F: TUForm
  Width = 600
  Height = 300
  object Grid: TUGrid
    Align = alClient
    OptionsBehavior = [edgoMultiSelect]
    OptionsView = [edgoRowSelect]
  end
end
)";

} // namespace

class MainWindow : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Remembered answers of another test in this process do not count.
        QSettings("Brenholt", "logdesk").clear();
        editing::InstallDataControls();
        addJournal("OPER`", "Оперативный", "EXT_OPER", {"NOTE varchar(50)"});
        addChildJournal("OPER`A`", "Смена А", "Оперативный`Смена А`");
        addChildJournal("OPER`G`", "Группа", "Оперативный`Группа`");
        addChildJournal("OPER`G`X`", "Икс", "Оперативный`Группа`Икс`");
        addJournal("HID`", "Скрытый");
        addJournal("RO`", "Архив");
        addRights("OPER`", "ALL=r,w,c,d");
        addRights("HID`", "ALL=w,d");
        addRights("RO`", "ALL=r");
        exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME) VALUES "
             "('OPER`', 'STATE', 'Состояние', 'STATES (Состояния)')");
        addReference("STATES", {"Открыта", "В работе", "Закрыта"});
        addEquipment("PS`", "Подстанция", "");
        addEquipment("PS`T1`", "Трансформатор Т1", "");
        addEquipment("PS`T2`", "трансформатор Т2", "");
        addEquipment("PS`Q1`", "Выключатель", "");
        storeListForm("OPER`");
        storeListForm("RO`");

        window = std::make_unique<TfrmJournalMain>();
        window->setDataModule(dm.get());
        window->setChooserHolder(&holder);
        history = std::make_unique<TfrmRecHistory>(dm->HistoryQ, window.get());
        window->setHistoryWindow(history.get());
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        view = std::make_unique<startup::MainWindowLogOnView>(*window, holder);
        QFile::remove(catalogue::EquipmentCachePath(*dm));
        database::LogOn().ReferencesLoaded = false;
        startup::LoadUserCatalogue(*dm, *view);
    }
    void TearDown() override
    {
        history.reset();
        window.reset();
        DataModuleTest::TearDown();
    }

    void addChildJournal(const QString& path, const QString& description,
                         const QString& fullDescription)
    {
        exec("INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION) VALUES (?, ?, ?)",
             {path, description, fullDescription});
    }
    void addRights(const QString& path, const QString& rights)
    {
        exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES (?, 'ALL', ?)",
             {path, rights});
    }
    void storeListForm(const QString& path)
    {
        database::TDBStream stream(*dm);
        stream.bytes() = editing::CompileFormText(QString::fromUtf8(kListForm));
        stream.SaveToDB(path, " ", 2);
    }
    void select(const QString& path)
    {
        ASSERT_TRUE(window->selectJournal(path)) << path.toStdString();
    }
    // Runs "Запрос" with the dialog answered by answer (then OK).
    // Runs "Запрос" with the dialog answered by answer (then OK); nothing
    // but the dialog may appear.
    void request(const std::function<void(TfrmNewJrnlSelect&)>& answer = {})
    {
        MessageRecorder messages;
        window->requestAnswered(answer);
        EXPECT_EQ(messages.texts(), QStringList());
    }
    editing::DataGrid* listGrid() const
    {
        return window->listForm() ? window->listForm()->findChild<editing::DataGrid*>() : nullptr;
    }

    editing::TEQRefForm holder;
    std::unique_ptr<TfrmJournalMain> window;
    std::unique_ptr<TfrmRecHistory> history;
    std::unique_ptr<startup::MainWindowLogOnView> view;
};

TEST_P(MainWindow, JournalButtonsFollowTheRightsAndTheKeyboard)
{
    // Sorted by caption, unreadable journals pruned.
    QStringList top;
    for (int i = 0; i < window->journals.topCount(); ++i)
        top.append(window->journals.top(i)->caption);
    EXPECT_EQ(top, QStringList({"Архив", "Оперативный"}));

    struct Case {
        const char* path;
        bool request, create;
    };
    const Case cases[] = {
        {"OPER`", true, false},   // a journal with children never takes new records
        {"OPER`G`", true, false}, // nor does a group below the top level
        {"OPER`A`", true, true},  {"OPER`G`X`", true, true}, {"RO`", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        select(c.path);
        EXPECT_EQ(window->btnRequest->isEnabled(), c.request);
        EXPECT_EQ(window->btnCreate->isEnabled(), c.create);
        EXPECT_EQ(catalogue::CurrentJournal().FullPath, c.path);
    }
    // A key press moves the selection: the buttons follow it.
    window->MagTree->collapseAll();
    select("OPER`A`");
    window->MagTree->setFocus();
    QTest::keyClick(window->MagTree, Qt::Key_Up);
    EXPECT_EQ(catalogue::CurrentJournal().FullPath, "OPER`G`");
    EXPECT_FALSE(window->btnCreate->isEnabled());
}

TEST_P(MainWindow, RequestEmbedsTheListFormAndTheHistoryFollowsTheCursor)
{
    const int first = createRecord("OPER`A`", {{"STATE", 1}, {"NOTE", "первая"}});
    const int second = createRecord("OPER`G`X`", {{"STATE", 3}, {"NOTE", "вторая"}});
    dm->GRQuery->close();

    select("OPER`");
    request([](TfrmNewJrnlSelect& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Выбрать записи из журнала...");
        EXPECT_EQ(dialog.clbStates->count(), 3);
        EXPECT_EQ(dialog.clbStates->item(2)->text(), "Закрыта");
    });
    ASSERT_NE(window->listForm(), nullptr);
    EXPECT_EQ(window->listForm()->parentWidget(), window->DCFormPanel1);
    EXPECT_EQ(recIds(), QList<int>({first, second}));
    ASSERT_NE(listGrid(), nullptr);
    EXPECT_EQ(listGrid()->model()->rowCount(), 2);

    // The history of the record under the cursor, whether shown or not.
    dm->GRQuery->locate("RECID", second);
    EXPECT_EQ(window->historyRecId(), second);
    EXPECT_TRUE(dm->HistoryQ->active());
    EXPECT_EQ(history->model()->rowCount(), 1);
    EXPECT_EQ(history->model()->index(0, HistoryModel::Kind).data().toString(), "Создание");

    // Only the records in the state marked.
    request([](TfrmNewJrnlSelect& dialog) {
        dialog.clbStates->item(0)->setCheckState(Qt::Unchecked);
        dialog.clbStates->item(1)->setCheckState(Qt::Unchecked);
    });
    EXPECT_EQ(recIds(), QList<int>({second}));
    // None marked: no records, no error.
    request(
        [](TfrmNewJrnlSelect& dialog) { dialog.clbStates->item(2)->setCheckState(Qt::Unchecked); });
    EXPECT_EQ(recIds(), QList<int>());
    EXPECT_FALSE(dm->HistoryQ->active());
    EXPECT_EQ(history->model()->rowCount(), 0);
}

TEST_P(MainWindow, RememberedAnswersComeBackPerTopLevelJournal)
{
    select("OPER`A`");
    request([](TfrmNewJrnlSelect& dialog) {
        dialog.setDateMode(2);
        dialog.clbStates->item(1)->setCheckState(Qt::Unchecked);
        dialog.dte->SetBeginDateTime(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        dialog.dte->SetEndDateTime(QDateTime(QDate(2026, 3, 2), QTime(7, 59, 59, 999)));
    });
    // Another journal of the same top-level journal: the same answers.
    select("OPER`G`X`");
    request([](TfrmNewJrnlSelect& dialog) {
        EXPECT_EQ(dialog.dateMode(), 2);
        EXPECT_TRUE(dialog.dte->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.marks(), QList<bool>({true, false, true}));
        EXPECT_EQ(dialog.dte->EndDateTime(), QDateTime(QDate(2026, 3, 2), QTime(7, 59, 59)));
        dialog.setDateMode(0);
    });
    // A journal of another top-level journal without states takes what was
    // written last, as it has nothing of its own.
    select("RO`");
    request([](TfrmNewJrnlSelect& dialog) {
        EXPECT_EQ(dialog.clbStates->count(), 0);
        EXPECT_EQ(dialog.dateMode(), 0);
        EXPECT_FALSE(dialog.dte->isVisibleTo(&dialog));
    });
}

TEST_P(MainWindow, RecordCommandsAskForTheRightOnTheRecordsJournal)
{
    const int hidden = createRecord("HID`", {{"STATE", 1}});
    const int archived = createRecord("RO`", {{"STATE", 1}});
    MessageRecorder messages;
    openJournal("HID`");
    window->ViewBtnClick();
    openJournal("RO`");
    window->EditBtnClick();
    window->DelBtnClick();
    EXPECT_EQ(messages.texts(), QStringList({kNoViewRight, kNoEditRight, kNoDeleteRight}));
    for (const platform::Message& m : messages.messages()) {
        EXPECT_EQ(m.caption, "Ошибка");
        EXPECT_EQ(m.icon, platform::MsgIcon::Error);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 2);
    (void)hidden;
    (void)archived;

    // No records: the commands do nothing at all.
    dm->GRQuery->close();
    window->ViewBtnClick();
    window->DelBtnClick();
    EXPECT_EQ(messages.texts().size(), 3);
}

TEST_P(MainWindow, DeleteRemovesEverySelectedRowAfterOneConfirmation)
{
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.append(createRecord("OPER`A`", {{"STATE", 1}}));
    select("OPER`A`");
    request();
    editing::DataGrid* grid = listGrid();
    ASSERT_NE(grid, nullptr);
    grid->selectionModel()->clearSelection();
    for (int row : {0, 2, 4})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        MessageRecorder messages;
        messages.answer(platform::MsgAnswer::Cancel);
        window->DelBtnClick();
        EXPECT_EQ(messages.texts(), QStringList({kDeleteQuestion}));
        EXPECT_EQ(messages.messages().first().caption, "Удаление");
        EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 5);
    }
    MessageRecorder messages;
    window->DelBtnClick();
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(recIds(), QList<int>({ids[1], ids[3]}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY"), 2);

    // One row selected: only the current record goes.
    grid->selectionModel()->clearSelection();
    dm->GRQuery->locate("RECID", ids[3]);
    window->DelBtnClick();
    EXPECT_EQ(recIds(), QList<int>({ids[1]}));
}

TEST_P(MainWindow, CreateOffersTheCopyWithinTheSameTopLevelJournal)
{
    const int sample = createRecord("OPER`A`", {{"STATE", 2}, {"NOTE", "образец"}});
    select("OPER`A`");
    request();
    // The record dialog sees the new row; cancelled, it leaves none behind
    // and the list the operator had comes back.
    QVariantMap shown;
    window->editRecord = [&](platform::DataSet& records) {
        for (const char* name : {"FULLPATH", "NOTE", "STATE", "RECID", "DATECREATE"})
            shown[name] = records.fieldByName(name)->value();
        shown["rows"] = records.recordCount();
    };
    MessageRecorder messages;
    select("OPER`G`X`");
    window->btnCreateClick();
    EXPECT_EQ(messages.texts(), QStringList({kCopyQuestion}));
    EXPECT_EQ(messages.messages().first().caption, "Подтвердите");
    EXPECT_EQ(shown["rows"].toInt(), 1);
    EXPECT_EQ(shown["FULLPATH"].toString(), "OPER`G`X`");
    EXPECT_EQ(shown["NOTE"].toString(), "образец");
    EXPECT_EQ(shown["STATE"].toInt(), 2);
    EXPECT_TRUE(platform::IsNullValue(shown["RECID"]));
    EXPECT_TRUE(platform::IsNullValue(shown["DATECREATE"]));
    EXPECT_EQ(recIds(), QList<int>({sample})) << "no blank row, the list as it was";
    EXPECT_NE(listGrid(), nullptr);
    EXPECT_FALSE(dm->NewRecordPending);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 1);

    // Records of another top-level journal listed: no offer to copy.
    select("RO`");
    request();
    select("OPER`A`");
    shown.clear();
    window->btnCreateClick();
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(shown["FULLPATH"].toString(), "OPER`A`");
    EXPECT_TRUE(platform::IsNullValue(shown["NOTE"]));

    // A journal without the "c" right: the button is off and does nothing.
    select("RO`");
    shown.clear();
    window->btnCreateClick();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(messages.texts().size(), 1);
}

// "Откл." frees the reference cache the list's lookups read: the list goes
// first, and nothing that needs a journal stays enabled until the next log-on.
TEST_P(MainWindow, LoggingOffLeavesNothingThatReadsFreedData)
{
    createRecord("OPER`A`", {{"STATE", 2}, {"NOTE", "до отключения"}});
    select("OPER`A`");
    request();
    ASSERT_NE(listGrid(), nullptr);
    window->grab(); // painted once with the lookups

    MessageRecorder messages;
    startup::Disconnect(*dm, *view);
    EXPECT_EQ(window->listForm(), nullptr);
    EXPECT_FALSE(dm->GRQuery->active());
    EXPECT_FALSE(window->btnRequest->isEnabled());
    EXPECT_FALSE(window->btnCreate->isEnabled());
    window->grab();
    window->btnCreateClick();
    window->btnRequestClick();
    window->EditBtnClick();
    window->DelBtnClick();
    EXPECT_EQ(messages.texts(), QStringList());

    // Logged on again: the next request lists with the new reference cache.
    dm->currentServer()->open();
    database::LogOn().CurrentUID = kUser;
    startup::LoadUserCatalogue(*dm, *view);
    window->grab();
    select("OPER`A`");
    request();
    ASSERT_NE(listGrid(), nullptr);
    window->grab();
    EXPECT_EQ(dm->GRQuery->fieldByName("S_STATE")->asString(), "В работе");
}

TEST_P(MainWindow, EquipmentSearchFocusesTheNextMatch)
{
    auto* model = static_cast<catalogue::TreeModel*>(window->EQTree->model());
    EXPECT_EQ(model->node(window->EQTree->currentIndex()), window->equipment.first());
    EXPECT_TRUE(model->data(model->index(0, 0), Qt::FontRole).value<QFont>().bold());

    window->edtEQsearch->setText("ТР");
    window->edtEQsearchButtonClick(0);
    EXPECT_EQ(model->node(window->EQTree->currentIndex())->caption, "Трансформатор Т1");
    EXPECT_TRUE(window->EQTree->isExpanded(window->EQTree->currentIndex().parent()));
    window->edtEQsearchButtonClick(0);
    EXPECT_EQ(model->node(window->EQTree->currentIndex())->caption, "трансформатор Т2");
    MessageRecorder messages;
    window->edtEQsearchButtonClick(0);
    EXPECT_EQ(messages.texts(),
              QStringList({"Не удалось найти запись в справочнике оборудования для \"ТР*\""}));
    EXPECT_EQ(messages.messages().first().caption, "ОШИБКА");
    // From the top again (after a log-on).
    window->edtEQsearchButtonClick(-1);
    EXPECT_EQ(model->node(window->EQTree->currentIndex())->caption, "Трансформатор Т1");
}

// The panels' sizes are remembered; the references and template editor items
// show for the site's administrators alone, whatever a settings file says.
TEST(MainWindowSettings, RemembersPanelsAndShowsTheConfigurationItemsToAdministratorsOnly)
{
    QSettings settings("Brenholt", "logdesk");
    settings.clear();
    {
        TfrmJournalMain window;
        EXPECT_FALSE(window.itmRefsEdit->isVisible());
        EXPECT_FALSE(window.itmTemplates->isVisible());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        window.Splitter1->setSizes({333, 700});
        window.close();
    }
    settings.sync();
    EXPECT_EQ(settings.value("TfrmJournalMain/Panel1.Width").toInt(), 333);
    EXPECT_TRUE(settings.contains("TfrmJournalMain/MagTree.Height"));

    settings.setValue("TfrmJournalMain/itmRefsEdit.Visible", true);
    settings.sync();
    TfrmJournalMain window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    EXPECT_EQ(window.Panel1->width(), 333);
    for (const bool administrator : {false, true}) {
        database::LogOn().Administrator = administrator;
        window.treesRebuilt(); // what a log-on ends with
        EXPECT_EQ(window.itmRefsEdit->isVisible(), administrator);
        EXPECT_EQ(window.itmTemplates->isVisible(), administrator);
    }
    window.catalogueUnloading(); // the log-off
    EXPECT_FALSE(window.itmRefsEdit->isVisible());
    EXPECT_FALSE(window.itmTemplates->isVisible());
    database::LogOn().Administrator = false;
    MessageRecorder messages;
    window.itmRefsEditClick();
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(database::kAdministratorsOnly)});
}

INSTANTIATE_BACKENDS(MainWindow);
