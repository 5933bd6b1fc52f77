// The memory dataset: editing states, filter, locate, lookup fields, and its
// snapshot format with hostile input.

#include "DataSet.h"
#include "Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace
{

// equipment returns an open set of three rows that the tests depend on by position: row 0 is full,
// with quoted Cyrillic text and milliseconds; row 1 has NULL N, D and MEMO; and row 2 is C` with N
// = -5, empty texts and a date before 1899-12-30.
std::unique_ptr<DataSet> equipment()
{
    auto ds = std::make_unique<DataSet>();
    ds->addFieldDef("FULLPATH", FieldType::String, 100);
    ds->addFieldDef("DESCRIPTION", FieldType::String, 50);
    ds->addFieldDef("N", FieldType::Integer);
    ds->addFieldDef("D", FieldType::DateTime);
    ds->addFieldDef("MEMO", FieldType::Memo);
    ds->open();
    const QDateTime d(QDate(2026, 12, 11), QTime(8, 30, 15, 250));
    ds->appendRow({QString("A`"), QString::fromUtf8("Насос 'главный'"), 1, d,
                   QString::fromUtf8("примечание")});
    ds->appendRow({QString("A`B`"), QString("Pump"), QVariant(), QVariant(), QVariant()});
    ds->appendRow(
        {QString("C`"), QString(), -5, QDateTime(QDate(1899, 12, 29), QTime(6, 0)), QString()});
    return ds;
}

} // namespace

TEST(MemoryDataSet, EditKeepsOldValuesAndCancelRestores)
{
    auto ds = equipment();
    ds->first();
    ds->edit();
    // The lowercase "n" finds field N, so field lookup by name ignores case, and the text "7" is
    // converted to the integer 7 while oldValue keeps 1.
    ds->fieldByName("n")->setValue("7");
    EXPECT_EQ(ds->fieldByName("N")->value(), QVariant(7));
    EXPECT_EQ(ds->fieldByName("N")->oldValue(), QVariant(1));
    EXPECT_TRUE(ds->modified());
    ds->cancel();
    EXPECT_EQ(ds->fieldByName("N")->asInteger(), 1);
    // After cancel the set has left edit state, so setValue throws until edit() is called again.
    EXPECT_THROW(ds->fieldByName("N")->setValue(2), Error); // not in edit state
    ds->edit();
    // Nothing that does not fit an integer field is cut down or wrapped.
    for (const QVariant& bad :
         {QVariant("seven"), QVariant("4294967297"), QVariant(4294967297LL), QVariant(1e300),
          QVariant(std::numeric_limits<double>::quiet_NaN()), QVariant("1e300"), QVariant(2.5)}) {
        SCOPED_TRACE(bad.toString().toStdString());
        EXPECT_THROW(ds->fieldByName("N")->setValue(bad), Error);
    }
    EXPECT_EQ(ds->fieldByName("N")->asInteger(), 1);
    // NULL is accepted for an integer field, and post stores it.
    ds->fieldByName("N")->setValue(QVariant());
    ds->post();
    EXPECT_TRUE(ds->fieldByName("N")->isNull());
}

// A number is typed with the decimal comma the list shows, or with a point.
TEST(MemoryDataSet, NumberFieldsTakeADecimalCommaOrPoint)
{
    DataSet ds;
    ds.addFieldDef("X", FieldType::Float);
    ds.open();
    ds.append();
    // Both separators work and surrounding spaces are trimmed, while a second separator or a word
    // is refused.
    for (const char* typed : {"12,5", "12.5", " 12,5 "}) {
        ds.fieldByName("X")->setValue(QString(typed));
        EXPECT_DOUBLE_EQ(ds.fieldByName("X")->asFloat(), 12.5) << typed;
    }
    for (const char* bad : {"12,5,1", "12.5,1", "двенадцать"})
        EXPECT_THROW(ds.fieldByName("X")->setValue(QString(bad)), Error) << bad;
}

