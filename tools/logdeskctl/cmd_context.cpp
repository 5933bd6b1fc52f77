// Commands for packed record contexts (the snapshots that signatures cover).

#include "ContextPacking.h"
#include "CtlSupport.h"
#include "Error.h"
#include "DateFormats.h"
#include "Query.h"
#include "RecordSignatures.h"

using namespace platform;

namespace ctl
{
namespace
{

// A stored value as text: lists item by item, binary values as their size and
// first bytes, the rest as the record form shows them.
QString valueText(const QVariant& value)
{
    // Lists are printed recursively and bracketed, with null items written as NULL, so a list
    // holding 1, a null and a list holding 2 prints as [1, NULL, [2]].
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : value.toList())
            items.append(item.isNull() ? QStringLiteral("NULL") : valueText(item));
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // Binary values are cut to their first 16 bytes. A 20-byte value prints its size 20, those
        // 16 bytes as hex pairs separated by spaces, then " ..."; a value of 16 bytes or fewer
        // gets no ellipsis.
        constexpr int kShownBytes = 16;
        return QStringLiteral("<%1 bytes: %2%3>")
            .arg(bytes.size())
            .arg(QString::fromLatin1(bytes.left(kShownBytes).toHex(' ')))
            .arg(bytes.size() > kShownBytes ? QStringLiteral(" ...") : QString());
    }
    case QMetaType::QDateTime:
        return DateTimeText(value.toDateTime());
    case QMetaType::Bool:
        // Booleans print as True/False instead of the lower-case text that QVariant::toString
        // gives.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Logs on before anything is read, then records a View of the record through the logged-on view,
// and only after that prints the packed context on a single line.
int packContext(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: pack-context RECID");
    const int recId = IntArg(inv.args[0], "RECID");
    // A record is read as its user may read it.
    auto dm = MakeDataModule(inv);
    startup::HeadlessLogOnView view;
    LogOnUser(*dm, inv, view);
    recordJournal(*dm, view, recId, browse::RecordCommand::View, inv);
    inv.out << signature::CurrentRecordContext(*dm, recId) << "\n";
    return 0;
}

int unpackContext(Invocation& inv)
{
    if (inv.args.size() != 1)
        throw Error("usage: unpack-context TEXT");
    // UnpackRecordContext fills this local data set from the text alone, so no connection or
    // log-on is needed.
    DataSet snapshot;
    signature::UnpackRecordContext(inv.args[0], snapshot);
    // Walks every row and every field; a field's type is printed as its integer value, and null
    // fields print NULL without going through valueText.
    for (snapshot.first(); !snapshot.eof(); snapshot.next()) {
        for (int i = 0; i < snapshot.fieldCount(); ++i) {
            const Field* f = snapshot.field(i);
            inv.out << f->name() << " (type " << int(f->type()) << ", size " << f->size()
                    << ") = " << (f->isNull() ? QString("NULL") : valueText(f->value())) << "\n";
        }
    }
    return 0;
}

// Each entry gives a name, a usage line, help text, the options it accepts (none here) and its
// handler.
const CommandRegistration registrations[] = {
    CommandRegistration{
        Command{"pack-context",
                "pack-context RECID --user N --password TEXT",
                "Logs on and prints the packed context of a record the user may view: its\n"
                "CORETABLE row joined with the extension row of its top-level journal, as a\n"
                "signature covers it.",
                {},
                packContext}},
    CommandRegistration{
        Command{"unpack-context",
                "unpack-context TEXT",
                "Prints the fields and values of a packed context (no database needed), or\n"
                "the error that the text gives.",
                {},
                unpackContext}},
};

} // namespace
} // namespace ctl
