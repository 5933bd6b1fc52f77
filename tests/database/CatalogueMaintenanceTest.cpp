// Catalogue maintenance: journals, extension tables, field descriptions,
// references and equipment, with branch scopes that "_" in identifiers must
// not widen and values holding apostrophes.

#include "DataModuleFixture.h"
#include "MessageRecorder.h"

using namespace database;
using namespace platform;

class CatalogueMaintenance : public DataModuleTest
{
protected:
    // Runs the statement with positional values and collects the first column of every row. A NULL
    // becomes QVariant(), so it compares equal to QVariant() in the expectations.
    QVariantList column(const QString& text, const QVariantList& values = {})
    {
        QVariantList out;
        QSqlQuery q = server->execute(text, values);
        while (q.next())
            out.append(q.value(0).isNull() ? QVariant() : q.value(0));
        return out;
    }
};

TEST_P(CatalogueMaintenance, InsertMagsAddsTheObjectDescriptionUnlessToldNot)
{
    // ConformsTable is opened first so that the test can see InsertMags re-read it.
    dm->ConformsTable->open();
    // The last argument 0 adds the OBJECT description row. The 1 given for NODESC` adds none, as
    // the single CONFORMS row shows.
    dm->InsertMags("Журнал 'А'", "J'A`", "Журнал 'А'`", 0);
    dm->InsertMags("Без описаний", "NODESC`", "", 1);
    EXPECT_EQ(column("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH=?", {"J'A`"}),
              QVariantList{"Журнал 'А'"});
    // An empty full description is stored as NULL.
    EXPECT_EQ(column("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH='NODESC`'"),
              QVariantList{QVariant()});
    QSqlQuery q =
        server->execute("SELECT FULLPATH, FIELDNAME, RUSNAME, REFNAME, PERMISSIONS FROM CONFORMS");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "J'A`");
    EXPECT_EQ(q.value(1).toString(), "OBJECT");
    EXPECT_EQ(q.value(2).toString(), "Объект");
    EXPECT_EQ(q.value(3).toString(), "Equipment (Оборудование)");
    // The added description carries no permissions.
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_FALSE(q.next());
    EXPECT_EQ(dm->ConformsTable->recordCount(), 1) << "ConformsTable is re-read";
}

TEST_P(CatalogueMaintenance, UpdateMagsStoresAnEmptyExtensionTableAsNull)
{
    addJournal("J`", "old", "EXT_J");
    // Apostrophes are stored as given, and the empty extension table becomes NULL.
    dm->UpdateMags("J`", "O'Brien's", "");
    EXPECT_EQ(column("SELECT DESCRIPTION FROM MAGS"), QVariantList{"O'Brien's"});
    EXPECT_EQ(column("SELECT EXTTABLE FROM MAGS"), QVariantList{QVariant()});
}

TEST_P(CatalogueMaintenance, CascadingDeleteReachesExactlyTheBranch)
{
    // In a LIKE pattern the "_" in J_1` would match the "X" of JX1`, so branch deletes must leave
    // the sibling alone.
    addJournal("J_1`", "Ветка", "EXT_J", {"X integer"});
    addJournal("J_1`K`", "Ниже");
    addJournal("JX1`", "Соседний", "EXT_X");
    for (const char* journal : {"J_1`", "J_1`K`", "JX1`"})
        addConform(journal, "STATE", "Состояние", "");
    const int own = createRecord("J_1`", {{"X", 1}});
    createRecord("J_1`K`", {{"X", 2}});
    const int sibling = createRecord("JX1`", {{"COMMENT", "x"}});

    for (const char* journal : {"J_1`K`", "JX1`"})
        exec("INSERT INTO USERFORMS (SEQID, FULLPATH, FORMNAME, RTYPE, FORMBLOB) VALUES (1, ?, "
             "'Отчёт', 3, 'YQ==')",
             {QString::fromLatin1(journal)});

    // A sub-journal alone: its records and their extension rows go, the table
    // stays; its forms and templates go, the sibling's stay.
    dm->CascadingDelete("J_1`K`", "");
    // Deleting the sub-journal alone removed its form, its record and that record's EXT_J row.
    // J_1`'s own record and EXT_J stay.
    EXPECT_EQ(column("SELECT FULLPATH FROM USERFORMS"), QVariantList{"JX1`"});
    EXPECT_EQ(column("SELECT RECID FROM CORETABLE ORDER BY RECID"), (QVariantList{own, sibling}));
    EXPECT_EQ(column("SELECT RECID FROM EXT_J"), QVariantList{own});
    EXPECT_TRUE(dm->UTExist("EXT_J"));

    // The sub-journal is set up again so that the top-level delete has a branch below it to reach.
    addJournal("J_1`K`", "Ниже");
    addConform("J_1`K`", "STATE", "Состояние", "");
    createRecord("J_1`K`", {{"X", 3}});
    // Passing EXT_J also drops that table. The records of J_1` and J_1`K` go, with their history,
    // and so do both MAGS rows.
    dm->CascadingDelete("J_1`", "EXT_J");
    EXPECT_EQ(column("SELECT RECID FROM CORETABLE"), QVariantList{sibling});
    EXPECT_EQ(column("SELECT DISTINCT RECID FROM HISTORY"), QVariantList{sibling});
    EXPECT_EQ(column("SELECT FULLPATH FROM MAGS"), QVariantList{"JX1`"});
    EXPECT_EQ(column("SELECT FULLPATH FROM CONFORMS ORDER BY FULLPATH"),
              (QVariantList{"JX1`", "J_1`K`"}))
        << "descriptions of journals below stay";
    EXPECT_FALSE(dm->UTExist("EXT_J"));
    // The sibling's table is untouched.
    EXPECT_TRUE(dm->UTExist("EXT_X"));

    // A path cut short or unknown reaches nothing, not every branch it begins.
    for (const char* path : {"", "J", "JX", "NOPE`"}) {
        // "", "J" and "JX" only begin paths, and NOPE` names no journal. Each raises and nothing
        // is deleted.
        SCOPED_TRACE(path);
        EXPECT_THROW(dm->CascadingDelete(path, ""), Error);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 1);
}

