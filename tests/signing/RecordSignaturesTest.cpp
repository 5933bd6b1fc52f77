// Signing, checking and revoking the signatures of a record, with a software
// key token placed by the test; and the signed text itself.

#include "RecordSignatures.h"
#include "ContextPacking.h"
#include "DataModuleFixture.h"
#include "MessageRecorder.h"
#include "SettingsStore.h"
#include "SignComment.h"
#include "Signature.h"
#include "SoftwareKeyToken.h"
#include <QPlainTextEdit>

#include <QComboBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

using namespace platform;
using namespace signature;

namespace
{

// User number of the second signer, whose PERSONS row holds the second key pair; the edit-lock
// test also writes 8 literally as the UID of the lock holder.
const int kOther = 8;
// Identifier written by WriteSecretKeyToken into every token this fixture places, whichever secret
// the token holds.
const KeyId kTokenId{1, 2, 3, 4, 5, 6, 7, 8};

} // namespace

// Fixture with two registered users, each with a key pair generated for the test, and three
// journals. It also holds one record of journal A`, and its token directory starts with the
// signing user's secret key. Which secret is in the token decides whose signature a sign()
// produces, so tests that sign as kOther swap the token first and put the user's own back after.
class RecordSignaturesTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Every token lives under this temporary directory, so no test can place or remove a key
        // if it could not be created.
        ASSERT_TRUE(tokens.isValid());
        // The public halves go into PERSONS and a secret half into the token; a signature checks
        // only when the token's secret matches the signer's public key.
        mine = MakeKeyPair();
        theirs = MakeKeyPair();
        exec("INSERT INTO PERSONS (UID, FIO, PUBLICKEY) VALUES (?, ?, ?)",
             {kUser, QString::fromUtf8("Иванов И.И."), mine.publicText});
        exec("INSERT INTO PERSONS (UID, FIO, PUBLICKEY) VALUES (?, ?, ?)",
             {kOther, QString::fromUtf8("Петров П.П."), theirs.publicText});
        // A` has the extension table EXT_A with PRIORITY. A`B` is added with no extension table,
        // so its records are packed with EXT_A (see SubJournalRecordIsPackedWithItsFamilysTable).
        addJournal("A`", QString::fromUtf8("Дефекты"), "EXT_A", {"PRIORITY integer"});
        addJournal("A`B`", QString::fromUtf8("Насосная"));
        addJournal("C`", QString::fromUtf8("Обходы"), "EXT_C", {"ROUTE varchar(20)"});
        // The record signed in most tests: WhatWasSignedShowsTheRecordAsItWasSigned expects
        // PRIORITY 2 and this quoted comment back from the snapshot.
        recId = createRecord("A`",
                             {{"COMMENT", QString::fromUtf8("Течь 'сальника'")}, {"PRIORITY", 2}});
        // Overwritten by tests that sign as kOther or that break the token, then placed again.
        placeToken(mine.secretText);
    }

    void placeToken(const QString& secret)
    {
        // Rewrites the token file for kUsbPort in tokens.path(); the refusal test deletes USB.key
        // from the same directory to have no token at all.
        WriteSecretKeyToken(tokens.path(), kUsbPort, kTokenId, secret);
    }

    // Signs recId as user with the comment; the messages shown are kept.
    int sign(RecordSignatures& signatures, const std::optional<QString>& comment = QString())
    {
        // Built on the token directory for each call, so a token placed just before is the one
        // read.
        SoftwareKeyTokenLibrary library(tokens.path());
        // The lambda stands in for the resolution dialog: std::nullopt means the user cancelled.
        // The return is the new row's IDX, which later tests locate by, or 0 on any refusal.
        return signatures.sign([&] { return comment; }, library);
    }

    // Opens a fresh RecordSignatures on the current recId as uid and signs with whatever token is
    // placed at the time.
    int signNow(int uid = kUser, const QString& comment = QString())
    {
        RecordSignatures s(*dm);
        EXPECT_TRUE(s.open(recId, uid));
        return sign(s, comment);
    }

    // The checks of the signature rows of recId as a fresh window shows them.
    QList<QPair<QString, QString>> checks()
    {
        RecordSignatures s(*dm);
        // The result of open is not checked; with the fixture's user it succeeds, and the rows are
        // what a new window lists.
        s.open(recId, kUser);
        QList<QPair<QString, QString>> result;
        // One pair per listed row in list order; revoked rows are not listed, so they never appear
        // in the result.
        for (s.list().first(); !s.list().eof(); s.list().next())
            result.append({s.list().fieldByName("SignCheck")->asString(),
                           s.list().fieldByName("RecDiffers")->asString()});
        return result;
    }

    MessageRecorder shown; // no message box may wait for a click
    QTemporaryDir tokens;
    KeyPairTexts mine, theirs;
    // Reassigned by the sub-journal test to a record of A`B`; checks() and signNow() read the
    // value current at the call.
    int recId = 0;
};

