#include "ReportTemplates.h"

#include "DMUnit.h"
#include "MagCommon.h"
#include "ReportTemplate.h"
#include "TDBStream.h"

namespace reports
{

TemplateChoice TemplatesForJournal(database::TDM& dm, const QString& journalPath)
{
    for (QString path = journalPath; !path.isEmpty(); path = catalogue::ParentPath(path)) {
        dm.OpenUFormQuery(path, database::ReportTemplate);
        QStringList names;
        const platform::Field* name = dm.Query->fieldByName(QStringLiteral("FORMNAME"));
        for (dm.Query->first(); !dm.Query->eof(); dm.Query->next())
            names.append(name->asString());
        dm.Query->close();
        if (!names.isEmpty())
            return {path, names};
    }
    return {};
}

QByteArray LoadTemplate(database::TDM& dm, const QString& path, const QString& name)
{
    database::TDBStream stream(dm);
    stream.LoadFromDB(path, name, database::ReportTemplate);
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
    (void)ParseTemplate(text);
    database::TDBStream stream(dm);
    stream.bytes() = text;
    stream.SaveToDB(path, name, database::ReportTemplate);
}

} // namespace reports
