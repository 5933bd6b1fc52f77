// Commands that create and check databases and log users on.

#include "CtlSupport.h"
#include "DemoSite.h"
#include "Error.h"
#include "Schema.h"
#include "SiteSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

using namespace platform;

namespace ctl
{
namespace
{

// Connects with the third argument set, then refuses any database that already has a MAGS table
// before creating the system tables.
int initDb(Invocation& inv)
{
    // The group is parsed as an integer when --admin-group is given and is 1 otherwise.
    const int group = inv.has("admin-group") ? IntArg(inv.opt("admin-group"), "--admin-group") : 1;
    auto dm = MakeDataModule(inv);
    ConnectServer(*dm, inv, true);
    // Only an empty database: a site's tables are never touched without a log-on.
    if (database::TDM::TableExist("MAGS", dm->currentServer()))
        throw Error("the database already holds system tables");
    database::CreateSystemTables(*dm->currentServer(), group);
    inv.out << "created the ten system tables and the site settings; administrators: group "
            << group << "\n";
    return 0;
}

// The session that may configure the site: an administrator's log-on, or,
// while the site has no administrator yet, the connection alone when
// firstAdministrator says the change makes the first one.
struct Configuring {
    // Starts with a bare connection. On a site without an administrator, when the predicate
    // accepts the change, that connection is kept and no log-on happens. Otherwise it is dropped
    // and an administrator's log-on session is opened instead, so only one of the two members ends
    // up in use.
    Configuring(const Invocation& inv, const std::function<bool(platform::Server&)>& firstAdministrator)
    {
        connection = MakeDataModule(inv);
        ConnectServer(*connection, inv);
        Server& server = *connection->currentServer();
        // The predicate is only evaluated when the site has no administrator, because the && stops
        // early when SiteHasAdministrator returns true.
        if (!database::SiteHasAdministrator(server) && firstAdministrator(server))
            return;
        // The bare connection is released before the log-on, so dm() cannot return it once the
        // administrator path is taken.
        connection.reset();
        session = LogOnSession(inv, Access::Administrator);
    }
    // Prefers the bare connection when one was kept, and falls back to the logged-on session
    // otherwise.
    database::TDM& dm() { return connection ? *connection : *session; }

