/*
 * Computes the nine ready-made date ranges and builds the group box that edits a begin and an end
 * date-time, each as a date field and a time field. A menu click passes the action's stored number
 * through ApplyTemplate to TemplateRange. The resulting pair goes to SetBeginDateTime and
 * SetEndDateTime, which write the fields with m_suppressChange raised so the field handlers stay
 * idle. A user edit instead runs a handler that rebuilds that side from its two fields. When the
 * clock member is set, it replaces the current time in ApplyTemplate.
 */
#include "DTEditGroup.h"

#include "DateFormats.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTimeEdit>
#include <QToolButton>

namespace browse
{

namespace
{

// Indexed by template number, so the order must match the cases of TemplateRange.
const char* const kTemplateCaptions[kTemplateCount] = {
    "Последние 24 часа", "Этот час", "Предыдущий час", "Эта смена",        "Предыдущая смена",
    "Сегодня",           "Вчера",    "Этот месяц",     "Предыдущий месяц",
};

// Menu items after which a separator stands.
bool SeparatorAfter(int number)
{
    // With separators after items 1, 3, 5 and 7, the menu falls into the groups 0–1, 2–3, 4–5, 6–7
    // and 8.
    return number == 1 || number == 3 || number == 5 || number == 7;
}

QDateTime At(const QDate& day, int hour, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(day, QTime(hour, minute, second, ms));
}

QDateTime DayEnd(const QDate& day)
{
    return At(day, 23, 59, 59, 999);
}

} // namespace

QString TemplateCaption(int number)
{
    return number >= 0 && number < kTemplateCount ? QString::fromUtf8(kTemplateCaptions[number])
                                                  : QString();
}

QPair<QDateTime, QDateTime> TemplateRange(int number, const QDateTime& now)
{
    const QDate d = now.date();
    const int h = now.time().hour();
    const QDate firstOfMonth(d.year(), d.month(), 1);
    switch (number) {
    case 0:
        // At 14:37 on day d this gives d-1 15:00 to d 15:00. At 23:xx, h + 1 would be 24, which
        // QTime does not accept, so the range becomes d 00:00 to d+1 00:00 instead.
        if (h < 23)
            return {At(d.addDays(-1), h + 1), At(d, h + 1)};
        return {At(d, 0), At(d.addDays(1), 0)};
    case 1:
        return {At(d, h), At(d, h, 59, 59, 999)};
    case 2:
        // At 00:xx the previous hour is 23:00 to 23:59:59.999 of the day before.
        if (h > 0)
            return {At(d, h - 1), At(d, h - 1, 59, 59, 999)};
        return {At(d.addDays(-1), 23), DayEnd(d.addDays(-1))};
    case 3:
        // A shift starts at 08:00, so before 08:00 the current shift began yesterday: at 05:00 on
        // day d the range is d-1 08:00 to d 07:59:59.999.
        if (h < 8)
            return {At(d.addDays(-1), 8), At(d, 7, 59, 59, 999)};
        return {At(d, 8), At(d.addDays(1), 7, 59, 59, 999)};
    case 4:
        // One shift earlier than case 3: at 05:00 on day d this gives d-2 08:00 to d-1
        // 07:59:59.999, and at 09:00 it gives d-1 08:00 to d 07:59:59.999.
        if (h < 8)
            return {At(d.addDays(-2), 8), At(d.addDays(-1), 7, 59, 59, 999)};
        return {At(d.addDays(-1), 8), At(d, 7, 59, 59, 999)};
    case 5:
        return {At(d, 0), DayEnd(d)};
    case 6:
        return {At(d.addDays(-1), 0), DayEnd(d.addDays(-1))};
    case 7:
        // The last day is the first of next month minus one day, so month lengths and leap years
        // come from QDate: in a 30-day month the end is the 30th at 23:59:59.999.
        return {At(firstOfMonth, 0), DayEnd(firstOfMonth.addMonths(1).addDays(-1))};
    case 8:
        return {At(firstOfMonth.addMonths(-1), 0), DayEnd(firstOfMonth.addDays(-1))};
    default:
        return {};
    }
}

QPair<QDateTime, QDateTime> TemplateRange(int number)
{
    return TemplateRange(number, QDateTime::currentDateTime());
}

TDTEditGroupFrame::TDTEditGroupFrame(QWidget* parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("dte"));
    setTitle(QStringLiteral("Выборка данных"));
    const QString dateFormat = QLatin1String(platform::kShortDateFormat);
    const QString timeFormat = QLatin1String(platform::kLongTimeFormat);
    auto makeDate = [&](const char* name) {
        auto* edit = new QDateEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setDisplayFormat(dateFormat);
        edit->setCalendarPopup(true);
        edit->setMinimumWidth(110);
        return edit;
    };
    auto makeTime = [&](const char* name) {
        auto* edit = new QTimeEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setDisplayFormat(timeFormat);
        edit->setMinimumWidth(90);
        return edit;
    };
    TimeEdit1 = makeTime("TimeEdit1");
    DateEdit1 = makeDate("DateEdit1");
    TimeEdit2 = makeTime("TimeEdit2");
    DateEdit2 = makeDate("DateEdit2");

