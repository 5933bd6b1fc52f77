// Signatures of a record in the signature window and in the history window,
// first opening and later ones, and the audit of a site's 10,000 signatures.
//
// Site (SQLite, built once in the temporary folder by a child run of this
// program, so that this run starts with no check remembered): one user with a
// key pair, 982 records; records 1 and 2 with 100 signatures each (three-line
// resolutions), the others with 10 each.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_signatures

#include "DMUnit.h"
#include "ECCrypt.h"
#include "Messages.h"
#include "RecordSignatures.h"
#include "Schema.h"
#include "Signature.h"
#include "SignatureAudit.h"
#include "SoftwareKeyToken.h"
#include "SqlStatement.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace platform;

namespace
{

constexpr int kUid = 1;
// Records 1 and 2 carry 100 signatures each and the other 980 carry 10 each: 200 + 9,800 = 10,000,
// the count the audit covers.
constexpr int kRecords = 982;
constexpr int kManySignatures = 100;
constexpr int kFewSignatures = 10;
constexpr int kWindowRecord = 1;
// Records kWindowRecord and kHistoryRecord are both ≤ kHistoryRecord, so each has kManySignatures
// signatures; openHistory stops the run if its record has any other count.
constexpr int kHistoryRecord = 2;

QString siteFile()
{
    // The file has a fixed name in the system temporary folder and is kept, so later runs reuse
    // the site instead of building it again.
    return QDir::temp().filePath("ld_bench_signatures.db");
}

std::unique_ptr<database::TDM> connect(const QString& file, bool create = false)
{
    auto dm = std::make_unique<database::TDM>("bench /BDE");
    dm->Timer1->stop();
    dm->currentServer()->setDatabaseName(file);
    dm->currentServer()->setCreateIfMissing(create);
    dm->currentServer()->open();
    return dm;
}

void buildSite(const QString& file)
{
    auto dm = connect(file, true);
    Server& server = *dm->currentServer();
    database::CreateSystemTables(server);
    const signature::KeyPairTexts keys = signature::MakeKeyPair();
    server.execute("INSERT INTO PERSONS (UID, FIO, PUBLICKEY) VALUES (?, ?, ?)",
                   {kUid, QString::fromUtf8("Петров Пётр Петрович"), keys.publicText});
    server.execute("INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION, EXTTABLE) VALUES "
                   "('J`', 'J', 'J`', 'EXT_J')");
    server.execute(database::ExtensionTableStatement("EXT_J"));
    server.execute("ALTER TABLE EXT_J ADD NOTE varchar(200)");
    {
        // The 982 journal rows and their extension rows are inserted in one transaction.
        Transaction t(server);
        for (int r = 1; r <= kRecords; ++r) {
            server.execute("INSERT INTO CORETABLE (RECID, FULLPATH, DATECREATE, COMMENT) VALUES "
                           "(?, 'J`', ?, ?)",
                           {r, QDateTime(QDate(2026, 11, 1), QTime(8, 0)),
                            QString::fromUtf8("Запись %1").arg(r)});
            server.execute("INSERT INTO EXT_J (RECID, NOTE) VALUES (?, ?)",
                           {r, QString::fromUtf8("Примечание %1").arg(r)});
        }
        t.commit();
    }
    // The secret key is written as a software token into this folder, and the token library reads
    // it from there; the folder is removed only when buildSite returns, after all signing is done.
    QTemporaryDir tokens;
    signature::WriteSecretKeyToken(tokens.path(), signature::kUsbPort, {1}, keys.secretText);
    signature::SoftwareKeyTokenLibrary library(tokens.path());
    // Every message is answered Ok, so signing never waits on a prompt.
    const ScopedMessageHandler quiet([](const Message&) { return MsgAnswer::Ok; });
    for (int r = 1; r <= kRecords; ++r) {
        // A fresh RecordSignatures object is opened for each record, for the single user.
        signature::RecordSignatures signatures(*dm);
        signatures.open(r, kUid);
        const int count = r <= kHistoryRecord ? kManySignatures : kFewSignatures;
        for (int i = 0; i < count; ++i) {
            const QString comment =
                QString::fromUtf8("Разрешить\r\nСмена %1\r\nЗамечаний нет").arg(i);
            // Each signature on a record gets the same three-line resolution, differing only in
            // the shift number i.
            signatures.sign([&] { return std::optional<QString>(comment); }, library);
        }
    }
}

// The site, built by a child run at the first use.
QString site()
{
    const QString file = siteFile();
    if (!QFileInfo::exists(file)) {
        // The child writes to a temporary ".building" name, which is renamed only after the child
        // exits with 0. A build that is cut short therefore never leaves a file under the final
        // name for a later run to take as complete. A stale ".building" file is removed first.
        const QString building = file + ".building";
        QFile::remove(building);
        if (QProcess::execute(QCoreApplication::applicationFilePath(),
                              {"--make-site", building}) != 0)
            qFatal("cannot build the signature site");
        QFile::rename(building, file);
    }
    return file;
}

struct Bench {
    std::unique_ptr<database::TDM> dm = connect(site());
    signature::SignatureVerifier verifier;
    Bench()
    {
        // Every row check made through the module goes to the verifier, giving 1 when the row
        // passes and 0 when it does not.
        dm->SignatureCheck = [this](DataSet& row) { return verifier.checkRow(row) ? 1 : 0; };
    }
    void openWindow()
    {
        signature::TfrmSignature window(*dm);
        // The modal show is replaced so ShowSignatures returns after processing pending events
        // instead of waiting for the user. The window is destroyed at the end of the scope.
        window.showModal = [](QDialog&) { QCoreApplication::processEvents(); };
        window.ShowSignatures(kWindowRecord, kUid);
    }
    void openHistory()
    {
        // Closing before setting the parameter makes the open query record 2 again.
        dm->HistoryQ->close();
        dm->HistoryQ->setParam("RecID", kHistoryRecord);
        dm->HistoryQ->open();
        if (dm->HistoryQ->recordCount() != kManySignatures)
            qFatal("the history does not hold the signatures");
    }
};

std::unique_ptr<Bench>& benchHolder()
{
    static std::unique_ptr<Bench> holder;
    return holder;
}

Bench& bench()
{
    return *benchHolder();
}

// A first opening happens once per run: timed once, reported as it was.
template <class F> void timeOnce(benchmark::State& state, F&& open)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        open();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_SignatureWindowFirst(benchmark::State& state)
{
    timeOnce(state, [] { bench().openWindow(); });
}
void BM_SignatureWindowLater(benchmark::State& state)
{
    for (auto _ : state)
        bench().openWindow();
}
void BM_HistoryFirst(benchmark::State& state)
{
    timeOnce(state, [] { bench().openHistory(); });
}
void BM_HistoryLater(benchmark::State& state)
{
    for (auto _ : state)
        bench().openHistory();
}
void BM_Audit(benchmark::State& state)
{
    for (auto _ : state) {
        const signature::AuditTotals totals =
            signature::AuditSignatures(*bench().dm, QString(), QDateTime(), [](auto&) {});
        // The counter keeps the total from the last iteration.
        state.counters["signatures"] = totals.signatures;
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // In child mode, the program only builds the site at the given path and exits, before the
    // benchmark library sees the arguments.
    if (argc == 3 && QByteArray(argv[1]) == "--make-site") {
        buildSite(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // Constructing Bench calls site(), so the first run spawns the child build here, before any
    // benchmark is timed.
    benchHolder() = std::make_unique<Bench>();
    // Registered in the order they must run: first openings before any check
    // is remembered.
    benchmark::RegisterBenchmark("SignatureWindow/100/first", BM_SignatureWindowFirst)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("History/100/first", BM_HistoryFirst)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("SignatureWindow/100/later", BM_SignatureWindowLater)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("History/100/later", BM_HistoryLater)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Audit/10000", BM_Audit)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchHolder().reset(); // while the database drivers are still there
    return 0;
}
