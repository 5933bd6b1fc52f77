/*
 * Shows the rows of a history data set as a sorted, read-only table. HistoryModel reads each cell
 * live from the data set by its column's field name and turns kind and signature-check codes into
 * text and icons. It resets whenever the data set reports a change. TfrmRecHistory puts the model
 * behind a SortedRows proxy that sorts on SortRole. It restores its window placement when built
 * and saves it on close, under one settings key.
 */
#include "HistoryTable.h"

#include "DataSet.h"
#include "DateFormats.h"
#include "Icons.h"
#include "SettingsStore.h"
#include "SortedRows.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace browse
{

namespace
{

constexpr char kSettings[] = "TfrmRecHistory";

// Indexed by Column, so the order must follow the enum; a field name the data set lacks gives
// empty cells.
const char* const kFieldOf[HistoryModel::ColumnCount] = {"KIND", "SIGNCHECK", "DATECREATE",
                                                         "FIO",  "UID",       "COMMENT"};
const char* const kHeaders[HistoryModel::ColumnCount] = {
    "", ".", "Дата/время", "Пользователь", "", "Комментарий"};

} // namespace

QString HistoryKindDescription(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("Создание");
    case 1:
        return QStringLiteral("Редактирование");
    case 100:
        return QStringLiteral("Эл.подпись");
    case 101:
        return QStringLiteral("Подпись отозвана");
    default:
        return {};
    }
}

// Positions in HistoryImage's list: kind 101 shares image 4, the cross, with a failed signature
// check.
int HistoryKindImage(int kind)
{
    switch (kind) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 100:
        return 2;
    case 101:
        return 4;
    default:
        return -1;
    }
}

QString SignCheckDescription(int check)
{
    return check == 1   ? QStringLiteral("Подпись в порядке")
           : check == 0 ? QStringLiteral("Ошибка подписи")
                        : QString();
}

int SignCheckImage(int check)
{
    return check == 1 ? 3 : check == 0 ? 4 : -1;
}

HistoryModel::HistoryModel(platform::DataSet* history, QObject* parent)
    : QAbstractTableModel(parent), m_history(history)
{
    // With no data set nothing is connected and rowCount stays 0.
    if (history)
        connect(history, &platform::DataSet::dataSetChanged, this, [this] {
            // The model keeps no copy of the rows, so any change of the data set is passed on as a
            // full reset.
            beginResetModel();
            endResetModel();
        });
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    // m_history is a QPointer, so a destroyed data set reads as null and the table shows no rows.
    if (parent.isValid() || !m_history || !m_history->active())
        return 0;
    return m_history->recordCount();
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::value(int row, Column column) const
{
    const platform::Field* f = m_history->findField(QLatin1String(kFieldOf[column]));
    return f ? m_history->valueAt(row, f) : QVariant();
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto column = Column(index.column());
    const QVariant v = value(index.row(), column);
    // A null code becomes -1, which has no text or image, rather than the 0 that toInt would give
    // and that would read as a creation.
    const int number = v.isNull() ? -1 : v.toInt();
    // Sorting gets the raw value for every column, so kinds sort by code (0, 1, 100, 101) and
    // dates by time, not by their shown text.
    if (role == SortRole)
        return v;
    switch (column) {
    case Kind:
        if (role == Qt::DisplayRole)
            return HistoryKindDescription(number);
        if (role == Qt::DecorationRole)
            return HistoryImage(HistoryKindImage(number));
        break;
    case SignCheck:
        if (role == Qt::DisplayRole)
            return SignCheckDescription(number);
        if (role == Qt::DecorationRole)
            return HistoryImage(SignCheckImage(number));
        break;
    case DateCreate:
        if (role == Qt::DisplayRole) {
            const QDateTime dt = v.toDateTime();
            return dt.isValid() ? dt.toString(QLatin1String(platform::kShortDateFormat) + u' ' +
                                              QLatin1String(platform::kLongTimeFormat))
                                : QString();
        }
        break;
    case Comment:
        // One line per row: the first line of the comment.
        if (role == Qt::DisplayRole)
            return v.toString().section(u'\n', 0, 0).remove(u'\r');
        if (role == Qt::ToolTipRole && !v.toString().isEmpty())
            return v.toString();
        break;
    default:
        if (role == Qt::DisplayRole)
            return v.toString();
        break;
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

TfrmRecHistory::TfrmRecHistory(platform::DataSet* history, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmRecHistory"));
    setWindowTitle(QStringLiteral("История"));
    // Not modal, so the main window stays usable while the history is open.
    setModal(false);
    m_model = new HistoryModel(history, this);
    m_sorted = new platform::SortedRows(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(HistoryModel::SortRole);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(m_sorted);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(true);
    // Section -1 marks no column as sorted, so the rows start in the data set's order until a
    // header is clicked.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height: one text line plus 6 px.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // The UID column stays in the model but is not shown.
    grid->setColumnHidden(HistoryModel::Uid, true);
    grid->setColumnWidth(HistoryModel::Kind, 140);
    grid->setColumnWidth(HistoryModel::SignCheck, 175);
    grid->setColumnWidth(HistoryModel::DateCreate, 135);
    grid->setColumnWidth(HistoryModel::Fio, 160);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setWordWrap(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    resize(790, 240);
    // Placement is restored after the default size is set, so a saved placement takes precedence
    // over 790 by 240.
    platform::SettingsStore(QLatin1String(kSettings)).restorePlacement(*this);
}

void TfrmRecHistory::closeEvent(QCloseEvent* event)
{
    // Saved under the same key the constructor restores from.
    platform::SettingsStore(QLatin1String(kSettings)).savePlacement(*this);
    QDialog::closeEvent(event);
}

} // namespace browse
