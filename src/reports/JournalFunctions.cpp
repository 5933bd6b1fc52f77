/*
 * Carries out the two journal report functions and the lookup the engine uses to reach them.
 * JournalFunctionNumber turns a name into its index in the static table, and CallJournalFunction
 * sends that index to GetLevel or ReplaceSeparators, so the table's order and the switch cases
 * must stay in step.
 */
#include "JournalFunctions.h"

namespace reports
{

namespace
{

// The single character joining levels in full names; both functions split or replace on it.
constexpr QChar kLevelSeparator = u'`';

} // namespace

const std::vector<ReportFunction>& JournalFunctions()
{
    static const std::vector<ReportFunction> functions = {
        {"GETLEVEL", 2,
         "GETLEVEL(<Текст>,<Число>)/Возвращает указанный уровень из полного названия "
         "оборудования или журнала"},
        {"REPLACESEP", 2,
         "REPLACESEP(<Текст>,<Текст>)/Заменяет знаки-разделители уровней оборудования(или "
         "журналов) на указанный текст"},
    };
    return functions;
}

int JournalFunctionNumber(const QString& name)
{
    const auto& functions = JournalFunctions();
    // Names match without regard to case, so "getlevel" gives 0.
    for (size_t i = 0; i < functions.size(); ++i)
        if (name.compare(QLatin1String(functions[i].name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString GetLevel(const QString& text, qint64 n)
{
    const QStringList pieces = text.split(kLevelSeparator);
    return n >= 1 && n <= pieces.size() ? pieces[int(n - 1)] : QString();
}

QString ReplaceSeparators(const QString& text, const QString& separator)
{
    QString result = text;
    return result.replace(kLevelSeparator, separator);
}

QVariant CallJournalFunction(int number, const QVariantList& args)
{
    switch (number) {
    case 0:
        return GetLevel(args.value(0).toString(), args.value(1).toLongLong());
    case 1:
        return ReplaceSeparators(args.value(0).toString(), args.value(1).toString());
    default:
        return 0;
    }
}

} // namespace reports
