#include "SortedRows.h"

#include <QDateTime>
#include <algorithm>
#include <numeric>

namespace platform
{

namespace
{

bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool IsDate(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
}

double DateKey(const QVariant& v)
{
    const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
    return double(dt.toMSecsSinceEpoch());
}

// Positions 0..n-1 sorted by key, empty keys first (ascending), stable.
template <class Key>
std::vector<int> SortedPositions(const std::vector<Key>& keys, const std::vector<char>& empty,
                                 Qt::SortOrder order)
{
    std::vector<int> positions(keys.size());
    std::iota(positions.begin(), positions.end(), 0);
    const bool ascending = order == Qt::AscendingOrder;
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        if (empty[size_t(a)] || empty[size_t(b)]) {
            if (empty[size_t(a)] == empty[size_t(b)])
                return false;
            return ascending ? bool(empty[size_t(a)]) : bool(empty[size_t(b)]);
        }
        return ascending ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
    });
    return positions;
}

} // namespace

void SortedRows::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        auto beginReset = [this] { beginResetModel(); };
        auto endReset = [this] {
            order();
            endResetModel();
        };
        m_connections = {
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, beginReset),
            connect(source, &QAbstractItemModel::modelReset, this, endReset),
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, beginReset),
            connect(source, &QAbstractItemModel::rowsInserted, this, endReset),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, beginReset),
            connect(source, &QAbstractItemModel::rowsRemoved, this, endReset),
            connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, beginReset),
            connect(source, &QAbstractItemModel::columnsInserted, this, endReset),
            connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, beginReset),
            connect(source, &QAbstractItemModel::columnsRemoved, this, endReset),
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, beginReset),
            connect(source, &QAbstractItemModel::layoutChanged, this, endReset),
            connect(source, &QAbstractItemModel::dataChanged, this,
                    &SortedRows::forwardDataChanged),
            connect(source, &QAbstractItemModel::headerDataChanged, this,
                    &QAbstractItemModel::headerDataChanged),
        };
    }
    order();
    endResetModel();
}

void SortedRows::sort(int column, Qt::SortOrder order)
{
    if (column == m_sortColumn && order == m_order && (column < 0 || !m_toSource.empty()))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<QModelIndex> sources;
    sources.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        sources.push_back(mapToSource(i));
    m_sortColumn = column;
    m_order = order;
    this->order();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& s : sources)
        after.append(mapFromSource(s));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SortedRows::order()
{
    m_toSource.clear();
    m_fromSource.clear();
    QAbstractItemModel* source = sourceModel();
    if (!source || m_sortColumn < 0 || m_sortColumn >= source->columnCount())
        return;
    const int rows = source->rowCount();
    std::vector<QVariant> values(static_cast<size_t>(rows));
    std::vector<char> empty(static_cast<size_t>(rows));
    bool numbers = true, dates = true;
    for (int r = 0; r < rows; ++r) {
        QVariant v = source->data(source->index(r, m_sortColumn), m_sortRole);
        empty[size_t(r)] =
            v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
        if (!empty[size_t(r)]) {
            numbers = numbers && IsNumber(v);
            dates = dates && IsDate(v);
        }
        values[size_t(r)] = std::move(v);
    }
    if (numbers || dates) {
        std::vector<double> keys(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r)
            if (!empty[size_t(r)])
                keys[size_t(r)] = dates ? DateKey(values[size_t(r)]) : values[size_t(r)].toDouble();
        m_toSource = SortedPositions(keys, empty, m_order);
    } else {
        std::vector<QString> keys(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r)
            if (!empty[size_t(r)])
                keys[size_t(r)] = values[size_t(r)].toString().toCaseFolded();
        m_toSource = SortedPositions(keys, empty, m_order);
    }
    m_fromSource.assign(size_t(rows), 0);
    for (int p = 0; p < rows; ++p)
        m_fromSource[size_t(m_toSource[size_t(p)])] = p;
}

void SortedRows::forwardDataChanged(const QModelIndex& from, const QModelIndex& to,
                                    const QList<int>& roles)
{
    if (m_toSource.empty()) {
        emit dataChanged(mapFromSource(from), mapFromSource(to), roles);
        return;
    }
    for (int r = from.row(); r <= to.row(); ++r) {
        const int shown = m_fromSource[size_t(r)];
        emit dataChanged(index(shown, from.column()), index(shown, to.column()), roles);
    }
}

QModelIndex SortedRows::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || !sourceModel())
        return {};
    const int row = m_toSource.empty() ? proxy.row() : m_toSource[size_t(proxy.row())];
    return sourceModel()->index(row, proxy.column());
}

QModelIndex SortedRows::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || source.row() >= rowCount())
        return {};
    const int row = m_fromSource.empty() ? source.row() : m_fromSource[size_t(source.row())];
    return index(row, source.column());
}

QModelIndex SortedRows::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SortedRows::parent(const QModelIndex&) const
{
    return {};
}

int SortedRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int SortedRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

} // namespace platform
