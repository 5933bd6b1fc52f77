#pragma once
// Runs logdeskctl as a user runs it, with the connection options of a test
// database and a private profile folder.

#include "Server.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

struct CtlResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class Ctl
{
public:
    explicit Ctl(const TestDatabase& db)
        : m_db(&db), m_connection(db.programCtlOptions())
    {
    }

    // The administrator that configuration commands log on as when a test
    // names no user: added to the database's administrators' group at the
    // first such command.
    static constexpr int kAdministrator = 9000;
    static constexpr const char* kAdministratorPassword = "admin";

    // The tool of the build tree the test runs from (tests/<subsystem>/...).
    static QString path()
    {
        QDir dir(QCoreApplication::applicationDirPath());
        while (!dir.exists("tools/logdeskctl/logdeskctl") && dir.cdUp()) {
        }
        return QFileInfo(dir.filePath("tools/logdeskctl/logdeskctl")).absoluteFilePath();
    }

    // Runs a command to its end.
    CtlResult operator()(const QStringList& args) const
    {
        std::unique_ptr<QProcess> proc(start(args));
        CtlResult run;
        if (!proc->waitForFinished(120000))
            return run;
        run.exitCode = proc->exitCode();
        run.out = QString::fromUtf8(proc->readAllStandardOutput());
        run.err = QString::fromUtf8(proc->readAllStandardError());
        return run;
    }

    // Starts a command and leaves it running (the caller owns the process).
    QProcess* start(const QStringList& args) const
    {
        auto* proc = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("USERPROFILE", m_profile.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_profile.path()); // owner-only, as Qt wants it
        proc->setProcessEnvironment(env);
        QStringList all = args + m_connection;
        if (!args.isEmpty() && isConfiguration(args.first()) && !args.contains("--user") &&
            !args.contains("--password")) {
            ensureAdministrator();
            all += {"--user", QString::number(kAdministrator), "--password",
                    kAdministratorPassword};
        }
        proc->start(path(), all);
        return proc;
    }

    QString file(const QString& name) const { return m_profile.filePath(name); }
    // The connection options the runner appends to every command.
    const QStringList& connection() const { return m_connection; }

private:
    static bool isConfiguration(const QString& command)
    {
        static const QStringList commands = {
            "journal-add", "journal-update", "journal-delete", "ext-create",     "ext-alter",
            "ext-delete",  "ref-add",        "ref-delete",     "ref-set",        "ref-remove",
            "ref-rows",    "eq-add",         "eq-update",      "eq-delete",      "eq-copy",
            "eq-rename",   "eq-orphans",     "eq-tree",        "add-user",       "set-public-key",
            "form-import", "demo-forms",     "demo-records",   "template-import", "template-delete",
            "admin-group"};
        return commands.contains(command);
    }
    void ensureAdministrator() const
    {
        if (!m_db)
            return;
        const std::unique_ptr<platform::Server> server = m_db->connect();
        QSqlQuery q = server->execute("SELECT SETTINGVALUE FROM SITESETTINGS WHERE NAME = 'ADMINGROUP'");
        if (!q.next())
            return;
        const int group = q.value(0).toInt();
        q = server->execute("SELECT COUNT(*) FROM PERSONS WHERE UID = ?", {kAdministrator});
        if (q.next() && q.value(0).toInt() > 0)
            return;
        // PWDHASH: the upper-case SHA-1 digits of "admin".
        server->execute("INSERT INTO PERSONS (UID, FIO, PWDHASH, GID) VALUES (?, ?, ?, ?)",
                        {kAdministrator, QString::fromUtf8("Администратор тестов"),
                         QStringLiteral("D033E22AE348AEB5660FC2140AEC35850C4DA997"), group});
    }

    const TestDatabase* m_db = nullptr;
    QStringList m_connection;
    QTemporaryDir m_profile;
};
