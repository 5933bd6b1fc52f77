#pragma once
// The references list without its window: opening one reference for the
// grid, and editing one reference's rows (code and value) through its cached
// dataset, so that logdeskctl writes exactly as the grid does.
//
// A reference row is addressed by its code. Every write is one transaction
// that changes exactly one row or nothing: a code that another row holds is
// refused, a code that records use cannot be changed or removed, a code held
// by several rows (a table from before codes were unique) is neither changed
// nor removed, and a row that another workstation changed or removed
// meanwhile is reported instead of being written over.

#include <QString>
#include <QVariant>

class QWidget;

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
    QString table;
    platform::DataSet* dataSet = nullptr;
};
void OpenReference(database::TDM& dm, OpenedReference& opened);

// The cached dataset of a reference table, made ready for editing: a post
// writes the row being edited or inserted by WriteReferenceRow's rules (a
// refused post raises and leaves the row in edit state). Deletes go through
// RemoveCurrentReferenceRow. Raises when the table has no cached dataset.
platform::DataSet& ReferenceRows(database::TDM& dm, const QString& table);

// The number of records (CORETABLE rows, each counted once) that hold code in
// a field linked to the reference table: for every CONFORMS row whose REFNAME
// names table, the records under its journal path whose field (a CORETABLE
// column, or a column of the top-level journal's extension table) holds it.
[[nodiscard]] qint64 RecordsUsingCode(database::TDM& dm, const QString& table,
                                      const QVariant& code);

// Sets the value of the row with code, appending the row when there is none.
// An empty value is stored as NULL. Raises with the refusal's text.
void SetReferenceValue(database::TDM& dm, const QString& table, qint64 code, const QString& value);

// Asks "Удаление" (parented to parent) whether to delete the current row of
// the table's cached dataset, and deletes it from the database and the
// dataset. A row being inserted is only dropped, without a question. Returns
// false when nothing was deleted because the question was declined or there
// was no stored row; raises with the refusal's text.
bool RemoveCurrentReferenceRow(database::TDM& dm, const QString& table, QWidget* parent = nullptr);
// The same for the row with code; raises when there is none.
bool RemoveReferenceRow(database::TDM& dm, const QString& table, qint64 code,
                        QWidget* parent = nullptr);

} // namespace references
