/*
 * Builds the SQL that creates the system tables, plus one journal's extension table or one
 * reference table. SystemTableStatements chooses the binary column type from the server's dialect.
 * CreateSystemTables runs those statements and the settings-table statement inside one transaction
 * and commits them. After that it records the administrators' group through
 * SetAdministratorsGroup. The two smaller builders quote the given name with platform::SqlName and
 * append a fixed column list.
 */
#include "Schema.h"

#include "Server.h"
#include "SiteSettings.h"
#include "SqlStatement.h"

namespace database
{

QStringList SystemTableStatements(const platform::Server& server)
{
    // The dialect only decides the type of the picture column MAGS.SIGN.
    const bool pg = server.dialect() == platform::SqlDialect::PostgreSQL;
    // PostgreSQL stores binary data as bytea. Every other dialect gets blob.
    const QString picture = pg ? QStringLiteral("bytea") : QStringLiteral("blob");
    // Each CREATE INDEX follows the CREATE TABLE of the table it indexes, because an index can
    // only be built on an existing table.
    return {
        "CREATE TABLE MAGS (FULLPATH varchar(100) NOT NULL PRIMARY KEY, DESCRIPTION varchar(100), "
        "FULLDESCRIPTION varchar(250), EXTTABLE varchar(50), SIGN " +
            picture + ")",
        "CREATE TABLE SQLTOKENS (TOKEN varchar(50), SQLTEXT text)",
        "CREATE TABLE CORETABLE (RECID integer NOT NULL PRIMARY KEY, FULLPATH varchar(100), "
        "DATECREATE timestamp, DATE1 timestamp, DATE2 timestamp, OBJECT varchar(100), "
        "COMMENT varchar(250), NUM integer, STATE integer)",
        "CREATE INDEX CORETABLE_FULLPATH ON CORETABLE (FULLPATH)",
        "CREATE TABLE EQUIPMENT (FULLPATH varchar(100) NOT NULL PRIMARY KEY, DESCRIPTION "
        "varchar(50), "
        "CODE varchar(50), FULLDESCRIPTION varchar(200))",
        "CREATE TABLE HISTORY (IDX integer NOT NULL PRIMARY KEY, RECID integer, KIND integer, UID "
        "integer, "
        "DATECREATE timestamp, COMMENT text, SIGNATURE text, RECCONTEXT text)",
        "CREATE INDEX HISTORY_RECID ON HISTORY (RECID)",
        "CREATE TABLE PERSONS (UID integer NOT NULL PRIMARY KEY, FIO varchar(100), PWDHASH "
        "varchar(64), "
        "GID integer, PUBLICKEY text)",
        "CREATE TABLE REFS (NAME varchar(100), REFERENCETABLE varchar(50) NOT NULL PRIMARY KEY)",
        "CREATE TABLE CONFORMS (FULLPATH varchar(100), FIELDNAME varchar(50), RUSNAME "
        "varchar(100), "
        "REFNAME varchar(150), PERMISSIONS text)",
        "CREATE INDEX CONFORMS_FULLPATH ON CONFORMS (FULLPATH, FIELDNAME)",
        "CREATE TABLE NEXTNUMS (FULLPATH varchar(100), FIELDNAME varchar(50), NEXTNUM integer)",
        "CREATE TABLE USERFORMS (SEQID integer, FULLPATH varchar(100), FORMNAME varchar(100), "
        "RTYPE integer, FORMBLOB text)",
        "CREATE INDEX USERFORMS_KEY ON USERFORMS (FULLPATH, RTYPE, FORMNAME)",
    };
}

void CreateSystemTables(platform::Server& server, int administratorsGroup)
{
    // All table and index statements share this transaction, and nothing is committed until the
    // last one has run.
    platform::Transaction t(server);
    for (const QString& s : SystemTableStatements(server))
        server.execute(s);
    // The settings table is created here as well. SetAdministratorsGroup's existence probe then
    // finds it and only writes the row.
    server.execute(QLatin1String(SiteSettingsTableStatement()));
    t.commit();
    // This runs after the commit, so SetAdministratorsGroup's probe and its own transaction see
    // the committed tables and do not run inside this transaction.
    SetAdministratorsGroup(server, administratorsGroup);
}

QString ExtensionTableStatement(const QString& name)
{
    // SqlName quotes the caller's name for the dialect. The column list is fixed text, with the
    // spacing the header documents.
    return QStringLiteral("CREATE TABLE ") + platform::SqlName(name) +
           QStringLiteral(" (RecID   INTEGER)");
}

QString ReferenceTableStatement(const QString& name)
{
    // Reference tables always get a code column and a 50-character value column, whatever name is
    // given.
    return QStringLiteral("CREATE TABLE ") + platform::SqlName(name) +
           QStringLiteral(" (aCode INTEGER, aValue Char(50))");
}

} // namespace database
