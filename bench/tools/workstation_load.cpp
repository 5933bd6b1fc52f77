// Many workstations at once on one database, each a loop of logdeskctl
// commands, then a check that the run lost, doubled or brought back nothing.
//
//   workstation_load --ctl PATH (--sqlite FILE | --pg "host=H port=P user=U password=W [dbname=D]")
//                    [--workers N] [--seconds S] [--seed N] [--timeout S] [--keys DIR]
//
// --sqlite FILE: the demo site in FILE, made by "logdeskctl demo-db" when the
// file is missing. --pg: the demo site in database D (logdesk_load when not
// named) of that server, created when missing; the words are this program's
// own account, the workstations connect with the program's database account
// as the workstation program does. --keys: the demo users' key tokens
// (FILE.keys, or demo-keys-D in the current folder); a new demo site writes
// them there.
//
// Worker i logs on as demo user (i mod 4) + 1 and, for S seconds (60), runs
// command after command drawn from records 30 %, add-record 25 %, edit-record
// 25 % (a third of them holding the lock a while), delete-record 12 % and
// sign-record 8 %, among the kinds its user has the right for. Edits, deletes
// and signatures fall on the newest records the user may act on, as operators
// work on their shift's records, so that workstations meet. A command still
// running after --timeout seconds (60) is killed. Workers: 50 on PostgreSQL,
// 10 on SQLite.
//
// Prints per command kind the calls and p50/p95/p99 latency, the throughput,
// the outcomes other than ok (refusals by their message; unknown texts in
// full), then the database check before and after the run: each case the run
// added, with the commands that touched its records, or "nothing lost". Exits
// 1 when the run broke something, 2 when it could not run.
//
//   cmake -S . -B bench-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLOGDESK_BENCH=ON
//         -DLOGDESK_TESTS=OFF
//   ninja -C bench-build workstation_load
//   bench-build/bench/workstation_load --ctl build/tools/logdeskctl/logdeskctl
//         --sqlite /tmp/load.db --workers 10 --seconds 60

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace
{

enum Kind { Records, Add, Edit, Delete, Sign, KindCount };
const char* const kKindName[KindCount] = {"records", "add-record", "edit-record", "delete-record",
                                          "sign-record"};
const int kMix[KindCount] = {30, 25, 25, 12, 8};
// The right each kind needs on the journal it acts on.
const char kRightOf[KindCount] = {'r', 'c', 'w', 'd', 'r'};

struct DemoUser {
    int uid;
    const char* password;
};
const DemoUser kUsers[] = {{1, "demo"}, {2, "shift"}, {3, "admin"}, {4, "obrien"}};

// The journal-wide rights of the demo users 1 to 4, with what each journal
// inherits; the first path that begins a journal's path gives its rights.
struct JournalRights {
    const char* path;
    const char* ofUser[4];
};
const JournalRights kRights[] = {
    {"OPER`NIGHT`", {"r", "r", "rwcd", "r"}},
    {"OPER`", {"rwc", "rwc", "rwcd", "r"}},
    {"DEFECT`", {"rwc", "rwc", "rwcd", "r"}},
    {"ORDER`", {"", "", "rwcd", ""}},
};
const char* const kTopJournals[] = {"OPER`", "DEFECT`", "ORDER`"};
// Only a journal without children takes new records.
const char* const kLeafJournals[] = {"OPER`SHIFT1`", "OPER`SHIFT2`",      "OPER`NIGHT`",
                                     "DEFECT`EL`",   "DEFECT`MECH`PUMP`", "ORDER`"};

// Edits, deletes and signatures pick among this many of the newest records.
constexpr int kHotRecords = 30;

const QStringList kCoreFields = QString("RECID,FULLPATH,DATECREATE,DATE1,DATE2,OBJECT,COMMENT,"
                                        "NUM,STATE")
                                    .split(u',');

bool may(int uid, const QString& path, char right)
{
    for (const JournalRights& r : kRights)
        if (path.startsWith(QLatin1String(r.path)))
            return std::strchr(r.ofUser[uid - 1], right) != nullptr;
    return false;
}

QString rootOf(const QString& path)
{
    return path.left(path.indexOf(u'`') + 1);
}

struct Setup {
    QString ctl;
    bool pg = false;
    QString sqliteFile;
    QMap<QString, QString> pgWords;
    QStringList connection; // logdeskctl's connection options
    QString keys;
    int workers = 0;
    int seconds = 60;
    int timeoutSeconds = 60;
    quint32 seed = 1;
};

struct CtlResult {
    int exitCode;
    QString out;
    QString err;
};

CtlResult runCtl(const Setup& setup, const QStringList& words)
{
    QProcess p;
    p.start(setup.ctl, words);
    if (!p.waitForFinished(setup.timeoutSeconds * 1000) || p.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("logdeskctl " + words.join(' ').toStdString() +
                                 " did not finish: " + p.errorString().toStdString());
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A connection of this program's own, open while it lives (SQLite must not
// be held open during the run).
class Connection
{
public:
    Connection(const Setup& setup, const QString& database = QString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(setup.pg ? "QPSQL" : "QSQLITE", kName);
        if (setup.pg) {
            db.setHostName(setup.pgWords.value("host", "127.0.0.1"));
            db.setPort(setup.pgWords.value("port", "5432").toInt());
            db.setUserName(setup.pgWords.value("user"));
            db.setPassword(setup.pgWords.value("password"));
            db.setDatabaseName(database.isEmpty() ? setup.pgWords.value("dbname") : database);
        } else {
            db.setDatabaseName(setup.sqliteFile);
        }
        if (!db.open())
            throw std::runtime_error("cannot open the database: " +
                                     db.lastError().text().toStdString());
    }
    ~Connection() { QSqlDatabase::removeDatabase(kName); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlQuery exec(const QString& sql, const QVariantList& values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(kName));
        q.setForwardOnly(true);
        // Statements without values go unprepared: PostgreSQL prepares no
        // CREATE DATABASE.
        bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!ok || (!values.isEmpty() && !q.exec()))
            throw std::runtime_error(sql.toStdString() + ": " + q.lastError().text().toStdString());
        return q;
    }
    bool hasTable(const QString& name) const
    {
        return QSqlDatabase::database(kName).tables().contains(name, Qt::CaseInsensitive);
    }

private:
    static constexpr const char* kName = "workstation_load";
};

// The database's records and what it holds that it must not: per invariant,
// each case by a key with the records it concerns. Record changes after a
// signature are shown but not counted: signing does not wait for an edit.
struct Finding {
    QString name;
    bool violation;
    std::map<QString, QList<int>> cases;
};

struct SiteState {
    std::map<int, QString> records;  // RECID, FULLPATH
    std::map<int, QString> comments; // RECID, COMMENT: names the command that wrote it last
    std::set<int> signedRecords;
    std::vector<Finding> findings;
};

SiteState readSite(const Setup& setup)
{
    SiteState site;
    const Connection c(setup);
    Finding dupRecId{"duplicate CORETABLE.RECID", true, {}};
    for (QSqlQuery q = c.exec("SELECT RECID, FULLPATH, COMMENT FROM CORETABLE"); q.next();) {
        const int r = q.value(0).toInt();
        if (!site.records.emplace(r, q.value(1).toString().trimmed()).second)
            dupRecId.cases[QString("RECID %1").arg(r)] = {r};
        site.comments[r] = q.value(2).toString().trimmed();
    }

    std::set<int> idx, created;
    Finding dupIdx{"duplicate HISTORY.IDX", true, {}};
    Finding noCreation{"record without its creation row (HISTORY KIND 0)", true, {}};
    Finding locks{"edit lock left (HISTORY KIND 2)", true, {}};
    Finding orphanHistory{"history row without its record", true, {}};
    for (QSqlQuery q = c.exec("SELECT IDX, RECID, KIND FROM HISTORY"); q.next();) {
        const int i = q.value(0).toInt(), r = q.value(1).toInt(), kind = q.value(2).toInt();
        if (!idx.insert(i).second)
            dupIdx.cases[QString("IDX %1").arg(i)].append(r);
        if (kind == 0)
            created.insert(r);
        if (kind == 2)
            locks.cases[QString("RECID %1").arg(r)] = {r};
        if (kind == 100)
            site.signedRecords.insert(r);
        if (!site.records.count(r))
            orphanHistory.cases[QString("RECID %1 KIND %2").arg(r).arg(kind)] = {r};
    }
    for (const auto& [r, path] : site.records)
        if (!created.count(r))
            noCreation.cases[QString("RECID %1").arg(r)] = {r};

    // Extension tables of the top-level journals.
    std::map<QString, QStringList> rootsOf;
    QMap<QString, QString> extOf;
    for (QSqlQuery q = c.exec("SELECT FULLPATH, EXTTABLE FROM MAGS"); q.next();) {
        const QString path = q.value(0).toString().trimmed(), ext = q.value(1).toString().trimmed();
        if (!ext.isEmpty() && path.count(u'`') == 1) {
            rootsOf[ext].append(path);
            extOf[path] = ext;
        }
    }
    Finding orphanExt{"extension row without its record", true, {}};
    Finding dupExt{"duplicate extension row", true, {}};
    Finding noExt{"record without its extension row", true, {}};
    for (const auto& [ext, roots] : rootsOf) {
        std::set<int> rows;
        for (QSqlQuery q = c.exec("SELECT RECID FROM " + ext); q.next();) {
            const int r = q.value(0).toInt();
            const QString key = QString("%1 RECID %2").arg(ext).arg(r);
            if (!rows.insert(r).second)
                dupExt.cases[key] = {r};
            const auto record = site.records.find(r);
            if (record == site.records.end() || !roots.contains(rootOf(record->second)))
                orphanExt.cases[key] = {r};
        }
        for (const auto& [r, path] : site.records)
            if (roots.contains(rootOf(path)) && !rows.count(r))
                noExt.cases[QString("RECID %1 (%2)").arg(r).arg(path)] = {r};
    }

    Finding dupNum{"duplicate automatic number in a top-level journal", true, {}};
    // Read whole first: a forward-only PostgreSQL result is lost when another
    // query runs on the connection.
    QList<QPair<QString, QString>> numbered;
    for (QSqlQuery n = c.exec("SELECT FULLPATH, FIELDNAME FROM NEXTNUMS WHERE NEXTNUM>0");
         n.next();)
        numbered.append({n.value(0).toString().trimmed(), n.value(1).toString().trimmed()});
    for (const auto& [root, field] : numbered) {
        const QString table =
            kCoreFields.contains(field.toUpper()) ? "CORETABLE" : extOf.value(root);
        std::map<qint64, QList<int>> holders;
        for (QSqlQuery q = c.exec("SELECT RECID, " + field + " FROM " + table); q.next();) {
            const auto record = site.records.find(q.value(0).toInt());
            if (!q.value(1).isNull() && record != site.records.end() &&
                rootOf(record->second) == root)
                holders[q.value(1).toLongLong()].append(record->first);
        }
        for (const auto& [value, recIds] : holders)
            if (recIds.size() > 1)
                dupNum.cases[QString("%1 %2=%3").arg(root, field).arg(value)] = recIds;
    }

    // audit: RECID, IDX, signer, date, signature check, record check.
    Finding badSignature{"signature does not check (audit)", true, {}};
    Finding changed{"record changed after it was signed (audit; not counted)", false, {}};
    const CtlResult audit = runCtl(setup, QStringList{"audit"} + setup.connection);
    if (audit.exitCode != 0 && audit.exitCode != 1)
        throw std::runtime_error("logdeskctl audit failed: " + audit.err.toStdString());
    for (const QString& line : audit.out.split(u'\n')) {
        const QStringList f = line.split(u'\t');
        if (f.size() != 6)
            continue;
        const QString key = QString("IDX %1 of RECID %2").arg(f[1], f[0]);
        if (f[4] != "OK")
            badSignature.cases[key] = {f[0].toInt()};
        if (f[5] != "OK")
            changed.cases[key] = {f[0].toInt()};
    }
    site.findings = {
        dupRecId, dupIdx, dupNum,        noCreation,   locks,   orphanExt,
        dupExt,   noExt,  orphanHistory, badSignature, changed,
    };
    return site;
}

// One command of one workstation.
struct Call {
    Kind kind = Records;
    int worker = 0;
    int uid = 0;
    int recId = 0;             // the record acted on, or added
    qint64 start = 0, end = 0; // ms from the start of the run
    QString outcome{};
    QString text{}; // what it printed, when it failed
    QStringList words{};
};

QString classify(const QString& text)
{
    static const std::pair<const char*, const char*> known[] = {
        {"открыта на редактирование другим", "record locked"},
        {"no record ", "record already deleted"},
        {"не найдена в базе данных", "record already deleted"},
        {"Запись удалена другим пользователем", "record deleted by another user"},
        {"Блокировка записи снята", "lock removed"},
        {"У Вас нет прав", "no right"},
        {"the user may not", "no right"},
        {"нельзя изменить", "signed meanwhile: field read-only"},
        {"Секретный ключ", "key token refused"},
        {"database is locked", "database busy"},
        {"deadlock", "deadlock"},
        {"UNIQUE constraint", "duplicate key"},
        {"duplicate key", "duplicate key"},
    };
    for (const auto& [needle, outcome] : known)
        if (text.contains(QString::fromUtf8(needle)))
            return QString::fromUtf8(outcome);
    return "other";
}

struct Record {
    QString path;
    bool isSigned;
};

struct Workstation {
    int index;
    DemoUser user;
    QRandomGenerator rng;
    bool can[KindCount];
    QProcess process;
    QTimer timeout;
    Call call;
    bool timedOut = false;
    int serial = 0;
};

class Load
{
public:
    Load(const Setup& setup, const SiteState& before) : m_setup(setup)
    {
        for (const auto& [r, path] : before.records)
            m_pool[r] = {path, before.signedRecords.count(r) > 0};
        for (int i = 0; i < setup.workers; ++i) {
            auto w = std::make_unique<Workstation>();
            w->index = i;
            w->user = kUsers[i % 4];
            w->rng.seed(setup.seed + quint32(i));
            for (int k = 0; k < KindCount; ++k) {
                w->can[k] = false;
                for (const JournalRights& r : kRights)
                    w->can[k] |= may(w->user.uid, r.path, kRightOf[k]);
            }
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("LOGDESK_KEYTOKEN_DIR", setup.keys + "/user" + QString::number(w->user.uid));
            w->process.setProcessEnvironment(env);
            w->process.setProgram(setup.ctl);
            w->timeout.setSingleShot(true);
            Workstation* ws = w.get();
            QObject::connect(
                &w->process, &QProcess::finished,
                [this, ws](int code, QProcess::ExitStatus status) { finished(*ws, code, status); });
            QObject::connect(&w->process, &QProcess::errorOccurred, [ws](QProcess::ProcessError e) {
                if (e == QProcess::FailedToStart) {
                    std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(ws->process.program()),
                                 qPrintable(ws->process.errorString()));
                    QCoreApplication::exit(2);
                }
            });
            QObject::connect(&w->timeout, &QTimer::timeout, [ws] {
                ws->timedOut = true;
                ws->process.kill();
            });
            m_workstations.push_back(std::move(w));
        }
    }

    // Runs every workstation until the time is up; false when logdeskctl
    // could not be started.
    bool run()
    {
        m_clock.start();
        m_busy = int(m_workstations.size());
        // From inside the loop, so that a start that fails at once can end it.
        QTimer::singleShot(0, [this] {
            for (auto& w : m_workstations)
                next(*w);
        });
        return QCoreApplication::exec() == 0;
    }

    const std::vector<Call>& calls() const { return m_calls; }

private:
    Kind drawKind(Workstation& w)
    {
        int total = 0;
        for (int k = 0; k < KindCount; ++k)
            total += w.can[k] ? kMix[k] : 0;
        int x = int(w.rng.bounded(total));
        for (int k = 0; k < KindCount; ++k) {
            if (!w.can[k])
                continue;
            if (x < kMix[k])
                return Kind(k);
            x -= kMix[k];
        }
        return Records;
    }

    // A random one of the newest records the user may act on; 0 when none.
    int pickRecord(Workstation& w, char right, bool unsignedOnly)
    {
        QList<int> found;
        for (auto it = m_pool.rbegin(); it != m_pool.rend() && found.size() < kHotRecords; ++it)
            if (may(w.user.uid, it->second.path, right) && !(unsignedOnly && it->second.isSigned))
                found.append(it->first);
        return found.isEmpty() ? 0 : found[int(w.rng.bounded(int(found.size())))];
    }

    template <size_t N>
    QString pickJournal(Workstation& w, const char* const (&journals)[N], char right)
    {
        QStringList allowed;
        for (const char* journal : journals)
            if (may(w.user.uid, journal, right))
                allowed.append(journal);
        return allowed[int(w.rng.bounded(int(allowed.size())))];
    }

    void next(Workstation& w)
    {
        if (m_clock.elapsed() >= m_setup.seconds * 1000LL) {
            if (--m_busy == 0)
                QCoreApplication::exit(0);
            return;
        }
        Call c{drawKind(w), w.index, w.user.uid};
        const QString mark = QString("w%1 #%2").arg(w.index).arg(++w.serial);
        if (c.kind != Records && c.kind != Add) {
            c.recId = pickRecord(w, kRightOf[c.kind], c.kind == Edit);
            if (c.recId == 0)
                c.kind = Records;
        }
        const QString id = QString::number(c.recId);
        switch (c.kind) {
        case Records:
            c.words = QStringList{"records", pickJournal(w, kTopJournals, 'r')};
            break;
        case Add:
            c.words = QStringList{"add-record", pickJournal(w, kLeafJournals, 'c'),
                                  "COMMENT=Запись " + mark};
            break;
        case Edit:
            c.words = QStringList{"edit-record", id, "COMMENT=Правка " + mark};
            if (w.rng.bounded(3) == 0)
                c.words << "--hold" << QString::number(100 + w.rng.bounded(900));
            break;
        case Delete:
            c.words = QStringList{"delete-record", id};
            break;
        case Sign:
            c.words = QStringList{"sign-record", id, "--comment", "Проверено " + mark};
            break;
        case KindCount:
            break;
        }
        w.call = c;
        w.timedOut = false;
        w.process.setArguments(c.words + m_setup.connection +
                               QStringList{"--user", QString::number(w.user.uid), "--password",
                                           QString::fromLatin1(w.user.password)});
        w.call.start = m_clock.elapsed();
        w.process.start();
        w.timeout.start(m_setup.timeoutSeconds * 1000);
    }

    void finished(Workstation& w, int exitCode, QProcess::ExitStatus status)
    {
        w.timeout.stop();
        Call& c = w.call;
        c.end = m_clock.elapsed();
        const QString out = QString::fromUtf8(w.process.readAllStandardOutput());
        // sign-record always asks for the key fob first; that line is no failure.
        QString err;
        for (const QString& line : QString::fromUtf8(w.process.readAllStandardError()).split(u'\n'))
            if (!line.isEmpty() && !line.contains(QString::fromUtf8("Вставьте в считыватель")))
                err += line + u'\n';
        if (w.timedOut)
            c.outcome = "timeout";
        else if (status == QProcess::CrashExit)
            c.outcome = "crashed";
        else if (exitCode == 0)
            c.outcome = "ok";
        else
            c.outcome = classify(err + out);
        if (c.outcome != "ok")
            c.text = (err + "\n" + out.left(2000)).trimmed();

        if (c.outcome == "ok" && c.kind == Add) {
            const QString prefix = "added record ";
            if (out.startsWith(prefix)) {
                c.recId = out.mid(prefix.size()).trimmed().toInt();
                m_pool[c.recId] = {c.words[1], false};
            }
        } else if ((c.outcome == "ok" && c.kind == Delete) ||
                   c.outcome == "record already deleted" ||
                   c.outcome == "record deleted by another user") {
            m_pool.erase(c.recId);
        } else if (c.outcome == "ok" && c.kind == Sign && m_pool.count(c.recId)) {
            m_pool[c.recId].isSigned = true;
        }
        m_calls.push_back(c);
        // Started from the event loop, not from inside the process's own signal.
        QTimer::singleShot(0, [this, &w] { next(w); });
    }

    const Setup& m_setup;
    std::map<int, Record> m_pool;
    std::vector<std::unique_ptr<Workstation>> m_workstations;
    std::vector<Call> m_calls;
    QElapsedTimer m_clock;
    int m_busy = 0;
};

// Records added or kept that are gone without a delete that succeeded,
// records deleted that are there again (a number handed out again by a later
// add-record is no such case), and new records that no add-record made.
std::vector<Finding> runFindings(const std::vector<Call>& calls, const SiteState& before,
                                 const SiteState& after)
{
    std::map<int, qint64> lastAdded, lastDeleted; // end of the add, start of the delete
    for (const Call& c : calls) {
        if (c.outcome != "ok")
            continue;
        if (c.kind == Add)
            lastAdded[c.recId] = std::max(lastAdded[c.recId], c.end);
        if (c.kind == Delete)
            lastDeleted[c.recId] = std::max(lastDeleted[c.recId], c.start);
    }
    std::set<int> touched;
    for (const auto& [r, path] : before.records)
        touched.insert(r);
    for (const auto& [r, t] : lastAdded)
        touched.insert(r);
    for (const auto& [r, t] : lastDeleted)
        touched.insert(r);
    Finding lost{"record lost (no delete-record of it succeeded)", true, {}};
    Finding back{"deleted record exists again", true, {}};
    Finding unmade{"new record that no add-record made", true, {}};
    for (const int r : touched) {
        bool expected = before.records.count(r) > 0;
        if (lastAdded.count(r) || lastDeleted.count(r))
            expected = (lastAdded.count(r) ? lastAdded[r] : -1) >
                       (lastDeleted.count(r) ? lastDeleted[r] : -1);
        const bool present = after.records.count(r) > 0;
        if (expected && !present)
            lost.cases[QString("RECID %1").arg(r)] = {r};
        if (!expected && present)
            back.cases[QString("RECID %1").arg(r)] = {r};
    }
    for (const auto& [r, path] : after.records)
        if (!touched.count(r))
            unmade.cases[QString("RECID %1 (%2)").arg(r).arg(path)] = {r};
    return {lost, back, unmade};
}

qint64 percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::max<size_t>(rank, 1) - 1];
}

