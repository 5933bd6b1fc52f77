/*
 * Builds and reads the workstation's date-time texts in the fixed formats declared in
 * DateFormats.h. DateTimeText leaves out the time when it is exactly midnight.
 * DateTimeFromWorkstationText splits the text at its first blank and takes a date alone as
 * midnight. For the time it tries the long form before the short one.
 */
#include "DateFormats.h"

namespace platform
{

QString ShortDateTimeFormat()
{
    return QLatin1String(kShortDateFormat) + u' ' + QLatin1String(kShortTimeFormat);
}

QString DateTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    const QString date = value.date().toString(QLatin1String(kShortDateFormat));
    if (value.time() == QTime(0, 0))
        return date;
    return date + u' ' + value.time().toString(QLatin1String(kLongTimeFormat));
}

QDateTime DateTimeFromWorkstationText(const QString& text)
{
    const QString trimmed = text.trimmed();
    const int blank = trimmed.indexOf(u' ');
    const QDate date = QDate::fromString(blank < 0 ? trimmed : trimmed.left(blank),
                                         QLatin1String(kShortDateFormat));
    if (!date.isValid())
        return {};
    if (blank < 0)
        return QDateTime(date, QTime(0, 0));
    const QString timeText = trimmed.mid(blank + 1).trimmed();
    QTime time = QTime::fromString(timeText, QLatin1String(kLongTimeFormat));
    // Example: "9:05:30" matches the long form; "9:05" does not, and matches the short form.
    if (!time.isValid())
        time = QTime::fromString(timeText, QLatin1String(kShortTimeFormat));
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

} // namespace platform
