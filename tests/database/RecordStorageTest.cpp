// Saving and deleting records: numbers, automatic numbering, the extension
// row, history rows and their comments, the debug lines, and what a failed
// save leaves behind (nothing).

#include "DataModuleFixture.h"
#include "DebugOutput.h"

using namespace database;
using namespace platform;

class RecordStorage : public DataModuleTest
{
protected:
    // Order matters here: the equipment cache is loaded only after PS` is added, and ConformsTable
    // is opened only after every addConform, so both read the rows set up above. OPER` has the
    // extension table EXT_OPER, its sub-journal OPER`SUB` has none of its own, and PLAIN` has none
    // at all.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        addJournal("OPER`", "Оперативный", "EXT_OPER", {"WEATHER integer", "REMARK varchar(100)"});
        addJournal("OPER`SUB`", "Смена");
        addJournal("PLAIN`", "Без расширения");
        addReference("STATES", {"Открыта", "Закрыта"});
        addEquipment("PS`", "Подстанция", "PS-1");
        loadEquipmentCache();
        // Only OPER` and PLAIN` get STATE and OBJECT conforms. STATE draws on the two-entry STATES
        // reference and OBJECT on the equipment.
        for (const char* journal : {"OPER`", "PLAIN`"}) {
            addConform(journal, "STATE", "Состояние", "STATES (Состояния)");
            addConform(journal, "OBJECT", "Объект", "Equipment (Оборудование)");
        }
        dm->ConformsTable->open();
    }

    // Edits the record with RECID id in the journal's list and saves it.
    void saveExisting(const QString& journal, int id, const QVariantMap& values)
    {
        openJournal(journal);
        // An ASSERT inside a void helper returns only from the helper, so a RECID missing from the
        // list leaves the rest of the test running.
        ASSERT_TRUE(dm->GRQuery->locate("RECID", id));
        dm->GRQuery->edit();
        // Each key must name a field of GRQuery. A QVariantMap is iterated in key order, not in
        // the order the caller wrote the pairs.
        for (auto it = values.begin(); it != values.end(); ++it)
            dm->GRQuery->fieldByName(it.key())->setValue(it.value());
        dm->UsrModify();
    }
    // The column name is pasted into the SQL text while the RECID is bound. Rows come back ordered
    // by IDX, so last() is the row with the highest IDX.
    QVariantList historyOf(int id, const char* column)
    {
        QVariantList values;
        QSqlQuery q = server->execute(
            QString("SELECT %1 FROM HISTORY WHERE RECID=? ORDER BY IDX").arg(column), {id});
        while (q.next())
            values.append(q.value(0).isNull() ? QVariant() : q.value(0));
        return values;
    }
};

TEST_P(RecordStorage, NewRecordsAreNumberedFromOneWithACreationRow)
{
    // One millisecond is taken off so a DATECREATE stamped in the same millisecond still passes
    // EXPECT_GE.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const int first = createRecord("OPER`SUB`", {{"COMMENT", "Первая"}, {"WEATHER", 2}});
    // On empty tables the first RECID is 1, and the creation history row also takes IDX 1.
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(dm->NewRecordPending);
    EXPECT_GE(dm->GRQuery->fieldByName("DATECREATE")->asDateTime(), before);
    EXPECT_EQ(
        count("SELECT IDX FROM HISTORY WHERE RECID=1 AND KIND=0 AND UID=7 AND COMMENT IS NULL"), 1);
    // The sub-journal's fields go to its top-level journal's extension table.
    EXPECT_EQ(count("SELECT WEATHER FROM EXT_OPER WHERE RECID=1"), 2);
    EXPECT_EQ(scalar("SELECT COMMENT FROM CORETABLE WHERE RECID=1").toString(), "Первая");
    EXPECT_EQ(scalar("SELECT FULLPATH FROM CORETABLE WHERE RECID=1").toString(), "OPER`SUB`");
    // count() returns the first column of the first row, so here it reads the stored STATE itself.
    // A 0 from it cannot tell 0 from NULL, which is why the next line checks isNull.
    EXPECT_EQ(count("SELECT STATE FROM CORETABLE WHERE RECID=1"), 0)
        << "a null state is stored as 0";
    EXPECT_FALSE(scalar("SELECT STATE FROM CORETABLE WHERE RECID=1").isNull());

    // RECID and history IDX both continue across journals: the PLAIN` record takes RECID 2 and
    // history IDX 2.
    EXPECT_EQ(createRecord("PLAIN`", {{"COMMENT", "Вторая"}}), 2);
    EXPECT_EQ(historyOf(2, "IDX"), QVariantList{2});
}

