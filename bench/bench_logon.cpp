// The whole log-on on a large site, with and without the equipment cache file,
// against merely reading every row that a log-on reads from the server, in
// the same run; the data module is constructed inside the timing on both
// sides.
//
// Site: 2,000 journals (5 top-level, 4 levels), 20,000 CONFORMS rows with
// rights, 30 references of 1,000 rows, 100,000 equipment items in 6 levels.
// SQLite always; PostgreSQL when LOGDESK_TEST_PG holds connection words.
//
//   build/bench/bench_logon --benchmark_counters_tabular=true

#include "DMUnit.h"
#include "Error.h"
#include "JConnection.h"
#include "MagCommon.h"
#include "Messages.h"
#include "SHA.h"
#include "Schema.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace platform;

namespace
{

// Connection settings as the log-on dialog takes them. For PostgreSQL, database holds "name:user",
// which is split at the colon later.
struct Site {
    ServerKind kind;
    QString address;
    QString database; // what the dialog's "Имя базы данных" holds
};

QMap<QString, QString> pgWords()
{
    QMap<QString, QString> words;
    // section(u'=', 1) keeps everything after the first '=', so values may themselves contain '='.
    for (const QString& w : qEnvironmentVariable("LOGDESK_TEST_PG").split(u' ', Qt::SkipEmptyParts))
        if (w.contains(u'='))
            words.insert(w.section(u'=', 0, 0), w.section(u'=', 1));
    return words;
}

// Inserts rows with one prepared statement.
void insertRows(Server& s, const QString& table, int columns,
                const std::function<QVariantList(int)>& row, int count)
{
    // The INSERT names no columns, so row(i) must return exactly columns values in the table's
    // column order. The first failed row throws.
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks.append("?");
    QSqlQuery q(s.database());
    q.prepare("INSERT INTO " + table + " VALUES (" + marks.join(',') + ")");
    for (int i = 0; i < count; ++i) {
        for (const QVariant& v : row(i))
            q.addBindValue(v);
        if (!q.exec())
            throw Error("insert into " + table + " failed");
    }
}

void fillSite(Server& s)
{
    Transaction t(s);
    database::CreateSystemTables(s);
    // The stored hash is of "bench", the password that both the log-on and the raw read use.
    s.execute("INSERT INTO PERSONS (UID, FIO, PWDHASH, GID) VALUES (1, 'Оператор', '" +
              signature::Sha1Hex("bench") + "', 2)");
    // Journals: 5 top-level, each with 7 groups, each with 7 sub-groups, each
    // with 7 journals: 5 * (1 + 7 + 49 + 343) = 2,000.
    QStringList paths, names;
    for (int a = 0; a < 5; ++a) {
        const QString pa = QString("J%1`").arg(a), na = QString("Журнал %1`").arg(a);
        paths << pa;
        names << na;
        for (int b = 0; b < 7; ++b) {
            const QString pb = pa + QString("G%1`").arg(b), nb = na + QString("Группа %1`").arg(b);
            paths << pb;
            names << nb;
            for (int c = 0; c < 7; ++c) {
                const QString pc = pb + QString("S%1`").arg(c),
                              nc = nb + QString("Раздел %1`").arg(c);
                paths << pc;
                names << nc;
                for (int d = 0; d < 7; ++d) {
                    paths << pc + QString("L%1`").arg(d);
                    names << nc + QString("Лист %1`").arg(d);
                }
            }
        }
    }
    // The description is the last named part of the full name: "Журнал 0`Группа 1`" gives "Группа
    // 1". Only the top-level journals, with one backtick, get the extension table "EXT".
    insertRows(
        s, "MAGS", 5,
        [&](int i) {
            const QString desc = names[i].section(u'`', -2, -2);
            return QVariantList{paths[i], desc, names[i],
                                paths[i].count(u'`') == 1 ? QVariant("EXT") : QVariant(),
                                QVariant()};
        },
        int(paths.size()));
    // 10 rights rows per journal.
    insertRows(
        s, "CONFORMS", 5,
        [&](int i) {
            // Row i is field i mod 10 of journal i/10, which gives 2,000 × 10 = 20,000 rows.
            // Fields 0 to 3 link to REF0 to REF3, and every row gets the same rights text.
            const int j = i / 10, f = i % 10;
            const QString field = f == 0 ? QString("ALL") : QString("F%1").arg(f);
            return QVariantList{paths[j], field, QString("Поле %1").arg(f),
                                f < 4 ? QVariant(QString("REF%1 (Справочник)").arg(f)) : QVariant(),
                                QString("U1=r,w(1>2|3;2>3)\r\nG2=r,w,c\r\nALL=r")};
        },
        20000);
    for (int r = 0; r < 30; ++r) {
        const QString table = QString("REF%1").arg(r);
        s.execute(database::ReferenceTableStatement(table));
        s.execute(QString("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('Справочник %1', '%2')")
                      .arg(r)
                      .arg(table));
        // Each reference gets codes 1 to 1,000.
        insertRows(
            s, table, 2,
            [&](int i) {
                return QVariantList{i + 1, QString("Значение %1 справочника").arg(i + 1)};
            },
            1000);
    }
    // Equipment: 6 levels of 5, 5, 5, 8, 10 and 9 children, cut at 100,000.
    int n = 0;
    QSqlQuery q(s.database());
    q.prepare("INSERT INTO EQUIPMENT VALUES (?, ?, ?, ?)");
    // Declared as std::function so the lambda can call itself.
    std::function<void(const QString&, const QString&, int)> level =
        [&](const QString& path, const QString& full, int depth) {
            // Full levels would give 5 + 25 + 125 + 1,000 + 10,000 + 90,000 = 101,130 items.
            // Insertion is depth first, so the cut at 100,000 drops the tail of the last subtrees.
            // Codes run from C0 to C99999.
            static const int fan[] = {5, 5, 5, 8, 10, 9};
            if (depth == 6)
                return;
            for (int i = 0; i < fan[depth] && n < 100000; ++i) {
                const QString p = path + QString("E%1`").arg(i);
                const QString name = QString("Оборудование %1.%2").arg(depth).arg(i);
                const QString f = full + name + u'`';
                q.addBindValue(p);
                q.addBindValue(name);
                q.addBindValue(QString("C%1").arg(n));
                q.addBindValue(f);
                if (!q.exec())
                    throw Error("insert into EQUIPMENT failed");
                ++n;
                level(p, f, depth + 1);
            }
        };
    level(QString(), QString(), 0);
    t.commit();
}

// Built once, on first use from main's registration, so filling happens before any timing. SQLite
// is always index 0 and PostgreSQL index 1, the indices the benchmarks are registered with.
struct Sites {
    QTemporaryDir dir;
    std::vector<std::pair<std::string, Site>> list;
    std::unique_ptr<Server> pgAdmin;
    QString pgDatabase;
    Sites()
    {
        Site lite{ServerKind::BDE, QString(), dir.filePath("site.db")};
        Server s(ServerKind::BDE);
        s.setDatabaseName(lite.database);
        s.setCreateIfMissing(true);
        s.open();
        fillSite(s);
        list.push_back({"SQLite", lite});
        const auto w = pgWords();
        if (!w.isEmpty()) {
            pgAdmin = std::make_unique<Server>(ServerKind::TCP);
            pgAdmin->setAddress(w.value("host") + ":" + w.value("port"));
            pgAdmin->setDatabaseName("postgres");
            pgAdmin->setUserName(w.value("user"));
            pgAdmin->setPassword(w.value("password"));
            pgAdmin->open();
            // A fresh name per run, "bench_" plus 12 hex digits, so runs never share a database.
            pgDatabase = "bench_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
            pgAdmin->execute("CREATE DATABASE " + pgDatabase +
                             " TEMPLATE template0 ENCODING 'UTF8'");
            Server p(ServerKind::TCP);
            p.setAddress(w.value("host") + ":" + w.value("port"));
            p.setDatabaseName(pgDatabase);
            p.setUserName(w.value("user"));
            p.setPassword(w.value("password"));
            p.open();
            fillSite(p);
            // The address is read back from p, and the database entry takes the "name:user" form
            // that log-on expects.
            list.push_back({"PostgreSQL", Site{ServerKind::TCP, p.address(),
                                               pgDatabase + ":" + w.value("user")}});
        }
    }
    ~Sites()
    {
        if (pgAdmin)
            pgAdmin->execute("DROP DATABASE IF EXISTS " + pgDatabase + " WITH (FORCE)");
    }
};

// Kept separately from sites() so main can reset it while the drivers are still loaded.
std::unique_ptr<Sites>& sitesHolder()
{
    static std::unique_ptr<Sites> s;
    return s;
}

Sites& sites()
{
    if (!sitesHolder())
        sitesHolder() = std::make_unique<Sites>();
    return *sitesHolder();
}

QString switchOf(const Site& site)
{
    return site.kind == ServerKind::BDE ? "x /BDE" : "x /RDA";
}

// One whole log-on, from the construction of the data module to the trees
// built; the cache file is removed beforehand when it is to be absent.
void logOnOnce(const Site& site, const QString& cacheFile, bool withCacheFile,
               benchmark::State& state)
{
    // Removing the cache file and clearing ReferencesLoaded happen untimed, so each iteration
    // starts the same way.
    state.PauseTiming();
    if (!withCacheFile)
        QFile::remove(cacheFile);
    database::LogOn().ReferencesLoaded = false;
    state.ResumeTiming();
    // The module's construction counts toward the log-on's time.
    auto dm = std::make_unique<database::TDM>(switchOf(site));
    dm->Timer1->stop();
    auto view = std::make_unique<startup::HeadlessLogOnView>();
    dm->currentServer()->setDatabaseName(site.database.section(u':', 0, 0));
    startup::ConnectAndLogOn(*dm, *view, site.address, site.database, "1", "bench");
    state.PauseTiming();
    // The site has exactly 100,000 items, so a smaller tree means the log-on did not finish. The
    // check and teardown are untimed.
    if (!dm->currentServer()->connected() || view->equipmentTree().count() < 100000)
        state.SkipWithError("log-on failed");
    // Taking down what the log-on built is no part of it.
    startup::Disconnect(*dm, *view);
    view.reset();
    dm.reset();
    state.ResumeTiming();
}

// The baseline: the data module constructed as for a log-on, then every row
// that a log-on without the cache file reads, each value touched, nothing
// built. A log-on with its cache file is held to the same figure.
void rawReadOnce(const Site& site)
{
    // The whole function is timed, including the module's construction, to match the log-on side.
    database::TDM dm(switchOf(site));
    dm.Timer1->stop();
    Server& s = *dm.currentServer();
    s.setAddress(site.address);
    s.setDatabaseName(site.database.section(u':', 0, 0));
    const QString user = site.database.section(u':', 1);
    // The SQLite entry has no colon, so the user is empty and "logdesk" is used.
    s.setUserName(user.isEmpty() ? "logdesk" : user);
    s.setPassword("bench");
    s.open();
    QStringList statements = {"select * from PERSONS", "SELECT * FROM refs",
                              "SELECT * FROM CONFORMS",
                              "SELECT * from mags order by FULLDESCRIPTION"};
    for (int r = 0; r < 30; ++r)
        statements.append(QString("Select * from  REF%1 order by aCode").arg(r));
    statements.append(
        "Select FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION from Equipment order by FULLPATH");
    qint64 touched = 0;
    for (const QString& text : statements) {
        QSqlQuery q = s.execute(text);
        const int columns = q.record().count();
        while (q.next())
            for (int c = 0; c < columns; ++c)
                touched += q.value(c).isValid();
    }
    // The count of valid values is passed here so the reading loop cannot be optimised away.
    benchmark::DoNotOptimize(touched);
}

void BM_LogOn(benchmark::State& state, size_t siteIndex, bool withCacheFile)
{
    const Site& site = sites().list.at(siteIndex).second;
    QString cacheFile;
    { // a log-on that leaves the cache file current
        // This log-on runs before the timed loop, writes a current cache file and yields its path.
        database::TDM dm(switchOf(site));
        startup::HeadlessLogOnView view;
        startup::ConnectAndLogOn(dm, view, site.address, site.database, "1", "bench");
        cacheFile = catalogue::EquipmentCachePath(dm);
        startup::Disconnect(dm, view);
    }
    for (auto _ : state)
        logOnOnce(site, cacheFile, withCacheFile, state);
}

void BM_RawRead(benchmark::State& state, size_t siteIndex)
{
    const Site& site = sites().list.at(siteIndex).second;
    for (auto _ : state)
        rawReadOnce(site);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // Every message is printed and answered Ok, so no log-on question blocks a run.
    SetMessageHandler([](const Message& m) {
        fprintf(stderr, "message: %s\n", m.text.toUtf8().constData());
        return MsgAnswer::Ok;
    });
    benchmark::Initialize(&argc, argv);
    for (size_t i = 0; i < sites().list.size(); ++i) {
        const std::string name = sites().list[i].first;
        benchmark::RegisterBenchmark(("RawRead/" + name).c_str(), BM_RawRead, i)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        // Each site gets RawRead and two LogOn runs, cache_absent and cache_present, of three
        // iterations each.
        for (bool cache : {false, true}) {
            const std::string suffix = name + (cache ? "/cache_present" : "/cache_absent");
            benchmark::RegisterBenchmark(("LogOn/" + suffix).c_str(), BM_LogOn, i, cache)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sitesHolder().reset(); // while the database drivers are still there
    return 0;
}
