/*
 * Sorts field types into groups, converts values between texts, numbers, bytes and date-times, and
 * implements Field, whose values live in the owning DataSet. ConvertForField is the one conversion
 * that setters and the typed getters use, the getters converting to Largeint, Float or DateTime. A
 * Lookup field holds no value of its own. On reading, it finds its key field's value in the list
 * dataset's key column and returns the result column. On writing, it searches the result column
 * and sets the key field. Lookups read null until refreshLookupCache has found the key field.
 */
#include "Field.h"

#include "DataSet.h"
#include "Error.h"

#include <QLocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform
{

bool IsBlobType(FieldType t)
{
    switch (t) {
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Graphic:
    case FieldType::FmtMemo:
    case FieldType::ParadoxOle:
    case FieldType::DBaseOle:
    case FieldType::TypedBinary:
        return true;
    default:
        return false;
    }
}

bool IsIntegerType(FieldType t)
{
    return t == FieldType::Smallint || t == FieldType::Integer || t == FieldType::Word ||
           t == FieldType::AutoInc || t == FieldType::Largeint;
}

bool IsDateTimeType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

bool IsTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::Memo || t == FieldType::FmtMemo;
}

namespace
{

// Reads exactly n decimal digits with no sign; any other character gives -1, so "1a" is refused.
int digits(const QChar* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

// out must have room for kSqlDateTextSize characters. The text is a template of zeros in which
// each part is written in place.
bool WriteSqlDateText(QDate date, QTime time, char* out)
{
    // Written digit by digit: this text is made for every date of every
    // record exported or bound.
    const int year = date.year();
    if (!date.isValid() || !time.isValid() || year < 1 || year > 9999)
        return false;
    const struct {
        int at, value, width;
    } parts[] = {{0, year, 4},         {5, date.month(), 2},   {8, date.day(), 2},
                 {11, time.hour(), 2}, {14, time.minute(), 2}, {17, time.second(), 2},
                 {20, time.msec(), 3}};
    std::memcpy(out, "0000-00-00 00:00:00.000", kSqlDateTextSize);
    // Each part is filled from its last digit backwards, so month 3 becomes "03" and year 987
    // becomes "0987".
    for (const auto& part : parts)
        for (int i = part.width - 1, v = part.value; i >= 0; --i, v /= 10)
            out[part.at + i] = char('0' + v % 10);
    return true;
}

QString DateTimeToSqlText(const QDateTime& dt)
{
    char text[kSqlDateTextSize];
    if (!dt.isValid() || !WriteSqlDateText(dt.date(), dt.time(), text))
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")); // years beyond four digits
    return QString::fromLatin1(text, kSqlDateTextSize);
}

// Accepts exactly 10 or 16 characters, or 19 and more; lengths 11 to 15 and 17 to 18 are refused.
bool ParseSqlDateTime(QStringView text, QDate& date, QTime& time)
{
    // The fixed form and its shorter variants ("yyyy-MM-dd",
    // "yyyy-MM-dd hh:mm:ss", with "T" or a blank, up to milliseconds).
    const QChar* p = text.data();
    const int n = int(text.size());
    if (n < 10 || p[4] != u'-' || p[7] != u'-')
        return false;
    const int y = digits(p, 4), mo = digits(p + 5, 2), d = digits(p + 8, 2);
    int h = 0, mi = 0, s = 0, ms = 0;
    bool ok = y >= 0 && mo >= 0 && d >= 0;
    if (ok && n > 10) {
        ok = n >= 16 && (p[10] == u' ' || p[10] == u'T') && p[13] == u':';
        if (ok) {
            h = digits(p + 11, 2);
            mi = digits(p + 14, 2);
            ok = h >= 0 && mi >= 0;
        }
        if (ok && n >= 19) {
            ok = p[16] == u':' && (s = digits(p + 17, 2)) >= 0;
            if (ok && n > 19) {
                ok = p[19] == u'.' || p[19] == u',';
                int frac = 0, scale = 0;
                // Reads up to three fraction digits and stops at the first non-digit.
                for (int i = 20; ok && i < n && scale < 3; ++i, ++scale) {
                    const int dgt = digits(p + i, 1);
                    if (dgt < 0)
                        break;
                    frac = frac * 10 + dgt;
                }
                // Scales the digits read to milliseconds: ".5" gives 500 and ".12" gives 120.
                while (scale > 0 && scale < 3) {
                    frac *= 10;
                    ++scale;
                }
                ms = frac;
            }
        } else if (ok && n != 16) {
            ok = false;
        }
    }
    if (!ok)
        return false;
    date = QDate(y, mo, d);
    time = QTime(h, mi, s, ms);
    // Fields that are well formed but out of range, such as month 13 or hour 24, fail here.
    return date.isValid() && time.isValid();
}

// Tries the fast fixed form first, then Qt's ISO 8601 parsing with and then without milliseconds.
QDateTime DateTimeFromText(const QString& text)
{
    QDate date;
    QTime time;
    if (ParseSqlDateTime(text, date, time))
        return QDateTime(date, time);
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    return dt;
}

namespace
{

// The whole number a double holds exactly; false for a fraction, an infinity,
// NaN or a value beyond 64 bits (converting those is undefined).
bool WholeNumber(double d, qlonglong& n)
{
    // 9.2233720368547758e18 is 2^63; the upper bound is exclusive because 2^63 does not fit in
    // qlonglong.
    if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return false;
    n = qlonglong(d);
    // The round trip refuses fractions: 2.5 becomes 2, and 2.0 is not 2.5.
    return double(n) == d;
}

} // namespace

// Null gives null; a value that cannot be converted throws Error; Unknown-typed fields get the
// value back unchanged.
QVariant ConvertForField(const QVariant& v, const FieldDef& def)
{
    if (IsNullValue(v))
        return QVariant();
    const int id = v.typeId();
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FmtMemo: {
        QString s = id == QMetaType::QString      ? v.toString()
                    : id == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                    : id == QMetaType::QDateTime  ? DateTimeToSqlText(v.toDateTime())
                                                  : v.toString();
        // Fixed-char text loses its trailing blanks: "AB  " becomes "AB".
        if (def.fixedChar) {
            qsizetype end = s.size();
            while (end > 0 && s[end - 1] == u' ')
                --end;
            s.truncate(end);
        }
        return s;
    }
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::Largeint: {
        bool ok = true;
        qlonglong n = 0;
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            // The text is read as an integer first, then as a double that must be whole: "1e3"
            // gives 1000, while "2.5" throws.
            n = s.toLongLong(&ok);
            if (!ok)
                ok = WholeNumber(s.toDouble(&ok), n) && ok;
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            ok = WholeNumber(v.toDouble(), n);
        } else {
            n = v.toLongLong(&ok);
        }
        if (!ok)
            throw Error(QStringLiteral("«%1» — не целое число").arg(v.toString()));
        // Largeint keeps all 64 bits; every other integer type must fit in int.
        if (def.type == FieldType::Largeint)
            return QVariant(n);
        // Never cut down silently: 4294967297 is not 1.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw Error(
                QStringLiteral("«%1» — число вне допустимых пределов поля").arg(v.toString()));
        return QVariant(int(n));
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: {
        bool ok = true;
        // Typed text may use the decimal comma the workstation shows, or a point.
        const double d = id == QMetaType::QString
                             ? v.toString().trimmed().replace(u',', u'.').toDouble(&ok)
                             : v.toDouble(&ok);
        // NaN and infinities have no place in a journal (servers store them
        // differently or not at all).
        if (!ok || !std::isfinite(d))
            throw Error(QStringLiteral("«%1» — не число").arg(v.toString()));
        return d;
    }
    case FieldType::Boolean: {
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            // Only these texts are false; any other text, "yes" or "2" included, is true.
            return !(s.isEmpty() || s == "0" || s == "false" || s == "f" || s == "n");
        }
        return v.toBool();
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        QDateTime dt;
        if (id == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (id == QMetaType::QDate)
            dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (id == QMetaType::QTime)
            dt = QDateTime(QDate(1899, 12, 30), v.toTime());
        else
            dt = DateTimeFromText(v.toString().trimmed());
        if (!dt.isValid())
            throw Error(QStringLiteral("«%1» — неверные дата и время").arg(v.toString()));
        // A UTC or offset value is rebuilt as local time with the same date and clock reading, so
        // 10:00 UTC stays 10:00, not shifted.
        if (dt.timeSpec() != Qt::LocalTime)
            dt = QDateTime(dt.date(), dt.time());
        return dt;
    }
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::ParadoxOle:
    case FieldType::DBaseOle:
    case FieldType::TypedBinary:
        // Text given to a binary field is stored as its UTF-8 bytes.
        return id == QMetaType::QString ? QVariant(v.toString().toUtf8())
                                        : QVariant(v.toByteArray());
    case FieldType::Unknown:
        break;
    }
    return v;
}

