// logdeskctl's catalogue commands never destroy what other journals need,
// and never run a name that is no identifier.

#include "CtlRunner.h"
#include "DataModuleFixture.h"

// Adds nothing to DataModuleTest; it gives the commands their own parameterized suite.
class CatalogueCommands : public DataModuleTest
{
};

TEST_P(CatalogueCommands, ExtensionTableGoesOnlyWithItsTopLevelJournalAndWhenConfirmed)
{
    // A`B` has no table of its own, so EXT_A serves both journals.
    addJournal("A`", "Журнал", "EXT_A", {"X integer"});
    addJournal("A`B`", "Поджурнал");
    Ctl ctl(*db);

    // Dropping the table while naming a sub-journal is refused with exit code 2 and a reason, and
    // nothing is deleted.
    const CtlResult below = ctl({"journal-delete", "A`B`", "--drop-ext", "--yes"});
    EXPECT_EQ(below.exitCode, 2);
    EXPECT_TRUE(below.err.contains("belongs to every journal below A`")) << below.err.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 2);
    EXPECT_TRUE(dm->UTExist("EXT_A"));

    // The top-level journal with --drop-ext but no --yes exits with 1 and asks for confirmation.
    // Again nothing is deleted.
    const CtlResult unconfirmed = ctl({"journal-delete", "A`", "--drop-ext"});
    EXPECT_EQ(unconfirmed.exitCode, 1);
    EXPECT_TRUE(unconfirmed.err.contains("give --yes")) << unconfirmed.err.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 2);

    // Without --drop-ext the sub-journal goes and the table stays. Only the top-level delete with
    // both flags drops the table.
    EXPECT_EQ(ctl({"journal-delete", "A`B`", "--yes"}).exitCode, 0);
    EXPECT_TRUE(dm->UTExist("EXT_A"));
    EXPECT_EQ(ctl({"journal-delete", "A`", "--drop-ext", "--yes"}).exitCode, 0);
    EXPECT_FALSE(dm->UTExist("EXT_A"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 0);
}

// journal-delete takes one existing journal by its whole path: a bare prefix
// of other journals' paths deletes nothing; the command says what would go
// before --yes lets it.
TEST_P(CatalogueCommands, JournalDeleteTakesAWholePathAndSaysWhatGoes)
{
    addJournal("OPER`", "Оперативный");
    addJournal("OPER`N`", "Ночная смена");
    addJournal("ORDER`", "Распоряжения");
    exec("INSERT INTO CORETABLE (RECID, FULLPATH) VALUES (1, 'OPER`N`'), (2, 'ORDER`')");
    exec("INSERT INTO HISTORY (IDX, RECID, KIND) VALUES (1, 1, 0), (2, 1, 1), (3, 2, 0)");
    Ctl ctl(*db);
    // None of these is a whole journal path, though each begins an existing one, so each is
    // refused with exit code 2.
    for (const char* prefix : {"O", "OPER", "O`"}) {
        const CtlResult refused = ctl({"journal-delete", prefix, "--yes"});
        EXPECT_EQ(refused.exitCode, 2) << prefix;
        EXPECT_TRUE(refused.err.contains("no journal")) << refused.err.toStdString();
    }
    const CtlResult asked = ctl({"journal-delete", "OPER`"});
    EXPECT_EQ(asked.exitCode, 1);
    // Without --yes the summary counts OPER` and OPER`N`, the one record under OPER`N` and its two
    // history rows. Nothing is deleted.
    EXPECT_TRUE(asked.err.contains("2 journals, 1 records, 2 history rows")) << asked.err.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 3);
    EXPECT_EQ(ctl({"journal-delete", "OPER`", "--yes"}).exitCode, 0);
    // ORDER` survives, together with its record and its one history row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY"), 1);
}

// A name that is not a plain identifier never reaches a statement, whether a
// command writes it or it is found in the database.
TEST_P(CatalogueCommands, NamesThatAreNoIdentifiersAreRefused)
{
    addJournal("A`", "Журнал", "EXT_A");
    addJournal("B`", "Другой");
    Ctl ctl(*db);
    const CtlResult run =
        ctl({"journal-update", "B`", "Другой", "EXT_A; DROP TABLE PERSONS"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("Недопустимое имя таблицы или поля")) << run.err.toStdString();
    EXPECT_TRUE(scalar("SELECT EXTTABLE FROM MAGS WHERE FULLPATH='B`'").isNull());

    // When such a name is stored directly, every method that would use it must raise, and PERSONS
    // and MAGS must stay in place.
    exec("UPDATE MAGS SET EXTTABLE='EXT_A x; DROP TABLE PERSONS' WHERE FULLPATH='B`'");
    EXPECT_THROW((void)dm->ExtTableOf("B`"), platform::Error);
    EXPECT_THROW(dm->OpenUserQuery("B`", "EXT_A x; DROP TABLE PERSONS", {}, false, {}, {}),
                 platform::Error);
    EXPECT_THROW(dm->AlterUT("PERSONS; DROP TABLE MAGS ADD X integer", "X", "A`"), platform::Error);
    // UTExist answers false for such a name rather than raising.
    EXPECT_FALSE(dm->UTExist("PERSONS where 1=1; --"));
    EXPECT_TRUE(database::TDM::TableExist("PERSONS", dm->currentServer()));
    EXPECT_TRUE(database::TDM::TableExist("MAGS", dm->currentServer()));
}

TEST_P(CatalogueCommands, ConnectionOptionsMayComeBeforeTheCommand)
{
    Ctl ctl(*db);
    QProcess proc;
    // Runs the tool directly so that the connection options can come before check-db. It waits at
    // most 60 seconds.
    proc.start(Ctl::path(), ctl.connection() + QStringList{"check-db"});
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_TRUE(proc.readAllStandardOutput().startsWith("correct"));
}

INSTANTIATE_BACKENDS(CatalogueCommands);
