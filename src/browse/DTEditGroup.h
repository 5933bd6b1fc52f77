#pragma once
// The date range of a record selection: the nine ready-made ranges
// ("Заготовки") and the frame TDTEditGroupFrame that edits a begin and an end
// date-time, each as a date field and a time field.

#include <QDateTime>
#include <QGroupBox>
#include <QPair>
#include <functional>

class QDateEdit;
class QTimeEdit;
class QToolButton;
class QMenu;

namespace browse
{

// The number of ready-made ranges and their captions, in menu order.
inline constexpr int kTemplateCount = 9;
QString TemplateCaption(int number);

// The range of ready-made range number (0 to 8) at the moment now: the last
// 24 hours, this and the previous hour, this and the previous shift (08:00 to
// 07:59:59.999 of the next day), today, yesterday, this and the previous
// month. Ends are inclusive, to the millisecond. A number out of range gives
// two invalid values.
QPair<QDateTime, QDateTime> TemplateRange(int number, const QDateTime& now);
QPair<QDateTime, QDateTime> TemplateRange(int number);

class TDTEditGroupFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit TDTEditGroupFrame(QWidget* parent = nullptr);

    QTimeEdit* TimeEdit1;
    QDateEdit* DateEdit1;
    QTimeEdit* TimeEdit2;
    QDateEdit* DateEdit2;
    QToolButton* btnTemplates; // "Заготовки"
    QMenu* TemplatesMenu;

    QDateTime BeginDateTime() const { return m_begin; }
    QDateTime EndDateTime() const { return m_end; }

    // Writes value into the begin (end) fields without running their change
    // handlers, and keeps it whole (milliseconds included).
    void SetBeginDateTime(const QDateTime& value);
    void SetEndDateTime(const QDateTime& value);
    // Applies ready-made range number.
    void ApplyTemplate(int number);
    void TemplatesMenuClick(QAction* item);
    // The user edited the begin (end) date or time: the value becomes the
    // date of the date field with the time of the time field.
    void TimeEdit1Change();
    void TimeEdit2Change();

    // Where the ready-made ranges take "now" from; the clock when empty.
    std::function<QDateTime()> clock;

private:
    QDateTime m_begin;
    QDateTime m_end;
    bool m_suppressChange = false;
};

} // namespace browse