// A uid of -1 means no user is logged on: open refuses with exactly one error box and leaves the
// list inactive.
TEST_P(RecordSignaturesTest, NoUserGetsTheRegistrationErrorAndNoList)
{
    MessageRecorder messages;
    RecordSignatures s(*dm);
    EXPECT_FALSE(s.open(recId, -1));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].caption, QString::fromUtf8("Ошибка"));
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8(kNotRegistered));
    EXPECT_FALSE(s.list().active());
}

TEST_P(RecordSignaturesTest, UnsignedRecordShowsAnEmptyList)
{
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    EXPECT_TRUE(s.list().isEmpty());
    EXPECT_FALSE(s.canRevoke());
    EXPECT_EQ(s.signedRecord(), nullptr);
    // The names are in upper case while other tests read SignCheck and RecDiffers in mixed case,
    // so fieldByName must find them regardless of case.
    EXPECT_EQ(s.list().fieldNames(),
              (QStringList{"IDX", "DATECREATE", "UID", "FIO", "COMMENT", "RECCONTEXT", "SIGNATURE",
                           "PUBLICKEY", "SIGNCHECK", "RECDIFFERS"}));
}

// Every refusal comes before the resolution is asked for. The token prompt is shown first as
// information, then the case's error, and no KIND 100 row is written.
TEST_P(RecordSignaturesTest, RefusalsShowTheirMessageAndWriteNothing)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no token", [&] { QFile::remove(tokens.path() + "/USB.key"); }, kNoSecretKey},
        {"public key starting with a line break",
         [&] { exec("UPDATE PERSONS SET PUBLICKEY=? WHERE UID=7", {"\r\n" + mine.publicText}); },
         kNoPublicKey},
        {"another user's secret key", [&] { placeToken(theirs.secretText); }, kWrongSecretKey},
        {"token with a text that is no key", [&] { placeToken("not a key"); }, kWrongSecretKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each arrangement changes fixture state; the end of the loop restores the public key and
        // the token for the next case.
        c.arrange();
        MessageRecorder messages;
        RecordSignatures s(*dm);
        ASSERT_TRUE(s.open(recId, kUser));
        bool asked = false;
        SoftwareKeyTokenLibrary library(tokens.path());
        EXPECT_EQ(s.sign(
                      [&] {
                          asked = true;
                          // An empty resolution would be accepted, so asked stays false only if
                          // sign stops before calling the callback.
                          return std::optional<QString>("");
                      },
                      library),
                  0);
        EXPECT_FALSE(asked);
        EXPECT_EQ(messages.texts(),
                  (QStringList{QString::fromUtf8(kInsertToken), QString::fromUtf8(c.message)}));
        EXPECT_EQ(messages.messages()[0].icon, MsgIcon::Information);
        EXPECT_EQ(messages.messages()[0].caption, QString::fromUtf8("Внимание"));
        EXPECT_EQ(messages.messages()[1].caption, QString::fromUtf8("Ошибка"));
        // KIND 100 marks a signature row in HISTORY; a revoked signature keeps its row with KIND
        // 101 (see the revoke test).
        EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=100"), 0);
        // Undoes both arrangements, whichever one the case used.
        exec("UPDATE PERSONS SET PUBLICKEY=? WHERE UID=7", {mine.publicText});
        placeToken(mine.secretText);
    }
}

