// logdesk: the operators' journal workstation.

#include "ProgramWindows.h"
#include "RuntimeFolder.h"
#include "ToolkitTranslations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::EnsureRuntimeFolder("logdesk");
    QApplication app(argc, argv);
    // These names key the QSettings store in which the main window remembers its panel sizes.
    QCoreApplication::setOrganizationName(QStringLiteral("Brenholt"));
    QCoreApplication::setApplicationName(QStringLiteral("logdesk"));
    startup::InstallToolkitTranslations(app);
    // The current user number starts at -1, before any log-on.
    database::LogOn().CurrentUID = -1;

    startup::ProgramWindows windows(database::ProgramCommandLine());
    windows.mainWindow.show();
    return app.exec();
}
