/*
 * Stores and reloads the selection dialog's answers in a settings section per journal id: the date
 * mode as a plain integer, and the marks text and both range ends as scrambled hex text. read()
 * fills each answer missing from the sub-key with this object's last write, so a journal with no
 * stored answers picks up the last answers written in this run. RestoreRange and RestoreMarks then
 * lay the read texts over the dialog's current values.
 */
#include "SelectionMemory.h"

#include "DateFormats.h"
#include "SettingsStore.h"

#include <cctype>

namespace browse
{

namespace
{

constexpr char kSection[] = "SelectForm\\";
constexpr char kDateModeValue[] = "rgDateSel.ItemIndex";
constexpr char kCheckedValue[] = "CheckedItems";
constexpr char kBeginValue[] = "begDateTime";
constexpr char kEndValue[] = "endDateTime";
// The fixed keys of the three scrambled texts.
constexpr char kCheckedKey[] = "Rh7#kQ2mZp";
constexpr char kBeginKey[] = "b9Lw!tX4sE";
constexpr char kEndKey[] = "u3Nd*Vc8yG";

// The section name is joined with the journal id, so each top-level journal gets its own sub-key.
platform::SettingsStore StoreOf(const QString& journalId)
{
    return platform::SettingsStore(QLatin1String(kSection) + journalId);
}

// An absent value gives nullopt, which read() may fill from the last write; a value that is
// present but unreadable gives an empty text, not nullopt.
std::optional<QString> ReadText(const platform::SettingsStore& store, const char* name,
                                const char* key)
{
    const QVariant v = store.value(QLatin1String(name));
    if (!v.isValid())
        return std::nullopt;
    return UnscrambleText(v.toString(), QLatin1String(key));
}

} // namespace

QString ScrambleText(const QString& text, const QString& key)
{
    // Each UTF-8 byte is mixed with the key and its position, then written
    // as two hexadecimal digits.
    QByteArray bytes = text.toUtf8();
    const QByteArray k = key.toUtf8();
    // The mask depends on position, so the same character scrambles differently at each index; i *
    // 31 is truncated to 8 bits.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(bytes[i]) ^ quint8(k[i % k.size()]) ^ quint8(i * 31));
    // The output is uppercase hex, two digits per UTF-8 byte; for example, a three-character marks
    // text gives six digits.
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

QString UnscrambleText(const QString& scrambled, const QString& key)
{
    const QByteArray hex = scrambled.toLatin1();
    // Odd-length text or any non-hex character yields an empty text before any decoding.
    if (hex.size() % 2 != 0)
        return {};
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    QByteArray bytes = QByteArray::fromHex(hex);
    const QByteArray k = key.toUtf8();
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(bytes[i]) ^ quint8(k[i % k.size()]) ^ quint8(i * 31));
    return QString::fromUtf8(bytes);
}

void SelectionMemory::write(const QString& journalId, const SelectionAnswers& answers)
{
    platform::SettingsStore store = StoreOf(journalId);
    // The mode is stored plain; the other three values are scrambled, each under its own key.
    store.setValue(QLatin1String(kDateModeValue), answers.dateMode);
    store.setValue(QLatin1String(kCheckedValue),
                   ScrambleText(answers.checkedItems, QLatin1String(kCheckedKey)));
    store.setValue(QLatin1String(kBeginValue),
                   ScrambleText(platform::DateTimeText(answers.begin), QLatin1String(kBeginKey)));
    store.setValue(QLatin1String(kEndValue),
                   ScrambleText(platform::DateTimeText(answers.end), QLatin1String(kEndKey)));
    // Kept for read() to fall back on, for any journal id, for this object's lifetime.
    m_lastWrite = answers;
}

RestoredAnswers SelectionMemory::read(const QString& journalId) const
{
    const platform::SettingsStore store = StoreOf(journalId);
    RestoredAnswers r;
    const QVariant mode = store.value(QLatin1String(kDateModeValue));
    bool ok = false;
    const int m = mode.toInt(&ok);
    // A value that does not convert to an int counts as absent.
    if (mode.isValid() && ok)
        r.dateMode = m;
    r.checkedItems = ReadText(store, kCheckedValue, kCheckedKey);
    r.beginText = ReadText(store, kBeginValue, kBeginKey);
    r.endText = ReadText(store, kEndValue, kEndKey);
    // Each answer falls back on its own, so a sub-key holding only the mode still gets its marks
    // and range from the last write.
    if (m_lastWrite) {
        if (!r.dateMode)
            r.dateMode = m_lastWrite->dateMode;
        if (!r.checkedItems)
            r.checkedItems = m_lastWrite->checkedItems;
        if (!r.beginText)
            r.beginText = platform::DateTimeText(m_lastWrite->begin);
        if (!r.endText)
            r.endText = platform::DateTimeText(m_lastWrite->end);
    }
    return r;
}

void RestoreRange(const RestoredAnswers& answers, QDateTime& begin, QDateTime& end)
{
    // A begin text that does not parse returns at once, leaving both ends untouched even when the
    // end text would parse.
    if (answers.beginText) {
        const QDateTime b = platform::DateTimeFromWorkstationText(*answers.beginText);
        if (!b.isValid())
            return;
        begin = b;
    }
    if (!answers.endText)
        return;
    const QDateTime e = platform::DateTimeFromWorkstationText(*answers.endText);
    if (e.isValid())
        end = e;
}

void RestoreMarks(const QString& checkedItems, QList<bool>& marks)
{
    // For example, "10" over three marks leaves item 0 marked, unmarks item 1 and keeps item 2 as
    // it was.
    const int n = std::min<int>(int(checkedItems.size()), int(marks.size()));
    for (int i = 0; i < n; ++i)
        marks[i] = checkedItems[i] == u'1';
}

} // namespace browse
