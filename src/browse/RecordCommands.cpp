#include "RecordCommands.h"

#include "DMUnit.h"
#include "DataSet.h"
#include "MagCommon.h"

namespace browse
{

namespace
{

const char* RightLetter(RecordCommand command)
{
    switch (command) {
    case RecordCommand::View:
        return "r";
    case RecordCommand::Edit:
        return "w";
    case RecordCommand::Delete:
        return "d";
    }
    return "r";
}

const char* RefusalText(RecordCommand command)
{
    switch (command) {
    case RecordCommand::View:
        return kNoViewRight;
    case RecordCommand::Edit:
        return kNoEditRight;
    case RecordCommand::Delete:
        return kNoDeleteRight;
    }
    return kNoViewRight;
}

bool IsEmptyValue(const QVariant& v)
{
    return platform::IsNullValue(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

QString RecordRightRefusal(const catalogue::Tree& journals, const platform::DataSet& records,
                           RecordCommand command)
{
    const platform::Field* path = records.findField(QStringLiteral("FULLPATH"));
    const QString fullPath = path ? path->asString() : QString();
    const QString granted = catalogue::CheckRight(journals.first(), fullPath, QStringLiteral("ALL"),
                                                  QLatin1String(RightLetter(command)));
    return granted.isEmpty() ? QString::fromUtf8(RefusalText(command)) : QString();
}

QString FirstLevel(const QString& path)
{
    const QStringList levels = path.split(u'`', Qt::SkipEmptyParts);
    return levels.isEmpty() ? QString() : levels.first();
}

bool CopyOffered(const platform::DataSet& records, const QString& journalPath)
{
    if (!records.active() || records.isEmpty())
        return false;
    const platform::Field* path = records.findField(QStringLiteral("FULLPATH"));
    return path && FirstLevel(path->asString()) == FirstLevel(journalPath);
}

std::vector<QVariant> TakeCopyBuffer(const platform::DataSet& records)
{
    std::vector<QVariant> buffer(kCopyBufferSize);
    for (int i = 0; i < records.fieldCount() && i < kCopyBufferSize; ++i) {
        const platform::Field* f = records.field(i);
        if (f->kind() == platform::FieldKind::Calculated || f->isLookup() || f->readOnly())
            continue;
        buffer[size_t(i)] = f->value();
    }
    return buffer;
}

bool ApplyCopyBuffer(platform::DataSet& records, const std::vector<QVariant>& buffer)
{
    bool any = false;
    for (int i = 3; i < records.fieldCount() && i < int(buffer.size()); ++i)
        any = any || !IsEmptyValue(buffer[size_t(i)]);
    if (!any)
        return false;
    if (records.state() == platform::DataSetState::Browse)
        records.edit();
    for (int i = 3; i < records.fieldCount() && i < int(buffer.size()); ++i)
        if (!IsEmptyValue(buffer[size_t(i)]))
            records.field(i)->setValue(buffer[size_t(i)]);
    records.post();
    return true;
}

void DeleteRecords(database::TDM& dm, platform::DataSet& records, const QList<int>& recIds)
{
    for (int recId : recIds)
        if (records.locate(QStringLiteral("RECID"), recId))
            dm.UsrDelete();
}

} // namespace browse
