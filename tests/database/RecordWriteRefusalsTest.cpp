// Saves that must not happen: columns the program owns, journals the user may
// not write, values that do not fit; through logdeskctl and the data module.

#include "CtlRunner.h"
#include "DataModuleFixture.h"
#include "SHA.h"
#include "TextEncoding.h"

#include <QFile>

// The columns the program owns are never taken from a user's values, and a
// user writes only where his rights allow, whatever makes the save.
class RecordWriteRefusals : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        addJournal("J`", "Журнал", "EXT_J", {"N integer"});
        addJournal("R`", "Только чтение");
        storeRecordForm("J`");
        // Permissions give J` read, write, create and delete, but R` only read.
        exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES ('J`', 'ALL', "
             "'ALL=r,w,c,d')");
        exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES ('R`', 'ALL', "
             "'ALL=r')");
        // The stored hash is SHA-1 over the cp1251 bytes of "pw", matching the password that
        // addRecord passes for user 5.
        exec("INSERT INTO PERSONS (UID, FIO, PWDHASH) VALUES (5, 'Оператор', ?)",
             {signature::Sha1Hex(platform::ToCp1251("pw"))});
        other = createRecord("J`", {{"COMMENT", "чужая запись"}});
        readOnly = createRecord("R`", {{"COMMENT", "только чтение"}});
    }
    CtlResult addRecord(const QStringList& values)
    {
        // Runs add-record on J` as user 5, placing the caller's FIELD=value arguments before the
        // account options.
        return Ctl(*db)(QStringList{"add-record", "J`"} + values +
                        QStringList{"--user", "5", "--password", "pw"});
    }
    int other = 0;
    int readOnly = 0;
};

TEST_P(RecordWriteRefusals, SystemColumnsFromTheCommandLineAreRefused)
{
    const qint64 history = count("SELECT COUNT(*) FROM HISTORY");
    // Each value names a column the program fills: an existing or a new RECID, another journal's
    // FULLPATH, or DATECREATE.
    for (const QString& value :
         {QString("RECID=%1").arg(other), QString("RECID=999"), QString("FULLPATH=R`"),
          QString("DATECREATE=2020-01-01T08:00:00")}) {
        SCOPED_TRACE(value.toStdString());
        const CtlResult run = addRecord({"COMMENT=x", value});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.err.contains("заполняет программа")) << run.err.toStdString();
    }
    // Nothing changed: two records, the one extension row of the J` record, and the same history
    // count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EXT_J"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY"), history);
    EXPECT_EQ(scalar("SELECT FULLPATH FROM CORETABLE WHERE RECID=?", {other}).toString(), "J`");
    EXPECT_EQ(addRecord({"COMMENT=x"}).exitCode, 0);
    // A count of 0 is refused with exit code 2, like the file errors below.
    EXPECT_EQ(addRecord({"COMMENT=x", "--count", "0"}).exitCode, 2);
}

