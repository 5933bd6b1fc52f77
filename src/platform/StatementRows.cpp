#include "StatementRows.h"

#include "Error.h"
#include "Server.h"

#include <QSqlError>
#include <QSqlQuery>
#include <charconv>
#include <cmath>
#include <iterator>
#include <libpq-fe.h>
#include <limits>
#include <sqlite3.h>

namespace platform
{

namespace
{

// Writes the cells of one statement's rows into a store: the common kinds
// from the bytes the client library holds, the rest as the driver gives
// them, converted for the field.
class CellWriter
{
public:
    CellWriter(const std::vector<FieldDef>& defs, const std::vector<int>& slotOfDef,
               RowStore& rows)
        : m_defs(defs), m_slotOfDef(slotOfDef), m_rows(rows)
    {
        std::vector<bool> filled(size_t(rows.columnCount()), false);
        for (int slot : slotOfDef)
            if (slot >= 0)
                filled[size_t(slot)] = true;
        for (size_t slot = 0; slot < filled.size(); ++slot)
            if (!filled[slot])
                m_unfilled.push_back(int(slot));
    }

    // Opens the next row; slots no column fills are NULL.
    void beginRow()
    {
        m_rows.beginRow();
        m_row = m_rows.rowCount() - 1;
        for (int slot : m_unfilled)
            m_rows.setValue(m_row, slot, QVariant());
    }

    int columns() const { return int(m_defs.size()); }
    bool kept(int column) const { return m_slotOfDef[size_t(column)] >= 0; }
    const FieldDef& def(int column) const { return m_defs[size_t(column)]; }

    void null(int column) { m_rows.setValue(m_row, slot(column), QVariant()); }

    // A value as the driver gives it: a text of a text field as it comes, a
    // date that comes as text as its day and time, anything else converted.
    void driverValue(int column, const QVariant& v)
    {
        const FieldDef& d = def(column);
        if (v.typeId() == QMetaType::QString && !v.isNull()) {
            if (IsTextType(d.type) && !d.fixedChar) {
                m_rows.setValue(m_row, slot(column), v);
                return;
            }
            QDate day;
            QTime time;
            const auto* text = static_cast<const QString*>(v.constData());
            if (IsDateTimeType(d.type) && ParseSqlDateTime(QStringView(*text).trimmed(), day, time)) {
                m_rows.setWallClock(m_row, slot(column), day, time);
                return;
            }
        }
        m_rows.setValue(m_row, slot(column), ConvertForField(v, d));
    }

    // False when the field keeps no whole numbers or n does not fit it.
    bool whole(int column, qint64 n)
    {
        const FieldType type = def(column).type;
        if (!IsIntegerType(type))
            return false;
        if (type == FieldType::Largeint) {
            m_rows.setValue(m_row, slot(column), QVariant(qlonglong(n)));
            return true;
        }
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return false;
        m_rows.setValue(m_row, slot(column), QVariant(int(n)));
        return true;
    }

    // UTF-8 text of a text field that is not padded; false to leave it to
    // the driver (padding to cut, a character without a code page 1251 code).
    bool text(int column, const char* utf8, qsizetype size)
    {
        const FieldDef& d = def(column);
        if (!IsTextType(d.type) || d.fixedChar)
            return false;
        return m_rows.setUtf8(m_row, slot(column), utf8, size);
    }

    // A date text in the fixed form, into a date-time field.
    bool dateText(int column, const char* text, qsizetype size)
    {
        char16_t wide[32];
        if (!IsDateTimeType(def(column).type) || size > qsizetype(std::size(wide)))
            return false;
        for (qsizetype i = 0; i < size; ++i)
            wide[i] = char16_t(static_cast<unsigned char>(text[i]));
        QDate day;
        QTime time;
        if (!ParseSqlDateTime(QStringView(wide, size).trimmed(), day, time))
            return false;
        m_rows.setWallClock(m_row, slot(column), day, time);
        return true;
    }

    // A finite number of a number field; NaN and infinities are the
    // driver's to refuse.
    bool number(int column, double d)
    {
        if (def(column).type != FieldType::Float || !std::isfinite(d))
            return false;
        m_rows.setValue(m_row, slot(column), QVariant(d));
        return true;
    }

    bool flag(int column, bool b)
    {
        if (def(column).type != FieldType::Boolean)
            return false;
        m_rows.setValue(m_row, slot(column), QVariant(b));
        return true;
    }

private:
    int slot(int column) const { return m_slotOfDef[size_t(column)]; }

