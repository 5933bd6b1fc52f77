#pragma once
// The report functions the program adds for templates, one library in the
// category "Для журналов": GETLEVEL (number 0) and REPLACESEP (number 1).
// The engine calls the library with the function's number and the values of
// its arguments.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace reports
{

inline constexpr char kJournalFunctionsCategory[] = "Для журналов";

struct ReportFunction {
    const char* name;
    int argumentCount;
    // The call pattern, "/", and the explanation, as the designer lists it.
    const char* description;
};

// The library's functions in number order.
const std::vector<ReportFunction>& JournalFunctions();
// The number of a function of the library, or -1.
int JournalFunctionNumber(const QString& name);
// Runs function number with its argument values; any other number gives 0.
QVariant CallJournalFunction(int number, const QVariantList& args);

// Piece n (from 1) of text split at every level separator, empty pieces
// counted; empty text below 1 or beyond the last piece.
QString GetLevel(const QString& text, qint64 n);
// text with every level separator replaced by separator.
QString ReplaceSeparators(const QString& text, const QString& separator);

} // namespace reports
