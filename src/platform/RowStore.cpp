/*
 * Stores a dataset's rows column by column rather than as variants. Each column takes a kind from
 * its first non-NULL value and keeps fixed-width cells in a raw byte buffer, with texts in a
 * separate byte area referenced by offset and length. A per-column mark array, made only when
 * needed, flags cells holding an invalid variant, or a value of another type that goes to the
 * column's others list with its index in the cell. Every change bumps m_generation, which makes
 * the lazily built key indexes and the lookup probe in findFirst be rebuilt. Texts are kept in
 * code page 1251 when every character has a code, and as UTF-16 otherwise.
 */
#include "RowStore.h"

#include "Error.h"
#include "TextEncoding.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <utility>

namespace platform
{

// A process-wide counter, atomic so that stores made on different threads still get distinct
// identities. The probe cache in findFirst compares identities to tell key stores apart.
quint64 RowStore::newIdentity()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// The seed mixes in the size and the width flag, so the same bytes as narrow and as wide text hash
// differently. A tail under eight bytes is zero-padded into one last word, and the final fold
// mixes high bits into the low ones a table uses.
size_t qHash(const StoredText& text, size_t seed) noexcept
{
    // Keys are short (paths, codes): eight bytes at a time, multiplied and
    // folded, is plenty for a hash table and much cheaper than a keyed hash.
    constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
    quint64 h = (quint64(seed) ^ (quint64(text.size) << 1) ^ quint64(text.wide)) * kMultiplier;
    const char* p = text.data;
    size_t left = text.size;
    for (; left >= 8; p += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    quint64 last = 0;
    if (left > 0)
        std::memcpy(&last, p, left);
    h = (h ^ last) * kMultiplier;
    return size_t(h ^ (h >> 32));
}

namespace
{

// The top bit of a text cell's length word marks UTF-16 text. This is why reserveText refuses
// lengths of 2^31 bytes or more.
constexpr quint32 kWideBit = 0x80000000u;

// Copying through memcpy reads and writes typed values in the byte buffer without breaking the
// type-aliasing rules.
template <typename T>
T cellAs(const char* cell)
{
    T v;
    std::memcpy(&v, cell, sizeof v);
    return v;
}

template <typename T>
void putCell(char* cell, T v)
{
    std::memcpy(cell, &v, sizeof v);
}

constexpr qint64 kMsPerDay = 86400000;

// Day number and milliseconds of the day in one number, without asking the
// time zone for an offset either way but once, when the moment is made.
qint64 packWallClock(const QDateTime& dt)
{
    // Julian day times milliseconds per day, plus the milliseconds of the day. For example, day
    // 2460000 at 00:00:01 gives 2460000 × 86400000 + 1000.
    return dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

void splitWallClock(qint64 v, QDate& day, QTime& time)
{
    // C++ division truncates toward zero, so a negative v leaves a negative remainder; moving one
    // day back brings ms into 0..86399999. Example: v = -1 gives days -1 and ms 86399999.
    qint64 days = v / kMsPerDay, ms = v % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    day = QDate::fromJulianDay(days);
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime unpackWallClock(qint64 v)
{
    QDate day;
    QTime time;
    splitWallClock(v, day, time);
    // Rebuilt as a local-time moment, matching kindOf, which packs only local times.
    return QDateTime(day, time);
}

} // namespace

// The source is left empty and owning nothing, so its destructor frees nothing.
RowStore::Bytes::Bytes(Bytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

RowStore::Bytes& RowStore::Bytes::operator=(Bytes&& other) noexcept
{
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

// Grows with realloc, which keeps the contents. A failed realloc leaves the old block in place and
// throws bad_alloc.
void RowStore::Bytes::reserve(size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    void* grown = std::realloc(m_data, capacity);
    if (!grown)
        throw std::bad_alloc();
    m_data = static_cast<char*>(grown);
    m_capacity = capacity;
}

void RowStore::Bytes::resize(size_t size)
{
    // Grows to at least twice the capacity plus 64 bytes, so appending cell by cell stays cheap on
    // average. Shrinking only lowers m_size.
    if (size > m_capacity)
        reserve(std::max(size, m_capacity * 2 + 64));
    m_size = size;
}

// Requires at <= m_size. The tail is measured before the resize, then shifted right, and the gap
// of count bytes is zeroed.
void RowStore::Bytes::insertZeros(size_t at, size_t count)
{
    const size_t tail = m_size - at;
    resize(m_size + count);
    std::memmove(m_data + at + count, m_data + at, tail);
    std::memset(m_data + at, 0, count);
}

void RowStore::Bytes::erase(size_t at, size_t count)
{
    // Requires at + count <= m_size; the capacity is kept.
    std::memmove(m_data + at, m_data + at + count, m_size - at - count);
    m_size -= count;
}

void RowStore::Bytes::assignZeros(size_t size)
{
    resize(size);
    if (size)
        std::memset(m_data, 0, size);
}

// Gives memory back: an empty buffer is freed, otherwise realloc shrinks it to its size. If that
// realloc fails, the larger block is simply kept.
void RowStore::Bytes::squeeze()
{
    if (m_size == m_capacity)
        return;
    if (m_size == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    if (void* shrunk = std::realloc(m_data, m_size)) {
        m_data = static_cast<char*>(shrunk);
        m_capacity = m_size;
    }
}

// Only these types get packed cells. Any other type, an invalid or non-local QDateTime, or a null
// QString gives None and is kept as a whole variant.
RowStore::Kind RowStore::kindOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
        return Kind::Int32;
    case QMetaType::LongLong:
        return Kind::Int64;
    case QMetaType::Double:
        return Kind::Double;
    case QMetaType::QDateTime: {
        // Local moments only, kept as their day and time of day: the wall
        // clock that servers store and screens show.
        const QDateTime* dt = static_cast<const QDateTime*>(v.constData());
        return dt->isValid() && dt->timeSpec() == Qt::LocalTime ? Kind::DateTime : Kind::None;
    }
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->isNull() ? Kind::None : Kind::Text;
    default:
        return Kind::None;
    }
}

// Drops all rows, column kinds and indexes. The generation bump makes anything cached against the
// old contents be rebuilt.
void RowStore::reset(int columns)
{
    m_indexes.clear();
    m_columns.clear();
    m_columns.resize(size_t(columns));
    m_rowCount = 0;
    ++m_generation;
}

QString StoredText::toString() const
{
    // A wide text holds size/2 UTF-16 units. A narrow one is decoded from code page 1251, and an
    // empty one is returned as an empty, not null, string.
    if (wide)
        return QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    return size == 0 ? QStringLiteral("") : FromCp1251(data, size);
}

// Marks come first: Invalid gives an invalid variant, and Other gives the kept variant whose index
// the cell holds. Otherwise the cell is decoded by the column's kind, and a column without a kind
// gives an invalid variant.
QVariant RowStore::value(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    const char* cell = c.cells.data() + size_t(row) * size_t(c.width);
    if (!c.marks.empty()) {
        const quint8 m = c.marks[size_t(row)];
        if (m == Invalid)
            return QVariant();
        if (m == Other)
            return c.others[cellAs<quint32>(cell)];
    }
    switch (c.kind) {
    case Kind::Bool:
        return QVariant(cellAs<qint32>(cell) != 0);
    case Kind::Int32:
        return QVariant(cellAs<qint32>(cell));
    case Kind::Int64:
        return QVariant(qlonglong(cellAs<qint64>(cell)));
    case Kind::Double:
        return QVariant(cellAs<double>(cell));
    case Kind::DateTime:
        return QVariant(unpackWallClock(cellAs<qint64>(cell)));
    case Kind::Text: {
        // A text cell holds the offset in its first four bytes, and the length with the wide bit
        // in the next four.
        const quint32 size = cellAs<quint32>(cell + 4);
        return StoredText{c.text.data() + cellAs<quint32>(cell), size & ~kWideBit,
                          (size & kWideBit) != 0}
            .toString();
    }
    case Kind::None:
        break;
    }
    return QVariant();
}

RowStore::Row RowStore::row(int index) const
{
    Row r(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
        r[c] = value(index, int(c));
    return r;
}

// Gives a view into the store's own text area. Growing that area may move it, so the view lasts
// only until the next write. Returns false for any cell that is not a plain text.
bool RowStore::text(int row, int column, StoredText& out) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind != Kind::Text || (!c.marks.empty() && c.marks[size_t(row)] != Plain))
        return false;
    const char* cell = c.cells.data() + size_t(row) * 8;
    const quint32 size = cellAs<quint32>(cell + 4);
    out.data = c.text.data() + cellAs<quint32>(cell);
    out.size = size & ~kWideBit;
    out.wide = (size & kWideBit) != 0;
    return true;
}

bool RowStore::integer(int row, int column, qint64& out) const
{
    const Column& c = m_columns[size_t(column)];
    if ((c.kind != Kind::Int32 && c.kind != Kind::Int64) ||
        (!c.marks.empty() && c.marks[size_t(row)] != Plain))
        return false;
    const char* cell = c.cells.data() + size_t(row) * size_t(c.width);
    out = c.kind == Kind::Int32 ? cellAs<qint32>(cell) : cellAs<qint64>(cell);
    return true;
}

bool RowStore::wallClock(int row, int column, QDate& day, QTime& time) const
{
    const Column& c = m_columns[size_t(column)];
    if (c.kind != Kind::DateTime || (!c.marks.empty() && c.marks[size_t(row)] != Plain))
        return false;
    splitWallClock(cellAs<qint64>(c.cells.data() + size_t(row) * size_t(c.width)), day, time);
    return true;
}

void RowStore::openCells(int at)
{
    // Appending only extends each buffer; inserting shifts the later cells. The new cell is zero
    // and, where marks exist, Plain, so until it is written it reads as 0 or as an empty text in a
    // column that has a kind.
    const bool atEnd = at == m_rowCount;
    for (Column& c : m_columns) {
        if (atEnd) {
            c.cells.resize(c.cells.size() + size_t(c.width));
            std::memset(c.cells.data() + c.cells.size() - size_t(c.width), 0, size_t(c.width));
        } else {
            c.cells.insertZeros(size_t(at) * size_t(c.width), size_t(c.width));
        }
        if (!c.marks.empty())
            c.marks.insert(c.marks.begin() + at, Plain);
    }
    ++m_rowCount;
}

void RowStore::chooseKind(Column& c, Kind kind)
{
    // The first value that is not NULL gives the column its kind; every cell
    // so far is NULL, so the cells are simply laid out anew.
    c.kind = kind;
    // Bool and Int32 take 4 bytes. Int64, Double, packed DateTime and Text (offset plus length)
    // take 8.
    c.width = kind == Kind::Bool || kind == Kind::Int32 ? 4 : 8;
    // Lays out zeroed cells of the new width for every existing row. Any Invalid marks of those
    // rows stay in place.
    c.cells.assignZeros(size_t(m_rowCount) * size_t(c.width));
}

void RowStore::mark(Column& c, int row, Mark m)
{
    // The mark array is made at the first mark that is not Plain, with Plain for every existing
    // row. A column of only plain cells never gets one.
    if (c.marks.empty()) {
        if (m == Plain)
            return;
        c.marks.assign(size_t(m_rowCount), Plain);
    }
    c.marks[size_t(row)] = m;
}

void RowStore::placeText(Column& c, int row, size_t offset, size_t bytes, bool wide)
{
    char* cell = c.cells.data() + size_t(row) * 8;
    putCell(cell, quint32(offset));
    putCell(cell + 4, quint32(bytes) | (wide ? kWideBit : 0u));
    mark(c, row, Plain);
}

size_t RowStore::reserveText(Column& c, size_t bytes, bool wide)
{
    // A text is always appended at the end of the area. Its offset and length must fit in 32 bits,
    // and the length must also stay below the wide bit, or an Error ends the load.
    size_t offset = c.text.size();
    if (wide && (offset & 1))
        ++offset; // UTF-16 units start at even offsets
    if (offset + bytes > std::numeric_limits<quint32>::max() || bytes >= kWideBit)
        throw Error(QStringLiteral("Тексты столбца не помещаются в памяти набора данных"));
    c.text.resize(offset + bytes);
    return offset;
}

// An invalid variant only marks the cell and leaves its bytes. A value whose kind differs from the
// column's, or has no packed kind, goes to others with its index in the cell; a cell already
// marked Other reuses its slot. Example: storing the text "abc" in an Int32 column puts it in
// others.
void RowStore::store(Column& c, int row, const QVariant& v)
{
    if (!v.isValid()) {
        mark(c, row, Invalid);
        return;
    }
    const Kind kind = kindOf(v);
    // A column takes a kind only while it holds no Other values, because chooseKind zeroes the
    // cells that would hold their indexes.
    if (c.kind == Kind::None && kind != Kind::None && c.others.empty())
        chooseKind(c, kind);
    char* cell = c.cells.data() + size_t(row) * size_t(c.width);
    if (kind != c.kind || kind == Kind::None) {
        const bool reuse = !c.marks.empty() && c.marks[size_t(row)] == Other;
        if (reuse) {
            c.others[cellAs<quint32>(cell)] = v;
        } else {
            putCell(cell, quint32(c.others.size()));
            c.others.push_back(v);
            mark(c, row, Other);
        }
        return;
    }
    switch (kind) {
    case Kind::Bool:
        putCell(cell, qint32(v.toBool() ? 1 : 0));
        break;
    case Kind::Int32:
        putCell(cell, qint32(*static_cast<const int*>(v.constData())));
        break;
    case Kind::Int64:
        putCell(cell, qint64(*static_cast<const qlonglong*>(v.constData())));
        break;
    case Kind::Double:
        putCell(cell, *static_cast<const double*>(v.constData()));
        break;
    case Kind::DateTime:
        putCell(cell, packWallClock(*static_cast<const QDateTime*>(v.constData())));
        break;
    case Kind::Text: {
        // Code page 1251 when every character has a code, else UTF-16.
        const QString& s = *static_cast<const QString*>(v.constData());
        // Tries code page 1251 first, in size() bytes. If that fails, the narrow room is given
        // back and twice as many bytes are taken for UTF-16. Example: "abc" takes 3 bytes, while a
        // five-unit string with an uncoded character takes 10.
        const size_t narrow = size_t(s.size());
        const size_t offset = reserveText(c, narrow, false);
        if (EncodeCp1251(s, c.text.data() + offset)) {
            placeText(c, row, offset, narrow, false);
        } else {
            c.text.resize(offset);
            const size_t wideOffset = reserveText(c, narrow * 2, true);
            std::memcpy(c.text.data() + wideOffset, s.constData(), narrow * 2);
            placeText(c, row, wideOffset, narrow * 2, true);
        }
        return;
    }
    case Kind::None:
        break;
    }
    // Clears any earlier Invalid or Other mark of this row.
    mark(c, row, Plain);
}

void RowStore::setCp1251(int row, int column, const char* bytes, qsizetype size)
{
    // Copies code page bytes straight into the text area. If the column already has another kind,
    // the bytes go through setValue as a decoded string and so land in others.
    Column& c = m_columns[size_t(column)];
    if (size == 0)
        bytes = ""; // an empty text, never a null one
    // Byte 0x98 has no character: such bytes are widened as any reader would.
    const bool exact = std::memchr(bytes, '\x98', size_t(size)) == nullptr;
    if (exact && c.kind == Kind::None && c.others.empty())
        chooseKind(c, Kind::Text);
    if (!exact || c.kind != Kind::Text) {
        setValue(row, column, FromCp1251(bytes, size));
        return;
    }
    const size_t offset = reserveText(c, size_t(size), false);
    if (size > 0)
        std::memcpy(c.text.data() + offset, bytes, size_t(size));
    placeText(c, row, offset, size_t(size), false);
    ++m_generation;
}

bool RowStore::setUtf8(int row, int column, const char* utf8, qsizetype size)
{
    // Converts UTF-8 to code page 1251 directly in the area. It returns false, setting no cell,
    // when the column is not text or some character has no code, leaving the caller to store the
    // value another way. The area is trimmed to the bytes actually used in either case.
    Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::None && c.others.empty())
        chooseKind(c, Kind::Text);
    if (c.kind != Kind::Text)
        return false;
    // A code page text is never longer than its UTF-8 form.
    const size_t offset = reserveText(c, size_t(size), false);
    const qsizetype narrow = Utf8ToCp1251(utf8, size, c.text.data() + offset);
    c.text.resize(offset + size_t(std::max<qsizetype>(narrow, 0)));
    if (narrow < 0)
        return false;
    placeText(c, row, offset, size_t(narrow), false);
    ++m_generation;
    return true;
}

void RowStore::setWallClock(int row, int column, QDate day, QTime time)
{
    // Packs the same number as packWallClock without building a QDateTime. A column of another
    // kind gets the value through setValue instead.
    Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::None && c.others.empty())
        chooseKind(c, Kind::DateTime);
    if (c.kind != Kind::DateTime) {
        setValue(row, column, QDateTime(day, time));
        return;
    }
    putCell(c.cells.data() + size_t(row) * 8,
            day.toJulianDay() * kMsPerDay + time.msecsSinceStartOfDay());
    mark(c, row, Plain);
    ++m_generation;
}

void RowStore::writeRow(int index, const Row& values)
{
    // Columns beyond the given values are set to an invalid variant (NULL).
    for (size_t c = 0; c < m_columns.size(); ++c)
        store(m_columns[c], index, c < values.size() ? values[c] : QVariant());
    ++m_generation;
}

void RowStore::beginRow()
{
    // Opens a row of zeroed cells, to be filled cell by cell with setCp1251, setUtf8, setWallClock
    // or setValue.
    openCells(m_rowCount);
    ++m_generation;
}

void RowStore::appendRow(const Row& values)
{
    openCells(m_rowCount);
    writeRow(m_rowCount - 1, values);
}

void RowStore::insertRow(int at, const Row& values)
{
    openCells(at);
    writeRow(at, values);
}

void RowStore::setRow(int index, const Row& values)
{
    writeRow(index, values);
}

void RowStore::removeRow(int index)
{
    // Removes the row's cells and marks. Its text bytes and others entries stay where they are,
    // unreferenced.
    for (Column& c : m_columns) {
        c.cells.erase(size_t(index) * size_t(c.width), size_t(c.width));
        if (!c.marks.empty())
            c.marks.erase(c.marks.begin() + index);
    }
    --m_rowCount;
    ++m_generation;
}

void RowStore::setValue(int row, int column, const QVariant& value)
{
    store(m_columns[size_t(column)], row, value);
    ++m_generation;
}

void RowStore::squeeze()
{
    // Returns the spare capacity of every buffer, which is useful once loading is done.
    for (Column& c : m_columns) {
        c.cells.squeeze();
        c.marks.shrink_to_fit();
        c.text.squeeze();
        c.others.shrink_to_fit();
    }
}

// The index of a column: by stored text for a column of texts, by number for
// one of whole numbers, by the text of each value otherwise.
struct RowStore::KeyIndex {
    // The store's generation when the index was built; keyIndex rebuilds the index when they
    // differ.
    quint64 generation = 0;
    QHash<StoredText, int> texts;
    QHash<qint64, int> numbers;
    QHash<QString, int> others;
    // Text and Number are chosen only when no cell of the column is Other, so every value can be
    // found through its packed form.
    enum class By { Text, Number, Other } by = By::Other;
    // Numbers close together (reference codes) are found by position:
    // dense[n - low], -1 for none.
    qint64 low = 0;
    std::vector<int> dense;
    // The last key taken from a cell, and what it found: lookups of several
    // fields by the same key ask twice in a row.
    struct Probe {
        quint64 keys = 0; // the store's identity
        quint64 keysGeneration = 0;
        int row = -1;
        int column = -1;
        int found = -1;
    };
    mutable Probe last;

    // n - low taken as unsigned makes any n below low wrap to a huge value, so one comparison
    // rejects both ends. Example: with low 100 and five entries, 103 gives dense[3] and 99 gives
    // -1.
    int rowOfNumber(qint64 n) const
    {
        if (dense.empty())
            return numbers.value(n, -1);
        const quint64 at = quint64(n - low);
        return at < dense.size() ? dense[size_t(at)] : -1;
    }
    // The dense table is built only when the key span is under 4 × count + 64. For example, 10
    // keys from 1 to 100 span 99 < 104, so a 100-entry table is made, while keys 1 and 1000000
    // stay in the hash.
    void makeDense()
    {
        if (numbers.isEmpty())
            return;
        qint64 high = low = numbers.constBegin().key();
        for (auto it = numbers.constBegin(); it != numbers.constEnd(); ++it) {
            low = std::min(low, it.key());
            high = std::max(high, it.key());
        }
        if (quint64(high - low) >= quint64(numbers.size()) * 4 + 64)
            return;
        dense.assign(size_t(high - low + 1), -1);
        for (auto it = numbers.constBegin(); it != numbers.constEnd(); ++it)
            dense[size_t(it.key() - low)] = it.value();
    }
};

const RowStore::KeyIndex& RowStore::keyIndex(int column) const
{
    // Built lazily per column and cached through mutable shared pointers. Any change bumps
    // m_generation, and the next call rebuilds. NULL cells are left out of every index.
    if (m_indexes.size() < m_columns.size())
        m_indexes.resize(m_columns.size());
    std::shared_ptr<KeyIndex>& slot = m_indexes[size_t(column)];
    if (slot && slot->generation == m_generation)
        return *slot;
    auto index = std::make_shared<KeyIndex>();
    index->generation = m_generation;
    const Column& c = m_columns[size_t(column)];
    const bool plain = std::none_of(c.marks.begin(), c.marks.end(),
                                    [](quint8 m) { return m == Other; });
    if (plain && c.kind == Kind::Text)
        index->by = KeyIndex::By::Text;
    else if (plain && (c.kind == Kind::Int32 || c.kind == Kind::Int64))
        index->by = KeyIndex::By::Number;
    // From the bottom up, so that the first row with a key is the one kept.
    for (int row = m_rowCount - 1; row >= 0; --row) {
        StoredText text;
        qint64 number;
        switch (index->by) {
        case KeyIndex::By::Text:
            if (this->text(row, column, text))
                index->texts.insert(text, row);
            break;
        case KeyIndex::By::Number:
            if (integer(row, column, number))
                index->numbers.insert(number, row);
            break;
        case KeyIndex::By::Other: {
            const QVariant v = value(row, column);
            // Other keys are compared as text, so 1 and "1" become the same key.
            if (v.isValid() && !v.isNull())
                index->others.insert(v.toString(), row);
            break;
        }
        }
    }
    if (index->by == KeyIndex::By::Number)
        index->makeDense();
    slot = std::move(index);
    return *slot;
}

void RowStore::encodeText(const QString& s, std::vector<char>& buffer, StoredText& out)
{
    // Produces the bytes store would write for s, so a looked-up key hashes and compares like a
    // stored text. buffer owns those bytes, and out points into it.
    buffer.resize(size_t(s.size()));
    out.wide = !EncodeCp1251(s, buffer.data());
    if (out.wide)
        buffer.assign(reinterpret_cast<const char*>(s.constData()),
                      reinterpret_cast<const char*>(s.constData() + s.size()));
    out.data = buffer.data();
    out.size = quint32(buffer.size());
}

int RowStore::findFirst(int column, const QVariant& key) const
{
    // NULL never matches. Integer keys go straight to a Number index, and every other case goes
    // through the key's text.
    if (!key.isValid() || key.isNull())
        return -1;
    const KeyIndex& index = keyIndex(column);
    switch (index.by) {
    case KeyIndex::By::Number: {
        const int type = key.typeId();
        if (type == QMetaType::Int || type == QMetaType::LongLong)
            return index.rowOfNumber(key.toLongLong());
        // A text finds a number only when it is the number's very digits.
        bool ok = false;
        const QString text = key.toString();
        const qint64 n = text.toLongLong(&ok);
        // For example, "42" finds 42, but "042" and " 42" find nothing, since their text differs
        // from QString::number.
        return ok && QString::number(n) == text ? index.rowOfNumber(n) : -1;
    }
    case KeyIndex::By::Text: {
        std::vector<char> buffer;
        StoredText text;
        encodeText(key.toString(), buffer, text);
        return index.texts.value(text, -1);
    }
    case KeyIndex::By::Other:
        break;
    }
    return index.others.value(key.toString(), -1);
}

int RowStore::findFirst(int column, const RowStore& keys, int keyRow, int keyColumn) const
{
    // Reads the key cell of the other store in packed form where both sides allow it, and
    // otherwise falls back to the variant search. The answer is remembered with the key store's
    // identity, generation, row and column, so a second lookup field asking with the same cell
    // skips the search.
    const KeyIndex& index = keyIndex(column);
    // The probe lives in the cached index, so it disappears whenever this store changes and the
    // index is rebuilt.
    KeyIndex::Probe& last = index.last;
    if (last.keys == keys.m_identity && last.keysGeneration == keys.m_generation &&
        last.row == keyRow && last.column == keyColumn)
        return last.found;
    StoredText text;
    qint64 number;
    int found;
    if (index.by == KeyIndex::By::Text && keys.text(keyRow, keyColumn, text))
        found = index.texts.value(text, -1);
    else if (index.by == KeyIndex::By::Number && keys.integer(keyRow, keyColumn, number))
        found = index.rowOfNumber(number);
    else
        found = findFirst(column, keys.value(keyRow, keyColumn));
    last = {keys.m_identity, keys.m_generation, keyRow, keyColumn, found};
    return found;
}

} // namespace platform