    const std::vector<FieldDef>& m_defs;
    const std::vector<int>& m_slotOfDef;
    RowStore& m_rows;
    std::vector<int> m_unfilled;
    int m_row = -1;
};

// --- The embedded SQLite engine ---------------------------------------------

// The value the SQLite driver makes of a cell.
QVariant sqliteValue(sqlite3_stmt* stmt, int column)
{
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
        const auto* text = static_cast<const QChar*>(sqlite3_column_text16(stmt, column));
        return QString(text, sqlite3_column_bytes16(stmt, column) / 2);
    }
    }
}

void readSqliteCell(sqlite3_stmt* stmt, int column, CellWriter& out)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        out.null(column);
        return;
    case SQLITE_INTEGER:
        if (out.whole(column, sqlite3_column_int64(stmt, column)))
            return;
        break;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        if (out.text(column, text, size) || out.dateText(column, text, size))
            return;
        break;
    }
    default:
        break;
    }
    out.driverValue(column, sqliteValue(stmt, column));
}

void readSqliteRows(sqlite3_stmt* stmt, CellWriter& out)
{
    // The driver has stepped to the first row already; from the start again
    // (the bound values stay).
    sqlite3_reset(stmt);
    int status;
    while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
        out.beginRow();
        for (int c = 0; c < out.columns(); ++c)
            if (out.kept(c))
                readSqliteCell(stmt, c, out);
    }
    if (status != SQLITE_DONE)
        throw Error(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
}

// --- PostgreSQL -------------------------------------------------------------

template <typename T>
bool parseNumber(const char* text, int size, T& out)
{
    const auto [end, error] = std::from_chars(text, text + size, out);
    return error == std::errc() && end == text + size;
}

// One cell as the server sent it in text form. Timestamps with a zone, years
// before Christ, microseconds, NaN and the like are left to the driver.
bool readPostgresCell(const PGresult* result, int row, int column, CellWriter& out)
{
    const char* text = PQgetvalue(result, row, column);
    const int size = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
    case PgText:
    case PgVarchar:
        return out.text(column, text, size);
    case PgInt2:
    case PgInt4:
    case PgInt8: {
        qint64 n;
        return parseNumber(text, size, n) && out.whole(column, n);
    }
    case PgFloat8: {
        double d;
        return parseNumber(text, size, d) && out.number(column, d);
    }
    case PgBool:
        return size == 1 && out.flag(column, text[0] == 't');
    case PgDate:
    case PgTimestamp:
        return size <= 23 && out.dateText(column, text, size);
    default:
        return false;
    }
}

const PGresult* postgresResult(const QSqlQuery& q)
{
    return static_cast<const PGresult*>(DriverHandleOf(q, {"pg_result*", "PGresult*"}));
}

// --- Rows the driver fetches one at a time ---------------------------------

// From PostgreSQL each row comes as a result of its own, read here instead of
// through the driver's values (but for kinds not read here); from any other
// server through the driver's values.
void readFetchedRows(QSqlQuery& q, CellWriter& out, bool postgres)
{
    while (q.next()) {
        const PGresult* result = nullptr;
        int row = 0;
        if (postgres) {
            result = postgresResult(q);
            row = result && PQntuples(result) == 1 ? 0 : q.at();
            if (!result || PQnfields(result) != out.columns() || row >= PQntuples(result))
                throw Error(QStringLiteral("Строка результата запроса недоступна"));
        }
        out.beginRow();
        for (int c = 0; c < out.columns(); ++c) {
            if (!out.kept(c))
                continue;
            if (result && PQgetisnull(result, row, c))
                out.null(c);
            else if (!result || !readPostgresCell(result, row, c, out))
                out.driverValue(c, q.value(c));
        }
    }
    if (q.lastError().isValid())
        throw Error(SqlErrorText(q.lastError()));
}

} // namespace

void ReadStatementRows(QSqlQuery& q, const std::vector<FieldDef>& defs,
                       const std::vector<int>& slotOfDef, RowStore& rows)
{
    const int columns = int(defs.size());
    CellWriter out(defs, slotOfDef, rows);
    auto* stmt = static_cast<sqlite3_stmt*>(DriverHandleOf(q, {"sqlite3_stmt*"}));
    const PGresult* result = postgresResult(q);
    if (stmt && sqlite3_column_count(stmt) == columns)
        readSqliteRows(stmt, out);
    else
        readFetchedRows(q, out, result && PQnfields(result) == columns);
}

} // namespace platform
