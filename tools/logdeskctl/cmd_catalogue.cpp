// Catalogue maintenance that a site administrator scripts: journals,
// extension tables, references and equipment, each through the data module's
// own operation.

#include "CtlSupport.h"
#include "EquipmentEditor.h"
#include "Error.h"
#include "MagCommon.h"
#include "Messages.h"
#include "ReferenceTables.h"
#include "SqlStatement.h"

#include <QSqlQuery>

using namespace platform;

namespace ctl
{
namespace
{

// The bounds on the positional argument count are inclusive. eq-tree passes 0 and 0, so any
// argument is refused. The message is "usage: " followed by the command's usage line.
void requireArgs(const Invocation& inv, int least, int most, const char* usage)
{
    if (inv.args.size() < least || inv.args.size() > most)
        throw Error(QStringLiteral("usage: ") + QLatin1String(usage));
}

// Every command here configures the site: an administrator's log-on.
Session connected(const Invocation& inv)
{
    return LogOnSession(inv, Access::Administrator);
}

// The FULLDESCRIPTION of a new node: its parent's (from table), its name and
// the level separator.
QString fullDescriptionOf(database::TDM& dm, const QString& table, const QString& path,
                          const QString& name)
{
    // When ParentPath gives an empty string, no query runs and the result is the name followed by
    // "`". Otherwise the parent's FULLDESCRIPTION is the prefix, so a parent holding "Station`"
    // and the name "T1" give "Station`T1`". A missing parent row throws before the caller writes
    // anything.
    const QString parent = catalogue::ParentPath(path);
    QString prefix;
    if (!parent.isEmpty()) {
        auto q = dm.newQuery();
        // The parent path is added through quoted() rather than appended to the SQL as raw text.
        SqlStatement s(QStringLiteral("SELECT FULLDESCRIPTION FROM ") + table +
                       QStringLiteral(" WHERE FULLPATH="));
        s.quoted(parent);
        q->setSql(s);
        q->open();
        if (q->isEmpty())
            throw Error(QStringLiteral("no parent '%1' in %2").arg(parent, table));
        prefix = q->fieldByName(QStringLiteral("FULLDESCRIPTION"))->asString();
    }
    return prefix + name + u'`';
}

// Runs an operation that may show messages: they are printed, and an error
// message makes the command fail. Questions are answered OK only with --yes
// (or when the command itself is the confirmation).
int withMessages(const Invocation& inv, const std::function<void()>& operation,
                 bool confirmed = false)
{
    // failed becomes true once any message carries the Error icon and stays true. The command's
    // exit code is therefore 1 whenever at least one error message appeared, and 0 otherwise.
    bool failed = false;
    const bool yes = confirmed || inv.has("yes");
    {
        // Each message is written to err as "caption: text". An Ok-only message is answered Ok.
        // With yes, a YesNo question gets Yes and any other button set gets Ok. Without yes, YesNo
        // gets No and any other set gets Cancel, so an unconfirmed question is always declined.
        const ScopedMessageHandler answers([&](const Message& m) {
            inv.err << m.caption << ": " << m.text << "\n";
            failed = failed || m.icon == MsgIcon::Error;
            if (m.buttons == MsgButtons::Ok)
                return MsgAnswer::Ok;
            return yes ? (m.buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok)
                       : (m.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel);
        });
        // The inner block limits the handler to the operation's run. err is flushed only
        // afterwards.
        operation();
    }
    inv.err.flush();
    return failed ? 1 : 0;
}

// Checks the parent and builds FULLDESCRIPTION before InsertMags, so a journal whose parent is
// missing is never added. --no-conforms passes 1 as the last argument and its absence passes 0.
int journalAdd(Invocation& inv)
{
    requireArgs(inv, 2, 2, "journal-add PATH DESCRIPTION [--no-conforms]");
    auto dm = connected(inv);
    const QString& path = inv.args[0];
    dm->InsertMags(inv.args[1], path, fullDescriptionOf(*dm, "MAGS", path, inv.args[1]),
                   inv.has("no-conforms") ? 1 : 0);
    inv.out << "added journal " << path << "\n";
    return 0;
}

// value(2) gives an empty QString when EXTTABLE is left out, and that is what UpdateMags receives.
int journalUpdate(Invocation& inv)
{
    requireArgs(inv, 2, 3, "journal-update PATH DESCRIPTION [EXTTABLE]");
    auto dm = connected(inv);
    dm->UpdateMags(inv.args[0], inv.args[1], inv.args.value(2));
    inv.out << "updated journal " << inv.args[0] << "\n";
    return 0;
}

// How many rows a statement counts.
qint64 counted(database::TDM& dm, const SqlStatement& statement)
{
    // Runs the statement's text with its bound values on the current server connection and reads
    // the first column of the first row. A query with no row gives 0.
    QSqlQuery q = dm.currentServer()->execute(statement.text(), statement.values());
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Every refusal comes before CascadingDelete: --drop-ext below the top level, a path with no MAGS
// row, and a missing --yes. Each of them returns or throws with the database unchanged.
int journalDelete(Invocation& inv)
{
    requireArgs(inv, 1, 1, "journal-delete PATH --yes [--drop-ext]");
    auto dm = connected(inv);
    const QString& path = inv.args[0];
    QString dropped;
    if (inv.has("drop-ext")) {
        // The table holds the values of every journal of the family.
        if (database::TopLevelPath(path) != path)
            throw Error(QStringLiteral("--drop-ext: the extension table belongs to every journal "
                                       "below %1; it can be dropped only with that top-level "
                                       "journal. Nothing was deleted.")
                            .arg(database::TopLevelPath(path)));
        // dropped is set only with --drop-ext on a top-level journal, and CascadingDelete receives
        // it either way.
        dropped = dm->ExtTableOf(path);
    }
    // Only a journal that exists, with what lies below its whole path.
    SqlStatement exists("SELECT COUNT(*) FROM MAGS WHERE FULLPATH = ");
    exists.quoted(path);
    if (counted(*dm, exists) == 0)
        throw Error(QStringLiteral("no journal '%1' (give its whole path, ending with the level "
                                   "separator). Nothing was deleted.")
                        .arg(path));
    SqlStatement journals("SELECT COUNT(*) FROM MAGS WHERE ");
    // startsWith picks the journal and every path below it. Because the path ends with the
    // separator, "OPER`" matches "OPER`X`" but not "OPERA`". History is counted through the RECIDs
    // of those records.
    journals.startsWith(QStringLiteral("FULLPATH"), path);
    SqlStatement records("SELECT COUNT(*) FROM CORETABLE WHERE ");
    records.startsWith(QStringLiteral("FULLPATH"), path);
    SqlStatement history("SELECT COUNT(*) FROM HISTORY WHERE RECID IN (SELECT RECID FROM "
                         "CORETABLE WHERE ");
    // The << closes the subquery's parenthesis after the prefix condition.
    history.startsWith(QStringLiteral("FULLPATH"), path) << ")";
    const QString size = QStringLiteral("%1 journals, %2 records, %3 history rows")
                             .arg(counted(*dm, journals))
                             .arg(counted(*dm, records))
                             .arg(counted(*dm, history));
    // Without --yes the three counts, and the table that would be dropped, are reported on err,
    // and the exit is 1.
    if (!inv.has("yes")) {
        inv.err << "journal-delete " << path << " would delete " << size
                << (dropped.isEmpty() ? QString()
                                      : QStringLiteral(" and drop the table %1 with the values "
                                                       "of every record of the family")
                                            .arg(dropped))
                << "; give --yes to do it. Nothing was deleted.\n";
        return 1;
    }
    // The same size text, counted before the delete, is printed once the delete is done.
    dm->CascadingDelete(path, dropped);
    inv.out << "deleted journal " << path << ": " << size << "\n";
    return 0;
}

int extCreate(Invocation& inv)
{
    requireArgs(inv, 1, 1, "ext-create TABLE");
    auto dm = connected(inv);
    dm->CreateUT(inv.args[0]);
    inv.out << "created extension table " << inv.args[0] << "\n";
    return 0;
}

// The first argument carries the table name and the change together. FIELD and PATH become empty
// strings when they are left out.
int extAlter(Invocation& inv)
{
    requireArgs(inv, 1, 3, "ext-alter \"TABLE CHANGE\" [FIELD PATH]");
    auto dm = connected(inv);
    dm->AlterUT(inv.args[0], inv.args.value(1), inv.args.value(2));
    inv.out << "altered " << inv.args[0] << "\n";
    return 0;
}

// UTclear runs under withMessages, so its question is answered by --yes. The output line is
// decided afterwards by UTExist: "kept" when the table is still there, for example after a
// declined question, and "deleted" otherwise.
int extDelete(Invocation& inv)
{
    requireArgs(inv, 1, 1, "ext-delete TABLE [--yes]");
    auto dm = connected(inv);
    const QString& table = inv.args[0];
    const int rc = withMessages(inv, [&] { dm->UTclear(table); });
    inv.out << (dm->UTExist(table) ? "kept " : "deleted ") << table << "\n";
    return rc;
}

// The success line is printed only when no error message appeared, and the exit code follows the
// messages.
int refAdd(Invocation& inv)
{
    requireArgs(inv, 2, 2, "ref-add TABLE NAME");
    auto dm = connected(inv);
    const int rc = withMessages(inv, [&] { dm->AddReference(inv.args[0], inv.args[1]); });
    if (rc == 0)
        inv.out << "added reference " << inv.args[0] << "\n";
    return rc;
}

// Not wrapped in withMessages, so a message it shows gets no answer from this file.
int refDelete(Invocation& inv)
{
    requireArgs(inv, 1, 1, "ref-delete TABLE");
    auto dm = connected(inv);
    dm->DeleteReference(inv.args[0]);
    inv.out << "deleted reference " << inv.args[0] << "\n";
    return 0;
}

// --- equipment ---------------------------------------------------------------------
//
// Every eq-* command works from the server's rows (never from the local
// equipment cache file, which it removes afterwards, so that the next log-on
// reads the rows again), and every statement must change the rows it names:
// one that changes nothing is an error.

// The equipment editor over the server's equipment rows.
struct EquipmentSession {
    // The session logs on as administrator and loads the equipment from the Server source. It then
    // builds the editor over dm and the session's own tree and rebuilds it, after which node() and
    // the eq-* commands walk tree.
    explicit EquipmentSession(const Invocation& inv) : dm(connected(inv))
    {
        catalogue::LoadEquipment(*dm, catalogue::EquipmentSource::Server);
        editor = std::make_unique<references::EquipmentEditor>(*dm, tree);
        editor->rebuild();
    }
    // The session is a local object, so the cache file is removed even when a command throws
    // part-way through.
    ~EquipmentSession() { catalogue::RemoveEquipmentCache(*dm); }
    // A node is accepted only when its FullPath equals path exactly. A null result or any other
    // node throws.
    catalogue::EquipmentNode* node(const QString& path)
    {
        auto* n = catalogue::FindNodeByPath(tree.first(), path);
        if (!n || n->info.FullPath != path)
            throw Error(QStringLiteral("Нет «%1» в EQUIPMENT на сервере.").arg(path));
        return n;
    }

    // Declared first, so it is initialised before tree and editor, destroyed after them, and still
    // alive while the destructor body runs.
    Session dm;
    catalogue::EquipmentTree tree;
    // Created in the constructor body because it needs both dm and tree to exist first.
    std::unique_ptr<references::EquipmentEditor> editor;
};

// Uses an exact FULLPATH match on a read-only query, so only the node itself counts, not the nodes
// below it.
bool equipmentExists(database::TDM& dm, const QString& path)
{
    auto q = dm.newQuery();
    q->setReadOnly(true);
    SqlStatement s("SELECT FULLPATH FROM EQUIPMENT WHERE FULLPATH=");
    s.quoted(path);
    q->setSql(s);
    q->open();
    return !q->isEmpty();
}

// The rules of a new item's path, as the editor's identifier check applies
// them to the identifier: whole levels each ending in the separator, none
// empty, the last one (the identifier) of Latin letters, digits and "_"
// only, the path free on the server and short enough for its column.
void checkNewEquipmentPath(database::TDM& dm, const QString& path)
{
    // The checks go from form to content: final separator, no empty level, length, then the
    // identifier. For example, "PS110`T1" lacks the final separator, "`T1`" and "PS110``T1`" have
    // an empty level, and a path longer than kEquipmentPathSize is refused before the server is
    // asked.
    if (!path.endsWith(u'`'))
        throw Error(QStringLiteral("«%1» — не полный путь: каждый уровень оканчивается "
                                   "разделителем «`» (PS110`T1`). Ничего не изменено.")
                        .arg(path));
    if (path.startsWith(u'`') || path.contains(QStringLiteral("``")))
        throw Error(QStringLiteral("В пути «%1» пустой уровень. Ничего не изменено.").arg(path));
    if (path.size() > database::TDM::kEquipmentPathSize)
        throw Error(QStringLiteral("Путь «%1» длиннее %2 символов FULLPATH. Ничего не изменено.")
                        .arg(path)
                        .arg(database::TDM::kEquipmentPathSize));
    const QString identifier = catalogue::EquipmentIdentifier(path);
    // Passing equipmentExists is what turns a path already on the server into the Duplicate case.
    switch (catalogue::CheckIdentifier(identifier, equipmentExists(dm, path))) {
    case catalogue::IdentifierProblem::None:
        return;
    case catalogue::IdentifierProblem::Empty:
        throw Error(QStringLiteral("«%1»: не указан идентификатор объекта. Ничего не изменено.")
                        .arg(path));
    case catalogue::IdentifierProblem::Characters:
        throw Error(QStringLiteral("«%1»: идентификатор может содержать только буквы латинского "
                                   "алфавита и цифры («%2»). Ничего не изменено.")
                        .arg(path, identifier));
    case catalogue::IdentifierProblem::Duplicate:
        throw Error(QStringLiteral("«%1»: идентификатор не уникален, такой путь уже есть. Ничего "
                                   "не изменено.")
                        .arg(path));
    }
}

// A name made only of whitespace counts as empty.
void checkName(const QString& name)
{
    if (name.trimmed().isEmpty())
        throw Error(QStringLiteral("Не указано название объекта. Ничего не изменено."));
}

// Works on the server rows without EquipmentSession, so it removes the cache file itself after
// adding. The name and path checks run before the parent lookup, so a bad path fails with nothing
// written.
int eqAdd(Invocation& inv)
{
    requireArgs(inv, 2, 3, "eq-add PATH DESCRIPTION [CODE]");
    auto dm = connected(inv);
    const QString& path = inv.args[0];
    checkName(inv.args[1]);
    checkNewEquipmentPath(*dm, path);
    dm->AddEquipment(inv.args[1], path, fullDescriptionOf(*dm, "EQUIPMENT", path, inv.args[1]),
                     inv.args.value(2));
    catalogue::RemoveEquipmentCache(*dm);
    inv.out << "added equipment " << path << "\n";
    return 0;
}

// Keeps the node's current code when CODE is left out. NEWPATH is checked only when it differs
// from OLDPATH, so a change of name alone skips the path rules.
int eqUpdate(Invocation& inv)
{
    requireArgs(inv, 3, 4, "eq-update OLDPATH NEWPATH DESCRIPTION [CODE]");
    EquipmentSession session(inv);
    database::TDM& dm = *session.dm;
    const QString& oldPath = inv.args[0];
    const QString& newPath = inv.args[1];
    const QString& name = inv.args[2];
    checkName(name);
    catalogue::EquipmentNode* node = session.node(oldPath);
    const QString code = inv.args.size() > 3 ? inv.args[3] : node->info.Code;
    if (newPath != oldPath) {
        // For example, moving "A`" to "A`B`" starts with "A`" and is refused, because the node
        // would end up below itself.
        if (newPath.startsWith(oldPath))
            throw Error(QStringLiteral("«%1» лежит ниже «%2»: объект нельзя перенести в самого "
                                       "себя. Ничего не изменено.")
                            .arg(newPath, oldPath));
        checkNewEquipmentPath(dm, newPath);
    }
    // Built from the new path's parent, so a move also changes the full description's prefix.
    const QString newDescription = fullDescriptionOf(dm, "EQUIPMENT", newPath, name);
    // Read from the loaded node; it is the prefix replaced in the full descriptions of the
    // descendants.
    const QString oldDescription = node->info.FullDescription;
    // The item and, as a rename does, every item below it: their paths and
    // full names begin with the item's new ones.
    const auto moved = [](const QString& text, const QString& from, const QString& to) {
        return text.startsWith(from) ? to + text.mid(from.size()) : text;
    };
    int changed = 0;
    {
        // The node and all its descendants are updated inside one transaction, and commit is
        // reached only after every update has succeeded.
        database::TDM::EquipmentTransaction transaction(dm);
        dm.UpdateEquipment(oldPath, newPath, newDescription, name, code);
        ++changed;
        // end is the node that follows the subtree in next() order: the node's next sibling, or
        // else the next sibling of the nearest ancestor that has one. It is null when the subtree
        // runs to the end of the tree.
        const catalogue::TreeNode* end = node->nextSibling();
        for (const catalogue::TreeNode* p = node->parent(); !end && p; p = p->parent())
            end = p->nextSibling();
        // Each descendant gets the same prefix swap on its path and full description, while its
        // own caption and code stay.
        for (catalogue::TreeNode* n = node->next(); n && n != end; n = n->next()) {
            auto* c = static_cast<catalogue::EquipmentNode*>(n);
            dm.UpdateEquipment(c->info.FullPath, moved(c->info.FullPath, oldPath, newPath),
                               moved(c->info.FullDescription, oldDescription, newDescription),
                               c->caption, c->info.Code);
            ++changed;
        }
        transaction.commit();
    }
    inv.out << "updated equipment " << oldPath;
    if (newPath != oldPath)
        inv.out << " to " << newPath;
    // changed counts the node plus every descendant, so a node with two children prints "(3
    // items)".
    inv.out << " (" << changed << " items)\n";
    return 0;
}

// Checks only the final separator and the exact existing row. The size reported comes from
// EquipmentBranchSize before any change, and the size printed afterwards comes from
// DeleteEquipment's own count.
int eqDelete(Invocation& inv)
{
    requireArgs(inv, 1, 1, "eq-delete PATH --yes");
    auto dm = connected(inv);
    const QString& path = inv.args[0];
    if (!path.endsWith(u'`'))
        throw Error(QStringLiteral("«%1» — не полный путь: он оканчивается разделителем уровней "
                                   "«`». Ничего не удалено.")
                        .arg(path));
    if (!equipmentExists(*dm, path))
        throw Error(QStringLiteral("Нет «%1» в EQUIPMENT. Ничего не удалено.").arg(path));
    const int items = dm->EquipmentBranchSize(path);
    if (!inv.has("yes")) {
        inv.err << "Будет удалён объект " << path << " со всем, что ниже него: всего объектов "
                << items << ". Добавьте --yes, чтобы удалить. Ничего не удалено.\n";
        return 1;
    }
    const int deleted = dm->DeleteEquipment(path);
    catalogue::RemoveEquipmentCache(*dm);
    inv.out << "deleted equipment " << path << " with the items below it: " << deleted
            << " items\n";
    return 0;
}

int eqTree(Invocation& inv)
{
    requireArgs(inv, 0, 0, "eq-tree");
    EquipmentSession session(inv);
    // As the references window shows it: sorted by name on every level.
    session.tree.sortByCaption();
    for (catalogue::TreeNode* n = session.tree.first(); n; n = n->next()) {
        const auto* e = static_cast<const catalogue::EquipmentNode*>(n);
        // columns.value gives empty strings for a node that lacks those columns, so each line
        // still has four tab-separated fields.
        inv.out << e->info.FullPath << "\t" << e->columns.value(0) << "\t" << e->caption << "\t"
                << e->columns.value(1) << "\n";
    }
    return 0;
}

// Uses the editor as the window would: select SRC, copy, select TARGET, paste. Passing true lets
// the paste's questions be confirmed without --yes.
int eqCopy(Invocation& inv)
{
    requireArgs(inv, 2, 2, "eq-copy SRC TARGET");
    EquipmentSession session(inv);
    session.editor->setSelection({session.node(inv.args[0])});
    session.editor->copySelected();
    session.editor->setSelection({session.node(inv.args[1])});
    catalogue::EquipmentNode* copy = nullptr;
    // The command line is the confirmation of the paste.
    const int rc = withMessages(inv, [&] { copy = session.editor->paste(); }, true);
    if (!copy)
        return rc == 0 ? 1 : rc;
    inv.out << "copied " << inv.args[0] << " to " << copy->info.FullPath << " ("
            << copy->subtreeSize() << " items)\n";
    return rc;
}

// Replays the window's cell edits on the node: select and focus it, signal a text change, then set
// cell 0 to NEWNAME, cell 1 to the identifier only when it changes, and cell 2 to CODE when given.
// applyRename then carries the edits out.
int eqRename(Invocation& inv)
{
    requireArgs(inv, 3, 4, "eq-rename PATH NEWID|= NEWNAME [CODE]");
    EquipmentSession session(inv);
    catalogue::EquipmentNode* n = session.node(inv.args[0]);
    references::EquipmentEditor& editor = *session.editor;
    // "=": the identifier stays, only the name (and code) change, as when
    // only the name cell is edited.
    const QString identifier =
        inv.args[1] == QLatin1String("=") ? n->columns.value(0) : inv.args[1];
    checkName(inv.args[2]);
    editor.setSelection({n});
    editor.focusNode(n);
    editor.cellTextChanged();
    editor.setCell(n, 0, inv.args[2]);
    if (identifier != n->columns.value(0))
        editor.setCell(n, 1, identifier);
    if (inv.args.size() > 3)
        editor.setCell(n, 2, inv.args[3]);
    // Saved before applyRename, which can change the node's FullPath.
    const QString oldPath = n->info.FullPath;
    const int rc = withMessages(inv, [&] { editor.applyRename(n); }, true);
    // Success is judged from the node afterwards: if its identifier or caption did not take the
    // new values, the rename was refused and the exit is 1.
    if (n->columns.value(0) != identifier || n->caption != inv.args[2])
        return rc == 0 ? 1 : rc; // refused
    inv.out << "renamed " << oldPath << " to " << n->info.FullPath << " ("
            << n->subtreeSize() << " items)\n";
    return rc;
}

int eqOrphans(Invocation& inv)
{
    requireArgs(inv, 0, 0, "eq-orphans");
    auto dm = connected(inv);
    auto q = dm->newQuery();
    // Rows with a NULL or empty OBJECT are skipped. Only OBJECT values with no exactly matching
    // EQUIPMENT path are listed, ordered by RECID.
    q->setSql("SELECT RECID, FULLPATH, OBJECT FROM CORETABLE WHERE OBJECT IS NOT NULL AND "
              "OBJECT <> '' AND NOT EXISTS (SELECT 1 FROM EQUIPMENT WHERE "
              "EQUIPMENT.FULLPATH = CORETABLE.OBJECT) ORDER BY RECID");
    q->open();
    for (q->first(); !q->eof(); q->next())
        inv.out << q->fieldByName("RECID")->asString() << "\t"
                << q->fieldByName("FULLPATH")->asString().trimmed() << "\t"
                << q->fieldByName("OBJECT")->asString().trimmed() << "\n";
    return 0;
}

// The reference caches of the server (the log-on has just loaded them), for
// editing one reference's rows; the equipment cache file goes, so that the
// next log-on reads the server again.
Session withReferences(const Invocation& inv)
{
    auto dm = connected(inv);
    catalogue::RemoveEquipmentCache(*dm);
    return dm;
}

// ok catches text that is not a whole number and values outside qint64, so "12a" and
// "99999999999999999999" both throw, while "-5" is accepted.
qint64 codeArg(const QString& text)
{
    bool ok = false;
    const qint64 code = text.toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("CODE must be a whole number: %1").arg(text));
    return code;
}

int refRows(Invocation& inv)
{
    requireArgs(inv, 1, 1, "ref-rows TABLE");
    auto dm = withReferences(inv);
    // The two field pointers are fetched once and then read on each row as the cursor moves.
    DataSet& rows = references::ReferenceRows(*dm, inv.args[0]);
    const Field* code = rows.fieldByName("ACODE");
    const Field* value = rows.fieldByName("AVALUE");
    for (rows.first(); !rows.eof(); rows.next())
        inv.out << code->asString() << "\t" << value->asString().trimmed() << "\n";
    return 0;
}

int refSet(Invocation& inv)
{
    requireArgs(inv, 3, 3, "ref-set TABLE CODE VALUE");
    auto dm = withReferences(inv);
    // codeArg runs first, so a CODE that is not a number fails before the reference is touched.
    references::SetReferenceValue(*dm, inv.args[0], codeArg(inv.args[1]), inv.args[2]);
    inv.out << "set " << inv.args[0] << " " << inv.args[1] << "\n";
    return 0;
}

int refRemove(Invocation& inv)
{
    requireArgs(inv, 2, 2, "ref-remove TABLE CODE [--yes]");
    auto dm = withReferences(inv);
    bool removed = false;
    // An exception from codeArg or from the removal leaves withMessages and the command without
    // printing either line.
    const int rc = withMessages(inv, [&] {
        removed = references::RemoveReferenceRow(*dm, inv.args[0], codeArg(inv.args[1]));
    });
    // When nothing was removed, the hint is printed and the exit is 1 whether or not an error
    // message appeared.
    if (!removed) {
        inv.err << "Nothing was removed; give --yes to answer the question OK.\n";
        return rc == 0 ? 1 : rc;
    }
    inv.out << "removed " << inv.args[0] << " " << inv.args[1] << "\n";
    return rc;
}

// Each entry gives the command's name, usage line, help text, option list and handler.
const CommandRegistration registrations[] = {
    CommandRegistration{
        Command{"journal-add",
                "journal-add PATH DESCRIPTION [--no-conforms]",
                "Adds a journal (MAGS row; FULLDESCRIPTION from its parent's) and, unless\n"
                "--no-conforms, the description of its OBJECT field linked to the equipment.",
                {},
                journalAdd}},
    CommandRegistration{
        Command{"journal-update",
                "journal-update PATH DESCRIPTION [EXTTABLE]",
                "Sets a journal's name and extension table (none without EXTTABLE).",
                {},
                journalUpdate}},
    CommandRegistration{
        Command{"journal-delete",
                "journal-delete PATH --yes [--drop-ext]",
                "Deletes an existing journal (its whole path) and every journal below it with\n"
                "their records, history, forms and templates, and the journal's own field\n"
                "descriptions. Without --yes it says how many journals, records and history\n"
                "rows would go and exits 1. --drop-ext on a top-level journal also drops its\n"
                "extension table; on a journal below the top level it is refused (the table\n"
                "belongs to the whole family).",
                {},
                journalDelete}},
    CommandRegistration{Command{"ext-create",
                                "ext-create TABLE",
                                "Creates an extension table (RecID only).",
                                {},
                                extCreate}},
    CommandRegistration{
        Command{"ext-alter",
                "ext-alter \"TABLE CHANGE\" [FIELD PATH]",
                "Runs ALTER TABLE TABLE CHANGE (\"EXT_OPER ADD LOAD integer\") and deletes the\n"
                "description of FIELD in the journal PATH.",
                {},
                extAlter}},
    CommandRegistration{
        Command{"ext-delete",
                "ext-delete TABLE [--yes]",
                "Deletes an extension table that no journal uses, with the descriptions of its\n"
                "columns, after the program's question (answered OK with --yes).",
                {},
                extDelete}},
    CommandRegistration{Command{"ref-add",
                                "ref-add TABLE NAME",
                                "Creates a reference table (aCode, aValue) with its REFS row.",
                                {},
                                refAdd}},
    CommandRegistration{
        Command{"ref-delete",
                "ref-delete TABLE",
                "Drops a reference table, removes its REFS row and the links of the fields\n"
                "that name it.",
                {},
                refDelete}},
    CommandRegistration{
        Command{"eq-add",
                "eq-add PATH DESCRIPTION [CODE]",
                "Adds an equipment node (FULLDESCRIPTION from its parent's, which must exist).\n"
                "PATH is whole (each level ends with '`', none empty), its last level follows\n"
                "the identifier rules of eq-rename, it is not taken and fits its column.",
                {},
                eqAdd}},
    CommandRegistration{
        Command{"eq-update",
                "eq-update OLDPATH NEWPATH DESCRIPTION [CODE]",
                "Changes an equipment node's path, name and (when given) code; the paths and\n"
                "full descriptions of every node below it follow, in one transaction. NEWPATH\n"
                "follows the rules of eq-add.",
                {},
                eqUpdate}},
    CommandRegistration{
        Command{"eq-delete",
                "eq-delete PATH --yes",
                "Deletes an existing equipment node (a whole path) with every node below it\n"
                "and says how many items that was. Without --yes it only says what it would\n"
                "delete and exits 1.",
                {},
                eqDelete}},
    CommandRegistration{
        Command{"eq-tree",
                "eq-tree",
                "Prints the references window's equipment tree as its own code builds it from\n"
                "the server's rows, one item a line: path, identifier (column 1), name, extra\n"
                "information, tab-separated.",
                {},
                eqTree}},
    CommandRegistration{
        Command{"eq-copy",
                "eq-copy SRC TARGET",
                "Copies the equipment node SRC with everything below it under TARGET, as the\n"
                "references window's paste does: an identifier taken under TARGET gets digits\n"
                "(B0, B01, B012, ...), and the whole copy is one transaction.",
                {},
                eqCopy}},
    CommandRegistration{
        Command{"eq-rename",
                "eq-rename PATH NEWID|= NEWNAME [CODE]",
                "Gives an equipment node a new identifier and name (and extra information),\n"
                "as the references window's cells do: the paths and full descriptions of every\n"
                "node below it are rewritten in the same transaction. NEWID '=' keeps the\n"
                "identifier and renames the name only (no path changes). Records keep the old\n"
                "path of a re-identified node (see eq-orphans).",
                {},
                eqRename}},
    CommandRegistration{
        Command{"eq-orphans",
                "eq-orphans",
                "Lists the records whose OBJECT is no longer in EQUIPMENT: RECID, journal and\n"
                "OBJECT, tab-separated, one a line.",
                {},
                eqOrphans}},
    CommandRegistration{Command{"ref-rows",
                                "ref-rows TABLE",
                                "Prints the rows of a reference: code, a tab, value.",
                                {},
                                refRows}},
    CommandRegistration{
        Command{"ref-set",
                "ref-set TABLE CODE VALUE",
                "Sets the value of the reference row with CODE (adds the row when missing),\n"
                "as the references window's grid does; an empty VALUE is stored as NULL. A code\n"
                "that several rows hold is refused.",
                {},
                refSet}},
    CommandRegistration{
        Command{"ref-remove",
                "ref-remove TABLE CODE [--yes]",
                "Deletes the reference row with CODE after the window's question (answered OK\n"
                "with --yes). A code that records use, or that several rows hold, is refused.",
                {},
                refRemove}},
};

} // namespace
} // namespace ctl
