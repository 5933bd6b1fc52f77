#include "TextEncoding.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextEncoding, CyrillicRoundTripsThroughCp1251)
{
    const QString text = QString::fromUtf8("Оперативные журналы ЁёЯя №");
    const QByteArray bytes = ToCp1251(text);
    ASSERT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xCE); // О
    EXPECT_EQ(FromCp1251(bytes), text);
}

TEST(TextEncoding, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(ToCp1251(QString::fromUtf8("a\u4e2db")), QByteArray("a?b"));
    EXPECT_EQ(Cp1251Code(QChar(0x4e2d)), -1);
    EXPECT_EQ(Cp1251Code(QChar(u'ё')), 0xB8);
}

// UTF-8 straight into the code page and back: every code that stands for a
// character (0x98 stands for none),
// texts long enough for the eight-byte steps, and the forms that have no code.
TEST(TextEncoding, Utf8AndTheCodePageConvertWithoutAWideText)
{
    QString every;
    for (int code = 1; code < 256; ++code)
        if (code != 0x98)
            every += FromCp1251(QByteArray(1, char(code)));
    const QString texts[] = {every, "", "plain ascii, longer than eight bytes",
                             "Оборудование 1.2`Насос №3` ёЁ €‰", "ab\u00a0cdefgh\u2116ijklmnop"};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray utf8 = text.toUtf8();
        QByteArray narrow(utf8.size(), '\0');
        const qsizetype size = Utf8ToCp1251(utf8.constData(), utf8.size(), narrow.data());
        ASSERT_EQ(size, text.size());
        narrow.truncate(size);
        EXPECT_EQ(narrow, ToCp1251(text));
        QByteArray back(3 * narrow.size(), '\0');
        back.truncate(Cp1251ToUtf8(narrow.constData(), narrow.size(), back.data()));
        EXPECT_EQ(back, utf8);
    }
    const QByteArray noCode[] = {
        "abcdefgh\xe4\xb8\xad",  // a character outside the code page
        "\xf0\x9f\x98\x80",      // four-byte form
        "\xc3",                  // cut short
        "\xc0\xaf",              // overlong
        "\xed\xa0\x80",          // surrogate
        "abcdefghijklmnop\xff",  // not UTF-8 at all
    };
    for (const QByteArray& bytes : noCode) {
        char out[32];
        EXPECT_EQ(Utf8ToCp1251(bytes.constData(), bytes.size(), out), -1) << bytes.toHex().data();
    }
}
