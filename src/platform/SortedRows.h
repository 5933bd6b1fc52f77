#pragma once
// The rows of a flat table model in an order of its own: as the source has
// them, or sorted by one column. Sorting reads each row's key once and sorts
// positions, so that a click on a header of a grid with a few hundred
// thousand rows takes a fraction of a second (a comparison that asks the
// source for both values takes seconds there).
//
// Keys: numbers and date-times compare by value, everything else as text
// with letter case ignored; empty values come first in ascending order. Rows
// with equal keys keep their source order. A structural change of the source
// (reset, rows or columns added or removed, layout) is shown as a reset, and
// the rows are sorted again; a change of values leaves the order alone until
// the next sort. A column's keys are kept until the source changes, so that
// clicking its header again only reorders.

#include <QAbstractProxyModel>
#include <map>
#include <vector>

namespace platform
{

class SortedRows : public QAbstractProxyModel
{
public:
    explicit SortedRows(QObject* parent = nullptr) : QAbstractProxyModel(parent) {}

    void setSourceModel(QAbstractItemModel* source) override;
    // The role whose values are the sort keys (Qt::DisplayRole by default).
    void setSortRole(int role) { m_sortRole = role; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_order; }
    // A negative column restores the source order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;

private:
    // The sort keys of a column, read once until the source changes: numbers
    // and date-times by value, texts by their rank.
    struct SortKeys {
        std::vector<QVariant> values; // as read, to tell a real change
        std::vector<double> keys;
        std::vector<char> empty;
    };
    const SortKeys& keysOf(int column);
    void order();
    void forwardDataChanged(const QModelIndex& from, const QModelIndex& to,
                            const QList<int>& roles);

    std::vector<int> m_toSource;   // empty: the source order
    std::vector<int> m_fromSource; // the inverse of m_toSource
    int m_sortColumn = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    int m_sortRole = Qt::DisplayRole;
    std::map<int, SortKeys> m_keys;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace platform
