// Builds the large site of the benchmarks, so that the end-to-end figures
// (logdeskctl against the servers' own command-line clients) can be repeated:
//
//   large_site DIR [RECORDS [EQUIPMENT]]
//
// writes DIR/ld_bench_<records>_<equipment>.db (kept when it exists) and, when
// LOGDESK_TEST_PG names a cluster, the database of that name there. Prints
// where each one is. User 7 may read every record of the large journal; the
// password is "bench" on SQLite and the cluster's password on PostgreSQL
// (logdeskctl gives one --password to the server and to the journal user).

#include "Error.h"
#include "LargeSite.h"
#include "SHA.h"
#include "TextEncoding.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace
{

// User 7 with the password, and the read right on the large journal.
void addReader(platform::Server& server, const QString& password)
{
    server.open();
    server.execute("DELETE FROM PERSONS WHERE UID=7");
    server.execute("INSERT INTO PERSONS (UID, FIO, PWDHASH) VALUES (7, 'Bench', ?)",
                   {signature::Sha1Hex(platform::ToCp1251(password))});
    server.execute("DELETE FROM CONFORMS WHERE FULLPATH=? AND FIELDNAME='ALL'",
                   {QString(bench::kLargeJournal)});
    server.execute("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) "
                   "VALUES (?, 'ALL', 'ALL=r,w,c,d')",
                   {QString(bench::kLargeJournal)});
    server.close();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bench::LargeSiteSize size;
    bool ok = args.size() >= 1 && args.size() <= 3;
    if (ok && args.size() >= 2)
        size.records = args[1].toInt(&ok);
    if (ok && args.size() == 3)
        size.equipment = args[2].toInt(&ok);
    if (!ok || size.records < 1 || size.equipment < 1) {
        std::fprintf(stderr, "usage: large_site DIR [RECORDS [EQUIPMENT]]\n");
        return 2;
    }
    if (!QDir().mkpath(args[0])) {
        std::fprintf(stderr, "cannot create the folder %s\n", qPrintable(args[0]));
        return 1;
    }
    qputenv("LOGDESK_BENCH_SITES", QDir(args[0]).absolutePath().toUtf8());
    try {
        platform::Server lite(platform::ServerKind::BDE);
        bench::ConfigureLargeSite(lite, size);
        addReader(lite, "bench");
        std::printf("SQLite\t%s\n", qPrintable(lite.databaseName()));
        if (bench::LargeSitePostgresAvailable()) {
            platform::Server pg(platform::ServerKind::TCP);
            bench::ConfigureLargeSite(pg, size);
            addReader(pg, pg.password());
            std::printf("PostgreSQL\t%s\t%s\n", qPrintable(pg.address()),
                        qPrintable(pg.databaseName()));
        }
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
