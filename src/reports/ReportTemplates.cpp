/*
 * Finds, loads, stores and deletes report templates kept among the data module's stored forms, and
 * runs the print command over the selected records. The lookup walks from the journal path up
 * through its ancestors and stops at the first path that has at least one template. ChooseTemplate
 * takes a single name as it is, or asks the caller to choose, then loads the bytes and parses
 * them. BuildOverRecords hands the record and history datasets to BuildReport, then reopens the
 * history afterwards.
 */
#include "ReportTemplates.h"

#include "DMUnit.h"
#include "MagCommon.h"
#include "Messages.h"
#include "ReportTemplate.h"
#include "TDBStream.h"

namespace reports
{

QStringList StoredTemplates(database::TDM& dm, const QString& path)
{
    // dm.Query is the data module's own query. It is reused here and closed before returning.
    dm.OpenUFormQuery(path, database::ReportTemplate);
    QStringList names;
    // The field is looked up once and then read on each row.
    const platform::Field* name = dm.Query->fieldByName(QStringLiteral("FORMNAME"));
    for (dm.Query->first(); !dm.Query->eof(); dm.Query->next())
        names.append(name->asString());
    dm.Query->close();
    return names;
}

TemplateChoice TemplatesForJournal(database::TDM& dm, const QString& journalPath)
{
    // The loop ends when ParentPath yields an empty path. If no path on the way had templates, the
    // result is an empty choice: an empty path and no names.
    for (QString path = journalPath; !path.isEmpty(); path = catalogue::ParentPath(path)) {
        const QStringList names = StoredTemplates(dm, path);
        if (!names.isEmpty())
            return {path, names};
    }
    return {};
}

QByteArray LoadTemplate(database::TDM& dm, const QString& path, const QString& name)
{
    database::TDBStream stream(dm);
    stream.LoadFromDB(path, name, database::ReportTemplate);
    // A stream of zero bytes counts as no stored template.
    if (stream.size() == 0)
        throw platform::Error(
            QStringLiteral("Нет шаблона отчёта «%1» у журнала %2").arg(name, path));
    return stream.bytes();
}

void StoreTemplate(database::TDM& dm, const QString& path, const QString& name,
                   const QByteArray& text)
{
    // An empty stream would delete the stored template instead.
    if (text.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("Пустой шаблон отчёта не сохраняется"));
    (void)CheckTemplate(text);
    database::TDBStream stream(dm);
    stream.bytes() = text;
    stream.SaveToDB(path, name, database::ReportTemplate);
}

void DeleteTemplate(database::TDM& dm, const QString& path, const QString& name)
{
    (void)LoadTemplate(dm, path, name); // raises when there is nothing to remove
    database::TDBStream stream(dm);     // an empty stream deletes the object
    stream.SaveToDB(path, name, database::ReportTemplate);
}

ReportSources RecordReportSources(database::TDM& dm)
{
    ReportSources sources;
    sources.records = dm.GRQuery;
    sources.history = dm.HistoryQ;
    // The lambda captures dm by reference, so the sources are usable only while dm lives. It
    // reopens HistoryQ for the current RECID, or for -1 when there is no RECID field or its value
    // is null.
    sources.openHistory = [&dm] {
        dm.HistoryQ->close();
        const platform::Field* recId = dm.GRQuery->findField(QStringLiteral("RECID"));
        dm.HistoryQ->setParam(QStringLiteral("RecID"),
                              recId && !recId->isNull() ? recId->asInteger() : -1);
        dm.HistoryQ->open();
    };
    return sources;
}

std::shared_ptr<const ReportTemplate>
ChooseTemplate(database::TDM& dm, const QString& journalPath,
               const std::function<QString(const QStringList& names)>& choose)
{
    const TemplateChoice choice = TemplatesForJournal(dm, journalPath);
    if (choice.names.isEmpty()) {
        platform::ShowError(QString::fromUtf8(kNoTemplates));
        return nullptr;
    }
    // With one name no list is shown. With several, choose decides, and an empty answer cancels.
    const QString name = choice.names.size() == 1 ? choice.names.first() : choose(choice.names);
    if (name.isEmpty())
        return nullptr;
    // LoadTemplate raises on an empty stream and ParseTemplate on a text that does not parse; both
    // faults reach the caller.
    return std::make_shared<ReportTemplate>(ParseTemplate(LoadTemplate(dm, choice.path, name)));
}

std::optional<ReportDocument>
RunPrintCommand(database::TDM& dm, const QString& journalPath,
                const std::function<QString(const QStringList& names)>& choose,
                const BuildProgress& progress)
{
    // Checked before the choice, so no template list appears when there is nothing to print.
    if (!dm.GRQuery->active() || dm.GRQuery->isEmpty())
        return std::nullopt;
    auto layout = ChooseTemplate(dm, journalPath, choose);
    if (!layout)
        return std::nullopt;
    return BuildOverRecords(dm, std::move(layout), progress);
}

std::optional<ReportDocument> BuildOverRecords(database::TDM& dm,
                                               std::shared_ptr<const ReportTemplate> layout,
                                               const BuildProgress& progress)
{
    // Repeated here because BuildOverRecords is also called directly, by the preview's template
    // builder, without RunPrintCommand.
    if (!dm.GRQuery->active() || dm.GRQuery->isEmpty())
        return std::nullopt;
    const ReportSources sources = RecordReportSources(dm);
    // The document is none when the progress callback cancels the build.
    auto document = BuildReport(std::move(layout), sources, progress);
    // The history follows the record under the cursor again.
    sources.openHistory();
    return document;
}

} // namespace reports
