/*
 * Gives each logdeskctl command its starting pieces: a data module for the server named by the
 * options, a connected server, a logged-on Session, and parsers for file, number, template and
 * time arguments. Two kinds of exception leave these functions: Error carries a text that has not
 * been shown yet, while Failure is thrown after the text has already gone to inv.err. LogOnSession
 * calls MakeDataModule and then LogOnUser, which gets the password from PasswordOf; recordJournal
 * works on the logged-on module and view that such a session holds.
 */
#include "CtlSupport.h"

#include "Error.h"
#include "Messages.h"
#include "Query.h"
#include "SiteSettings.h"

#include <QTextStream>
#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

#include <QFile>

using namespace platform;

namespace ctl
{

std::unique_ptr<database::TDM> MakeDataModule(const Invocation& inv)
{
    QString commandLine = QStringLiteral("logdeskctl");
    // --bde is checked first, so when both --bde and --rda are given the module gets only /BDE.
    if (inv.has("bde"))
        commandLine += QStringLiteral(" /BDE");
    else if (inv.has("rda"))
        commandLine += QStringLiteral(" /RDA");
    auto dm = std::make_unique<database::TDM>(commandLine);
    dm->Timer1->stop();
    return dm;
}

QString PasswordOf(const Invocation& inv)
{
    // The option wins over the environment variable, which wins over the prompt; these first two
    // are read again on every call.
    if (inv.has("password"))
        return inv.opt("password");
    if (qEnvironmentVariableIsSet("LOGDESK_PASSWORD"))
        return qEnvironmentVariable("LOGDESK_PASSWORD");
    // Asked once a process, however many connections a command opens.
    static std::optional<QString> typed;
    if (!typed) {
        // The cache is set to empty before the terminal check, so a process whose standard input
        // is not a terminal gets an empty password and is never asked again.
        typed = QString();
        if (isatty(STDIN_FILENO)) {
            std::fputs("Пароль: ", stderr);
            std::fflush(stderr);
            termios saved{};
            // Echo is switched off only when the current settings could be read, so exactly those
            // settings are restored after the line.
            const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
            if (quiet) {
                termios silent = saved;
                silent.c_lflag &= ~tcflag_t(ECHO);
                tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
            }
            QTextStream in(stdin);
            typed = in.readLine();
            if (quiet)
                tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            // The Enter key was not echoed, so this newline ends the prompt's line.
            std::fputs("\n", stderr);
        }
    }
    return *typed;
}

void ConnectServer(database::TDM& dm, const Invocation& inv, bool create)
{
    startup::ConfigureServer(dm, inv.opt("address", QStringLiteral("127.0.0.1")),
                             inv.opt("database"), PasswordOf(inv));
    Server* server = dm.currentServer();
    server->setCreateIfMissing(create);
    server->open();
}

void LogOnUser(database::TDM& dm, const Invocation& inv, startup::LogOnView& view)
{
    QStringList shown;
    // During the log-on, every message box is answered Ok and its text is kept instead of shown,
    // so a failed log-on can print the exact reasons.
    MessageHandler previous = SetMessageHandler([&](const Message& m) {
        shown.append(m.text);
        return MsgAnswer::Ok;
    });
    startup::ConnectAndLogOn(dm, view, inv.opt("address", QStringLiteral("127.0.0.1")),
                             inv.opt("database"), inv.opt("user"), PasswordOf(inv));
    SetMessageHandler(std::move(previous));
    // Success is judged only by the server's connected state; messages from a log-on that still
    // connected are dropped.
    if (!dm.currentServer()->connected()) {
        for (const QString& text : shown)
            inv.err << text << "\n";
        if (shown.isEmpty())
            inv.err << "logdeskctl: the log-on failed\n";
        inv.err.flush();
        throw Failure{1};
    }
}

Session LogOnSession(const Invocation& inv, Access access)
{
    Session session;
    session.m_view = std::make_unique<startup::HeadlessLogOnView>();
    session.m_dm = MakeDataModule(inv);
    LogOnUser(*session.m_dm, inv, *session.m_view);
    if (access == Access::Administrator && !database::LogOn().Administrator) {
        inv.err << QString::fromUtf8(database::kAdministratorsOnly) << "\n";
        inv.err.flush();
        throw Failure{1};
    }
    return session;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write fails like a failed open, and Truncate removes any old content that is longer
    // than the new bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

int IntArg(const QString& text, const char* what)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw Error(
            QStringLiteral("%1 must be a whole number, not '%2'").arg(QLatin1String(what), text));
    return n;
}

int TemplateArg(const Invocation& inv)
{
    const int number = IntArg(inv.opt("template"), "--template");
    // The bounds are inclusive: 0 and 8 pass, while -1 or 9 fails with the number in the message.
    if (number < 0 || number > 8)
        throw Error(QStringLiteral("--template must be 0 to 8, not %1").arg(number));
    return number;
}

QDateTime NowArg(const Invocation& inv)
{
    if (!inv.has("now"))
        return QDateTime::currentDateTime();
    const QString text = inv.opt("now").trimmed();
    // The formats are tried longest first, and H accepts a one-digit hour, so a date followed by
    // 9:05 matches the last format and gives zero seconds.
    for (const char* format : {"yyyy-MM-dd H:mm:ss.zzz", "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd H:mm"}) {
        const QDateTime now = QDateTime::fromString(text, QLatin1String(format));
        if (now.isValid())
            return now;
    }
    throw Error(QStringLiteral("--now needs \"yyyy-MM-dd H:mm:ss\", not '%1'").arg(text));
}

QString recordJournal(database::TDM& dm, startup::HeadlessLogOnView& view, int recId,
                      browse::RecordCommand command, Invocation& inv)
{
    auto q = dm.newQuery();
    q->setSql(QStringLiteral("SELECT FULLPATH FROM CORETABLE WHERE RECID=") +
              QString::number(recId));
    q->open();
    if (q->isEmpty())
        throw Error(QStringLiteral("no record %1").arg(recId));
    const QString path = q->fieldByName(QStringLiteral("FULLPATH"))->asString();
    // Opens the journal's user query with an extra condition that limits it to this one record, so
    // locate only has to find it in GRQuery.
    dm.OpenUserQuery(path, dm.ExtTableOf(path), QString(), false,
                     QStringLiteral(" and (coretable.RecID=") + QString::number(recId) + u')', {});
    if (!dm.GRQuery->locate(QStringLiteral("RECID"), recId))
        throw Error(QStringLiteral("no record %1").arg(recId));
    // An empty refusal means the right is granted; otherwise the text is printed and Failure is
    // thrown.
    const QString refusal = browse::RecordRightRefusal(view.journalTree(), *dm.GRQuery, command);
    if (!refusal.isEmpty()) {
        inv.err << refusal << "\n";
        inv.err.flush();
        throw Failure{1};
    }
    return path;
}

} // namespace ctl
