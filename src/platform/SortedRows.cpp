/*
 * Implements SortedRows by reading a column's values once into numeric keys, sorting row positions
 * by those keys, and translating rows through two index tables. keysOf reads and caches a column's
 * keys. order turns the current column and direction into m_toSource and its inverse m_fromSource,
 * which mapToSource and mapFromSource consult. sort wraps order in layout signals and moves
 * persistent indexes. setSourceModel routes every structural signal of the source to a reset that
 * clears the cache and reorders. forwardDataChanged drops cached columns whose values really
 * changed and does not reorder.
 */
#include "SortedRows.h"

#include <QDateTime>
#include <QHash>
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
    // A Bool counts as a number, so a column of booleans sorts by 0 and 1; numeric text held as a
    // string does not count.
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
    // A QDate becomes the start of its day, so dates and date-times in one column compare on one
    // millisecond scale.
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
        // Empties are decided before keys, because an empty row's key is left at 0.0 and would
        // otherwise mix with real zeros. Two empties compare equal, so stable_sort keeps their
        // source order.
        if (empty[size_t(a)] || empty[size_t(b)]) {
            if (empty[size_t(a)] == empty[size_t(b)])
                return false;
            // Ascending puts empties first and descending puts them last. For keys 3, empty, 1
            // ascending gives positions 1, 2, 0, and descending gives 0, 2, 1.
            return ascending ? bool(empty[size_t(a)]) : bool(empty[size_t(b)]);
        }
        return ascending ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
    });
    return positions;
}

// The rank of each row's text among the distinct texts, case ignored.
// Grid columns repeat their texts a lot (states, references, equipment
// names), so each distinct text is case-folded and compared once.
std::vector<double> TextRanks(const std::vector<QVariant>& values, const std::vector<char>& empty)
{
    const size_t rows = values.size();
    QHash<QString, int> idOf;
    std::vector<QString> distinct;
    // An id of -1 marks an empty row; such rows keep rank 0.0 and are placed by their empty flag
    // instead.
    std::vector<int> ids(rows, -1);
    for (size_t r = 0; r < rows; ++r) {
        if (empty[r])
            continue;
        const QString text = values[r].toString();
        auto it = idOf.constFind(text);
        if (it == idOf.constEnd()) {
            // Lookup is by exact text but the stored copy is case-folded. "abc" and "ABC"
            // therefore get separate ids with equal folded texts, and stable sorting gives them
            // adjacent ranks in order of first appearance.
            it = idOf.insert(text, int(distinct.size()));
            distinct.push_back(text.toCaseFolded());
        }
        ids[r] = *it;
    }
    const std::vector<char> none(distinct.size(), 0);
    // Folded texts compare by QString's operator<, not by locale. For values "b", "A", "a" the
    // ranks come out 2, 0, 1.
    const std::vector<int> byText = SortedPositions(distinct, none, Qt::AscendingOrder);
    std::vector<int> rank(distinct.size());
    for (size_t i = 0; i < byText.size(); ++i)
        rank[size_t(byText[i])] = int(i);
    std::vector<double> ranks(rows, 0.0);
    for (size_t r = 0; r < rows; ++r)
        if (ids[r] >= 0)
            ranks[r] = rank[size_t(ids[r])];
    return ranks;
}

} // namespace

