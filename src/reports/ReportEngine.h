#pragma once
// The report engine: lays a template out over the records (ReportDataSet,
// the master dataset, one master band each) and the history of each record
// (HistoryDateSet, one detail band per row) into pages of positioned items,
// and draws those pages with any painter (preview, printer, PDF). The same
// built document feeds the tabular exports: one row per record with the
// master band's values, typed.

#include "ReportTemplate.h"

#include <QImage>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace platform
{
class DataSet;
}

namespace reports
{

// Something placed on a page; rect in millimetres from the page's corner.
struct DrawnItem {
    const ReportObject* object = nullptr; // its style
    QRectF rect;
    QString text;
    QImage picture;
};

struct ReportPage {
    std::vector<DrawnItem> items;
};

struct ReportDocument {
    std::shared_ptr<const ReportTemplate> layout;
    std::vector<ReportPage> pages;
    // The tabular view: the page header's texts over the master band's
    // columns (left to right), and one row per record of typed values.
    QStringList columnTitles;
    std::vector<QVariantList> rows;
};

// Where the report's data comes from.
struct ReportSources {
    platform::DataSet* records = nullptr;
    platform::DataSet* history = nullptr;
    // Opens the history of the current record into history.
    std::function<void()> openHistory;
};

// Reports the records laid out so far; false cancels the build.
using BuildProgress = std::function<bool(int done, int total)>;

// What a build makes: the pages, or only the tabular rows (what the
// spreadsheet and table exports read, without laying anything out).
enum class ReportParts { PagesAndRows, RowsOnly };

// Takes each record's row as it is built; the document then keeps none.
using RowSink = std::function<void(QVariantList&& row)>;

// The built report; none when the build was cancelled. A field a template
// names that the datasets lack raises.
std::optional<ReportDocument> BuildReport(std::shared_ptr<const ReportTemplate> layout,
                                          const ReportSources& sources,
                                          const BuildProgress& progress = {},
                                          ReportParts parts = ReportParts::PagesAndRows,
                                          const RowSink& rows = {});

// Parses a template and lays it out, as a print would, over records and
// history of every field it reads, with no record and with one record of
// empty values: what passes prints. Raises TemplateError with the line of
// the fault.
ReportTemplate CheckTemplate(const QByteArray& bytes);

// The tabular view of a template: the master band's texts left to right,
// and their titles (the page header's texts in the same order; a column of
// one field without one is titled by the field's name).
std::vector<const ReportObject*> TableColumns(const ReportTemplate& layout);
QStringList TableTitles(const ReportTemplate& layout);

// Draws page number page (from 0) with pxPerMm device pixels per millimetre;
// the painter's origin is the page's top left corner.
void RenderPage(QPainter& painter, const ReportDocument& document, int page, double pxPerMm);

// The whole document as a PDF file (text stays text). Raises when the file
// cannot be written.
void WritePdf(const ReportDocument& document, const QString& file);

} // namespace reports
