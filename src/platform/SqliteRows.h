#pragma once
// Rows of a statement of the embedded SQLite engine read straight from the
// engine into a dataset's store.

#include "Field.h"
#include "RowStore.h"

#include <vector>

class QSqlQuery;

namespace platform
{

// Reads every row of q, a statement the SQLite driver has executed, into
// rows: the column described by defs[c] into slot slotOfDef[c] (-1: not
// kept), every other slot NULL. Each value is the one the driver would give,
// converted for its field; texts go from the engine's UTF-8 into the store
// without a QString between. False, having read nothing, when q is not an
// SQLite statement. Raises when the engine fails half-way.
bool ReadSqliteRows(QSqlQuery& q, const std::vector<FieldDef>& defs,
                    const std::vector<int>& slotOfDef, RowStore& rows);

} // namespace platform
