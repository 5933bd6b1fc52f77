#include "ProgramWindows.h"

#include "DataControls.h"
#include "ReportWindows.h"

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
    mainWindow.openReferences = [this] { openReferences(); };
    mainWindow.printRecords = [this] {
        reports::PrintRecords(dm, catalogue::CurrentJournal().FullPath, &mainWindow);
    };
}

void ProgramWindows::openReferences()
{
    if (!refs) {
        refs = std::make_unique<references::TfrmRefs>(dm, &chooserHolder.chooser, &mainWindow);
        refs->onClosed = [this] { mainWindow.N7Click(); };
    }
    refs->open();
}

} // namespace startup
