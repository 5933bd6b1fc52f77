// Reports over the large site: a PDF of 1,000 records with three history
// rows each (built and written), and the XLSX of all 200,000 records (built
// and written) against TDM.OpenUserQuery of the same records in the same run.
//
// Site (bench/LargeSite): 200,000 records, 100,000 equipment items; the
// history rows of records 1 to 1,000 are added at the first run and kept.
// SQLite always; PostgreSQL when LOGDESK_TEST_PG holds connection words.
// BENCH_TABLE_FILE=table.csv writes the large table as CSV instead, which
// shows how much of the XLSX time is the workbook's own writing.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_reports

#include "DMUnit.h"
#include "LargeSite.h"
#include "MagCommon.h"
#include "ReportExport.h"
#include "ReportTemplate.h"
#include "ReportTemplates.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace platform;

namespace
{

constexpr int kSheetRecords = 1000;
constexpr int kHistoryPerRecord = 3;

const char* const kSheet = R"(report Лист
page A4 portrait margins 15 10 10 10
band pageheader 6
  text 0 0 40 6 bold frame all
  | Дата
  text 40 0 145 6 bold frame all
  | Примечание
end
band master 6 autoheight
  text 0 0 40 6 frame all
  | [ReportDataSet."DATE1"]
  text 40 0 145 6 frame all wrap autoheight
  | [ReportDataSet."NOTE"] [GETLEVEL(ReportDataSet."E_OBJECT", 2)]
end
band detail 4
  text 10 0 40 4 size 7
  | [HistoryDateSet."DATECREATE"]
  text 50 0 135 4 size 7
  | [HistoryDateSet."FIO"]: [HistoryDateSet."KindExplain"] [HistoryDateSet."COMMENT"]
end
band pagefooter 5
  text 0 0 185 5 size 8 align right
  | Страница [PAGE] из [PAGES]
end
)";

// Ten columns of every kind: dates, numbers, texts and lookups.
const char* const kTable = R"(report Таблица
band pageheader 5
  text 0 0 10 5
  | №
end
band master 5
  text 0 0 10 5
  | [ReportDataSet."RECID"]
  text 10 0 20 5
  | [ReportDataSet."DATE1"]
  text 30 0 20 5
  | [ReportDataSet."N1"]
  text 50 0 20 5
  | [ReportDataSet."AMOUNT"]
  text 70 0 20 5
  | [ReportDataSet."NOTE"]
  text 90 0 20 5
  | [ReportDataSet."S_R1"]
  text 110 0 20 5
  | [ReportDataSet."E_OBJECT"]
  text 130 0 20 5
  | [ReportDataSet."CHECKED"]
  text 150 0 20 5
  | [ReportDataSet."COMMENT"]
  text 170 0 20 5
  | [ReportDataSet."NUM"]
end
)";

// The large site with kHistoryPerRecord history rows for each of the first
// kSheetRecords records.
database::TDM& site(bool postgres)
{
    return bench::LargeSiteModule(postgres, [](Server& server) {
        QSqlQuery q =
            server.execute("SELECT COUNT(*) FROM HISTORY WHERE RECID <= ?", {kSheetRecords});
        if (q.next() && q.value(0).toInt() < kSheetRecords * kHistoryPerRecord) {
            Transaction t(server);
            server.execute("DELETE FROM HISTORY WHERE RECID <= ?", {kSheetRecords});
            int idx = 0;
            q = server.execute("SELECT MAX(IDX) FROM HISTORY");
            if (q.next())
                idx = q.value(0).toInt();
            for (int r = 1; r <= kSheetRecords; ++r)
                for (int h = 0; h < kHistoryPerRecord; ++h)
                    server.execute(
                        "INSERT INTO HISTORY (IDX, RECID, KIND, UID, DATECREATE, COMMENT) "
                        "VALUES (?, ?, ?, 1, ?, ?)",
                        {++idx, r, h == 0 ? 0 : 1, QDateTime(QDate(2026, 11, 1), QTime(8, h)),
                         QString::fromUtf8("Изменение %1").arg(h)});
            t.commit();
        }
    });
}

void openRecords(database::TDM& dm, const QString& conditions = {})
{
    dm.OpenUserQuery(bench::kLargeJournal, bench::kLargeExtTable, QString(), false, conditions, {});
}

// Builds the template over the open records into the file, as logdeskctl
// print does.
void report(benchmark::State& state, database::TDM& dm, const char* text, const QString& file)
{
    auto layout =
        std::make_shared<reports::ReportTemplate>(reports::ParseTemplate(QString::fromUtf8(text)));
    const std::optional<int> pages =
        reports::StreamReport(layout, reports::RecordReportSources(dm), file);
    state.counters["pages"] = double(pages.value_or(0));
    state.counters["rows"] = dm.GRQuery->recordCount();
}

void BM_SheetPdf(benchmark::State& state, bool postgres)
{
    database::TDM& dm = site(postgres);
    openRecords(dm, QStringLiteral("and coretable.RecID <= %1").arg(kSheetRecords));
    QTemporaryDir dir;
    for (auto _ : state)
        report(state, dm, kSheet, dir.filePath("sheet.pdf"));
    state.counters["bytes"] = double(QFileInfo(dir.filePath("sheet.pdf")).size());
}

void BM_OpenUserQuery(benchmark::State& state, bool postgres)
{
    database::TDM& dm = site(postgres);
    for (auto _ : state) {
        state.PauseTiming();
        dm.GRQuery->close();
        state.ResumeTiming();
        openRecords(dm);
    }
    state.counters["rows"] = dm.GRQuery->recordCount();
}

void BM_TableXlsx(benchmark::State& state, bool postgres)
{
    database::TDM& dm = site(postgres);
    openRecords(dm);
    QTemporaryDir dir;
    for (auto _ : state)
        report(state, dm, kTable,
               dir.filePath(qEnvironmentVariable("BENCH_TABLE_FILE", "table.xlsx")));
}

void registerAll(const char* kind, bool postgres)
{
    const std::string k = kind;
    benchmark::RegisterBenchmark(("Reports/SheetPdf1000/" + k).c_str(),
                                 [=](benchmark::State& s) { BM_SheetPdf(s, postgres); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("Reports/OpenUserQuery200k/" + k).c_str(),
                                 [=](benchmark::State& s) { BM_OpenUserQuery(s, postgres); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("Reports/TableXlsx200k/" + k).c_str(),
                                 [=](benchmark::State& s) { BM_TableXlsx(s, postgres); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return bench::RunOnEveryBackend(argc, argv, registerAll, bench::ReleaseLargeSiteModules);
}
