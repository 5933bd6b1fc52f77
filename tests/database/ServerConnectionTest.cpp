// The connection to the server: a dropped connection, the server's notices,
// an ODBC string's own account, the keep-alive timer.

#include "DataModuleFixture.h"
#include "MessageRecorder.h"

#include <QSqlQuery>
#include <QTest>

class ServerConnection : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        addJournal("J`", "Журнал", "EXT_J", {"N integer"});
    }
};

// A connection the server has dropped: every operation fails with the
// program's Russian message and the server's text, and nothing is written.
TEST_P(ServerConnection, LostConnectionIsReportedInRussianAndWritesNothing)
{
    if (!db->onPostgres()) {
        // The embedded engine cannot lose its connection; its missing file is
        // named instead.
        platform::Server missing(platform::ServerKind::BDE);
        missing.setDatabaseName(db->databaseName() + ".missing");
        try {
            missing.open();
            ADD_FAILURE() << "opened";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.text(), "Файл базы данных не найден: " + db->databaseName() + ".missing");
        }
        return;
    }
    QSqlQuery pid = dm->currentServer()->execute("select pg_backend_pid()");
    ASSERT_TRUE(pid.next());
    exec("select pg_terminate_backend(?)", {pid.value(0)});
    const qint64 records = count("SELECT COUNT(*) FROM CORETABLE");
    try {
        createRecord("J`", {{"COMMENT", "после обрыва"}});
        ADD_FAILURE() << "stored";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.text().startsWith("Соединение с сервером базы данных потеряно"))
            << e.text().toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), records);
}

// What a PostgreSQL server says besides results reaches the user in a box.
TEST_P(ServerConnection, ServerNoticesAreShownAsInformation)
{
    if (db->backend() != Backend::PostgreSQL)
        GTEST_SKIP() << "notices come from PostgreSQL";
    MessageRecorder messages;
    dm->currentServer()->execute("DO $$ BEGIN RAISE NOTICE 'Проверка связи'; END $$");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].caption, "информация");
    EXPECT_EQ(messages.messages()[0].text, "Проверка связи");
    EXPECT_EQ(messages.messages()[0].icon, platform::MsgIcon::Information);
}

// A DSN-less ODBC string that names its own account connects with it, not
// with the account the program would add.
TEST_P(ServerConnection, ConnectionStringKeepsItsOwnAccount)
{
    if (db->backend() != Backend::OdbcPostgreSQL)
        GTEST_SKIP() << "an ODBC string with an account";
    platform::Server odbc(platform::ServerKind::ADO);
    odbc.setDatabaseName(db->databaseName());
    odbc.setUserName("no_such_role");
    odbc.setPassword("wrong");
    odbc.open();
    EXPECT_TRUE(odbc.connected());
}

// The data module's timer keeps the connection and notices, silently, when
// the server has dropped it.
TEST_P(ServerConnection, KeepAliveTimerMarksADroppedConnection)
{
    if (db->backend() != Backend::PostgreSQL)
        GTEST_SKIP() << "the keep-alive serves the TCP server";
    QSqlQuery pid = dm->currentServer()->execute("select pg_backend_pid()");
    ASSERT_TRUE(pid.next());
    exec("select pg_terminate_backend(?)", {pid.value(0)});
    dm->Timer1->setInterval(20);
    dm->Timer1->start();
    QTRY_VERIFY_WITH_TIMEOUT(!dm->currentServer()->connected(), 5000);
    dm->Timer1->stop();
}

INSTANTIATE_BACKENDS(ServerConnection);
