// Saving and deleting journal records, their numbers and their history.
//
// One save or delete is one transaction. Numbers taken as MAX+1 (RECID, IDX)
// and automatic numbers (NEXTNUMS) are read and written while the transaction
// holds the numbering lock, so two workstations saving at once never get the
// same number; the primary keys of CORETABLE and HISTORY make any collision
// fail rather than store two rows with one number.

#include "DMUnit.h"
#include "DateFormats.h"
#include "DebugOutput.h"
#include "Error.h"
#include "Schema.h"

#include <QDateTime>
#include <cstdlib>

using namespace platform;

namespace database
{

namespace
{

// Saves, deletes and re-reads the current GRQuery record against CORETABLE, the journal's
// extension table and HISTORY, and keeps edit locks as HISTORY rows of kind HistoryLocked.
// UsrModify checks protected fields and rights, then opens a transaction. In it, a new record is
// inserted via UsrInsert, an existing one is checked against what was read and against this
// session's lock, fields are copied through UpdateTables, both rows are posted and a history row
// is written. Only after the commit is GRQuery posted. On any failure the typed edit buffer is
// restored. m_ownLocks maps a record id to the IDX of this session's lock row and is read by
// LockedByAnother, refuseStaleSave and ReleaseEditLock, and written by TakeEditLock.
const QStringList& coreFields()
{
    // The list is split once, on the first call; UpdateTables compares it with upper-cased field
    // names.
    static const QStringList fields = QString::fromLatin1(kCoreFieldList).split(u',');
    return fields;
}

// Fields of the record dataset that are never stored: lookup texts and the
// key, which the database gives.
bool isUnstoredField(const QString& name)
{
    // S_ and E_ are the prefixes MakeLookupField gives to reference and equipment lookup texts.
    return name.startsWith(QLatin1String("S_")) || name.startsWith(QLatin1String("E_")) ||
           name == QLatin1String("RECID") || name == QLatin1String("DESCRIPTION") ||
           name == QLatin1String("FULLDESCRIPTION");
}

// Posts a dataset; a failure is logged as prefix + its text and raised.
void postLogged(DataSet& dataSet, const QString& prefix)
{
    try {
        dataSet.post();
    } catch (const std::exception& e) {
        DebugLine(prefix + ErrorText(e));
        // A plain rethrow keeps the original exception type for the caller.
        throw;
    }
}

} // namespace

void TDM::lockForNumbering(const QString& table)
{
    // Only PostgreSQL gets an explicit table lock; EXCLUSIVE mode still lets other sessions read,
    // but holds back their writes until this transaction ends.
    if (m_current->dialect() == SqlDialect::PostgreSQL)
        m_current->execute(QStringLiteral("LOCK TABLE ") + table +
                           QStringLiteral(" IN EXCLUSIVE MODE"));
}

QString TDM::ExtTableOf(const QString& journalFullPath)
{
    auto q = newQuery();
    q->setReadOnly(true);
    SqlStatement s("select EXTTABLE from MAGS where FULLPATH=");
    s.quoted(TopLevelPath(journalFullPath));
    q->setSql(s);
    q->open();
    const QString ext =
        q->isEmpty() ? QString() : q->fieldByName(QStringLiteral("EXTTABLE"))->asString().trimmed();
    if (!ext.isEmpty())
        SqlName(ext);
    return ext;
}

TDM::StoredRows TDM::OpenStoredRows(qint64 recId, const QString& extTable, bool forWriting)
{
    // The extension query is opened only when a table is given, so callers test extension.active()
    // before using it.
    StoredRows rows{newQuery(), newQuery()};
    const QString id = QString::number(recId);
    rows.core->setReadOnly(!forWriting);
    rows.core->setSql(QStringLiteral("SELECT * FROM Coretable WHERE RecID=") + id);
    rows.core->open();
    if (!extTable.isEmpty()) {
        rows.extension->setReadOnly(!forWriting);
        rows.extension->setSql(QStringLiteral("SELECT * FROM ") + extTable +
                               QStringLiteral(" WHERE RECID=") + id);
        rows.extension->open();
    }
    return rows;
}

void TDM::BeforeInsert(const QString& journalFullPath)
{
    // Only a local row holding FULLPATH is posted; RECID stays null, which is how UsrModify later
    // recognises the record as new.
    NewRecordPending = true;
    GRQuery->append();
    GRQuery->fieldByName(QStringLiteral("FULLPATH"))->setValue(journalFullPath);
    GRQuery->post();
}

void TDM::refuseWithoutRight(const QString& fullPath, RecordRight right) const
{
    // Without a RightRefusal callback no right is checked; a non-empty refusal text is thrown as
    // an Error.
    if (!RightRefusal)
        return;
    const QString refusal = RightRefusal(fullPath, right);
    if (!refusal.isEmpty())
        throw Error(refusal);
}

void TDM::refuseUnsoundWrite() const
{
    QStringList changed;
    // Every changed protected field is collected, so one message names all of them.
    for (const char* name : {"RECID", "FULLPATH", "DATECREATE"}) {
        const Field* f = GRQuery->findField(QString::fromLatin1(name));
        if (f && !SameValue(f->oldValue(), f->value()))
            changed.append(QString::fromLatin1(name));
    }
    if (!changed.isEmpty())
        throw Error(QStringLiteral("Поля RECID, FULLPATH и DATECREATE заполняет программа, "
                                   "их нельзя изменить (изменено: %1). Запись не сохранена.")
                        .arg(changed.join(QStringLiteral(", "))));
    const QString path = GRQuery->fieldByName(QStringLiteral("FULLPATH"))->asString();
    // A null RECID means the Create right is checked instead of Write.
    const bool isNew = GRQuery->fieldByName(QStringLiteral("RECID"))->isNull();
    refuseWithoutRight(path, isNew ? RecordRight::Create : RecordRight::Write);
}

bool TDM::storedAsRead(int recId, const DataSet& records)
{
    auto q = newQuery();
    q->setReadOnly(true);
    q->setSql(QStringLiteral("select FULLPATH, DATECREATE from CORETABLE where RECID=") +
              QString::number(recId));
    q->open();
    return SameRecord(*q, records);
}

// Compares with the values as read (oldValue), not as edited. An empty stored set means the row is
// gone and gives false.
bool TDM::SameRecord(const DataSet& stored, const DataSet& records)
{
    if (stored.isEmpty())
        return false;
    const Field* path = records.fieldByName(QStringLiteral("FULLPATH"));
    const Field* created = records.fieldByName(QStringLiteral("DATECREATE"));
    if (stored.fieldByName(QStringLiteral("FULLPATH"))->asString() != path->oldValue().toString())
        return false;
    // Within a second: a driver may keep fewer digits of the moment than were written.
    const QVariant moment = stored.fieldByName(QStringLiteral("DATECREATE"))->value();
    const QVariant read = ConvertForField(created->oldValue(), created->def());
    if (IsNullValue(moment) || IsNullValue(read))
        return IsNullValue(moment) == IsNullValue(read);
    return std::abs(moment.toDateTime().msecsTo(read.toDateTime())) < 1000;
}

void TDM::refuseStaleSave(int recId, const DataSet& core)
{
    if (!SameRecord(core, *GRQuery))
        throw Error(QString::fromUtf8(kRecordDeleted));
    // A record this session holds no lock on skips the lock check.
    const auto own = m_ownLocks.find(recId);
    if (own == m_ownLocks.end())
        return;
    auto q = newQuery();
    q->setReadOnly(true);
    q->setSql(QStringLiteral("select IDX from HISTORY where IDX=") + QString::number(own->second) +
              QStringLiteral(" and RECID=") + QString::number(recId) +
              QStringLiteral(" and KIND=") + QString::number(HistoryLocked));
    q->open();
    // The lock row this session inserted has been deleted, e.g. by RemoveEditLocks.
    if (q->isEmpty())
        throw Error(QString::fromUtf8(kLockRemoved));
}

void TDM::UsrModify()
{
    if (!GRQuery->active() || GRQuery->state() == DataSetState::Browse)
        return;
    // Nothing changed: the row already is what the server holds.
    if (!GRQuery->modified()) {
        GRQuery->cancel();
        return;
    }
    refuseUnsoundWrite();
    // What the user typed, put back whatever happens to the save.
    const DataSet::Row typed = GRQuery->editBuffer();
    Field* state = GRQuery->fieldByName(QStringLiteral("STATE"));
    // Compared before the null state is replaced by 0, so that replacement alone does not count as
    // a state change.
    const bool stateChanged = !SameValue(state->oldValue(), state->value());
    const Field* fullPath = GRQuery->fieldByName(QStringLiteral("FULLPATH"));
    // A row without FULLPATH is only posted locally; nothing is written to the database.
    if (fullPath->isNull()) {
        if (state->isNull())
            state->setProgramValue(0);
        GRQuery->post();
        return;
    }

    // A row without a number is the new record, whatever became of an
    // earlier new record that was never saved.
    const bool isNew = GRQuery->fieldByName(QStringLiteral("RECID"))->isNull();
    try {
        if (state->isNull())
            state->setProgramValue(0);
        const QString ext = ExtTableOf(fullPath->asString());
        Transaction transaction(*m_current);
        // The HISTORY lock is taken before any check, as in TakeEditLock, RemoveEditLocks and
        // UsrDelete, so lock rows cannot change between the checks and the history insert.
        lockForNumbering(QStringLiteral("HISTORY"));
        if (isNew)
            UsrInsert(ext);
        const qint64 recId = GRQuery->fieldByName(QStringLiteral("RECID"))->asInteger();
        StoredRows rows = OpenStoredRows(recId, ext, true);
        platform::Query& core = *rows.core;
        platform::Query& extension = *rows.extension;
        // A new record skips the stale check because UsrInsert has just inserted its row.
        if (!isNew)
            refuseStaleSave(int(recId), core);
        core.edit();
        if (extension.active()) {
            // A journal with an extension table whose record lacks a row there gets one before
            // editing.
            if (extension.isEmpty()) {
                extension.append();
                extension.fieldByName(QStringLiteral("RECID"))->setValue(recId);
                extension.post();
            }
            extension.edit();
        }

        // A field UpdateTables cannot copy is logged and left unsaved; the save goes on.
        UpdateTables(core, extension, *GRQuery);
        postLogged(core, QStringLiteral("CORETABLE: "));
        if (extension.active())
            postLogged(extension, ext + QStringLiteral(": "));
        try {
            if (isNew) {
                InsertHistory(int(recId), HistoryCreated, QString());
            } else {
                // A state code without a text in the reference gives an empty comment.
                const Field* stateText = GRQuery->findField(QStringLiteral("S_STATE"));
                // The history comment carries the S_STATE text only when the state changed and a
                // lookup field exists.
                InsertHistory(int(recId), HistoryChanged,
                              stateChanged && stateText ? stateText->asString() : QString());
            }
        } catch (const std::exception& e) {
            DebugLine(QStringLiteral("HISTORY: ") + ErrorText(e));
            throw;
        }
        // GRQuery is posted only after the commit, so the row leaves edit state only once it is
        // stored.
        transaction.commit();
    } catch (...) {
        // Nothing was stored: the row keeps what was typed, without the
        // failed save's numbers, and stays open for editing.
        GRQuery->setEditBuffer(typed);
        throw;
    }
    GRQuery->post();
    NewRecordPending = false;
}

void TDM::UsrInsert(const QString& extTable)
{
    const QString path = GRQuery->fieldByName(QStringLiteral("FULLPATH"))->asString();
    // CORETABLE is locked before its maximum is read, so the number is taken and inserted under
    // the same lock.
    lockForNumbering(QStringLiteral("CORETABLE"));
    const int recId = MaxID(QStringLiteral("Coretable"), QStringLiteral("RecID"));
    SqlStatement insert("INSERT INTO CoreTable (RecID,FullPath) VALUES (");
    insert.number(recId) << ",";
    insert.quoted(path) << ")";
    execSql(insert.emptyLiteralsAs());
    if (!extTable.isEmpty())
        execSql(ReplaceEmptyLiterals(QStringLiteral("INSERT INTO ") + extTable +
                                     QStringLiteral(" (RecID) VALUES (") + QString::number(recId) +
                                     u')'));

    // The numbers stay in the edit buffer until the save is committed; they
    // are the program's, whatever the user may type.
    GRQuery->fieldByName(QStringLiteral("RECID"))->setProgramValue(recId);
    GRQuery->fieldByName(QStringLiteral("DATECREATE"))
        ->setProgramValue(QDateTime::currentDateTime());

    const QString root = TopLevelPath(path);
    auto numbers = newQuery();
    numbers->setReadOnly(true);
    SqlStatement select("select * from NEXTNUMS where FULLPATH=");
    // The loop below also skips values of 0 or less.
    select.quoted(root) << " and NEXTNUM>0";
    numbers->setSql(select);
    numbers->open();
    const Field* fieldName = numbers->fieldByName(QStringLiteral("FIELDNAME"));
    const Field* nextNum = numbers->fieldByName(QStringLiteral("NEXTNUM"));
    for (numbers->first(); !numbers->eof(); numbers->next()) {
        const qint64 n = nextNum->asInteger();
        if (n <= 0)
            continue;
        // Example: NEXTNUM 41 puts 41 into the named field and stores 42 for the next record.
        GRQuery->fieldByName(fieldName->asString())->setProgramValue(n);
        SetNextNum(root, fieldName->asString(), n + 1);
    }
}

void TDM::SetNextNum(const QString& rootPath, const QString& fieldName, qint64 value)
{
    SqlStatement s("update NEXTNUMS set NEXTNUM=");
    s.number(value) << " where FullPath=";
    s.quoted(rootPath) << " and FieldName=";
    s.quoted(fieldName);
    // Uses Query1 and runs inside the caller's transaction, so the number is kept only if the save
    // commits.
    Query1->setSql(s.emptyLiteralsAs());
    Query1->execSql();
}

void TDM::UpdateTables(DataSet& core, DataSet& ext, DataSet& source)
{
    DebugLine(QStringLiteral("UpdateTables start"));
    for (int i = 0; i < source.fieldCount(); ++i) {
        const Field* f = source.field(i);
        const QString& name = f->name();
        if (isUnstoredField(name))
            continue;
        try {
            // Names in the core list go to CORETABLE; all others go to the extension row.
            if (coreFields().contains(name.toUpper())) {
                core.fieldByName(name)->setValue(f->value());
                DebugLine(QStringLiteral("CORE: ") + name);
            } else {
                ext.fieldByName(name)->setValue(f->value());
                DebugLine(QStringLiteral("ADDON: ") + name);
            }
        } catch (const std::exception& e) {
            // A field present in neither table, or any other failure, is logged and the copy
            // continues with the next field.
            DebugLine(QStringLiteral("ERR: ") + ErrorText(e));
        }
    }
    DebugLine(QStringLiteral("UpdateTables end"));
}

// Opens its own transaction and HISTORY lock; the returned IDX is what TakeEditLock keeps as the
// lock's id.
int TDM::InsertHistory(int recId, int kind, const QString& comment)
{
    Transaction transaction(*m_current);
    lockForNumbering(QStringLiteral("HISTORY"));
    const int idx = MaxID(QStringLiteral("History"), QStringLiteral("idx"));
    auto q = newQuery();
    q->setAutoCalcFields(false);
    // Idx=0 opens an empty set, used only for its structure to append into.
    q->setSql(QStringLiteral("select * from History where Idx=0"));
    q->open();
    q->append();
    q->fieldByName(QStringLiteral("RECID"))->setValue(recId);
    q->fieldByName(QStringLiteral("IDX"))->setValue(idx);
    q->fieldByName(QStringLiteral("KIND"))->setValue(kind);
    q->fieldByName(QStringLiteral("DATECREATE"))->setValue(QDateTime::currentDateTime());
    // An empty comment is stored as NULL, as every empty value.
    q->fieldByName(QStringLiteral("COMMENT"))
        ->setValue(comment.isEmpty() ? QVariant() : QVariant(comment));
    // UID is the logged-on user's.
    q->fieldByName(QStringLiteral("UID"))->setValue(LogOn().CurrentUID);
    q->post();
    transaction.commit();
    return idx;
}

QString LockedRecordMessage(const EditLock& holder)
{
    return QStringLiteral("Запись открыта на редактирование другим пользователем\r\n"
                          "Пользователь: ") +
           holder.fio + QStringLiteral("\r\nДата/время: ") + DateTimeText(holder.since) +
           QStringLiteral("\r\n");
}

// Reports the first lock row by IDX, skipping the row whose IDX is exceptIdx.
bool TDM::findEditLock(int recId, EditLock& holder, int exceptIdx)
{
    // A lock of a user no longer in PERSONS locks all the same.
    auto q = newQuery();
    q->setReadOnly(true);
    q->setSql(QStringLiteral("select HISTORY.UID, FIO, HISTORY.DATECREATE from HISTORY LEFT JOIN "
                             "PERSONS ON HISTORY.UID = PERSONS.UID\nwhere RecID=") +
              QString::number(recId) + QStringLiteral("\nand Kind=") +
              QString::number(HistoryLocked) + QStringLiteral("\nand IDX<>") +
              QString::number(exceptIdx) + QStringLiteral("\norder by IDX"));
    q->open();
    if (q->isEmpty())
        return false;
    holder.recId = recId;
    holder.uid = int(q->fieldByName(QStringLiteral("UID"))->asInteger());
    holder.fio = q->fieldByName(QStringLiteral("FIO"))->asString().trimmed();
    // A blank FIO, e.g. a user missing from PERSONS, is replaced by a text holding the UID.
    if (holder.fio.isEmpty())
        holder.fio = QStringLiteral("№ %1 (нет в списке пользователей)").arg(holder.uid);
    holder.since = q->fieldByName(QStringLiteral("DATECREATE"))->asDateTime();
    return true;
}

bool TDM::LockedByAnother(int recId, EditLock& holder)
{
    const auto own = m_ownLocks.find(recId);
    // This session's own lock row is excluded so it is not reported as another user's; without
    // one, 0 is passed.
    return findEditLock(recId, holder, own == m_ownLocks.end() ? 0 : own->second);
}

// The check and the insert share one transaction under the HISTORY lock; on refusal holder
// describes the existing lock and false is returned.
bool TDM::TakeEditLock(int recId, EditLock& holder)
{
    Transaction transaction(*m_current);
    lockForNumbering(QStringLiteral("HISTORY"));
    if (findEditLock(recId, holder))
        return false;
    const int idx = InsertHistory(recId, HistoryLocked, QString());
    transaction.commit();
    // The map is updated only after the commit succeeds.
    m_ownLocks[recId] = idx;
    return true;
}

void TDM::ReleaseEditLock(int recId)
{
    const auto own = m_ownLocks.find(recId);
    if (own == m_ownLocks.end())
        return;
    const int idx = own->second;
    // Only this session's own lock row is deleted; other lock rows on the record stay.
    m_ownLocks.erase(own);
    m_current->execute(QStringLiteral("DELETE FROM HISTORY\nwhere RecID=") +
                       QString::number(recId) + QStringLiteral("\nand Kind=") +
                       QString::number(HistoryLocked) + QStringLiteral("\nand IDX=") +
                       QString::number(idx));
}

QList<EditLock> TDM::RemoveEditLocks(int recId)
{
    Transaction transaction(*m_current);
    lockForNumbering(QStringLiteral("HISTORY"));
    QList<EditLock> removed;
    // The lock descriptions are collected before the delete, so callers can tell whose locks were
    // removed.
    for (const EditLock& lock : EditLocks())
        if (lock.recId == recId)
            removed.append(lock);
    // All lock rows go, this session's included, while m_ownLocks is left as it is; a later save
    // then fails in refuseStaleSave.
    m_current->execute(QStringLiteral("DELETE FROM HISTORY\nwhere RecID=") +
                       QString::number(recId) + QStringLiteral("\nand Kind=") +
                       QString::number(HistoryLocked));
    transaction.commit();
    return removed;
}

QList<EditLock> TDM::EditLocks()
{
    auto q = newQuery();
    q->setReadOnly(true);
    // FIO may be empty for a UID missing from PERSONS; unlike findEditLock, no placeholder text is
    // put in.
    q->setSql(QStringLiteral("select HISTORY.RECID, HISTORY.UID, PERSONS.FIO, HISTORY.DATECREATE "
                             "from HISTORY LEFT JOIN PERSONS ON HISTORY.UID=PERSONS.UID "
                             "where HISTORY.KIND=") +
              QString::number(HistoryLocked) +
              QStringLiteral(" order by HISTORY.RECID, HISTORY.IDX"));
    q->open();
    QList<EditLock> locks;
    for (q->first(); !q->eof(); q->next())
        locks.append({int(q->fieldByName(QStringLiteral("RECID"))->asInteger()),
                      int(q->fieldByName(QStringLiteral("UID"))->asInteger()),
                      q->fieldByName(QStringLiteral("FIO"))->asString(),
                      q->fieldByName(QStringLiteral("DATECREATE"))->asDateTime()});
    return locks;
}

bool TDM::RereadRecord(DataSet& records)
{
    const Field* recIdField = records.fieldByName(QStringLiteral("RECID"));
    // An unsaved row has nothing to re-read and counts as success.
    if (recIdField->isNull())
        return true;
    const StoredRows rows = OpenStoredRows(
        recIdField->asInteger(),
        ExtTableOf(records.fieldByName(QStringLiteral("FULLPATH"))->asString()), false);
    // False when the stored row is gone or its FULLPATH or DATECREATE differ from what was read.
    if (!SameRecord(*rows.core, records))
        return false;
    DataSet::Row row = records.currentRow();
    for (int i = 0; i < records.fieldCount(); ++i) {
        const Field* f = records.field(i);
        // Lookup and calculated fields, fields without a slot, and RECID keep their current
        // values.
        if (f->kind() != FieldKind::Data || f->slot() < 0 || f->name() == QLatin1String("RECID"))
            continue;
        const Field* source = rows.core->findField(f->name());
        // The core table is searched first, so a name found in both tables takes the core value.
        if (!source && rows.extension->active())
            source = rows.extension->findField(f->name());
        if (source)
            row[size_t(f->slot())] =
                source->isNull() ? QVariant() : ConvertForField(source->value(), f->def());
    }
    records.restoreCurrentRow(std::move(row));
    return true;
}

void TDM::UsrDelete()
{
    const Field* recIdField = GRQuery->fieldByName(QStringLiteral("RECID"));
    // A row never saved is only removed from the dataset.
    if (!recIdField->isNull()) {
        const int recId = int(recIdField->asInteger());
        const QString id = QString::number(recId);
        const QString path = GRQuery->fieldByName(QStringLiteral("FULLPATH"))->asString();
        refuseWithoutRight(path, RecordRight::Delete);
        const QString ext = ExtTableOf(path);
        Transaction transaction(*m_current);
        lockForNumbering(QStringLiteral("HISTORY"));
        EditLock holder;
        // Called without an excepted IDX, so this session's own lock row also blocks the delete.
        if (findEditLock(recId, holder))
            throw Error(LockedRecordMessage(holder));
        // When the stored row no longer matches, nothing is deleted, yet the transaction commits
        // and the row still leaves the dataset.
        if (storedAsRead(recId, *GRQuery)) {
            m_current->execute(QStringLiteral("DELETE FROM  CoreTable WHERE RecID=") + id);
            if (!ext.isEmpty())
                m_current->execute(QStringLiteral("DELETE FROM ") + ext +
                                   QStringLiteral(" WHERE RecID=") + id);
            // All history of the record goes too, lock rows included.
            m_current->execute(QStringLiteral("DELETE FROM  History WHERE RecID=") + id);
        }
        transaction.commit();
    }
    GRQuery->deleteRecord();
}

bool TDM::RecSigned(int recId)
{
    Query->close();
    Query->setSql(QStringLiteral("Select IDX from HISTORY where KIND=100 and RecID=") +
                  QString::number(recId));
    Query->open();
    // True when any HISTORY row of kind 100 exists for the record; Query is closed afterwards.
    const bool signedRecord = !Query->isEmpty();
    Query->close();
    return signedRecord;
}

bool TDM::RecExists(int recId, QString& fullDescription, QString& comment)
{
    Query->close();
    // The join with MAGS on FULLPATH means a record whose path has no MAGS row reports false; the
    // outputs are written only when a row is found.
    Query->setSql(
        QStringLiteral(
            "Select RecID, FULLDESCRIPTION, COMMENT from CORETABLE,MAGS\r\nwhere RecID=") +
        QString::number(recId) + QStringLiteral("\r\nand CORETABLE.FULLPATH = MAGS.FULLPATH"));
    Query->open();
    const bool exists = !Query->isEmpty();
    if (exists) {
        fullDescription = Query->fieldByName(QStringLiteral("FULLDESCRIPTION"))->asString();
        comment = Query->fieldByName(QStringLiteral("COMMENT"))->asString();
    }
    Query->close();
    return exists;
}

} // namespace database
