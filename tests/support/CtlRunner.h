#pragma once
// Runs logdeskctl as a user runs it, with the connection options of a test
// database and a private profile folder.

#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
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
        : m_connection(db.programCtlOptions())
    {
    }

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
        proc->start(path(), args + m_connection);
        return proc;
    }

    QString file(const QString& name) const { return m_profile.filePath(name); }
    // The connection options the runner appends to every command.
    const QStringList& connection() const { return m_connection; }

private:
    QStringList m_connection;
    QTemporaryDir m_profile;
};
