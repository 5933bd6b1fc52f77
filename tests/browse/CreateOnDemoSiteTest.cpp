// "Создать" through the create command's own path on the demo site: every
// demo user creates a record in every journal where he has the "c" right,
// with the journal's record form bound and the user's field rights applied;
// each record is stored with its automatic number.

#include "CtlRunner.h"
#include "DMUnit.h"
#include "DataControls.h"
#include "EditRecord.h"
#include "JConnection.h"
#include "MessageRecorder.h"
#include "RecordCommands.h"
#include "UsUnit.h"

#include <QDialog>
#include <QSqlRecord>

class CreateOnDemoSite : public BackendTest
{
protected:
    // The values of the first row; the statement is finished at once, so
    // that no read holds the embedded engine's lock while the program writes.
    QVariantList row(const QString& text, const QVariantList& values)
    {
        QSqlQuery q = server->execute(text, values);
        QVariantList result;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                result.append(q.value(i));
        q.finish();
        return result;
    }
    QVariant scalar(const QString& text, const QVariantList& values)
    {
        return row(text, values).value(0);
    }
};

TEST_P(CreateOnDemoSite, EveryUserCreatesInEveryJournalHeMayWithItsNumber)
{
    Ctl ctl(*db);
    QTemporaryDir keys;
    ASSERT_EQ(ctl({"demo-db", "--keys", keys.path()}).exitCode, 0);
    editing::InstallDataControls();
    const QList<QPair<QString, QString>> users = {
        {"1", "demo"}, {"2", "shift"}, {"3", "admin"}, {"4", "obrien"}};
    int created = 0;
    for (const auto& [uid, password] : users) {
        SCOPED_TRACE("user " + uid.toStdString());
        database::TDM dm("x " + db->programSwitch());
        dm.Timer1->stop();
        startup::HeadlessLogOnView view;
        MessageRecorder messages; // nothing may be shown: a box would be a failure
        startup::ConnectAndLogOn(dm, view, db->address(), db->databaseName(), uid, password);
        ASSERT_TRUE(dm.currentServer()->connected()) << messages.texts().join("; ").toStdString();
        editing::FormContext context;
        context.dm = &dm;
        context.journals = &view.journalTree();
        context.chooser = &view.chooser();
        for (catalogue::TreeNode* node = view.journalTree().first(); node; node = node->next()) {
            auto* journal = static_cast<catalogue::JournalNode*>(node);
            if (!catalogue::SelectJournal(journal).createEnabled)
                continue;
            const catalogue::CurrentJournalValues current = catalogue::CurrentJournal();
            SCOPED_TRACE(current.FullPath.toStdString());
            const qint64 expectedNum =
                scalar("SELECT NEXTNUM FROM NEXTNUMS WHERE FULLPATH=? AND FIELDNAME='NUM'",
                       {database::TopLevelPath(current.FullPath)})
                    .toLongLong();
            browse::CreateRecord(dm, current, {}, {}, [&](platform::DataSet& records) {
                editing::EditRecord(records, context, [&](editing::TUForm& dialog) {
                    records.fieldByName("COMMENT")->setValue("создано пользователем " + uid);
                    dialog.findChild<QPushButton*>("OKButton")->click();
                    return dialog.result();
                });
            });
            EXPECT_EQ(messages.texts(), QStringList());
            const platform::Field* recId = dm.GRQuery->fieldByName("RECID");
            ASSERT_FALSE(recId->isNull()) << "not stored";
            const QVariantList stored = row(
                "SELECT FULLPATH, NUM, COMMENT FROM CORETABLE WHERE RECID=?", {recId->asInteger()});
            ASSERT_EQ(stored.size(), 3);
            EXPECT_EQ(stored[0].toString(), current.FullPath);
            EXPECT_EQ(stored[2].toString(), "создано пользователем " + uid);
            if (expectedNum > 0) {
                EXPECT_EQ(stored[1].toLongLong(), expectedNum);
            }
            ++created;
        }
    }
    EXPECT_GT(created, 4);
}

INSTANTIATE_BACKENDS(CreateOnDemoSite);
