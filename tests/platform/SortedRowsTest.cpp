/*
 * Runs SortedRows over a QStandardItemModel while QAbstractItemModelTester checks the proxy's
 * signals, then reads back what the proxy shows. Fill loads one column whose sort value is the
 * typed QVariant, and Shown lists the display texts in proxy order. The first test compares
 * numbers, dates and texts, each by its own kind, with empty values first. The second checks that
 * equal rows keep source order, that persistent indexes stay on their rows and that source changes
 * reach the proxy.
 */
#include "SortedRows.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using platform::SortedRows;

namespace
{

// A one-column table of values as the source's Qt::UserRole + 1 data.
void Fill(QStandardItemModel& model, const QVariantList& values)
{
    // Each case refills from nothing, so no rows of the previous case stay behind.
    model.clear();
    for (const QVariant& v : values) {
        // The display text is only the string form; sorting reads the typed value under
        // Qt::UserRole + 1, which is why 9.5 lands between 9 and 10 rather than in text order.
        auto* item = new QStandardItem(v.toString());
        item->setData(v, Qt::UserRole + 1);
        model.appendRow(item);
    }
}

QStringList Shown(const SortedRows& rows)
{
    QStringList texts;
    for (int r = 0; r < rows.rowCount(); ++r)
        texts.append(rows.index(r, 0).data().toString());
    return texts;
}

} // namespace

TEST(SortedRows, SortsNumbersDatesAndTextsByKindWithEmptyValuesFirst)
{
    QStandardItemModel source;
    SortedRows rows;
    QAbstractItemModelTester tester(&rows);
    rows.setSortRole(Qt::UserRole + 1);
    rows.setSourceModel(&source);

    struct Case {
        const char* name;
        QVariantList values;
        QStringList ascending;
        QStringList descending;
    };
    const QDateTime t(QDate(2026, 12, 1), QTime(8, 0));
    const Case cases[] = {
        {"numbers",
         {10, 9, QVariant(), 100, 9.5},
         {"", "9", "9.5", "10", "100"},
         {"100", "10", "9.5", "9", ""}},
        {"dates",
         {t.addDays(1), t, t.addSecs(-1)},
         {QVariant(t.addSecs(-1)).toString(), QVariant(t).toString(),
          QVariant(t.addDays(1)).toString()},
         {QVariant(t.addDays(1)).toString(), QVariant(t).toString(),
          QVariant(t.addSecs(-1)).toString()}},
        {"texts, letter case ignored",
         {"Яблоко", "абрикос", "", "Банан"},
         {"", "абрикос", "Банан", "Яблоко"},
         {"Яблоко", "Банан", "абрикос", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(source, c.values);
        rows.sort(0, Qt::AscendingOrder);
        EXPECT_EQ(Shown(rows), c.ascending);
        rows.sort(0, Qt::DescendingOrder);
        EXPECT_EQ(Shown(rows), c.descending);
        // Column -1 leaves sorting before the next case refills the source.
        rows.sort(-1);
    }
}

TEST(SortedRows, KeepsEqualRowsInSourceOrderAndFollowsTheSource)
{
    QStandardItemModel source;
    SortedRows rows;
    QAbstractItemModelTester tester(&rows);
    rows.setSourceModel(&source);
    for (const char* text : {"b", "a1", "B", "a2"}) {
        auto* item = new QStandardItem(QString::fromLatin1(text));
        // Column 0 shows only the first letter and column 1 the full text, so rows that tie in
        // column 0 can still be told apart by column 1.
        item->setData(QString::fromLatin1(text).left(1), Qt::DisplayRole + 0);
        source.appendRow({item, new QStandardItem(QString::fromLatin1(text))});
    }
    rows.sort(0);
    // Column 0 holds the first letter: "a" twice, "b" and "B" equal.
    QStringList second;
    for (int r = 0; r < rows.rowCount(); ++r)
        second.append(rows.index(r, 1).data().toString());
    // Source order is b, a1, B, a2; ascending by letter with case ignored gives a1, a2, then b
    // before B, as they stand in the source.
    EXPECT_EQ(second, QStringList({"a1", "a2", "b", "B"}));

    // A persistent index (the current row of a view) stays on its row.
    const QPersistentModelIndex current = rows.index(3, 1);
    rows.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(current.data().toString(), "B");
    // Descending order is b, B, a1, a2, so B moves to proxy row 1 and the persistent index goes
    // with it, still mapping to source row 2.
    EXPECT_EQ(rows.mapToSource(current).row(), 2);
    EXPECT_EQ(rows.mapFromSource(source.index(2, 1)), QModelIndex(current));

    // A changed value counts at the next sort.
    source.item(1, 0)->setText("z");
    // Source row 1 is a1; its letter becomes z, so ascending order is now a2, b, B, z and a1 ends
    // at row 3.
    rows.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(rows.index(3, 1).data().toString(), "a1");

    // New rows are sorted in.
    source.appendRow({new QStandardItem("c"), new QStandardItem("c1")});
    // The appended c is placed between B and z without another sort call.
    EXPECT_EQ(rows.index(3, 1).data().toString(), "c1");
    rows.sort(-1);
    // Back in source order the new row is the fifth, row 4.
    EXPECT_EQ(rows.index(4, 1).data().toString(), "c1");
}
