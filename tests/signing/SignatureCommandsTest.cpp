// logdeskctl's signature commands on the demo site, as an administrator and
// an auditor run them.

#include "ContextPacking.h"
#include "CtlRunner.h"
#include "DataSet.h"

#include <gtest/gtest.h>

class SignatureCommandsTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        runner = std::make_unique<Ctl>(*db);
    }
    CtlResult ctl(const QStringList& args) const { return (*runner)(args); }

    // Runs a command with the key token of a demo user plugged in.
    CtlResult withToken(int uid, const QStringList& args)
    {
        qputenv("LOGDESK_KEYTOKEN_DIR", (keys.path() + "/user" + QString::number(uid)).toUtf8());
        const CtlResult result = ctl(args);
        qunsetenv("LOGDESK_KEYTOKEN_DIR");
        return result;
    }
    // The audit's lines without the totals.
    static QStringList signatureLines(const CtlResult& audit)
    {
        QStringList lines = audit.out.split('\n', Qt::SkipEmptyParts);
        lines.removeLast();
        return lines;
    }

    QTemporaryDir keys;
    std::unique_ptr<Ctl> runner;
};

TEST_P(SignatureCommandsTest, DemoSignaturesAuditSignAndRevoke)
{
    ASSERT_EQ(ctl({"demo-db", "--keys", keys.path()}).exitCode, 0);

    // The demo holds an intact signature pair, one of a record changed since
    // and a revoked one, which the audit does not list.
    CtlResult audit = ctl({"audit"});
    EXPECT_EQ(audit.exitCode, 1) << audit.err.toStdString();
    QStringList lines = signatureLines(audit);
    ASSERT_EQ(lines.size(), 4) << audit.out.toStdString();
    EXPECT_EQ(lines.filter(QString::fromUtf8("\tOK\tИзменена")).size(), 1);
    EXPECT_EQ(lines.filter("\tOK\tOK").size(), 3);
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8("\t1 Петров Пётр Петрович\t")));
    EXPECT_TRUE(audit.out.endsWith("signatures: 4, signature errors: 0, changed records: 1\n"));

    // Signed by the user whose token is plugged in; another's token is refused.
    const CtlResult refused = withToken(2, {"sign-record", "5", "--user", "1", "--password", "demo"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8("Секретный ключ неверен, подпись невозможна")));
    const CtlResult signedRecord =
        withToken(1, {"sign-record", "5", "--template", QString::fromUtf8("Разрешить"), "--comment",
                      QString::fromUtf8("Без замечаний"), "--user", "1", "--password", "demo"});
    ASSERT_EQ(signedRecord.exitCode, 0) << signedRecord.err.toStdString();
    const QString idx = signedRecord.out.section("IDX ", 1).trimmed();
    audit = ctl({"audit", "--since", "01.01.2000"});
    EXPECT_EQ(signatureLines(audit).filter(QRegularExpression("^5\t" + idx + "\t1 .*\tOK\tOK$")).size(),
              1)
        << audit.out.toStdString();

    // Only the signer revokes, and only when he confirms.
    EXPECT_EQ(ctl({"revoke", idx, "--yes", "--user", "2", "--password", "shift"}).exitCode, 1);
    EXPECT_EQ(ctl({"revoke", idx, "--user", "1", "--password", "demo"}).exitCode, 1);
    EXPECT_EQ(ctl({"revoke", idx, "--yes", "--user", "1", "--password", "demo"}).exitCode, 0);
    EXPECT_EQ(signatureLines(ctl({"audit"})).size(), 4);
    EXPECT_EQ(ctl({"audit", "--since", "2000-01-01"}).exitCode, 2);
}

INSTANTIATE_BACKENDS(SignatureCommandsTest);

// Every value a snapshot can hold is printed: arrays item by item, pictures
// by size and first bytes.
TEST(UnpackContextCommand, PrintsArraysAndBinaryValues)
{
    platform::DataSet row;
    row.addFieldDef("N", platform::FieldType::Integer);
    row.addFieldDef("PIC", platform::FieldType::Graphic);
    row.open();
    row.append();
    row.fieldByName("N")->setValue(0x5A5A5A5A);
    row.fieldByName("PIC")->setValue(QByteArray("\x89PNG", 4));
    row.post();
    QByteArray bytes = row.saveToBytes();
    // The integer becomes an array of 1 and NULL (tag 5, bounds 0..1).
    const QByteArray integer("\x00\x5A\x5A\x5A\x5A", 5);
    const qsizetype at = bytes.indexOf(integer);
    ASSERT_GE(at, 0);
    bytes.replace(at, integer.size(),
                  QByteArray("\x05\x00\x00\x00\x00\x01\x00\x00\x00\x00\x01\x00\x00\x00\x08", 15));

    QProcess proc;
    proc.start(Ctl::path(), {"unpack-context", signature::PackSnapshot(bytes)});
    ASSERT_TRUE(proc.waitForFinished(60000));
    const QString out = QString::fromUtf8(proc.readAllStandardOutput());
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("N (type 3, size 0) = [1, NULL]")) << out.toStdString();
    EXPECT_TRUE(out.contains("PIC (type 17, size 0) = <4 bytes: 89 50 4e 47>")) << out.toStdString();
}