    std::unique_ptr<database::TDM> connection;
    Session session;
};

// Exits 0 when every system table exists; otherwise exits 1 and prints the table that DBIsCorrect
// found missing.
int checkDb(Invocation& inv)
{
    auto dm = MakeDataModule(inv);
    ConnectServer(*dm, inv);
    if (dm->DBIsCorrect()) {
        inv.out << "correct: all ten system tables exist\n";
        return 0;
    }
    inv.out << "missing table: " << dm->missingTable() << "\n";
    return 1;
}

// Takes 3 or 4 arguments, and GID defaults to 0. On a site without administrators whose
// administrators' group is 1, "add-user 5 NAME PW 1" needs no log-on. Without GID the group is 0,
// which does not match, so an administrator must log on.
int addUser(Invocation& inv)
{
    if (inv.args.size() < 3 || inv.args.size() > 4)
        throw Error("usage: add-user UID FIO PASSWORD [GID]");
    const int uid = IntArg(inv.args[0], "UID");
    const int gid = inv.args.size() == 4 ? IntArg(inv.args[3], "GID") : 0;
    // The site's first administrator is added without a log-on.
    Configuring configuring(inv, [&](Server& server) {
        return database::AdministratorsGroup(server) == gid;
    });
    AddUser(configuring.dm(), uid, inv.args[1], inv.args[2], gid);
    inv.out << "added user " << uid << "\n";
    return 0;
}

// On success prints the caption that the headless view received from the log-on.
int logon(Invocation& inv)
{
    auto dm = MakeDataModule(inv);
    startup::HeadlessLogOnView view;
    LogOnUser(*dm, inv, view);
    inv.out << view.caption() << "\n";
    return 0;
}

// Only a database file (BDE server) can be replaced with --force, and the file is removed before
// connecting. Without --force an existing database holding MAGS is refused after connecting.
int demoDb(Invocation& inv)
{
    auto dm = MakeDataModule(inv);
    if (inv.has("force")) {
        // Only a database file is replaced as a whole; a server database is
        // never emptied by this tool.
        if (dm->currentServer() != dm->ServerBDE)
            throw Error("--force replaces only a database file (--bde)");
        // The file name is the name part of the --database text.
        const QString file = startup::SplitDatabaseText(inv.opt("database"), true).name;
        // A file that does not exist is not an error, but one that exists and cannot be removed
        // stops the command.
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw Error(QStringLiteral("cannot remove %1").arg(file));
    }
    ConnectServer(*dm, inv, true);
    if (database::TDM::TableExist("MAGS", dm->currentServer()))
        throw Error("the database already holds system tables; give a new database or --force");
    // The key folder defaults to demo-keys and is made absolute against the current directory, so
    // the printed token paths are absolute.
    const QString keys = QDir(inv.opt("keys", "demo-keys")).absolutePath();
    // The folder of every demo user's secret key: its owner's alone.
    if (!QDir().mkpath(keys) ||
        !QFile::setPermissions(keys, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw Error(QStringLiteral("cannot create the key folder %1 for its owner alone").arg(keys));
    CreateDemoSite(*dm, keys);
    inv.out << "created the demo site; users:\n";
    // Prints each demo user's uid, name, password and key-token folder, which is the key folder
    // followed by /user<uid>.
    for (int i = 0; i < kDemoUserCount; ++i)
        inv.out << "  " << kDemoUsers[i].uid << " " << QString::fromUtf8(kDemoUsers[i].fio)
                << " password " << QString::fromUtf8(kDemoUsers[i].password) << ", key token "
                << keys << "/user" << kDemoUsers[i].uid << "\n";
    return 0;
}

// Needs exactly two arguments and an administrator's log-on. The UID is parsed only after the
// log-on succeeds, so a bad UID is reported after that.
int setPublicKey(Invocation& inv)
{
    if (inv.args.size() != 2)
        throw Error("usage: set-public-key UID TEXT");
    auto dm = LogOnSession(inv, Access::Administrator);
    SetPublicKey(*dm, IntArg(inv.args[0], "UID"), inv.args[1]);
    // Echoes the UID as it was typed, not as it was parsed.
    inv.out << "set the public key of user " << inv.args[0] << "\n";
    return 0;
}

// The predicate accepts every change, so on a site with no administrator any user can set the
// group without logging on.
int adminGroup(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: admin-group GID");
    const int gid = IntArg(inv.args[0], "GID");
    // A site without administrators names them without a log-on.
    Configuring configuring(inv, [](Server&) { return true; });
    // The group is written through whichever connection Configuring kept.
    database::SetAdministratorsGroup(*configuring.dm().currentServer(), gid);
    inv.out << "administrators: group " << gid << "\n";
    return 0;
}

// add-user, set-public-key and admin-group check administrators at run time through Configuring or
// LogOnSession. The other commands connect directly, or log on as the given user for logon.
const CommandRegistration registrations[] = {
    CommandRegistration{
        Command{"init-db",
                "init-db",
                "Creates the ten system tables (MAGS, SQLTOKENS, CORETABLE, EQUIPMENT, HISTORY,\n"
                "PERSONS, REFS, CONFORMS, NEXTNUMS, USERFORMS) and the site settings\n"
                "(SITESETTINGS) on an empty database; the users of group --admin-group (1)\n"
                "are the site's administrators. With --bde a missing database file is\n"
                "created. Then add the first administrator with add-user.",
                {"--admin-group"},
                initDb}},
    CommandRegistration{
        Command{"check-db",
                "check-db",
                "Checks that the ten system tables exist. Prints \"correct\" and exits 0, or\n"
                "names the first missing table and exits 1.",
                {},
                checkDb}},
    CommandRegistration{
        Command{"add-user",
                "add-user UID FIO PASSWORD [GID]",
                "Adds a journal user; PWDHASH is the SHA-1 digest of the password (code page\n"
                "1251). Without GID the group is 0. For administrators (--user, --password);\n"
                "while the site has none, the first one (a user of the administrators' group)\n"
                "is added without a log-on.",
                {},
                addUser}},
    CommandRegistration{
        Command{"logon",
                "logon --user N --password TEXT",
                "Runs the program's log-on headless. Prints the main window caption, or the\n"
                "exact failure message on standard error and exits 1.",
                {},
                logon}},
    CommandRegistration{
        Command{"demo-db",
                "demo-db [--keys DIR] [--force]",
                "Creates a demo site in a new database (with --bde the file is created): the\n"
                "system tables, users with known passwords and key pairs, journals with\n"
                "extension tables, rights, references and equipment. Each user's secret key\n"
                "goes to a software key token on USB in DIR/user<UID> (DIR: demo-keys);\n"
                "start the program with LOGDESK_KEYTOKEN_DIR=DIR/user<UID> to sign as him.\n"
                "The token files are readable by their owner only. --force replaces an\n"
                "existing database file.",
                {"--keys"},
                demoDb}},
    CommandRegistration{
        Command{"set-public-key",
                "set-public-key UID TEXT",
                "Stores a user's public signature key (PERSONS.PUBLICKEY). Put \"--\" before\n"
                "a text that starts with \"-\". For administrators.",
                {},
                setPublicKey}},
    CommandRegistration{
        Command{"admin-group",
                "admin-group GID",
                "Names the group whose users are the site's administrators (they configure\n"
                "users and keys, journals, extension tables, references, equipment, forms\n"
                "and templates; the references window is theirs). Creates the settings\n"
                "table of a database made before it. For administrators; while the site has\n"
                "none, without a log-on.",
                {},
                adminGroup}},
};

} // namespace
} // namespace ctl
