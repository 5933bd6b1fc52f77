// The record dialog on a real database: its modes, the button bar, the edit
// lock taken and released whatever happens, a failed save that leaves the
// record as stored, the form found up the journal branch, and two
// workstations racing for one record.

#include "EditRecord.h"
#include "CtlRunner.h"
#include "DataModuleFixture.h"
#include "FormText.h"
#include "MagCommon.h"
#include "MagCtrls.h"
#include "MessageRecorder.h"
#include "RecordCommands.h"
#include "SHA.h"
#include "TDBStream.h"
#include "TextEncoding.h"
#include "UsUnit.h"

#include "DataControls.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace editing;

namespace
{

// Form text for the J` journal, compiled and saved in SetUp. Its editors cover COMMENT and NOTE,
// which comes from the extension table.
const char* const kRecordForm = R"(object F: TUForm
  ClientWidth = 400
  ClientHeight = 120
  object Comment: TDBEdit
    Left = 8
    Top = 8
    Width = 300
    Height = 21
    DataField = 'COMMENT'
  end
  object Note: TDBEdit
    Left = 8
    Top = 40
    Width = 300
    Height = 21
    DataField = 'NOTE'
  end
end
)";

} // namespace

class EditRecordOnDatabase : public DataModuleTest
{
protected:
    // The order matters. Controls are installed, then journals, branch, rights and users are
    // added. The form is stored next, and the journal tree is built last. The record is created
    // under J`S`, which has no form of its own, so its dialog must find J`'s form.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        InstallDataControls();
        addJournal("J`", "Журнал", "EXT_J", {"NOTE varchar(50)"});
        exec("INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION) VALUES "
             "('J`S`', 'Под', 'Журнал`Под`')");
        addJournal("K`", "Без формы");
        for (const char* path : {"J`", "K`"})
            exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES (?, 'ALL', "
                 "'ALL=r,w,c,d')",
                 {QString::fromLatin1(path)});
        addUser(kUser, "Иванов", "secret");
        addUser(8, "Петров", "other");
        // The compiled form is saved to the database under J`.
        database::TDBStream stream(*dm);
        stream.bytes() = CompileFormText(QString::fromUtf8(kRecordForm));
        stream.SaveToDB("J`", " ", 1);

        dm->ConformsTable->open();
        catalogue::BuildJournalTree(*dm, journals);
        context.dm = dm.get();
        context.journals = &journals;
        recId = createRecord("J`S`", {{"COMMENT", "как было"}, {"NOTE", "заметка"}});
    }

    void addUser(int uid, const QString& fio, const QString& password)
    {
        // Passwords are stored as the SHA-1 hex of their cp1251 bytes.
        exec("INSERT INTO PERSONS (UID, FIO, PWDHASH) VALUES (?, ?, ?)",
             {uid, fio, signature::Sha1Hex(platform::ToCp1251(password))});
    }
    // HISTORY rows of KIND 2 are the edit locks; KIND 1 rows are what a save records.
    qint64 locks() { return count("SELECT COUNT(*) FROM HISTORY WHERE KIND=2"); }
    QString storedComment()
    {
        return scalar("SELECT COMMENT FROM CORETABLE WHERE RECID=?", {recId}).toString();
    }
    QPushButton* button(TUForm& dialog, const char* name)
    {
        // Looks the button up by object name; it gives null if there is none.
        return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    catalogue::JournalTree journals;
    FormContext context;
    int recId = 0;
};

