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

// The export writes each value as its text: texts in UTF-8 whatever their
// characters, quoted when they hold the separator, a quote or a line break;
// numbers; moments in the fixed form; lookup texts; NULL as nothing.
TEST_P(BrowseCommands, RecordsExportWritesEveryValueAsItsText)
{
    const QString doubleType = db->onPostgres() ? "double precision" : "double";
    addJournal("E`", "Журнал «Э»", "EXT_E", {"N integer", "AMOUNT " + doubleType,
                                          "NOTE varchar(200)"});
    exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES ('E`', 'ALL', 'ALL=r,w')");
    exec("INSERT INTO PERSONS (UID, FIO, PWDHASH) VALUES (?, 'Иванов', ?)",
         {kUser, signature::Sha1Hex(platform::ToCp1251("secret"))});
    createRecord("E`", {{"COMMENT", "a;b \"c\"\nd"}, {"NOTE", "漢字 ж"}, {"N", 42},
                        {"AMOUNT", 2.5}});
    const QString created = platform::DateTimeToSqlText(
        dm->GRQuery->fieldByName("DATECREATE")->asDateTime());
    createRecord("E`", {{"COMMENT", "ёлка"}});

    const CtlResult r = Ctl(*db)(
        {"records", "E`", "--user", QString::number(kUser), "--password", "secret"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n');
    const QStringList header = lines[0].split(';');
    const auto column = [&](const QString& text) { return header.indexOf(text); };
    ASSERT_GE(column("N"), 0) << lines[0].toStdString();
    // The first record spans two lines: its comment holds a line break.
    const QString first = lines[1] + '\n' + lines[2];
    EXPECT_TRUE(first.contains(";\"a;b \"\"c\"\"\nd\";")) << first.toStdString();
    EXPECT_TRUE(first.contains(";漢字 ж;")) << first.toStdString();
    EXPECT_TRUE(first.contains(";42;2.5;")) << first.toStdString();
    EXPECT_TRUE(first.contains(created)) << first.toStdString();
    EXPECT_TRUE(first.contains("Журнал «Э»")) << first.toStdString();
    // The second record's empty extension fields are nothing between separators.
    const QStringList second = lines[3].split(';');
    ASSERT_EQ(second.size(), header.size()) << lines[3].toStdString();
    EXPECT_EQ(second[column("COMMENT")], "ёлка");
    EXPECT_EQ(second[column("N")], "");
    EXPECT_EQ(second[column("AMOUNT")], "");
    EXPECT_EQ(second[column("NOTE")], "");
    EXPECT_EQ(lines.size(), 5); // and the final line break
}

INSTANTIATE_BACKENDS(BrowseCommands);
