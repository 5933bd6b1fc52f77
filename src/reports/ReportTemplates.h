#pragma once
// The stored report templates (USERFORMS kind 3) as the print command finds
// them: those of the selected journal, else those of its nearest ancestor
// that has any.

#include "ReportEngine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace database
{
class TDM;
}

namespace reports
{

inline constexpr char kNoTemplates[] = "Не найдены формы отчётов для этой записи";

struct TemplateChoice {
    QString path;      // the journal whose templates they are; empty: none found
    QStringList names; // in the order the server lists them
};

// The templates stored for the journal path itself, in the order the server
// lists them.
QStringList StoredTemplates(database::TDM& dm, const QString& path);
// The templates offered for journal path.
TemplateChoice TemplatesForJournal(database::TDM& dm, const QString& journalPath);

// A template's text as stored; raises when there is none.
QByteArray LoadTemplate(database::TDM& dm, const QString& path, const QString& name);
// Stores a template after checking that it parses (TemplateError otherwise);
// an earlier version of the same path and name is replaced in one
// transaction.
void StoreTemplate(database::TDM& dm, const QString& path, const QString& name,
                   const QByteArray& text);
// Removes the template stored for path under name; raises when there is none.
void DeleteTemplate(database::TDM& dm, const QString& path, const QString& name);

// The data module's record dataset with the history of each record
// (HistoryQ), as the report host offers them.
ReportSources RecordReportSources(database::TDM& dm);

// The template the print command prints with: the templates of journalPath
// or of its nearest ancestor; one is taken as it is, from several choose
// picks (an empty name cancels, silently). No template on the whole way up:
// the error box "Не найдены формы отчётов для этой записи". None when
// nothing is to be printed; a template that does not parse raises.
std::shared_ptr<const ReportTemplate>
ChooseTemplate(database::TDM& dm, const QString& journalPath,
               const std::function<QString(const QStringList& names)>& choose);

// The data module's records (when any are selected) built with layout; the
// history follows the record under the cursor again afterwards. None when
// nothing is selected or the build was cancelled; a build fault raises.
std::optional<ReportDocument> BuildOverRecords(database::TDM& dm,
                                               std::shared_ptr<const ReportTemplate> layout,
                                               const BuildProgress& progress = {});

// The print command without windows: nothing without records; the template
// ChooseTemplate gives, built over the records. None when nothing is to be
// shown; a template that does not parse or build raises.
std::optional<ReportDocument>
RunPrintCommand(database::TDM& dm, const QString& journalPath,
                const std::function<QString(const QStringList& names)>& choose,
                const BuildProgress& progress = {});

} // namespace reports
