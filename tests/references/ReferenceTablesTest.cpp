// Reference rows edited by code: codes that records use, duplicate codes,
// tables that hold a code twice, rows changed or removed by another
// workstation, values with apostrophes, empty and too long.

#include "ReferenceTables.h"
#include "DataModuleFixture.h"
#include "MagCommon.h"
#include "MessageRecorder.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace references;

// Fixture for the reference-row tests: one reference, STATES, holding codes 1 to 7, linked from
// three fields of OPER` and used by five records, so each test starts from the same counts of use.
class ReferenceTables : public DataModuleTest
{
protected:
    // The base setup runs first, since every helper below works through its dm, server and exec.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // STATE, an integer and a text column of the extension table link to
        // STATES; another journal's STATE links to a reference whose name
        // begins with STATES.
        addJournal("OPER`", "Оперативный", "EXT_OPER", {"KIND integer", "NOTE varchar(10)"});
        // OPER`SUB` lies under OPER` by its path and links nothing itself; record 2 is filed
        // there, and the counting test expects its use of code 2 to count through OPER`'s links.
        addJournal("OPER`SUB`", "Подчинённый");
        addJournal("OTHER`", "Другой", "EXT_OTHER");
        for (const char* field : {"STATE", "KIND", "NOTE"})
            addConform("OPER`", field, "Поле", "STATES (Состояния)");
        // STATESX begins with the letters STATES but is another reference, so record 5, whose
        // STATE is 5, must not count as a use of code 5 in STATES.
        addConform("OTHER`", "STATE", "Состояние", "STATESX (Другие)");
        exec(database::ReferenceTableStatement("STATES"));
        exec("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('Состояния', 'STATES')");
        // Codes 6 and 7 are used by no record; the tests change, remove or duplicate them while 1
        // to 4 stay in use.
        exec("INSERT INTO STATES (aCode, aValue) VALUES (1, 'Открыта'), (2, 'Закрыта'), "
             "(3, 'Вид'), (4, 'Текст'), (5, 'Чужая'), (6, 'Свободная'), (7, 'Лишняя')");
        // Records 1 and 2 hold STATE 2, records 3 and 4 hold STATE 1, and record 5, under OTHER`,
        // holds STATE 5.
        exec("INSERT INTO CORETABLE (RECID, FULLPATH, STATE) VALUES (1, 'OPER`', 2), "
             "(2, 'OPER`SUB`', 2), (3, 'OPER`', 1), (4, 'OPER`', 1), (5, 'OTHER`', 5)");
        // Record 2 holds code 2 in both STATE and KIND yet counts once; record 4 holds code 4 only
        // as the text '4' in NOTE.
        exec("INSERT INTO EXT_OPER (RECID, KIND, NOTE) VALUES (2, 2, NULL), (3, 3, NULL), "
             "(4, NULL, '4')");
        // Run once every table and row exists; the test that adds duplicate rows runs it again
        // after its insert.
        catalogue::CreateRefList(*dm);
    }
    // Reads STATES straight from the server as sorted "code=value" texts, e.g. "2=Закрыта", with a
    // null value shown as NULL and each value trimmed, so snapshots taken before and after a
    // refused change compare as lists.
    QStringList stored()
    {
        QStringList rows;
        // Ordering by value as well as by code keeps two rows with the same code in a fixed order.
        QSqlQuery q = server->execute("SELECT aCode, aValue FROM STATES ORDER BY aCode, aValue");
        while (q.next())
            rows << q.value(0).toString() + "=" +
                        (q.value(1).isNull() ? "NULL" : q.value(1).toString().trimmed());
        return rows;
    }
    // The STATES dataset that the edit tests append to, edit, post and cancel through.
    platform::DataSet& rows() { return ReferenceRows(*dm, "STATES"); }
    // What the call raised, empty when it raised nothing.
    template <class F> QString refusal(F&& call)
    {
        try {
            call();
        } catch (const platform::Error& e) {
            return e.text();
        }
        return {};
    }
};

// Each case is a code and the number of distinct records that use it in a field linked to STATES.
TEST_P(ReferenceTables, RecordsUsingACodeAreCountedOnceUnderTheJournalsThatLinkIt)
{
    const struct {
        int code;
        qint64 records;
    } cases[] = {
        {1, 2}, // STATE of records 3 and 4
        {2, 2}, // STATE of 1; STATE and KIND of 2, below the journal
        {3, 1}, // KIND of the extension table
        {4, 1}, // NOTE holds the code as text
        {5, 0}, // used only where another reference is linked
        {7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RecordsUsingCode(*dm, "STATES", c.code), c.records);
    }
}

