#pragma once
// The remembered answers of the selection dialog, per top-level journal under
// "SelectForm\<identifier>": the date mode, the state marks and the range.
// The three texts are kept scrambled, each with a fixed key; only this
// program reads them back.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace browse
{

// The answers as they are written: every value present.
struct SelectionAnswers {
    int dateMode = 0;
    QString checkedItems; // "1" marked, "0" not, one character per state item
    QDateTime begin;
    QDateTime end;
};

// What a sub-key gives back: an absent value stays empty.
struct RestoredAnswers {
    std::optional<int> dateMode;
    std::optional<QString> checkedItems;
    std::optional<QString> beginText; // as written, unscrambled
    std::optional<QString> endText;
};

// The reversible scrambling of a remembered text with a key; unscrambling a
// text that was not scrambled gives an empty text.
QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& scrambled, const QString& key);

class SelectionMemory
{
public:
    // Writes the answers to sub-key journalId (the top-level journal's
    // identifier) and keeps them as this run's last write.
    void write(const QString& journalId, const SelectionAnswers& answers);
    // The values present in sub-key journalId; an absent one is taken from
    // this run's last write to any sub-key, and stays empty before any write.
    RestoredAnswers read(const QString& journalId) const;

private:
    std::optional<SelectionAnswers> m_lastWrite;
};

// Applies restored range texts in their order: the begin first, then the
// end; the first text that does not read stops (a bad begin leaves both ends
// as they were, a bad end only the end). An absent text leaves its end alone.
void RestoreRange(const RestoredAnswers& answers, QDateTime& begin, QDateTime& end);

// Applies restored marks: item i is marked exactly when character i is "1",
// for as many items as both have; further items keep their marks.
void RestoreMarks(const QString& checkedItems, QList<bool>& marks);

} // namespace browse
