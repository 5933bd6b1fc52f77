/*
 * Runs a parameterised SQL statement on a Server and, for writable single-table selects, turns
 * edits of the loaded rows back into INSERT, UPDATE and DELETE statements. resolveParameters
 * rewrites :name markers to positional ? markers, taking values from the named parameters and the
 * statement's own bound values in order of appearance. doOpen executes the select, takes the
 * column descriptions from the server and reads the rows into the dataset's store. writeBack and
 * writeDelete find the target table by matching the select text, then locate the row by its
 * primary key, a RECID field or all its comparable values; the key columns are cached until the
 * statement or the table changes. Table supplies its select as SELECT * over its table name.
 */
#include "Query.h"

#include "Error.h"
#include "Server.h"
#include "StatementRows.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace platform
{

Query::Query(QObject* parent) : DataSet(parent) {}

QString Query::sqlText() const
{
    return m_sql.text();
}

void Query::setSql(const SqlStatement& statement)
{
    // Changing the statement drops the cached key columns, so the next write asks the server for
    // the primary key again.
    m_sql = statement;
    m_keyColumns.clear();
    m_keyTable.clear();
}

void Query::addSqlLine(const QString& line)
{
    // Working on a copy keeps the statement's bound values. Lines are separated by CR LF.
    SqlStatement s = m_sql;
    if (!s.text().isEmpty())
        s << QStringLiteral("\r\n");
    s << line;
    setSql(s);
}

void Query::clearSql()
{
    setSql(SqlStatement());
}

void Query::setParam(const QString& name, const QVariant& value)
{
    // Names are upper-cased here and on lookup in resolveParameters, so ":Id" and ":ID" find the
    // same value. Setting a name again replaces its value.
    m_params.insert(name.toUpper(), value);
}

Server* Query::requireServer() const
{
    if (!m_server)
        throw Error(QStringLiteral("%1: no database server").arg(objectName()));
    return m_server;
}

// Walks the text once, copying it into text. Characters inside single or double quotes pass
// through unchanged, a ? takes the statement's next bound value, and :name takes the named
// parameter and becomes ?. Example: "SELECT * FROM T WHERE A=? AND B=:b" with bound value 5 and
// parameter B=7 gives "... A=? AND B=?" and values [5, 7].
void Query::resolveParameters(const SqlStatement& s, QString& text, QVariantList& values) const
{
    const QString& in = s.text();
    text.clear();
    text.reserve(in.size());
    values.clear();
    int positional = 0;
    QChar quote;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        // Inside a quote, only the same quote character ends it. A doubled quote closes and
        // reopens, which copies the same text.
        if (!quote.isNull()) {
            text += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            text += c;
        } else if (c == u'?') {
            // Bound values are used in order; a ? beyond the last of them raises an Error.
            if (positional >= s.values().size())
                throw Error(QStringLiteral("Statement has more values than given"));
            values.append(s.values()[positional++]);
            text += c;
        } else if (c == u':' && i + 1 < in.size() && (in[i + 1].isLetter() || in[i + 1] == u'_') &&
                   !(i > 0 && in[i - 1] == u':')) {
            // A colon starts a name only before a letter or underscore and not right after another
            // colon. So "::" casts and times such as "10:30" stay as text.
            qsizetype j = i + 1;
            while (j < in.size() && (in[j].isLetterOrNumber() || in[j] == u'_'))
                ++j;
            const QString name = in.mid(i + 1, j - i - 1).toUpper();
            auto it = m_params.constFind(name);
            if (it == m_params.constEnd())
                throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
            values.append(*it);
            text += u'?';
            // Skips past the name; the loop's ++i then lands on the first character after it.
            i = j - 1;
        } else {
            text += c;
        }
    }
}

SqlStatement Query::selectStatement() const
{
    return m_sql;
}

// Failures of execution and reading are rethrown with m_openErrorPrefix in front. Field
// definitions are set and bound to slots before any row is read, because slotOfDef says which
// store column each result column fills.
void Query::doOpen()
{
    Server* server = requireServer();
    QString text;
    QVariantList values;
    resolveParameters(selectStatement(), text, values);
    QSqlQuery q;
    try {
        q = server->execute(text, values);
    } catch (const Error& e) {
        throw Error(m_openErrorPrefix + e.text());
    }
    // A statement that runs but yields no result set is refused as an open.
    if (!q.isSelect())
        throw Error(m_openErrorPrefix + QStringLiteral("The statement returns no result set"));
    setFieldDefs(server->describeColumns(q));
    const std::vector<int> slotOfDef = bindFieldsToDefs();
    try {
        ReadStatementRows(q, m_fieldDefs, slotOfDef, m_rows);
    } catch (const Error& e) {
        throw Error(m_openErrorPrefix + e.text());
    }
}

// Runs m_sql as it is. Unlike doOpen it reads no rows, and server errors pass through without the
// open prefix.
void Query::execSql()
{
    Server* server = requireServer();
    QString text;
    QVariantList values;
    resolveParameters(m_sql, text, values);
    server->execute(text, values);
}

// Reopens and moves back to the same record number. When recNo gave 0 or less, the position that
// open leaves is kept.
void Query::refresh()
{
    const int position = recNo();
    close();
    open();
    if (position > 0)
        setRecNo(position);
}

