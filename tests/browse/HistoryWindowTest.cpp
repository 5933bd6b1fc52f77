/*
 * Checks the history model and window. Each row's KIND and SIGNCHECK become a text and an icon
 * from HistoryImage, and the comment shows only its first line. The window is a non-modal tool
 * window that stays on top, with a grid that sorts by column. Fill builds a dataset with the
 * fields HistoryQ gives, the check already computed.
 */
#include "DataSet.h"
#include "HistoryTable.h"
#include "Icons.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

using namespace browse;

namespace
{

// A history dataset as HistoryQ gives it, with the calculated check already
// computed.
void Fill(platform::DataSet& history, const QList<std::pair<int, QVariant>>& rows)
{
    // The field order must match the value order given to appendRow below: kind, moment, user,
    // name, comment, check.
    history.addFieldDef("KIND", platform::FieldType::Integer);
    history.addFieldDef("DATECREATE", platform::FieldType::DateTime);
    history.addFieldDef("UID", platform::FieldType::Integer);
    history.addFieldDef("FIO", platform::FieldType::String, 100);
    history.addFieldDef("COMMENT", platform::FieldType::Memo);
    history.addFieldDef("SIGNCHECK", platform::FieldType::Integer);
    history.open();
    int i = 0;
    for (const auto& [kind, check] : rows)
        history.appendRow({kind, QDateTime(QDate(2026, 12, 1), QTime(8, i++, 5)), 1,
                           QString("Иванов"), QString("строка 1\r\nстрока 2"), check});
}

} // namespace

TEST(HistoryWindow, KindsAndChecksShowTheirTextAndImage)
{
    platform::DataSet history;
    // Kinds 0, 1, 100 and 101 have texts, while 2 and 7 have none. A check of 1 reads as a good
    // signature, 0 as a failed one, and -1 or null as nothing.
    Fill(history, {{0, -1}, {1, -1}, {2, -1}, {100, 1}, {100, 0}, {101, -1}, {7, QVariant()}});
    HistoryModel model(&history);
    QAbstractItemModelTester tester(&model);
    ASSERT_EQ(model.rowCount(), 7);
    const QStringList kinds = {"Создание",   "Редактирование",   "", "Эл.подпись",
                               "Эл.подпись", "Подпись отозвана", ""};
    const QStringList checks = {"", "", "", "Подпись в порядке", "Ошибка подписи", "", ""};
    // -1 means no image. Comparing by cacheKey requires HistoryImage to hand out the same icon on
    // every call.
    const QList<int> kindImages = {0, 1, -1, 2, 2, 4, -1};
    const QList<int> checkImages = {-1, -1, -1, 3, 4, -1, -1};
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(model.index(row, HistoryModel::Kind).data().toString(), kinds[row]);
        EXPECT_EQ(model.index(row, HistoryModel::SignCheck).data().toString(), checks[row]);
        const QIcon kindIcon =
            model.index(row, HistoryModel::Kind).data(Qt::DecorationRole).value<QIcon>();
        EXPECT_EQ(kindIcon.cacheKey(), HistoryImage(kindImages[row]).cacheKey());
        const QIcon checkIcon =
            model.index(row, HistoryModel::SignCheck).data(Qt::DecorationRole).value<QIcon>();
        EXPECT_EQ(checkIcon.cacheKey(), HistoryImage(checkImages[row]).cacheKey());
    }
    EXPECT_EQ(model.index(0, HistoryModel::DateCreate).data().toString(), "01.12.2026 8:00:05");
    EXPECT_EQ(model.index(0, HistoryModel::Fio).data().toString(), "Иванов");
    // "строка 1\r\nстрока 2" is cut at its first line break.
    EXPECT_EQ(model.index(0, HistoryModel::Comment).data().toString(), "строка 1");

    // Closing the dataset empties the model, so the row count follows the dataset's open state.
    history.close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(HistoryWindow, ToolWindowWithHeadersSortedByClick)
{
    platform::DataSet history;
    Fill(history, {{1, -1}, {0, -1}, {100, 1}});
    TfrmRecHistory window(&history);
    EXPECT_EQ(window.windowTitle(), "История");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.windowFlags() & Qt::Tool, Qt::Tool);
    EXPECT_FALSE(window.isModal());
    QStringList headers;
    // Hidden columns are skipped; column 0, the kind, has an empty title.
    for (int c = 0; c < HistoryModel::ColumnCount; ++c)
        if (!window.grid->isColumnHidden(c))
            headers.append(window.grid->model()->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(headers, QStringList({"", ".", "Дата/время", "Пользователь", "Комментарий"}));
    // Ascending by kind, 0 ("Создание") comes first and 100 ("Эл.подпись") last among the kinds 0,
    // 1 and 100.
    window.grid->sortByColumn(HistoryModel::Kind, Qt::AscendingOrder);
    EXPECT_EQ(window.grid->model()->index(0, 0).data().toString(), "Создание");
    EXPECT_EQ(window.grid->model()->index(2, 0).data().toString(), "Эл.подпись");
}
