#pragma once
// Single-byte code page 1251, used wherever text is hashed, stored or streamed
// as bytes (password digests, snapshots, component streams).

#include <QByteArray>
#include <QString>

namespace platform
{

// Characters that code page 1251 lacks become '?'.
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
QString FromCp1251(const char* bytes, qsizetype size);
// Writes the code page 1251 bytes of UTF-8 text to out (at most size bytes);
// returns how many, or -1 when the text is no valid UTF-8 or some character
// has no code.
qsizetype Utf8ToCp1251(const char* text, qsizetype size, char* out);
// Writes the UTF-8 form of code page 1251 bytes to out (room for three
// bytes a code); returns how many bytes.
qsizetype Cp1251ToUtf8(const char* bytes, qsizetype size, char* out);
// Writes text.size() code page 1251 bytes to out; false (out partly written)
// when some character has no code.
bool EncodeCp1251(QStringView text, char* out);

// The code page 1251 code of one character, or -1 when it has none.
int Cp1251Code(QChar c);

} // namespace platform