Field::Field(DataSet* owner, FieldDef def, FieldKind kind)
    : m_owner(owner), m_def(std::move(def)), m_kind(kind)
{
    // Names are upper-cased, matching how the snapshot loader reads them.
    m_def.name = m_def.name.toUpper();
}

// fieldChanged is emitted only when the flag actually changes.
void Field::setVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    emit m_owner->fieldChanged(this);
}

void Field::setReadOnly(bool r)
{
    if (m_readOnly == r)
        return;
    m_readOnly = r;
    emit m_owner->fieldChanged(this);
}

QVariant Field::value() const
{
    if (m_kind == FieldKind::Lookup)
        return lookupValue();
    return m_owner->currentValue(this);
}

bool Field::isNull() const
{
    return IsNullValue(value());
}

QString Field::asString() const
{
    const QVariant v = value();
    if (IsNullValue(v))
        return QString();
    if (v.typeId() == QMetaType::QDateTime)
        return displayText();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (IsNullValue(v))
        return 0;
    return ConvertForField(v, FieldDef{m_def.name, FieldType::Largeint}).toLongLong();
}

double Field::asFloat() const
{
    const QVariant v = value();
    return IsNullValue(v) ? 0.0
                          : ConvertForField(v, FieldDef{m_def.name, FieldType::Float}).toDouble();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    return IsNullValue(v)
               ? QDateTime()
               : ConvertForField(v, FieldDef{m_def.name, FieldType::DateTime}).toDateTime();
}