// Accepts only "SELECT ... FROM name", optionally followed by a WHERE or ORDER clause; the lazy
// .+? takes the first FROM. The text after the name is then checked for a comma or join word.
// Example: "select a from T where x=1" gives "T". Text that fails the pattern, or continues with a
// comma or join keyword after the name, gives an empty string, and requireUpdateTable then refuses
// writes.
QString Query::updateTable() const
{
    static const QRegularExpression single(
        QStringLiteral(
            R"(^\s*select\s+.+?\s+from\s+([A-Za-z_][A-Za-z0-9_]*)\s*(?:\s(?:where|order)\s.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = single.match(selectStatement().text());
    if (!m.hasMatch())
        return QString();
    const QString rest = selectStatement().text().mid(m.capturedEnd(1));
    static const QRegularExpression join(
        QStringLiteral(R"(^\s*(,|join\b|left\b|inner\b|cross\b|right\b))"),
        QRegularExpression::CaseInsensitiveOption);
    if (join.match(rest).hasMatch())
        return QString();
    return m.captured(1);
}

QString Query::requireUpdateTable() const
{
    const QString table = updateTable();
    if (table.isEmpty())
        throw Error(QStringLiteral("%1: cannot write back a query that is not over one table")
                        .arg(objectName()));
    return table;
}

// Appends " WHERE" and a condition that finds the row by its old values. Key columns come from the
// server's primary key (only those present as fields), else a RECID field, else every data field
// that is not a blob, Float, BCD or Currency. The choice is cached per table. Example: key ID with
// old value 12 gives " WHERE ID=?" bound to 12.
void Query::keyCondition(const Row& old, SqlStatement& s)
{
    const QString table = updateTable();
    if (m_keyTable != table || m_keyColumns.isEmpty()) {
        m_keyTable = table;
        m_keyColumns.clear();
        for (const QString& k : requireServer()->primaryKey(table))
            if (findField(k))
                m_keyColumns.append(k);
        if (m_keyColumns.isEmpty() && findField(QStringLiteral("RECID")))
            m_keyColumns.append(QStringLiteral("RECID"));
        if (m_keyColumns.isEmpty()) {
            // No key: the row is found by all of its comparable values.
            for (int i = 0; i < fieldCount(); ++i) {
                const Field* f = field(i);
                if (f->kind() == FieldKind::Data && !IsBlobType(f->type()) &&
                    f->type() != FieldType::Float && f->type() != FieldType::BCD &&
                    f->type() != FieldType::Currency)
                    m_keyColumns.append(f->name());
            }
        }
    }
    s << " WHERE ";
    bool firstColumn = true;
    for (const QString& k : m_keyColumns) {
        const QVariant& v = old[size_t(findField(k)->slot())];
        s << (firstColumn ? "" : " AND ") << k;
        // NULL needs IS NULL, because a comparison with =NULL never matches a row in SQL.
        if (IsNullValue(v))
            s << " IS NULL";
        else
            (s << "=").bind(v);
        firstColumn = false;
    }
}

// Does nothing unless automatic updating is on and the dataset is writable. An empty old row means
// a new row: only its non-NULL data fields are inserted, so the server's defaults fill the rest,
// or DEFAULT VALUES is used when all are NULL. Otherwise only changed data fields go into SET, and
// an unchanged row sends nothing.
void Query::writeBack(const Row& old, const Row& row)
{
    if (!m_autoUpdate || readOnly())
        return;
    const QString table = requireUpdateTable();
    SqlStatement s;
    if (old.empty()) {
        QStringList columns;
        for (int i = 0; i < fieldCount(); ++i) {
            const Field* f = field(i);
            if (f->kind() != FieldKind::Data || IsNullValue(row[size_t(f->slot())]))
                continue;
            columns.append(f->name());
        }
        if (columns.isEmpty()) {
            s << "INSERT INTO " << table << " DEFAULT VALUES";
        } else {
            s << "INSERT INTO " << table << " (" << columns.join(u',') << ") VALUES (";
            for (int c = 0; c < columns.size(); ++c) {
                if (c > 0)
                    s << ",";
                s.bind(row[size_t(findField(columns[c])->slot())]);
            }
            s << ")";
        }
        requireServer()->execute(s.text(), s.values());
        return;
    }
    s << "UPDATE " << table << " SET ";
    bool any = false;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field* f = field(i);
        if (f->kind() != FieldKind::Data)
            continue;
        const size_t slot = size_t(f->slot());
        // SameValue treats two NULLs as equal, so a field that stays NULL is not rewritten.
        if (SameValue(old[slot], row[slot]))
            continue;
        s << (any ? "," : "") << f->name() << "=";
        s.bind(row[slot]);
        any = true;
    }
    if (!any)
        return;
    keyCondition(old, s);
    QSqlQuery q = requireServer()->execute(s.text(), s.values());
    // Zero affected rows means the WHERE matched nothing, as when the row was changed or removed
    // since it was read.
    if (q.numRowsAffected() == 0)
        throw Error(QStringLiteral("Record not found or changed by another user"));
}

void Query::writeDelete(const Row& row)
{
    if (!m_autoUpdate || readOnly())
        return;
    SqlStatement s;
    s << "DELETE FROM " << requireUpdateTable();
    keyCondition(row, s);
    QSqlQuery q = requireServer()->execute(s.text(), s.values());
    // As in writeBack, a delete that matched no row raises an Error.
    if (q.numRowsAffected() == 0)
        throw Error(QStringLiteral("Record not found or changed by another user"));
}

SqlStatement Table::selectStatement() const
{
    // Built afresh from m_tableName each time. updateTable matches this text, so Table gets write
    // back and key lookup through the Query code.
    return SqlStatement(QStringLiteral("SELECT * FROM ") + m_tableName);
}

} // namespace platform
