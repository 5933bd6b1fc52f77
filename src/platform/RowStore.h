#pragma once
// RowStore: the rows of a dataset kept column by column, each column in the
// narrowest form its values allow. Integers, numbers, flags and moments are
// plain numbers; texts are bytes in one buffer per column, in code page 1251
// where every character has a code (one byte a letter, Cyrillic included)
// and UTF-16 otherwise. A value whose type differs from its column's keeps
// its variant aside. Reading gives back the very variant that was stored:
// same type, same value.

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform
{

// A text as a column holds it: its bytes and whether they are UTF-16. Equal
// texts are stored alike, so stored forms compare and hash as the texts do.
struct StoredText {
    const char* data = nullptr;
    quint32 size = 0; // bytes
    bool wide = false;

    // The text itself; an empty text is empty, not null.
    QString toString() const;

    friend bool operator==(const StoredText& a, const StoredText& b)
    {
        return a.size == b.size && a.wide == b.wide &&
               (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
    }
};
size_t qHash(const StoredText& text, size_t seed = 0) noexcept;

class RowStore;

// Where a value is kept: a cell of a store; no store for NULL.
struct StoredCell {
    const RowStore* rows = nullptr;
    int row = -1;
    int column = -1;
};

class RowStore
{
public:
    using Row = std::vector<QVariant>;

    RowStore() = default;
    RowStore(const RowStore&) = delete; // a store keeps its identity
    RowStore& operator=(const RowStore&) = delete;

    // No rows; columns of no kind yet. Every reset and change of the rows
    // gives a new generation.
    void reset(int columns);
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return int(m_columns.size()); }
    quint64 generation() const { return m_generation; }

    QVariant value(int row, int column) const;
    Row row(int index) const;
    // The stored form of a text value; false when the cell holds no text.
    bool text(int row, int column, StoredText& out) const;
    // The cell as a whole number when its column keeps whole numbers.
    bool integer(int row, int column, qint64& out) const;
    // The cell's day and time when its column keeps moments.
    bool wallClock(int row, int column, QDate& day, QTime& time) const;

    void appendRow(const Row& values); // missing values are NULL
    // Opens a row at the end to be filled cell by cell: each of its cells
    // must then be set once, by setValue or in one of the stored forms.
    void beginRow();
    void insertRow(int at, const Row& values);
    void setRow(int index, const Row& values);
    void removeRow(int index);
    void setValue(int row, int column, const QVariant& value);
    // A text given as code page 1251 bytes, not widened first (snapshots
    // store texts so).
    void setCp1251(int row, int column, const char* bytes, qsizetype size);
    // A text given as UTF-8, converted into code page 1251 in place. False,
    // with nothing stored, when a character has no code, the bytes are not
    // UTF-8 or the column keeps no texts.
    bool setUtf8(int row, int column, const char* utf8, qsizetype size);
    // A local moment given as its day and time, not made into one first.
    void setWallClock(int row, int column, QDate day, QTime time);

    // Bytes of the texts the column keeps (and once kept).
    size_t textBytes(int column) const { return m_columns[size_t(column)].text.size(); }
    // Gives back the memory kept for growth; after a bulk fill.
    void squeeze();

    // The first row whose value in the column reads as the same text as the
    // key (numbers as their digits); -1 when none or the key is NULL. The
    // column's index is built at the first search and kept until the rows
    // change. The second form takes the key from a cell of another store
    // without making a text of it.
    int findFirst(int column, const QVariant& key) const;
    int findFirst(int column, const RowStore& keys, int keyRow, int keyColumn) const;

private:
    // Bytes that grow without being cleared first, by realloc (large blocks
    // are moved by remapping pages, not by copying them).
    class Bytes
    {
    public:
        Bytes() = default;
        Bytes(Bytes&& other) noexcept;
        Bytes& operator=(Bytes&& other) noexcept;
        ~Bytes() { std::free(m_data); }
        char* data() { return m_data; }
        const char* data() const { return m_data; }
        size_t size() const { return m_size; }
        void resize(size_t size); // new bytes are not cleared
        void insertZeros(size_t at, size_t count);
        void erase(size_t at, size_t count);
        void assignZeros(size_t size);
        void squeeze();

    private:
        void reserve(size_t capacity);
        char* m_data = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    enum class Kind : quint8 { None, Bool, Int32, Int64, Double, DateTime, Text };
    enum Mark : quint8 { Plain = 0, Invalid = 1, Other = 2 };
    struct Column {
        Kind kind = Kind::None;
        int width = 4;
        Bytes cells;                  // rowCount × width bytes
        std::vector<quint8> marks;    // empty while every cell is plain
        Bytes text;                   // the bytes of the texts
        std::vector<QVariant> others; // values not of the column's kind
    };

    static Kind kindOf(const QVariant& v);
    void openCells(int at); // a new cell in every column
    void chooseKind(Column& c, Kind kind);
    void store(Column& c, int row, const QVariant& v);        // into an opened cell
    static size_t reserveText(Column& c, size_t bytes, bool wide); // offset of the room
    void placeText(Column& c, int row, size_t offset, size_t bytes, bool wide);
    void mark(Column& c, int row, Mark m);
    void writeRow(int index, const Row& values);

    struct KeyIndex;
    const KeyIndex& keyIndex(int column) const;
    // The stored form a text would have, made in buffer.
    static void encodeText(const QString& s, std::vector<char>& buffer, StoredText& out);

    std::vector<Column> m_columns;
    int m_rowCount = 0;
    quint64 m_generation = 0;
    // Unique to this store for the life of the program: a key remembered
    // from it never passes for a cell of another store at the same address.
    static quint64 newIdentity();
    quint64 m_identity = newIdentity();
    mutable std::vector<std::shared_ptr<KeyIndex>> m_indexes; // by column
};

} // namespace platform
