#pragma once
// A built report written to a file, the kind chosen by the file's extension:
// .pdf (the pages), .xlsx (one row per record, numbers and dates as typed
// cells, no styling), .odt (rich text), .html (a table), .csv (";"
// delimited), .txt (plain text).

#include "ReportEngine.h"

namespace reports
{

// The extensions ExportReport knows, in the order of the preview's menu.
QStringList ExportExtensions();
// What a file of that kind needs built: the tabular kinds read rows only.
ReportParts PartsFor(const QString& file);
// Writes the report; raises for an unknown extension or a file that cannot
// be written.
void ExportReport(const ReportDocument& document, const QString& file);

} // namespace reports
