/*
 * Builds a statement's text with "?" marks and a list of values appended in the same order, and
 * checks names spliced into SQL text. quoted, startsWith and bind add to both the text and the
 * values; number writes digits straight into the text. emptyLiteralsAs copies the statement with
 * each '' in the text replaced. SqlName lets only plain ASCII names through.
 */
#include "SqlStatement.h"

#include "Error.h"

#include <algorithm>

namespace platform
{

SqlStatement& SqlStatement::quoted(const QString& value)
{
    // An empty string goes into the text as '' rather than being bound, so emptyLiteralsAs can
    // later find and replace it.
    if (value.isEmpty()) {
        m_text += QStringLiteral("''");
        return *this;
    }
    return bind(value);
}

SqlStatement& SqlStatement::number(qint64 value)
{
    m_text += QString::number(value);
    return *this;
}

SqlStatement& SqlStatement::startsWith(const QString& column, const QString& prefix)
{
    QString pattern;
    pattern.reserve(prefix.size() + 1);
    // "!" escapes itself and the LIKE wildcards, so the prefix matches literally: "50%_a" becomes
    // "50!%!_a%".
    for (QChar c : prefix) {
        if (c == u'!' || c == u'%' || c == u'_')
            pattern += u'!';
        pattern += c;
    }
    pattern += u'%';
    m_text += column + QStringLiteral(" LIKE ");
    bind(pattern);
    m_text += QStringLiteral(" ESCAPE '!'");
    return *this;
}

SqlStatement& SqlStatement::bind(const QVariant& value)
{
    m_text += u'?';
    m_values.append(value);
    return *this;
}

QString ReplaceEmptyLiterals(const QString& text, const QString& nullWord)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Every pair of adjacent quotes in the text is replaced, while bound values are untouched.
        // With "NULL", "a = '' OR b = ?" becomes "a = NULL OR b = ?".
        if (text[i] == u'\'' && i + 1 < text.size() && text[i + 1] == u'\'') {
            out += nullWord;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

SqlStatement SqlStatement::emptyLiteralsAs(const QString& nullWord) const
{
    SqlStatement s;
    s.m_text = ReplaceEmptyLiterals(m_text, nullWord);
    s.m_values = m_values;
    return s;
}

bool IsSqlName(const QString& name)
{
    constexpr qsizetype kMaxNameLength = 63;
    // Names may be 1 to 63 characters long, must not start with a digit, and may contain only
    // ASCII letters, digits and "_".
    if (name.isEmpty() || name.size() > kMaxNameLength || name[0].isDigit())
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               c == u'_';
    });
}

const QString& SqlName(const QString& name)
{
    if (!IsSqlName(name))
        throw Error(QStringLiteral("Недопустимое имя таблицы или поля «%1»: допустимы латинские "
                                   "буквы, цифры и «_». Запрос не выполнен.")
                        .arg(name));
    // Returns its argument, so a checked name can sit inline in a concatenation.
    return name;
}

} // namespace platform