    btnTemplates = new QToolButton(this);
    btnTemplates->setObjectName(QStringLiteral("btnTemplates"));
    btnTemplates->setText(QStringLiteral("Заготовки"));
    btnTemplates->setPopupMode(QToolButton::InstantPopup);
    btnTemplates->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TemplatesMenu = new QMenu(btnTemplates);
    for (int i = 0; i < kTemplateCount; ++i) {
        QAction* item = TemplatesMenu->addAction(TemplateCaption(i));
        item->setData(i); // the item's tag: the template number
        if (SeparatorAfter(i))
            TemplatesMenu->addSeparator();
    }
    btnTemplates->setMenu(TemplatesMenu);
    connect(TemplatesMenu, &QMenu::triggered, this, &TDTEditGroupFrame::TemplatesMenuClick);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Начало"), this), 0, 0);
    grid->addWidget(DateEdit1, 0, 1);
    grid->addWidget(TimeEdit1, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Конец"), this), 1, 0);
    grid->addWidget(DateEdit2, 1, 1);
    grid->addWidget(TimeEdit2, 1, 2);
    grid->addWidget(btnTemplates, 0, 3, 2, 1, Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);

    // A date change and a time change on one side both go to the same handler, which rebuilds the
    // whole value of that side.
    connect(DateEdit1, &QDateEdit::dateChanged, this, &TDTEditGroupFrame::TimeEdit1Change);
    connect(TimeEdit1, &QTimeEdit::timeChanged, this, &TDTEditGroupFrame::TimeEdit1Change);
    connect(DateEdit2, &QDateEdit::dateChanged, this, &TDTEditGroupFrame::TimeEdit2Change);
    connect(TimeEdit2, &QTimeEdit::timeChanged, this, &TDTEditGroupFrame::TimeEdit2Change);
}

void TDTEditGroupFrame::SetBeginDateTime(const QDateTime& value)
{
    // setDate and setTime emit their change signals at once. With the flag raised, the handlers
    // return early instead of overwriting m_begin with a value rebuilt from a half-updated pair of
    // fields.
    m_suppressChange = true;
    DateEdit1->setDate(value.date());
    TimeEdit1->setTime(value.time());
    m_suppressChange = false;
    m_begin = value;
}

void TDTEditGroupFrame::SetEndDateTime(const QDateTime& value)
{
    m_suppressChange = true;
    DateEdit2->setDate(value.date());
    TimeEdit2->setTime(value.time());
    m_suppressChange = false;
    m_end = value;
}

void TDTEditGroupFrame::ApplyTemplate(int number)
{
    // An empty clock falls back to the system time; a set one lets the ranges be computed from any
    // chosen moment.
    const auto [begin, end] = TemplateRange(number, clock ? clock() : QDateTime::currentDateTime());
    SetBeginDateTime(begin);
    SetEndDateTime(end);
}

void TDTEditGroupFrame::TemplatesMenuClick(QAction* item)
{
    ApplyTemplate(item->data().toInt());
}

void TDTEditGroupFrame::TimeEdit1Change()
{
    // While a setter is writing the fields, the change is its own and is ignored.
    if (!m_suppressChange)
        SetBeginDateTime(QDateTime(DateEdit1->date(), TimeEdit1->time()));
}

void TDTEditGroupFrame::TimeEdit2Change()
{
    if (!m_suppressChange)
        SetEndDateTime(QDateTime(DateEdit2->date(), TimeEdit2->time()));
}

} // namespace browse