QString Field::displayText() const
{
    const QVariant v = value();
    if (IsNullValue(v))
        return QString();
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        if (!m_displayFormat.isEmpty())
            return dt.toString(m_displayFormat);
        return m_def.type == FieldType::Date ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                             : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

void Field::setValue(const QVariant& v)
{
    // Read-only fields can still be set while the owner runs its calculation. The validator sees
    // the raw value, before conversion, and may throw to refuse it.
    if (m_readOnly && !m_owner->m_inCalc)
        throw Error(QStringLiteral("Поле «%1» нельзя изменить").arg(displayLabel()));
    if (m_validator)
        m_validator(*this, v);
    // The list is scanned row by row, comparing results as text; the first match sets the key
    // through its own setValue, so the key's checks apply.
    if (m_kind == FieldKind::Lookup) {
        // Choosing a result text sets the key field to the matching code.
        Field* key = m_owner->findField(m_lookup.keyField);
        if (!key)
            throw Error(QStringLiteral("Field '%1' not found").arg(m_lookup.keyField));
        if (IsNullValue(v)) {
            key->setValue(QVariant());
            return;
        }
        DataSet* ds = m_lookup.dataSet;
        Field* result = ds ? ds->findField(m_lookup.resultField) : nullptr;
        Field* lookupKey = ds ? ds->findField(m_lookup.lookupKeyField) : nullptr;
        if (!result || !lookupKey)
            throw Error(QStringLiteral("Field '%1' has no lookup list").arg(m_def.name));
        const QString wanted = v.toString();
        for (int i = 0; i < ds->rowCount(); ++i) {
            if (ds->storedValue(i, result->slot()).toString() == wanted) {
                key->setValue(ds->storedValue(i, lookupKey->slot()));
                return;
            }
        }
        throw Error(QStringLiteral("'%1' is not a value of field '%2'").arg(wanted, m_def.name));
    }
    QVariant value = ConvertForField(v, m_def);
    // Every server refuses a text longer than its column alike: here.
    if (m_def.type == FieldType::String && m_def.size > 0 && value.toString().size() > m_def.size)
        throw Error(QStringLiteral("Текст длиннее поля «%1»: %2 символов, допустимо не более %3")
                        .arg(displayLabel())
                        .arg(value.toString().size())
                        .arg(m_def.size));
    m_owner->setCurrentValue(this, std::move(value));
}

// Bypasses the read-only flag, the validator and the length check; only the conversion applies,
// and only Data fields are accepted.
void Field::setProgramValue(const QVariant& v)
{
    if (m_kind != FieldKind::Data)
        throw Error(QStringLiteral("Поле «%1» нельзя изменить").arg(displayLabel()));
    m_owner->setCurrentValue(this, ConvertForField(v, m_def));
}

QVariant Field::oldValue() const
{
    if (m_kind == FieldKind::Lookup)
        return QVariant();
    return m_owner->oldValueOf(this);
}

void Field::refreshLookupCache()
{
    m_keyFieldCache = m_owner->findField(m_lookup.keyField);
    m_listSlots = ListSlots();
}

// m_listSlots is updated from this const method. The key and result slots are looked up again only
// when the list's row-store generation changes. An inactive or missing list clears the cache.
const Field::ListSlots& Field::listSlots() const
{
    const DataSet* ds = m_lookup.dataSet;
    if (!ds || !ds->active()) {
        m_listSlots = ListSlots();
        return m_listSlots;
    }
    if (m_listSlots.generation != ds->rows().generation()) {
        const Field* key = ds->findField(m_lookup.lookupKeyField);
        const Field* result = ds->findField(m_lookup.resultField);
        m_listSlots.key = key ? key->slot() : -1;
        m_listSlots.result = result ? result->slot() : -1;
        m_listSlots.generation = ds->rows().generation();
    }
    return m_listSlots;
}

QVariant Field::lookupValue() const
{
    if (!m_keyFieldCache)
        return QVariant();
    // A browsed row gives its key as stored, without a value made of it.
    const DataSet* ds = m_owner;
    // In Browse state the current row's stored key cell is matched directly; in other states the
    // key field's current value, edits included, is looked up.
    if (ds->m_state == DataSetState::Browse && ds->m_cursor >= 0 &&
        ds->m_cursor < ds->recordCount())
        return lookupAt(ds->m_rows, ds->rowIndexOf(ds->m_cursor));
    return lookupFor(m_keyFieldCache->value());
}

QVariant Field::lookupFor(const QVariant& k) const
{
    const ListSlots& list = listSlots();
    if (list.key < 0 || list.result < 0)
        return QVariant();
    const RowStore& rows = m_lookup.dataSet->rows();
    // findFirst returns the first matching row, or a negative number when none matches, which
    // gives null.
    const int row = rows.findFirst(list.key, k);
    return row < 0 ? QVariant() : rows.value(row, list.result);
}

QVariant Field::lookupAt(const RowStore& ownRows, int rowIndex) const
{
    const StoredCell cell = lookupCell(ownRows, rowIndex);
    return cell.rows ? cell.rows->value(cell.row, cell.column) : QVariant();
}

StoredCell Field::lookupCell(const RowStore& ownRows, int rowIndex) const
{
    const ListSlots& list = listSlots();
    // Any slot that is missing gives an empty StoredCell, whose null rows pointer lookupAt turns
    // into null.
    if (!m_keyFieldCache || m_keyFieldCache->slot() < 0 || list.key < 0 || list.result < 0)
        return {};
    const RowStore& rows = m_lookup.dataSet->rows();
    const int row = rows.findFirst(list.key, ownRows, rowIndex, m_keyFieldCache->slot());
    return row < 0 ? StoredCell() : StoredCell{&rows, row, list.result};
}

} // namespace platform
