#pragma once
// A built report written to a file, the kind chosen by the file's extension:
// .xlsx (one row per record, numbers and dates as typed cells, no styling),
// .pdf (the pages), .odt and .html (the pages' lines as tables, in their
// fonts and frames, a page break between pages), .csv (one row per record,
// ";" delimited), .txt (the pages' texts).

#include "ReportEngine.h"

namespace reports
{

// The extensions ExportReport knows, in the order of the preview's menu.
QStringList ExportExtensions();
// Builds layout over sources straight into file, without keeping the
// document: what a scheduled print needs. An XLSX file is written while the
// rows are built. The number of pages (0 for the tabular kinds); none when
// the build was cancelled (no file is left).
std::optional<int> StreamReport(std::shared_ptr<const ReportTemplate> layout, const ReportSources& sources,
                  const QString& file, const BuildProgress& progress = {});
// Writes the report; raises for an unknown extension or a file that cannot
// be written.
void ExportReport(const ReportDocument& document, const QString& file);

} // namespace reports
