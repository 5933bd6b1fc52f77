#pragma once
// Rows of an executed statement read straight from the server's client
// library (the embedded SQLite engine, PostgreSQL's libpq) into a dataset's
// store, without a variant made of each common value.

#include "Field.h"
#include "RowStore.h"

#include <vector>

class QSqlQuery;

namespace platform
{

// Reads every row of q, a statement its driver has executed, into rows: the
// column described by defs[c] into slot slotOfDef[c] (-1: not kept), every
// other slot NULL. Each value is the one the driver would give, converted for
// its field; texts go from the server's UTF-8 into the store without a
// QString between. False, having read nothing, when q's driver is none of
// those read natively. Raises when the server fails half-way.
bool ReadNativeRows(QSqlQuery& q, const std::vector<FieldDef>& defs,
                    const std::vector<int>& slotOfDef, RowStore& rows);

} // namespace platform
