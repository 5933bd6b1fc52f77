/*
 * Builds the program's windows and wires them together through callbacks stored on the main
 * window. The log-on command runs the connection dialog against the shared view. Printing opens
 * the record list for the current journal. The references window is created on demand. The data
 * module's signature check goes to the signature window's verifier, so each history row gets its
 * check from there.
 */
#include "ProgramWindows.h"

#include "DataControls.h"
#include "JournalFunctions.h"
#include "ReportWindows.h"
#include "TemplateEditorWindow.h"

#include <QApplication>

namespace startup
{

// Each true call pushes a wait cursor onto Qt's override stack and each false call pops one, so
// calls must come in pairs or the cursor stays wrong.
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
    // 1 for a row whose signature verifies, 0 otherwise.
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
        // The list offers the editor to those the main window offers it.
        std::function<void(const QString&, const QString&)> edit;
        // The edit callback stays empty unless the templates item is visible, and only then does
        // the list offer the editor.
        if (mainWindow.itmTemplates->isVisible())
            edit = [this](const QString& path, const QString& name) {
                openTemplateEditor(path, name);
            };
        reports::PrintRecords(dm, catalogue::CurrentJournal().FullPath, &mainWindow, {}, {}, edit);
    };
    mainWindow.openTemplateEditor = [this] {
        openTemplateEditor(catalogue::CurrentJournal().FullPath, {});
    };
}

void ProgramWindows::openTemplateEditor(const QString& path, const QString& name)
{
    reports::OpenTemplateEditor(dm, path, journalTitle(path), name, &mainWindow);
}

QString ProgramWindows::journalTitle(const QString& path)
{
    const catalogue::JournalNode* node =
        catalogue::FindNodeByPath(mainWindow.journals.first(), path);
    QString title = node ? node->fullDescription() : path;
    // A trailing backquote is dropped before the level separators become " / ".
    if (title.endsWith(u'`'))
        title.chop(1);
    return reports::ReplaceSeparators(title, QStringLiteral(" / "));
}

void ProgramWindows::openReferences()
{
    // Created on the first opening and kept afterwards; closing it calls the main window's
    // N7Click.
    if (!refs) {
        refs = std::make_unique<references::TfrmRefs>(dm, &chooserHolder.chooser, &mainWindow);
        refs->onClosed = [this] { mainWindow.N7Click(); };
    }
    refs->open();
}

} // namespace startup
