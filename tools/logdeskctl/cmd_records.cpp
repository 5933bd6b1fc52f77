// Commands on journal records: export a selection, add and delete records as
// a logged-on user, through the data module's own record operations.

#include "CtlSupport.h"
#include "DTEditGroup.h"
#include "DataControls.h"
#include "DateFormats.h"
#include "DemoRecords.h"
#include "EditRecord.h"
#include "Error.h"
#include "MagCommon.h"
#include "RecordCommands.h"
#include "RecordSelection.h"
#include "ReportExport.h"
#include "ReportTemplates.h"
#include "SignedDigest.h"
#include "TextEncoding.h"
#include "UsUnit.h"

#include <QDialog>
#include <QHash>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cstring>

using namespace platform;

namespace ctl
{
namespace
{

const char kSeparator = ';';

// The export's UTF-8 bytes, gathered and written to standard output in
// large pieces. Values are written straight into room made beforehand.
class ByteOutput
{
public:
    // The buffer starts at a quarter more than kPiece (1,048,576 + 262,144 = 1,310,720 bytes), so
    // the row that carries the size past kPiece usually fits before flushWhenFull empties it.
    // Flushing the text stream first keeps anything already written to it, such as the header line
    // of records, ahead of the raw bytes this object writes to its device.
    explicit ByteOutput(QTextStream& out) : m_out(out), m_bytes(kPiece + kPiece / 4)
    {
        m_out.flush();
    }
    // Whatever is still held is written when the object goes out of scope, which is how the last
    // partial piece of an export reaches the output.
    ~ByteOutput() { flush(); }
    // Copies are refused because two objects writing through one stream would each flush their own
    // buffer.
    ByteOutput(const ByteOutput&) = delete;
    ByteOutput& operator=(const ByteOutput&) = delete;

    // Room for n more bytes at the end; commit(n) keeps what was written.
    char* room(size_t n)
    {
        // Growth is to the larger of what is needed and double the current size: with 1,310,720
        // bytes, 1,300,000 used and 20,000 asked, the buffer becomes 2,621,440 bytes.
        if (m_size + n > m_bytes.size())
            m_bytes.resize(std::max(m_size + n, 2 * m_bytes.size()));
        // The pointer is only good until the next call that can resize the buffer, so callers
        // write into it and commit at once.
        return m_bytes.data() + m_size;
    }
    // n must be no more than the room asked for just before; only the bytes actually written are
    // counted.
    void commit(size_t n) { m_size += n; }
    void append(const char* bytes, size_t n)
    {
        std::memcpy(room(n), bytes, n);
        m_size += n;
    }
    void append(char c)
    {
        *room(1) = c;
        ++m_size;
    }
    size_t size() const { return m_size; }
    // The bytes from start to the end, taken back out.
    QByteArray takeFrom(size_t start)
    {
        // The tail is copied out and the size set back to start, so the caller can write the value
        // again, changed, at the same place.
        QByteArray tail(m_bytes.data() + start, qsizetype(m_size - start));
        m_size = start;
        return tail;
    }
    // A zero byte in the value also matches, because std::strchr finds the terminator of the set.
    bool anyOf(size_t start, const char* set) const
    {
        return std::any_of(m_bytes.data() + start, m_bytes.data() + m_size,
                           [set](char c) { return std::strchr(set, c) != nullptr; });
    }

