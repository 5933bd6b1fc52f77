#pragma once
// Rows of an executed statement read into a dataset's store: straight from
// the server's client library where it is known (the embedded SQLite engine,
// PostgreSQL's libpq), without a variant made of each common value; through
// the driver's values otherwise.

#include "Field.h"
#include "RowStore.h"

#include <vector>

class QSqlQuery;

namespace platform
{

// Reads every row of q, a statement its driver has executed, into rows: the
// column described by defs[c] into slot slotOfDef[c] (-1: not kept), every
// other slot NULL. Each value is the one the driver gives, converted for its
// field. Raises when the server fails half-way: rows ended early are no
// result.
void ReadStatementRows(QSqlQuery& q, const std::vector<FieldDef>& defs,
                       const std::vector<int>& slotOfDef, RowStore& rows);

} // namespace platform
