/*
 * Copies every row of an executed SQLite statement into a RowStore by reading the engine's
 * statement handle directly instead of stepping through QSqlQuery. ReadSqliteRows takes the handle
 * from the query's result, rewinds it, opens a store row for each engine row and hands each kept
 * column to RowReader. RowReader writes integers, UTF-8 texts and date texts straight into the
 * store, and falls back to driverValue plus ConvertForField for everything else. It always writes
 * into the store's last row, so beginRow has to come before the reads of each row.
 */
#include "SqliteRows.h"

#include "Error.h"
#include "TextEncoding.h"

#include <QSqlQuery>
#include <QSqlResult>
#include <iterator>
#include <limits>
#include <sqlite3.h>

namespace platform
{

namespace
{

// The value the SQLite driver makes of a cell.
QVariant driverValue(sqlite3_stmt* stmt, int column)
{
    // The storage class of this one cell decides the variant, not the declared column type, so two
    // rows of one column can give different kinds.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    case SQLITE_NULL:
        return QVariant();
    default: {
        // The UTF-16 text is fetched before its byte count, the order SQLite asks for so that the
        // count describes the converted form; halving the bytes gives QChar units.
        const auto* text = static_cast<const QChar*>(sqlite3_column_text16(stmt, column));
        return QString(text, sqlite3_column_bytes16(stmt, column) / 2);
    }
    }
}

class RowReader
{
public:
    RowReader(sqlite3_stmt* stmt, const std::vector<FieldDef>& defs, RowStore& rows)
        : m_stmt(stmt), m_defs(defs), m_rows(rows)
    {
    }

    // One cell into the last row: the common kinds without a variant made of
    // them, the rest as the driver gives them, converted for the field.
    void read(int column, int slot)
    {
        const FieldDef& def = m_defs[size_t(column)];
        // The cell goes into the row the caller opened last with beginRow.
        const int row = m_rows.rowCount() - 1;
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_NULL:
            m_rows.setValue(row, slot, QVariant());
            return;
        case SQLITE_INTEGER:
            if (IsIntegerType(def.type)) {
                const qint64 n = sqlite3_column_int64(m_stmt, column);
                if (def.type == FieldType::Largeint) {
                    m_rows.setValue(row, slot, QVariant(qlonglong(n)));
                    return;
                }
                // Other integer fields take the value only when it fits an int; 3000000000 does
                // not, so it breaks out and reaches ConvertForField as the driver's qlonglong.
                if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) {
                    m_rows.setValue(row, slot, QVariant(int(n)));
                    return;
                }
            }
            break;
        case SQLITE_TEXT:
            // Padded (fixedChar) text fields skip this path and are left to the conversion.
            if (IsTextType(def.type) && !def.fixedChar && readText(column, row, slot))
                return;
            if (IsDateTimeType(def.type) && readDate(column, row, slot))
                return;
            break;
        default:
            break;
        }
        // Reached by every kind not written above, and by integers, texts and dates that the
        // direct paths refuse.
        m_rows.setValue(row, slot, ConvertForField(driverValue(m_stmt, column), def));
    }

private:
    bool readText(int column, int row, int slot)
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        // The buffer is kept between cells and only grows; the code page output has at most one
        // byte per UTF-8 byte, so size bytes are enough.
        if (m_buffer.size() < size_t(size))
            m_buffer.resize(size_t(size));
        const qsizetype narrow = Utf8ToCp1251(text, size, m_buffer.data());
        if (narrow < 0)
            return false; // the driver's way keeps what has no code
        m_rows.setCp1251(row, slot, m_buffer.data(), narrow);
        return true;
    }

    bool readDate(int column, int row, int slot)
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        char16_t wide[32];
        // A date text longer than 32 bytes is not parsed here; it goes to the driver's value.
        if (size > int(std::size(wide)))
            return false;
        for (int i = 0; i < size; ++i)
            wide[i] = char16_t(static_cast<unsigned char>(text[i]));
        QDate day;
        QTime time;
        if (!ParseSqlDateTime(QStringView(wide, size).trimmed(), day, time))
            return false;
        m_rows.setWallClock(row, slot, day, time);
        return true;
    }

    sqlite3_stmt* m_stmt;
    const std::vector<FieldDef>& m_defs;
    RowStore& m_rows;
    std::vector<char> m_buffer;
};

} // namespace

bool ReadSqliteRows(QSqlQuery& q, const std::vector<FieldDef>& defs,
                    const std::vector<int>& slotOfDef, RowStore& rows)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    // Only a handle whose type name is sqlite3_stmt* is read; any other driver gets false with
    // rows untouched.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return false;
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    // A column count other than defs.size() also returns false before anything is read, since defs
    // and slotOfDef are indexed by column.
    if (!stmt || sqlite3_column_count(stmt) != int(defs.size()))
        return false;
    // The driver has stepped to the first row already; from the start again
    // (the bound values stay).
    sqlite3_reset(stmt);
    // Slots that no column maps to are marked here once and set to NULL in every row.
    std::vector<bool> filled(size_t(rows.columnCount()), false);
    for (int slot : slotOfDef)
        if (slot >= 0)
            filled[size_t(slot)] = true;
    RowReader reader(stmt, defs, rows);
    int status;
    while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
        rows.beginRow();
        for (size_t c = 0; c < defs.size(); ++c)
            if (slotOfDef[c] >= 0)
                reader.read(int(c), slotOfDef[c]);
        for (size_t slot = 0; slot < filled.size(); ++slot)
            if (!filled[slot])
                rows.setValue(rows.rowCount() - 1, int(slot), QVariant());
    }
    // Rows appended before a failing step are not taken back here; the error carries the engine's
    // message for the statement's connection.
    if (status != SQLITE_DONE)
        throw Error(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
    return true;
}

} // namespace platform