    // Called only after a whole record line, so a flush never splits a record between two writes.
    void flushWhenFull()
    {
        if (m_size >= kPiece)
            flush();
    }
    void flush()
    {
        // With a device behind the stream the bytes go out unchanged; a stream without one gets
        // them decoded back from UTF-8 into a QString.
        if (QIODevice* device = m_out.device())
            device->write(m_bytes.data(), qint64(m_size));
        else
            m_out << QString::fromUtf8(m_bytes.data(), qsizetype(m_size));
        // Writing always empties the buffer, so room() starts again at the front.
        m_size = 0;
    }

private:
    // 1 MiB: the size at which flushWhenFull writes the buffer out.
    static constexpr size_t kPiece = 1 << 20;
    QTextStream& m_out;
    std::vector<char> m_bytes;
    size_t m_size = 0;
};

// Quotes the CSV value written from start when it holds the separator, a
// quote or a line break.
void quoteIfNeeded(ByteOutput& out, size_t start)
{
    // The set ends in a zero byte so that std::strchr can treat it as a C string.
    static const char special[] = {kSeparator, '"', '\n', '\r', '\0'};
    // Most values hold none of these and are left exactly as written.
    if (!out.anyOf(start, special))
        return;
    // Only the value itself is taken back; the separator before it lies before start and stays.
    // For a"b;c this gives a"b;c, the quote is doubled to a""b;c and the value is written again as
    // "a""b;c".
    QByteArray quoted = out.takeFrom(start);
    quoted.replace("\"", "\"\"");
    out.append('"');
    out.append(quoted.constData(), size_t(quoted.size()));
    out.append('"');
}

// A value as exported: dates in the fixed statement form, other values as
// their text.
QString exportText(const QVariant& v)
{
    // A null value becomes empty text, so NULL and an empty text export the same empty field.
    if (IsNullValue(v))
        return QString();
    // Moments use the fixed SQL text form, whatever the locale, so exports compare and sort as
    // text.
    if (v.typeId() == QMetaType::QDateTime)
        return DateTimeToSqlText(v.toDateTime());
    // Byte arrays are read as UTF-8 text, not as the variant's own conversion of them.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

void appendText(ByteOutput& out, const QString& text)
{
    // Texts reach the buffer as UTF-8, the encoding of the whole export.
    const QByteArray utf8 = text.toUtf8();
    out.append(utf8.constData(), size_t(utf8.size()));
}

// Writes a stored value as exportText writes it: texts kept in the code
// page, whole numbers and moments straight from the store, anything else
// through its variant.
void appendStoredValue(ByteOutput& out, const StoredCell& cell)
{
    // No row store means NULL: nothing is written and the field stays empty, as exportText writes
    // it.
    if (!cell.rows)
        return; // NULL
    const RowStore& rows = *cell.rows;
    StoredText text;
    qint64 number;
    QDate day;
    QTime time;
    // Narrow stored texts are converted straight into the buffer; each single-byte character
    // becomes at most 3 UTF-8 bytes, so 3 × size is enough room, and only the bytes the conversion
    // reports are committed.
    if (rows.text(cell.row, cell.column, text) && !text.wide) {
        out.commit(size_t(Cp1251ToUtf8(text.data, text.size, out.room(3 * size_t(text.size)))));
    } else if (rows.integer(cell.row, cell.column, number)) {
        // 24 bytes hold any qint64 in decimal: the longest, -9223372036854775808, is 20
        // characters.
        char* at = out.room(24);
        out.commit(size_t(std::to_chars(at, at + 24, number).ptr - at));
    } else if (rows.wallClock(cell.row, cell.column, day, time) &&
               WriteSqlDateText(day, time, out.room(kSqlDateTextSize))) {
        out.commit(kSqlDateTextSize);
    } else {
        // Wide texts and any other kinds of value take the slower way through a QVariant and
        // exportText.
        appendText(out, exportText(rows.value(cell.row, cell.column)));
    }
}

QDateTime dateArg(const Invocation& inv, const char* name)
{
    // The option is trimmed before parsing, but the error quotes it as given.
    const QString text = inv.opt(QLatin1String(name));
    const QDateTime dt = DateTimeFromText(text.trimmed());
    // Any text DateTimeFromText cannot read, including an absent option, fails here, so callers
    // always get a valid moment.
    if (!dt.isValid())
        throw Error(
            QStringLiteral("--%1 needs a date and time (yyyy-MM-dd[ hh:mm[:ss[.zzz]]]), not '%2'")
                .arg(QLatin1String(name), text));
    return dt;
}

void requireJournal(database::TDM& dm, const QString& path)
{
    // Only the exact FULLPATH in MAGS counts, so a journal named with a different path is refused
    // before the user's rights are asked.
    auto q = dm.newQuery();
    SqlStatement s("SELECT FULLPATH FROM MAGS WHERE FULLPATH=");
    s.quoted(path);
    q->setSql(s);
    q->open();
    if (q->isEmpty())
        throw Error(QStringLiteral("no journal with the path '%1'").arg(path));
}

// The selection of the command's options, as the selection dialog would make it.
database::RecordSelection selectionOf(database::TDM& dm, const Invocation& inv,
                                      const QString& journal)
{
    database::RecordSelection selection;
    // --mode defaults to 0; values outside 0 to 3 are refused before any cast to DateMode.
    const int mode = IntArg(inv.opt("mode", "0"), "--mode");
    if (mode < 0 || mode > 3)
        throw Error(QStringLiteral("--mode must be 0 to 3, not %1").arg(mode));
    selection.dateMode = database::DateMode(mode);
    if (inv.has("template")) {
        // A ready-made range as the selection dialog applies it; by creation
        // date unless --mode says otherwise.
        const int number = TemplateArg(inv);
        // The creation-date default applies only when --mode is absent; an explicit --mode keeps
        // its date mode with the template's range.
        if (!inv.has("mode"))
            selection.dateMode = database::DateMode::Created;
        // The range comes from the template number and the moment NowArg gives, so --now can stand
        // for a past moment.
        const auto [begin, end] = browse::TemplateRange(number, NowArg(inv));
        selection.begin = begin;
        selection.end = end;
    } else if (mode != 0) {
        selection.begin = dateArg(inv, "from");
        selection.end = dateArg(inv, "to");
    }
    // Without --states the selection carries no state list.
    if (!inv.has("states"))
        return selection;
    QString caption;
    // The caption is filled by GetStateLookup and not used further.
    DataSet* states = dm.GetStateLookup(journal, caption);
    if (!states || !states->active())
        throw Error(QStringLiteral("the journal '%1' has no state reference").arg(journal));
    QList<int> wanted;
    // Empty parts are skipped, so "1,,3" asks for states 1 and 3.
    for (const QString& code : inv.opt("states").split(u',', Qt::SkipEmptyParts))
        wanted.append(IntArg(code.trimmed(), "a state code"));
    const Field* code = states->fieldByName(QStringLiteral("ACODE"));
    // Every state of the reference is listed, each marked wanted or not. removeAll drops each
    // wanted code as it is matched, duplicates too, so "1,1" matches state 1 once.
    for (states->first(); !states->eof(); states->next()) {
        const int c = int(code->asInteger());
        selection.states.append({c, wanted.removeAll(c) > 0});
    }
    // Codes left over are not in the reference. With codes 1, 2, 3 and --states 1,9 the list is (1
    // yes, 2 no, 3 no) and 9 remains, so the error names 9.
    if (!wanted.isEmpty())
        throw Error(QStringLiteral("state code %1 is not in the journal's state reference")
                        .arg(wanted.first()));
    return selection;
}

// The user logged on and the journal's records the selection options pick,
// in GRQuery; raises for a journal that does not exist or that the user may
// not read.
struct SelectedRecords {
    // Owns the data module GRQuery belongs to, so records stay readable only while this object
    // lives.
    std::unique_ptr<database::TDM> dm;
    // Filled in by LogOnUser; readable asks its journal tree.
    startup::HeadlessLogOnView view;

    // The order is needed: log on, then make sure the journal exists, then check the read right,
    // and only then compose the condition and open GRQuery with it.
    SelectedRecords(const Invocation& inv, const QString& journal) : dm(MakeDataModule(inv))
    {
        LogOnUser(*dm, inv, view);
        requireJournal(*dm, journal);
        if (!readable(journal))
            throw Error(QStringLiteral("the user may not read the journal '%1'").arg(journal));
        const database::SelectionCondition condition =
            database::ComposeSelectionCondition(selectionOf(*dm, inv, journal));
        dm->OpenUserQuery(journal, dm->ExtTableOf(journal), inv.opt("object"), false,
                          condition.conditions, condition.params);
    }
    // Whether the user may read the journal; asked once a journal, as the
    // records of a few journals come in their thousands.
    bool readable(const QString& path)
    {
        // A journal's answer is computed on the first question and kept; a non-empty result of
        // CheckRight counts as the right held.
        auto known = m_readable.constFind(path);
        if (known == m_readable.constEnd())
            known = m_readable.insert(path, !catalogue::CheckRight(view.journalTree().first(), path,
                                                                   QStringLiteral("ALL"),
                                                                   QStringLiteral("r"))
                                                 .isEmpty());
        return *known;
    }

private:
    // Journal path to read right, filled by readable.
    QHash<QString, bool> m_readable;
};

int records(Invocation& inv)
{
    // Exactly one argument, the journal; everything else comes as options.
    if (inv.args.size() != 1)
        throw Error("usage: records JOURNAL [--mode 0-3 --from DATE --to DATE --states CODES "
                    "--object PATH]");
    SelectedRecords selected(inv, inv.args[0]);
    DataSet& records = *selected.dm->GRQuery;
    // FULLPATH tells which journal each record belongs to, which decides whether the user may read
    // it.
    const Field* path = records.fieldByName(QStringLiteral("FULLPATH"));
    // Field names are joined with the separator and are not quoted.
    inv.out << records.fieldNames().join(QLatin1Char(kSeparator)) << "\n";
    // Records of a journal below that the user may not read stay out; the
    // right is looked up again only when the journal differs from the
    // record before's.
    StoredText lastPath;
    bool lastReadable = false;
    // The FULLPATH text of the record is compared with the one kept from the record before; on a
    // match the kept answer is reused without building a QString.
    const auto readableAt = [&](int position) {
        StoredCell cell;
        StoredText text;
        const bool stored = records.storedCellAt(position, path, cell) && cell.rows &&
                            cell.rows->text(cell.row, cell.column, text);
        // lastPath.data is empty before the first record, so the first record always asks.
        if (stored && lastPath.data && text == lastPath)
            return lastReadable;
        // A path that is not stored as text clears lastPath, so the next record asks again.
        lastPath = stored ? text : StoredText();
        // The right is asked with the path as the variant gives it, which readable caches in turn.
        lastReadable = selected.readable(records.valueAt(position, path).toString());
        return lastReadable;
    };
    // Made after the header is written; its constructor flushes the header out first.
    ByteOutput out(inv.out);
    for (int position = 0; position < records.recordCount(); ++position) {
        // Records of journals the user may not read are skipped whole, with no line at all.
        if (!readableAt(position))
            continue;
        for (int i = 0; i < records.fieldCount(); ++i) {
            if (i > 0)
                out.append(kSeparator);
            // The value starts here, after any separator, which is where quoteIfNeeded looks.
            const size_t start = out.size();
            const Field* f = records.field(i);
            StoredCell cell;
            // A cell the dataset can show in its store is written from there; other cells go
            // through their variant.
            if (records.storedCellAt(position, f, cell))
                appendStoredValue(out, cell);
            else
                appendText(out, exportText(records.valueAt(position, f)));
            quoteIfNeeded(out, start);
        }
        // Records end with a bare line feed.
        out.append('\n');
        out.flushWhenFull();
    }
    return 0;
}

int print(Invocation& inv)
{
    // Both the journal and the template name are needed, and --out is required.
    if (inv.args.size() != 2 || !inv.has("out"))
        throw Error("usage: print JOURNAL TEMPLATE --out FILE.{pdf,xlsx,odt,html,csv,txt} "
                    "[selection options of records]");
    const QString journal = inv.args[0];
    SelectedRecords selected(inv, journal);
    const auto& dm = selected.dm;
    // Each row the report reads is checked with this verifier, and the result is passed on as 1 or
    // 0.
    signature::SignatureVerifier verifier;
    dm->SignatureCheck = [&](DataSet& row) { return verifier.checkRow(row) ? 1 : 0; };
    // An empty selection prints nothing and ends with 1, before any template is looked up.
    if (dm->GRQuery->isEmpty()) {
        inv.err << "no records to print\n";
        return 1;
    }
    // The template is named on the command line: one of those the journal offers.
    const reports::TemplateChoice offered = reports::TemplatesForJournal(*dm, journal);
    // A journal with no templates gets the same message as the print command, and exit code 1.
    if (offered.names.isEmpty()) {
        inv.err << QString::fromUtf8(reports::kNoTemplates) << "\n";
        return 1;
    }
    // The name must be one of the offered ones; the error lists them all, separated by commas.
    if (!offered.names.contains(inv.args[1]))
        throw Error(QStringLiteral("the journal offers no template '%1' (offered: %2)")
                        .arg(inv.args[1], offered.names.join(QStringLiteral(", "))));
    // The chooser ChooseTemplate calls with the offered names always answers with the name from
    // the command line, in place of asking.
    auto layout =
        reports::ChooseTemplate(*dm, journal, [&](const QStringList&) { return inv.args[1]; });
    const QString out = inv.opt("out");
    // The format follows from the output file's name as given to StreamReport; the report's pages
    // are counted only when it returns a count.
    const std::optional<int> pages =
        reports::StreamReport(std::move(layout), reports::RecordReportSources(*dm), out);
    inv.out << "printed " << dm->GRQuery->recordCount() << " records";
    // No count, or a count of 0, leaves the pages out of the message.
    if (pages.value_or(0) > 0)
        inv.out << " on " << *pages << " pages";
    inv.out << " into " << out << "\n";
    return 0;
}

// A value word: "@FILE" is the content of FILE (UTF-8), for texts longer than
// a command line allows; "@@..." is the text "@...".
QString valueOf(const QString& text)
{
    // Words that don't start with '@' are taken as they are.
    if (!text.startsWith(u'@'))
        return text;
    // "@@note" becomes "@note": only the first '@' is dropped.
    if (text.startsWith(QStringLiteral("@@")))
        return text.mid(1);
    const QByteArray bytes = ReadFileBytes(text.mid(1));
    // A stateless decoder checks the whole file at once; any bytes that are not valid UTF-8 fail
    // the command rather than being replaced.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString content = utf8(bytes);
    if (utf8.hasError())
        throw Error(QStringLiteral("%1 is not UTF-8 text").arg(text.mid(1)));
    return content;
}

// FIELD=VALUE words as pairs, or a clear error.
QList<QPair<QString, QString>> fieldValues(const QStringList& words)
{
    QList<QPair<QString, QString>> values;
    for (const QString& word : words) {
        // Only the first '=' splits, so A=b=c gives field A with value b=c.
        const qsizetype eq = word.indexOf(u'=');
        // A word without '=' (-1) or one that starts with it (0, an empty field name) is refused.
        if (eq <= 0)
            throw Error(QStringLiteral("'%1' is not FIELD=VALUE").arg(word));
        // The value part goes through valueOf, so @FILE works after '=' too.
        values.append({word.left(eq), valueOf(word.mid(eq + 1))});
    }
    return values;
}

// What the record dialog of a logged-on user is bound with.
editing::FormContext recordDialogContext(database::TDM& dm, startup::HeadlessLogOnView& view)
{
    // The context points into dm and view, so it is good only while both live.
    editing::FormContext context;
    context.dm = &dm;
    context.journals = &view.journalTree();
    context.chooser = &view.chooser();
    return context;
}

// Runs the record dialog on the current row of records as an operator does:
// the values typed into the bound form, then "Запись". False when the dialog
// was refused before it opened (locked, no record form; the user was told).
bool typeAndSave(database::TDM& dm, platform::DataSet& records, const editing::FormContext& context,
                 const QList<QPair<QString, QString>>& values, int holdMs = 0)
{
    // Stays false when EditRecord never calls the callback, i.e. when the dialog is refused before
    // it opens.
    bool saved = false;
    editing::EditRecord(records, context, [&](editing::TUForm&) {
        // The wait is inside the open dialog, so whatever EditRecord holds while its form is open
        // is held that long.
        if (holdMs > 0)
            QThread::msleep(static_cast<unsigned long>(holdMs));
        for (const auto& [name, value] : values)
            records.fieldByName(name)->setValue(value.isEmpty() ? QVariant() : QVariant(value));
        // The values are stored through the data module's own modify operation, which the dialog's
        // save runs.
        dm.UsrModify();
        saved = true;
        // The dialog's result reads as accepted, as when an operator saves.
        return int(QDialog::Accepted);
    });
    return saved;
}

int addRecord(Invocation& inv)
{
    if (inv.args.isEmpty())
        throw Error("usage: add-record JOURNAL FIELD=VALUE ... [--count N]");
    const QString journal = inv.args[0];
    const QList<QPair<QString, QString>> values = fieldValues(inv.args.mid(1));
    // --count defaults to 1; 0 and negative counts are refused.
    const int count = IntArg(inv.opt("count", "1"), "--count");
    if (count < 1)
        throw Error(QStringLiteral("--count must be 1 or more, not %1").arg(count));

    // The data controls are installed before any record form is built.
    editing::InstallDataControls();
    auto dm = MakeDataModule(inv);
    startup::HeadlessLogOnView view;
    LogOnUser(*dm, inv, view);
    // The journal is looked up in the logged-on user's tree, so a journal the user can't see is
    // refused here.
    catalogue::JournalNode* node = catalogue::FindNodeByPath(view.journalTree().first(), journal);
    if (!node)
        throw Error(
            QStringLiteral("the journal '%1' is not in the user's journal tree").arg(journal));
    // CreateRecord below works on the current journal, so this selection must come first.
    catalogue::SelectJournal(node);
    const editing::FormContext context = recordDialogContext(*dm, view);
    // Each pass is a separate create with the same values; a refusal stops the run, keeping the
    // records already added.
    for (int i = 0; i < count; ++i) {
        bool saved = false;
        // "Создать" as the main window runs it, without a list form to show.
        browse::CreateRecord(*dm, catalogue::CurrentJournal(), {}, {},
                             [&](platform::DataSet& records) {
                                 saved = typeAndSave(*dm, records, context, values);
                             });
        if (!saved)
            return 1;
        // Line by line: a run stopped half-way has printed every record it stored.
        inv.out << "added record " << dm->GRQuery->fieldByName(QStringLiteral("RECID"))->asInteger()
                << Qt::endl;
    }
    return 0;
}

int deleteRecord(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: delete-record RECID");
    // RECID must be a whole number, checked before any connection is made.
    const int recId = IntArg(inv.args[0], "RECID");
    auto dm = MakeDataModule(inv);
    startup::HeadlessLogOnView view;
    // Logging on comes first so recordJournal can work with the user's view.
    LogOnUser(*dm, inv, view);
    recordJournal(*dm, view, recId, browse::RecordCommand::Delete, inv);
    // The delete runs after recordJournal, which is given the Delete command.
    dm->UsrDelete();
    inv.out << "deleted record " << recId << "\n";
    return 0;
}

int editRecord(Invocation& inv)
{
    if (inv.args.size() < 2)
        throw Error("usage: edit-record RECID FIELD=VALUE ... [--hold MS]");
    const int recId = IntArg(inv.args[0], "RECID");
    const QList<QPair<QString, QString>> values = fieldValues(inv.args.mid(1));
    // Without --hold there is no wait.
    const int hold = inv.has("hold") ? IntArg(inv.opt("hold"), "--hold") : 0;
    editing::InstallDataControls();
    auto dm = MakeDataModule(inv);
    startup::HeadlessLogOnView view;
    LogOnUser(*dm, inv, view);
    recordJournal(*dm, view, recId, browse::RecordCommand::Edit, inv);
    // The record is saved through the same dialog path as add-record, on GRQuery as recordJournal
    // left it.
    if (!typeAndSave(*dm, *dm->GRQuery, recordDialogContext(*dm, view), values, hold))
        return 1; // refused: locked, deleted, or no record form; the message is printed
    inv.out << "edited record " << recId << "\n";
    return 0;
}

int locks(Invocation& inv)
{
    auto dm = MakeDataModule(inv);
    // Only a server connection is made, with no user log-on.
    ConnectServer(*dm, inv);
    for (const database::EditLock& lock : dm->EditLocks())
        inv.out << lock.recId << '\t' << lock.uid << '\t' << lock.fio << '\t'
                << DateTimeText(lock.since) << "\n";
    return 0;
}

int unlock(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: unlock RECID --yes --user N --password TEXT");
    const int recId = IntArg(inv.args[0], "RECID");
    auto dm = MakeDataModule(inv);
    startup::HeadlessLogOnView view;
    LogOnUser(*dm, inv, view);
    // The record goes through recordJournal with the Edit command, as edit-record does, before any
    // lock is touched.
    recordJournal(*dm, view, recId, browse::RecordCommand::Edit, inv);
    const auto describe = [&](const database::EditLock& lock) {
        return QStringLiteral("%1\t%2\t%3\t%4\n")
            .arg(lock.recId)
            .arg(lock.uid)
            .arg(lock.fio, DateTimeText(lock.since));
    };
    // Without --yes nothing is removed: only this record's locks are kept and shown.
    if (!inv.has("yes")) {
        QList<database::EditLock> held = dm->EditLocks();
        held.removeIf([&](const database::EditLock& lock) { return lock.recId != recId; });
        // A record with no lock is no failure and ends with 0.
        if (held.isEmpty()) {
            inv.out << "record " << recId << " is not locked\n";
            return 0;
        }
        for (const database::EditLock& lock : held)
            inv.out << describe(lock);
        inv.err << "the record is open for editing by the user above; a save of that edit will "
                   "then be refused. Add --yes to remove the lock\n";
        // Exit 1 tells a script that locks were found and left in place.
        return 1;
    }
    // Each lock RemoveEditLocks returns is printed in the same tab-separated form.
    for (const database::EditLock& lock : dm->RemoveEditLocks(recId))
        inv.out << "removed lock " << describe(lock);
    inv.out << "unlocked record " << recId << "\n";
    return 0;
}

int demoRecords(Invocation& inv)
{
    // Demo records need an administrator's session.
    auto dm = LogOnSession(inv, Access::Administrator);
    // The range printed is from this MaxID up to the later MaxID less one: from 1001 before and
    // 1301 after it prints "added records 1001 to 1300".
    const int before = dm->MaxID(QStringLiteral("CORETABLE"), QStringLiteral("RECID"));
    AddDemoRecords(*dm);
    inv.out << "added records " << before << " to "
            << dm->MaxID(QStringLiteral("CORETABLE"), QStringLiteral("RECID")) - 1 << "\n";
    return 0;
}

// Each entry gives a command's name, usage line, help text, accepted options and the function that
// runs it.
const CommandRegistration registrations[] = {
    CommandRegistration{Command{
        "print",
        "print JOURNAL TEMPLATE --out FILE [records options]",
        "Builds the report TEMPLATE (one the journal's print command offers) over the\n"
        "records the options of 'records' select and writes it into FILE: .pdf, .xlsx\n"
        "(typed values, one row per record), .odt, .html, .csv or .txt. For scheduled\n"
        "shift reports: --template 4 prints the previous shift.",
        {"--out", "--mode", "--from", "--to", "--template", "--now", "--states", "--object"},
        print}},
    CommandRegistration{
        Command{"records",
                "records JOURNAL [--mode 0-3 --from DATE --to DATE | --template N [--now DATE]]\n"
                "        [--states CODES --object PATH] --user N --password TEXT",
                "Logs on and prints the records of a journal and of every journal below it\n"
                "that the user may read, as the record selection fetches them: every field with "
                "the lookup texts, \";\"-separated, with\n"
                "a header line. --mode: 0 all records, 1 by creation date, 2 by the date in the\n"
                "record (DATE1), 3 by the record's own range overlapping --from..--to (dates as\n"
                "yyyy-MM-dd[ hh:mm[:ss[.zzz]]]). --template N: ready-made range N (see\n"
                "template-range) instead of --from/--to, by creation date unless --mode says\n"
                "otherwise. --states: the state codes to include (\"1,3\").\n"
                "--object: only records of this equipment node and of the nodes below it.",
                {"--mode", "--from", "--to", "--template", "--now", "--states", "--object"},
                records}},
    CommandRegistration{
        Command{"add-record",
                "add-record JOURNAL FIELD=VALUE ... [--count N] --user N --password TEXT",
                "Logs on and creates a record in a journal as \"Создать\" and the record form do:\n"
                "the journal must have no children and a record form, the user the \"c\" right\n"
                "and the right to type each field given. Fields are named as in the record\n"
                "dataset; a lookup field (S_STATE=Закрыта) sets its code.\n"
                "VALUE @FILE takes the text of FILE (UTF-8), @@TEXT the text @TEXT. RECID,\n"
                "FULLPATH and DATECREATE are the program's and refused. With --count the\n"
                "same values are saved N times. Prints each new RECID as it is stored.",
                {"--count"},
                addRecord}},
    CommandRegistration{
        Command{"delete-record",
                "delete-record RECID --user N --password TEXT",
                "Logs on and deletes a record with its extension row and its whole history,\n"
                "when the user has the \"d\" right on the record's journal and nobody has it\n"
                "open for editing.",
                {},
                deleteRecord}},
    CommandRegistration{
        Command{"edit-record",
                "edit-record RECID FIELD=VALUE ... [--hold MS] --user N --password TEXT",
                "Logs on and changes a record as the record dialog's \"Запись\" does: with the\n"
                "\"w\" right on its journal, under the record's edit lock (a record locked by\n"
                "anyone is refused with the lock's user and time), stored with a history row.\n"
                "--hold MS keeps the record locked that long before saving, as an operator\n"
                "keeping the dialog open.",
                {"--hold"},
                editRecord}},
    CommandRegistration{
        Command{"locks",
                "locks",
                "Lists every edit lock: RECID, UID, the user's name and since when, tab-separated.",
                {},
                locks}},
    CommandRegistration{
        Command{"unlock",
                "unlock RECID --yes --user N --password TEXT",
                "Logs on and removes the edit locks of a record, for a user with the \"w\" right\n"
                "on its journal: a lock left by a workstation that stopped with the record\n"
                "open refuses everybody until then. Without --yes it only shows whose lock it\n"
                "is (RECID, UID, name, since when) and exits 1. An edit whose lock was removed\n"
                "can no longer be saved, so it never overwrites a later one.",
                {},
                unlock}},
    CommandRegistration{
        Command{"demo-records",
                "demo-records",
                "Adds a few hundred demo records with history to every journal without\n"
                "children of a site whose journals, references and equipment exist.",
                {},
                demoRecords}},
};

} // namespace
} // namespace ctl
