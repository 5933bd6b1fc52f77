// Several workstations saving new records at the same moment: each process
// is a logdeskctl add-record that logs on and saves its records one by one
// through TDM.BeforeInsert and TDM.UsrModify.

#include "DataModuleFixture.h"
#include "SHA.h"
#include "TextEncoding.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace database;

namespace
{

// 4 processes of 100 records each make the 400 saves checked below.
constexpr int kProcesses = 4;
constexpr int kRecordsEach = 100;

QString logdeskctlPath()
{
    // The tool is looked for two directories above the test binary's directory.
    return QFileInfo(QCoreApplication::applicationDirPath() + "/../../tools/logdeskctl/logdeskctl")
        .absoluteFilePath();
}

} // namespace

class ConcurrentSave : public DataModuleTest
{
};

TEST_P(ConcurrentSave, NumbersAreNeverGivenTwice)
{
    const QString ctl = logdeskctlPath();
    ASSERT_TRUE(QFileInfo::exists(ctl)) << "build logdeskctl first: " << ctl.toStdString();
    addJournal("J`", "Журнал", "EXT_J", {"N integer"});
    // Everyone gets ALL rights, so the processes may create records.
    exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES ('J`', 'ALL', "
         "'ALL=r,w,c,d')");
    // Numbering starts at 1, so 400 saves must leave NEXTNUM at 401.
    exec("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES ('J`', 'NUM', 1)");
    storeRecordForm("J`");
    // The stored hash is the SHA-1 hex of the CP1251 bytes of "pw", the password each process logs
    // on with.
    exec("INSERT INTO PERSONS (UID, FIO, PWDHASH) VALUES (5, 'Оператор', ?)",
         {signature::Sha1Hex(platform::ToCp1251("pw"))});

    // The program's own database account, as the connection dialog uses it.
    const QStringList connection = db->programCtlOptions();
    QTemporaryDir profile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // USERPROFILE points at an empty temporary directory, which is removed when the test ends.
    env.insert("USERPROFILE", profile.path());
    std::vector<std::unique_ptr<QProcess>> processes;
    // Every process starts before any is awaited, so their saves overlap.
    for (int p = 0; p < kProcesses; ++p) {
        auto proc = std::make_unique<QProcess>();
        proc->setProcessEnvironment(env);
        proc->start(ctl,
                    QStringList{"add-record", "J`", QString("COMMENT=process %1").arg(p),
                                QString("N=%1").arg(p), "--count", QString::number(kRecordsEach),
                                "--user", "5", "--password", "pw"} +
                        connection);
        processes.push_back(std::move(proc));
    }
    for (auto& proc : processes) {
        // Each process gets up to five minutes.
        ASSERT_TRUE(proc->waitForFinished(300000));
        EXPECT_EQ(proc->exitCode(), 0) << proc->readAllStandardError().toStdString();
    }

    const int total = kProcesses * kRecordsEach;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CORETABLE"), total);
    // 400 distinct numbers with a maximum of 400, and NEXTNUM at 401, mean no number was given
    // twice.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT NUM) FROM CORETABLE"), total);
    EXPECT_EQ(count("SELECT MAX(NUM) FROM CORETABLE"), total);
    EXPECT_EQ(count("SELECT NEXTNUM FROM NEXTNUMS"), total + 1);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT RECID) FROM EXT_J"), total);
    EXPECT_EQ(count("SELECT COUNT(*) FROM EXT_J"), total);
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY WHERE KIND=0"), total);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT RECID) FROM HISTORY WHERE KIND=0"), total);
    // Every history row joins to a saved record, 400 in all.
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTORY h JOIN CORETABLE c ON c.RECID=h.RECID"), total);
    // Each process's N value shows that all 100 of its records arrived.
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(count("SELECT COUNT(*) FROM EXT_J WHERE N=?", {p}), kRecordsEach)
            << "process " << p;
}

INSTANTIATE_BACKENDS(ConcurrentSave);
