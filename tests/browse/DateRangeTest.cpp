/*
 * Checks TemplateRange, which computes ranges 0 to 8 from a given moment, and the date-range frame
 * that offers them in its menu. The cases sit at the edges: the hour, the shift boundary at 8:00,
 * the day, the month, the year and a leap February. The frame's clock is replaced so that a
 * template gives a fixed result. The tests then follow how the fields keep the end to the
 * millisecond until the user edits one.
 */
#include "DTEditGroup.h"

#include <QDateEdit>
#include <QMenu>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace browse;

namespace
{

// Parses "yyyy-MM-dd HH:mm:ss.zzz"; a malformed literal fails right here, rather than being
// compared as an invalid moment.
QDateTime At(const char* text)
{
    const QDateTime dt =
        QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss.zzz");
    EXPECT_TRUE(dt.isValid()) << text;
    return dt;
}

} // namespace

TEST(TemplateRange, EveryRangeAtTheBoundaryHours)
{
    struct Case {
        int number;
        const char* now;
        const char* begin;
        const char* end;
    };
    // Range 0 ends at the next full hour: 09:15 gives 10:00 yesterday to 10:00 today. Range 3 at
    // 07:59 still belongs to the shift that began at 08:00 the day before, while at exactly 08:00
    // a new shift starts and runs to 07:59:59.999 the next day.
    const Case cases[] = {
        {0, "2026-06-15 23:40:00.000", "2026-06-15 00:00:00.000", "2026-06-16 00:00:00.000"},
        {0, "2026-06-15 09:15:00.000", "2026-06-14 10:00:00.000", "2026-06-15 10:00:00.000"},
        {0, "2026-12-31 22:10:00.000", "2026-12-30 23:00:00.000", "2026-12-31 23:00:00.000"},
        {1, "2026-06-15 09:15:00.000", "2026-06-15 09:00:00.000", "2026-06-15 09:59:59.999"},
        {2, "2026-06-15 00:20:00.000", "2026-06-14 23:00:00.000", "2026-06-14 23:59:59.999"},
        {2, "2026-06-15 09:15:00.000", "2026-06-15 08:00:00.000", "2026-06-15 08:59:59.999"},
        {2, "2027-01-01 00:20:00.000", "2026-12-31 23:00:00.000", "2026-12-31 23:59:59.999"},
        {3, "2026-06-15 07:59:00.000", "2026-06-14 08:00:00.000", "2026-06-15 07:59:59.999"},
        {3, "2026-06-15 08:00:00.000", "2026-06-15 08:00:00.000", "2026-06-16 07:59:59.999"},
        {4, "2026-06-15 07:59:00.000", "2026-06-13 08:00:00.000", "2026-06-14 07:59:59.999"},
        {4, "2026-06-15 08:00:00.000", "2026-06-14 08:00:00.000", "2026-06-15 07:59:59.999"},
        {4, "2026-03-01 07:00:00.000", "2026-02-27 08:00:00.000", "2026-02-28 07:59:59.999"},
        {5, "2026-06-15 00:20:00.000", "2026-06-15 00:00:00.000", "2026-06-15 23:59:59.999"},
        {6, "2026-01-01 12:00:00.000", "2025-12-31 00:00:00.000", "2025-12-31 23:59:59.999"},
        {7, "2026-12-12 10:00:00.000", "2026-12-01 00:00:00.000", "2026-12-31 23:59:59.999"},
        {7, "2028-02-10 10:00:00.000", "2028-02-01 00:00:00.000", "2028-02-29 23:59:59.999"},
        {8, "2027-01-20 10:00:00.000", "2026-12-01 00:00:00.000", "2026-12-31 23:59:59.999"},
        {8, "2028-03-05 10:00:00.000", "2028-02-01 00:00:00.000", "2028-02-29 23:59:59.999"},
        {8, "2027-03-05 10:00:00.000", "2027-02-01 00:00:00.000", "2027-02-28 23:59:59.999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " at " + c.now);
        const auto [begin, end] = TemplateRange(c.number, At(c.now));
        EXPECT_EQ(begin, At(c.begin)) << begin.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(end, At(c.end)) << end.toString(Qt::ISODateWithMs).toStdString();
    }
    // Any number past 8 gives an invalid begin.
    EXPECT_FALSE(TemplateRange(9, At("2026-06-15 10:00:00.000")).first.isValid());
}

TEST(DateRangeFrame, MenuListsTheRangesWithSeparatorsAfterOneThreeFiveSeven)
{
    TDTEditGroupFrame frame;
    QStringList items;
    for (const QAction* a : frame.TemplatesMenu->actions())
        items.append(a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, QStringList({"Последние 24 часа", "Этот час", "-", "Предыдущий час",
                                  "Эта смена", "-", "Предыдущая смена", "Сегодня", "-", "Вчера",
                                  "Этот месяц", "-", "Предыдущий месяц"}));
    EXPECT_EQ(frame.btnTemplates->text(), "Заготовки");
}

TEST(DateRangeFrame, TemplatesKeepMillisecondsUntilTheUserEditsAField)
{
    TDTEditGroupFrame frame;
    frame.clock = [] { return At("2026-06-15 09:15:00.000"); };
    int shift = -1;
    const QList<QAction*> actions = frame.TemplatesMenu->actions();
    for (QAction* a : actions)
        if (a->text() == "Эта смена")
            shift = int(actions.indexOf(a));
    ASSERT_GE(shift, 0);
    // "Эта смена" at 09:15 on 15 June gives 08:00 that day to 07:59:59.999 the next day; the time
    // field shows whole seconds only.
    actions[shift]->trigger();
    EXPECT_EQ(frame.BeginDateTime(), At("2026-06-15 08:00:00.000"));
    EXPECT_EQ(frame.EndDateTime(), At("2026-06-16 07:59:59.999"));
    EXPECT_EQ(frame.DateEdit2->text(), "16.06.2026");
    EXPECT_EQ(frame.TimeEdit2->text(), "7:59:59");

    // The user's edit of the end time: the end becomes date field + time field.
    frame.TimeEdit2->setTime(QTime(6, 30, 0));
    EXPECT_EQ(frame.EndDateTime(), At("2026-06-16 06:30:00.000"));
    EXPECT_EQ(frame.BeginDateTime(), At("2026-06-15 08:00:00.000"));
    frame.DateEdit1->setDate(QDate(2026, 6, 1));
    EXPECT_EQ(frame.BeginDateTime(), At("2026-06-01 08:00:00.000"));
}
