// The snapshot format of datasets (little-endian; texts are a 32-bit length and
// code page 1251 bytes):
//   "RADICAL FILE", field count, per field: name, type code (4), size (4),
//   required (1); row count; per row and field one tagged value.
// The reader never reads outside its buffer: any short or inconsistent input
// ends in "Invalid file format".

#include "DataSet.h"
#include "Error.h"
#include "TextEncoding.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace platform
{

namespace
{

// Turns a dataset's data fields and rows into one byte buffer and back, and stores or reads that
// buffer as a file. saveToBytes writes the field descriptions through Writer, then every row's
// values through writeValue. loadFromBytes closes the dataset first, then reads the same sequence
// through Reader and readValue. It sets the field definitions, binds them to slots, fills the row
// store cell by cell and only then calls finishOpen. Reader keeps a reference to the caller's
// buffer, so that buffer must outlive it.
constexpr char kMagic[] = "RADICAL FILE";
constexpr int kMagicSize = 12;
const char* const kInvalidFormat = "Invalid file format";

// One of these bytes comes before every stored value; readValue refuses any other byte in that
// place.
enum Tag : quint8 {
    TagInteger = 0,
    TagText = 1,
    TagDouble = 2,
    TagCurrency = 3,
    TagBoolean = 4,
    TagArray = 5,
    TagBytes = 6,
    TagDateTime = 7,
    TagNull = 8,
};

// Date-times are stored as days counted from this day, with the time of day as the fraction.
const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Example: a moment one and a half days after day zero gives 1 + 0.5 = 1.5; six hours into the day
// before day zero gives -1 - 0.25 = -1.25.
double toDays(const QDateTime& dt)
{
    const qint64 days = kDayZero.daysTo(dt.date());
    const double fraction = dt.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before day zero the fraction still counts forward from midnight.
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

// Reverses toDays: trunc goes toward zero, so -1.25 gives whole -1 and 0.25 × 86400000 = 21600000
// ms, which is six hours into the day before day zero.
QDateTime fromDays(double v)
{
    const double whole = std::trunc(v);
    const qint64 ms = qint64(std::llround(std::fabs(v - whole) * kMsPerDay));
    QDate date = kDayZero.addDays(qint64(whole));
    // A fraction that rounds up to a whole day becomes midnight of the following day, because
    // QTime cannot hold 86400000 ms.
    if (ms >= qint64(kMsPerDay))
        return QDateTime(date.addDays(1), QTime(0, 0));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Appends into a buffer it sizes itself, so that the many small pieces of a
// snapshot cost a copy each and nothing more.
class Writer
{
public:
    // Grows the buffer itself, not only its capacity; m_used stays put, so take cuts off whatever
    // part goes unused.
    void reserve(qsizetype n)
    {
        if (n > m_out.size())
            m_out.resize(n);
    }
    void raw(const char* p, qsizetype n)
    {
        if (n == 0)
            return;
        // Doubling keeps many small appends from resizing the buffer each time.
        if (m_used + n > m_out.size())
            m_out.resize(std::max(m_used + n, m_out.size() * 2));
        std::memcpy(m_out.data() + m_used, p, size_t(n));
        m_used += n;
    }
    void u8(quint8 v) { raw(reinterpret_cast<const char*>(&v), 1); }
    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        raw(b, 4);
    }
    void i64(qint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        raw(b, 8);
    }
    void f64(double v)
    {
        // The double's bit pattern goes out as a little-endian 64-bit integer; Reader::f64
        // reverses this exactly.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        i64(qint64(bits));
    }
    void bytes(const QByteArray& b)
    {
        i32(qint32(b.size()));
        raw(b.constData(), b.size());
    }
    // Drops the tail that reserve or doubling added beyond the bytes written, then moves the
    // buffer out without a copy.
    QByteArray take()
    {
        m_out.truncate(m_used);
        return std::move(m_out);
    }

private:
    QByteArray m_out;
    qsizetype m_used = 0;
};

// Reads the snapshot front to back from m_pos; every read passes through take, which refuses a
// negative or too long length before any pointer is formed.
class Reader
{
public:
    explicit Reader(const QByteArray& b) : m_data(b) {}
    qsizetype left() const { return m_data.size() - m_pos; }
    const char* take(qsizetype n)
    {
        // A negative n comes from a corrupt length prefix read as a signed 32-bit value.
        if (n < 0 || left() < n)
            throw Error(QString::fromLatin1(kInvalidFormat));
        const char* p = m_data.constData() + m_pos;
        m_pos += n;
        return p;
    }
    quint8 u8() { return quint8(*take(1)); }
    qint32 i32() { return qFromLittleEndian<qint32>(take(4)); }
    qint64 i64() { return qFromLittleEndian<qint64>(take(8)); }
    double f64()
    {
        const quint64 bits = quint64(i64());
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    QByteArray bytes()
    {
        const qint32 n = i32();
        // Copies the bytes, unlike view, which points into the reader's buffer and is valid only
        // while that buffer lives.
        return QByteArray(take(n), n);
    }
    QByteArrayView view()
    {
        const qint32 n = i32();
        return QByteArrayView(take(n), n);
    }
    // At the end it gives 0xFF, which is no tag, so a caller that tests for a tag falls through to
    // readValue, and readValue throws there.
    quint8 peek() const { return left() > 0 ? quint8(m_data[m_pos]) : quint8(0xFF); }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
};

// Codes 1 to 21 and Largeint are written as they are; any other type is written as 0, which the
// loader accepts as a known type.
int typeCode(FieldType t)
{
    const int code = int(t);
    return (code >= 1 && code <= 21) || t == FieldType::Largeint ? code : 0;
}

void writeValue(Writer& w, const FieldDef& def, const QVariant& v)
{
    const bool null = !v.isValid() || v.isNull();
    // Binary and blob fields always carry the bytes tag, with null written as length 0; the reader
    // turns any empty bytes value back into null.
    if (IsBlobType(def.type) || def.type == FieldType::Bytes || def.type == FieldType::VarBytes) {
        w.u8(TagBytes);
        if (null)
            w.i32(0);
        else
            w.bytes(v.typeId() == QMetaType::QString ? ToCp1251(v.toString()) : v.toByteArray());
        return;
    }
    if (null) {
        w.u8(TagNull);
        return;
    }
    switch (def.type) {
    case FieldType::String:
        w.u8(TagText);
        w.bytes(ToCp1251(v.toString()));
        return;
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::Largeint: {
        // The integer tag holds 32 bits; a larger number goes as its decimal
        // text, which reads back exactly, instead of being cut down.
        const qint64 n = v.toLongLong();
        // Example: 5000000000 is above 2147483647, so it is written as the text "5000000000"; on
        // load ConvertForField turns that text back into the integer.
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) {
            w.u8(TagText);
            w.bytes(QByteArray::number(n));
            return;
        }
        w.u8(TagInteger);
        w.i32(qint32(n));
        return;
    }
    case FieldType::Float:
    case FieldType::BCD:
        w.u8(TagDouble);
        w.f64(v.toDouble());
        return;
    case FieldType::Currency:
        w.u8(TagCurrency);
        // Currency is kept as ten-thousandths, rounded: 12.34567 is stored as 123457 and reads
        // back as 12.3457.
        w.i64(qint64(std::llround(v.toDouble() * 10000.0)));
        return;
    case FieldType::Boolean:
        w.u8(TagBoolean);
        w.u8(v.toBool() ? 1 : 0);
        return;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        w.u8(TagDateTime);
        w.f64(toDays(v.toDateTime()));
        return;
    // Every other type is stored as its text.
    default:
        w.u8(TagText);
        w.bytes(ToCp1251(v.toString()));
        return;
    }
}

// depth limits nested arrays to nine levels, so crafted input cannot recurse without end.
QVariant readValue(Reader& r, const FieldDef& def, int depth)
{
    switch (r.u8()) {
    case TagInteger:
        return QVariant(int(r.i32()));
    case TagText:
        return FromCp1251(r.bytes());
    case TagDouble:
        return r.f64();
    case TagCurrency:
        return double(r.i64()) / 10000.0;
    case TagBoolean:
        return r.u8() != 0;
    case TagArray: {
        if (depth > 8)
            throw Error(QString::fromLatin1(kInvalidFormat));
        const qint32 low = r.i32(), high = r.i32();
        // Computed in 64 bits so that high - low cannot overflow. Every element takes at least its
        // tag byte, so a count larger than the bytes left cannot be valid and is refused before
        // any allocation.
        const qint64 count = qint64(high) - qint64(low) + 1;
        if (count < 0 || count > r.left())
            throw Error(QString::fromLatin1(kInvalidFormat));
        QVariantList items;
        for (qint64 i = 0; i < count; ++i)
            items.append(readValue(r, def, depth + 1));
        return items;
    }
    case TagBytes: {
        const QByteArray b = r.bytes();
        // An empty bytes value means null, which matches how writeValue stores a null blob.
        if (b.isEmpty())
            return QVariant();
        if (IsTextType(def.type))
            return FromCp1251(b);
        return b;
    }
    case TagDateTime: {
        const double days = r.f64();
        // A non-finite value, or one beyond three million days either way, is refused before it
        // reaches QDate::addDays.
        if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
            throw Error(QString::fromLatin1(kInvalidFormat));
        return fromDays(days);
    }
    case TagNull:
        return QVariant();
    default:
        throw Error(QString::fromLatin1(kInvalidFormat));
    }
}

} // namespace

QByteArray DataSet::saveToBytes() const
{
    // Only Data-kind fields are stored; fields of other kinds get no bytes in the snapshot.
    std::vector<const Field*> stored;
    for (const auto& f : m_fields)
        if (f->kind() == FieldKind::Data)
            stored.push_back(f.get());
    Writer w;
    w.raw(kMagic, kMagicSize);
    w.i32(qint32(stored.size()));
    for (const Field* f : stored) {
        w.bytes(ToCp1251(f->name()));
        w.i32(typeCode(f->type()));
        w.i32(f->size());
        w.u8(f->required() ? 1 : 0);
    }
    const int rows = recordCount();
    // Room for every tagged value and every stored text, reserved at once.
    qsizetype expected = qsizetype(rows) * qsizetype(stored.size()) * 9 + 4096;
    for (const Field* f : stored)
        expected += qsizetype(m_rows.textBytes(f->slot()));
    w.reserve(expected);
    w.i32(rows);
    // The raw-bytes path is taken only in Browse state; in any other state valueAt supplies the
    // value, so edits in progress are included.
    const bool browsing = state() == DataSetState::Browse;
    for (int i = 0; i < rows; ++i)
        for (const Field* f : stored) {
            // A text kept in code page 1251 is written as the bytes it is.
            StoredText text;
            // This path needs a String field whose text the row store holds narrow. A wide text
            // goes through writeValue and is converted to code page 1251.
            if (browsing && f->type() == FieldType::String &&
                m_rows.text(rowIndexOf(i), f->slot(), text) && !text.wide) {
                w.u8(TagText);
                w.i32(qint32(text.size));
                w.raw(text.data, text.size);
                continue;
            }
            writeValue(w, f->def(), valueAt(i, f));
        }
    return w.take();
}

void DataSet::loadFromBytes(const QByteArray& bytes)
{
    // close runs before parsing, so a refused snapshot never leaves the old rows mixed with new
    // ones.
    close();
    try {
        Reader r(bytes);
        if (std::memcmp(r.take(kMagicSize), kMagic, kMagicSize) != 0)
            throw Error(QString::fromLatin1(kInvalidFormat));
        const qint32 fieldCount = r.i32();
        // Each description takes at least 13 bytes.
        if (fieldCount < 0 || fieldCount > r.left() / 13)
            throw Error(QString::fromLatin1(kInvalidFormat));
        std::vector<FieldDef> defs;
        QSet<QString> names;
        for (qint32 i = 0; i < fieldCount; ++i) {
            FieldDef d;
            // Names are upper-cased before the duplicate check, so "id" and "ID" clash.
            d.name = FromCp1251(r.bytes()).toUpper();
            const qint32 type = r.i32();
            d.type = FieldType(type);
            d.size = r.i32();
            d.required = r.u8() != 0;
            // Every field has a name of its own and a type this format knows.
            const bool knownType = (type >= 0 && type <= int(FieldType::TypedBinary)) ||
                                   type == int(FieldType::Largeint);
            if (d.size < 0 || !knownType || d.name.isEmpty() || names.contains(d.name))
                throw Error(QString::fromLatin1(kInvalidFormat));
            names.insert(d.name);
            defs.push_back(d);
        }
        // Each value takes at least one byte, so with 100 bytes left and 10 fields at most 10 rows
        // fit. Rows without fields take no bytes at all, so at most one such row is allowed.
        const qint32 rowCount = r.i32();
        // Each stored value takes at least its tag byte.
        if (rowCount < 0 || (fieldCount > 0 && rowCount > r.left() / fieldCount) ||
            (fieldCount == 0 && rowCount > 1))
            throw Error(QString::fromLatin1(kInvalidFormat));
        setFieldDefs(defs);
        // A slot of -1 means that definition got no slot: its values are still read, to move past
        // them, and then dropped.
        const std::vector<int> slotOfDef = bindFieldsToDefs();
        // Each row goes into the store cell by cell; texts of text fields as the
        // bytes they are (the common case).
        std::vector<bool> narrowText(defs.size());
        // Slots that no stored definition fills are set to null in every row.
        std::vector<bool> filled(size_t(slotCount()), false);
        for (size_t c = 0; c < defs.size(); ++c) {
            // Fixed-char text fields are left out of the raw path because ConvertForField must
            // trim their trailing blanks.
            narrowText[c] = slotOfDef[c] >= 0 && IsTextType(defs[c].type) && !defs[c].fixedChar;
            if (slotOfDef[c] >= 0)
                filled[size_t(slotOfDef[c])] = true;
        }
        for (qint32 i = 0; i < rowCount; ++i) {
            m_rows.beginRow();
            const int row = m_rows.rowCount() - 1;
            for (size_t c = 0; c < defs.size(); ++c) {
                const int slot = slotOfDef[c];
                // The tag is only peeked, so any other tag is left in place for readValue to read.
                if (narrowText[c] && r.peek() == TagText) {
                    r.u8();
                    const QByteArrayView bytes = r.view();
                    m_rows.setCp1251(row, slot, bytes.data(), bytes.size());
                    continue;
                }
                QVariant v = readValue(r, defs[c], 0);
                if (slot < 0)
                    continue;
                // A field of no known type holds what the writer writes for it:
                // its text.
                if (defs[c].type == FieldType::Unknown && !IsNullValue(v) &&
                    v.typeId() != QMetaType::QString)
                    v = v.toString();
                // Texts of text fields need no conversion.
                const bool asIs = v.typeId() == QMetaType::QVariantList ||
                                  (v.typeId() == QMetaType::QString && IsTextType(defs[c].type) &&
                                   !defs[c].fixedChar) ||
                                  !v.isValid();
                m_rows.setValue(row, slot, asIs ? v : ConvertForField(v, defs[c]));
            }
            for (int slot = 0; slot < slotCount(); ++slot)
                if (!filled[size_t(slot)])
                    m_rows.setValue(row, slot, QVariant());
        }
        // Bytes left over after the last row make the whole snapshot invalid.
        if (r.left() != 0)
            throw Error(QString::fromLatin1(kInvalidFormat));
        finishOpen();
    } catch (...) {
        m_rows.reset(0); // a refused snapshot leaves no rows behind
        throw;
    }
}

// A Kept file is written through QSaveFile, which replaces the target only on commit. Any other
// kind is written to a temporary file next to the target and then renamed over it.
void DataSet::saveToFile(const QString& path, FileKind kind) const
{
    const auto cannot = [&path](const char* what, const QString& why) {
        return Error(QStringLiteral("Cannot %1 file \"%2\". %3")
                         .arg(QLatin1String(what), path, why));
    };
    const QByteArray bytes = saveToBytes();
    if (kind == FileKind::Kept) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw cannot("create", file.errorString());
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw cannot("write", file.errorString());
        return;
    }
    // Beside the file, then put in its place in one step.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw cannot("create", file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw cannot("write", file.errorString());
    // Closed before the rename so the handle no longer holds the temporary name.
    file.close();
    std::error_code error;
    std::filesystem::rename(file.fileName().toStdU16String(), path.toStdU16String(), error);
    // When the rename fails, auto-removal is still on, so the temporary file is deleted when it
    // goes out of scope.
    if (error)
        throw cannot("write", QString::fromStdString(error.message()));
    file.setAutoRemove(false); // its name is the file's now
}

void DataSet::loadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    // The whole file is read into memory and parsed by loadFromBytes.
    loadFromBytes(file.readAll());
}

} // namespace platform
