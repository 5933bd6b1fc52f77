// The reference cache, the equipment cache file and the equipment trees.

#include "DMUnit.h"
#include "DataModuleFixture.h"
#include "DebugOutput.h"
#include "MagCommon.h"
#include "Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace catalogue;
using platform::DataSet;
using platform::SqlStatement;

// Each test gets a STATES reference listed in REFS and five equipment rows. LOST`CHILD` has no
// LOST` row above it, TP1`T1` has an empty stored full description, and TP1`T1`V` stores one that
// differs from its names.
class ReferenceCache : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // The cache file is removed before each test, so every test starts by reading the server.
        QFile::remove(EquipmentCachePath(*dm));
        server->execute("CREATE TABLE STATES (aCode INTEGER, aValue Char(50))");
        server->execute("INSERT INTO STATES VALUES (2, 'Закрыта'), (1, 'Открыта')");
        // The table name is stored with trailing spaces; the timing line checked later shows it
        // quoted just as stored.
        server->execute(
            "INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('Состояния', 'STATES   ')");
        for (const auto& [path, name, code, full] :
             std::vector<std::tuple<QString, QString, QString, QString>>{
                 {"TP1`", "Подстанция 1", "", "Подстанция 1`"},
                 {"TP1`T1`", "Трансформатор", "T-1", ""},
                 {"TP1`T1`V`", "Вентилятор", "", "stored`"},
                 {"LOST`CHILD`", "Сирота", "S", "x`"},
                 {"A`", "Альфа", "", "Альфа`"}})
            equipment(path, name, code, full);
    }
    void TearDown() override
    {
        QFile::remove(EquipmentCachePath(*dm));
        DataModuleTest::TearDown();
    }
    // Path, name and code are quoted into the statement text, while the full description is bound
    // as a parameter.
    void equipment(const QString& path, const QString& name, const QString& code,
                   const QString& full)
    {
        SqlStatement s(
            "INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION) VALUES (");
        s.quoted(path) << ", ";
        s.quoted(name) << ", ";
        s.quoted(code) << ", ";
        // An empty description stays an empty text, not NULL.
        s.bind(full) << ")";
        server->execute(s.text(), s.values());
    }
    // Looks the equipment cache up by name on every call, because FreeRefList removes it and
    // CreateRefList makes a new one.
    DataSet* cached() { return dm->findDataSet("RefDSEQRef"); }
};

TEST_P(ReferenceCache, LoadsReferencesInCodeOrderWithTimingLines)
{
    platform::DebugCapture debug;
    CreateRefList(*dm);
    DataSet* states = dm->findDataSet("RefDSSTATES");
    ASSERT_TRUE(states);
    EXPECT_EQ(states->recordCount(), 2);
    // Code 1 was inserted second but is the first record, so references load in code order.
    EXPECT_EQ(states->fieldByName("AVALUE")->asString(), "Открыта");
    // There are exactly three timing lines: one for opening REFS, one for each reference table,
    // and one for equipment.
    ASSERT_EQ(debug.lines().size(), 3);
    EXPECT_TRUE(QRegularExpression("^CreateRefList: DM\\.Refs\\.Open\\d+ms$")
                    .match(debug.lines()[0])
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression("^CreateRefList: open \"STATES   \" \\d+ms$")
                    .match(debug.lines()[1])
                    .hasMatch())
        << debug.lines()[1].toStdString();
    EXPECT_TRUE(QRegularExpression("^CreateRefList: open Equipment \\d+ms$")
                    .match(debug.lines()[2])
                    .hasMatch());
    ASSERT_TRUE(cached());
    EXPECT_EQ(cached()->fieldNames(),
              (QStringList{"FULLPATH", "DESCRIPTION", "CODE", "FULLDESCRIPTION"}));
    // FULLDESCRIPTION is given a size of 200 whatever the server column is.
    EXPECT_EQ(cached()->fieldByName("FULLDESCRIPTION")->size(), 200);
    FreeRefList(*dm);
    EXPECT_FALSE(dm->findDataSet("RefDSSTATES"));
    EXPECT_FALSE(cached());
}

