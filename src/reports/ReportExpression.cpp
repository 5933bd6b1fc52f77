/*
 * Turns the bracketed expressions of a report template into trees and evaluates them. ParseText
 * splits a text into literal pieces and expressions, and ParseExpression hands each expression to
 * Parser. Parser is a recursive-descent parser with one token of lookahead; it checks names,
 * function arities, tree depth and nesting while it builds the tree, so Evaluate meets only
 * well-formed trees. EvaluateText walks the pieces, and Evaluate reads fields and variables from
 * the EvaluationContext, with calls, comparisons and arithmetic done by call, Compare and
 * arithmetic. DisplayText is the one place where a value becomes the text that is shown, joined or
 * compared.
 */
#include "ReportExpression.h"

#include "JournalFunctions.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace reports
{

// The line, column and reason are kept apart from the composed message, so callers can read where
// the fault lies.
TemplateError::TemplateError(int line, int column, const QString& reason)
    : platform::Error(QStringLiteral("Шаблон отчёта, строка %1, столбец %2: %3")
                          .arg(line)
                          .arg(column)
                          .arg(reason)),
      m_line(line), m_column(column), m_reason(reason)
{
}

namespace
{

// These are the only names parseName accepts as variables. Evaluate computes DATE and TIME itself
// and asks the context for the rest.
const QStringList kVariables = {"PAGE",  "PAGES", "TOTALPAGE", "TOTALPAGES", "LINE",
                                 "RECNO", "COUNT", "DATE",      "TIME"};

// The everyday functions and how many arguments each takes.
struct BuiltIn {
    const char* name;
    int argumentCount;
};
// argumentCountOf looks here before the journal functions. IF is the only entry whose arguments
// are not all evaluated.
constexpr BuiltIn kBuiltIns[] = {{"IF", 3},    {"FORMATDATETIME", 2}, {"FORMATFLOAT", 2},
                                 {"UPPER", 1}, {"LOWER", 1},          {"TRIM", 1},
                                 {"COPY", 3},  {"LENGTH", 1},         {"STR", 1}};

// Returns -1 for an unknown name, which parseName reports as an unknown function. Callers pass the
// name in upper case.
int argumentCountOf(const QString& name)
{
    for (const BuiltIn& b : kBuiltIns)
        if (name == QLatin1String(b.name))
            return b.argumentCount;
    const int number = JournalFunctionNumber(name);
    return number < 0 ? -1 : JournalFunctions()[size_t(number)].argumentCount;
}

struct Token {
    enum class Kind { End, Name, Number, Text, Quoted, Symbol };
    // offset is the index of the token's first character in the expression text, after any leading
    // spaces. For End it is the end of the text. fail adds it to the column where the expression
    // starts.
    Kind kind = Kind::End;
    QString text;
    int offset = 0;
};

// Precedence from loosest to tightest is or, and, not, a single comparison, + and -, * and /,
// unary minus, then a primary. The constructor reads the first token, so m_token always holds the
// next unread token.
class Parser
{
public:
    Parser(const QString& text, int line, int column) : m_text(text), m_line(line), m_column(column)
    {
        advance();
    }

    ExprPtr parseAll()
    {
        ExprPtr e = parseOr();
        if (m_token.kind != Token::Kind::End)
            fail(m_token.offset, QStringLiteral("лишнее в выражении: «%1»").arg(m_token.text));
        return e;
    }

private:
    [[noreturn]] void fail(int offset, const QString& reason) const
    {
        throw TemplateError(m_line, m_column + offset, reason);
    }

    // Scans one token starting at m_pos. A number takes every digit and dot, so "1.2.3" becomes
    // one token that parsePrimary then rejects. A quoted token stores its text with each doubled
    // quote made single, so 'it''s' yields it's.
    void advance()
    {
        int i = m_pos;
        while (i < m_text.size() && m_text[i].isSpace())
            ++i;
        m_token = Token{Token::Kind::End, {}, i};
        if (i >= m_text.size()) {
            m_pos = i;
            return;
        }
        const QChar c = m_text[i];
        int end = i + 1;
        if (c.isLetter() || c == u'_') {
            while (end < m_text.size() && (m_text[end].isLetterOrNumber() || m_text[end] == u'_'))
                ++end;
            m_token.kind = Token::Kind::Name;
            m_token.text = m_text.mid(i, end - i);
        } else if (c.isDigit()) {
            while (end < m_text.size() && (m_text[end].isDigit() || m_text[end] == u'.'))
                ++end;
            m_token.kind = Token::Kind::Number;
            m_token.text = m_text.mid(i, end - i);
        } else if (c == u'\'' || c == u'"') {
            // 'text' with '' for an apostrophe; "NAME" is a quoted field name.
            QString value;
            for (;;) {
                if (end >= m_text.size())
                    fail(i, QStringLiteral("не закрыта кавычка %1").arg(c));
                if (m_text[end] == c) {
                    if (end + 1 < m_text.size() && m_text[end + 1] == c) {
                        value += c;
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                value += m_text[end++];
            }
            m_token.kind = c == u'\'' ? Token::Kind::Text : Token::Kind::Quoted;
            m_token.text = value;
        } else {
            static const QStringList twoCharacter = {"<>", "<=", ">="};
            const QString two = m_text.mid(i, 2);
            // Two-character operators are tried first, so "<=" becomes one token and isSymbol("<")
            // never matches part of it. A lone "." is a symbol that parseName uses between a
            // dataset and a field, so ".5" is not a number.
            if (twoCharacter.contains(two))
                end = i + 2;
            else if (!QStringLiteral("+-*/=<>(),.").contains(c))
                fail(i, QStringLiteral("недопустимый знак «%1»").arg(c));
            m_token.kind = Token::Kind::Symbol;
            m_token.text = m_text.mid(i, end - i);
        }
        m_pos = end;
    }

    bool isSymbol(const char* s) const
    {
        return m_token.kind == Token::Kind::Symbol && m_token.text == QLatin1String(s);
    }
    // Keywords are Name tokens matched without regard to case, so AND, And and and all work.
    bool isWord(const char* w) const
    {
        return m_token.kind == Token::Kind::Name &&
               m_token.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    void expect(const char* s)
    {
        if (!isSymbol(s))
            fail(m_token.offset, QStringLiteral("ожидается «%1»").arg(QLatin1String(s)));
        advance();
    }

    // A node's depth is one more than its deepest argument, and leaves keep Expr's default. A
    // left-associative chain grows by one level per operator: in 1+2+3 the second "+" is two
    // levels above the literals. A long flat chain can therefore hit the limit with no parentheses
    // at all.
    ExprPtr node(Expr::Kind kind, const QString& name, std::vector<ExprPtr> args) const
    {
        auto e = std::make_shared<Expr>();
        e->kind = kind;
        e->name = name;
        for (const ExprPtr& a : args)
            e->depth = std::max(e->depth, a->depth + 1);
        if (e->depth > kMaxExpressionDepth)
            fail(m_token.offset, QStringLiteral("выражение слишком сложное: более %1 операций "
                                                "подряд; разбейте его на части")
                                     .arg(kMaxExpressionDepth));
        e->args = std::move(args);
        return e;
    }

    // Counts one more level of nesting while it lives.
    class Nested
    {
    public:
        // Each parenthesis, function argument, "not" and unary minus passes through a Nested. This
        // bounds the parser's own recursion, and the destructor still decrements when fail throws.
        explicit Nested(const Parser& parser) : m_parser(parser)
        {
            if (++m_parser.m_nesting > kMaxExpressionNesting)
                m_parser.fail(m_parser.m_token.offset,
                              QStringLiteral("выражение вложено глубже %1 уровней")
                                  .arg(kMaxExpressionNesting));
        }
        ~Nested() { --m_parser.m_nesting; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        const Parser& m_parser;
    };

    ExprPtr parseOr()
    {
        const Nested nested(*this);
        ExprPtr left = parseAnd();
        while (isWord("or")) {
            advance();
            left = node(Expr::Kind::Binary, QStringLiteral("or"), {left, parseAnd()});
        }
        return left;
    }
    ExprPtr parseAnd()
    {
        ExprPtr left = parseNot();
        while (isWord("and")) {
            advance();
            left = node(Expr::Kind::Binary, QStringLiteral("and"), {left, parseNot()});
        }
        return left;
    }
    ExprPtr parseNot()
    {
        if (isWord("not")) {
            const Nested nested(*this);
            advance();
            return node(Expr::Kind::Unary, QStringLiteral("not"), {parseNot()});
        }
        return parseComparison();
    }
    // Only one comparison is taken, so a < b < c leaves the second "<" unread and parseAll rejects
    // it as extra.
    ExprPtr parseComparison()
    {
        ExprPtr left = parseSum();
        for (const char* op : {"=", "<>", "<", ">", "<=", ">="})
            if (isSymbol(op)) {
                advance();
                return node(Expr::Kind::Binary, QLatin1String(op), {left, parseSum()});
            }
        return left;
    }
    ExprPtr parseSum()
    {
        ExprPtr left = parseProduct();
        while (isSymbol("+") || isSymbol("-")) {
            const QString op = m_token.text;
            advance();
            left = node(Expr::Kind::Binary, op, {left, parseProduct()});
        }
        return left;
    }
    ExprPtr parseProduct()
    {
        ExprPtr left = parseUnary();
        while (isSymbol("*") || isSymbol("/")) {
            const QString op = m_token.text;
            advance();
            left = node(Expr::Kind::Binary, op, {left, parseUnary()});
        }
        return left;
    }
    ExprPtr parseUnary()
    {
        if (isSymbol("-")) {
            const Nested nested(*this);
            advance();
            return node(Expr::Kind::Unary, QStringLiteral("-"), {parseUnary()});
        }
        return parsePrimary();
    }
    ExprPtr parsePrimary()
    {
        const Token t = m_token;
        switch (t.kind) {
        case Token::Kind::Number: {
            advance();
            bool ok = false;
            auto e = std::make_shared<Expr>();
            // A number with a dot becomes a double and one without becomes a qint64. An integer
            // too large for qint64, such as 99999999999999999999, fails toLongLong and is
            // reported.
            e->value = t.text.contains(u'.') ? QVariant(t.text.toDouble(&ok))
                                             : QVariant(t.text.toLongLong(&ok));
            if (!ok)
                fail(t.offset, QStringLiteral("неверное число «%1»").arg(t.text));
            return e;
        }
        case Token::Kind::Text: {
            advance();
            auto e = std::make_shared<Expr>();
            e->value = t.text;
            return e;
        }
        case Token::Kind::Name:
            advance();
            return parseName(t);
        default:
            break;
        }
        if (isSymbol("(")) {
            advance();
            ExprPtr inner = parseOr();
            expect(")");
            return inner;
        }
        // An End token means the text stopped where an operand was due, for example after a
        // trailing "+".
        fail(t.offset, t.kind == Token::Kind::End ? QStringLiteral("выражение не закончено")
                                                  : QStringLiteral("неожиданное «%1»").arg(t.text));
    }
    // A Name followed by "." must be one of the two dataset names, compared with case. A Name
    // followed by "(" is a call, and anything else is a variable. Field and variable names are
    // upper-cased, so ReportDataSet.name and ReportDataSet."NAME" read the same field.
    ExprPtr parseName(const Token& t)
    {
        if (isSymbol(".")) {
            // A dataset field: ReportDataSet."FIELD" or ReportDataSet.FIELD.
            if (t.text != QLatin1String(kRecordDataSet) && t.text != QLatin1String(kHistoryDataSet))
                fail(t.offset, QStringLiteral("неизвестный набор данных «%1»: есть %2 и %3")
                                   .arg(t.text, QLatin1String(kRecordDataSet),
                                        QLatin1String(kHistoryDataSet)));
            advance();
            if (m_token.kind != Token::Kind::Quoted && m_token.kind != Token::Kind::Name)
                fail(m_token.offset, QStringLiteral("ожидается имя поля"));
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Kind::Field;
            e->dataSet = t.text;
            e->name = m_token.text.toUpper();
            advance();
            return e;
        }
        const QString name = t.text.toUpper();
        if (isSymbol("(")) {
            const int count = argumentCountOf(name);
            if (count < 0)
                fail(t.offset, QStringLiteral("неизвестная функция «%1»").arg(t.text));
            advance();
            std::vector<ExprPtr> args;
            if (!isSymbol(")")) {
                args.push_back(parseOr());
                while (isSymbol(",")) {
                    advance();
                    args.push_back(parseOr());
                }
            }
            expect(")");
            // Arity is checked only after every argument is parsed, and the error points at the
            // function's name. Because of this check, call can index values without bounds checks.
            if (int(args.size()) != count)
                fail(t.offset,
                     QStringLiteral("функции %1 нужно аргументов: %2").arg(name).arg(count));
            return node(Expr::Kind::Call, name, std::move(args));
        }
        if (!kVariables.contains(name))
            fail(t.offset, QStringLiteral("неизвестное имя «%1»").arg(t.text));
        return node(Expr::Kind::Variable, name, {});
    }

    QString m_text;
    int m_line;
    int m_column;
    int m_pos = 0;
    Token m_token;
    // This is mutable because Nested holds a const Parser& and fail is const.
    mutable int m_nesting = 0;
};

// Null or invalid is false, a Bool is itself, and a number is true when nonzero. Anything else is
// true when its text is non-empty, so the text "0" is true.
bool truth(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (IsNumber(v))
        return v.toDouble() != 0;
    return !v.toString().isEmpty();
}

} // namespace

// Two numbers compare as doubles and two QDateTimes compare in time. Any other pair compares its
// display texts with QString::compare, so 10 against '9' compares "10" with "9" and gives -1. Two
// NULLs both display as empty and compare equal.
int Compare(const QVariant& a, const QVariant& b)
{
    if (IsNumber(a) && IsNumber(b))
        return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime() ? -1 : (a.toDateTime() > b.toDateTime() ? 1 : 0);
    return DisplayText(a).compare(DisplayText(b));
}

namespace
{

// "0.00", "#,##0.00": the digits after the point, grouping when "," is in it.
QString formatFloat(const QString& format, double value)
{
    // The number of decimals is the number of characters after the first point. For "#,##0.00"
    // that is 2, and a format with no point gives 0.
    const qsizetype point = format.indexOf(u'.');
    const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
    QString text = QString::number(std::abs(value), 'f', decimals);
    if (format.contains(u',')) {
        qsizetype intEnd = text.indexOf(u'.');
        if (intEnd < 0)
            intEnd = text.size();
        // Starting three digits left of the point, a space is inserted at every third position.
        // For 1234567.891 with "#,##0.00": the text "1234567.89" becomes "1 234 567.89" and then
        // "1 234 567,89".
        for (qsizetype i = intEnd - 3; i > 0; i -= 3)
            text.insert(i, u' ');
    }
    text.replace(u'.', u',');
    // The sign comes back only if some nonzero digit survived rounding, so -0.001 with "0.00"
    // gives "0,00".
    return value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? u'-' + text
                                                                                   : text;
}

QVariant call(const Expr& e, const EvaluationContext& context)
{
    // IF evaluates only the branch it picks, so the other branch's fields and calls are never
    // read.
    if (e.name == QLatin1String("IF"))
        return truth(Evaluate(*e.args[0], context)) ? Evaluate(*e.args[1], context)
                                                    : Evaluate(*e.args[2], context);
    QVariantList values;
    for (const ExprPtr& a : e.args)
        values.append(Evaluate(*a, context));
    // Journal functions are looked up before the built-ins below.
    const int journal = JournalFunctionNumber(e.name);
    if (journal >= 0)
        return CallJournalFunction(journal, values);
    const QString& n = e.name;
    if (n == QLatin1String("FORMATDATETIME")) {
        // Month and day names in Russian whatever the machine's locale.
        const QDateTime when = values[1].toDateTime();
        return when.isValid() ? QLocale(QLocale::Russian).toString(when, values[0].toString())
                              : QString();
    }
    if (n == QLatin1String("FORMATFLOAT"))
        return values[1].isNull() ? QString()
                                  : formatFloat(values[0].toString(), values[1].toDouble());
    if (n == QLatin1String("UPPER"))
        return DisplayText(values[0]).toUpper();
    if (n == QLatin1String("LOWER"))
        return DisplayText(values[0]).toLower();
    if (n == QLatin1String("TRIM"))
        return DisplayText(values[0]).trimmed();
    if (n == QLatin1String("LENGTH"))
        return qint64(DisplayText(values[0]).size());
    // COPY counts from 1, and negative positions and lengths are clamped to 0. COPY('abcdef', 2,
    // 3) is mid(1, 3), which gives "bcd".
    if (n == QLatin1String("COPY"))
        return DisplayText(values[0]).mid(std::max<qint64>(0, values[1].toLongLong() - 1),
                                          std::max<qint64>(0, values[2].toLongLong()));
    // Every other name has been handled above, and the parser admits only known names, so this is
    // STR.
    return DisplayText(values[0]); // STR
}

QVariant arithmetic(const QString& op, const QVariant& a, const QVariant& b)
{
    // "+" joins texts (NULL as nothing); with numbers NULL gives NULL.
    const bool text = a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString;
    // With text on either side, "+" joins display texts, so 'N' + 5 gives "N5" and a NULL adds
    // nothing. Any other operator with text gives NULL.
    if (op == QLatin1String("+") && text)
        return DisplayText(a) + DisplayText(b);
    if (a.isNull() || b.isNull() || !IsNumber(a) || !IsNumber(b))
        return QVariant();
    const bool whole = a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double;
    // Division always yields a double, so 7/2 is 3.5. A zero divisor gives NULL instead of
    // infinity.
    if (op == QLatin1String("/")) {
        if (b.toDouble() == 0)
            return QVariant();
        return a.toDouble() / b.toDouble();
    }
    // The integer path is used when neither operand is a Double, so 7*2 stays a qint64 14.
    if (whole) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return op == QLatin1String("+") ? x + y : op == QLatin1String("-") ? x - y : x * y;
    }
    const double x = a.toDouble(), y = b.toDouble();
    return op == QLatin1String("+") ? x + y : op == QLatin1String("-") ? x - y : x * y;
}

} // namespace

// line and column give where the text starts in the template, so every TemplateError points into
// the template itself.
ExprPtr ParseExpression(const QString& text, int line, int column)
{
    return Parser(text, line, column).parseAll();
}

QVariant Evaluate(const Expr& e, const EvaluationContext& context)
{
    switch (e.kind) {
    case Expr::Kind::Literal:
        return e.value;
    case Expr::Kind::Field:
        return context.field(e.dataSet, e.name);
    case Expr::Kind::Variable:
        // DATE and TIME are read from the clock at each evaluation and return formatted strings,
        // not date values.
        if (e.name == QLatin1String("DATE"))
            return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        if (e.name == QLatin1String("TIME"))
            return QTime::currentTime().toString(QStringLiteral("H:mm"));
        return context.variable(e.name);
    case Expr::Kind::Call:
        return call(e, context);
    case Expr::Kind::Unary: {
        const QVariant v = Evaluate(*e.args[0], context);
        if (e.name == QLatin1String("not"))
            return !truth(v);
        // Any value that is not a Double is negated through toLongLong as a whole number.
        return v.typeId() == QMetaType::Double ? QVariant(-v.toDouble())
                                               : QVariant(-v.toLongLong());
    }
    case Expr::Kind::Binary: {
        const QVariant a = Evaluate(*e.args[0], context);
        // and and or skip the right side when the left already decides the result, and they always
        // return a bool.
        if (e.name == QLatin1String("and"))
            return truth(a) && truth(Evaluate(*e.args[1], context));
        if (e.name == QLatin1String("or"))
            return truth(a) || truth(Evaluate(*e.args[1], context));
        const QVariant b = Evaluate(*e.args[1], context);
        const QString& op = e.name;
        if (op == QLatin1String("="))
            return Compare(a, b) == 0;
        if (op == QLatin1String("<>"))
            return Compare(a, b) != 0;
        if (op == QLatin1String("<"))
            return Compare(a, b) < 0;
        if (op == QLatin1String(">"))
            return Compare(a, b) > 0;
        if (op == QLatin1String("<="))
            return Compare(a, b) <= 0;
        if (op == QLatin1String(">="))
            return Compare(a, b) >= 0;
        return arithmetic(op, a, b);
    }
    }
    return {};
}

// Bool and numeric text are not numbers, which is why truth tests Bool separately and Compare
// treats '5' as text.
bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString DisplayText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        // A QDateTime at exactly midnight shows as a date only.
        return when.time() == QTime(0, 0) ? when.toString(QStringLiteral("dd.MM.yyyy"))
                                          : when.toString(QStringLiteral("dd.MM.yyyy H:mm"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case QMetaType::Double: {
        // Without exponent and trailing zeros, with the decimal comma.
        QString text = QString::number(value.toDouble(), 'f', 10);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        return text.replace(u'.', u',');
    }
    default:
        return value.toString();
    }
}

std::vector<TextPiece> ParseText(const QString& text, int line, int column)
{
    std::vector<TextPiece> pieces;
    QString literal;
    for (int i = 0; i < text.size(); ++i) {
        // "[[" adds a literal "[", and a "]" outside an expression stays literal. "Sum [A] of
        // [[x]" gives the pieces "Sum ", A, " of [x]".
        if (text[i] != u'[') {
            literal += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'[') {
            literal += u'[';
            ++i;
            continue;
        }
        // The closing bracket outside quotes.
        int end = i + 1;
        QChar quote;
        // A "]" inside quotes does not close the expression. A doubled quote toggles the state off
        // and on again, so 'it''s' still scans as one quoted run.
        for (; end < text.size(); ++end) {
            const QChar c = text[end];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u']') {
                break;
            }
        }
        // The error points at the opening "[". The expression itself is parsed from the column
        // just after it.
        if (end >= text.size())
            throw TemplateError(line, column + i, QStringLiteral("не закрыта скобка «[»"));
        if (!literal.isEmpty())
            pieces.push_back({literal, nullptr});
        literal.clear();
        pieces.push_back({{}, ParseExpression(text.mid(i + 1, end - i - 1), line, column + i + 1)});
        i = end;
    }
    if (!literal.isEmpty())
        pieces.push_back({literal, nullptr});
    return pieces;
}

QString EvaluateText(const std::vector<TextPiece>& pieces, const EvaluationContext& context)
{
    QString text;
    // Each expression's result passes through DisplayText, so a NULL result contributes an empty
    // string.
    for (const TextPiece& p : pieces)
        text += p.expr ? DisplayText(Evaluate(*p.expr, context)) : p.literal;
    return text;
}

} // namespace reports
