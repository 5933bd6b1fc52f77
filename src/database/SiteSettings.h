#pragma once
// The site's own settings, kept in the table SITESETTINGS (NAME, SETTINGVALUE)
// beside the system tables. Its one setting today names the site's
// administrators: the users of one group (PERSONS.GID) configure the site —
// users and keys, journals, extension tables, references, equipment, forms
// and templates; everyone else only works with records.

#include <optional>

namespace platform
{
class Server;
}

namespace database
{

inline constexpr char kSiteSettingsTable[] = "SITESETTINGS";

// The statement that creates the settings table.
const char* SiteSettingsTableStatement();

// The administrators' group; none when the site names none (a database made
// before the settings table, or one without the row).
std::optional<int> AdministratorsGroup(platform::Server& server);
// Names the administrators' group, creating the settings table when missing.
void SetAdministratorsGroup(platform::Server& server, int gid);
// Whether any user belongs to the administrators' group.
bool SiteHasAdministrator(platform::Server& server);

// The refusal of a configuration change to the logged-on user, or nothing
// when he is one of the site's administrators.
inline constexpr char kAdministratorsOnly[] =
    "Настраивать сайт (пользователей, журналы, справочники, оборудование, формы и "
    "шаблоны отчётов) могут только администраторы.";

} // namespace database
