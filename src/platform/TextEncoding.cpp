/*
 * Converts between code page 1251 bytes and Unicode, as QString, UTF-16 views and UTF-8. The high
 * half of the code page is kHighHalf, and the low half maps to itself. reverseTable turns
 * kHighHalf around into a byte for every UTF-16 unit; it is built once on first use and read by
 * every encoder, while each decoder builds its own small table from kHighHalf at its first call.
 * The encoders differ on a character without a code: ToCp1251 writes '?', Cp1251Code gives -1, and
 * EncodeCp1251 and Utf8ToCp1251 stop and report failure.
 */
#include "TextEncoding.h"

#include <array>
#include <cstring>
#include <memory>

namespace platform
{

namespace
{

// Unicode code points of the bytes 0x80 to 0xFF; 0xFFFD marks the one unused byte.
constexpr char16_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Code page 1251 byte of every UTF-16 code unit; 0 marks "none" (the NUL
// character is handled apart).
const std::array<unsigned char, 65536>& reverseTable()
{
    // Built once on first call, with the thread-safe start of any function-local static; the 64
    // KiB array lives on the heap, not in the lambda's stack frame.
    static const auto table = [] {
        auto t = std::make_unique<std::array<unsigned char, 65536>>();
        t->fill(0);
        // Starting at 1 leaves entry 0 at 0, the "none" mark, which is why every caller handles
        // NUL apart.
        for (int i = 1; i < 0x80; ++i)
            (*t)[size_t(i)] = static_cast<unsigned char>(i);
        for (int i = 0; i < 128; ++i)
            if (kHighHalf[i] != 0xFFFD)
                (*t)[kHighHalf[i]] = static_cast<unsigned char>(0x80 + i);
        return t;
    }();
    return *table;
}

} // namespace

int Cp1251Code(QChar c)
{
    const char16_t u = c.unicode();
    if (u == 0)
        return 0;
    const unsigned char b = reverseTable()[u];
    return b == 0 ? -1 : int(b);
}

QByteArray ToCp1251(const QString& text)
{
    const auto& table = reverseTable();
    // One byte per UTF-16 unit, so the output is exactly text.size() bytes.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const unsigned char b = table[u];
        *p++ = u == 0 ? '\0' : b == 0 ? '?' : char(b);
    }
    return out;
}

QString FromCp1251(const QByteArray& bytes)
{
    return FromCp1251(bytes.constData(), bytes.size());
}

QString FromCp1251(const char* bytes, qsizetype size)
{
    static const auto table = [] {
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 0x80; ++i)
            t[size_t(i)] = char16_t(i);
        for (int i = 0; i < 0x80; ++i)
            t[size_t(0x80 + i)] = kHighHalf[i];
        return t;
    }();
    if (!bytes)
        return QString(); // null stays null, as Latin-1 widening keeps it
    QString out(size, Qt::Uninitialized);
    QChar* p = out.data();
    for (qsizetype i = 0; i < size; ++i)
        p[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return out;
}

qsizetype Cp1251ToUtf8(const char* bytes, qsizetype size, char* out)
{
    // Each code's UTF-8 form: its length, then up to three bytes.
    static const auto table = [] {
        // Entry 0 of each form holds its length, 1 to 3, and the rest holds the UTF-8 bytes,
        // padded with zeros.
        std::array<std::array<char, 4>, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const char16_t c = i < 0x80 ? char16_t(i) : kHighHalf[i - 0x80];
            auto& form = t[size_t(i)];
            if (c < 0x80) {
                form = {1, char(c)};
            } else if (c < 0x800) {
                form = {2, char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
            } else {
                // Code point 0x2014, for example, gives length 3 and the bytes E2, 80, 94.
                form = {3, char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)),
                        char(0x80 | (c & 0x3F))};
            }
        }
        return t;
    }();
    char* p = out;
    for (qsizetype i = 0; i < size; ++i) {
        const auto& form = table[static_cast<unsigned char>(bytes[i])];
        // Three bytes are always copied and only form[0] of them kept, so out needs room for three
        // bytes at the last code; the next code overwrites the spare ones.
        std::memcpy(p, form.data() + 1, 3);
        p += form[0];
    }
    return p - out;
}

qsizetype Utf8ToCp1251(const char* text, qsizetype size, char* out)
{
    // Code of every two-byte form, by the low bits of its lead byte and of
    // its second byte: Cyrillic takes one look-up a letter.
    static const auto twoByteCodes = [] {
        std::array<unsigned char, 32 * 64> t{};
        const auto& reverse = reverseTable();
        for (size_t lead = 2; lead < 32; ++lead)
            for (size_t low = 0; low < 64; ++low)
                t[lead * 64 + low] = reverse[lead << 6 | low];
        return t;
    }();
    const auto& table = reverseTable();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + size;
    char* start = out;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            // Plain ASCII eight bytes at a time.
            quint64 word;
            // A word with no high bit set in any byte is eight ASCII bytes and is copied whole;
            // memcpy reads it with no alignment needs.
            while (end - p >= 8 &&
                   (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) {
                std::memcpy(out, p, 8);
                p += 8;
                out += 8;
            }
            // After the word loop one ASCII byte goes singly; a non-ASCII byte is left for the
            // next pass of the outer loop.
            if (p < end && *p < 0x80)
                *out++ = char(*p++);
            continue;
        }
        // Two- and three-byte forms cover every character with a code;
        // anything else (longer forms, bad bytes, surrogates) has none here.
        unsigned char code;
        // Leads C0 and C1 could only encode code points below 0x80, so they count as bad bytes.
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            // U+0414 arrives as D0 94: D0 & 0x1F is 16 and 94 & 0x3F is 20, giving index 16*64+20
            // = 1044, which holds reverse[0x414].
            code = twoByteCodes[size_t(b & 0x1F) * 64 + (p[1] & 0x3F)];
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
                   (p[2] & 0xC0) == 0x80) {
            const char32_t c =
                char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            // Overlong three-byte forms and UTF-16 surrogate halves have no character, so the
            // whole text fails.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                return -1;
            code = table[c];
            p += 3;
        } else {
            // Four-byte leads, stray continuation bytes and forms cut off at the end fail the
            // whole text.
            return -1;
        }
        // 0 from the tables means the character is valid but has no code page 1251 byte.
        if (code == 0)
            return -1;
        *out++ = char(code);
    }
    // The output is never longer than the input, since each code consumes one, two or three input
    // bytes.
    return out - start;
}

bool EncodeCp1251(QStringView text, char* out)
{
    const auto& table = reverseTable();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII, NUL included, maps to itself without the table.
        if (u < 0x80) {
            *out++ = char(u);
            continue;
        }
        const unsigned char b = table[u];
        // On failure out keeps the bytes already written for the earlier characters.
        if (b == 0)
            return false;
        *out++ = char(b);
    }
    return true;
}

} // namespace platform
