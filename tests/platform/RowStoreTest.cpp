// The column store of datasets gives back every value exactly as it was put
// in (type, nullness and value), on its own and as a query fills it from each
// server kind; its key index finds lookups as a search by text would.

#include "DataSet.h"
#include "Error.h"
#include "Query.h"
#include "RowStore.h"
#include "TestDatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace platform;

namespace
{

std::string shown(const QVariant& v)
{
    QString text = v.typeId() == QMetaType::QDateTime
                       ? v.toDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz t")
                       : v.toString();
    return (QString(v.metaType().name() ? v.metaType().name() : "invalid") + ":" + text)
        .toStdString();
}

// Same type, same nullness (down to a null text), same value.
void expectIdentical(const QVariant& got, const QVariant& want)
{
    SCOPED_TRACE("want " + shown(want) + ", got " + shown(got));
    ASSERT_EQ(got.isValid(), want.isValid());
    ASSERT_EQ(got.typeId(), want.typeId());
    EXPECT_EQ(got.isNull(), want.isNull());
    EXPECT_EQ(got, want);
    if (want.typeId() == QMetaType::QString) {
        EXPECT_EQ(got.toString().isNull(), want.toString().isNull());
    }
    if (want.typeId() == QMetaType::QDateTime) {
        EXPECT_EQ(got.toDateTime().timeSpec(), want.toDateTime().timeSpec());
        EXPECT_EQ(shown(got), shown(want));
    }
}

} // namespace

TEST(RowStore, EveryValueComesBackAsItWentIn)
{
    // One column per row of this table; each column gets its values in
    // this order, so a later value may differ in type from the column's.
    const std::vector<QVariantList> columns = {
        {1, QVariant(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0},
        {qlonglong(9007199254740993LL), qlonglong(-1), QVariant(), 7},
        {0.1, -1e300, 3.0, QVariant(), QString("3")},
        {true, false, QVariant()},
        {QString(), QString(""), QString("Ёлка 'в' лесу"), QString("€ №"), QString("漢字 Ω"),
         QString(100000, QChar(u'ж')), QVariant(), 42},
        {QDateTime(QDate(2026, 3, 9), QTime(0, 0)),
         QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999)),
         QDateTime(QDate(1899, 12, 30), QTime(12, 0)), QDateTime(QDate(1, 1, 1), QTime(0, 0, 0, 1)),
         QDateTime(QDate(2026, 1, 1), QTime(3, 0), Qt::UTC), QDateTime(), QVariant()},
        {QByteArray("\x00\x01\xff", 3), QVariantList{1, "a"}, QVariant()},
        {QVariant(), QVariant(), QString("late")},
    };
    size_t rows = 0;
    for (const QVariantList& c : columns)
        rows = std::max(rows, size_t(c.size()));
    auto valueOf = [&](size_t row, size_t column) {
        return row < size_t(columns[column].size()) ? columns[column][int(row)] : QVariant();
    };
    RowStore store;
    store.reset(int(columns.size()));
    for (size_t r = 0; r < rows; ++r) {
        RowStore::Row row;
        for (size_t c = 0; c < columns.size(); ++c)
            row.push_back(valueOf(r, c));
        store.appendRow(row);
    }
    // A row put in the middle and one taken out of it move the others.
    const RowStore::Row inserted{5, qlonglong(5), 5.5, true, QString("вставка")};
    store.insertRow(2, inserted);
    store.removeRow(0);
    auto expected = [&](size_t r, size_t c) {
        if (r == 1)
            return c < inserted.size() ? inserted[c] : QVariant();
        return valueOf(r == 0 ? 1 : r, c);
    };
    ASSERT_EQ(store.rowCount(), int(rows));
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
            expectIdentical(store.value(int(r), int(c)), expected(r, c));
        }
    // Values replaced in place, of the column's type or another.
    store.setValue(0, 4, QString("новый"));
    store.setValue(0, 0, QString("not a number"));
    expectIdentical(store.value(0, 4), QString("новый"));
    expectIdentical(store.value(0, 0), QString("not a number"));
}

TEST(RowStore, CodePageBytesGoInAsTheyAreAndTheUnusedByteIsWidened)
{
    RowStore store;
    store.reset(1);
    const QByteArray bytes[] = {QByteArray("\xc5\xeb\xea\xe0"), QByteArray(), QByteArray("a\x98z")};
    for (const QByteArray& b : bytes) {
        store.beginRow();
        store.setCp1251(store.rowCount() - 1, 0, b.constData(), b.size());
    }
    expectIdentical(store.value(0, 0), QString("Елка"));
    expectIdentical(store.value(1, 0), QString(""));
    expectIdentical(store.value(2, 0), QString("a\ufffdz"));
}

