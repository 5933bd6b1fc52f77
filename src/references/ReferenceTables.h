#pragma once
// The references list without its window: opening one reference for the
// grid, and editing one reference's rows (code and value) through its cached
// dataset, so that logdeskctl writes exactly as the grid does.

#include <QString>

namespace database
{
class TDM;
}
namespace platform
{
class DataSet;
}

namespace references
{

inline constexpr char kOpenedReference[] = "Открыт справочник   ";

// Opens the reference of the current REFS row, as one step whose errors are
// ignored: the data module's reference query, the label text and the cached
// dataset "RefDS" + its table. A failed step leaves label and dataset
// untouched; a table without cached dataset changes only the label.
struct OpenedReference {
    QString label;
    platform::DataSet* dataSet = nullptr;
};
void OpenReference(database::TDM& dm, OpenedReference& opened);

// The cached dataset of a reference table; raises when it has none.
platform::DataSet& ReferenceRows(database::TDM& dm, const QString& table);
// Sets the value of the row with code, appending the row when there is none.
void SetReferenceValue(database::TDM& dm, const QString& table, qint64 code, const QString& value);
// Deletes the row with code; raises when there is none.
void RemoveReferenceRow(database::TDM& dm, const QString& table, qint64 code);

} // namespace references
