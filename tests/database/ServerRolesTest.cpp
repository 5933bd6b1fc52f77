// The server roles of a PostgreSQL site: a workstation whose server account
// is a member of the workstations' role runs the operator's day, and the
// same account cannot change the site's configuration tables.

#include "CtlRunner.h"
#include "DataModuleFixture.h"
#include "SHA.h"
#include "TextEncoding.h"

class ServerRoles : public DataModuleTest
{
};

TEST_P(ServerRoles, TheWorkstationsRoleRunsTheDayAndConfiguresNothing)
{
    if (GetParam() != Backend::PostgreSQL)
        GTEST_SKIP() << "server roles exist on PostgreSQL";
    addJournal("J`", "Журнал", "EXT_J", {"N integer"});
    exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES ('J`', 'ALL', "
         "'ALL=r,w,c,d')");
    exec("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES ('J`', 'NUM', 1)");
    storeRecordForm("J`");
    addReference("STATES", {"Открыта"});
    addEquipment("PS`", "Подстанция", "1");
    exec("INSERT INTO PERSONS (UID, FIO, PWDHASH, GID) VALUES (5, 'Оператор', ?, 0)",
         {signature::Sha1Hex(platform::ToCp1251("pw"))});
    // A login of this test's own (roles are the cluster's, shared by the
    // test databases).
    const QString login = "ws_" + db->databaseName().toLower();
    exec("DROP ROLE IF EXISTS " + login);
    exec("CREATE ROLE " + login + " LOGIN PASSWORD 'pw'");

    Ctl ctl(*db);
    const CtlResult roles = ctl({"server-roles", "--workstations", login});
    ASSERT_EQ(roles.exitCode, 0) << roles.err.toStdString();

    // The operator's day with the workstation's own server account: the
    // journal user's password is the account's too.
    const QStringList workstation = {"--rda",  "--address", db->address(),
                                     "--database", db->databaseName() + ":" + login,
                                     "--user", "5", "--password", "pw"};
    const auto day = [&](const QStringList& command) {
        const CtlResult run = ctl(command + workstation);
        EXPECT_EQ(run.exitCode, 0) << command.join(' ').toStdString() << ": "
                                   << run.err.toStdString();
        return run;
    };
    day({"logon"});
    day({"add-record", "J`", "COMMENT=первая", "N=1"});
    day({"add-record", "J`", "COMMENT=вторая", "N=2"});
    const QString first = scalar("SELECT MIN(RECID) FROM CORETABLE").toString();
    day({"edit-record", first, "COMMENT=исправлена", "N=3"});
    EXPECT_TRUE(day({"records", "J`"}).out.contains("исправлена"));
    day({"delete-record", scalar("SELECT MAX(RECID) FROM CORETABLE").toString()});
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 1);
    EXPECT_EQ(count("SELECT N FROM EXT_J"), 3);
    day({"audit"});

    // Configuration through the same account is refused by the server.
    auto account = std::make_unique<platform::Server>(platform::ServerKind::TCP);
    db->configure(*account);
    account->setUserName(login);
    account->setPassword("pw");
    account->open();
    for (const char* statement :
         {"UPDATE PERSONS SET GID = 1 WHERE UID = 5", "DELETE FROM MAGS",
          "INSERT INTO CONFORMS (FULLPATH, FIELDNAME) VALUES ('J`', 'X')", "DELETE FROM REFS",
          "DELETE FROM USERFORMS", "UPDATE EQUIPMENT SET DESCRIPTION = 'x'",
          "UPDATE STATES SET aValue = 'x'", "UPDATE SITESETTINGS SET SETTINGVALUE = '0'",
          "CREATE TABLE INTRUDER (X integer)", "DROP TABLE EXT_J"}) {
        SCOPED_TRACE(statement);
        EXPECT_THROW(account->execute(statement), platform::Error);
    }
    account.reset();
    EXPECT_EQ(count("SELECT GID FROM PERSONS WHERE UID = 5"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MAGS"), 1);
    exec("DROP OWNED BY " + login);
    exec("DROP ROLE " + login);
}

INSTANTIATE_BACKENDS(ServerRoles);
