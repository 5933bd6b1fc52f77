// logdeskctl's ready-made ranges, as a scheduled job uses them.

#include "CtlRunner.h"
#include "DataModuleFixture.h"
#include "SHA.h"
#include "TextEncoding.h"

class BrowseCommands : public DataModuleTest
{
};

TEST_P(BrowseCommands, ReadyMadeRangesSelectRecordsAsTheDialogDoes)
{
    Ctl ctl(*db);
    CtlResult r = ctl({"template-range", "3", "--now", "2026-06-15 07:59:00"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "14.06.2026 8:00:00.000\n15.06.2026 7:59:59.999\n");
    r = ctl({"template-range", "9"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--template must be 0 to 8")) << r.err.toStdString();
    r = ctl({"template-range", "0", "--now", "15.06.2026"});
    EXPECT_EQ(r.exitCode, 2);

    addJournal("J`", "Журнал");
    exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES ('J`', 'ALL', 'ALL=r')");
    exec("INSERT INTO PERSONS (UID, FIO, PWDHASH) VALUES (?, 'Иванов', ?)",
         {kUser, signature::Sha1Hex(platform::ToCp1251("secret"))});
    const QStringList logOn = {"--user", QString::number(kUser), "--password", "secret"};
    createRecord("J`", {{"COMMENT", "сегодня"}});
    const QString now =
        dm->GRQuery->fieldByName("DATECREATE")->asDateTime().toString("yyyy-MM-dd H:mm:ss");
    // Today (5) holds the record just created; yesterday (6) does not.
    r = ctl(QStringList{"records", "J`", "--template", "5", "--now", now} + logOn);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("сегодня")) << r.out.toStdString();
    r = ctl(QStringList{"records", "J`", "--template", "6", "--now", now} + logOn);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 1) << r.out.toStdString();

    // A journal the user may not read lists nothing.
    addJournal("N`", "Закрытый");
    exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES ('N`', 'ALL', 'ALL=w')");
    r = ctl(QStringList{"records", "N`"} + logOn);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("may not read")) << r.err.toStdString();
}

INSTANTIATE_BACKENDS(BrowseCommands);
