// Catalogue maintenance: journals (MAGS), extension tables, field
// descriptions (CONFORMS), references (REFS and their tables) and the
// equipment tree (EQUIPMENT).
//
// Values travel as bound values (SqlStatement::quoted), so an apostrophe in a
// name can neither break nor change a statement; "with replacement" below is
// the empty-literal replacement that stores empty values as NULL. Paths
// select a branch by an exact prefix test, so "_" and "%" in an identifier
// match only themselves.

#include "DMUnit.h"
#include "Error.h"
#include "Messages.h"
#include "Schema.h"

#include <QHash>

#include <algorithm>
#include <memory>

using namespace platform;

namespace database
{

namespace
{

const char* const kEquipmentCache = "RefDSEQRef";
const char* const kReferencePrefix = "RefDS";
const char* const kCannotAddReference = "Невозможно добавить справочник";
const char* const kEmptyJournalPath = "No journal path given: nothing is deleted";
const char* const kEmptyEquipmentPath = "No equipment path given: nothing is deleted";

// Runs a statement and ignores its failure (the steps that the catalogue
// editors may repeat without harm).
void ignoringErrors(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception&) {
    }
}

// Whether a statement opens; never raises.
bool opens(TDM& dm, const QString& text)
{
    try {
        auto q = dm.newQuery();
        q->setReadOnly(true);
        q->setSql(text);
        q->open();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// "RefName" linked to reference table: REFNAME is the table's name alone or
// followed by a blank and the display name. Another reference whose name
// merely begins with table's name is not linked to it.
void linkedToReference(SqlStatement& s, const QString& table)
{
    s << "(RefName = ";
    s.quoted(table) << " or ";
    s.startsWith(QStringLiteral("RefName"), table + u' ') << ")";
}

QVariant nullWhenEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

void TDM::refreshConforms()
{
    if (ConformsTable->active())
        ConformsTable->refresh();
}

// --- journals and extension tables ------------------------------------------------

void TDM::InsertMags(const QString& description, const QString& fullPath,
                     const QString& fullDescription, int noConforms)
{
    SqlStatement s("INSERT INTO Mags (Description,FullPath,FULLDESCRIPTION) VALUES (");
    s.quoted(description) << ", ";
    s.quoted(fullPath) << ", ";
    s.quoted(fullDescription) << ") ";
    execSql(s.emptyLiteralsAs());
    if (MagQuery->active())
        MagQuery->refresh();
    if (noConforms != 0)
        return;
    SqlStatement c("INSERT INTO Conforms  VALUES (");
    c.quoted(fullPath) << ", 'OBJECT' ,'Объект','Equipment (Оборудование)',null) ";
    execSql(c.emptyLiteralsAs());
    refreshConforms();
}

void TDM::UpdateMags(const QString& fullPath, const QString& description, const QString& extTable)
{
    if (!extTable.isEmpty())
        SqlName(extTable);
    SqlStatement s("UPDATE mags SET Description=");
    s.quoted(description) << ", ExtTable=";
    s.quoted(extTable) << " Where (fullpath=";
    s.quoted(fullPath) << ")";
    execSql(s.emptyLiteralsAs());
    if (MagQuery->active())
        MagQuery->refresh();
}

void TDM::UpdateFullDescription(const QList<QPair<QString, QString>>& nodesInTreeOrder,
                                const QString& table)
{
    QHash<QString, QString> descriptionOf;
    descriptionOf.reserve(nodesInTreeOrder.size());
    for (const auto& [path, description] : nodesInTreeOrder)
        if (!descriptionOf.contains(path))
            descriptionOf.insert(path, description);

    Query->close();
    Query->setSql(QStringLiteral("SELECT FullPath as FP from ") + table +
                  QStringLiteral(" order by FullPath"));
    Query->open();
    const Field* fp = Query->fieldByName(QStringLiteral("FP"));
    // One transaction: the rows are rewritten together or not at all, and the
    // embedded engine writes its file once.
    Transaction transaction(*m_current);
    for (Query->first(); !Query->eof(); Query->next()) {
        if (fp->isNull())
            continue;
        const auto it = descriptionOf.constFind(fp->asString());
        if (it == descriptionOf.constEnd())
            continue;
        SqlStatement s(QStringLiteral("UPDATE  ") + table +
                       QStringLiteral(" SET FullDescription="));
        s.quoted(*it) << " Where (fullpath=";
        s.quoted(fp->asString()) << ")";
        execSql(s.emptyLiteralsAs());
    }
    transaction.commit();
    Query->close();
    if (MagQuery->active())
        MagQuery->refresh();
}

void TDM::requireWholePath(const QString& table, const QString& fullPath)
{
    // A path cut short ("O" for "OPER`") would reach every path that begins
    // with it, other branches included.
    if (!fullPath.endsWith(u'`'))
        throw Error(QStringLiteral("«%1» — не полный путь: он оканчивается разделителем уровней "
                                   "«`». Ничего не удалено.")
                        .arg(fullPath));
    SqlStatement s(QStringLiteral("select FULLPATH from ") + table +
                   QStringLiteral(" where FULLPATH="));
    s.quoted(fullPath);
    auto q = newQuery();
    q->setReadOnly(true);
    q->setSql(s);
    q->open();
    if (q->isEmpty())
        throw Error(QStringLiteral("Нет «%1» в %2. Ничего не удалено.").arg(fullPath, table));
}

void TDM::CascadingDelete(const QString& fullPath, const QString& extTable)
{
    if (fullPath.isEmpty())
        throw Error(QLatin1String(kEmptyJournalPath));
    requireWholePath(QStringLiteral("MAGS"), fullPath);
    // The existence checks come first: a failed probe would end a PostgreSQL
    // transaction.
    const bool dropExt = !extTable.isEmpty() && TableExist(SqlName(extTable), m_current);
    // The extension rows of the deleted records go with them, so that a
    // record number given again later finds no stale row.
    const QString branchExt = ExtTableOf(fullPath);
    const bool clearExt = !branchExt.isEmpty() &&
                          !(dropExt && branchExt.compare(extTable, Qt::CaseInsensitive) == 0) &&
                          TableExist(branchExt, m_current);
    auto recordsOfBranch = [&](SqlStatement& s) {
        s << "( SELECT recid  FROM coretable WHERE ";
        s.startsWith(QStringLiteral("fullpath"), fullPath) << " )";
    };

    Transaction transaction(*m_current);
    SqlStatement history("DELETE FROM history WHERE recid IN\r\n");
    recordsOfBranch(history);
    execSql(history);
    if (clearExt) {
        SqlStatement ext(QStringLiteral("DELETE FROM ") + branchExt +
                         QStringLiteral(" WHERE RecID IN\r\n"));
        recordsOfBranch(ext);
        execSql(ext);
    }
    SqlStatement core("DELETE FROM coretable WHERE ");
    core.startsWith(QStringLiteral("fullpath"), fullPath);
    execSql(core);
    SqlStatement conforms("DELETE FROM conforms WHERE fullpath = ");
    conforms.quoted(fullPath);
    execSql(conforms);
    if (dropExt)
        m_current->execute(QStringLiteral("DROP TABLE ") + extTable);
    SqlStatement mags("DELETE FROM mags WHERE ");
    mags.startsWith(QStringLiteral("fullpath"), fullPath);
    execSql(mags);
    // The forms and report templates of the branch go with it: a journal
    // made again at the same path must not inherit them.
    SqlStatement forms("DELETE FROM userforms WHERE ");
    forms.startsWith(QStringLiteral("fullpath"), fullPath);
    execSql(forms);
    transaction.commit();
    refreshConforms();
    if (MagQuery->active())
        MagQuery->refresh();
}

void TDM::CreateUT(const QString& table)
{
    m_current->execute(ExtensionTableStatement(table));
}

void TDM::DeleteUT(const QString& table)
{
    Query->close();
    Query->setSql(QStringLiteral("Select * from ") + SqlName(table) +
                  QStringLiteral(" where recid=0"));
    Query->open();
    const std::vector<FieldDef> columns = Query->fieldDefs();
    Query->close();
    auto second = newQuery();
    for (const FieldDef& column : columns) {
        // Only the descriptions of the journals bound to this table, or of
        // journals that are gone: another journal's field of the same name
        // keeps its caption and links.
        SqlStatement s("Delete from conforms where FieldName=");
        s.quoted(column.name);
        s << " and (FullPath in (select FullPath from mags where ExtTable=";
        s.quoted(table);
        s << ") or FullPath not in (select FullPath from mags))";
        second->setSql(s);
        second->execSql();
    }
    m_current->execute(QStringLiteral("DROP TABLE ") + table);
    refreshConforms();
}

void TDM::UTclear(const QString& table)
{
    if (table.isEmpty())
        return;
    auto q = newQuery();
    q->setReadOnly(true);
    SqlStatement s("Select * from  mags where ExtTable=");
    s.quoted(table);
    q->setSql(s);
    q->open();
    if (!q->isEmpty())
        return;
    const Message question{QString::fromUtf8(kWarningCaption),
                           QStringLiteral(" Таблица ") + table +
                               QStringLiteral(" не привязана к другим журналам. Удалить?"),
                           MsgIcon::Question, MsgButtons::OkCancel};
    if (ShowMessage(question) == MsgAnswer::Ok)
        DeleteUT(table);
}

void TDM::AlterUT(const QString& clause, const QString& fieldName, const QString& fullPath)
{
    // The change itself is the administrator's SQL; the table is checked.
    SqlName(clause.section(u' ', 0, 0));
    m_current->execute(QStringLiteral("ALTER TABLE ") + clause);
    SqlStatement s("Delete from Conforms Where FullPath=");
    s.quoted(fullPath) << " and FieldName=";
    s.quoted(fieldName);
    execSql(s);
    refreshConforms();
}

bool TDM::UTExist(const QString& table)
{
    return IsSqlName(table) && opens(*this, QStringLiteral("Select RECID from ") + table +
                                                QStringLiteral(" where RECID=0"));
}

void TDM::OpenTable(const QString& table)
{
    Query->close();
    Query->setSql(QStringLiteral("SELECT * from ") + SqlName(table) +
                  QStringLiteral(" where recid=0"));
    Query->open();
}

// --- field descriptions ---------------------------------------------------------------

void TDM::UpdateConforms(const QString& table, const QString& name)
{
    ignoringErrors([&] {
        SqlStatement s("UPDATE Conforms SET RefName=");
        s.quoted(table + QStringLiteral(" (") + name + u')') << "  WHERE ";
        linkedToReference(s, table);
        execSql(s.emptyLiteralsAs());
    });
    refreshConforms();
}

void TDM::DeleteConforms(const QString& fieldName, const QString& rootJournalPath)
{
    ignoringErrors([&] {
        SqlStatement s("delete from Conforms  where FULLPATH=");
        s.quoted(rootJournalPath) << " and FIELDNAME=";
        s.quoted(fieldName);
        Query1->setSql(s);
        Query1->execSql();
    });
    refreshConforms();
}

// --- references -----------------------------------------------------------------------

void TDM::AddReference(const QString& table, const QString& name)
{
    SqlName(table);
    try {
        Transaction transaction(*m_current);
        m_current->execute(ReferenceTableStatement(table));
        if (!Refs->active())
            Refs->open();
        Refs->append();
        Refs->fieldByName(QStringLiteral("REFERENCETABLE"))->setValue(table);
        Refs->fieldByName(QStringLiteral("NAME"))->setValue(name);
        Refs->post();
        transaction.commit();
    } catch (const std::exception&) {
        // Neither the table nor the REFS row stays; the list shows the server's rows.
        Refs->cancel();
        ignoringErrors([&] {
            if (Refs->active())
                Refs->refresh();
        });
        ShowError(QString::fromUtf8(kCannotAddReference));
    }

    const QString datasetName = QLatin1String(kReferencePrefix) + table;
    if (findDataSet(datasetName))
        throw Error(QStringLiteral("A component named %1 already exists").arg(datasetName));
    auto cache = std::make_unique<platform::Query>();
    cache->setObjectName(datasetName);
    cache->setSql(QStringLiteral("Select * from  ") + table);
    cache->setServer(m_current);
    cache->setReadOnly(false);
    cache->open();
    cache.release()->setParent(this);
}

void TDM::DeleteReference(const QString& table)
{
    SqlName(table);
    ARef->close();
    // Each step on its own: a table that is gone already must not keep its
    // REFS row and its links alive.
    ignoringErrors([&] { m_current->execute(QStringLiteral("DROP TABLE ") + table); });
    ignoringErrors([&] {
        SqlStatement s("UPDATE Conforms SET RefName='' WHERE ");
        linkedToReference(s, table);
        execSql(s.emptyLiteralsAs());
    });
    refreshConforms();
    ignoringErrors([&] {
        SqlStatement s("Delete from Refs WHERE ReferenceTable=");
        s.quoted(table);
        execSql(s);
    });
    // Lookup fields may still point at the dataset: it leaves the module's
    // names but lives as long as the module.
    if (DataSet* cache = findDataSet(QLatin1String(kReferencePrefix) + table))
        cache->setParent(m_detached);
    if (Refs->active())
        Refs->refresh();
}

bool TDM::RefExist(const QString& table)
{
    return IsSqlName(table) && opens(*this, QStringLiteral("Select * from ") + table +
                                                QStringLiteral(" where aCode=0"));
}

void TDM::OpenRefQuery()
{
    if (!Refs->active())
        return;
    ARef->close();
    ARef->setSql(
        ReplaceEmptyLiterals(QStringLiteral("Select * from ") +
                             Refs->fieldByName(QStringLiteral("REFERENCETABLE"))->asString()));
    ARef->open();
}

// --- equipment --------------------------------------------------------------------------

void TDM::CheckEquipmentSizes(const QString& description, const QString& fullPath,
                              const QString& fullDescription, const QString& code)
{
    const auto check = [](const QString& value, int size, const char* column) {
        if (value.size() > size)
            throw Error(QStringLiteral("%1 длиннее %2 символов (%3): «%4». Ничего не изменено.")
                            .arg(QLatin1String(column))
                            .arg(size)
                            .arg(value.size())
                            .arg(value));
    };
    check(fullPath, kEquipmentPathSize, "FULLPATH");
    check(description, kEquipmentNameSize, "DESCRIPTION");
    check(code, kEquipmentCodeSize, "CODE");
    check(fullDescription, kEquipmentFullDescriptionSize, "FULLDESCRIPTION");
}

void TDM::AddEquipment(const QString& description, const QString& fullPath,
                       const QString& fullDescription, const QString& code)
{
    CheckEquipmentSizes(description, fullPath, fullDescription, code);
    SqlStatement s("INSERT INTO Equipment (Description,FullPath,FullDescription,Code) VALUES (");
    s.quoted(description) << ", ";
    s.quoted(fullPath) << ", ";
    s.quoted(fullDescription) << ", ";
    s.quoted(code) << ") ";
    execSql(s.emptyLiteralsAs());
    // The cache follows only what the server accepted (and kept).
    if (m_equipmentBatch) {
        m_equipmentBatch->changes.push_back({{}, fullPath, fullDescription, description, code});
        return;
    }
    applyEquipmentChanges({{{}, fullPath, fullDescription, description, code}});
}

void TDM::UpdateEquipment(const QString& oldPath, const QString& newPath,
                          const QString& fullDescription, const QString& description,
                          const QString& code)
{
    CheckEquipmentSizes(description, newPath, fullDescription, code);
    SqlStatement s("UPDATE Equipment SET FullPath=");
    s.quoted(newPath) << ", FullDescription=";
    s.quoted(fullDescription) << ", Description=";
    s.quoted(description) << ", Code=";
    s.quoted(code) << " Where (fullpath =";
    s.quoted(oldPath) << ")";
    // A row renamed or deleted at another workstation since it was read: the
    // change reached nothing, and must not look done.
    if (execSql(s.emptyLiteralsAs(QStringLiteral("null"))) == 0)
        throw Error(QStringLiteral("Нет «%1» в EQUIPMENT: объект изменён или удалён на другом "
                                   "рабочем месте. Ничего не изменено; обновите дерево.")
                        .arg(oldPath));
    if (m_equipmentBatch) {
        m_equipmentBatch->changes.push_back({oldPath, newPath, fullDescription, description, code});
        return;
    }
    applyEquipmentChanges({{oldPath, newPath, fullDescription, description, code}});
}

void TDM::applyEquipmentChanges(const std::vector<EquipmentChange>& changes)
{
    DataSet* cache = findDataSet(QLatin1String(kEquipmentCache));
    if (!cache || !cache->active() || changes.empty())
        return;
    // The rows of the paths the changes update, found through the cache's
    // index of its paths; a path changed again later in the batch follows
    // its row.
    QHash<QString, int> rowOf;
    for (const EquipmentChange& c : changes)
        if (!c.oldPath.isEmpty())
            rowOf.insert(c.oldPath, -1);
    if (!rowOf.isEmpty()) {
        const int slot = cache->fieldByName(QStringLiteral("FULLPATH"))->slot();
        for (auto it = rowOf.begin(); it != rowOf.end(); ++it)
            it.value() = cache->rows().findFirst(slot, it.key());
    }
    const auto slotOf = [&](const char* name) {
        return size_t(cache->fieldByName(QLatin1String(name))->slot());
    };
    const size_t pathSlot = slotOf("FULLPATH"), descriptionSlot = slotOf("FULLDESCRIPTION"),
                 nameSlot = slotOf("DESCRIPTION"), codeSlot = slotOf("CODE");
    // Rows go in as stored, without the edit buffer and its conversions.
    const auto rowOfChange = [&](const EquipmentChange& c) {
        DataSet::Row row(size_t(cache->slotCount()));
        row[pathSlot] = nullWhenEmpty(c.newPath);
        row[descriptionSlot] = nullWhenEmpty(c.fullDescription);
        row[nameSlot] = nullWhenEmpty(c.description);
        row[codeSlot] = nullWhenEmpty(c.code);
        return row;
    };
    cache->disableControls();
    for (const EquipmentChange& c : changes) {
        if (c.oldPath.isEmpty()) {
            cache->appendRow(rowOfChange(c));
            continue;
        }
        const int row = rowOf.value(c.oldPath, -1);
        if (row < 0)
            continue;
        rowOf.remove(c.oldPath);
        rowOf.insert(c.newPath, row);
        cache->setRecNo(row);
        cache->restoreCurrentRow(rowOfChange(c));
    }
    cache->enableControls();
}

TDM::EquipmentTransaction::EquipmentTransaction(TDM& dm) : m_dm(dm), m_transaction(*dm.m_current)
{
    if (m_dm.m_equipmentBatch)
        throw Error(QStringLiteral("An equipment transaction is already open"));
    m_dm.m_equipmentBatch = new EquipmentBatch;
}

TDM::EquipmentTransaction::~EquipmentTransaction()
{
    delete m_dm.m_equipmentBatch;
    m_dm.m_equipmentBatch = nullptr;
}

void TDM::EquipmentTransaction::commit()
{
    std::unique_ptr<EquipmentBatch> batch(m_dm.m_equipmentBatch);
    m_dm.m_equipmentBatch = nullptr;
    batch->statements.clear();
    m_transaction.commit();
    m_dm.applyEquipmentChanges(batch->changes);
}

int TDM::DeleteEquipment(const QString& fullPath)
{
    if (fullPath.isEmpty())
        throw Error(QLatin1String(kEmptyEquipmentPath));
    requireWholePath(QStringLiteral("EQUIPMENT"), fullPath);
    SqlStatement s("DELETE FROM equipment WHERE ");
    s.startsWith(QStringLiteral("fullpath"), fullPath);
    const int deleted = execSql(s.emptyLiteralsAs());
    Query->close();
    if (deleted == 0)
        throw Error(QStringLiteral("Нет «%1» в EQUIPMENT: объект удалён на другом рабочем месте.")
                        .arg(fullPath));
    return deleted;
}

int TDM::EquipmentBranchSize(const QString& fullPath)
{
    if (!fullPath.endsWith(u'`'))
        return 0;
    SqlStatement s("SELECT count(*) AS C FROM equipment WHERE ");
    s.startsWith(QStringLiteral("fullpath"), fullPath);
    auto q = newQuery();
    q->setReadOnly(true);
    q->setSql(s);
    q->open();
    return int(q->fieldByName(QStringLiteral("C"))->asInteger());
}

} // namespace database
