/*
 * Gives the template editor the work it does without windows: turning the template check's
 * exception into a placed fault, listing the fields and functions a template may use, and the
 * per-journal store, file and preview calls. TemplateEditing keeps the data module and the journal
 * path and passes both unchanged to the storage functions and to the build over the records. The
 * file helpers are static and raise platform::Error naming the file. Fields come from the two open
 * datasets; functions come from the journal library followed by a fixed list.
 */
#include "TemplateEditing.h"

#include "DMUnit.h"
#include "DataSet.h"
#include "JournalFunctions.h"
#include "ReportTemplates.h"

#include <QFile>
#include <QSaveFile>

namespace reports
{

// Runs the full check only for its exception. A TemplateError becomes a fault with the error's
// line, column and message, and a text that passes gives none. Any other exception passes through
// to the caller.
std::optional<TemplateFault> FindTemplateFault(const QByteArray& text)
{
    try {
        (void)CheckTemplate(text);
    } catch (const TemplateError& e) {
        return TemplateFault{e.line(), e.column(), e.text()};
    }
    return std::nullopt;
}

QString TemplateField::reference() const
{
    // The dataset and name are inserted as they are. For example, dataset A and name X give
    // [A."X"].
    return QStringLiteral("[%1.\"%2\"]").arg(dataSet, name);
}

std::vector<TemplateField> TemplateFields(const platform::DataSet& records,
                                          const platform::DataSet& history)
{
    // What the lookup fields of a linked field X show, by their prefix.
    static const std::pair<const char*, const char*> lookups[] = {
        {"S_", "текст из справочника"},
        {"E_", "полное название оборудования"},
        {"C_", "код оборудования"},
    };
    static const std::pair<const char*, const char*> journal[] = {
        {"FULLDESCRIPTION", "полное название журнала записи"},
        {"DESCRIPTION", "название журнала записи"},
    };
    std::vector<TemplateField> fields;
    // Each field is taken in its dataset's order. The caption starts as the display label, the two
    // journal columns then override it, and a prefixed lookup field overrides it last.
    auto add = [&](const platform::DataSet& dataSet, const char* name) {
        for (int i = 0; i < dataSet.fieldCount(); ++i) {
            const platform::Field* f = dataSet.field(i);
            TemplateField field{QLatin1String(name), f->name(), f->displayLabel()};
            // A label that only repeats the name adds nothing, so the caption is left empty.
            if (field.caption == field.name)
                field.caption.clear();
            for (const auto& [fieldName, caption] : journal)
                if (field.name == QLatin1String(fieldName))
                    field.caption = QString::fromUtf8(caption);
            // Only a lookup field whose name starts with one of the prefixes is changed, and at
            // most one prefix can match. For example, S_KIND with key field KIND labelled "Вид"
            // gets "Вид: текст из справочника". When the dataset has no such key field, the key
            // field's name stands in for its label.
            for (const auto& [prefix, shows] : lookups) {
                if (!f->isLookup() || !field.name.startsWith(QLatin1String(prefix)))
                    continue;
                const platform::Field* key = dataSet.findField(f->lookup().keyField);
                const QString keyCaption = key ? key->displayLabel() : f->lookup().keyField;
                field.caption = QStringLiteral("%1: %2").arg(keyCaption, QString::fromUtf8(shows));
            }
            fields.push_back(std::move(field));
        }
    };
    // Record fields come before history fields, and the editor's field tree keeps this order.
    add(records, kRecordDataSet);
    add(history, kHistoryDataSet);
    return fields;
}

std::vector<TemplateFunction> TemplateFunctions()
{
    std::vector<TemplateFunction> functions;
    for (const ReportFunction& f : JournalFunctions()) {
        const QString description = QString::fromUtf8(f.description);
        // Each journal description is "pattern/explanation", split at the first slash. Without a
        // slash, indexOf gives -1, so left(-1) and mid(0) both give the whole description.
        const qsizetype slash = description.indexOf(u'/');
        functions.push_back({QString::fromUtf8(kJournalFunctionsCategory), description.left(slash),
                             description.mid(slash + 1)});
    }
    // Each row is category, pattern and explanation. The editor inserts the pattern's text before
    // "(" as the call.
    static const char* const everyday[][3] = {
        {"Логические", "IF(<Условие>,<Значение>,<Значение>)",
         "Возвращает первое значение, если условие выполняется, иначе второе"},
        {"Дата и время", "FORMATDATETIME(<Формат>,<Дата>)",
         "Дата и время по формату: dd, MM, yyyy, H, HH, mm, ss; MMMM и dddd — названия месяца и "
         "дня недели"},
        {"Числа", "FORMATFLOAT(<Формат>,<Число>)",
         "Число с десятичной запятой и знаками после неё по формату; «,» в формате разделяет "
         "тысячи"},
        {"Текст", "UPPER(<Текст>)", "Текст прописными буквами"},
        {"Текст", "LOWER(<Текст>)", "Текст строчными буквами"},
        {"Текст", "TRIM(<Текст>)", "Текст без пробелов в начале и в конце"},
        {"Текст", "COPY(<Текст>,<Начало>,<Количество>)",
         "Часть текста: указанное количество знаков с позиции начала (от 1)"},
        {"Текст", "LENGTH(<Текст>)", "Число знаков текста"},
        {"Текст", "STR(<Значение>)", "Значение в виде текста"},
    };
    for (const auto& [category, pattern, explanation] : everyday)
        functions.push_back({QString::fromUtf8(category), QString::fromUtf8(pattern),
                             QString::fromUtf8(explanation)});
    return functions;
}

TemplateEditing::TemplateEditing(database::TDM& dm, QString journalPath)
    : m_dm(dm), m_path(std::move(journalPath))
{
}

QStringList TemplateEditing::names() const
{
    return StoredTemplates(m_dm, m_path);
}

QByteArray TemplateEditing::load(const QString& name) const
{
    return LoadTemplate(m_dm, m_path, name);
}

void TemplateEditing::save(const QString& name, const QByteArray& text) const
{
    StoreTemplate(m_dm, m_path, name, text);
}

void TemplateEditing::remove(const QString& name) const
{
    DeleteTemplate(m_dm, m_path, name);
}

QByteArray TemplateEditing::readFile(const QString& file)
{
    // A file that does not open raises with the file name and the system's reason.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::Error(
            QStringLiteral("Не удалось открыть файл %1: %2").arg(file, f.errorString()));
    // One byte past the limit is enough for the check to refuse it.
    return f.read(kMaxTemplateBytes + 1);
}

void TemplateEditing::writeFile(const QString& file, const QByteArray& text)
{
    // QSaveFile writes to a temporary file and replaces the target only at commit. A failed open,
    // a short write or a failed commit therefore leaves any existing file as it was, and then
    // raises.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw platform::Error(
            QStringLiteral("Не удалось записать файл %1: %2").arg(file, f.errorString()));
}

std::optional<ReportDocument> TemplateEditing::preview(const QByteArray& text) const
{
    // CheckTemplate raises for a faulty text before anything is built. The checked layout is
    // shared as const with the build, whose optional result is returned as it is.
    auto layout = std::make_shared<const ReportTemplate>(CheckTemplate(text));
    return BuildOverRecords(m_dm, std::move(layout));
}

} // namespace reports
