#include "ReferenceTables.h"

#include "DMUnit.h"
#include "Error.h"

using platform::DataSet;
using platform::Error;

namespace references
{

void OpenReference(database::TDM& dm, OpenedReference& opened)
{
    try {
        dm.OpenRefQuery();
        const QString name = dm.Refs->fieldByName(QStringLiteral("NAME"))->asString();
        const QString table =
            dm.Refs->fieldByName(QStringLiteral("REFERENCETABLE"))->asString().trimmed();
        opened.label = QString::fromUtf8(kOpenedReference) + name.toUpper();
        if (DataSet* rows = dm.findDataSet(QStringLiteral("RefDS") + table))
            opened.dataSet = rows;
    } catch (const std::exception&) {
        // A reference that cannot be opened shows nothing new.
    }
}

DataSet& ReferenceRows(database::TDM& dm, const QString& table)
{
    DataSet* rows = dm.findDataSet(QStringLiteral("RefDS") + table.trimmed());
    if (!rows || !rows->active())
        throw Error(QStringLiteral("Нет справочника %1").arg(table));
    return *rows;
}

void SetReferenceValue(database::TDM& dm, const QString& table, qint64 code, const QString& value)
{
    DataSet& rows = ReferenceRows(dm, table);
    if (rows.locate(QStringLiteral("ACODE"), code)) {
        rows.edit();
    } else {
        rows.append();
        rows.fieldByName(QStringLiteral("ACODE"))->setValue(code);
    }
    try {
        rows.fieldByName(QStringLiteral("AVALUE"))->setValue(value);
        rows.post();
    } catch (...) {
        rows.cancel();
        throw;
    }
}

void RemoveReferenceRow(database::TDM& dm, const QString& table, qint64 code)
{
    DataSet& rows = ReferenceRows(dm, table);
    if (!rows.locate(QStringLiteral("ACODE"), code))
        throw Error(QStringLiteral("В справочнике %1 нет строки с кодом %2").arg(table).arg(code));
    rows.deleteRecord();
}

} // namespace references
