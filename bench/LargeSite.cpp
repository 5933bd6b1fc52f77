/*
 * Builds a reproducible benchmark database for SQLite or PostgreSQL and hands out data modules
 * connected to it. BuildLargeSite creates, in one transaction, the system tables, three journals,
 * an extension table with added columns and an index, three reference tables linked through
 * CONFORMS, an equipment tree from buildEquipment, and one CORETABLE row plus one extension row
 * per record. All bulk rows go through BatchInsert. ConfigureLargeSite builds under a temporary
 * name and renames it only after the build succeeds, so an existing file or database counts as
 * finished. LargeSiteModule keeps one TDM per backend in a static map until
 * ReleaseLargeSiteModules.
 */
#include "LargeSite.h"

#include "DMUnit.h"
#include "Error.h"
#include "MagCommon.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace platform;

namespace bench
{

namespace
{

// With the extension table's ten columns, a full batch binds 2,000 values in one statement.
constexpr int kRowsPerInsert = 200;
// The seed feeds the one generator in BuildLargeSite, so the null codes, OBJECT picks, STATE and
// reference codes repeat from build to build.
constexpr quint32 kSeed = 4711;
const char* const kReferences[] = {"REF_A", "REF_B", "REF_C"};
// Reference tables get codes 1 to 40, and the R1 to R3 values drawn per record fall in that range.
constexpr int kCodesPerReference = 40;
// Equipment: this many children per node, level by level.
constexpr int kFanOut = 10;

// Inserts rows in multi-row statements of bound values.
class BatchInsert
{
public:
    // The head is built once, for example "INSERT INTO T (A,B) VALUES ". Each flush appends one
    // placeholder group per buffered row to it.
    BatchInsert(Server& server, const QString& table, const QStringList& columns)
        : m_server(server),
          m_head("INSERT INTO " + table + " (" + columns.join(u',') + ") VALUES "),
          m_columns(int(columns.size()))
    {
    }
    // Each values list must hold exactly as many entries as there are columns. Values are appended
    // flat, and flush assumes that count per row.
    void row(const QVariantList& values)
    {
        m_values += values;
        // Flushing at 200 rows bounds the statement size. The caller must call flush once more at
        // the end for the remainder.
        if (++m_rows == kRowsPerInsert)
            flush();
    }
    void flush()
    {
        // With nothing buffered, no statement is sent, since an INSERT without a VALUES group
        // would be malformed.
        if (m_rows == 0)
            return;
        // For 3 columns this gives "(?,?,?,"; chop drops the trailing comma and the ")" closes the
        // group.
        QString marks = "(" + QString("?,").repeated(m_columns);
        marks.chop(1);
        marks += ")";
        QStringList all;
        for (int i = 0; i < m_rows; ++i)
            all.append(marks);
        m_server.execute(m_head + all.join(u','), m_values);
        m_values.clear();
        m_rows = 0;
    }

private:
    // Held by reference, so the server must outlive the inserter.
    Server& m_server;
    QString m_head;
    int m_columns;
    QVariantList m_values;
    int m_rows = 0;
};

// Builds the tree breadth first, giving each parent up to kFanOut children and stopping at exactly
// count items. For example, with count 25 the root gets N1` to N10`, then N1` gets ten children
// and N2` five, and the loop breaks. Paths are returned in insertion order.
QStringList buildEquipment(Server& server, int count, QRandomGenerator& rng)
{
    QStringList paths;
    paths.reserve(count);
    BatchInsert insert(server, "EQUIPMENT", {"FULLPATH", "DESCRIPTION", "CODE", "FULLDESCRIPTION"});
    struct Node {
        QString path, fullDescription;
    };
    // The root has an empty path and description, so first-level paths carry no prefix.
    std::vector<Node> level{{QString(), QString()}};
    while (paths.size() < count) {
        std::vector<Node> next;
        for (const Node& parent : level) {
            // The count check inside the loop stops partway through a parent's children.
            for (int c = 0; c < kFanOut && paths.size() < count; ++c) {
                const QString name = QString("Узел %1").arg(c + 1);
                Node n{parent.path + QString("N%1`").arg(c + 1),
                       parent.fullDescription + name + u'`'};
                // About one item in three gets a NULL code. The others get "C-" plus the number of
                // items made so far, which keeps non-null codes distinct.
                const QVariant code =
                    rng.bounded(3u) == 0 ? QVariant() : QVariant(QString("C-%1").arg(paths.size()));
                insert.row({n.path, name, code, n.fullDescription});
                paths.append(n.path);
                next.push_back(std::move(n));
            }
            // This also leaves the outer loop once the count is reached.
            if (paths.size() >= count)
                break;
        }
        level = std::move(next);
    }
    // Sends the last partial batch.
    insert.flush();
    return paths;
}

} // namespace

void BuildLargeSite(Server& server, const LargeSiteSize& size)
{
    // Only the column type name for AMOUNT depends on the dialect.
    const bool pg = server.dialect() == SqlDialect::PostgreSQL;
    QRandomGenerator rng(kSeed);
    Transaction transaction(server);
    database::CreateSystemTables(server);
    server.execute("INSERT INTO PERSONS (UID, FIO, PWDHASH) VALUES (1, 'Оператор', NULL)");
    // Only the top journal "BIG`" names the extension table; the two journals below it get NULL.
    for (const char* path : {"BIG`", "BIG`A`", "BIG`B`"})
        server.execute("INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION, EXTTABLE) VALUES "
                       "(?, ?, ?, ?)",
                       {QString(path), QString("Журнал ") + path, QString("Журнал ") + path,
                        QString(path) == "BIG`" ? QVariant(QString(kLargeExtTable)) : QVariant()});
    server.execute(database::ExtensionTableStatement(kLargeExtTable));
    const QString dbl = pg ? "double precision" : "double";
    // These nine columns, with RECID, are the ten that the ext inserter writes further down.
    for (const QString& column :
         {QString("R1 integer"), QString("R2 integer"), QString("R3 integer"),
          QString("N1 integer"), QString("N2 integer"), "AMOUNT " + dbl,
          QString("NOTE varchar(100)"), QString("CHECKED timestamp"), QString("DETAILS text")})
        server.execute(QString("ALTER TABLE ") + kLargeExtTable + " ADD " + column);
    // A site keeps the extension table's record number indexed; the join and
    // the save find their row by it.
    server.execute(QString("CREATE INDEX EXT_BIG_RECID ON ") + kLargeExtTable + " (RECID)");

    // Incremented before use, so REF_A, REF_B and REF_C map to R1, R2 and R3 in array order.
    int refIndex = 0;
    for (const char* table : kReferences) {
        server.execute(database::ReferenceTableStatement(table));
        server.execute("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES (?, ?)",
                       {QString("Справочник ") + table, QString(table)});
        BatchInsert codes(server, table, {"aCode", "aValue"});
        for (int c = 1; c <= kCodesPerReference; ++c)
            codes.row({c, QString("Значение %1 %2").arg(table).arg(c)});
        codes.flush();
        server.execute(
            "INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME) VALUES ('BIG`', ?, ?, ?)",
            {QString("R%1").arg(++refIndex), QString("Поле %1").arg(refIndex),
             QString(table) + " (Справочник)"});
    }
    server.execute("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME) VALUES "
                   "('BIG`', 'OBJECT', 'Объект', 'Equipment (Оборудование)')");

    // Equipment is built before the records because each record's OBJECT is a path drawn from this
    // list.
    const QStringList equipment = buildEquipment(server, size.equipment, rng);
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    {
        BatchInsert core(server, "CORETABLE",
                         {"RECID", "FULLPATH", "DATECREATE", "DATE1", "DATE2", "OBJECT", "COMMENT",
                          "NUM", "STATE"});
        BatchInsert ext(
            server, kLargeExtTable,
            {"RECID", "R1", "R2", "R3", "N1", "N2", "AMOUNT", "NOTE", "CHECKED", "DETAILS"});
        for (int id = 1; id <= size.records; ++id) {
            // Each record is 150 seconds after the previous one, so id 24 lands one hour after the
            // start. DATE2 is one hour after DATE1 and CHECKED one day after.
            const QDateTime d1 = start.addSecs(qint64(id) * 150);
            // The journal is chosen by id mod 3: 1 gives "BIG`A`", 2 gives "BIG`B`", 0 gives
            // "BIG`". STATE lies in 0 to 3.
            core.row({id,
                      id % 3 == 0   ? "BIG`"
                      : id % 3 == 1 ? "BIG`A`"
                                    : "BIG`B`",
                      d1, d1, d1.addSecs(3600),
                      equipment[int(rng.bounded(quint32(equipment.size())))],
                      QString("Запись номер %1").arg(id), id, int(rng.bounded(4u))});
            auto code = [&] { return int(1 + rng.bounded(quint32(kCodesPerReference))); };
            // Braced lists evaluate left to right, so the order of the generator calls here fixes
            // the content; reordering them changes every build. AMOUNT is 0 to 999.99 in cents,
            // and NOTE cycles through 97 texts.
            ext.row({id, code(), code(), code(), int(rng.bounded(1000u)), int(rng.bounded(1000u)),
                     double(rng.bounded(100000u)) / 100.0, QString("Примечание %1").arg(id % 97),
                     d1.addDays(1),
                     QString("Подробности записи %1: осмотр, замеры, выводы.").arg(id)});
        }
        // Both inserters flush after the loop, since neither sees the other's batches.
        core.flush();
        ext.flush();
    }
    // Commit happens only after every row is inserted.
    transaction.commit();
}

bool LargeSitePostgresAvailable()
{
    return !qEnvironmentVariable("LOGDESK_TEST_PG").isEmpty();
}

void ConfigureLargeSite(Server& server, const LargeSiteSize& size)
{
    // The name encodes the size, so each size keeps its own database; the default size gives
    // ld_bench_200000_100000.
    const QString name = QString("ld_bench_%1_%2").arg(size.records).arg(size.equipment);
    if (server.kind() == ServerKind::BDE) {
        const QString folder = qEnvironmentVariable("LOGDESK_BENCH_SITES");
        const QString file =
            (folder.isEmpty() ? QDir::temp() : QDir(folder)).filePath(name + ".db");
        server.setDatabaseName(file);
        // An existing file is taken as complete, because builds happen under the ".building" name
        // and are renamed only at the end.
        if (QFileInfo::exists(file))
            return;
        const QString building = file + ".building";
        // Clears a leftover from an interrupted build.
        QFile::remove(building);
        {
            // The builder is scoped so that its connection is closed before the file is renamed.
            Server builder(ServerKind::BDE);
            builder.setDatabaseName(building);
            builder.setCreateIfMissing(true);
            builder.open();
            BuildLargeSite(builder, size);
        }
        QFile::rename(building, file);
        return;
    }
    // Parses space-separated key=value words. Words without '=' or starting with '=' are skipped,
    // and a later key overwrites an earlier one. For example, "host=db port=5433" gives the
    // address "db:5433".
    QMap<QString, QString> words;
    for (const QString& w : qEnvironmentVariable("LOGDESK_TEST_PG").split(u' ', Qt::SkipEmptyParts))
        if (const qsizetype eq = w.indexOf(u'='); eq > 0)
            words.insert(w.left(eq), w.mid(eq + 1));
    const QString address = words.value("host", "127.0.0.1") + ":" + words.value("port", "5432");
    auto configure = [&](Server& s, const QString& database) {
        s.setAddress(address);
        s.setDatabaseName(database);
        s.setUserName(words.value("user", "logdesk"));
        s.setPassword(words.value("password"));
    };
    configure(server, name);
    // A connection to the "postgres" database checks for and creates the site database, which does
    // not exist yet on a first run.
    Server admin(ServerKind::TCP);
    configure(admin, "postgres");
    admin.open();
    QSqlQuery exists = admin.execute("SELECT 1 FROM pg_database WHERE datname=?", {name});
    if (exists.next())
        return;
    const QString building = name + "_building";
    admin.execute("DROP DATABASE IF EXISTS " + building);
    // template0 is used so the UTF8 encoding can be chosen.
    admin.execute("CREATE DATABASE " + building + " ENCODING 'UTF8' TEMPLATE template0");
    {
        Server builder(ServerKind::TCP);
        configure(builder, building);
        builder.open();
        BuildLargeSite(builder, size);
        // ANALYZE refreshes planner statistics for the freshly loaded tables before any benchmark
        // queries them.
        builder.execute("ANALYZE");
    }
    // The builder's scope has ended, so no connection of this program is still open on the
    // database being renamed.
    admin.execute("ALTER DATABASE " + building + " RENAME TO " + name);
}

namespace
{

// Keyed by backend: false for SQLite, true for PostgreSQL.
std::map<bool, std::unique_ptr<database::TDM>>& modules()
{
    static std::map<bool, std::unique_ptr<database::TDM>> made;
    return made;
}

} // namespace

database::TDM& LargeSiteModule(bool postgres, const std::function<void(Server&)>& prepare)
{
    // Static, so the profile folder lives until program exit and is shared by both backends.
    static QTemporaryDir profile;
    // operator[] creates an empty slot on the first call for a backend.
    std::unique_ptr<database::TDM>& dm = modules()[postgres];
    if (dm)
        return *dm;
    // Set before the module is constructed, so the equipment cache file lands in the private
    // profile.
    qputenv("USERPROFILE", profile.path().toUtf8());
    dm = std::make_unique<database::TDM>(postgres ? "bench /RDA" : "bench /BDE");
    dm->Timer1->stop();
    // The default size, so every module uses the same site database as LargeSiteSize{}.
    ConfigureLargeSite(*dm->currentServer(), LargeSiteSize{});
    dm->currentServer()->open();
    // prepare runs before the reference list is loaded and CONFORMS opened, so data it changes is
    // seen by both.
    if (prepare)
        prepare(*dm->currentServer());
    catalogue::CreateRefList(*dm);
    dm->ConformsTable->open();
    return *dm;
}

void ReleaseLargeSiteModules()
{
    // Destroys the modules and their connections; this has to happen while the database drivers
    // still exist.
    modules().clear();
}

int RunOnEveryBackend(int& argc, char** argv,
                      const std::function<void(const char* kind, bool postgres)>& registerAll,
                      const std::function<void()>& cleanup)
{
    // Benchmarks are registered before Initialize parses the command line's filter, so the filter
    // can choose among all of them.
    registerAll("SQLite", false);
    if (LargeSitePostgresAvailable())
        registerAll("PostgreSQL", true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after Shutdown but still inside the program's scope, while the drivers are loaded.
    cleanup();
    return 0;
}

} // namespace bench