TEST_P(RecordWriteRefusals, ValuesComeFromFilesAndMustBeUtf8)
{
    QTemporaryDir dir;
    const QString text = QString::fromUtf8("Длинный текст 'с кавычками'\nи второй строкой");
    QFile good(dir.filePath("comment.txt"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(text.toUtf8());
    good.close();
    QFile bad(dir.filePath("latin1.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A lone 0xE9 byte is not valid UTF-8.
    bad.write("caf\xe9");
    bad.close();

    const CtlResult stored = addRecord({"COMMENT=@" + good.fileName()});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    // The output's text from its third space-separated field on, trimmed, is read as the new
    // RECID.
    const int recId = stored.out.section(' ', 2).trimmed().toInt();
    EXPECT_EQ(scalar("SELECT COMMENT FROM CORETABLE WHERE RECID=?", {recId}).toString(), text);
    // A doubled @ is stored as a literal leading @ instead of naming a file.
    const CtlResult at = addRecord({"COMMENT=@@home"});
    ASSERT_EQ(at.exitCode, 0);
    EXPECT_EQ(scalar("SELECT COMMENT FROM CORETABLE WHERE RECID=?",
                     {at.out.section(' ', 2).trimmed().toInt()})
                  .toString(),
              "@home");
    const qint64 records = count("SELECT COUNT(*) FROM CORETABLE");
    EXPECT_EQ(addRecord({"COMMENT=@" + bad.fileName()}).exitCode, 2);
    EXPECT_EQ(addRecord({"COMMENT=@" + dir.filePath("missing.txt")}).exitCode, 2);
    // Neither refused file left a record.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), records);
}

TEST_P(RecordWriteRefusals, DataModuleRefusesAWriteWithoutTheRight)
{
    using Right = database::TDM::RecordRight;
    // An empty string allows the write; any other text refuses it. Only R` is refused here, with a
    // message per right.
    dm->RightRefusal = [](const QString& path, Right right) {
        if (path != "R`")
            return QString();
        return QString(right == Right::Create  ? "нельзя создать"
                       : right == Right::Write ? "нельзя изменить"
                                               : "нельзя удалить");
    };
    openJournal("R`");
    ASSERT_TRUE(dm->GRQuery->locate("RECID", readOnly));
    dm->GRQuery->edit();
    dm->GRQuery->fieldByName("COMMENT")->setValue("изменено");
    EXPECT_THROW(dm->UsrModify(), platform::Error);
    EXPECT_EQ(scalar("SELECT COMMENT FROM CORETABLE WHERE RECID=?", {readOnly}).toString(),
              "только чтение");
    EXPECT_EQ(dm->GRQuery->fieldByName("COMMENT")->asString(), "изменено") << "typing kept";
    // The typed edit is cancelled before the delete is tried.
    dm->GRQuery->cancel();
    EXPECT_THROW(dm->UsrDelete(), platform::Error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE WHERE RECID=?", {readOnly}), 1);
    EXPECT_THROW(createRecord("R`", {{"COMMENT", "новая"}}), platform::Error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE WHERE FULLPATH='R`'"), 1);
    EXPECT_GT(createRecord("J`", {{"COMMENT", "можно"}}), 0);
}

// A value that does not fit its column is refused alike on every server kind,
// before anything is written.
TEST_P(RecordWriteRefusals, ValuesThatDoNotFitAreRefusedNotChanged)
{
    addJournal("V`", "Значения", "EXT_V", {"NAME varchar(20)", "RATE float", "QTY integer"});
    const qint64 records = count("SELECT COUNT(*) FROM CORETABLE");
    struct Case {
        const char* field;
        QVariant value;
        const char* message;
    };
    // NAME's limit is 20, so 21 characters fail. NaN and infinity fail for the float. 4294967297
    // is 2^32 + 1, outside the integer column's range.
    const std::vector<Case> cases = {
        {"NAME", QString(21, QChar(u'ж')),
         "Текст длиннее поля «NAME»: 21 символов, допустимо не более 20"},
        {"RATE", std::numeric_limits<double>::quiet_NaN(), "— не число"},
        {"RATE", std::numeric_limits<double>::infinity(), "— не число"},
        {"QTY", QVariant(4294967297LL), "— число вне допустимых пределов поля"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            createRecord("V`", {{c.field, c.value}});
            ADD_FAILURE() << "stored";
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
        }
        // The form is cancelled after each refusal so the next createRecord starts clean.
        dm->GRQuery->cancel();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), records);
    // Exactly 20 characters fit and are stored unchanged.
    const int stored = createRecord("V`", {{"NAME", QString(20, QChar(u'ж'))}, {"RATE", 2.5}});
    EXPECT_EQ(scalar("SELECT NAME FROM EXT_V WHERE RECID=?", {stored}).toString(),
              QString(20, QChar(u'ж')));
}

INSTANTIATE_BACKENDS(RecordWriteRefusals);