QString callLine(const Call& c)
{
    return QString("w%1/u%2 %3 %4 %5-%6 s: %7")
        .arg(c.worker)
        .arg(c.uid)
        .arg(kKindName[c.kind])
        .arg(c.words.mid(1).join(' '))
        .arg(double(c.start) / 1000, 0, 'f', 2)
        .arg(double(c.end) / 1000, 0, 'f', 2)
        .arg(c.outcome);
}

// Returns the number of invariants the run violated.
int report(QTextStream& out, const Setup& setup, const std::vector<Call>& calls,
           const SiteState& before, const SiteState& after)
{
    out << "workstation load on " << (setup.pg ? "PostgreSQL" : "SQLite") << ": " << setup.workers
        << " workers (users 1-4), " << setup.seconds << " s, seed " << setup.seed << "\n\n";
    out << QString("%1 %2 %3 %4 %5 %6\n")
               .arg("command", -14)
               .arg("calls", 7)
               .arg("ok", 7)
               .arg("p50 ms", 8)
               .arg("p95 ms", 8)
               .arg("p99 ms", 8);
    qint64 last = 1;
    std::vector<qint64> all;
    std::map<QString, std::map<QString, int>> refusals; // kind, outcome
    for (int k = 0; k <= KindCount; ++k) {
        std::vector<qint64> latencies;
        int ok = 0;
        for (const Call& c : calls) {
            if (k != KindCount && c.kind != k)
                continue;
            latencies.push_back(c.end - c.start);
            last = std::max(last, c.end);
            ok += c.outcome == "ok";
            if (k != KindCount && c.outcome != "ok")
                ++refusals[kKindName[k]][c.outcome];
        }
        out << QString("%1 %2 %3 %4 %5 %6\n")
                   .arg(k == KindCount ? "all" : kKindName[k], -14)
                   .arg(latencies.size(), 7)
                   .arg(ok, 7)
                   .arg(percentile(latencies, 0.50), 8)
                   .arg(percentile(latencies, 0.95), 8)
                   .arg(percentile(latencies, 0.99), 8);
    }
    out << QString("throughput: %1 commands/s (%2 commands in %3 s)\n\n")
               .arg(double(calls.size()) * 1000 / double(last), 0, 'f', 1)
               .arg(calls.size())
               .arg(double(last) / 1000, 0, 'f', 1);

    out << "outcomes other than ok:\n";
    if (refusals.empty())
        out << "  none\n";
    for (const auto& [kind, outcomes] : refusals)
        for (const auto& [outcome, n] : outcomes)
            out << QString("  %1 %2 %3\n").arg(kind, -14).arg(outcome, -34).arg(n);

    // Unknown failures by their first line (numbers aside), a few in full.
    std::map<QString, std::vector<const Call*>> unknown;
    for (const Call& c : calls)
        if (c.outcome == "other" || c.outcome == "crashed" || c.outcome == "timeout")
            unknown[QString(kKindName[c.kind]) + ": " +
                    c.text.section(u'\n', 0, 0).replace(QRegularExpression("\\d+"), "#")]
                .push_back(&c);
    for (const auto& [key, examples] : unknown) {
        out << "\n" << examples.size() << " x " << key << "\n";
        for (size_t i = 0; i < std::min<size_t>(examples.size(), 3); ++i)
            out << "  " << callLine(*examples[i]) << "\n    "
                << QString(examples[i]->text).replace("\n", "\n    ") << "\n";
    }

    out << "\ndatabase check (cases already there before the run do not count):\n";
    std::vector<Finding> afterFindings = after.findings;
    for (const Finding& f : runFindings(calls, before, after))
        afterFindings.push_back(f);
    int violated = 0;
    for (size_t i = 0; i < afterFindings.size(); ++i) {
        const Finding& f = afterFindings[i];
        std::map<QString, QList<int>> added;
        size_t beforeCount = 0;
        for (const auto& [key, recIds] : f.cases) {
            if (i < before.findings.size() && before.findings[i].cases.count(key))
                ++beforeCount;
            else
                added[key] = recIds;
        }
        out << "  " << f.name << ": "
            << (added.empty() ? QString("none") : QString("%1 new").arg(added.size()));
        if (beforeCount > 0)
            out << " (" << beforeCount << " before the run)";
        out << "\n";
        violated += f.violation && !added.empty();
        int shown = 0;
        for (const auto& [key, recIds] : added) {
            if (++shown > 5)
                break;
            out << "    " << key << "\n";
            // The commands on its records, and the one whose mark its COMMENT holds.
            for (const int r : QSet<int>(recIds.begin(), recIds.end())) {
                const QString comment = after.comments.count(r) ? after.comments.at(r) : QString();
                if (!comment.isEmpty())
                    out << "      RECID " << r << " COMMENT \"" << comment << "\"\n";
                for (const Call& c : calls)
                    if (c.recId == r ||
                        (!comment.isEmpty() && c.words.contains("COMMENT=" + comment)))
                        out << "      " << callLine(c) << "\n";
            }
        }
    }
    out << "\n"
        << (violated == 0 ? QString("nothing lost")
                          : QString("%1 invariants violated").arg(violated))
        << "\n";
    return violated;
}

