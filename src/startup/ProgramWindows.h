#pragma once
// The program's windows and data module, created in the start order: the
// main window, the data module (which chooses its server from the command
// line), the equipment chooser holder, the history window, the signature
// window whose checks the history shows (never shown); the references window
// at its first opening. The program and
// logdeskctl's screenshots both start from here.

#include "DMUnit.h"
#include "EQRefForm.h"
#include "HistoryTable.h"
#include "JConnection.h"
#include "JMainUnit.h"
#include "RefsUnit.h"
#include "Signature.h"

#include <memory>

namespace startup
{

// The main window as the log-on sees it.
class MainWindowLogOnView : public LogOnView
{
public:
    MainWindowLogOnView(browse::TfrmJournalMain& window, editing::TEQRefForm& chooserHolder)
        : m_window(window), m_chooserHolder(chooserHolder)
    {
    }
    void setCaption(const QString& caption) override { m_window.setWindowTitle(caption); }
    void setBusy(bool busy) override;
    catalogue::JournalTree& journalTree() override { return m_window.journals; }
    catalogue::EquipmentTree& equipmentTree() override { return m_window.equipment; }
    catalogue::EquipmentChooserTree& chooser() override { return m_chooserHolder.chooser; }
    void journalTreeRebuilt() override { m_window.treesRebuilt(); }
    void catalogueUnloading() override { m_window.catalogueUnloading(); }

private:
    browse::TfrmJournalMain& m_window;
    editing::TEQRefForm& m_chooserHolder;
};

struct ProgramWindows {
    // Creates everything in the start order, installs the data controls of
    // stored forms and wires it all: the log-on command opens the connection
    // dialog over the main window.
    explicit ProgramWindows(const QString& commandLine);

    browse::TfrmJournalMain mainWindow;
    database::TDM dm;
    editing::TEQRefForm chooserHolder;
    browse::TfrmRecHistory history;
    signature::TfrmSignature signatures;
    MainWindowLogOnView view;
    std::unique_ptr<references::TfrmRefs> refs;

    // "Редактировать справочники": the references window, created once.
    void openReferences();
    // The template editor on the templates of journal path, name opened.
    void openTemplateEditor(const QString& path, const QString& name);
    // A journal's full description with " / " between the levels, as the
    // template editor's title shows it; the path when the tree lacks it.
    QString journalTitle(const QString& path);
};

} // namespace startup
