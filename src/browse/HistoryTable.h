#pragma once
// TfrmRecHistory: the history of the record under the cursor ("История"), a
// tool window over the data module's history query HistoryQ. HistoryModel
// gives the window's columns without a window.

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>

class QTableView;

namespace platform
{
class DataSet;
class SortedRows;
} // namespace platform

namespace browse
{

// The description and image of a history kind (0 "Создание", 1
// "Редактирование", 100 "Эл.подпись", 101 "Подпись отозвана"), and of a
// signature check (1 "Подпись в порядке", 0 "Ошибка подписи"); other values
// have none (empty text, image -1).
QString HistoryKindDescription(int kind);
int HistoryKindImage(int kind);
QString SignCheckDescription(int check);
int SignCheckImage(int check);

class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Kind, SignCheck, DateCreate, Fio, Uid, Comment, ColumnCount };
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit HistoryModel(platform::DataSet* history, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant value(int row, Column column) const;
    QPointer<platform::DataSet> m_history;
};

class TfrmRecHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRecHistory(platform::DataSet* history, QWidget* parent = nullptr);
    QTableView* grid;
    HistoryModel* model() const { return m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    HistoryModel* m_model;
    platform::SortedRows* m_sorted;
};

} // namespace browse
