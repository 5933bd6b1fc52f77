/*
 * Decides the main window's record commands without a window. It maps each command to a right
 * letter and a refusal text and asks CheckRight, and it compares the first path levels to decide
 * whether creating a record offers a copy. It also moves field values through a position-indexed
 * copy buffer, deletes a list of records by RECID and drives the creation of one new record. The
 * refusal overloads all end in the path-and-command one. TakeCopyBuffer fills the buffer that
 * CreateRecord later passes to ApplyCopyBuffer. DeleteRecords and CreateRecord both work on the
 * data module's GRQuery and move its current row.
 */
#include "RecordCommands.h"

#include "DMUnit.h"
#include "DataSet.h"
#include "Error.h"
#include "MagCommon.h"

namespace browse
{

namespace
{

// Maps a command to the one-letter right passed to CheckRight; the return after the switch catches
// a value outside the four enumerators and asks for the view right.
const char* RightLetter(RecordCommand command)
{
    switch (command) {
    case RecordCommand::View:
        return "r";
    case RecordCommand::Edit:
        return "w";
    case RecordCommand::Delete:
        return "d";
    case RecordCommand::Create:
        return "c";
    }
    return "r";
}

// Pairs case for case with RightLetter, so a refused Delete reports kNoDeleteRight; a value
// outside the enumerators falls back to the view text.
const char* RefusalText(RecordCommand command)
{
    switch (command) {
    case RecordCommand::View:
        return kNoViewRight;
    case RecordCommand::Edit:
        return kNoEditRight;
    case RecordCommand::Delete:
        return kNoDeleteRight;
    case RecordCommand::Create:
        return kNoCreateRight;
    }
    return kNoViewRight;
}

// Beyond platform::IsNullValue, only a QString of length zero counts as empty, so an empty text in
// a buffer slot never overwrites the target field.
bool IsEmptyValue(const QVariant& v)
{
    return platform::IsNullValue(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

QString RecordRightRefusal(const catalogue::Tree& journals, const QString& path,
                           RecordCommand command)
{
    // Asked with scope ALL from the first top-level node; any non-empty answer grants the right,
    // and an empty one yields the command's refusal text.
    const QString granted = catalogue::CheckRight(journals.first(), path, QStringLiteral("ALL"),
                                                  QLatin1String(RightLetter(command)));
    return granted.isEmpty() ? QString::fromUtf8(RefusalText(command)) : QString();
}

QString RecordRightRefusal(const catalogue::Tree& journals, const platform::DataSet& records,
                           RecordCommand command)
{
    // Without a FULLPATH field the right is asked for an empty path.
    const platform::Field* path = records.findField(QStringLiteral("FULLPATH"));
    return RecordRightRefusal(journals, path ? path->asString() : QString(), command);
}

QString RecordRightRefusal(const catalogue::Tree& journals, const QString& path,
                           database::TDM::RecordRight right)
{
    using Right = database::TDM::RecordRight;
    // Create maps to Create and Write to Edit; every other right value is asked as Delete.
    const RecordCommand command = right == Right::Create  ? RecordCommand::Create
                                  : right == Right::Write ? RecordCommand::Edit
                                                          : RecordCommand::Delete;
    return RecordRightRefusal(journals, path, command);
}

QString FirstLevel(const QString& path)
{
    // The backquote separates levels, and SkipEmptyParts makes "`A`B" and "A`B" both give "A"; a
    // path made only of separators gives an empty string.
    const QStringList levels = path.split(u'`', Qt::SkipEmptyParts);
    return levels.isEmpty() ? QString() : levels.first();
}

bool CopyOffered(const platform::DataSet& records, const QString& journalPath)
{
    // An inactive or empty dataset has no current row to copy from.
    if (!records.active() || records.isEmpty())
        return false;
    const platform::Field* path = records.findField(QStringLiteral("FULLPATH"));
    // Two empty first levels compare equal, so a row whose FULLPATH is empty matches an empty
    // journal path.
    return path && FirstLevel(path->asString()) == FirstLevel(journalPath);
}

std::vector<QVariant> TakeCopyBuffer(const platform::DataSet& records)
{
    // Pre-sized so that slot i keeps field position i; skipped fields and slots past fieldCount
    // stay default QVariants, and fields at position 101 and beyond are dropped.
    std::vector<QVariant> buffer(kCopyBufferSize);
    for (int i = 0; i < records.fieldCount() && i < kCopyBufferSize; ++i) {
        const platform::Field* f = records.field(i);
        // Calculated, lookup and read-only fields are left out, so ApplyCopyBuffer never writes
        // them back.
        if (f->kind() == platform::FieldKind::Calculated || f->isLookup() || f->readOnly())
            continue;
        buffer[size_t(i)] = f->value();
    }
    return buffer;
}

bool ApplyCopyBuffer(platform::DataSet& records, const std::vector<QVariant>& buffer)
{
    bool any = false;
    // The first pass only checks whether any slot from index 3 on has a value, so nothing is put
    // into edit state or posted when there is nothing to copy; slots 0 to 2 are never applied.
    for (int i = 3; i < records.fieldCount() && i < int(buffer.size()); ++i)
        any = any || !IsEmptyValue(buffer[size_t(i)]);
    if (!any)
        return false;
    // A dataset already out of Browse state, such as a freshly started record, is written as it
    // is; only Browse needs edit() first.
    if (records.state() == platform::DataSetState::Browse)
        records.edit();
    for (int i = 3; i < records.fieldCount() && i < int(buffer.size()); ++i)
        if (!IsEmptyValue(buffer[size_t(i)]))
            records.field(i)->setValue(buffer[size_t(i)]);
    records.post();
    return true;
}

void DeleteRecords(database::TDM& dm, const QList<int>& recIds)
{
    platform::DataSet& records = *dm.GRQuery;
    const platform::Field* path = records.fieldByName(QStringLiteral("FULLPATH"));
    // Every right is checked in a first pass before any deletion, so one refusal stops the whole
    // list with nothing deleted; without a RightRefusal callback no right is checked.
    if (dm.RightRefusal)
        for (int recId : recIds)
            if (records.locate(QStringLiteral("RECID"), recId)) {
                const QString refusal =
                    dm.RightRefusal(path->asString(), database::TDM::RecordRight::Delete);
                if (!refusal.isEmpty())
                    throw platform::Error(refusal);
            }
    QStringList failures;
    for (int recId : recIds) {
        // Ids no longer in GRQuery are skipped silently; locate also makes the found row current,
        // and that is the row UsrDelete acts on.
        if (!records.locate(QStringLiteral("RECID"), recId))
            continue;
        try {
            // A failed delete is recorded and the loop goes on, so one record that cannot be
            // deleted does not keep the rest.
            dm.UsrDelete();
        } catch (const std::exception& e) {
            failures.append(QStringLiteral("Запись %1 не удалена: %2")
                                .arg(recId)
                                .arg(platform::ErrorText(e).trimmed()));
        }
    }
    // All failures are raised together as one error, joined by CRLF, after every other record has
    // been tried.
    if (!failures.isEmpty())
        throw platform::Error(failures.join(QStringLiteral("\r\n")));
}

void CreateRecord(database::TDM& dm, const catalogue::CurrentJournalValues& journal,
                  const std::vector<QVariant>& copied, const std::function<void()>& bindList,
                  const std::function<void(platform::DataSet&)>& editRecord)
{
    // The check comes before the query is touched, so a refusal leaves GRQuery as it was.
    if (!catalogue::CreateAllowed(journal.node))
        throw platform::Error(QString::fromUtf8(kNoCreateRight));
    platform::DataSet& records = *dm.GRQuery;
    // The query is opened for the journal's full path and external table, so bindList binds to the
    // opened query before the insert starts.
    dm.OpenUserQuery(journal.FullPath, journal.ExtTable, {}, true, {}, {});
    if (bindList)
        bindList();
    dm.BeforeInsert(journal.FullPath);
    // Cleanup for both outcomes: it clears the pending flag, cancels any unposted edit and removes
    // a row left with a null RECID, which is a record that was not stored.
    const auto dropUnsaved = [&] {
        dm.NewRecordPending = false;
        const platform::Field* recId = records.findField(QStringLiteral("RECID"));
        if (records.state() != platform::DataSetState::Browse)
            records.cancel();
        if (recId && records.active() && !records.isEmpty() && recId->isNull())
            records.deleteRecord();
    };
    // editRecord runs after the copied values are applied; an exception from either still runs
    // dropUnsaved before it propagates.
    try {
        if (!copied.empty())
            ApplyCopyBuffer(records, copied);
        editRecord(records);
    } catch (...) {
        dropUnsaved();
        throw;
    }
    dropUnsaved();
}

} // namespace browse
