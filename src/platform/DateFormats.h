#pragma once
// The program's fixed date and time formats: those of a Russian workstation,
// used on screen, in remembered settings and in signed texts whatever the
// machine's locale, so that every workstation writes and reads the same
// texts.

#include <QDateTime>
#include <QString>

namespace platform
{

inline constexpr char kShortDateFormat[] = "dd.MM.yyyy";
inline constexpr char kShortTimeFormat[] = "H:mm";
inline constexpr char kLongTimeFormat[] = "H:mm:ss";

// "dd.MM.yyyy H:mm": how the record dataset shows date-times.
QString ShortDateTimeFormat();

// A date-time as the workstation writes it: "dd.MM.yyyy H:mm:ss", only the
// date when the time is exactly midnight; empty for an invalid value.
QString DateTimeText(const QDateTime& value);

// Reads what DateTimeText writes (also "dd.MM.yyyy H:mm" and
// "dd.MM.yyyy HH:mm:ss"); an invalid value for any other text, a date that
// does not exist or an incomplete one included.
QDateTime DateTimeFromWorkstationText(const QString& text);

} // namespace platform