TEST_P(RecordStorage, AutomaticNumbersComeFromNextNums)
{
    struct Case {
        const char* name;
        int nextNum;
        int expectedNum;
        int expectedNextNum;
    };
    for (const Case& c :
         std::vector<Case>{{"numbering on", 5, 5, 6}, {"zero switches it off", 0, 42, 0}}) {
        SCOPED_TRACE(c.name);
        // NEXTNUMS is emptied each round so the single row inserted next is the only counter.
        exec("DELETE FROM NEXTNUMS");
        exec("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES ('OPER`', 'NUM', ?)",
             {c.nextNum});
        // The counter row is keyed on OPER`, yet the record goes into OPER`SUB`, so the
        // sub-journal draws from its top-level journal's counter.
        const int id = createRecord("OPER`SUB`", {{"NUM", 42}});
        EXPECT_EQ(dm->GRQuery->fieldByName("NUM")->asInteger(), c.expectedNum);
        EXPECT_EQ(count("SELECT NUM FROM CORETABLE WHERE RECID=?", {id}), c.expectedNum);
        EXPECT_EQ(count("SELECT NEXTNUM FROM NEXTNUMS"), c.expectedNextNum);
    }
}

TEST_P(RecordStorage, EverySaveWithAChangeAddsAHistoryRowNamingTheNewState)
{
    const int id = createRecord("OPER`", {{"STATE", 1}});
    struct Case {
        const char* name;
        QVariantMap change;
        QVariant storedState;
        QVariant comment;
    };
    // The cases run in order against the same record. Only a change of state with a code found in
    // STATES (2 is its second entry) gives the history row a comment. A comment-only change, an
    // unknown code 9, and a cleared state (stored as 0) give none.
    const std::vector<Case> cases = {
        {"state 1 to 2", {{"STATE", 2}}, 2, "Закрыта"},
        {"another field only", {{"COMMENT", "Текст"}}, 2, QVariant()},
        {"a code without text", {{"STATE", 9}}, 9, QVariant()},
        {"state cleared", {{"STATE", QVariant()}}, 0, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveExisting("OPER`", id, c.change);
        // Compared through toInt, so the stored 0 of a cleared state matches 0.
        EXPECT_EQ(scalar("SELECT STATE FROM CORETABLE WHERE RECID=?", {id}).toInt(),
                  c.storedState.toInt());
        const QVariantList kinds = historyOf(id, "KIND");
        EXPECT_EQ(kinds.last(), QVariant(1));
        EXPECT_EQ(historyOf(id, "COMMENT").last(), c.comment);
    }
    // One creation row (KIND 0) and then exactly one KIND 1 row per saved case.
    EXPECT_EQ(historyOf(id, "KIND"), (QVariantList{0, 1, 1, 1, 1}));
}

TEST_P(RecordStorage, SavingWithoutAChangeWritesNothing)
{
    const int id = createRecord("OPER`", {{"COMMENT", "x"}});
    openJournal("OPER`");
    dm->GRQuery->edit();
    // No field was set after edit(), so UsrModify writes no history row.
    dm->UsrModify();
    EXPECT_EQ(historyOf(id, "KIND"), QVariantList{0});

    // A new record whose form was left without a change is not saved at all.
    dm->OpenUserQuery("OPER`", "EXT_OPER", {}, true, {}, {});
    // After BeforeInsert the form holds a pending new record. Saving it without a change must
    // insert nothing, leaving the earlier record as the only row.
    dm->BeforeInsert("OPER`");
    dm->GRQuery->edit();
    dm->UsrModify();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 1);
}