// A code in use is refused both by removal and by a change of code posted from the dataset, while
// its value and any unused code stay editable.
TEST_P(ReferenceTables, ACodeInUseIsNeitherRemovedNorChanged)
{
    const QStringList before = stored();
    MessageRecorder messages;
    EXPECT_EQ(refusal([&] { RemoveReferenceRow(*dm, "STATES", 2); }),
              "Код 2 справочника STATES используется в 2 записях журналов: удалить его нельзя.");
    EXPECT_EQ(refusal([&] { RemoveReferenceRow(*dm, "STATES", 3); }),
              "Код 3 справочника STATES используется в 1 записи журналов: удалить его нельзя.");
    ASSERT_TRUE(rows().locate("ACODE", 4));
    rows().edit();
    rows().fieldByName("ACODE")->setValue(40);
    // The change of code 4 to 40 is refused when posted, not when the field is set.
    EXPECT_EQ(refusal([&] { rows().post(); }),
              "Код 4 справочника STATES используется в 1 записи журналов: изменить его нельзя.");
    // The refused post leaves the row in Edit, so the caller has to cancel it; the snapshot then
    // shows nothing was written.
    EXPECT_EQ(rows().state(), platform::DataSetState::Edit);
    rows().cancel();
    EXPECT_EQ(stored(), before);

    // Its value can change; an unused code can be changed and removed.
    SetReferenceValue(*dm, "STATES", 2, "Закрыта полностью");
    ASSERT_TRUE(rows().locate("ACODE", 6));
    rows().edit();
    rows().fieldByName("ACODE")->setValue(60);
    rows().post();
    EXPECT_TRUE(RemoveReferenceRow(*dm, "STATES", 7));
    // 7 is removed, 6 is now 60, 2 has its new value, and the rest are untouched.
    EXPECT_EQ(stored(), QStringList({"1=Открыта", "2=Закрыта полностью", "3=Вид", "4=Текст",
                                     "5=Чужая", "60=Свободная"}));
}

// With a window given, removal asks first; a Cancel answer returns false and keeps the row.
TEST_P(ReferenceTables, RemovingARowAsksOverItsWindow)
{
    QWidget window;
    MessageRecorder messages;
    messages.answer(platform::MsgAnswer::Cancel);
    EXPECT_FALSE(RemoveReferenceRow(*dm, "STATES", 6, &window));
    ASSERT_EQ(messages.messages().size(), 1);
    const platform::Message& question = messages.messages().front();
    EXPECT_EQ(question.caption, "Удаление");
    EXPECT_EQ(question.text, "Удалить из справочника STATES строку с кодом 6 («Свободная»)?");
    EXPECT_EQ(question.icon, platform::MsgIcon::Question);
    EXPECT_EQ(question.buttons, platform::MsgButtons::OkCancel);
    EXPECT_EQ(question.parent, &window);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STATES WHERE aCode=6"), 1);

    // The second call with the same window removes the row from the table and from the dataset the
    // tests read.
    EXPECT_TRUE(RemoveReferenceRow(*dm, "STATES", 6, &window));
    EXPECT_EQ(count("SELECT COUNT(*) FROM STATES WHERE aCode=6"), 0);
    EXPECT_FALSE(rows().locate("ACODE", 6));
    // Removing a code that is no longer there raises an error rather than returning false.
    EXPECT_EQ(refusal([&] { RemoveReferenceRow(*dm, "STATES", 6); }),
              "В справочнике STATES нет строки с кодом 6");
}

// A posted row whose code is taken or missing is refused, stays in Insert with the typed value,
// and nothing reaches the table.
TEST_P(ReferenceTables, DuplicateAndMissingCodesAreRefusedAndTheRowKept)
{
    const QStringList before = stored();
    const struct {
        const char* name;
        QVariant code;
        const char* refusal;
    } cases[] = {
        {"a code another row holds", 6,
         "Код 6 уже есть в справочнике STATES: коды строк справочника не должны повторяться."},
        {"no code", QVariant(),
         "В справочнике STATES у строки не указан код. Укажите код или отмените строку."},
    };
    // Each case appends a row, types a value and a code, posts, and cancels the refused row so the
    // next case starts without a pending row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows().append();
        rows().fieldByName("AVALUE")->setValue("Новая");
        rows().fieldByName("ACODE")->setValue(c.code);
        EXPECT_EQ(refusal([&] { rows().post(); }), QString::fromUtf8(c.refusal));
        EXPECT_EQ(rows().state(), platform::DataSetState::Insert);
        EXPECT_EQ(rows().fieldByName("AVALUE")->asString(), "Новая");
        rows().cancel();
    }
    // Changing a code to one that is taken.
    ASSERT_TRUE(rows().locate("ACODE", 7));
    rows().edit();
    rows().fieldByName("ACODE")->setValue(6);
    EXPECT_EQ(refusal([&] { rows().post(); }),
              "Код 6 уже есть в справочнике STATES: коды строк справочника не должны повторяться.");
    rows().cancel();
    EXPECT_EQ(stored(), before);
}

