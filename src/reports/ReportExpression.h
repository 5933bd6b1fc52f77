#pragma once
// Expressions of report templates: what stands between "[" and "]" in a
// text. Fields of the two datasets (ReportDataSet."COMMENT",
// HistoryDateSet."FIO"), numbers, 'texts', the report variables (PAGE,
// PAGES, LINE, RECNO, COUNT, DATE, TIME), operators (+ - * / = <> < > <= >=
// and or not) and functions: the journal functions GETLEVEL and REPLACESEP
// and the everyday ones (IF, FORMATDATETIME, FORMATFLOAT, UPPER, LOWER,
// TRIM, COPY, LENGTH, STR). Nothing in an expression can reach SQL or the
// file system: it reads the two datasets and nothing else.

#include "Error.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace reports
{

inline constexpr char kRecordDataSet[] = "ReportDataSet";
inline constexpr char kHistoryDataSet[] = "HistoryDateSet";

// A template or an expression that does not parse: where and why.
class TemplateError : public platform::Error
{
public:
    TemplateError(int line, int column, const QString& reason);
    int line() const { return m_line; }
    int column() const { return m_column; }
    const QString& reason() const { return m_reason; }

private:
    int m_line;
    int m_column;
    QString m_reason;
};

// How deep an expression may nest: parentheses, function calls and unary
// operators within one another, and operands of operators in a row (a sum of
// many terms is a deep tree). Parsing and evaluating recurse that deep at most.
inline constexpr int kMaxExpressionNesting = 100;
inline constexpr int kMaxExpressionDepth = 500;

struct Expr {
    enum class Kind { Literal, Field, Variable, Call, Unary, Binary };
    Kind kind = Kind::Literal;
    int depth = 1;   // levels of the tree below and including this node
    QVariant value;  // Literal
    QString dataSet; // Field: ReportDataSet or HistoryDateSet
    QString name;    // Field, Variable, Call (upper case), operator of Unary and Binary
    std::vector<std::shared_ptr<const Expr>> args;
};
using ExprPtr = std::shared_ptr<const Expr>;

// Parses one expression; line and column place the text in its template for
// the errors. An expression nested deeper than the limits above is refused
// with a TemplateError, never parsed or evaluated by unbounded recursion.
ExprPtr ParseExpression(const QString& text, int line = 1, int column = 1);

// What expressions read while a report is built.
class EvaluationContext
{
public:
    virtual ~EvaluationContext() = default;
    // A field of the current row of a dataset; raises for a field the
    // dataset does not have.
    virtual QVariant field(const QString& dataSet, const QString& name) const = 0;
    // PAGE, PAGES, LINE, RECNO, COUNT (DATE and TIME are answered here).
    virtual QVariant variable(const QString& name) const = 0;
};

QVariant Evaluate(const Expr& expr, const EvaluationContext& context);

// Orders two values as the comparison operators do: numbers and date-times
// by value, anything else by its text; NULL as empty text.
int Compare(const QVariant& a, const QVariant& b);

// Whether a value is a number (integer or floating).
bool IsNumber(const QVariant& value);

// The text a value shows in a report: dates and times in the fixed forms
// ("dd.MM.yyyy H:mm", the date alone at midnight), numbers without
// exponent, NULL as nothing.
QString DisplayText(const QVariant& value);

// A text with expressions in brackets: literal pieces and expressions in
// order. "[[" stands for a literal "[".
struct TextPiece {
    QString literal;
    ExprPtr expr;
};
std::vector<TextPiece> ParseText(const QString& text, int line = 1, int column = 1);
QString EvaluateText(const std::vector<TextPiece>& pieces, const EvaluationContext& context);

} // namespace reports