TEST_P(ReferenceCache, CacheFileIsReusedOnlyWhileTheServersEquipmentIsUnchanged)
{
    const QString path = EquipmentCachePath(*dm);
    // A server without a fingerprint (the embedded engine through ODBC) is
    // read every time.
    const bool reused = ServerEquipmentFingerprint(*dm).known;
    // There is no file yet, so the server is read and the file written.
    EXPECT_FALSE(LoadEquipment(*dm, EquipmentSource::CacheFile));
    ASSERT_TRUE(QFileInfo::exists(path));
    // Nothing changed: the file serves.
    EXPECT_EQ(LoadEquipment(*dm, EquipmentSource::CacheFile), reused);
    EXPECT_EQ(cached()->recordCount(), 5);

    // Each change another workstation makes, with the row count unchanged,
    // is seen at the next log-on; the file is written again and then serves.
    const struct {
        const char* change;
        const char* path;
        const char* column;
        const char* value;
    } cases[] = {
        {"UPDATE EQUIPMENT SET DESCRIPTION='Новое имя' WHERE FULLPATH='A`'", "A`", "DESCRIPTION",
         "Новое имя"},
        {"UPDATE EQUIPMENT SET FULLPATH='TP1`T2`' WHERE FULLPATH='TP1`T1`'", "TP1`T2`",
         "DESCRIPTION", "Трансформатор"},
        {"UPDATE EQUIPMENT SET CODE='T-9' WHERE FULLPATH='TP1`T2`'", "TP1`T2`", "CODE", "T-9"},
        {"UPDATE EQUIPMENT SET FULLDESCRIPTION='Другое`' WHERE FULLPATH='A`'", "A`",
         "FULLDESCRIPTION", "Другое`"},
        {"UPDATE EQUIPMENT SET CODE=NULL WHERE FULLPATH='TP1`T2`'", "TP1`T2`", "CODE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        FreeRefList(*dm);
        server->execute(c.change);
        CreateRefList(*dm);
        ASSERT_TRUE(cached()->locate("FULLPATH", QVariant(c.path)));
        EXPECT_EQ(cached()->fieldByName(c.column)->asString(), c.value);
        // The reload has rewritten the file, so the next load from it serves again where
        // fingerprints exist, and it holds the changed value.
        EXPECT_EQ(LoadEquipment(*dm, EquipmentSource::CacheFile), reused);
        ASSERT_TRUE(cached()->locate("FULLPATH", QVariant(c.path)));
        EXPECT_EQ(cached()->fieldByName(c.column)->asString(), c.value);
    }

    // One more row: everything is read from the server and the file rewritten.
    equipment("B`", "Бета", "", "Бета`");
    // A sixth row changes the row count, so the server is read again.
    EXPECT_FALSE(LoadEquipment(*dm, EquipmentSource::CacheFile));
    EXPECT_EQ(cached()->recordCount(), 6);
    // The file is read on its own to show that it was rewritten with all six rows.
    DataSet file;
    file.loadFromFile(path);
    EXPECT_EQ(file.recordCount(), 6);

    // Reading the server for the editor neither reads nor writes the file.
    RemoveEquipmentCache(*dm);
    // After the file is removed, a load from Server returns false and does not create the file
    // again.
    EXPECT_FALSE(LoadEquipment(*dm, EquipmentSource::Server));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_P(ReferenceCache, TheFingerprintIsTheServers)
{
    const EquipmentFingerprint before = ServerEquipmentFingerprint(*dm);
    // The ODBC SQLite backend gives no fingerprint at all.
    if (db->backend() == Backend::OdbcSQLite) {
        EXPECT_FALSE(before.known);
        return;
    }
    ASSERT_TRUE(before.known);
    EXPECT_EQ(before.rows, 5);
    // Two rows whose names are swapped differ from the rows as they were;
    // swapped back, they are the same.
    const auto rename = [&](const char* path, const char* name) {
        server->execute("UPDATE EQUIPMENT SET DESCRIPTION=? WHERE FULLPATH=?", {name, path});
    };
    // After the swap, the count and the set of names are unchanged, so the sum must depend on
    // which row holds which name.
    rename("A`", "Сирота");
    rename("LOST`CHILD`", "Альфа");
    const EquipmentFingerprint swapped = ServerEquipmentFingerprint(*dm);
    EXPECT_EQ(swapped.rows, 5);
    EXPECT_NE(swapped.sum, before.sum);
    rename("A`", "Альфа");
    rename("LOST`CHILD`", "Сирота");
    EXPECT_EQ(ServerEquipmentFingerprint(*dm).sum, before.sum);
    // An empty text is not NULL.
    server->execute("UPDATE EQUIPMENT SET CODE='' WHERE FULLPATH='A`'");
    const QString empty = ServerEquipmentFingerprint(*dm).sum;
    server->execute("UPDATE EQUIPMENT SET CODE=NULL WHERE FULLPATH='A`'");
    EXPECT_NE(ServerEquipmentFingerprint(*dm).sum, empty);
}

TEST_P(ReferenceCache, DamagedCacheFileIsDiscardedAndTheServerRead)
{
    CreateRefList(*dm);
    const QString path = EquipmentCachePath(*dm);
    FreeRefList(*dm);
    // Three kinds of damage are tried: bytes that look like a file header, plain garbage, and an
    // empty file. Each time, the load must not throw, and all five rows must come from the server.
    for (const QByteArray& damage :
         {QByteArray("RADICAL FILE\x01"), QByteArray("garbage"), QByteArray()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damage);
        f.close();
        EXPECT_NO_THROW(CreateRefList(*dm));
        EXPECT_EQ(cached()->recordCount(), 5);
        FreeRefList(*dm);
    }
}

TEST_P(ReferenceCache, MainTreeHasTheRootItemAndOrphansBelowIt)
{
    CreateRefList(*dm);
    EquipmentTree tree;
    BuildEquipmentTree(*dm, tree, EquipmentTreeRole::Main);
    // The main tree has a single top item, which holds everything, and it starts selected.
    ASSERT_EQ(tree.topCount(), 1);
    TreeNode* root = tree.first();
    EXPECT_EQ(root->caption, " BСЁ ОБОРУДОВАНИЕ");
    EXPECT_EQ(root->imageIndex, 5);
    EXPECT_EQ(tree.selected(), root);
    QStringList top;
    for (int i = 0; i < root->childCount(); ++i)
        top.append(root->child(i)->fullPath());
    // The children of the root come in path order, and the orphan LOST`CHILD` sits here beside the
    // real top-level items.
    EXPECT_EQ(top, (QStringList{"A`", "LOST`CHILD`", "TP1`"}));
    auto* fan = static_cast<EquipmentNode*>(FindNodeByPath(tree.first(), QString("TP1`T1`V`")));
    ASSERT_TRUE(fan);
    // The node's full description is built from the names along its path, not from the "stored`"
    // text in its row.
    EXPECT_EQ(fan->info.FullDescription, "Подстанция 1`Трансформатор`Вентилятор`");
    EXPECT_EQ(fan->imageIndex, 2); // level 3 in the main tree
    // An empty stored full name is filled in the cache (and only there).
    ASSERT_TRUE(cached()->locate("FULLPATH", QVariant("TP1`T1`")));
    EXPECT_EQ(cached()->fieldByName("FULLDESCRIPTION")->asString(), "Подстанция 1`Трансформатор`");
    ASSERT_TRUE(cached()->locate("FULLPATH", QVariant("TP1`T1`V`")));
    // A non-empty stored full name stays as it is in the cache.
    EXPECT_EQ(cached()->fieldByName("FULLDESCRIPTION")->asString(), "stored`");

    EquipmentTree copy;
    CopyEquipmentTree(tree, copy);
    // The copy holds as many nodes as the tree it was made from.
    EXPECT_EQ(copy.count(), tree.count());
}

TEST_P(ReferenceCache, TopLevelPathsStayTopLevelWhateverTheyContain)
{
    // "HES`" holds "ES`" and comes right after it in path order.
    equipment("ES`", "Станция", "", "Станция`");
    equipment("HES`", "Гидростанция", "", "Гидростанция`");
    CreateRefList(*dm);
    EquipmentTree tree;
    BuildEquipmentTree(*dm, tree, EquipmentTreeRole::Editor);
    TreeNode* hes = FindNodeByPath(tree.first(), QString("HES`"));
    ASSERT_TRUE(hes);
    // HES` has no parent even though the row just before it, ES`, is contained in its path.
    EXPECT_EQ(hes->parent(), nullptr);
    EXPECT_EQ(hes->fullDescription(), "Гидростанция`");
}

TEST_P(ReferenceCache, EditorTreeShowsIdentifierAndCode)
{
    CreateRefList(*dm);
    EquipmentTree tree;
    BuildEquipmentTree(*dm, tree, EquipmentTreeRole::Editor);
    // The editor tree has no root item, so its three top-level paths are themselves top level.
    EXPECT_EQ(tree.topCount(), 3);
    auto* transformer = FindNodeByPath(tree.first(), QString("TP1`T1`"));
    ASSERT_TRUE(transformer);
    // The editor columns are the item's own identifier and its code.
    EXPECT_EQ(transformer->columns, (QStringList{"T1", "T-1"}));
    EXPECT_EQ(transformer->imageIndex, 1);
    // The item's own level, whatever its parent is or repeats.
    for (const auto& [path, identifier] : std::vector<std::pair<QString, QString>>{
             {"LOST`CHILD`", "CHILD"}, {"A`", "A"}, {"TP1`T1`V`", "V"}})
        EXPECT_EQ(FindNodeByPath(tree.first(), path)->columns.value(0), identifier)
            << path.toStdString();
    // The identifier is the last segment of the path. The parent part is everything before that
    // segment, and it is empty at the top level. "1`1`" shows that a repeated segment is handled.
    EXPECT_EQ(EquipmentIdentifier("T1`KT1`"), "KT1");
    EXPECT_EQ(EquipmentIdentifier("1`1`"), "1");
    EXPECT_EQ(EquipmentParentPart("T1`KT1`"), "T1`");
    EXPECT_EQ(EquipmentParentPart("T1`"), "");
}

TEST(EquipmentCache, FileNamePerDatabaseInThePerUserFolder)
{
    // "/BDE" gives a file database. The timer is stopped so that it does not run during the test.
    database::TDM dm("x /BDE");
    dm.Timer1->stop();
    dm.currentServer()->setDatabaseName("/var/db/alpha.db");
    const QString a = EquipmentCachePath(dm);
    dm.currentServer()->setDatabaseName("/var/db/beta.db");
    const QString b = EquipmentCachePath(dm);
    // Slashes in the database name become underscores, with "-" in front and ".eq" after. Both
    // databases share one per-user folder.
    EXPECT_TRUE(a.endsWith("/Brenholt/-_var_db_alpha.db.eq")) << a.toStdString();
    EXPECT_EQ(QFileInfo(a).path(), QFileInfo(b).path());
    // The trailing spaces in USERPROFILE are dropped, and the file goes under Application Data in
    // that profile.
    qputenv("USERPROFILE", "/tmp/profile   ");
    EXPECT_EQ(EquipmentCachePath(dm), "/tmp/profile/Application Data/Brenholt/-_var_db_beta.db.eq");
    qunsetenv("USERPROFILE");

    // demo.db opened from two folders: two files.
    const QString cwd = QDir::currentPath();
    // A relative name is resolved against the current folder, so the same name opened from two
    // folders gives two files.
    QDir::setCurrent(QDir::tempPath());
    dm.currentServer()->setDatabaseName("demo.db");
    const QString here = EquipmentCachePath(dm);
    EXPECT_TRUE(here.contains(QString(QDir::tempPath() + "/demo.db").replace('/', '_')))
        << here.toStdString();
    QDir::setCurrent("/");
    EXPECT_NE(EquipmentCachePath(dm), here);
    QDir::setCurrent(cwd);

    // A server database is named with its address.
    database::TDM server("x /RDA");
    server.Timer1->stop();
    server.currentServer()->setAddress("10.0.0.5:5432");
    server.currentServer()->setDatabaseName("journals");
    EXPECT_TRUE(EquipmentCachePath(server).endsWith("/Brenholt/-10.0.0.5_5432_journals.eq"))
        << EquipmentCachePath(server).toStdString();
}

TEST(EquipmentCache, IconIndexes)
{
    struct Case {
        int level;
        EquipmentTreeRole role;
        int icon;
    };
    // Main level 1 gives 0, 7 gives 6 and 8 gives 0. Editor level 0 gives 0, 7 gives 7, and both 8
    // and 15 give 1.
    for (const Case& c :
         {Case{1, EquipmentTreeRole::Main, 0}, Case{7, EquipmentTreeRole::Main, 6},
          Case{8, EquipmentTreeRole::Main, 0}, Case{0, EquipmentTreeRole::Editor, 0},
          Case{7, EquipmentTreeRole::Editor, 7}, Case{8, EquipmentTreeRole::Editor, 1},
          Case{15, EquipmentTreeRole::Editor, 1}}) {
        EXPECT_EQ(EquipmentImageIndex(c.level, c.role), c.icon) << c.level;
    }
}

// Every ReferenceCache test runs once for each database backend.
INSTANTIATE_BACKENDS(ReferenceCache);