TEST_P(CatalogueMaintenance, ExtensionTablesAreCreatedAlteredAndDeletedWithTheirDescriptions)
{
    dm->CreateUT("EXT_T");
    dm->ConformsTable->open();
    addConform("T`", "OLDNAME", "Старое", "");
    // The table gains NEWFIELD, and T`'s OLDNAME description is removed, leaving CONFORMS empty.
    dm->AlterUT("EXT_T ADD NEWFIELD integer", "OLDNAME", "T`");
    EXPECT_EQ(count("SELECT COUNT(*) FROM CONFORMS"), 0);
    dm->OpenTable("EXT_T");
    // The columns are RECID plus the added column.
    EXPECT_EQ(dm->Query->fieldNames(), (QStringList{"RECID", "NEWFIELD"}));
    dm->Query->close();

    // Only the descriptions of the table's own journals and of journals that
    // are gone go with it, matched by the exact field name.
    addJournal("T`", "Журнал");
    // T` now uses EXT_T, which makes T`'s descriptions the table's own.
    exec("UPDATE MAGS SET EXTTABLE='EXT_T' WHERE FULLPATH='T`'");
    addJournal("OTHER`", "Другой", "EXT_O");
    addConform("T`", "NEWFIELD", "Новое", "");
    addConform("T`", "NewField", "Другое написание", "");
    addConform("OTHER`", "NEWFIELD", "В другом журнале", "");
    addConform("GONE`", "NEWFIELD", "Журнала нет", "");
    addConform("T`", "KEEP", "Не столбец", "");
    // T`NEWFIELD and GONE`NEWFIELD are removed. OTHER` is kept because it uses another table,
    // NewField because its case differs, and KEEP because it names no column.
    dm->DeleteUT("EXT_T");
    EXPECT_EQ(column("SELECT FULLPATH || FIELDNAME FROM CONFORMS ORDER BY FULLPATH, FIELDNAME"),
              (QVariantList{"OTHER`NEWFIELD", "T`KEEP", "T`NewField"}));
    EXPECT_FALSE(dm->UTExist("EXT_T"));
}

TEST_P(CatalogueMaintenance, UTclearAsksOnlyForAnUnusedTable)
{
    addJournal("J`", "Журнал", "EXT_USED");
    dm->CreateUT("EXT_FREE");
    {
        MessageRecorder messages;
        // A table that a journal uses is left alone, and no question is asked.
        dm->UTclear("EXT_USED");
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_TRUE(dm->UTExist("EXT_USED"));
    }
    // Cancel comes first, so the table still exists when the Ok pass asks again.
    for (MsgAnswer answer : {MsgAnswer::Cancel, MsgAnswer::Ok}) {
        MessageRecorder messages;
        messages.answer(answer);
        dm->UTclear("EXT_FREE");
        ASSERT_EQ(messages.messages().size(), 1);
        const Message& m = messages.messages().first();
        EXPECT_EQ(m.caption, "Внимание");
        EXPECT_EQ(m.icon, MsgIcon::Question);
        EXPECT_EQ(m.buttons, MsgButtons::OkCancel);
        EXPECT_EQ(m.text, " Таблица EXT_FREE не привязана к другим журналам. Удалить?");
        // Only Ok removes the unused table.
        EXPECT_EQ(dm->UTExist("EXT_FREE"), answer == MsgAnswer::Cancel);
    }
}