// A code held in two rows can be neither changed nor removed, while a code held once beside them
// updates only its own row.
TEST_P(ReferenceTables, AnUpdateChangesOneRowAndACodeHeldTwiceIsLeftAlone)
{
    // A table from before codes were unique.
    exec("INSERT INTO STATES (aCode, aValue) VALUES (8, 'Дубль'), (8, 'Дубль'), (9, 'Дубль')");
    catalogue::CreateRefList(*dm);
    const QString shared = "Код 8 записан в справочнике STATES в 2 строках: строку с этим кодом "
                           "нельзя ни изменить, ни удалить, пока код не останется в одной строке.";
    MessageRecorder messages;
    // Code 8 is in two rows, and the text states that count, 2.
    EXPECT_EQ(refusal([&] { SetReferenceValue(*dm, "STATES", 8, "Один"); }), shared);
    EXPECT_EQ(refusal([&] { RemoveReferenceRow(*dm, "STATES", 8); }), shared);

    // The expected list is the snapshot with only "9=Дубль" swapped, so both "8=Дубль" rows must
    // stay as they were.
    QStringList expected = stored();
    SetReferenceValue(*dm, "STATES", 9, "Один");
    expected.replace(expected.indexOf("9=Дубль"), "9=Один");
    EXPECT_EQ(stored(), expected);
}

// The exec calls below change STATES after the fixture's rows were loaded; a change or removal
// based on the old row is refused instead of writing over the other edit.
TEST_P(ReferenceTables, RowsChangedOrRemovedByAnotherWorkstationAreNotWrittenOver)
{
    // The other workstation writes on its own connection after this one read.
    exec("UPDATE STATES SET aValue='Чужая правка' WHERE aCode=6");
    exec("DELETE FROM STATES WHERE aCode=7");
    MessageRecorder messages;
    // Code 6 now holds a value this side did not read, so the update and the removal are both
    // refused with the same text.
    EXPECT_EQ(refusal([&] { SetReferenceValue(*dm, "STATES", 6, "Моя правка"); }),
              "Строку с кодом 6 справочника STATES изменили на другом рабочем месте. Обновите "
              "справочник и повторите.");
    EXPECT_EQ(refusal([&] { RemoveReferenceRow(*dm, "STATES", 6); }),
              "Строку с кодом 6 справочника STATES изменили на другом рабочем месте. Обновите "
              "справочник и повторите.");
    // Code 7 was loaded here but is gone from the table, which gives a different text from the one
    // for a code that never existed.
    const QString gone = "В справочнике STATES больше нет строки с кодом 7: её удалили на другом "
                         "рабочем месте. Обновите справочник.";
    EXPECT_EQ(refusal([&] { SetReferenceValue(*dm, "STATES", 7, "Моя правка"); }), gone);
    EXPECT_EQ(refusal([&] { RemoveReferenceRow(*dm, "STATES", 7); }), gone);
    // The other workstation's value stays, and the refused update does not recreate code 7.
    EXPECT_EQ(scalar("SELECT aValue FROM STATES WHERE aCode=6").toString().trimmed(),
              "Чужая правка");
    EXPECT_EQ(count("SELECT COUNT(*) FROM STATES WHERE aCode=7"), 0);
}

// Codes 10 and 11 were never in STATES and SetReferenceValue adds them, unlike code 7 above, which
// was loaded and then deleted.
TEST_P(ReferenceTables, ValuesWithApostrophesEmptyAndTooLong)
{
    // Single and doubled apostrophes are stored exactly as given, so the value reads back
    // unchanged.
    SetReferenceValue(*dm, "STATES", 10, "О'Нил ''проверил''");
    SetReferenceValue(*dm, "STATES", 11, "");
    EXPECT_EQ(scalar("SELECT aValue FROM STATES WHERE aCode=10").toString().trimmed(),
              "О'Нил ''проверил''");
    // An empty value is stored as NULL, not as an empty string.
    EXPECT_TRUE(scalar("SELECT aValue FROM STATES WHERE aCode=11").isNull());
    const QStringList before = stored();
    // 51 characters exceed AVALUE's 50, and the text names both numbers.
    EXPECT_EQ(refusal([&] { SetReferenceValue(*dm, "STATES", 12, QString(51, u'я')); }),
              "Текст длиннее поля «AVALUE»: 51 символов, допустимо не более 50");
    // After the refusal the dataset is back in Browse with no row pending, and the table is as it
    // was.
    EXPECT_EQ(rows().state(), platform::DataSetState::Browse);
    EXPECT_EQ(stored(), before);
    EXPECT_THROW(ReferenceRows(*dm, "NOSUCH"), platform::Error);
}

// Each TEST_P above runs once for each backend this macro instantiates.
INSTANTIATE_BACKENDS(ReferenceTables);
