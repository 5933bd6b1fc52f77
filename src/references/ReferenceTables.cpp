/*
 * Writes the rows of reference tables, which are code and value pairs, with its own SQL instead of
 * the dataset's write-back. ReferenceRows hooks each reference dataset's beforePost to writeRow.
 * writeRow opens one transaction, locks the table, checks that the stored row is still alone and
 * unchanged, refuses to change a code that journal records use, and refuses a code that is already
 * taken. RecordsUsingCode finds those uses by following the CONFORMS descriptions into the core
 * and extension tables. Removal asks the user first, then repeats the checks inside a transaction
 * and deletes only the unchanged row.
 */
#include "ReferenceTables.h"

#include "DMUnit.h"
#include "Error.h"
#include "Messages.h"
#include "Query.h"
#include "Schema.h"
#include "Server.h"

#include <QSet>
#include <QSqlQuery>
#include <optional>

using platform::DataSet;
using platform::DataSetState;
using platform::Error;
using platform::Field;
using platform::Server;
using platform::SqlStatement;

namespace references
{

namespace
{

constexpr char kNoRow[] = "В справочнике %1 нет строки с кодом %2";
constexpr char kNoCode[] =
    "В справочнике %1 у строки не указан код. Укажите код или отмените строку.";
constexpr char kDuplicateCode[] =
    "Код %1 уже есть в справочнике %2: коды строк справочника не должны повторяться.";
constexpr char kCodeInUse[] = "Код %1 справочника %2 используется в %3 журналов: %4 его нельзя.";
constexpr char kSharedCode[] =
    "Код %1 записан в справочнике %2 в %3: строку с этим кодом нельзя ни изменить, ни удалить, "
    "пока код не останется в одной строке.";
constexpr char kRowGone[] = "В справочнике %1 больше нет строки с кодом %2: её удалили на другом "
                            "рабочем месте. Обновите справочник.";
constexpr char kRowChanged[] = "Строку с кодом %1 справочника %2 изменили на другом рабочем "
                               "месте. Обновите справочник и повторите.";
constexpr char kDeleteQuestion[] = "Удалить из справочника %1 строку с кодом %2 («%3»)?";

QString text(const char* pattern)
{
    return QString::fromUtf8(pattern);
}

// "в 1 записи", "в 21 записи", "в 2 записях", "в 11 записях".
QString inCount(qint64 n, const char* one, const char* many)
{
    // The singular form goes to numbers ending in 1 except those ending in 11. For 21, 21%10 is 1
    // and 21%100 is 21, so the result is singular. For 11 and 111 the result is plural, and so is
    // it for 0 and 2.
    const bool singular = n % 10 == 1 && n % 100 != 11;
    return QString::number(n) + u' ' + QString::fromUtf8(singular ? one : many);
}

// A reference row as stored: the code addresses it, the value tells whether
// another workstation changed it since it was read.
struct StoredRow {
    QVariant code;
    QVariant value;
};

// A NULL code needs IS NULL, because "=NULL" matches no row in SQL.
void whereRow(SqlStatement& s, const QVariant& code)
{
    s << " WHERE ACODE";
    if (platform::IsNullValue(code))
        s << " IS NULL";
    else
        (s << "=").bind(code);
}

// Matching the value as well as the code means an UPDATE or DELETE touches no row when another
// workstation changed the value after it was read. requireOneRowChanged then reports that case.
void whereUnchanged(SqlStatement& s, const StoredRow& row)
{
    whereRow(s, row.code);
    s << " AND AVALUE";
    if (platform::IsNullValue(row.value))
        s << " IS NULL";
    else
        (s << "=").bind(row.value);
}

// Counts the rows holding code. It yields 0 when the query returns no row.
qint64 rowsWithCode(Server& server, const QString& table, const QVariant& code)
{
    SqlStatement s;
    s << "SELECT COUNT(*) FROM " << platform::SqlName(table);
    whereRow(s, code);
    QSqlQuery q = server.execute(s.text(), s.values());
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The stored row must still be there, alone with its code.
void requireSingleRow(Server& server, const QString& table, const StoredRow& row)
{
    // With 0 rows the row was deleted elsewhere. With more than 1, the code is shared, and no
    // statement could address this row alone.
    const qint64 n = rowsWithCode(server, table, row.code);
    if (n == 0)
        throw Error(text(kRowGone).arg(table, row.code.toString()));
    if (n > 1)
        throw Error(
            text(kSharedCode).arg(row.code.toString(), table, inCount(n, "строке", "строках")));
}

void requireUnused(database::TDM& dm, const QString& table, const QVariant& code,
                   const char* action)
{
    // action is the verb placed in the message: "изменить" when a code is changed, "удалить" when
    // a row is removed.
    const qint64 used = RecordsUsingCode(dm, table, code);
    if (used > 0)
        throw Error(text(kCodeInUse)
                        .arg(code.toString(), table, inCount(used, "записи", "записях"),
                             QString::fromUtf8(action)));
}

void requireFreeCode(Server& server, const QString& table, const QVariant& code)
{
    if (rowsWithCode(server, table, code) > 0)
        throw Error(text(kDuplicateCode).arg(code.toString(), table));
}

// A statement that addressed one stored row: anything but one row changed
// means that the row was changed or removed meanwhile.
void requireOneRowChanged(const QSqlQuery& q, const QString& table, const QVariant& code)
{
    // This also covers INSERT, which must add exactly one row.
    if (q.numRowsAffected() != 1)
        throw Error(text(kRowChanged).arg(code.toString(), table));
}

// Within the transaction of one write to a reference table: writers of the
// table take turns (SQLite's transactions take the write lock at once; on
// PostgreSQL the table is locked against other writers, readers go on), so
// the checks made in the transaction still hold when the row is written.
void lockForWriting(Server& server, const QString& table)
{
    if (server.dialect() == platform::SqlDialect::PostgreSQL)
        server.execute(QStringLiteral("LOCK TABLE ") + platform::SqlName(table) +
                       QStringLiteral(" IN EXCLUSIVE MODE"));
}

// Writes the row being edited or inserted in rows, as one transaction.
void writeRow(database::TDM& dm, const QString& table, DataSet& rows)
{
    const Field* code = rows.fieldByName(QStringLiteral("ACODE"));
    const Field* value = rows.fieldByName(QStringLiteral("AVALUE"));
    // A null code is refused before anything else, even when nothing else changed.
    if (platform::IsNullValue(code->value()))
        throw Error(text(kNoCode).arg(table));
    const bool inserting = rows.state() == DataSetState::Insert;
    const StoredRow old{code->oldValue(), value->oldValue()};
    // An insert always counts as a code change, so the free-code check below runs for new rows.
    // When neither the code nor the value differs from what was read, the method returns before
    // any transaction is opened.
    const bool codeChanged = inserting || !platform::SameValue(old.code, code->value());
    if (!codeChanged && platform::SameValue(old.value, value->value()))
        return;

    Server& server = *dm.currentServer();
    // The transaction is opened before the lock, so the lock and the checks below last until the
    // commit.
    platform::Transaction transaction(server);
    lockForWriting(server, table);
    if (!inserting) {
        // Only existing rows are checked. A changed code must not be in use, or the records
        // holding the old code would point at no row.
        requireSingleRow(server, table, old);
        if (codeChanged)
            requireUnused(dm, table, old.code, "изменить");
    }
    // Both a new row and a changed code must take a code that no row holds yet.
    if (codeChanged)
        requireFreeCode(server, table, code->value());
    SqlStatement s;
    if (inserting) {
        s << "INSERT INTO " << platform::SqlName(table) << " (ACODE, AVALUE) VALUES (";
        s.bind(code->value()) << ", ";
        s.bind(value->value()) << ")";
    } else {
        s << "UPDATE " << platform::SqlName(table) << " SET ACODE=";
        s.bind(code->value()) << ", AVALUE=";
        s.bind(value->value());
        // The WHERE clause uses the old code and the old value, not the edited ones.
        whereUnchanged(s, old);
    }
    // The message names the new code for an insert and the old code for an update.
    requireOneRowChanged(server.execute(s.text(), s.values()), table,
                         inserting ? code->value() : old.code);
    transaction.commit();
}

bool isCoreField(const QString& field)
{
    // kCoreFieldList is a comma-separated list; a field matches regardless of case.
    return QString::fromLatin1(database::kCoreFieldList)
        .split(u',')
        .contains(field, Qt::CaseInsensitive);
}

// The column of table named field, or none.
std::optional<platform::FieldDef> columnOf(Server& server, const QString& table,
                                           const QString& field)
{
    // "WHERE 1=0" returns no rows, but the query still carries the column descriptions.
    QSqlQuery q = server.execute(QStringLiteral("SELECT * FROM ") + platform::SqlName(table) +
                                 QStringLiteral(" WHERE 1=0"));
    for (const platform::FieldDef& def : server.describeColumns(q))
        if (def.name.compare(field, Qt::CaseInsensitive) == 0)
            return def;
    return std::nullopt;
}

} // namespace

// Fills opened from the current row of the reference list. dataSet and table are set only when a
// dataset named "RefDS" plus the table exists. Any exception is swallowed: fields assigned before
// the failure stay assigned, and the rest keep their earlier values.
void OpenReference(database::TDM& dm, OpenedReference& opened)
{
    try {
        dm.OpenRefQuery();
        const QString name = dm.Refs->fieldByName(QStringLiteral("NAME"))->asString();
        const QString table =
            dm.Refs->fieldByName(QStringLiteral("REFERENCETABLE"))->asString().trimmed();
        opened.label = QString::fromUtf8(kOpenedReference) + name.toUpper();
        if (dm.findDataSet(QStringLiteral("RefDS") + table)) {
            opened.dataSet = &ReferenceRows(dm, table);
            opened.table = table;
        }
    } catch (const std::exception&) {
        // A reference that cannot be opened shows nothing new.
    }
}

DataSet& ReferenceRows(database::TDM& dm, const QString& table)
{
    const QString name = table.trimmed();
    // The lookup uses the trimmed name, while the error message shows table as given.
    auto* rows = qobject_cast<platform::Query*>(dm.findDataSet(QStringLiteral("RefDS") + name));
    if (!rows || !rows->active())
        throw Error(QStringLiteral("Нет справочника %1").arg(table));
    // The rows are written here, by code, rather than by the dataset's own
    // write-back, which finds a row by all its values.
    rows->setAutoUpdate(false);
    // Each call installs the hook again, so it always writes through the trimmed name.
    rows->beforePost = [&dm, name](DataSet& ds) { writeRow(dm, name, ds); };
    return *rows;
}

// Counts the distinct records that hold code in a field linked to table. A CONFORMS row links when
// the first word of its REFNAME equals table, ignoring case and surrounding spaces. For example,
// "Colors extra" matches "colors ". Rows whose REFNAME contains "Equipment" are skipped. Each link
// is searched only among records whose FULLPATH starts with the link's path.
qint64 RecordsUsingCode(database::TDM& dm, const QString& table, const QVariant& code)
{
    Server& server = *dm.currentServer();
    struct Link {
        QString path;
        QString field;
    };
    std::vector<Link> links;
    {
        QSqlQuery q = server.execute(QStringLiteral(
            "SELECT FULLPATH, FIELDNAME, REFNAME FROM CONFORMS WHERE REFNAME IS NOT NULL"));
        while (q.next()) {
            const QString refName = q.value(2).toString().trimmed();
            // The first word names the reference table; "Equipment" links to the tree.
            if (refName.contains(QLatin1String("Equipment")) ||
                refName.section(u' ', 0, 0, QString::SectionSkipEmpty)
                        .compare(table.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            links.push_back({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
        }
    }
    QSet<qint64> records;
    for (const Link& link : links) {
        // A description whose field is no column holds no codes.
        if (!platform::IsSqlName(link.field))
            continue;
        const bool core = isCoreField(link.field);
        // A non-core field lives in the extension table of its path. An empty name means the path
        // has none, so the link is skipped.
        const QString holder = core ? QStringLiteral("CORETABLE") : dm.ExtTableOf(link.path);
        if (holder.isEmpty())
            continue;
        const std::optional<platform::FieldDef> column = columnOf(server, holder, link.field);
        if (!column)
            continue;
        // Codes are whole numbers; a text column holds them as their digits.
        const QVariant stored = platform::IsTextType(column->type) ? QVariant(code.toString())
                                                                   : QVariant(code.toLongLong());
        SqlStatement s;
        s << "SELECT RECID FROM " << holder << " WHERE " << link.field << "=";
        s.bind(stored);
        // In the core table the FULLPATH condition applies to the same row. For an extension
        // table, the record is found in CORETABLE through its RECID.
        s << (core ? " AND " : " AND RECID IN (SELECT RECID FROM CORETABLE WHERE ");
        s.startsWith(QStringLiteral("FULLPATH"), link.path);
        if (!core)
            s << ")";
        QSqlQuery q = server.execute(s.text(), s.values());
        while (q.next())
            records.insert(q.value(0).toLongLong());
    }
    // The set counts a record reached through two links only once.
    return records.size();
}

// Edits the row with the given code, or appends one when none exists. An empty value is stored as
// NULL. post runs writeRow through the hook; on any failure the edit is cancelled and the
// exception passes on.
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
        rows.fieldByName(QStringLiteral("AVALUE"))
            ->setValue(value.isEmpty() ? QVariant() : QVariant(value));
        rows.post();
    } catch (...) {
        rows.cancel();
        throw;
    }
}

// Returns false without deleting when an unsaved new row is cancelled, when there is no current
// row, or when the user declines the question. Returns true once the row is deleted.
bool RemoveCurrentReferenceRow(database::TDM& dm, const QString& table, QWidget* parent)
{
    DataSet& rows = ReferenceRows(dm, table);
    if (rows.state() == DataSetState::Insert) {
        rows.cancel();
        return false;
    }
    const DataSet::Row current = rows.currentRow();
    if (current.empty())
        return false;
    const StoredRow row{current[size_t(rows.fieldByName(QStringLiteral("ACODE"))->slot())],
                        current[size_t(rows.fieldByName(QStringLiteral("AVALUE"))->slot())]};
    const platform::Message question{
        QString::fromUtf8(platform::kDeleteCaption),
        text(kDeleteQuestion)
            .arg(table.trimmed(), row.code.toString(), row.value.toString().trimmed()),
        platform::MsgIcon::Question, platform::MsgButtons::OkCancel, parent};
    if (platform::ShowMessage(question) != platform::MsgAnswer::Ok)
        return false;

    const QString name = table.trimmed();
    Server& server = *dm.currentServer();
    platform::Transaction transaction(server);
    lockForWriting(server, name);
    // The checks run again after the lock, so they still hold when the DELETE runs.
    requireSingleRow(server, name, row);
    requireUnused(dm, name, row.code, "удалить");
    SqlStatement s;
    s << "DELETE FROM " << platform::SqlName(name);
    whereUnchanged(s, row);
    requireOneRowChanged(server.execute(s.text(), s.values()), name, row.code);
    transaction.commit();
    // The dataset row is dropped only after the commit, so a failed check leaves it in place.
    rows.deleteRecord();
    return true;
}

bool RemoveReferenceRow(database::TDM& dm, const QString& table, qint64 code, QWidget* parent)
{
    DataSet& rows = ReferenceRows(dm, table);
    // locate also makes the found row current, which is the row the next call removes.
    if (!rows.locate(QStringLiteral("ACODE"), code))
        throw Error(text(kNoRow).arg(table).arg(code));
    return RemoveCurrentReferenceRow(dm, table, parent);
}

} // namespace references
