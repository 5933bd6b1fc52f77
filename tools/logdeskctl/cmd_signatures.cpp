// Commands on electronic signatures: sign a record and revoke a signature as
// the logged-on user through the signature window's own code, and audit
// every signature of a database.

#include "CtlSupport.h"
#include "DateFormats.h"
#include "Error.h"
#include "Messages.h"
#include "RecordSignatures.h"
#include "SignComment.h"
#include "SignatureAudit.h"
#include "SoftwareKeyToken.h"

using namespace platform;
using namespace signature;

namespace ctl
{
namespace
{

// The record's signatures as the logged-on user opens them from its record
// form (the view right is needed).
std::unique_ptr<RecordSignatures> openSignatures(database::TDM& dm, Invocation& inv, int recId)
{
    // The headless log-on must come first: the journal entry and the open below act for the user
    // it logs on, and open() is given that user's id through LogOn().CurrentUID.
    startup::HeadlessLogOnView view;
    LogOnUser(dm, inv, view);
    recordJournal(dm, view, recId, browse::RecordCommand::View, inv);
    auto signatures = std::make_unique<RecordSignatures>(dm);
    // A refused open throws Failure{1}, which main turns into exit code 1 without printing any
    // error text of its own.
    if (!signatures->open(recId, database::LogOn().CurrentUID))
        throw Failure{1};
    return signatures;
}

// --template ENTRY: the entry's position in the user's template list.
int templateIndex(const Invocation& inv, const QStringList& templates)
{
    // Without --template the first entry of the list is used.
    if (!inv.has("template"))
        return 0;
    // indexOf needs an exact, case-sensitive match, so naming the third of three entries gives 2,
    // while a misspelt or differently cased entry gives -1 and is refused with the full list of
    // entries.
    const int index = int(templates.indexOf(inv.opt("template")));
    if (index < 0)
        throw Error(QStringLiteral("--template must be one of: %1").arg(templates.join(", ")));
    return index;
}

int signRecord(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: sign-record RECID [--comment TEXT] [--template ENTRY]");
    const int recId = IntArg(inv.args[0], "RECID");
    const QStringList templates = ResolutionTemplates();
    // The resolution text is built before any connection is made, so a bad --template fails before
    // any database work.
    const QString comment =
        ResolutionText(templates, templateIndex(inv, templates), inv.opt("comment"));
    auto dm = MakeDataModule(inv);
    const auto signatures = openSignatures(*dm, inv, recId);
    SoftwareKeyTokenLibrary tokens(KeyTokenDirectory());
    // sign() asks for the comment through a callback; this one always returns the fixed text, so
    // no prompt is shown.
    const int idx = signatures->sign([&] { return std::optional<QString>(comment); }, tokens);
    // A zero IDX means sign() refused; only a non-zero one is reported as the new signature row.
    if (idx == 0)
        throw Failure{1};
    inv.out << "signed record " << recId << ": IDX " << idx << "\n";
    return 0;
}

int revoke(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: revoke IDX [--yes]");
    const int idx = IntArg(inv.args[0], "IDX");
    auto dm = MakeDataModule(inv);
    ConnectServer(*dm, inv);
    auto q = dm->newQuery();
    q->setReadOnly(true);
    // The IDX comes from IntArg and is formatted as a number, so only digits reach the SQL text.
    // The query finds which record the signature row belongs to, so that the user can then log on
    // to that record.
    q->setSql(QStringLiteral("select RECID from HISTORY where KIND=100 and IDX=") +
              QString::number(idx));
    q->open();
    if (q->isEmpty())
        throw Error(QStringLiteral("no signature with IDX %1").arg(idx));
    // This is read only after isEmpty() was checked, so the first row always exists here.
    const int recId = int(q->fieldByName(QStringLiteral("RECID"))->asInteger());
    const auto signatures = openSignatures(*dm, inv, recId);
    // Only the row named: never whichever row the list happens to stand on.
    if (!signatures->list().locate(QStringLiteral("IDX"), idx))
        throw Error(QStringLiteral("the signature %1 is not in the signature list of record %2")
                        .arg(idx)
                        .arg(recId));
    // The confirmation is answered by --yes; without it the question is
    // printed and declined.
    const bool yes = inv.has("yes");
    // The result is kept outside the block so that it can be tested after the message handler's
    // scope has ended.
    bool revoked = false;
    {
        // The handler is limited to the revoke() call. Only Yes/No questions are answered Yes, and
        // only when --yes was given; every other message goes to PrintMessage, and its answer is
        // passed back.
        const ScopedMessageHandler answers([&](const Message& m) {
            if (yes && m.buttons == MsgButtons::YesNo)
                return MsgAnswer::Yes;
            return PrintMessage(m);
        });
        revoked = signatures->revoke();
    }
    if (!revoked)
        throw Failure{1};
    inv.out << "revoked signature " << idx << " of record " << recId << "\n";
    return 0;
}

int audit(Invocation& inv)
{
    if (inv.args.size() > 1)
        throw Error("usage: audit [JOURNAL] [--since DATE]");
    // The date stays null when --since is absent, and it is passed to AuditSignatures as it is.
    QDateTime since;
    if (inv.has("since")) {
        // The text is parsed in the workstation format, for example "01.02.2024 8:05:00". A string
        // that does not parse gives an invalid date, which is refused together with the text that
        // was typed.
        since = DateTimeFromWorkstationText(inv.opt("since"));
        if (!since.isValid())
            throw Error(QStringLiteral("--since needs \"dd.MM.yyyy\" (a time \"H:mm:ss\" may "
                                       "follow), not '%1'")
                            .arg(inv.opt("since")));
    }
    auto dm = MakeDataModule(inv);
    ConnectServer(*dm, inv);
    const QString ok = QString::fromUtf8(kSignCheckOk);
    const AuditTotals totals =
        AuditSignatures(*dm, inv.args.value(0), since, [&](const AuditedSignature& s) {
            inv.out << s.recId << '\t' << s.idx << '\t' << s.uid << ' ' << s.signer << '\t'
                    << DateTimeText(s.signedAt) << '\t'
                    << (s.signatureValid ? ok : QString::fromUtf8(kSignCheckFailed)) << '\t'
                    << (s.recordUnchanged ? ok : QString::fromUtf8(kRecordChanged)) << '\n';
        });
    inv.out << "signatures: " << totals.signatures << ", signature errors: " << totals.invalid
            << ", changed records: " << totals.changed << "\n";
    // Exit code 1 reports a failed signature check or a changed record, even though the audit
    // itself ran to the end.
    return totals.allGood() ? 0 : 1;
}

// main treats only the listed value options as taking a value. So sign-record's --comment consumes
// the next word, while revoke's --yes becomes the flag "1", which inv.has tests.
const CommandRegistration registrations[] = {
    CommandRegistration{
        Command{"sign-record",
                "sign-record RECID [--comment TEXT] [--template ENTRY] --user N --password TEXT",
                "Logs on and signs the record as the signature window's \"Подписать\" does: the\n"
                "secret key comes from the key token ($LOGDESK_KEYTOKEN_DIR, see token-read),\n"
                "the resolution is ENTRY of the template list (\"-\" when absent: the comment\n"
                "alone) and the comment. Every refusal prints the window's message and exits 1.",
                {"--comment", "--template"},
                signRecord}},
    CommandRegistration{
        Command{"revoke",
                "revoke IDX [--yes] --user N --password TEXT",
                "Logs on and revokes the signature row IDX as \"Отозвать\" does: only its signer\n"
                "may. The confirmation is answered yes by --yes; without it nothing changes\n"
                "(exit 1).",
                {},
                revoke}},
    CommandRegistration{
        Command{"audit",
                "audit [JOURNAL] [--since DATE]",
                "Checks every signature of the database (of JOURNAL, a FULLPATH, and the\n"
                "journals below it), needing no journal user: one line per signature with\n"
                "RECID, IDX, the signer's number and name, the date, the signature check\n"
                "(OK/Ошибка) and the record check (OK/Изменена), tab-separated, then the\n"
                "totals. --since DATE (dd.MM.yyyy) keeps signatures made from then on. Exits\n"
                "0 only when every signature is OK/OK.",
                {"--since"},
                audit}},
};

} // namespace
} // namespace ctl
