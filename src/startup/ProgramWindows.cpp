#include "ProgramWindows.h"

#include "DataControls.h"

#include <QApplication>

namespace startup
{

void MainWindowLogOnView::setBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

ProgramWindows::ProgramWindows(const QString& commandLine)
    : dm(commandLine), history(dm.HistoryQ, &mainWindow), signatures(dm, &mainWindow),
      view(mainWindow, chooserHolder)
{
    dm.SignatureCheck = [this](platform::DataSet& row) {
        return signatures.signatures().verifier().checkRow(row) ? 1 : 0;
    };
    editing::InstallDataControls();
    mainWindow.setDataModule(&dm);
    mainWindow.setChooserHolder(&chooserHolder);
    mainWindow.setHistoryWindow(&history);
    mainWindow.logOnCommand = [this] { RunLogOnCommand(dm, view, &mainWindow); };
}

} // namespace startup
