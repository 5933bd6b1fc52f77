/*
 * Points XDG_RUNTIME_DIR at an owner-only folder under the temporary folder, named by program and
 * user id, when the environment sets none.
 */
#include "RuntimeFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <unistd.h>

namespace platform
{

void EnsureRuntimeFolder(const char* program)
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    const QString dir = QDir::tempPath() + u'/' + QString::fromUtf8(program) +
                        QStringLiteral("-runtime-") + QString::number(uint(getuid()));
    // Left unset when making the folder or restricting it to its owner fails.
    if (QDir().mkpath(dir) &&
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
}

} // namespace platform
