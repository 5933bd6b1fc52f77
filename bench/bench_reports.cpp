// Reports over the large site: a PDF of 1,000 records with three history
// rows each (built and written), and the XLSX of all 200,000 records (built
// and written) against libxlsxwriter writing the same cells alone (the rows
// built beforehand, untimed) in the same run.
//
// Site (bench/LargeSite): 200,000 records, 100,000 equipment items; the
// history rows of records 1 to 1,000 are added at the first run and kept.
// SQLite always; PostgreSQL when LOGDESK_TEST_PG holds connection words.
// BENCH_TABLE_FILE=table.csv writes the large table as CSV instead, which
// shows how much of the XLSX time is the workbook's own writing.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_reports

#include "DMUnit.h"
#include "ReportEngine.h"
#include "LargeSite.h"
#include "MagCommon.h"
#include "ReportExport.h"
#include "ReportTemplate.h"
#include "ReportTemplates.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

using namespace platform;

namespace
{

// Records with RecID up to this value make up the sheet, and site() seeds history for exactly
// these records, so the sheet has 1,000 master rows and 1,000 × 3 = 3,000 detail rows.
constexpr int kSheetRecords = 1000;
constexpr int kHistoryPerRecord = 3;

// Each record gives one master band whose second text wraps and is marked autoheight, followed by
// one detail band per history row; the page header repeats the two column titles and the footer
// prints the page number and the page count.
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
    // The callback seeds the history for the sheet records. The count check makes it a no-op once
    // the site holds at least 3,000 history rows for RecID ≤ 1,000. With fewer, for example 2,999,
    // every history row of those records is deleted and all 3,000 are written again.
    return bench::LargeSiteModule(postgres, [](Server& server) {
        QSqlQuery q =
            server.execute("SELECT COUNT(*) FROM HISTORY WHERE RECID <= ?", {kSheetRecords});
        // If the count query returns no row, nothing is seeded.
        if (q.next() && q.value(0).toInt() < kSheetRecords * kHistoryPerRecord) {
            // The delete and the 3,000 inserts run in one transaction, committed after the loop.
            Transaction t(server);
            server.execute("DELETE FROM HISTORY WHERE RECID <= ?", {kSheetRecords});
            int idx = 0;
            // New IDX values continue past the largest one kept, so they stay clear of the history
            // rows of other records. On an empty table MAX gives NULL, toInt() turns it into 0,
            // and the first new IDX is 1.
            q = server.execute("SELECT MAX(IDX) FROM HISTORY");
            if (q.next())
                idx = q.value(0).toInt();
            // Record r gets IDX idx+1 to idx+3: the first with KIND 0 at 8:00, the next two with
            // KIND 1 at 8:01 and 8:02, since h is used as the minute.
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

// An empty conditions string opens all records of the large journal; callers pass extra filter
// text that starts with "and".
void openRecords(database::TDM& dm, const QString& conditions = {})
{
    dm.OpenUserQuery(bench::kLargeJournal, bench::kLargeExtTable, QString(), false, conditions, {});
}

// Builds the template over the open records into the file, as logdeskctl
// print does.
void report(benchmark::State& state, database::TDM& dm, const char* text, const QString& file)
{
    // The template is parsed on every call, so parsing counts toward the time of both report
    // benchmarks.
    auto layout =
        std::make_shared<reports::ReportTemplate>(reports::ParseTemplate(QString::fromUtf8(text)));
    // A result with no page count is recorded as 0 pages.
    const std::optional<int> pages =
        reports::StreamReport(layout, reports::RecordReportSources(dm), file);
    state.counters["pages"] = double(pages.value_or(0));
    // This counts the rows of the open dataset, not the rows written to the file.
    state.counters["rows"] = dm.GRQuery->recordCount();
}

void BM_SheetPdf(benchmark::State& state, bool postgres)
{
    database::TDM& dm = site(postgres);
    // The records are opened once, outside the loop; each iteration rebuilds the report over them
    // and overwrites the same sheet.pdf.
    openRecords(dm, QStringLiteral("and coretable.RecID <= %1").arg(kSheetRecords));
    // The folder and the PDF are removed when the function returns, after the file size has been
    // read.
    QTemporaryDir dir;
    for (auto _ : state)
        report(state, dm, kSheet, dir.filePath("sheet.pdf"));
    state.counters["bytes"] = double(QFileInfo(dir.filePath("sheet.pdf")).size());
}

// Each iteration closes the dataset without timing and times a full open of all records; the last
// open stays, and its count is reported.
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
    // All 200,000 records are opened once, before the loop, so only the report build and the file
    // write are timed.
    openRecords(dm);
    QTemporaryDir dir;
    // Only the file name comes from BENCH_TABLE_FILE; it is always placed inside the temporary
    // folder.
    for (auto _ : state)
        report(state, dm, kTable,
               dir.filePath(qEnvironmentVariable("BENCH_TABLE_FILE", "table.xlsx")));
}

// The baseline of the XLSX export: the same cells (the rows the template
// builds, made beforehand) written by the workbook library alone, with the
// same options and date format as the export.
void BM_XlsxWriterAlone(benchmark::State& state, bool postgres)
{
    database::TDM& dm = site(postgres);
    openRecords(dm);
    // kind records which member holds the value; Empty cells are skipped when writing, so they
    // stay blank in the sheet.
    struct Cell {
        enum class Kind { Empty, Number, Date, Text } kind = Kind::Empty;
        double number = 0;
        lxw_datetime date{};
        QByteArray text;
    };
    std::vector<std::vector<Cell>> rows;
    auto layout =
        std::make_shared<reports::ReportTemplate>(reports::ParseTemplate(QString::fromUtf8(kTable)));
    // RowsOnly delivers each built row's values to the callback. All of this runs before the timed
    // loop, so the baseline times only the library's writing.
    reports::BuildReport(layout, reports::RecordReportSources(dm), {},
                         reports::ReportParts::RowsOnly, [&](QVariantList&& values) {
                             std::vector<Cell>& row = rows.emplace_back(size_t(values.size()));
                             for (qsizetype c = 0; c < values.size(); ++c) {
                                 const QVariant& v = values[c];
                                 Cell& cell = row[size_t(c)];
                                 // A null value leaves the cell Empty.
                                 if (v.isNull()) {
                                 } else if (v.typeId() == QMetaType::QDateTime) {
                                     const QDateTime d = v.toDateTime();
                                     cell.kind = Cell::Kind::Date;
                                     cell.date = {d.date().year(), d.date().month(), d.date().day(),
                                                  d.time().hour(), d.time().minute(),
                                                  double(d.time().second())};
                                 } else if (reports::IsNumber(v)) {
                                     cell.kind = Cell::Kind::Number;
                                     cell.number = v.toDouble();
                                 } else {
                                     cell.kind = Cell::Kind::Text;
                                     cell.text = reports::DisplayText(v).toUtf8();
                                 }
                             }
                         });
    // The titles fill row 0, and data starts at row 1.
    const QStringList titles = reports::TableTitles(*layout);
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath("alone.xlsx"));
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In libxlsxwriter's constant-memory mode, rows must be written in ascending order. Both
        // loops below keep that order: titles first, then r counting up.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(file.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        lxw_format* dateFormat = workbook_add_format(book);
        // Only date cells get this format; numbers and texts are written unformatted.
        format_set_num_format(dateFormat, "dd.mm.yyyy hh:mm");
        for (int c = 0; c < titles.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].toUtf8().constData(), nullptr);
        lxw_row_t r = 1;
        for (const std::vector<Cell>& row : rows) {
            for (size_t c = 0; c < row.size(); ++c) {
                const Cell& cell = row[c];
                if (cell.kind == Cell::Kind::Number)
                    worksheet_write_number(sheet, r, lxw_col_t(c), cell.number, nullptr);
                else if (cell.kind == Cell::Kind::Date)
                    worksheet_write_datetime(sheet, r, lxw_col_t(c),
                                             const_cast<lxw_datetime*>(&cell.date), dateFormat);
                else if (cell.kind == Cell::Kind::Text)
                    worksheet_write_string(sheet, r, lxw_col_t(c), cell.text.constData(), nullptr);
            }
            ++r;
        }
        // Closing writes the workbook to the file and frees it; this happens inside the timed
        // loop, so file assembly is counted.
        workbook_close(book);
    }
    // This counts data rows only; the title row is not included.
    state.counters["rows"] = double(rows.size());
}

void registerAll(const char* kind, bool postgres)
{
    const std::string k = kind;
    // The lambdas capture postgres by value, because they run after registerAll has returned.
    benchmark::RegisterBenchmark(("Reports/SheetPdf1000/" + k).c_str(),
                                 [=](benchmark::State& s) { BM_SheetPdf(s, postgres); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("Reports/OpenUserQuery200k/" + k).c_str(),
                                 [=](benchmark::State& s) { BM_OpenUserQuery(s, postgres); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("Reports/XlsxWriterAlone200k/" + k).c_str(),
                                 [=](benchmark::State& s) { BM_XlsxWriterAlone(s, postgres); })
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