Setup parseSetup(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Many logdeskctl workstations on one database, then a check "
                                     "that nothing was lost.");
    parser.addHelpOption();
    parser.addOptions({
        {"ctl", "The logdeskctl program.", "path"},
        {"sqlite", "The demo database file (made when missing).", "file"},
        {"pg", "PostgreSQL connection words (host, port, user, password, dbname).", "words"},
        {"workers", "Workstations at once (50 on PostgreSQL, 10 on SQLite).", "n"},
        {"seconds", "Length of the run.", "s", "60"},
        {"seed", "Seed of the random choices.", "n", "1"},
        {"timeout", "A command running longer is killed.", "s", "60"},
        {"keys", "Folder of the demo users' key tokens.", "dir"},
    });
    parser.process(app);
    Setup s;
    s.ctl = parser.value("ctl");
    s.pg = parser.isSet("pg");
    if (s.ctl.isEmpty() || s.pg == parser.isSet("sqlite"))
        throw std::invalid_argument("give --ctl and one of --sqlite, --pg (see --help)");
    if (s.pg) {
        for (const QString& w : parser.value("pg").split(u' ', Qt::SkipEmptyParts))
            if (const qsizetype eq = w.indexOf(u'='); eq > 0)
                s.pgWords.insert(w.left(eq), w.mid(eq + 1));
        if (!s.pgWords.contains("dbname"))
            s.pgWords.insert("dbname", "logdesk_load");
        s.connection = QStringList{"--rda", "--address",
                                   s.pgWords.value("host", "127.0.0.1") + ":" +
                                       s.pgWords.value("port", "5432"),
                                   "--database", s.pgWords.value("dbname")};
        s.keys = QDir::current().absoluteFilePath("demo-keys-" + s.pgWords.value("dbname"));
    } else {
        s.sqliteFile = QFileInfo(parser.value("sqlite")).absoluteFilePath();
        s.connection = QStringList{"--bde", "--database", s.sqliteFile};
        s.keys = s.sqliteFile + ".keys";
    }
    if (parser.isSet("keys"))
        s.keys = QFileInfo(parser.value("keys")).absoluteFilePath();
    s.workers = parser.value("workers").toInt();
    if (!parser.isSet("workers"))
        s.workers = s.pg ? 50 : 10;
    s.seconds = parser.value("seconds").toInt();
    s.seed = parser.value("seed").toUInt();
    s.timeoutSeconds = parser.value("timeout").toInt();
    if (s.workers < 1 || s.seconds < 1 || s.timeoutSeconds < 1)
        throw std::invalid_argument("--workers, --seconds and --timeout must be 1 or more");
    return s;
}

