// The equipment editor's two long operations against plain statements in the
// same run: pasting a branch of 10,001 items against inserting as many
// EQUIPMENT rows in one transaction, and a new identifier for an item with
// 10,000 items below it against updating as many rows in one transaction.
// The plain side prepares its statement once and binds each row's values.
//
// Site (bench/LargeSite, 100,000 equipment items) plus the branch "SRC`"
// (100 items with 99 each below them) and the empty item "DST`", added at
// start and removed at the end. SQLite always; PostgreSQL when
// LOGDESK_TEST_PG holds connection words.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_equipment

#include "DMUnit.h"
#include "EquipmentEditor.h"
#include "LargeSite.h"
#include "MagCommon.h"
#include "Messages.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

using namespace platform;
using catalogue::EquipmentNode;

namespace
{

// The copied branch has one top item, 100 groups and 99 items per group: 1 + 100 + 9,900 = 10,001
// rows.
constexpr int kGroups = 100;
constexpr int kPerGroup = 99;
constexpr int kBranch = 1 + kGroups + kGroups * kPerGroup;

// One fixture per backend. The editor is declared last, so it is destroyed before the tree and
// data module it was built on.
struct Site {
    std::unique_ptr<database::TDM> dm;
    catalogue::EquipmentTree tree;
    std::unique_ptr<references::EquipmentEditor> editor;