TEST(MemoryDataSet, FilterAndLocate)
{
    auto ds = equipment();
    // A filter supports equality on text and on negative numbers, doubled quotes inside a quoted
    // string and "and"; ">" throws. Changing the text while filtering is on re-applies it at once.
    ds->setFilter("FULLPATH='A`B`'");
    ds->setFiltered(true);
    ASSERT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->fieldByName("DESCRIPTION")->asString(), "Pump");
    ds->setFilter("N=-5");
    EXPECT_EQ(ds->recordCount(), 1);
    ds->setFilter("DESCRIPTION='Насос ''главный''' and N=1");
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_THROW(ds->setFilter("N>1"), Error);
    ds->setFiltered(false);
    EXPECT_EQ(ds->recordCount(), 3);

    // "FULLPATH;N" matches several fields against a list of values, and a hit moves the cursor to
    // row 2; a miss leaves the cursor where it was.
    EXPECT_TRUE(ds->locate("FULLPATH;N", {"C`", -5}));
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_FALSE(ds->locate("FULLPATH", QVariant("a`")));
    EXPECT_EQ(ds->recNo(), 2);
    // With the first option set, "a`" finds "A`" at row 0, so that option ignores case.
    EXPECT_TRUE(ds->locate("FULLPATH", QVariant("a`"), {true, false}));
    EXPECT_EQ(ds->recNo(), 0);
}

TEST(MemoryDataSet, LookupFieldsFollowTheirKeyThroughTheCachedList)
{
    auto states = std::make_unique<DataSet>();
    states->addFieldDef("ACODE", FieldType::Integer);
    states->addFieldDef("AVALUE", FieldType::String, 50);
    states->open();
    states->appendRow({1, QString("Open")});
    states->appendRow({2, QString("Closed")});
    // Code 2 appears twice so that the test can show which row a lookup picks.
    states->appendRow({2, QString("Duplicate code")});

    DataSet records;
    // The lookup field is added outside the field definitions: setFieldDefs lists only STATE, so
    // S_STATE is computed from the list and never stored in the row.
    records.addField(FieldDef{"STATE", FieldType::Integer});
    Field* text = records.addField(FieldDef{"S_STATE", FieldType::String, 150}, FieldKind::Lookup);
    text->setLookup({states.get(), "STATE", "ACODE", "AVALUE"});
    records.setFieldDefs({FieldDef{"STATE", FieldType::Integer}});
    records.open();
    records.appendRow({2});
    records.appendRow({9});
    EXPECT_EQ(text->asString(), "Closed"); // the first row with the code wins
    EXPECT_EQ(records.valueAt(1, text), QVariant());
    records.first();
    records.edit();
    // Setting the lookup text writes back the matching key: "Open" has ACODE 1, so STATE becomes
    // 1.
    text->setValue("Open");
    EXPECT_EQ(records.fieldByName("STATE")->asInteger(), 1);
    records.post();

    // A list that goes (a log-off frees the reference cache) leaves NULLs,
    // never a read of freed memory.
    states.reset();
    EXPECT_EQ(text->value(), QVariant());
    EXPECT_EQ(records.valueAt(1, text), QVariant());
    records.edit();
    EXPECT_THROW(text->setValue("Open"), Error);
}

TEST(MemoryDataSet, SnapshotRoundTripsEveryValueKind)
{
    auto ds = equipment();
    const QByteArray bytes = ds->saveToBytes();
    // A snapshot starts with the magic text, and saving the same set twice must produce identical
    // bytes.
    ASSERT_TRUE(bytes.startsWith("RADICAL FILE"));
    EXPECT_EQ(bytes, ds->saveToBytes());

    DataSet copy;
    copy.loadFromBytes(bytes);
    ASSERT_EQ(copy.recordCount(), 3);
    EXPECT_EQ(copy.fieldNames(), ds->fieldNames());
    // The declared field size, 100 for FULLPATH, survives the round trip as well as the values.
    EXPECT_EQ(copy.fieldByName("FULLPATH")->size(), 100);
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < ds->fieldCount(); ++f) {
            SCOPED_TRACE(QString("row %1 field %2").arg(r).arg(ds->field(f)->name()).toStdString());
            const QVariant want = ds->valueAt(r, ds->field(f));
            const QVariant got = copy.valueAt(r, copy.field(f));
            // NULL and empty texts are both stored as "nothing".
            if (want.isNull() || want.toString().isEmpty())
                EXPECT_TRUE(got.isNull() || got.toString().isEmpty());
            else
                EXPECT_EQ(got, want);
        }
    // Loading and saving again reproduces the original bytes, so nothing is lost or reordered on
    // the way.
    EXPECT_EQ(copy.saveToBytes(), bytes);
}