// The demo site, made when the database does not hold one yet.
void prepareSite(const Setup& setup)
{
    bool exists = false;
    if (setup.pg) {
        const QString name = setup.pgWords.value("dbname");
        {
            const Connection admin(setup, "postgres");
            if (!admin.exec("SELECT 1 FROM pg_database WHERE datname=?", {name}).next())
                admin.exec("CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0");
        }
        exists = Connection(setup).hasTable("MAGS");
    } else {
        exists = QFileInfo::exists(setup.sqliteFile);
    }
    if (exists)
        return;
    const CtlResult made =
        runCtl(setup, QStringList{"demo-db", "--keys", setup.keys} + setup.connection);
    if (made.exitCode != 0)
        throw std::runtime_error("logdeskctl demo-db failed: " + made.err.toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    try {
        Setup setup = parseSetup(app);
        // A copy, so that a rebuild of logdeskctl during the run does not
        // change the program under test halfway.
        QTemporaryDir copy;
        const QString ctl = copy.filePath("logdeskctl");
        if (!copy.isValid() || !QFile::copy(setup.ctl, ctl))
            throw std::runtime_error("cannot copy " + setup.ctl.toStdString());
        setup.ctl = ctl;
        if (runCtl(setup, {"--help"}).exitCode != 0)
            throw std::runtime_error("the copy of logdeskctl does not run");
        prepareSite(setup);
        if (!QFileInfo::exists(setup.keys + "/user1"))
            std::fprintf(stderr, "no key tokens in %s: sign-record will be refused\n",
                         qPrintable(setup.keys));
        const SiteState before = readSite(setup);
        Load load(setup, before);
        if (!load.run())
            return 2;
        const SiteState after = readSite(setup);
        return report(out, setup, load.calls(), before, after) == 0 ? 0 : 1;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "workstation_load: %s\n", e.what());
        return 2;
    }
}
