// The main window on the large site, driven offscreen as an operator drives
// it: a request of 200,000 records through the selection dialog until the
// list form shows them, against TDM.OpenUserQuery alone in the same run;
// then scrolling to the last row, the first click on a column header after a
// request, another click on it, and moving the cursor (with the history
// following it), each one step.
//
// Site: bench/LargeSite (built at the first run and kept); the journal gets
// a list form with a date, time, equipment, reference and text column and
// the "ALL" rights for its user. SQLite always; PostgreSQL when
// LOGDESK_TEST_PG holds connection words.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_mainwindow

#include "EQRefForm.h"
#include "FormText.h"
#include "HistoryTable.h"
#include "JMainUnit.h"
#include "LargeSite.h"
#include "LogOnCatalogue.h"
#include "ProgramWindows.h"
#include "SelectDialog.h"
#include "TDBStream.h"
#include "UsUnit.h"

#include "ComponentControls.h"
#include "DataControls.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <map>

namespace
{

const bench::LargeSiteSize kSize;

const char* const kListForm = R"(object ListForm: TUForm
  ClientWidth = 900
  ClientHeight = 480
  object Grid: TUGrid
    Align = alClient
    ZebraColors = True
    object Column1: TdxDateColumnEx
      Caption = 'Дата'
      FieldName = 'DATE1'
      Width = 80
    end
    object Column2: TdxTimeColumnEx
      Caption = 'Время'
      FieldName = 'DATE1'
      Width = 50
    end
    object Column3: TdxEQColumn
      Caption = 'Объект'
      FieldName = 'E_OBJECT'
      Width = 220
      EQToLevel = 3
    end
    object Column4: TdxDBTreeListColumn
      Caption = 'Справочник'
      FieldName = 'S_R1'
      Width = 120
    end
    object Column5: TdxDBTreeListColumn
      Caption = 'Текст'
      FieldName = 'COMMENT'
      Width = 300
    end
  end
end
)";

// The program's windows on one backend, logged on as the site's user, with
// the journal selected.
struct Workstation {
    explicit Workstation(bool postgres) : windows(postgres ? "bench /RDA" : "bench /BDE")
    {
        database::TDM& dm = windows.dm;
        dm.Timer1->stop();
        bench::ConfigureLargeSite(*dm.currentServer(), kSize);
        dm.currentServer()->open();
        dm.currentServer()->execute(
            "DELETE FROM CONFORMS WHERE FULLPATH='BIG`' AND FIELDNAME='ALL'");
        dm.currentServer()->execute("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) "
                                    "VALUES ('BIG`', 'ALL', 'ALL=r,w,c,d')");
        database::TDBStream stream(dm);
        stream.bytes() = editing::CompileFormText(QString::fromUtf8(kListForm));
        stream.SaveToDB(bench::kLargeJournal, " ", 2);
        database::LogOn().CurrentUID = 1;
        database::LogOn().ReferencesLoaded = false; // each workstation loads its own
        startup::LoadUserCatalogue(dm, windows.view);
        browse::TfrmJournalMain& main = windows.mainWindow;
        main.setAttribute(Qt::WA_DontShowOnScreen);
        main.resize(1280, 800);
        main.show();
        main.selectJournal(bench::kLargeJournal);
        QApplication::processEvents();
    }

    // "Запрос" answered with all records, until the list form is drawn.
    // "Запрос" answered with all records, until the list form is drawn.
    void request()
    {
        browse::TfrmJournalMain& main = windows.mainWindow;
        main.requestAnswered([](browse::TfrmNewJrnlSelect& dialog) { dialog.setDateMode(0); });
        main.repaint();
    }

    QTableView* grid() const
    {
        return windows.mainWindow.listForm()->findChild<editing::DataGrid*>();
    }

    startup::ProgramWindows windows;
};

std::map<bool, std::unique_ptr<Workstation>>& workstations()
{
    static std::map<bool, std::unique_ptr<Workstation>> all;
    return all;
}

Workstation& workstation(bool postgres)
{
    static QTemporaryDir profile;
    std::unique_ptr<Workstation>& w = workstations()[postgres];
    if (!w) {
        qputenv("USERPROFILE", profile.path().toUtf8());
        w = std::make_unique<Workstation>(postgres);
    }
    return *w;
}

void BM_OpenUserQuery(benchmark::State& state, bool postgres)
{
    database::TDM& dm = workstation(postgres).windows.dm;
    for (auto _ : state)
        dm.OpenUserQuery(bench::kLargeJournal, bench::kLargeExtTable, QString(), false, QString(),
                         {});
    state.counters["rows"] = dm.GRQuery->recordCount();
}

void BM_RequestShowsListForm(benchmark::State& state, bool postgres)
{
    Workstation& w = workstation(postgres);
    for (auto _ : state)
        w.request();
    state.counters["rows"] = w.grid()->model()->rowCount();
}

// One step of the operator's, on the shown list of all records.
void BM_Step(benchmark::State& state, bool postgres, int step)
{
    Workstation& w = workstation(postgres);
    if (!w.windows.mainWindow.listForm())
        w.request();
    QTableView* grid = w.grid();
    if (step == 3)
        grid->sortByColumn(2, Qt::AscendingOrder); // the first click, not timed
    int n = 0;
    for (auto _ : state) {
        switch (step) {
        case 0: // to the last row and back to the first
            grid->scrollToBottom();
            grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 0));
            grid->repaint();
            state.PauseTiming();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            grid->scrollToTop();
            state.ResumeTiming();
            break;
        case 1: // the first click on a column header after a request
            state.PauseTiming();
            w.request();
            state.ResumeTiming();
            grid = w.grid();
            grid->sortByColumn(2 + n % 2, Qt::AscendingOrder);
            grid->repaint();
            break;
        case 3: // another click on the same header: the other direction
            grid->sortByColumn(2, (n % 2) ? Qt::AscendingOrder : Qt::DescendingOrder);
            grid->repaint();
            break;
        case 2: // the cursor one row down; the history follows
            grid->setCurrentIndex(grid->model()->index(1 + n % 1000, 0));
            grid->repaint();
            break;
        }
        ++n;
    }
    state.counters["history_rows"] = w.windows.dm.HistoryQ->recordCount();
}

void registerAll(const char* backend, bool postgres)
{
    auto name = [&](const char* what) { return std::string(what) + "/" + backend; };
    benchmark::RegisterBenchmark(name("OpenUserQuery").c_str(), BM_OpenUserQuery, postgres)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(name("RequestShowsListForm").c_str(), BM_RequestShowsListForm,
                                 postgres)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(name("ScrollToLastRow").c_str(), BM_Step, postgres, 0)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark(name("SortByColumn").c_str(), BM_Step, postgres, 1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark(name("SortAgain").c_str(), BM_Step, postgres, 3)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);
    benchmark::RegisterBenchmark(name("MoveCursor").c_str(), BM_Step, postgres, 2)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Brenholt");
    QCoreApplication::setApplicationName("logdesk-bench");
    return bench::RunOnEveryBackend(argc, argv, registerAll, [] { workstations().clear(); });
}