TEST_P(RecordSignaturesTest, RecordNotInTheDatabaseIsNotSigned)
{
    RecordSignatures s(*dm);
    // Record 0 is not in the database; open still succeeds, and the refusal comes from sign with a
    // message naming the record number.
    ASSERT_TRUE(s.open(0, kUser));
    MessageRecorder messages;
    EXPECT_EQ(sign(s, QString("x")), 0);
    EXPECT_EQ(messages.texts(),
              QStringList{QString::fromUtf8("Запись 0 не найдена в базе данных (не сохранена или "
                                            "удалена), подпись невозможна")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=100"), 0);
}

TEST_P(RecordSignaturesTest, CancelledResolutionWritesNothing)
{
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    MessageRecorder messages;
    // A nullopt resolution is a cancel. Only the token prompt is shown, with no error box, and
    // sign returns 0.
    EXPECT_EQ(sign(s, std::nullopt), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=100"), 0);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(kInsertToken)});
}

TEST_P(RecordSignaturesTest, NewSignatureIsNumberedStoredAndChecksAtOnce)
{
    // Empties HISTORY, the record's own creation row included, so the first signature's number can
    // be checked as 1.
    exec("DELETE FROM HISTORY");
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    const QStringList templates = DefaultResolutionTemplates();
    // Template 1's line comes first and the \n in the text becomes \r\n, which gives the expected
    // value below.
    const QString comment = ResolutionText(templates, 1, QString::fromUtf8("строка 1\nстрока 2"));
    EXPECT_EQ(comment, QString::fromUtf8("Разрешить\r\nстрока 1\r\nстрока 2"));
    EXPECT_EQ(sign(s, comment), 1);

    EXPECT_EQ(scalar("SELECT COMMENT FROM HISTORY WHERE IDX=1").toString(), comment);
    EXPECT_EQ(scalar("SELECT KIND FROM HISTORY WHERE IDX=1").toInt(), 100);
    EXPECT_EQ(scalar("SELECT UID FROM HISTORY WHERE IDX=1").toInt(), kUser);
    // The stored context is the record packed with its family's extension table EXT_A.
    EXPECT_EQ(scalar("SELECT RECCONTEXT FROM HISTORY WHERE IDX=1").toString(),
              PackRecordContext(*server, recId, "EXT_A"));
    EXPECT_FALSE(scalar("SELECT SIGNATURE FROM HISTORY WHERE IDX=1").toString().isEmpty());
    ASSERT_EQ(s.list().recordCount(), 1);
    EXPECT_EQ(s.list().fieldByName("IDX")->asInteger(), 1);
    // The list opened before signing shows the new row afterwards, already checked.
    EXPECT_EQ(s.list().fieldByName("SignCheck")->asString(), "OK");
    EXPECT_EQ(s.list().fieldByName("RecDiffers")->asString(), "OK");
    EXPECT_TRUE(s.canRevoke());
    EXPECT_TRUE(dm->RecSigned(recId));

    // "-" keeps the text alone; nothing chosen puts an empty line in front.
    EXPECT_EQ(ResolutionText(templates, 0, "a\nb"), "a\r\nb");
    EXPECT_EQ(ResolutionText(templates, -1, "a"), "\r\na");
    // Template 2 with an empty text still ends in \r\n: the template line and the text are joined
    // by a line break even when the text is empty.
    EXPECT_EQ(ResolutionText(templates, 2, ""), QString::fromUtf8("Отказать\r\n"));
}

// SignCheck covers what the signature was made over: the resolution, the signer's name, the packed
// context and the signature itself. RecDiffers compares the record's current values with the
// packed context. Each case changes one thing, expects its pair and then undoes the change.
TEST_P(RecordSignaturesTest, ChangesAfterSigningShowInTheirColumn)
{
    ASSERT_GT(signNow(kUser, "ok"), 0);
    const QString fio = QString::fromUtf8("Иванов И.И.");
    struct Case {
        const char* what;
        const char* change;
        const char* undo;
        QPair<QString, QString> expected;
    };
    const std::vector<Case> cases = {
        {"core column",
         "UPDATE CORETABLE SET NUM=99",
         "UPDATE CORETABLE SET NUM=NULL",
         {"OK", QString::fromUtf8("Изменена")}},
        {"extension column",
         "UPDATE EXT_A SET PRIORITY=3",
         "UPDATE EXT_A SET PRIORITY=2",
         {"OK", QString::fromUtf8("Изменена")}},
        {"resolution",
         "UPDATE HISTORY SET COMMENT='ok!' WHERE KIND=100",
         "UPDATE HISTORY SET COMMENT='ok' WHERE KIND=100",
         {QString::fromUtf8("Ошибка"), "OK"}},
        {"signer's name",
         "UPDATE PERSONS SET FIO='Сидоров' WHERE UID=7",
         nullptr,
         {QString::fromUtf8("Ошибка"), "OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an intact pair, which also shows that the previous case's undo
        // restored everything.
        EXPECT_EQ(checks(), (QList<QPair<QString, QString>>{{"OK", "OK"}}));
        exec(QString::fromUtf8(c.change));
        EXPECT_EQ(checks(), (QList<QPair<QString, QString>>{c.expected}));
        // The name case has no undo here; it is the last case, and the name is put back after the
        // loop.
        if (c.undo)
            exec(QString::fromUtf8(c.undo));
    }
    // Restores the signer's name so that the last two checks fail only on the context and the
    // signature.
    exec("UPDATE PERSONS SET FIO=? WHERE UID=7", {fio});
    const QString context = scalar("SELECT RECCONTEXT FROM HISTORY WHERE KIND=100").toString();
    // A context packed without EXT_A breaks both columns. The context is part of the signed text,
    // and the record's extension values no longer match it.
    exec("UPDATE HISTORY SET RECCONTEXT=? WHERE KIND=100", {PackRecordContext(*server, recId, "")});
    EXPECT_EQ(checks(), (QList<QPair<QString, QString>>{
                            {QString::fromUtf8("Ошибка"), QString::fromUtf8("Изменена")}}));
    exec("UPDATE HISTORY SET RECCONTEXT=? WHERE KIND=100", {context});
    // With the context back, one character appended to the signature breaks only SignCheck; the
    // record still matches what was signed.
    exec("UPDATE HISTORY SET SIGNATURE=SIGNATURE || 'x' WHERE KIND=100");
    EXPECT_EQ(checks(), (QList<QPair<QString, QString>>{{QString::fromUtf8("Ошибка"), "OK"}}));
}

TEST_P(RecordSignaturesTest, OnlyTheSignerRevokesAndARevokedRowLeavesTheList)
{
    // kOther signs first, so his row is first in the list and the user's own row is last.
    placeToken(theirs.secretText);
    ASSERT_GT(signNow(kOther), 0);
    placeToken(mine.secretText);
    ASSERT_GT(signNow(kUser), 0);
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    ASSERT_EQ(s.list().recordCount(), 2);
    s.list().first();
    // On the other signer's row, canRevoke is false. revoke then refuses with the
    // foreign-signature message and asks nothing.
    EXPECT_FALSE(s.canRevoke());
    {
        MessageRecorder messages;
        EXPECT_FALSE(s.revoke());
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(kForeignSignature)});
    }
    s.list().last();
    ASSERT_TRUE(s.canRevoke());
    const int own = int(s.list().fieldByName("IDX")->asInteger());
    {
        MessageRecorder messages;
        // Answering No to the Yes/No confirmation makes revoke return false and leaves both rows
        // listed.
        messages.answer(MsgAnswer::No);
        EXPECT_FALSE(s.revoke());
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8(kConfirmRevoke));
        EXPECT_EQ(messages.messages()[0].caption, QString::fromUtf8("Подтвердите"));
        EXPECT_EQ(messages.messages()[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(s.list().recordCount(), 2);
    }
    // Moves back onto the user's own row before the revoke that is confirmed.
    s.list().last();
    {
        MessageRecorder messages;
        EXPECT_TRUE(s.revoke());
    }
    EXPECT_EQ(s.list().recordCount(), 1);
    // Revoking keeps the HISTORY row and its signature text but changes KIND from 100 to 101, so
    // the list no longer shows it.
    EXPECT_EQ(scalar("SELECT KIND FROM HISTORY WHERE IDX=?", {own}).toInt(), 101);
    EXPECT_FALSE(scalar("SELECT SIGNATURE FROM HISTORY WHERE IDX=?", {own}).toString().isEmpty());

    // The history shows the kinds and the checks.
    SignatureVerifier verifier;
    // SignatureCheck fills the history query's SignCheck column: 1 for a row that verifies and 0
    // for one that does not.
    dm->SignatureCheck = [&](DataSet& row) { return verifier.checkRow(row) ? 1 : 0; };
    dm->HistoryQ->setSql("select HISTORY.*, PERSONS.FIO, PERSONS.PUBLICKEY from HISTORY left join "
                         "PERSONS on HISTORY.UID=PERSONS.UID where RECID=" +
                         QString::number(recId) + " order by IDX");
    dm->HistoryQ->open();
    QStringList kinds;
    QList<int> signChecks;
    for (dm->HistoryQ->first(); !dm->HistoryQ->eof(); dm->HistoryQ->next()) {
        kinds.append(dm->HistoryQ->fieldByName("KindExplain")->asString());
        signChecks.append(int(dm->HistoryQ->fieldByName("SignCheck")->asInteger()));
    }
    EXPECT_EQ(kinds, (QStringList{QString::fromUtf8("Создана"), QString::fromUtf8("Подписана"),
                                  QString::fromUtf8("Подпись отозвана")}));
    // Only the KIND 100 row is checked; the creation row and the revoked row both get -1.
    EXPECT_EQ(signChecks, (QList<int>{-1, 1, -1}));
}

// A signer no longer in PERSONS: his signature stays in the list, marked and
// not revocable by anyone else; the tool revokes only the row it names.
TEST_P(RecordSignaturesTest, ASignerGoneFromTheUsersStaysListedAndIsNotRevokedForHim)
{
    placeToken(theirs.secretText);
    const int gone = signNow(kOther);
    placeToken(mine.secretText);
    const int own = signNow(kUser);
    ASSERT_GT(gone, 0);
    ASSERT_GT(own, 0);
    // Both signatures exist before the removal, so the gone signer's row has no name or public key
    // left to join.
    exec("DELETE FROM PERSONS WHERE UID=?", {kOther});
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    ASSERT_EQ(s.list().recordCount(), 2);
    ASSERT_TRUE(s.list().locate("IDX", gone));
    // The missing join shows a placeholder name, and with no public key the check reports
    // kSignCheckFailed.
    EXPECT_EQ(s.list().fieldByName("FIO")->asString(), "(нет в списке пользователей)");
    EXPECT_EQ(s.list().fieldByName("SignCheck")->asString(), kSignCheckFailed);
    EXPECT_FALSE(s.canRevoke());
    // The current row is the gone signer's, so revoke refuses and neither row's KIND changes.
    EXPECT_FALSE(s.revoke());
    EXPECT_EQ(scalar("SELECT KIND FROM HISTORY WHERE IDX=?", {gone}).toInt(), 100);
    EXPECT_EQ(scalar("SELECT KIND FROM HISTORY WHERE IDX=?", {own}).toInt(), 100);
}

// The signed text is hashed in code page 1251: a character it has no code for
// would be hashed like any other, so signing such a text is refused.
TEST_P(RecordSignaturesTest, TextsTheCodePageCannotHoldAreNotSigned)
{
    struct Case {
        const char* what;
        QString comment;
        QString resolution;
        QString message;
    };
    // For a record value the message names the field and the character; for a resolution it names
    // only the character.
    const std::vector<Case> cases = {
        {"record value", QString::fromUtf8("Течь ✓"), "",
         QString::fromUtf8(kUnsignableValue).arg("COMMENT", QString::fromUtf8("✓"))},
        {"resolution", QString::fromUtf8("Течь"), QString::fromUtf8("Согласовано 😀"),
         QString::fromUtf8(kUnsignableResolution).arg(QString::fromUtf8("😀"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewrites the record's comment for each case; the second case puts back a plain comment,
        // so only the resolution is unsignable.
        exec("UPDATE CORETABLE SET COMMENT=? WHERE RECID=?", {c.comment, recId});
        MessageRecorder messages;
        RecordSignatures s(*dm);
        ASSERT_TRUE(s.open(recId, kUser));
        EXPECT_EQ(sign(s, c.resolution), 0);
        // Checks last() because the token prompt is shown before the refusal.
        EXPECT_EQ(messages.texts().last(), c.message);
        EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=100"), 0);
    }
}

// The signed text is the same on every workstation: signed under one locale,
// a signature checks under another.
TEST_P(RecordSignaturesTest, SignatureMadeUnderOneLocaleChecksUnderAnother)
{
    // QLocale::setDefault is process-wide, so the default in force before is kept and restored at
    // the end.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    ASSERT_GT(signNow(), 0);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_GT(signNow(), 0);
    EXPECT_EQ(checks(), (QList<QPair<QString, QString>>{{"OK", "OK"}, {"OK", "OK"}}));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(checks(), (QList<QPair<QString, QString>>{{"OK", "OK"}, {"OK", "OK"}}));
    QLocale::setDefault(before);
}

// The context is the record's own family, whatever journal the window was
// opened from: a sub-journal's record checks "OK"/"OK".
TEST_P(RecordSignaturesTest, SubJournalRecordIsPackedWithItsFamilysTable)
{
    recId = createRecord("A`B`", {{"PRIORITY", 5}});
    // The context built for the A`B` record matches a packing with EXT_A, even though its journal
    // was added without an extension table.
    EXPECT_EQ(CurrentRecordContext(*dm, recId), PackRecordContext(*server, recId, "EXT_A"));
    ASSERT_GT(signNow(), 0);
    EXPECT_EQ(checks(), (QList<QPair<QString, QString>>{{"OK", "OK"}}));
}

TEST_P(RecordSignaturesTest, WhatWasSignedShowsTheRecordAsItWasSigned)
{
    ASSERT_GT(signNow(), 0);
    // Changed after signing. signedRecord comes from the stored snapshot, so it still reads
    // PRIORITY 2.
    exec("UPDATE EXT_A SET PRIORITY=9");
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    // Owned by the caller; it is nullptr when the record has no signature (see
    // UnsignedRecordShowsAnEmptyList).
    const std::unique_ptr<DataSet> record = s.signedRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->readOnly());
    EXPECT_EQ(record->recordCount(), 1);
    EXPECT_EQ(record->fieldByName("PRIORITY")->asInteger(), 2);
    EXPECT_EQ(record->fieldByName("COMMENT")->asString(), QString::fromUtf8("Течь 'сальника'"));
    // The snapshot's dataset carries the FULLDESCRIPTION column as well as the record's fields.
    EXPECT_NE(record->findField("FULLDESCRIPTION"), nullptr);
}

// A user taken out of PERSONS since he logged on has no key to check a
// signature against: he is refused, and nothing stays behind.
TEST_P(RecordSignaturesTest, SignerNoLongerAUserSignsNothing)
{
    // open still succeeds without the PERSONS row. The refusal comes only when signing, and the
    // list stays active.
    exec("DELETE FROM PERSONS WHERE UID=7");
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    MessageRecorder messages;
    EXPECT_EQ(sign(s, QString("x")), 0);
    EXPECT_EQ(messages.texts().last(), QString::fromUtf8(kNotRegistered));
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=100"), 0);
    EXPECT_TRUE(s.list().active());
}

// A record held open for editing elsewhere is not signed: that save would
// change it right after.
TEST_P(RecordSignaturesTest, ARecordHeldOpenElsewhereIsNotSigned)
{
    // A KIND 2 HISTORY row by UID 8 stands for the record held open elsewhere. sign then throws an
    // Error rather than returning 0.
    exec("INSERT INTO HISTORY (IDX, RECID, KIND, DATECREATE, UID) VALUES (900, ?, 2, ?, 8)",
         {recId, QDateTime(QDate(2026, 12, 1), QTime(9, 5, 7))});
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    MessageRecorder messages;
    try {
        sign(s, QString("x"));
        ADD_FAILURE() << "signed";
    } catch (const Error& e) {
        // The error's text names the holder by his FIO from PERSONS.
        EXPECT_TRUE(e.text().contains("Пользователь: Петров П.П.")) << e.text().toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=100"), 0);
    // One's own edit lock (signing from the record dialog) does not refuse.
    exec("DELETE FROM HISTORY WHERE IDX=900");
    // A lock taken by this process through the data module does not count as held elsewhere; it is
    // released after signing.
    database::EditLock holder;
    ASSERT_TRUE(dm->TakeEditLock(recId, holder));
    EXPECT_GT(sign(s, QString("x")), 0);
    dm->ReleaseEditLock(recId);
}

// The secret key must not outlive signing in the engine that checks rows.
TEST_P(RecordSignaturesTest, CheckingEngineNeverHoldsTheSecret)
{
    RecordSignatures s(*dm);
    ASSERT_TRUE(s.open(recId, kUser));
    ASSERT_GT(sign(s, QString("x")), 0);
    // After a successful sign, the verifier's engine holds no secret, so its KeySecret is empty.
    EXPECT_TRUE(s.verifier().engine().KeySecret().isEmpty());
}

// The window only translates clicks: its rows, its buttons' states and the
// record it shows are those of RecordSignatures.
TEST_P(RecordSignaturesTest, WindowListsSignaturesWithTheirCommentsAndFollowsTheRow)
{
    // The other signer's two-line resolution gives the grid a comment row beneath his signature.
    placeToken(theirs.secretText);
    ASSERT_GT(signNow(kOther, "first\r\nsecond"), 0);
    placeToken(mine.secretText);

    TfrmSignature window(*dm);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Электронная подпись"));
    EXPECT_TRUE(window.btnOK->isDefault());
    QStringList headers;
    for (int c = 0; c < SignatureListModel::ColumnCount; ++c)
        headers.append(window.grid->model()->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(headers, (QStringList{QString::fromUtf8("Дата/Время"), QString::fromUtf8("ФИО"),
                                    QString::fromUtf8("Проверка"), QString::fromUtf8("Запись")}));

    // showRecord, askResolution and showModal are hooks the window calls instead of opening
    // dialogs. All grid checks run inside showModal while ShowSignatures has the window up.
    DataSet* shown = nullptr;
    int shownPriority = 0;
    window.showRecord = [&](DataSet& record) {
        shown = &record;
        shownPriority = int(record.fieldByName("PRIORITY")->asInteger());
    };
    window.askResolution = [] { return std::optional<QString>("mine"); };
    window.showModal = [&](QDialog&) {
        QAbstractItemModel* model = window.grid->model();
        ASSERT_EQ(model->rowCount(), 2);
        EXPECT_EQ(model->index(0, 1).data().toString(), QString::fromUtf8("Петров П.П."));
        EXPECT_EQ(model->index(0, 2).data().toString(), "OK");
        // Row 1 is the comment of row 0, with its \r\n shown as \n.
        EXPECT_EQ(model->index(1, 0).data().toString(), "first\nsecond");
        // Delete is disabled while the current row is the other signer's.
        EXPECT_FALSE(window.btnSignDelete->isEnabled());

        // The check button passes the record as signed to showRecord, which sees PRIORITY 2.
        window.btnSignCheck->click();
        EXPECT_NE(shown, nullptr);
        EXPECT_EQ(shownPriority, 2);

        // The window finds the token through this environment variable, not through a library
        // passed in, so it is set only around the click.
        qputenv(kKeyTokenDirVariable, tokens.path().toUtf8());
        window.btnSignAdd->click();
        qunsetenv(kKeyTokenDirVariable);
        // Four rows: each signature followed by its comment row.
        ASSERT_EQ(model->rowCount(), 4);
        // The new signature is at row 2 and its comment at row 3.
        EXPECT_EQ(window.grid->currentIndex().row(), 2) << "the new signature is current";
        EXPECT_TRUE(window.btnSignDelete->isEnabled());
        // Selecting the comment row at 1 moves the current row to its signature at 0.
        window.grid->setCurrentIndex(model->index(1, 0));
        EXPECT_EQ(window.grid->currentIndex().row(), 0) << "a comment selects its signature";
        EXPECT_FALSE(window.btnSignDelete->isEnabled());
    };
    window.ShowSignatures(recId, kUser);
    // Exactly one signature by UID 7 is stored: the one made by the click.
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=100 AND UID=7"), 1);
    // The window's list is no longer active once ShowSignatures returns.
    EXPECT_FALSE(window.signatures().list().active());
}

INSTANTIATE_BACKENDS(RecordSignaturesTest);

// --- the signed text ---------------------------------------------------------------

// A signature row of a signer: its date, number and name, no comment and no
// snapshot yet.
static void FillSignatureRow(DataSet& row)
{
    // Only the fields the signed text reads are defined; IDX, SIGNATURE and PUBLICKEY are absent.
    row.addFieldDef("DATECREATE", FieldType::DateTime);
    row.addFieldDef("UID", FieldType::Integer);
    row.addFieldDef("FIO", FieldType::String, 100);
    row.addFieldDef("COMMENT", FieldType::Memo);
    row.addFieldDef("RECCONTEXT", FieldType::Memo);
    row.open();
    row.append();
    // The hour has one digit; the signed form writes it without a leading zero, as 9:05:07.
    row.fieldByName("DATECREATE")->setValue(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)));
    row.fieldByName("UID")->setValue(17);
    // The comma inside the name is written as it is, with no quoting.
    row.fieldByName("FIO")->setValue(QString::fromUtf8("Иванов, И.И."));
    row.post();
}

TEST(SignedText, JoinsTheNamedFieldsInTheFixedForms)
{
    DataSet row;
    FillSignatureRow(row);

    struct Case {
        const char* list;
        const char* text;
    };
    // Empty names and unknown names such as NOPE are skipped without a comma. A known field gets a
    // comma before it only when the text is already non-empty, so "COMMENT,UID" gives "17". With
    // kSignedFieldList, the empty COMMENT and RECCONTEXT each still add one trailing comma.
    const std::vector<Case> cases = {
        {kSignedFieldList, "04.03.2026 9:05:07,17,Иванов, И.И.,,"},
        {"UID,,NOPE,FIO", "17,Иванов, И.И."},
        {"COMMENT,UID", "17"},           // nothing yet, so no comma before 17
        {",,,,,,,,,,,,,,,,,,,,UID", ""}, // the 21st position is not read
        {",,,,,,,,,,,,,,,,,,,UID", "17"},
    };
    // The same texts are expected under each locale, because the date and number forms are fixed.
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::Russian), QLocale(QLocale::English)}) {
        QLocale::setDefault(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.list);
            EXPECT_EQ(SignedText(row, c.list), QString::fromUtf8(c.text));
        }
    }
    QLocale::setDefault(QLocale::c());

    row.edit();
    // At midnight the time part is left out entirely, leaving only the date.
    row.fieldByName("DATECREATE")->setValue(QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    row.post();
    EXPECT_EQ(SignedText(row, "DATECREATE"), "04.03.2026");
    // A SHA-1 digest is 20 bytes.
    EXPECT_EQ(SignedDigest(row, "DATECREATE").size(), 20);
}

// The digest is SHA-1 (FIPS 180-1) over the code page 1251 bytes of the signed
// text: the expected digits were computed apart, so a change of encoding (or
// of the text's form) cannot pass.
TEST(SignedText, DigestIsSha1OfTheCodePage1251Bytes)
{
    DataSet row;
    FillSignatureRow(row);
    row.edit();
    row.fieldByName("COMMENT")->setValue(QString::fromUtf8("Разрешить ёЁ №"));
    // A context text is signed just as it is written.
    row.fieldByName("RECCONTEXT")->setValue("UEsDBA==");
    row.post();
    EXPECT_EQ(SignedText(row, kSignedFieldList),
              QString::fromUtf8("04.03.2026 9:05:07,17,Иванов, И.И.,Разрешить ёЁ №,UEsDBA=="));
    EXPECT_EQ(SignedDigest(row, kSignedFieldList).toHex().toUpper(),
              "22F3B8B41117DC52AEFE2812CBF70425164644A8");
}

// The template list is the user's stored one when there is one; "-" is
// chosen when the dialog opens, so an untouched list stores the text alone.
TEST(SignComment, StoredTemplateListReplacesTheBuiltInOne)
{
    // Clears the application's stored settings, so the dialog starts from the built-in template
    // list.
    QSettings("Brenholt", "logdesk").clear();
    {
        TfrmSignComment dialog;
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Резолюция"));
        // Three built-in templates, with "-" at index 0 chosen when the dialog opens; the combo
        // box allows no typed template.
        EXPECT_EQ(dialog.cbTemplate->count(), 3);
        EXPECT_EQ(dialog.cbTemplate->currentIndex(), 0);
        EXPECT_FALSE(dialog.cbTemplate->isEditable());
        dialog.edtComment->setPlainText("one\ntwo");
        // Template "-" adds no line, and the editor's \n becomes \r\n.
        EXPECT_EQ(dialog.resolution(), "one\r\ntwo");
    }
    const QStringList own{"-", QString::fromUtf8("Допустить к работе")};
    // Stored under the dialog's settings key; from then on ResolutionTemplates returns this list
    // instead of the built-in one.
    SettingsStore("TfrmSignComment").setValue("cbTemplate.Items", own);
    EXPECT_EQ(ResolutionTemplates(), own);
    {
        TfrmSignComment dialog;
        dialog.cbTemplate->setCurrentIndex(1);
        dialog.edtComment->setPlainText("x");
        EXPECT_EQ(dialog.resolution(), QString::fromUtf8("Допустить к работе\r\nx"));
    }
    // Using the dialog does not rewrite the stored list.
    EXPECT_EQ(ResolutionTemplates(), own);
    QSettings("Brenholt", "logdesk").clear();
}
