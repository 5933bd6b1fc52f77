#pragma once
// The template editor without windows: the templates stored for one journal,
// the check that places a fault, saving, removing, template files, the fields
// and functions a template may use, and the preview over the selected
// records. The editor window only translates events into these calls.

#include "ReportEngine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace database
{
class TDM;
}
namespace platform
{
class DataSet;
}

namespace reports
{

inline constexpr char kTemplateFileFilter[] = "Файл отчета (*.ldt)";
inline constexpr char kReportNamePrompt[] = "Название отчета";

// Where and why a template text is refused (CheckTemplate).
struct TemplateFault {
    int line = 0;   // from 1
    int column = 0; // from 1
    QString text;   // the whole message, place included
};
std::optional<TemplateFault> FindTemplateFault(const QByteArray& text);

// A field a template may read, in the order of its dataset.
struct TemplateField {
    QString dataSet; // ReportDataSet or HistoryDateSet
    QString name;
    QString caption; // the field's label, with what a lookup field shows
    // The text that reads it in a template: [ReportDataSet."NAME"].
    QString reference() const;
};
// The fields of the record dataset as it is open (the selected journal's
// columns and lookups) and of the history dataset.
std::vector<TemplateField> TemplateFields(const platform::DataSet& records,
                                          const platform::DataSet& history);

// A function of the editor's function list.
struct TemplateFunction {
    QString category;
    QString pattern; // the call as written, with its arguments named
    QString explanation;
};
// Every function a template may call, by category; the journal library's
// category "Для журналов" holds its two registered descriptions.
std::vector<TemplateFunction> TemplateFunctions();

// The editor's work on the templates of one journal.
class TemplateEditing
{
public:
    TemplateEditing(database::TDM& dm, QString journalPath);

    const QString& journalPath() const { return m_path; }
    // The templates stored for the journal itself, as the server lists them.
    QStringList names() const;
    QByteArray load(const QString& name) const;
    // Checks and stores the text under name (replacing what is stored so);
    // a fault raises TemplateError.
    void save(const QString& name, const QByteArray& text) const;
    // Raises when the journal has no template of that name.
    void remove(const QString& name) const;

    // Template files; both raise with the file's name when they fail.
    static QByteArray readFile(const QString& file);
    static void writeFile(const QString& file, const QByteArray& text);

    // The report the text gives over the selected records (with their
    // history); none when nothing is selected. Raises for a faulty template.
    std::optional<ReportDocument> preview(const QByteArray& text) const;

private:
    database::TDM& m_dm;
    QString m_path;
};

} // namespace reports
