// Commands of the browsing windows: the ready-made date ranges of the
// selection dialog, and pictures of the real windows on a database.

#include "CtlSupport.h"
#include "DTEditGroup.h"
#include "EditRecord.h"
#include "EQNodeUnit.h"
#include "Error.h"
#include "Messages.h"
#include "ProgramWindows.h"
#include "ReportTemplates.h"
#include "ReportWindows.h"
#include "SelectDialog.h"
#include "SignComment.h"
#include "Signature.h"
#include "TemplateEditorWindow.h"
#include "UsUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeView>

using namespace platform;

namespace ctl
{
namespace
{

// Used for both lines of template-range output: the day comes first, the hour has no leading zero,
// and zzz keeps milliseconds so the exact end of a range shows.
const char kRangeFormat[] = "dd.MM.yyyy H:mm:ss.zzz";

// Accepts exactly one positional argument and copies it into the template option, so TemplateArg
// reads and checks N just as it would --template. NowArg supplies --now or the current time. For
// example, "template-range 3" prints the begin and the end of this shift, one per line.
int templateRange(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: template-range N [--now \"yyyy-MM-dd H:mm:ss\"]");
    inv.opts["template"] = inv.args[0];
    const auto [begin, end] = browse::TemplateRange(TemplateArg(inv), NowArg(inv));
    inv.out << begin.toString(QLatin1String(kRangeFormat)) << "\n"
            << end.toString(QLatin1String(kRangeFormat)) << "\n";
    return 0;
}

// Gives the smallest RECID that has a history row of KIND 100. The caller opens the signature
// window only when this is above 0.
int firstSignedRecord(database::TDM& dm)
{
    auto q = dm.newQuery();
    q->setReadOnly(true);
    q->setSql(QStringLiteral("select MIN(RECID) as FIRST from HISTORY where KIND=100"));
    q->open();
    return int(q->fieldByName(QStringLiteral("FIRST"))->asInteger());
}

// processEvents lets pending layout and paint work run first, so grab() pictures the widget as it
// now stands. A failed write throws, and each saved path is printed on its own line.
void Save(QWidget& window, const QString& path, Invocation& inv)
{
    QApplication::processEvents();
    if (!window.grab().save(path))
        throw Error(QStringLiteral("cannot write %1").arg(path));
    inv.out << path << "\n";
}

// The steps run in a fixed order, and later ones depend on earlier ones: the selected journal and
// the answered request fill GRQuery, which the record dialog and history steps read. Every window
// gets WA_DontShowOnScreen before it is shown, so the run needs no visible desktop.
int screenshots(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: screenshots DIR JOURNAL --user N --password TEXT");
    const QString dir = inv.args[0];
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("cannot create the folder %1").arg(dir));
    // --bde or --rda becomes /BDE or /RDA on the command line given to ProgramWindows. When both
    // are given, --bde wins.
    QString commandLine = QStringLiteral("logdeskctl");
    if (inv.has("bde"))
        commandLine += QStringLiteral(" /BDE");
    else if (inv.has("rda"))
        commandLine += QStringLiteral(" /RDA");
    startup::ProgramWindows windows(commandLine);
    // Stops the data module's timer so it cannot fire during the processEvents calls made while
    // pictures are taken.
    windows.dm.Timer1->stop();
    browse::TfrmJournalMain& main = windows.mainWindow;
    main.setAttribute(Qt::WA_DontShowOnScreen);
    main.logOnCommand = nullptr; // logged on below, without the dialog
    main.resize(1200, 760);
    main.show();
    LogOnUser(windows.dm, inv, windows.view);

    // --journal defaults to the full path of the first journal in the tree, or an empty path when
    // the tree has no first journal.
    const QString journal = inv.opt(
        "journal", main.journals.first() ? main.journals.first()->info.FullPath : QString());
    main.MagTree->expandAll();
    if (!main.selectJournal(journal))
        throw Error(
            QStringLiteral("the journal '%1' is not in the user's journal tree").arg(journal));
    Save(main, dir + QStringLiteral("/main-window-empty.png"), inv);

    // The selection dialog, pictured while it is shown, then confirmed.
    const int mode = IntArg(inv.opt("mode", "0"), "--mode");
    // The callback sets the date mode from --mode (0 when absent) before the dialog is pictured. A
    // non-number fails in IntArg before anything is shown.
    main.requestAnswered([&](browse::TfrmNewJrnlSelect& dialog) {
        dialog.setDateMode(mode);
        Save(dialog, dir + QStringLiteral("/selection-dialog.png"), inv);
    });
    Save(main, dir + QStringLiteral("/main-window.png"), inv);

    // The record under the cursor in its record dialog, for viewing.
    if (main.listForm() && !windows.dm.GRQuery->isEmpty()) {
        // The callback returns Rejected so the dialog closes as cancelled. GRQuery is made
        // writable again once EditRecord returns.
        windows.dm.GRQuery->setReadOnly(true);
        editing::EditRecord(*windows.dm.GRQuery, main.formContext(), [&](editing::TUForm& dialog) {
            dialog.setAttribute(Qt::WA_DontShowOnScreen);
            dialog.show();
            Save(dialog, dir + QStringLiteral("/record-dialog.png"), inv);
            return int(QDialog::Rejected);
        });
        windows.dm.GRQuery->setReadOnly(false);
    }

    // The history and the signatures of the first signed record, when the
    // selection holds it.
    const int signedRecord = firstSignedRecord(windows.dm);
    // Moves GRQuery's cursor to the signed record, and the main window's own history button
    // handler then opens the history for the record under the cursor.
    windows.dm.GRQuery->locate(QStringLiteral("RECID"), signedRecord);
    windows.history.setAttribute(Qt::WA_DontShowOnScreen);
    main.btnHistoryClick();
    Save(windows.history, dir + QStringLiteral("/history-window.png"), inv);

