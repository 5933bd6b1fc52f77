#pragma once
// What the commands share: a data module on the server named by the
// connection options, connected as the connection dialog would, and the real
// log-on of a journal user.

#include "Command.h"
#include "DMUnit.h"
#include "JConnection.h"
#include "RecordCommands.h"

#include <QDateTime>
#include <memory>

namespace ctl
{

// A data module whose current server is the one the options choose.
std::unique_ptr<database::TDM> MakeDataModule(const Invocation& inv);

// Connects the current server with the database user rules of the log-on
// ("NAME:USER" connects as USER with --password, "NAME" as the program's own
// account) but logs no journal user on. create: make a missing SQLite file.
void ConnectServer(database::TDM& dm, const Invocation& inv, bool create = false);

// Runs the real log-on with --user and --password. On failure the exact
// message is printed on standard error and Failure is thrown (exit 1).
void LogOnUser(database::TDM& dm, const Invocation& inv, startup::LogOnView& view);

// Who a command is for: any journal user, or the site's administrators
// (those who configure it: users and keys, journals, extension tables,
// references, equipment, forms and templates).
enum class Access { Operator, Administrator };

// A logged-on journal user: the data module and the view of his log-on,
// which the module's rights check reads while the session lives. Used like
// a pointer to the data module.
class Session
{
public:
    database::TDM* operator->() const { return m_dm.get(); }
    database::TDM& operator*() const { return *m_dm; }
    startup::HeadlessLogOnView& view() const { return *m_view; }

private:
    friend Session LogOnSession(const Invocation& inv, Access access);
    std::unique_ptr<startup::HeadlessLogOnView> m_view;
    std::unique_ptr<database::TDM> m_dm; // goes before the view it reads
};

// Logs the user of --user and the password on; for Administrator, refuses
// (the reason printed, exit 1) anyone outside the administrators' group.
Session LogOnSession(const Invocation& inv, Access access);

// The journal user's password: --password, else LOGDESK_PASSWORD, else typed
// at a prompt when standard input is a terminal (not echoed); else empty.
QString PasswordOf(const Invocation& inv);

// The journal of record recId, positioned in GRQuery, when the logged-on user
// has the right for command on it; else the refusal is printed and Failure
// thrown. A record that does not exist is a clear error.
QString recordJournal(database::TDM& dm, startup::HeadlessLogOnView& view, int recId,
                      browse::RecordCommand command, Invocation& inv);

// A failure whose text has been printed already; exits with the code.
struct Failure {
    int code;
};

// The whole content of a file, or a clear error.
QByteArray ReadFileBytes(const QString& path);
// Replaces a file's content, or a clear error.
void WriteFileBytes(const QString& path, const QByteArray& bytes);

// A whole number argument, or a clear error.
int IntArg(const QString& text, const char* what);

// --template: a ready-made range number 0 to 8, or a clear error.
int TemplateArg(const Invocation& inv);
// --now "yyyy-MM-dd H:mm:ss" (seconds and milliseconds optional), or the
// clock when absent; a clear error for any other text.
QDateTime NowArg(const Invocation& inv);

} // namespace ctl
