/*
 * Reads and writes the site's settings table, whose one row, named ADMINGROUP, holds the
 * administrators' group as text. AdministratorsGroup reports no group when the table, the row or a
 * readable number is missing. SetAdministratorsGroup creates the table if needed and replaces the
 * row inside a transaction. SiteHasAdministrator builds on AdministratorsGroup and counts the
 * persons in that group.
 */
#include "SiteSettings.h"

#include "DMUnit.h"
#include "Server.h"

#include <QSqlQuery>

namespace database
{

namespace
{

constexpr char kAdministratorsGroupName[] = "ADMINGROUP";

} // namespace

const char* SiteSettingsTableStatement()
{
    return "CREATE TABLE SITESETTINGS (NAME varchar(50) NOT NULL PRIMARY KEY, "
           "SETTINGVALUE varchar(250))";
}

std::optional<int> AdministratorsGroup(platform::Server& server)
{
    // Probing first means a database without the settings table reads as "no group" instead of
    // failing on the SELECT.
    if (!TDM::TableExist(QLatin1String(kSiteSettingsTable), &server))
        return std::nullopt;
    QSqlQuery q = server.execute("SELECT SETTINGVALUE FROM SITESETTINGS WHERE NAME = ?",
                                 {QLatin1String(kAdministratorsGroupName)});
    if (!q.next())
        return std::nullopt;
    bool ok = false;
    // The stored text is trimmed before it is parsed, so " 3 " gives 3. Text that is not a number,
    // such as "x", sets ok to false and yields no group.
    const int gid = q.value(0).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(gid) : std::nullopt;
}

void SetAdministratorsGroup(platform::Server& server, int gid)
{
    // Asked before the transaction: a failed probe would end a PostgreSQL one.
    const bool exists = TDM::TableExist(QLatin1String(kSiteSettingsTable), &server);
    platform::Transaction t(server);
    if (!exists)
        server.execute(QLatin1String(SiteSettingsTableStatement()));
    // The old row is deleted before the insert. NAME is the primary key, so a second call would
    // otherwise fail on a duplicate; with the delete, the table always ends with exactly one
    // ADMINGROUP row.
    server.execute("DELETE FROM SITESETTINGS WHERE NAME = ?",
                   {QLatin1String(kAdministratorsGroupName)});
    server.execute("INSERT INTO SITESETTINGS (NAME, SETTINGVALUE) VALUES (?, ?)",
                   {QLatin1String(kAdministratorsGroupName), QString::number(gid)});
    t.commit();
}

bool SiteHasAdministrator(platform::Server& server)
{
    const std::optional<int> group = AdministratorsGroup(server);
    // A site that names no group has no administrator, whoever is in PERSONS.
    if (!group)
        return false;
    // A NULL group counts as group 0, as at the log-on.
    QSqlQuery q = server.execute("SELECT COUNT(*) FROM PERSONS WHERE COALESCE(GID, 0) = ?",
                                 {*group});
    // A missing result row and a count of 0 both give false.
    return q.next() && q.value(0).toLongLong() > 0;
}

} // namespace database