TEST_P(EditRecordOnDatabase, ModesDecideCaptionButtonsAndLock)
{
    struct Seen {
        QString caption;
        bool okShown = false;
        bool signShown = false;
        qint64 locks = -1;
    };
    // The callback stands in for showing the dialog. It reads the dialog and counts locks while it
    // is open, then rejects. The read-only flag it sets is cleared again after each run.
    auto open = [&](bool readOnly) {
        Seen seen;
        dm->GRQuery->setReadOnly(readOnly);
        EditRecord(*dm->GRQuery, context, [&](TUForm& dialog) {
            seen.caption = dialog.windowTitle();
            seen.okShown = !button(dialog, "OKButton")->isHidden();
            seen.signShown = !button(dialog, "SignButton")->isHidden();
            seen.locks = locks();
            EXPECT_EQ(dialog.objectName(), "frmEditRec");
            EXPECT_FALSE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
            for (const char* name : {"OKButton", "CancelButton", "SignButton"}) {
                QPushButton* b = button(dialog, name);
                EXPECT_EQ(b->size(), QSize(80, 25)) << name;
                EXPECT_EQ(b->y(), 8) << name;
                EXPECT_FALSE(b->isDefault() || b->autoDefault()) << name;
            }
            EXPECT_EQ(button(dialog, "SignButton")->x(), 4);
            return int(QDialog::Rejected);
        });
        dm->GRQuery->setReadOnly(false);
        return seen;
    };
    const Seen view = open(true);
    EXPECT_EQ(view.caption, "Просмотр записи");
    EXPECT_FALSE(view.okShown);
    EXPECT_TRUE(view.signShown);
    // Viewing takes no lock.
    EXPECT_EQ(view.locks, 0);

    const Seen edit = open(false);
    EXPECT_EQ(edit.caption, "Редактирование записи");
    EXPECT_TRUE(edit.okShown);
    // Editing holds one lock while the dialog is open, and the lock is gone after Cancel.
    EXPECT_EQ(edit.locks, 1);
    EXPECT_EQ(locks(), 0);

    // BeforeInsert prepares a new row, so the dialog creates instead of editing. Nothing is stored
    // yet, so there is nothing to lock.
    dm->OpenUserQuery("J`S`", "EXT_J", {}, true, {}, {});
    dm->BeforeInsert("J`S`");
    const Seen create = open(false);
    EXPECT_EQ(create.caption, "Создание записи");
    EXPECT_EQ(create.locks, 0);
    // The new row stays where "Создать" put it, unsaved.
    EXPECT_EQ(dm->GRQuery->recordCount(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 1);
}

TEST_P(EditRecordOnDatabase, CancelDiscardsAndConfirmStoresOnlyChanges)
{
    const qint64 historyBefore = count("SELECT COUNT(*) FROM HISTORY");
    // A value set and then cancelled is reverted in the dataset and never reaches the database.
    EditRecord(*dm->GRQuery, context, [&](TUForm&) {
        dm->GRQuery->fieldByName("COMMENT")->setValue("передумал");
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(dm->GRQuery->fieldByName("COMMENT")->asString(), "как было");
    EXPECT_EQ(storedComment(), "как было");
    EXPECT_EQ(locks(), 0);

    // "Запись" without a change stores nothing and leaves no lock.
    EditRecord(*dm->GRQuery, context, [&](TUForm& dialog) {
        button(dialog, "OKButton")->click();
        return dialog.result();
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY"), historyBefore);
    EXPECT_EQ(locks(), 0);

    // Only a real change is stored, with exactly one save row in HISTORY.
    EditRecord(*dm->GRQuery, context, [&](TUForm& dialog) {
        auto* editor = dialog.findChild<QLineEdit*>("Comment");
        editor->setText("новое"); // as typed: modified, then the editor is left
        editor->setModified(true);
        emit editor->editingFinished();
        button(dialog, "OKButton")->click();
        return dialog.result();
    });
    EXPECT_EQ(storedComment(), "новое");
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=1"), 1);
    EXPECT_EQ(locks(), 0);
}

TEST_P(EditRecordOnDatabase, EnterDoesNotSaveAndEscCancels)
{
    int result = -1;
    EditRecord(*dm->GRQuery, context, [&](TUForm& dialog) {
        // A zero-delay timer runs once ShowModal's own event loop is running. Return must not
        // close the dialog, because no button is a default. Escape rejects it.
        QTimer::singleShot(0, &dialog, [&] {
            auto* editor = dialog.findChild<QLineEdit*>("Comment");
            editor->setFocus();
            editor->setText("набрано");
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible());
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        result = ShowModal(dialog);
        return result;
    });
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(storedComment(), "как было");
    EXPECT_EQ(dm->GRQuery->fieldByName("COMMENT")->asString(), "как было");
    EXPECT_EQ(locks(), 0);
}

TEST_P(EditRecordOnDatabase, LockedRecordIsRefusedWithTheFirstLockRow)
{
    // Two lock rows: the earlier one belongs to user 8. The message names the first row's user,
    // with the hour printed without a leading zero.
    const QDateTime since(QDate(2026, 12, 1), QTime(9, 5, 7));
    exec("INSERT INTO HISTORY (IDX, RECID, KIND, DATECREATE, UID) VALUES (100, ?, 2, ?, 8)",
         {recId, since});
    exec("INSERT INTO HISTORY (IDX, RECID, KIND, DATECREATE, UID) VALUES (101, ?, 2, ?, ?)",
         {recId, since.addDays(1), kUser});
    MessageRecorder messages;
    bool shown = false;
    EditRecord(*dm->GRQuery, context, [&](TUForm&) {
        shown = true;
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(shown);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].caption, "Ошибка");
    EXPECT_EQ(messages.texts()[0],
              "Запись открыта на редактирование другим пользователем\r\nПользователь: "
              "Петров\r\nДата/время: 01.12.2026 9:05:07\r\n");
    // The refused dialog never opens, and the query stays in Browse. Both foreign lock rows stay
    // in place.
    EXPECT_EQ(dm->GRQuery->state(), platform::DataSetState::Browse);
    EXPECT_EQ(locks(), 2);

    // The lock left by one's own interrupted call refuses too.
    exec("DELETE FROM HISTORY WHERE IDX=100");
    EditRecord(*dm->GRQuery, context, [&](TUForm&) { return int(QDialog::Rejected); });
    EXPECT_TRUE(messages.texts().last().contains("Пользователь: Иванов\r\n"));
}

TEST_P(EditRecordOnDatabase, FailedSaveKeepsTheDialogOpenWithWhatWasTyped)
{
    MessageRecorder messages;
    EditRecord(*dm->GRQuery, context, [&](TUForm& dialog) {
        dm->GRQuery->fieldByName("COMMENT")->setValue("не сохранится");
        // The rename makes the extension write fail. The table is renamed back before the callback
        // returns, so the cancel that follows meets an intact schema.
        exec("ALTER TABLE EXT_J RENAME TO EXT_J_GONE"); // the extension row cannot be written
        dialog.show();
        button(dialog, "OKButton")->click();
        // A failed save keeps the dialog open and the dataset in Edit with the typed value.
        EXPECT_TRUE(dialog.isVisible()) << "the operator can still copy the text";
        EXPECT_EQ(dm->GRQuery->state(), platform::DataSetState::Edit);
        EXPECT_EQ(dm->GRQuery->fieldByName("COMMENT")->asString(), "не сохранится");
        exec("ALTER TABLE EXT_J_GONE RENAME TO EXT_J");
        return int(QDialog::Rejected);
    });
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].caption, "Ошибка");
    // After the cancel nothing is stored, no save is recorded and no lock is left.
    EXPECT_EQ(storedComment(), "как было");
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=1"), 0);
    EXPECT_EQ(dm->GRQuery->state(), platform::DataSetState::Browse);
    EXPECT_EQ(dm->GRQuery->fieldByName("COMMENT")->asString(), "как было");
    EXPECT_EQ(locks(), 0);
}

TEST_P(EditRecordOnDatabase, RecordFormComesFromUpTheBranchOrNowhere)
{
    // The record of J`S` opened with J`'s form (above); K` has none anywhere.
    const int other = createRecord("K`", {{"COMMENT", "x"}});
    // K` has no form in its branch, so the form error is reported before any lock is taken.
    ASSERT_TRUE(dm->GRQuery->locate("RECID", other));
    MessageRecorder messages;
    bool shown = false;
    EditRecord(*dm->GRQuery, context, [&](TUForm&) {
        shown = true;
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(shown);
    EXPECT_EQ(messages.texts(), QStringList({"ОШИБКА! Форма не найдена"}));
    EXPECT_EQ(locks(), 0);
}

TEST_P(EditRecordOnDatabase, TwoWorkstationsRacingForOneRecordOneGetsIt)
{
    Ctl ctl(*db);
    // Both processes run the same edit. --hold keeps the first one's lock long enough for the
    // second to meet it.
    const QStringList words = {
        "edit-record", QString::number(recId), "COMMENT=гонка", "--hold", "1500",
        "--user",      QString::number(kUser), "--password",    "secret"};
    QList<QProcess*> runs;
    for (int i = 0; i < 2; ++i)
        runs.append(ctl.start(words));
    int saved = 0, refused = 0;
    for (QProcess* p : runs) {
        ASSERT_TRUE(p->waitForFinished(60000));
        const QString err = QString::fromUtf8(p->readAllStandardError());
        // A run passes only by saving or by the lock refusal; any other error fails the test with
        // its text.
        if (p->exitCode() == 0)
            ++saved;
        else if (err.contains("Запись открыта на редактирование другим пользователем"))
            ++refused;
        else
            ADD_FAILURE() << err.toStdString();
        delete p;
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(locks(), 0);
    EXPECT_EQ(storedComment(), "гонка");

    // An administrator removes a stale lock.
    exec("INSERT INTO HISTORY (IDX, RECID, KIND, DATECREATE, UID) VALUES (500, ?, 2, ?, 8)",
         {recId, QDateTime::currentDateTime()});
    CtlResult r = ctl({"locks"});
    EXPECT_TRUE(r.out.startsWith(QString::number(recId) + "\t8\tПетров\t")) << r.out.toStdString();
    r = ctl({"unlock", QString::number(recId), "--yes", "--user", QString::number(kUser),
             "--password", "secret"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(locks(), 0);
}

// Several workstations on one record: an operator's save writes into the
// record his dialog opened, or into nothing.
class WorkstationRaces : public EditRecordOnDatabase
{
protected:
    QStringList as(int uid) const
    {
        // The passwords match those given to users kUser and 8 in SetUp.
        return {"--user", QString::number(uid), "--password", uid == kUser ? "secret" : "other"};
    }
    // Waits until the record has n lock rows; false after half a minute.
    bool waitForLocks(qint64 n)
    {
        // At most 600 waits of 50 ms each, which is 30 seconds.
        for (int i = 0; i < 600 && locks() != n; ++i)
            QTest::qWait(50);
        return locks() == n;
    }
    // "Запись" pressed in the dialog with value typed into COMMENT; gives the
    // message shown, the dialog left open.
    QString saveRefused(TUForm& dialog, MessageRecorder& messages, const QString& value)
    {
        dm->GRQuery->fieldByName("COMMENT")->setValue(value);
        button(dialog, "OKButton")->click();
        EXPECT_NE(dialog.result(), int(QDialog::Accepted));
        EXPECT_EQ(dm->GRQuery->state(), platform::DataSetState::Edit);
        EXPECT_EQ(dm->GRQuery->fieldByName("COMMENT")->asString(), value);
        // value() gives an empty string when nothing was shown, instead of reading out of range.
        return messages.texts().value(messages.texts().size() - 1);
    }
};

TEST_P(WorkstationRaces, ARecordHeldOpenCannotBeDeleted)
{
    Ctl ctl(*db);
    const QString id = QString::number(recId);
    std::unique_ptr<QProcess> edit(
        ctl.start(QStringList{"edit-record", id, "COMMENT=правка", "--hold", "3000"} + as(kUser)));
    ASSERT_TRUE(waitForLocks(1));
    const CtlResult deleted = ctl(QStringList{"delete-record", id} + as(8));
    EXPECT_NE(deleted.exitCode, 0);
    EXPECT_TRUE(deleted.err.contains("Запись открыта на редактирование другим пользователем\r\n"
                                     "Пользователь: Иванов"))
        << deleted.err.toStdString();
    // Meanwhile another record is added: it must not receive the edit.
    ASSERT_EQ(ctl(QStringList{"add-record", "J`S`", "COMMENT=другая"} + as(8)).exitCode, 0);
    ASSERT_TRUE(edit->waitForFinished(60000));
    EXPECT_EQ(edit->exitCode(), 0) << edit->readAllStandardError().toStdString();
    EXPECT_EQ(storedComment(), "правка");
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE WHERE COMMENT='другая'"), 1);
    EXPECT_EQ(locks(), 0);

    // The data module refuses alike, whoever holds the lock (a user no
    // longer in PERSONS too).
    exec("INSERT INTO HISTORY (IDX, RECID, KIND, DATECREATE, UID) VALUES (900, ?, 2, ?, 99)",
         {recId, QDateTime::currentDateTime()});
    database::EditLock holder;
    EXPECT_FALSE(dm->TakeEditLock(recId, holder));
    EXPECT_EQ(holder.uid, 99);
    openJournal("J`");
    ASSERT_TRUE(dm->GRQuery->locate("RECID", recId));
    try {
        dm->UsrDelete();
        ADD_FAILURE() << "deleted a locked record";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.text().contains("Пользователь: № 99")) << e.text().toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE WHERE RECID=?", {recId}), 1);
}

TEST_P(WorkstationRaces, ASaveNeverWritesIntoARecordDeletedMeanwhile)
{
    // Both passes delete the record while its dialog is open. The second pass also creates a new
    // record under the same number. The save must fail either way and write into neither record.
    for (const bool numberTaken : {false, true}) {
        SCOPED_TRACE(numberTaken ? "a new record took its number" : "deleted");
        const int id = createRecord("J`S`", {{"COMMENT", "как было"}});
        const qint64 records = count("SELECT COUNT(*) FROM CORETABLE");
        MessageRecorder messages;
        EditRecord(*dm->GRQuery, context, [&](TUForm& dialog) {
            // An older workstation or an administrator's cascade ignores the lock.
            for (const char* table : {"CORETABLE", "EXT_J", "HISTORY"})
                exec(QString("DELETE FROM %1 WHERE RECID=?").arg(table), {id});
            if (numberTaken)
                exec("INSERT INTO CORETABLE (RECID, FULLPATH, DATECREATE, COMMENT) VALUES (?, "
                     "'J`S`', ?, 'чужая')",
                     {id, QDateTime(QDate(2026, 1, 1), QTime(8, 0))});
            EXPECT_EQ(saveRefused(dialog, messages, "моя"), database::kRecordDeleted);
            return dialog.result();
        });
        // When deleted, the count drops by one. When the number is taken again, the stranger's row
        // keeps it level.
        EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), records - (numberTaken ? 0 : 1));
        EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE WHERE COMMENT='моя'"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM EXT_J WHERE RECID=?", {id}), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE RECID=?", {id}), 0);
        // The stranger's row is removed, so the next pass starts from the same count.
        exec("DELETE FROM CORETABLE WHERE RECID=?", {id});
    }
}

TEST_P(WorkstationRaces, AnEditWhoseLockWasRemovedCannotOverwriteTheNextOne)
{
    Ctl ctl(*db);
    const QString id = QString::number(recId);
    MessageRecorder messages;
    EditRecord(*dm->GRQuery, context, [&](TUForm& dialog) {
        // Without --yes, unlock only lists the lock and exits with 1. The record's own lock, held
        // by user 7, is still there.
        const CtlResult asked = ctl(QStringList{"unlock", id} + as(8));
        EXPECT_EQ(asked.exitCode, 1);
        EXPECT_TRUE(asked.out.startsWith(id + "\t7\tИванов\t")) << asked.out.toStdString();
        EXPECT_EQ(locks(), 1);
        const CtlResult removed = ctl(QStringList{"unlock", id, "--yes"} + as(8));
        EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
        EXPECT_TRUE(removed.out.contains("removed lock " + id + "\t7\tИванов"));
        const CtlResult second = ctl(QStringList{"edit-record", id, "COMMENT=второй"} + as(8));
        EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
        // The second edit saved while the first dialog stayed open. The first dialog's save is
        // refused because its lock is gone, so "второй" remains.
        EXPECT_EQ(saveRefused(dialog, messages, "первый"), database::kLockRemoved);
        return dialog.result();
    });
    EXPECT_EQ(storedComment(), "второй");
    EXPECT_EQ(locks(), 0);
}

TEST_P(WorkstationRaces, AnEditStartsFromWhatAnotherWorkstationSaved)
{
    Ctl ctl(*db);
    // The list is read here, so the row still carries the old NOTE when the other save lands.
    openJournal("J`"); // the list is read before the other save
    ASSERT_TRUE(dm->GRQuery->locate("RECID", recId));
    const CtlResult other =
        ctl(QStringList{"edit-record", QString::number(recId), "NOTE=свежая заметка"} + as(8));
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
    EditRecord(*dm->GRQuery, context, [&](TUForm& dialog) {
        // The dialog starts from the stored NOTE, not from the stale row. Saving COMMENT then
        // leaves that NOTE intact.
        EXPECT_EQ(dm->GRQuery->fieldByName("NOTE")->asString(), "свежая заметка");
        dm->GRQuery->fieldByName("COMMENT")->setValue("моя");
        button(dialog, "OKButton")->click();
        return dialog.result();
    });
    EXPECT_EQ(storedComment(), "моя");
    EXPECT_EQ(scalar("SELECT NOTE FROM EXT_J WHERE RECID=?", {recId}).toString(), "свежая заметка");
    EXPECT_EQ(dm->GRQuery->fieldByName("NOTE")->asString(), "свежая заметка");
}

TEST_P(WorkstationRaces, SeveralRowsAreDeletedOnlyWithTheRightOfEach)
{
    exec("INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION) VALUES "
         "('J`T`', 'Чужой', 'Журнал`Чужой`')");
    const int foreign = createRecord("J`T`", {{"COMMENT", "чужая"}});
    const int third = createRecord("J`S`", {{"COMMENT", "третья"}});
    // The refusal hook denies delete only on J`T` and allows everything else.
    dm->RightRefusal = [](const QString& path, database::TDM::RecordRight right) {
        return path == "J`T`" && right == database::TDM::RecordRight::Delete
                   ? QString(browse::kNoDeleteRight)
                   : QString();
    };
    openJournal("J`");
    // One refused record stops the whole batch before anything is deleted.
    EXPECT_THROW(browse::DeleteRecords(*dm, {recId, foreign, third}), platform::Error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), 3) << "nothing is deleted";

    // A record held open stays; the others go, and the reason is told.
    exec("INSERT INTO HISTORY (IDX, RECID, KIND, DATECREATE, UID) VALUES (900, ?, 2, ?, 8)",
         {recId, QDateTime::currentDateTime()});
    // A locked record is not a refusal of rights. The other records in the batch are deleted, and
    // the error names the kept record and the lock's holder.
    try {
        browse::DeleteRecords(*dm, {recId, third});
        ADD_FAILURE() << "the locked record was not reported";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QString("Запись %1 не удалена: ").arg(recId)));
        EXPECT_TRUE(e.text().contains("Петров"));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE WHERE RECID=?", {recId}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE WHERE RECID=?", {third}), 0);
    EXPECT_EQ(recIds(), QList<int>({recId, foreign}));
}

// Both parameterized suites are instantiated through the shared macro.
INSTANTIATE_BACKENDS(EditRecordOnDatabase);
INSTANTIATE_BACKENDS(WorkstationRaces);