// Both kinds of file replace an existing one whole and leave nothing else
// in the folder; an unwritable place is an error.
TEST(MemoryDataSet, SnapshotFilesReplaceTheOldFileWhole)
{
    // For each file kind, a 64 KiB file already in place is overwritten, the reloaded copy
    // matches, exactly one file remains in the folder, and a path inside a folder that does not
    // exist throws.
    auto ds = equipment();
    QTemporaryDir dir;
    const QString path = dir.filePath("equipment.eq");
    for (const auto kind : {DataSet::FileKind::Kept, DataSet::FileKind::Cache}) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1 << 16, 'x'));
        old.close();
        ds->saveToFile(path, kind);
        DataSet copy;
        copy.loadFromFile(path);
        EXPECT_EQ(copy.saveToBytes(), ds->saveToBytes());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"equipment.eq"});
        EXPECT_THROW(ds->saveToFile(dir.filePath("no/such/folder/equipment.eq"), kind), Error);
    }
}

TEST(MemoryDataSet, LargeIntegersKeepTheirTypeAndValueInASnapshot)
{
    DataSet ds;
    // 2^40 and -(2^40) - 3 do not fit in 32 bits, so the round trip must keep both the Largeint
    // type and every bit of the value.
    ds.addFieldDef("BIG", FieldType::Largeint);
    ds.open();
    ds.appendRow({qint64(7)});
    ds.appendRow({qint64(1) << 40});
    ds.appendRow({-(qint64(1) << 40) - 3});
    const QByteArray bytes = ds.saveToBytes();
    DataSet copy;
    copy.loadFromBytes(bytes);
    EXPECT_EQ(copy.fieldByName("BIG")->type(), FieldType::Largeint);
    const QList<qint64> want = {7, qint64(1) << 40, -(qint64(1) << 40) - 3};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(copy.valueAt(r, copy.fieldByName("BIG")).toLongLong(), want[r]);
    EXPECT_EQ(copy.saveToBytes(), bytes);
}

TEST(MemoryDataSet, MalformedSnapshotsAreRejectedWithoutHarm)
{
    const QByteArray good = equipment()->saveToBytes();
    // withInt writes a little-endian 32-bit value at the offset of a copy of the good snapshot.
    auto withInt = [&](int offset, qint32 value) {
        QByteArray b = good;
        qToLittleEndian(value, b.data() + offset);
        return b;
    };
    // Two fields "A" and "B": the first's name length at 16, name at 20, type
    // at 21; the second's name at 34.
    DataSet two;
    two.addFieldDef("A", FieldType::Integer);
    two.addFieldDef("B", FieldType::Integer);
    two.open();
    two.appendRow({1, 2});
    const QByteArray pair = two.saveToBytes();
    // patched overwrites bytes at the offset of a copy of the two-field snapshot, so the cases
    // below can target the documented offsets.
    auto patched = [&](int offset, const QByteArray& with) {
        QByteArray b = pair;
        b.replace(offset, with.size(), with);
        return b;
    };
    QByteArray unknownType = pair;
    qToLittleEndian(qint32(-256), unknownType.data() + 21);
    // "duplicate field names" renames B to A; "empty field name" sets the length to 0 and removes
    // the one name byte so the later bytes stay in place; "unknown field type" writes -256 over
    // the first type.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"duplicate field names", patched(34, "A")},
        {"unknown field type", unknownType},
        {"empty field name", patched(16, QByteArray("\0\0\0\0", 4)).remove(20, 1)},
        {"wrong magic", QByteArray("RADICAL FILX") + good.mid(12)},
        {"huge field count", withInt(12, 0x7fffffff)},
        {"negative field count", withInt(12, -1)},
        {"huge name length", withInt(16, 0x40000000)},
        {"trailing garbage", good + "x"},
        {"unknown tag",
         [&] {
             QByteArray b = good;
             b[b.size() - 1 - 4] = char(0x42); // inside the last row's values
             return b;
         }()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        DataSet ds;
        try {
            ds.loadFromBytes(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), "Invalid file format");
        }
        EXPECT_FALSE(ds.active());
    }
    // Every proper prefix of a valid snapshot, the empty one included, must be refused.
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        DataSet ds;
        EXPECT_THROW(ds.loadFromBytes(good.left(cut)), Error) << "cut at " << cut;
    }
}