TEST_P(CatalogueMaintenance, ExistenceChecksAnswerWithoutRaising)
{
    dm->CreateUT("EXT_T");
    exec(ReferenceTableStatement("REF_T"));
    EXPECT_TRUE(dm->UTExist("EXT_T"));
    EXPECT_TRUE(dm->RefExist("REF_T"));
    // An empty name, a missing table and a name with a semicolon all answer false without raising.
    // TableExist gets NO_SUCH in place of the empty name.
    for (const QString& missing : {QString(), QString("NO_SUCH"), QString("bad name;")}) {
        EXPECT_FALSE(dm->UTExist(missing));
        EXPECT_FALSE(dm->RefExist(missing));
        EXPECT_FALSE(TDM::TableExist(missing.isEmpty() ? "NO_SUCH" : missing, dm->currentServer()));
    }
    // The server still takes statements afterwards.
    EXPECT_EQ(dm->MaxID("CORETABLE", "RECID"), 1);
}

TEST_P(CatalogueMaintenance, ReferenceLinksAreRenamedAndRemovedForThatReferenceOnly)
{
    // STATES begins with STATE, so renaming or deleting STATE must not touch STATES's links.
    addReference("STATE", {"Один"});
    addReference("STATES", {"Два"});
    addConform("A`", "F1", "", "STATE (Состояние)");
    addConform("A`", "F2", "", "STATES (Состояния)");
    addConform("A`", "F3", "", "STATE");
    dm->Refs->open();
    // Both the "STATE (...)" link and the bare "STATE" link take the new name. The STATES link is
    // unchanged.
    dm->UpdateConforms("STATE", "Новое 'имя'");
    EXPECT_EQ(column("SELECT REFNAME FROM CONFORMS ORDER BY FIELDNAME"),
              (QVariantList{"STATE (Новое 'имя')", "STATES (Состояния)", "STATE (Новое 'имя')"}));

    // Kept so the test can show the dataset outlives its removal from the module's lookup.
    DataSet* cache = dm->findDataSet("RefDSSTATE");
    ASSERT_NE(cache, nullptr);
    dm->DeleteReference("STATE");
    // Every STATE link becomes NULL, while the STATES link stays.
    EXPECT_EQ(column("SELECT REFNAME FROM CONFORMS ORDER BY FIELDNAME"),
              (QVariantList{QVariant(), "STATES (Состояния)", QVariant()}));
    EXPECT_EQ(column("SELECT REFERENCETABLE FROM REFS"), QVariantList{"STATES"});
    EXPECT_FALSE(dm->RefExist("STATE"));
    EXPECT_EQ(dm->findDataSet("RefDSSTATE"), nullptr);
    EXPECT_NE(dm->findDataSet("RefDSSTATES"), nullptr);
    EXPECT_EQ(dm->Refs->recordCount(), 1);
    EXPECT_EQ(cache->objectName(), "RefDSSTATE")
        << "the detached dataset stays alive for fields that use it";

    // A reference whose table is gone already still loses its REFS row and links.
    exec("DROP TABLE STATES");
    // With its table already dropped, STATES still loses its REFS row and its links.
    dm->DeleteReference("STATES");
    EXPECT_EQ(count("SELECT COUNT(*) FROM REFS"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CONFORMS WHERE REFNAME IS NOT NULL"), 0);
}

TEST_P(CatalogueMaintenance, AddReferenceCreatesTableRowAndDataset)
{
    // Creates the table, a REFS row with the name as given, and an active RefDSPRIO dataset.
    dm->AddReference("PRIO", "Приоритеты 'главные'");
    EXPECT_TRUE(dm->RefExist("PRIO"));
    EXPECT_EQ(column("SELECT NAME FROM REFS WHERE REFERENCETABLE='PRIO'"),
              QVariantList{"Приоритеты 'главные'"});
    DataSet* cache = dm->findDataSet("RefDSPRIO");
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->active());

    MessageRecorder messages;
    // A second add raises after one error message and adds no REFS row.
    EXPECT_THROW(dm->AddReference("PRIO", "Снова"), Error) << "the dataset exists already";
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, "Невозможно добавить справочник");
    EXPECT_EQ(messages.messages()[0].caption, "Ошибка");
    EXPECT_EQ(messages.messages()[0].icon, MsgIcon::Error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REFS"), 1);
    EXPECT_EQ(dm->Refs->recordCount(), 1);
}

TEST_P(CatalogueMaintenance, EquipmentChangesKeepTheCacheInStep)
{
    Query* cache = loadEquipmentCache();
    // An empty code is stored as NULL. Each add also appends to the cache, giving 3 rows.
    dm->AddEquipment("Узел 'один'", "E_1`", "Узел 'один'`", "");
    dm->AddEquipment("Ниже", "E_1`X`", "Узел 'один'`Ниже`", "C-2");
    dm->AddEquipment("Соседний", "EX1`", "Соседний`", "C-3");
    EXPECT_EQ(column("SELECT CODE FROM EQUIPMENT WHERE FULLPATH='E_1`'"), QVariantList{QVariant()});
    EXPECT_EQ(cache->recordCount(), 3);
    ASSERT_TRUE(cache->locate("FULLPATH", "E_1`"));
    EXPECT_EQ(cache->fieldByName("DESCRIPTION")->asString(), "Узел 'один'");

    // Renaming moves the cache row to EX2`, and the empty code becomes NULL in both places.
    dm->UpdateEquipment("EX1`", "EX2`", "Другой`", "Другой", "");
    EXPECT_EQ(column("SELECT CODE FROM EQUIPMENT WHERE FULLPATH='EX2`'"), QVariantList{QVariant()});
    ASSERT_TRUE(cache->locate("FULLPATH", "EX2`"));
    EXPECT_TRUE(cache->fieldByName("CODE")->isNull());
    EXPECT_FALSE(cache->locate("FULLPATH", "EX1`"));

    // E_1`X` goes with E_1`, leaving only EX2` in the table, while the cache still holds 3 rows.
    dm->DeleteEquipment("E_1`");
    EXPECT_EQ(column("SELECT FULLPATH FROM EQUIPMENT"), QVariantList{"EX2`"});
    EXPECT_EQ(cache->recordCount(), 3) << "the delete leaves the cache to the caller";
    // A partial path, a path without its backquote and an already deleted path each raise.
    for (const char* path : {"", "E", "EX2", "E_1`"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(dm->DeleteEquipment(path), Error);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM EQUIPMENT"), 1);
}

TEST_P(CatalogueMaintenance, FullDescriptionsFollowTheTree)
{
    addEquipment("A`", "a", "");
    addEquipment("A`B`", "b", "");
    addEquipment("C`", "c", "");
    // Of the two A` pairs, the first is what remains. Z` has no row, and C` is not listed, so it
    // keeps its value.
    dm->UpdateFullDescription({{"A`", "Первый`"},
                               {"A`B`", "Первый`Второй 'b'`"},
                               {"A`", "Не этот`"},
                               {"Z`", "нет строки`"}},
                              "EQUIPMENT");
    EXPECT_EQ(column("SELECT FULLDESCRIPTION FROM EQUIPMENT ORDER BY FULLPATH"),
              (QVariantList{"Первый`", "Первый`Второй 'b'`", "c`"}));
}

TEST_P(CatalogueMaintenance, DeleteConformsRemovesOneFieldOfOneJournal)
{
    addConform("A`", "F", "", "");
    addConform("A`", "G", "", "");
    addConform("B`", "F", "", "");
    // Only field F of journal A` goes; A`G and B`F stay.
    dm->DeleteConforms("F", "A`");
    EXPECT_EQ(count("SELECT COUNT(*) FROM CONFORMS"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CONFORMS WHERE FULLPATH='A`' AND FIELDNAME='F'"), 0);
}

TEST_P(CatalogueMaintenance, OpenRefQueryOpensTheCurrentReference)
{
    addReference("COLORS", {"Красный", "Синий"});
    // With REFS closed there is no current reference, so ARef stays inactive.
    dm->OpenRefQuery();
    EXPECT_FALSE(dm->ARef->active()) << "REFS is closed";
    dm->Refs->open();
    dm->OpenRefQuery();
    // With REFS open the current reference is COLORS, which has two rows.
    EXPECT_EQ(dm->ARef->recordCount(), 2);
}

INSTANTIATE_BACKENDS(CatalogueMaintenance);
