/*
 * Gives each test its own empty database on the backend it is run for, reading PostgreSQL
 * connection words from LOGDESK_TEST_PG. The constructor either creates an empty SQLite file or
 * creates a uniquely named PostgreSQL database through a maintenance connection. It then stores
 * the name, address and credentials that configure, connect and the option builders hand out
 * later. The destructor drops that PostgreSQL database again, and BackendTest pairs each
 * parameterised test with a fresh database and a connected server.
 */
#include "TestDatabase.h"

#include "Error.h"

#include <QMap>
#include <QUuid>

using namespace platform;

namespace
{

// Splits the variable on spaces into key=value pairs; a word with no '=' or starting with '=' is
// skipped, and a repeated key keeps its last value. For example "host=db port=5433" gives host→db
// and port→5433.
QMap<QString, QString> pgWords()
{
    QMap<QString, QString> words;
    for (const QString& w :
         qEnvironmentVariable("LOGDESK_TEST_PG").split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = w.indexOf(u'=');
        if (eq > 0)
            words.insert(w.left(eq), w.mid(eq + 1));
    }
    return words;
}

// The maintenance connection that creates and drops the test databases.
std::unique_ptr<Server> pgAdmin(const QMap<QString, QString>& w)
{
    auto s = std::make_unique<Server>(ServerKind::TCP);
    s->setAddress(w.value("host", "127.0.0.1") + ":" + w.value("port", "5432"));
    s->setDatabaseName(w.value("dbname", "postgres"));
    s->setUserName(w.value("user", "logdesk"));
    s->setPassword(w.value("password"));
    s->open();
    return s;
}

} // namespace

std::vector<Backend> AvailableBackends()
{
    // SQLite is always first; ODBC on PostgreSQL needs both variables, because it reuses the
    // PostgreSQL words.
    const bool pg = !qEnvironmentVariable("LOGDESK_TEST_PG").isEmpty();
    const bool odbc = !qEnvironmentVariable("LOGDESK_TEST_ODBC").isEmpty();
    std::vector<Backend> b{Backend::SQLite};
    if (pg)
        b.push_back(Backend::PostgreSQL);
    if (odbc)
        b.push_back(Backend::OdbcSQLite);
    if (odbc && pg)
        b.push_back(Backend::OdbcPostgreSQL);
    return b;
}

std::string BackendName(const testing::TestParamInfo<Backend>& info)
{
    switch (info.param) {
    case Backend::SQLite:
        return "SQLite";
    case Backend::PostgreSQL:
        return "PostgreSQL";
    case Backend::OdbcSQLite:
        return "OdbcSQLite";
    case Backend::OdbcPostgreSQL:
        return "OdbcPostgreSQL";
    }
    return "Unknown";
}

TestDatabase::TestDatabase(Backend backend) : m_backend(backend)
{
    if (!onPostgres()) {
        // The file lives in the member temporary directory, so it is removed together with the
        // object.
        const QString file = m_dir.filePath("test.db");
        // An empty file is an empty database.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw Error("cannot create " + file);
        m_databaseName = backend == Backend::SQLite ? file : "DRIVER=SQLite3;Database=" + file;
        return;
    }
    const auto w = pgWords();
    m_address = w.value("host", "127.0.0.1") + ":" + w.value("port", "5432");
    m_user = w.value("user", "logdesk");
    m_password = w.value("password");
    // "ld_" plus 20 characters of a fresh UUID gives each test its own database name.
    m_pgName = "ld_" + QUuid::createUuid().toString(QUuid::Id128).left(20);
    pgAdmin(w)->execute("CREATE DATABASE " + m_pgName + " ENCODING 'UTF8' TEMPLATE template0");
    // Direct PostgreSQL takes only the name, with address and credentials set separately; ODBC
    // needs all of them in one DSN-less connection string.
    m_databaseName = backend == Backend::PostgreSQL
                         ? m_pgName
                         : QString("DRIVER={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;"
                                   "Uid=%4;Pwd=%5")
                               .arg(w.value("host", "127.0.0.1"), w.value("port", "5432"),
                                    m_pgName, m_user, m_password);
}

bool TestDatabase::onPostgres() const
{
    return m_backend == Backend::PostgreSQL || m_backend == Backend::OdbcPostgreSQL;
}

QString TestDatabase::programSwitch() const
{
    switch (m_backend) {
    case Backend::SQLite:
        return "/BDE";
    case Backend::PostgreSQL:
        return "/RDA";
    default:
        return {};
    }
}

TestDatabase::~TestDatabase()
{
    if (!onPostgres())
        return;
    try {
        // FORCE ends sessions still attached to the database; a failure is recorded as a test
        // failure instead of escaping the destructor.
        pgAdmin(pgWords())->execute("DROP DATABASE IF EXISTS " + m_pgName + " WITH (FORCE)");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot drop test database: " << e.what();
    }
}

ServerKind TestDatabase::kind() const
{
    switch (m_backend) {
    case Backend::SQLite:
        return ServerKind::BDE;
    case Backend::PostgreSQL:
        return ServerKind::TCP;
    default:
        return ServerKind::ADO;
    }
}

void TestDatabase::configure(Server& server) const
{
    server.setDatabaseName(m_databaseName);
    server.setAddress(m_address);
    server.setUserName(m_user);
    server.setPassword(m_password);
}

std::unique_ptr<Server> TestDatabase::connect() const
{
    auto s = std::make_unique<Server>(kind());
    configure(*s);
    s->open();
    return s;
}

QStringList TestDatabase::ctlOptions() const
{
    switch (m_backend) {
    case Backend::SQLite:
        return {"--bde", "--database", m_databaseName};
    case Backend::PostgreSQL:
        // The ":user" suffix names the account inside the database text.
        return {"--rda", "--address", m_address, "--database", m_databaseName + ":" + m_user};
    default:
        return {"--database", m_databaseName};
    }
}

QStringList TestDatabase::programCtlOptions() const
{
    // Without the ":user" suffix the tool falls back to the program's own database account.
    if (m_backend == Backend::PostgreSQL)
        return {"--rda", "--address", m_address, "--database", m_databaseName};
    return ctlOptions();
}

void BackendTest::SetUp()
{
    db = std::make_unique<TestDatabase>(GetParam());
    server = db->connect();
}

void BackendTest::TearDown()
{
    // The server goes first so its connection is closed before the database is dropped.
    server.reset();
    db.reset();
}
