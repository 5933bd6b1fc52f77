// Report templates in the database: list them (as the print command finds
// them for a journal), store one after checking it, export one, and check a
// template file.

#include "CtlSupport.h"
#include "Error.h"
#include "ReportEngine.h"
#include "ReportTemplates.h"

using namespace platform;

namespace ctl
{
namespace
{

// A server connection without a user log-on, used by the commands that only read templates.
std::unique_ptr<database::TDM> connected(const Invocation& inv)
{
    auto dm = MakeDataModule(inv);
    ConnectServer(*dm, inv);
    return dm;
}

// Templates are the site's configuration: an administrator's log-on.
Session administered(const Invocation& inv)
{
    // Storing and removing templates require an administrator's log-on.
    return LogOnSession(inv, Access::Administrator);
}

int templates(Invocation& inv)
{
    // The journal is optional; more than one argument is refused.
    if (inv.args.size() > 1)
        throw Error("usage: templates [JOURNAL]");
    auto dm = connected(inv);
    if (!inv.args.isEmpty()) {
        // With a journal, the printed path is the one the choice comes from, which may differ from
        // the argument.
        const reports::TemplateChoice choice = reports::TemplatesForJournal(*dm, inv.args[0]);
        for (const QString& name : choice.names)
            inv.out << choice.path << "\t" << name << "\n";
        return 0;
    }
    auto q = dm->newQuery();
    // One line per stored template row this filter admits, ordered by path and then name.
    q->setSql("SELECT FULLPATH, FORMNAME FROM USERFORMS WHERE RTYPE=3 AND SEQID=1 "
              "ORDER BY FULLPATH, FORMNAME");
    q->open();
    for (q->first(); !q->eof(); q->next())
        inv.out << q->fieldByName("FULLPATH")->asString().trimmed() << "\t"
                << q->fieldByName("FORMNAME")->asString() << "\n";
    return 0;
}

// Checks a template as a print lays it out; a fault is printed with its
// place and fails the command.
bool checked(const Invocation& inv, const QByteArray& text)
{
    // Only template faults are caught; any other error still ends the command as an error.
    try {
        const reports::ReportTemplate t = reports::CheckTemplate(text);
        inv.out << "template '" << t.name << "': " << t.bands.size() << " bands, "
                << (t.mode == reports::ReportTemplate::Mode::List ? "one list of all records"
                                                                  : "one report per record")
                << "\n";
        return true;
    } catch (const reports::TemplateError& e) {
        inv.err << e.text() << "\n";
        return false;
    }
}

int templateCheck(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: template-check FILE");
    // The exit code is 0 for a template that checks out and 1 for a fault.
    return checked(inv, ReadFileBytes(inv.args[0])) ? 0 : 1;
}

int templateImport(Invocation& inv)
{
    if (inv.args.size() != 3)
        throw Error("usage: template-import PATH NAME FILE");
    // The file is read and checked before any log-on, so a bad template never reaches the
    // database.
    const QByteArray text = ReadFileBytes(inv.args[2]);
    // A template that does not parse never replaces a good one.
    if (!checked(inv, text))
        return 1;
    auto dm = administered(inv);
    // Stores the text as read from the file, not as parsed.
    reports::StoreTemplate(*dm, inv.args[0], inv.args[1], text);
    inv.out << "stored template '" << inv.args[1] << "' for " << inv.args[0] << "\n";
    return 0;
}

int templateExport(Invocation& inv)
{
    if (inv.args.size() != 3)
        throw Error("usage: template-export PATH NAME FILE");
    auto dm = connected(inv);
    // The stored bytes are written out unchanged.
    const QByteArray text = reports::LoadTemplate(*dm, inv.args[0], inv.args[1]);
    WriteFileBytes(inv.args[2], text);
    inv.out << "exported " << text.size() << " bytes into " << inv.args[2] << "\n";
    return 0;
}

int templateDelete(Invocation& inv)
{
    if (inv.args.size() != 2)
        throw Error("usage: template-delete PATH NAME --yes");
    // Even the dry run needs an administrator's log-on.
    auto dm = administered(inv);
    if (!inv.has("yes")) {
        (void)reports::LoadTemplate(*dm, inv.args[0], inv.args[1]); // says when there is none
        inv.err << "the template '" << inv.args[1] << "' of " << inv.args[0]
                << " would be removed; add --yes to remove it\n";
        return 1;
    }
    // Only runs with --yes.
    reports::DeleteTemplate(*dm, inv.args[0], inv.args[1]);
    inv.out << "removed template '" << inv.args[1] << "' of " << inv.args[0] << "\n";
    return 0;
}

// Each entry gives the command's name, usage, help, options and handler.
const CommandRegistration registrations[] = {
    CommandRegistration{
        Command{"templates",
                "templates [JOURNAL]",
                "Lists the stored report templates, one a line: PATH, a tab, NAME. With a\n"
                "journal, the ones its print command offers: its own, else its nearest\n"
                "ancestor's.",
                {},
                templates}},
    CommandRegistration{Command{"template-check",
                                "template-check FILE",
                                "Parses a report template file, lays it out as a print would (with\n"
                                "no record and with one record) and reports the first fault with\n"
                                "its line and column (docs/report-templates.md).",
                                {},
                                templateCheck}},
    CommandRegistration{
        Command{"template-import",
                "template-import PATH NAME FILE",
                "Stores a report template for the journal PATH under NAME after checking it;\n"
                "an earlier version is replaced in one transaction.",
                {},
                templateImport}},
    CommandRegistration{
        Command{"template-delete",
                "template-delete PATH NAME --yes",
                "Removes the report template stored for the journal PATH under NAME\n"
                "(exactly that journal's). Without --yes it only says what it would\n"
                "remove and exits 1.",
                {},
                templateDelete}},
    CommandRegistration{Command{"template-export",
                                "template-export PATH NAME FILE",
                                "Writes a stored report template into FILE.",
                                {},
                                templateExport}},
};

} // namespace
} // namespace ctl