    Server& server() { return *dm->currentServer(); }
    EquipmentNode* node(const QString& path)
    {
        return catalogue::FindNodeByPath(tree.first(), path);
    }
};

// The branch's rows: path, name, full description.
struct BranchRow {
    QString path, name, description;
};
// Rows come parents first, for example "SRC`", "SRC`G0`", "SRC`G0`P0`". The full descriptions do
// not depend on top, so the "PLAIN" and "SRC" branches share them.
std::vector<BranchRow> branchRows(const QString& top)
{
    std::vector<BranchRow> rows;
    rows.reserve(kBranch);
    const QString topName = QStringLiteral("Источник");
    rows.push_back({top + u'`', topName, topName + u'`'});
    for (int g = 0; g < kGroups; ++g) {
        const QString group = QStringLiteral("G%1").arg(g);
        const QString groupName = QStringLiteral("Группа %1").arg(g);
        rows.push_back({top + u'`' + group + u'`', groupName, topName + u'`' + groupName + u'`'});
        for (int i = 0; i < kPerGroup; ++i) {
            const QString name = QStringLiteral("Насос %1.%2").arg(g).arg(i);
            rows.push_back({top + u'`' + group + u'`' + QStringLiteral("P%1").arg(i) + u'`', name,
                            topName + u'`' + groupName + u'`' + name + u'`'});
        }
    }
    return rows;
}

// The backtick in each pattern keeps "SRC`%" from matching "SRCX`" rows, which is why SRCX is
// listed separately. Removing all four clears leftovers of an interrupted run as well as the
// branches of this one.
void removeBranches(Server& server)
{
    for (const char* top : {"SRC`", "SRCX`", "DST`", "PLAIN`"})
        server.execute("DELETE FROM EQUIPMENT WHERE FULLPATH LIKE ?", {QString(top) + "%"});
}

std::map<QString, std::unique_ptr<Site>>& sites()
{
    static std::map<QString, std::unique_ptr<Site>> all;
    return all;
}

// Made on the first benchmark of a backend and reused by the others. Leftover branches are
// removed, then the source branch and the empty target are inserted in one transaction, before the
// editor builds its tree.
Site& site(const QString& kind, bool postgres)
{
    auto& slot = sites()[kind];
    if (slot)
        return *slot;
    slot = std::make_unique<Site>();
    Site& s = *slot;
    s.dm = std::make_unique<database::TDM>(postgres ? "bench /RDA" : "bench /BDE");
    s.dm->Timer1->stop();
    // A smaller record count with the full equipment tree, kept as its own database,
    // ld_bench_2000_100000.
    bench::ConfigureLargeSite(s.server(), bench::LargeSiteSize{2000, 100000});
    s.server().open();
    removeBranches(s.server());
    {
        Transaction t(s.server());
        for (const BranchRow& r : branchRows("SRC"))
            s.server().execute("INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION, CODE, "
                               "FULLDESCRIPTION) VALUES (?, ?, ' ', ?)",
                               {r.path, r.name, r.description});
        s.server().execute("INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION) "
                           "VALUES ('DST`', 'Цель', ' ', 'Цель`')");
        t.commit();
    }
    catalogue::CreateRefList(*s.dm);
    QFile::remove(catalogue::EquipmentCachePath(*s.dm));
    s.editor = std::make_unique<references::EquipmentEditor>(*s.dm, s.tree);
    s.editor->rebuild();
    return s;
}

// Every question answered OK.
ScopedMessageHandler confirmAll()
{
    // Every message is answered Ok, so editor confirmations never stop a timed loop; the handler
    // lasts as long as the returned object.
    return ScopedMessageHandler([](const Message&) { return MsgAnswer::Ok; });
}

void plainInsert(benchmark::State& state, const QString& kind, bool postgres)
{
    Site& s = site(kind, postgres);
    const std::vector<BranchRow> rows = branchRows("PLAIN");
    // Each iteration prepares the statement once, binds each of the 10,001 rows and commits. Only
    // that is timed.
    for (auto _ : state) {
        {
            Transaction t(s.server());
            QSqlQuery q(s.server().database());
            q.prepare("INSERT INTO EQUIPMENT (DESCRIPTION, FULLPATH, FULLDESCRIPTION, CODE) "
                      "VALUES (?, ?, ?, ' ')");
            for (const BranchRow& r : rows) {
                q.bindValue(0, r.name);
                q.bindValue(1, r.path);
                q.bindValue(2, r.description);
                // On failure it returns without commit, leaving the transaction uncommitted.
                if (!q.exec()) {
                    state.SkipWithError("insert failed");
                    return;
                }
            }
            t.commit();
        }
        state.PauseTiming();
        // Deleting outside the timing lets the next iteration insert the same paths again.
        s.server().execute("DELETE FROM EQUIPMENT WHERE FULLPATH LIKE 'PLAIN`%'");
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows.size());
}

void paste(benchmark::State& state, const QString& kind, bool postgres)
{
    Site& s = site(kind, postgres);
    const ScopedMessageHandler answers = confirmAll();
    // Both nodes are looked up once and reused in every iteration.
    EquipmentNode* source = s.node("SRC`");
    EquipmentNode* target = s.node("DST`");
    for (auto _ : state) {
        s.editor->setSelection({source});
        s.editor->copySelected();
        s.editor->setSelection({target});
        EquipmentNode* copy = s.editor->paste();
        // A subtree of exactly 10,001 nodes shows the whole branch was copied.
        if (!copy || copy->subtreeSize() != kBranch) {
            state.SkipWithError("paste failed");
            break;
        }
        state.PauseTiming();
        // Deleting the copy untimed leaves "DST`" empty again for the next iteration.
        s.editor->setSelection({copy});
        s.editor->deleteSelected();
        state.ResumeTiming();
    }
    state.counters["rows"] = kBranch;
}

void plainUpdate(benchmark::State& state, const QString& kind, bool postgres)
{
    Site& s = site(kind, postgres);
    const std::vector<BranchRow> rows = branchRows("SRC");
    auto update = [&](const QString& from, const QString& to) {
        Transaction t(s.server());
        QSqlQuery q(s.server().database());
        q.prepare("UPDATE EQUIPMENT SET FULLPATH=?, FULLDESCRIPTION=? WHERE FULLPATH=?");
        for (const BranchRow& r : rows) {
            // Drops "SRC", so "SRC`G0`P5`" becomes "`G0`P5`" and the new path is "SRCX`G0`P5`".
            const QString below = r.path.mid(3); // after "SRC"
            q.bindValue(0, to + below);
            q.bindValue(1, r.description);
            q.bindValue(2, from + below);
            // Each statement must change exactly one row; otherwise the lambda returns false and
            // nothing is committed.
            if (!q.exec() || q.numRowsAffected() != 1)
                return false;
        }
        t.commit();
        return true;
    };
    for (auto _ : state) {
        if (!update("SRC", "SRCX")) {
            state.SkipWithError("update failed");
            break;
        }
        state.PauseTiming();
        // Moves the branch back, untimed; its result is not checked.
        update("SRCX", "SRC");
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows.size());
}

void rename(benchmark::State& state, const QString& kind, bool postgres)
{
    Site& s = site(kind, postgres);
    const ScopedMessageHandler answers = confirmAll();
    // Follows the editor's steps for an edit: select, focus, start the edit, set column 1 and
    // apply. It succeeds when the full path becomes the identifier plus a backtick, such as
    // "SRCX`".
    auto renameTo = [&](EquipmentNode* n, const QString& identifier) {
        s.editor->setSelection({n});
        s.editor->focusNode(n);
        s.editor->cellTextChanged();
        s.editor->setCell(n, 1, identifier);
        s.editor->applyRename(n);
        return n->info.FullPath == identifier + u'`';
    };
    EquipmentNode* source = s.node("SRC`");
    for (auto _ : state) {
        if (!renameTo(source, "SRCX")) {
            state.SkipWithError("rename failed");
            break;
        }
        state.PauseTiming();
        renameTo(source, "SRC");
        state.ResumeTiming();
    }
    state.counters["rows"] = kBranch;
}

void registerAll(const QString& kind, bool postgres)
{
    const std::string k = kind.toStdString();
    // Names look like "Equipment/Paste/SQLite". Each runs three iterations in milliseconds, with
    // kind and postgres copied into its lambda.
    for (const auto& [name, fn] :
         std::vector<std::pair<const char*, void (*)(benchmark::State&, const QString&, bool)>>{
             {"PlainInsert", plainInsert},
             {"Paste", paste},
             {"PlainUpdate", plainUpdate},
             {"Rename", rename}})
        benchmark::RegisterBenchmark((std::string("Equipment/") + name + "/" + k).c_str(),
                                     [=](benchmark::State& st) { fn(st, kind, postgres); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir profile;
    // Set before any data module is made, so their profile files go to the temporary folder.
    qputenv("USERPROFILE", profile.path().toUtf8());
    return bench::RunOnEveryBackend(
        argc, argv, [](const char* kind, bool postgres) { registerAll(kind, postgres); },
        [] {
            // Only sites that some selected benchmark created are in the map.
            for (auto& [kind, s] : sites())
                removeBranches(s->server());
            sites().clear();
        });
}