TEST(RowStore, KeysAreFoundAsTheirTextWouldBeAndTheFirstRowWins)
{
    RowStore store;
    store.reset(3);
    const RowStore::Row rows[] = {
        {5, QString("A`B`"), QString("ж")},       {7, QString("A`"), 1},
        {5, QString("A`B`"), QString("second")}, {QVariant(), QVariant(), QVariant()},
        {-3, QString("漢`"), 2.5},
    };
    for (const RowStore::Row& r : rows)
        store.appendRow(r);
    struct Case {
        int column;
        QVariant key;
        int row;
    };
    const Case cases[] = {
        {0, 5, 0},           {0, qlonglong(7), 1}, {0, QString("7"), 1}, {0, QString("07"), -1},
        {0, 5.0, 0},         {0, QString("-3"), 4}, {0, QVariant(), -1},  {1, QString("A`B`"), 0},
        {1, QString("A`"), 1}, {1, QString("漢`"), 4}, {1, QString("a`"), -1}, {2, 1, 1},
        {2, QString("2.5"), 4}, {2, QString("ж"), 0}, {0, 8, -1}, {0, -4, -1},
        {0, qlonglong(1) << 40, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.key) + " in column " + std::to_string(c.column));
        EXPECT_EQ(store.findFirst(c.column, c.key), c.row);
    }
    // A key taken from another store's cell, text or number, without a text.
    RowStore keys;
    keys.reset(2);
    keys.appendRow({QString("A`"), 7});
    EXPECT_EQ(store.findFirst(1, keys, 0, 0), 1);
    EXPECT_EQ(store.findFirst(0, keys, 0, 1), 1);
    keys.setValue(0, 1, 5); // the same cell asked again holds another key
    EXPECT_EQ(store.findFirst(0, keys, 0, 1), 0);
    // Numbers far apart are found as well as numbers close together.
    RowStore sparse;
    sparse.reset(1);
    for (const qint64 n : {qint64(1), qint64(1) << 40, qint64(-7)})
        sparse.appendRow({qlonglong(n)});
    EXPECT_EQ(sparse.findFirst(0, qlonglong(1) << 40), 1);
    EXPECT_EQ(sparse.findFirst(0, -7), 2);
    EXPECT_EQ(sparse.findFirst(0, 2), -1);
    // The index follows changed rows.
    store.setValue(1, 1, QString("C`"));
    EXPECT_EQ(store.findFirst(1, QString("A`")), -1);
    EXPECT_EQ(store.findFirst(1, QString("C`")), 1);
}

// The values a query keeps are those the server gives, converted for their
// fields, as they were when every row was a list of variants.
class StoredValues : public BackendTest
{
};

TEST_P(StoredValues, AQueryKeepsWhatTheServerGivesOnEveryServerKind)
{
    server->execute(QString("CREATE TABLE V (RECID integer, N integer, BIG bigint, F %1, "
                            "S varchar(100), FC char(8), M text, D timestamp, SM smallint, "
                            "B boolean, DAY date)")
                        .arg(db->onPostgres() ? "double precision" : "double"));
    const QVariant none;
    const QVariantList rows[] = {
        {1, 0, qlonglong(9007199254740993LL), 0.1, QString("Ёлка 'в' лесу"), QString("AB"),
         QString("漢字 Ω €"), QDateTime(QDate(2026, 3, 9), QTime(0, 0)), 7, true,
         QDate(2026, 3, 9)},
        {2, none, none, none, none, none, none, none, none, none, none},
        {3, -2147483647, qlonglong(-1), -1e300, QString("x"), QString("Я"),
         QString(5000, QChar(u'ж')), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999)),
         -32768, false, QDate(1900, 1, 1)},
        {4, 2147483647, qlonglong(0), 3.0, QString(" "), QString(" "), QString("\n"),
         QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0, 1)), 0, false, QDate(2025, 12, 31)},
    };
    for (const QVariantList& r : rows)
        server->execute("INSERT INTO V VALUES (?,?,?,?,?,?,?,?,?,?,?)", r);
    const QString select = "SELECT * FROM V ORDER BY RECID";
    Query q;
    q.setServer(server.get());
    q.setSql(select);
    q.open();
    ASSERT_EQ(q.recordCount(), 4);
    QSqlQuery raw = server->execute(select, {});
    for (int r = 0; raw.next(); ++r)
        for (int c = 0; c < raw.record().count(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << ", " << q.field(c)->name().toStdString());
            expectIdentical(q.storedValue(r, q.field(c)->slot()),
                            ConvertForField(raw.value(c), q.fieldDefs()[size_t(c)]));
        }
    // A number that is no number is refused as the driver's value is.
    if (db->onPostgres()) {
        Query nan;
        nan.setServer(server.get());
        nan.setSql("SELECT CAST('NaN' AS double precision) AS F");
        EXPECT_THROW(nan.open(), Error);
    }
    // Moments read back as the wall clock written, whatever the machine's zone.
    EXPECT_EQ(q.storedValue(2, q.findField("D")->slot()),
              QVariant(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999))));
}

INSTANTIATE_BACKENDS(StoredValues);

TEST(SqlDateText, IsWhatTheGeneralFormatterWrites)
{
    const QDateTime moments[] = {
        QDateTime(QDate(2026, 3, 9), QTime(0, 0)),
        QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1, 1, 1), QTime(0, 0, 0, 1)),
        QDateTime(QDate(999, 7, 4), QTime(9, 5, 7, 30)),
        QDateTime(QDate(9999, 12, 31), QTime(12, 0)),
        QDateTime(QDate(10000, 1, 1), QTime(1, 2)),
    };
    for (const QDateTime& dt : moments)
        EXPECT_EQ(DateTimeToSqlText(dt), dt.toString("yyyy-MM-dd hh:mm:ss.zzz"));
    EXPECT_EQ(DateTimeToSqlText(QDateTime(QDate(2026, 3, 9), QTime(8, 1, 2, 3))),
              "2026-03-09 08:01:02.003");
}
