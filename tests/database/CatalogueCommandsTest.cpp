// logdeskctl's catalogue commands never destroy what other journals need.

#include "CtlRunner.h"
#include "DataModuleFixture.h"

class CatalogueCommands : public DataModuleTest
{
};

TEST_P(CatalogueCommands, ExtensionTableGoesOnlyWithItsTopLevelJournalAndWhenConfirmed)
{
    addJournal("A`", "Журнал", "EXT_A", {"X integer"});
    addJournal("A`B`", "Поджурнал");
    Ctl ctl(*db);

    const CtlResult below = ctl({"journal-delete", "A`B`", "--drop-ext", "--yes"});
    EXPECT_EQ(below.exitCode, 2);
    EXPECT_TRUE(below.err.contains("belongs to every journal below A`")) << below.err.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 2);
    EXPECT_TRUE(dm->UTExist("EXT_A"));

    const CtlResult unconfirmed = ctl({"journal-delete", "A`", "--drop-ext"});
    EXPECT_EQ(unconfirmed.exitCode, 1);
    EXPECT_TRUE(unconfirmed.err.contains("give --yes")) << unconfirmed.err.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 2);

    EXPECT_EQ(ctl({"journal-delete", "A`B`"}).exitCode, 0);
    EXPECT_TRUE(dm->UTExist("EXT_A"));
    EXPECT_EQ(ctl({"journal-delete", "A`", "--drop-ext", "--yes"}).exitCode, 0);
    EXPECT_FALSE(dm->UTExist("EXT_A"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 0);
}

INSTANTIATE_BACKENDS(CatalogueCommands);
