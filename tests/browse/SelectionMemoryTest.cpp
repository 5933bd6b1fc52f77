/*
 * Tests how SelectionMemory keeps a selection form's answers in the settings store. Texts are
 * scrambled with a key before they are stored and unscrambled when read. Date-times come back as
 * text to the second. A form with nothing stored takes the answers written last. RestoreRange and
 * RestoreMarks are then checked on their own: range texts apply begin first, then end, and marks
 * copy only as far as the shorter list goes.
 */
#include "SelectionMemory.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

using namespace browse;

TEST(SelectionMemory, TextsAreStoredScrambledAndComeBack)
{
    // Each of these must come back unchanged: an empty text, digits, a date text, and Cyrillic
    // with quotes. Only the non-empty ones must differ once scrambled.
    for (const QString& text :
         {QString(), QString("1011"), QString("31.12.2026 23:59:59"), QString("Кириллица'\"")}) {
        const QString scrambled = ScrambleText(text, "key");
        EXPECT_TRUE(text.isEmpty() || scrambled != text);
        EXPECT_EQ(UnscrambleText(scrambled, "key"), text);
    }
    // Text that is not hex does not unscramble and gives an empty string, not partial output.
    EXPECT_EQ(UnscrambleText("not hex!", "key"), QString());

    SelectionMemory memory;
    SelectionAnswers a;
    a.dateMode = 2;
    a.checkedItems = "101";
    a.begin = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
    a.end = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    memory.write("OPER", a);
    // The form's section is read directly: the date mode is stored as a plain number, while the
    // marks and the end date are not stored as their own text.
    const platform::SettingsStore store("SelectForm\\OPER");
    EXPECT_EQ(store.value("rgDateSel.ItemIndex").toInt(), 2);
    EXPECT_NE(store.value("CheckedItems").toString(), "101");
    EXPECT_NE(store.value("endDateTime").toString(), "31.12.2026 23:59:59");

    // A fresh SelectionMemory is used, so the values must come from the store and not from the
    // object that wrote them.
    const RestoredAnswers r = SelectionMemory().read("OPER");
    EXPECT_EQ(r.dateMode, 2);
    EXPECT_EQ(r.checkedItems, "101");
    // The hour is written without a leading zero, so 8:00 gives "8:00:00".
    EXPECT_EQ(r.beginText, "01.12.2026 8:00:00");
    // Remembered to the second.
    EXPECT_EQ(r.endText, "31.12.2026 23:59:59");
}

TEST(SelectionMemory, AbsentValuesComeFromThisRunsLastWrite)
{
    SelectionMemory memory;
    // A form never written has neither a mode nor a begin text here.
    EXPECT_FALSE(memory.read("NEW").dateMode.has_value());
    EXPECT_FALSE(memory.read("NEW").beginText.has_value());

    SelectionAnswers a;
    a.dateMode = 3;
    a.checkedItems = "01";
    a.begin = QDateTime(QDate(2026, 1, 2), QTime(0, 0));
    a.end = QDateTime(QDate(2026, 1, 3), QTime(7, 5, 9));
    // Writing DEFECT supplies the answers that NEW, which has nothing of its own, reads back.
    memory.write("DEFECT", a);
    const RestoredAnswers r = memory.read("NEW");
    EXPECT_EQ(r.dateMode, 3);
    EXPECT_EQ(r.checkedItems, "01");
    EXPECT_EQ(r.beginText, "02.01.2026"); // midnight: the date alone
    // Minutes and seconds are padded to two digits, but the hour is not.
    EXPECT_EQ(r.endText, "03.01.2026 7:05:09");
}

TEST(SelectionMemory, RangeTextsRestoreInOrderUntilOneDoesNotRead)
{
    const QDateTime oldBegin(QDate(2020, 1, 1), QTime(1, 0));
    const QDateTime oldEnd(QDate(2020, 1, 2), QTime(1, 0));
    struct Case {
        const char* name;
        std::optional<QString> begin, end;
        QDateTime expectBegin, expectEnd;
    };
    const QDateTime b(QDate(2026, 5, 4), QTime(8, 0));
    const QDateTime e(QDate(2026, 5, 5), QTime(7, 59, 59));
    // "31.02.2026" is not a date, so restoring stops at the begin and a good end is not applied.
    // An absent begin does not stop it, and "14" as the end leaves only the end unchanged.
    const Case cases[] = {
        {"both good", QString("04.05.2026 8:00:00"), QString("05.05.2026 7:59:59"), b, e},
        {"bad begin leaves both", QString("31.02.2026"), QString("05.05.2026 7:59:59"), oldBegin,
         oldEnd},
        {"bad end leaves the end", QString("04.05.2026 8:00:00"), QString("14"), b, oldEnd},
        {"absent begin", std::nullopt, QString("05.05.2026 7:59:59"), oldBegin, e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoredAnswers r;
        r.beginText = c.begin;
        r.endText = c.end;
        // Both start at the old values, so each case shows which of the two were replaced.
        QDateTime begin = oldBegin, end = oldEnd;
        RestoreRange(r, begin, end);
        EXPECT_EQ(begin, c.expectBegin);
        EXPECT_EQ(end, c.expectEnd);
    }
}

TEST(SelectionMemory, MarksRestoreForAsManyItemsAsBothHave)
{
    QList<bool> marks{true, true, true, true};
    // Two marks over four items set the first two items; the last two keep their true.
    RestoreMarks("01", marks);
    EXPECT_EQ(marks, QList<bool>({false, true, true, true}));
    QList<bool> two{false, false};
    // Four marks over two items: the extra marks are ignored.
    RestoreMarks("1111", two);
    EXPECT_EQ(two, QList<bool>({true, true}));
}
