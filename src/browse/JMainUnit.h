#pragma once
// TfrmJournalMain: the program's main window. On the left the journal tree
// and the equipment tree with its search box; on the right the selected
// journal's list form over the record query, with the record commands; the
// history window follows the record under the cursor.
//
// Every decision the window takes runs without it (RecordCommands.h,
// EquipmentSearch.h, RecordSelection.h, the data module); the window only
// translates events into those calls.

#include "FormBinding.h"
#include "MagCommon.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;

namespace database
{
class TDM;
}
namespace platform
{
class DataSet;
class DataSource;
} // namespace platform
namespace editing
{
class TEQRefForm;
class TUForm;
} // namespace editing

namespace browse
{

class TfrmNewJrnlSelect;
class TfrmRecHistory;

inline constexpr const char* kMainCaption = "Оперативные журналы";
// Shown by a command whose window this build does not have yet.
inline constexpr char kCommandUnavailable[] = "Эта команда пока недоступна.";

class TfrmJournalMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmJournalMain(QWidget* parent = nullptr);
    ~TfrmJournalMain() override;

    // The windows created after this one (start order), given once they
    // exist: the data module (its record query's changes then reload the
    // history), the equipment chooser holder and the history window.
    void setDataModule(database::TDM* dm);
    void setChooserHolder(editing::TEQRefForm* holder) { m_chooserHolder = holder; }
    void setHistoryWindow(TfrmRecHistory* window) { m_history = window; }

    // What "Установить/завершить соединение" runs (the connection dialog).
    std::function<void()> logOnCommand;
    // The record dialog on the record query (view and edit; "Создать" after
    // the new row is prepared): EditRecord once the data module is given.
    // None: the commands say they are unavailable.
    std::function<void(platform::DataSet& records)> editRecord;
    // Printing of the record query's records for the current journal.
    std::function<void()> printRecords;
    // The references editor.
    std::function<void()> openReferences;
    // The template editor on the selected journal's report templates.
    std::function<void()> openTemplateEditor;

    // --- components ---------------------------------------------------------
    QAction* itmServerLogon;
    QAction* itmExit;
    QAction* N7; // "Обновить "
    QAction* itmRefsEdit;
    QAction* itmTemplates; // shown exactly while itmRefsEdit is
    QAction* itmCopyEQ2Clip;
    QWidget* Panel1;
    QPushButton* btnRequest;
    QPushButton* btnCreate;
    QSplitter* treeSplitter; // between the journal tree and the equipment tree
    QSplitter* Splitter1;    // between the left panel and the right one
    QTreeView* MagTree;
    QTreeView* EQTree;
    QMenu* EQTreeMenu;
    QLineEdit* edtEQsearch;
    QToolButton* btnEQsearch;
    QPushButton* ViewBtn;
    QPushButton* EditBtn;
    QPushButton* PrintBtn;
    QPushButton* DelBtn;
    QPushButton* btnHistory;
    QWidget* DCFormPanel1;
    QLabel* lblNoList; // what the form panel says while it holds no list form

    // The trees as data, and the views that show them.
    catalogue::JournalTree journals;
    catalogue::EquipmentTree equipment;

    // The list form held now (embedded or not), or none.
    editing::TUForm* listForm() const { return m_listForm.get(); }
    TfrmNewJrnlSelect* selectDialog() const { return m_select.get(); }
    TfrmRecHistory* historyWindow() const { return m_history; }
    int historyRecId() const { return m_historyRecId; }
    // What a bound form of this window gets.
    editing::FormContext formContext();

    // --- handlers -----------------------------------------------------------
    void FormShow();
    void FormClose();
    void N2Click();
    void itmServerLogonClick();
    void MagTreeClick();
    void btnRequestClick();
    void btnCreateClick();
    void ViewBtnClick();
    void EditBtnClick();
    void DelBtnClick();
    void PrintBtnClick();
    void btnHistoryClick();
    void DataSourceDataChange();
    void N7Click();
    void itmRefsEditClick();
    void itmTemplatesClick();
    void edtEQsearchButtonClick(int index);
    void itmCopyEQ2ClipClick();

    // The log-on rebuilt the journal tree: sorted, shown, its selection taken
    // into account.
    void treesRebuilt();
    // The reference cache and the trees are about to go (log-off): the list
    // form is destroyed and the record query closed first, and nothing that
    // needs a journal stays enabled.
    void catalogueUnloading();
    // "Запрос" run as an operator runs it, with the selection dialog answered
    // by answer (when given) and confirmed once it is shown; for scripted
    // runs (pictures, benchmarks, tests).
    void requestAnswered(const std::function<void(TfrmNewJrnlSelect&)>& answer = {});
    // Selects the journal of fullPath in the journal tree (its branch
    // expanded), as a click on it does; false when the tree has none.
    bool selectJournal(const QString& fullPath);
    // The equipment item selected in the equipment tree, or none.
    catalogue::EquipmentNode* selectedEquipment() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    QWidget* buildLeftPanel();
    QWidget* buildRightPanel();
    void restoreSettings();
    void saveSettings();
    // What a request listed: the journal, the equipment item and the
    // selection's condition.
    struct ListRequest {
        QString journalPath;
        QString extTable;
        QString objectMask;
        QString conditions;
        QVariantMap params;
    };
    // Replaces the held list form by the journal's list form over the records
    // of request; false when the journal has no list form (the user was told).
    bool showList(const ListRequest& request);
    // Takes the held list form out of the panel and destroys it.
    void dropListForm();
    void embedListForm();
    // The right of a record command on the record under the cursor; false
    // (after telling the user) when refused or when there are no records.
    bool recordCommandAllowed(int command);
    bool runEditRecord(bool readOnly);
    QList<int> selectedRecordIds();

    database::TDM* m_dm = nullptr;
    editing::TEQRefForm* m_chooserHolder = nullptr;
    QPointer<TfrmRecHistory> m_history;
    std::unique_ptr<TfrmNewJrnlSelect> m_select;
    std::unique_ptr<editing::TUForm> m_listForm;
    // The request the list shows, while it shows one.
    std::optional<ListRequest> m_listed;
    platform::DataSource* GRds = nullptr;
    // The state reference last loaded into the selection dialog; the log-on
    // and "Обновить " make the reference datasets anew, so the list is then
    // loaded again.
    QPointer<platform::DataSet> m_lastStates;
    bool m_statesLoaded = false;
    int m_historyRecId = -1;
    bool m_shown = false;
};

} // namespace browse
