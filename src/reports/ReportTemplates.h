#pragma once
// The stored report templates (USERFORMS kind 3) as the print command finds
// them: those of the selected journal, else those of its nearest ancestor
// that has any.

#include <QString>
#include <QStringList>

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

// The templates offered for journal path.
TemplateChoice TemplatesForJournal(database::TDM& dm, const QString& journalPath);

// A template's text as stored; raises when there is none.
QByteArray LoadTemplate(database::TDM& dm, const QString& path, const QString& name);
// Stores a template after checking that it parses (TemplateError otherwise);
// an earlier version of the same path and name is replaced in one
// transaction.
void StoreTemplate(database::TDM& dm, const QString& path, const QString& name,
                   const QByteArray& text);

} // namespace reports