TEST_P(RecordStorage, AnAbandonedNewRecordDoesNotMakeTheNextSaveNew)
{
    const int id = createRecord("OPER`", {{"COMMENT", "old"}});
    dm->OpenUserQuery("OPER`", "EXT_OPER", {}, true, {}, {});
    dm->BeforeInsert("OPER`");
    ASSERT_TRUE(dm->NewRecordPending);

    // The pending insert must not turn this save into an insert. The existing row is updated, gets
    // one KIND 1 history row, and the pending flag is cleared.
    saveExisting("OPER`", id, {{"COMMENT", "new"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 1);
    EXPECT_EQ(scalar("SELECT COMMENT FROM CORETABLE WHERE RECID=?", {id}).toString(), "new");
    EXPECT_EQ(historyOf(id, "KIND"), (QVariantList{0, 1}));
    EXPECT_FALSE(dm->NewRecordPending);
}

TEST_P(RecordStorage, FieldsAreCopiedWithDebugLinesAndWithoutAnExtensionTable)
{
    DebugCapture capture;
    const int id = createRecord("PLAIN`", {{"OBJECT", "PS`"}, {"STATE", 2}});
    const QStringList& lines = capture.lines();
    ASSERT_FALSE(lines.isEmpty());
    // Exactly one start and one end line, so a single save runs UpdateTables once.
    EXPECT_EQ(lines.count("UpdateTables start"), 1);
    EXPECT_EQ(lines.count("UpdateTables end"), 1);
    for (const char* core :
         {"CORE: FULLPATH", "CORE: DATECREATE", "CORE: OBJECT", "CORE: STATE", "CORE: NUM"})
        EXPECT_TRUE(lines.contains(core)) << core;
    // The equipment code is no stored field; a journal without extension
    // table has nowhere to put it.
    EXPECT_EQ(lines.filter(QRegularExpression("^ERR: .*C_OBJECT")).size(), 1)
        << lines.join("\n").toStdString();
    // PLAIN` has no extension table, so no ADDON line is logged.
    EXPECT_TRUE(lines.filter("ADDON").isEmpty());
    // Columns with these prefixes or names are never logged as copied into either table.
    EXPECT_TRUE(
        lines.filter(QRegularExpression("^(CORE|ADDON): (S_|E_|RECID|DESCRIPTION|FULLDESCRIPTION)"))
            .isEmpty());
    EXPECT_TRUE(lines.filter("CORETABLE: ").isEmpty());
    EXPECT_EQ(scalar("SELECT OBJECT FROM CORETABLE WHERE RECID=?", {id}).toString(), "PS`");
}

TEST_P(RecordStorage, AMissingExtensionRowIsCreatedAtTheNextSave)
{
    const int id = createRecord("OPER`", {{"WEATHER", 1}});
    // The extension row is removed behind the data module's back.
    exec("DELETE FROM EXT_OPER");
    saveExisting("OPER`", id, {{"REMARK", "Снова"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM EXT_OPER WHERE RECID=?", {id}), 1);
    EXPECT_EQ(scalar("SELECT REMARK FROM EXT_OPER WHERE RECID=?", {id}).toString(), "Снова");
    // The save recreates the row from the form's current values only. WEATHER, deleted above, is
    // not restored.
    EXPECT_TRUE(scalar("SELECT WEATHER FROM EXT_OPER WHERE RECID=?", {id}).isNull())
        << "the lost value stays lost";
}

TEST_P(RecordStorage, DeletingARecordRemovesItsRowsAndAllItsHistory)
{
    // A record in another journal shows that the delete touches only the target's rows and
    // history.
    const int keep = createRecord("OPER`", {{"COMMENT", "остаётся"}});
    const int id = createRecord("OPER`SUB`", {{"WEATHER", 1}});
    // The OPER` list also shows the OPER`SUB` record, so it can be located and saved from there.
    saveExisting("OPER`", id, {{"STATE", 2}});
    // This HistoryLocked row appears as KIND 2 below.
    dm->InsertHistory(id, HistoryLocked, QString());
    // A KIND 100 row carrying a SIGNATURE is enough for RecSigned to report the record as signed.
    exec("INSERT INTO HISTORY (IDX, RECID, KIND, UID, SIGNATURE) VALUES (100, ?, 100, 99, 'sig')",
         {id});
    EXPECT_TRUE(dm->RecSigned(id));
    EXPECT_EQ(historyOf(id, "KIND"), (QVariantList{0, 1, 2, 100}));

    // Held open for editing, it is not deleted; once the lock is gone it is,
    // with its signatures.
    openJournal("OPER`");
    ASSERT_TRUE(dm->GRQuery->locate("RECID", id));
    // The delete is refused while the edit lock exists, and no history row is removed.
    EXPECT_THROW(dm->UsrDelete(), Error);
    EXPECT_EQ(historyOf(id, "KIND"), (QVariantList{0, 1, 2, 100}));
    // Exactly one edit lock is reported as removed for this record.
    EXPECT_EQ(dm->RemoveEditLocks(id).size(), 1);
    ASSERT_TRUE(dm->GRQuery->locate("RECID", id));
    dm->UsrDelete();
    EXPECT_EQ(recIds(), QList<int>{keep});
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE WHERE RECID=?", {id}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EXT_OPER WHERE RECID=?", {id}), 0);
    // All four history rows, the signed one included, go with the record.
    EXPECT_TRUE(historyOf(id, "KIND").isEmpty());
    EXPECT_FALSE(dm->RecSigned(id));
    EXPECT_EQ(historyOf(keep, "KIND"), QVariantList{0});
}

TEST_P(RecordStorage, RecExistsGivesTheJournalAndTheComment)
{
    const int id = createRecord("PLAIN`", {{"COMMENT", "Текст"}});
    const int bare = createRecord("PLAIN`", {{"STATE", 1}});
    // The sentinels show whether RecExists writes its out-parameters.
    QString description = "untouched", comment = "untouched";
    // For an unknown RECID it returns false and leaves description untouched.
    EXPECT_FALSE(dm->RecExists(99, description, comment));
    EXPECT_EQ(description, "untouched");
    EXPECT_TRUE(dm->RecExists(id, description, comment));
    // The description is the journal's name followed by a backquote.
    EXPECT_EQ(description, "Без расширения`");
    EXPECT_EQ(comment, "Текст");
    EXPECT_TRUE(dm->RecExists(bare, description, comment));
    // A record without a comment overwrites the previous "Текст" with an empty string.
    EXPECT_EQ(comment, "");
}

// The HISTORY table is replaced by one that refuses every row: the save must
// leave no record, no extension row and no used number behind.
TEST_P(RecordStorage, AFailedSaveLeavesNothingBehindAndShowsTheError)
{
    // The counter starts at 5, so the existing record takes NUM 5 and leaves NEXTNUM at 6.
    exec("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES ('OPER`', 'NUM', 5)");
    const int existing = createRecord("OPER`", {{"COMMENT", "до"}});
    // The HISTORY statement is taken from the program's own DDL so it can be restored unchanged
    // later.
    const auto historyDdl =
        database::SystemTableStatements(*server).filter("CREATE TABLE HISTORY").first();
    exec("DROP TABLE HISTORY");
    // The extra NOT NULL column gets no value from the data module, so every HISTORY insert fails.
    exec(QString(historyDdl)
             .replace("RECCONTEXT text", "RECCONTEXT text, MUSTFILL integer NOT NULL"));

    DebugCapture capture;
    dm->OpenUserQuery("OPER`", "EXT_OPER", {}, true, {}, {});
    dm->BeforeInsert("OPER`");
    dm->GRQuery->edit();
    dm->GRQuery->fieldByName("COMMENT")->setValue("после");
    EXPECT_THROW(dm->UsrModify(), Error);
    // The failure is logged once as a HISTORY: line with text after the prefix.
    EXPECT_EQ(capture.lines().filter(QRegularExpression("^HISTORY: .+")).size(), 1);
    // Still only the earlier record and its one extension row, and NEXTNUM is back at 6.
    // Everything from the failed save is rolled back and no transaction stays open.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EXT_OPER"), 1);
    EXPECT_EQ(count("SELECT NEXTNUM FROM NEXTNUMS"), 6);
    EXPECT_TRUE(dm->GRQuery->fieldByName("RECID")->isNull()) << "the row is still a new record";
    // The form keeps both its new-record state and the typed value.
    EXPECT_EQ(dm->GRQuery->fieldByName("COMMENT")->asString(), "после");
    EXPECT_FALSE(dm->currentServer()->inTransaction());

    // An update of an existing record fails the same way and keeps the old comment.
    EXPECT_THROW(saveExisting("OPER`", existing, {{"COMMENT", "изменено"}}), Error);
    EXPECT_EQ(scalar("SELECT COMMENT FROM CORETABLE WHERE RECID=?", {existing}).toString(), "до");

    exec("DROP TABLE HISTORY");
    exec(historyDdl);
    dm->OpenUserQuery("OPER`", "EXT_OPER", {}, true, {}, {});
    dm->BeforeInsert("OPER`");
    dm->GRQuery->edit();
    dm->GRQuery->fieldByName("COMMENT")->setValue("после");
    dm->UsrModify();
    // With HISTORY restored, the retry gets the next RECID and NUM 6, the number the failed save
    // did not use.
    EXPECT_EQ(dm->GRQuery->fieldByName("RECID")->asInteger(), existing + 1);
    EXPECT_EQ(dm->GRQuery->fieldByName("NUM")->asInteger(), 6);
}

INSTANTIATE_BACKENDS(RecordStorage);