void SortedRows::setSourceModel(QAbstractItemModel* source)
{
    // The reset spans disconnecting the old source, installing the new one and reordering, so
    // views never see a half-switched model.
    beginResetModel();
    // The old connections are dropped first so that signals from a previous source cannot reset or
    // reorder this model.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    m_keys.clear();
    if (source) {
        auto beginReset = [this] { beginResetModel(); };
        auto endReset = [this] {
            // The cached keys belong to the old rows and must go before order reads the column
            // again. The sort column and direction survive the change.
            m_keys.clear();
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
    // Runs even without a source: order then leaves both tables empty, which means source order.
    order();
    endResetModel();
}

void SortedRows::sort(int column, Qt::SortOrder order)
{
    // The early return needs m_toSource to be non-empty for a column of 0 or more, because an
    // empty table there means order could not sort before (no source, column out of range, no
    // rows). In that case the sort is retried.
    if (column == m_sortColumn && order == m_order && (column < 0 || !m_toSource.empty()))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are turned into source indexes before the tables change and mapped back
    // afterwards, so selections and the current cell follow their rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<QModelIndex> sources;
    sources.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        sources.push_back(mapToSource(i));
    m_sortColumn = column;
    m_order = order;
    // Qualified because the parameter named order hides the member function.
    this->order();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& s : sources)
        after.append(mapFromSource(s));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const SortedRows::SortKeys& SortedRows::keysOf(int column)
{
    auto cached = m_keys.find(column);
    if (cached != m_keys.end())
        return cached->second;
    QAbstractItemModel* source = sourceModel();
    const int rows = source->rowCount();
    SortKeys k;
    std::vector<QVariant>& values = k.values;
    values.resize(static_cast<size_t>(rows));
    k.empty.assign(static_cast<size_t>(rows), 0);
    k.keys.assign(static_cast<size_t>(rows), 0.0);
    bool numbers = true, dates = true;
    for (int r = 0; r < rows; ++r) {
        QVariant v = source->data(source->index(r, column), m_sortRole);
        const bool isEmpty =
            v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
        k.empty[size_t(r)] = isEmpty;
        if (!isEmpty) {
            // The type vote covers non-empty values only. A column with no non-empty values passes
            // both tests, but it has no keys to fill.
            numbers = numbers && IsNumber(v);
            dates = dates && IsDate(v);
        }
        values[size_t(r)] = std::move(v);
    }
    for (int r = 0; r < rows; ++r)
        if (!k.empty[size_t(r)] && (numbers || dates))
            k.keys[size_t(r)] = dates ? DateKey(values[size_t(r)]) : values[size_t(r)].toDouble();
    if (!numbers && !dates)
        k.keys = TextRanks(values, k.empty);
    // The returned reference points into m_keys, so it stays valid only until that column's entry
    // is erased.
    return m_keys.emplace(column, std::move(k)).first->second;
}

void SortedRows::order()
{
    // Clearing first makes every early return below mean source order.
    m_toSource.clear();
    m_fromSource.clear();
    QAbstractItemModel* source = sourceModel();
    if (!source || m_sortColumn < 0 || m_sortColumn >= source->columnCount())
        return;
    const SortKeys& k = keysOf(m_sortColumn);
    m_toSource = SortedPositions(k.keys, k.empty, m_order);
    m_fromSource.assign(m_toSource.size(), 0);
    // The inverse is built from the sorted positions: m_toSource 1, 2, 0 gives m_fromSource 2, 0,
    // 1.
    for (size_t p = 0; p < m_toSource.size(); ++p)
        m_fromSource[size_t(m_toSource[p])] = int(p);
}

void SortedRows::forwardDataChanged(const QModelIndex& from, const QModelIndex& to,
                                    const QList<int>& roles)
{
    // A column whose values changed sorts anew at the next click; the rows
    // stay where they are until then.
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        const std::vector<QVariant>& values = it->second.values;
        bool same = true;
        // Only cached columns inside the changed span are checked, and only over the changed rows.
        // A row beyond the stored values also counts as a change.
        if (it->first >= from.column() && it->first <= to.column())
            for (int r = from.row(); same && r <= to.row(); ++r)
                same = size_t(r) < values.size() &&
                       sourceModel()->data(sourceModel()->index(r, it->first), m_sortRole) ==
                           values[size_t(r)];
        it = same ? std::next(it) : m_keys.erase(it);
    }
    // Unsorted, the proxy rows equal the source rows, so the span is forwarded as one range.
    if (m_toSource.empty()) {
        emit dataChanged(mapFromSource(from), mapFromSource(to), roles);
        return;
    }
    // Sorted, rows that are adjacent in the source may be scattered in the proxy, so each row is
    // announced on its own at its shown position.
    for (int r = from.row(); r <= to.row(); ++r) {
        const int shown = m_fromSource[size_t(r)];
        emit dataChanged(index(shown, from.column()), index(shown, to.column()), roles);
    }
}

QModelIndex SortedRows::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || !sourceModel())
        return {};
    // An empty table means identity.
    const int row = m_toSource.empty() ? proxy.row() : m_toSource[size_t(proxy.row())];
    return sourceModel()->index(row, proxy.column());
}

QModelIndex SortedRows::mapFromSource(const QModelIndex& source) const
{
    // Rejecting rows beyond rowCount keeps the m_fromSource lookup within its size.
    if (!source.isValid() || source.row() >= rowCount())
        return {};
    const int row = m_fromSource.empty() ? source.row() : m_fromSource[size_t(source.row())];
    return index(row, source.column());
}

QModelIndex SortedRows::index(int row, int column, const QModelIndex& parent) const
{
    // The model is flat: only top-level indexes within the source's size exist.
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