    // The showModal hook shows and pictures the dialog rather than running it modally, so the
    // command does not stop to wait for it.
    if (signedRecord > 0) {
        signature::TfrmSignature signatures(windows.dm, &main);
        signatures.setAttribute(Qt::WA_DontShowOnScreen);
        signatures.showModal = [&](QDialog& window) {
            window.show();
            Save(window, dir + QStringLiteral("/signature-window.png"), inv);
        };
        signatures.ShowSignatures(signedRecord, database::LogOn().CurrentUID);
    }
    // Filled by hand with the second template entry and a two-line comment. The report preview
    // step later searches for the second line of this comment.
    signature::TfrmSignComment resolution(&main);
    resolution.setAttribute(Qt::WA_DontShowOnScreen);
    resolution.cbTemplate->setCurrentIndex(1);
    resolution.edtComment->setPlainText(QStringLiteral("Работы допущены.\nЗамечаний нет."));
    resolution.show();
    Save(resolution, dir + QStringLiteral("/resolution-dialog.png"), inv);

    // The references window as "Редактировать справочники" opens it: the
    // equipment tab with its first branch open, then the general tab with
    // the first reference open, and the add dialog.
    windows.openReferences();
    references::TfrmRefs& refs = *windows.refs;
    refs.setAttribute(Qt::WA_DontShowOnScreen);
    refs.resize(640, 420);
    // Expands only when the tree has a first node. index(0, 0) is the first top-level row.
    if (refs.equipmentTree().first())
        refs.EquipTree->expand(refs.EquipTree->model()->index(0, 0));
    // Typing finds a name and marks what was typed.
    refs.EquipTree->keyboardSearch(QStringLiteral("Сек"));
    Save(refs, dir + QStringLiteral("/equipment-editor.png"), inv);
    refs.PageControl1->setCurrentWidget(refs.tsGeneral);
    // Opens the first reference on the general tab, as a click on its row would.
    refs.RefsGridCellClick(0);
    Save(refs, dir + QStringLiteral("/references-window.png"), inv);
    references::TEQNodeForm& node = refs.nodeForm();
    node.setAttribute(Qt::WA_DontShowOnScreen);
    node.edtName->setText(QStringLiteral("Насос подпиточный"));
    node.show();
    Save(node, dir + QStringLiteral("/equipment-add-dialog.png"), inv);
    node.hide();

    // The print command: the template list, then the preview of the shift
    // summary with a word found.
    reports::TfrmReportList list(reports::TemplatesForJournal(windows.dm, QStringLiteral("OPER`")).names,
                                 &main);
    list.setAttribute(Qt::WA_DontShowOnScreen);
    list.show();
    Save(list, dir + QStringLiteral("/report-list.png"), inv);
    // Selects OPER` and runs the request again, so PrintRecords works on that journal's records
    // whatever --journal chose.
    main.selectJournal(QStringLiteral("OPER`"));
    main.requestAnswered();
    // The last callback chooses the template by name from the list offered: value(1) takes the
    // second name.
    reports::PrintRecords(windows.dm, QStringLiteral("OPER`"), &main,
                          [&](reports::TfrmPreview& preview) {
                              preview.setAttribute(Qt::WA_DontShowOnScreen);
                              preview.resize(1000, 720);
                              preview.show();
                              preview.setZoom(0);
                              preview.edtFind->setText(QStringLiteral("Замечаний нет"));
                              preview.findNext(preview.edtFind->text());
                              Save(preview, dir + QStringLiteral("/report-preview.png"), inv);
                          },
                          [](const QStringList& names) { return names.value(1); });

    // The template editor on the same template, its preview over the records.
    const QString oper = QStringLiteral("OPER`");
    // Opens on the same second OPER` template as the preview, with the journal's title, so both
    // pictures show one template.
    reports::TfrmTemplateEditor editor(windows.dm, oper, windows.journalTitle(oper),
                                       reports::TemplatesForJournal(windows.dm, oper).names.value(1),
                                       &main);
    editor.setAttribute(Qt::WA_DontShowOnScreen);
    editor.resize(1280, 760);
    editor.show();
    QApplication::processEvents();
    editor.edtText->placeCursor(3, 1);
    Save(editor, dir + QStringLiteral("/template-editor.png"), inv);
    return 0;
}

// Each entry gives the command's name, usage line, help text, accepted options and handler.
const CommandRegistration registrations[] = {
    CommandRegistration{
        Command{"template-range",
                "template-range N [--now \"yyyy-MM-dd H:mm:ss\"]",
                "Prints the begin and the end of ready-made range N of the selection dialog\n"
                "(0 the last 24 hours, 1 this hour, 2 the previous hour, 3 this shift, 4 the\n"
                "previous shift, 5 today, 6 yesterday, 7 this month, 8 the previous month) as\n"
                "\"dd.MM.yyyy H:mm:ss.zzz\", one a line, at --now or at the current time.",
                {"--now"},
                templateRange}},
    CommandRegistration{
        Command{"screenshots",
                "screenshots DIR [--journal PATH] [--mode 0-3] --user N --password TEXT",
                "Builds the program's real windows offscreen, logs on, selects the journal\n"
                "(the first one by default), runs a request and saves PNG pictures of the main\n"
                "window, the selection dialog, the record dialog, the history window, the\n"
                "signature window of the first signed record, the resolution dialog, the\n"
                "references window (both tabs), the equipment add dialog, the report list,\n"
                "the report preview and the template editor into DIR.",
                {"--journal", "--mode"},
                screenshots}},
};

} // namespace
} // namespace ctl
