// Builds the large site of the benchmarks, so that the end-to-end figures
// (logdeskctl against the servers' own command-line clients) can be repeated:
//
//   large_site DIR [RECORDS [EQUIPMENT]]
//
// writes DIR/ld_bench_<records>_<equipment>.db (kept when it exists) and, when
// LOGDESK_TEST_PG names a cluster, the database of that name there. Prints
// where each one is. The site's user 1 has no password.

#include "Error.h"
#include "LargeSite.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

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
        std::printf("SQLite\t%s\n", qPrintable(lite.databaseName()));
        if (bench::LargeSitePostgresAvailable()) {
            platform::Server pg(platform::ServerKind::TCP);
            bench::ConfigureLargeSite(pg, size);
            std::printf("PostgreSQL\t%s\t%s\n", qPrintable(pg.address()),
                        qPrintable(pg.databaseName()));
        }
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
