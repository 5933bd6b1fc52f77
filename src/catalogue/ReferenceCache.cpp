#include "DMUnit.h"
#include "DebugOutput.h"
#include "Error.h"
#include "MagCommon.h"
#include "SqlStatement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QStandardPaths>
#include <QTextStream>

#include <sqlite3.h>

using database::TDM;
using platform::DataSet;
using platform::DebugLine;
using platform::SqlName;
using platform::Field;
using platform::FieldDef;
using platform::FieldType;
using platform::Query;
using platform::TickCount;

namespace catalogue
{

namespace
{

const char* const kEquipmentDataSet = "RefDSEQRef";
const char* const kEquipmentSql =
    "Select FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION from Equipment order by FULLPATH";

bool isConfigurationProgram()
{
    return QFileInfo(QCoreApplication::applicationFilePath())
        .fileName()
        .contains(QLatin1String("logadmin"));
}

// The length of ParentPath(path), without making it.
qsizetype parentPathLength(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'`')
        --end;
    if (end == 0)
        return 0;
    const qsizetype start = path.lastIndexOf(u'`', end - 1);
    return start < 0 ? 0 : start + 1;
}

QString ms(qint64 since)
{
    return QString::number(TickCount() - since) + QStringLiteral("ms");
}

Query* equipmentDataSet(TDM& dm)
{
    if (auto* q = qobject_cast<Query*>(dm.findDataSet(QLatin1String(kEquipmentDataSet))))
        return q;
    auto* q = new Query(&dm);
    q->setObjectName(QLatin1String(kEquipmentDataSet));
    q->setAutoUpdate(false);
    q->setAutoCalcFields(false);
    q->addField(FieldDef{QStringLiteral("FULLPATH"), FieldType::String, 100});
    q->addField(FieldDef{QStringLiteral("DESCRIPTION"), FieldType::String, 50});
    q->addField(FieldDef{QStringLiteral("CODE"), FieldType::String, 50});
    q->addField(FieldDef{QStringLiteral("FULLDESCRIPTION"), FieldType::String, 200});
    return q;
}

// --- the server's fingerprint of the equipment ------------------------------------------
//
// The cache file is reused only while the server's equipment is what it was
// when the file was written: the number of rows and an order-independent sum
// of a hash of each row's FULLPATH, DESCRIPTION, FULLDESCRIPTION and CODE,
// both computed by the server in one statement (no row travels). A rename,
// an identifier change, a new code or full name, as well as an added or
// removed row, change it. PostgreSQL (directly or through ODBC) sums its
// 64-bit hash of each row; the embedded engine runs an aggregate function
// the program registers on its connection. A server that can do neither
// (or refuses the statement) has no fingerprint, and the rows are read.

// 64-bit FNV-1a over bytes, continued from hash.
quint64 fnv1a(quint64 hash, const unsigned char* bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Mixes a row's hash so that sums of hashes of similar rows spread.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

void fingerprintStep(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* sum = static_cast<quint64*>(sqlite3_aggregate_context(context, sizeof(quint64)));
    if (!sum)
        return;
    quint64 hash = 14695981039346656037ULL;
    for (int i = 0; i < argc; ++i) {
        // A NULL differs from an empty text; a column boundary is marked.
        const unsigned char mark = sqlite3_value_type(argv[i]) == SQLITE_NULL ? 2 : 1;
        hash = fnv1a(hash, &mark, 1);
        if (mark == 1)
            hash = fnv1a(hash, sqlite3_value_text(argv[i]), sqlite3_value_bytes(argv[i]));
    }
    *sum += mix(hash);
}

void fingerprintFinal(sqlite3_context* context)
{
    auto* sum = static_cast<quint64*>(sqlite3_aggregate_context(context, 0));
    const QByteArray text = QByteArray::number(sum ? *sum : 0, 16);
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// The embedded engine's connection of the current server, when the program
// reaches it directly (not through ODBC).
sqlite3* sqliteHandle(TDM& dm)
{
    const QVariant handle = dm.currentServer()->database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The statement that gives C (rows) and H (the sum) on the current server;
// empty when it has none.
QString fingerprintSql(TDM& dm)
{
    switch (dm.currentServer()->dialect()) {
    case platform::SqlDialect::PostgreSQL:
        // The server's own 64-bit text hash (the one of hash partitions): a
        // third of the time of md5 on 100,000 rows.
        return QStringLiteral(
            "select count(*) as C, cast(coalesce(sum(hashtextextended("
            "coalesce(FULLPATH, chr(2)) || chr(1) || coalesce(DESCRIPTION, chr(2)) || chr(1) || "
            "coalesce(FULLDESCRIPTION, chr(2)) || chr(1) || coalesce(CODE, chr(2)), 0)), 0) "
            "as varchar(40)) as H from Equipment");
    case platform::SqlDialect::SQLite:
        if (sqlite3* db = sqliteHandle(dm)) {
            // Registered again on each use: the connection may be a new one.
            if (sqlite3_create_function_v2(db, "logdesk_eq_fingerprint", 4,
                                           SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                           fingerprintStep, fingerprintFinal,
                                           nullptr) == SQLITE_OK)
                return QStringLiteral(
                    "select count(*) as C, logdesk_eq_fingerprint(FULLPATH, DESCRIPTION, "
                    "FULLDESCRIPTION, CODE) as H from Equipment");
        }
        return {};
    case platform::SqlDialect::Other:
        break;
    }
    return {};
}

QString fingerprintFile(const QString& cachePath)
{
    return cachePath + QStringLiteral(".sum");
}

QString storedFingerprint(const QString& cachePath)
{
    QFile f(fingerprintFile(cachePath));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).trimmed();
}

void storeFingerprint(const QString& cachePath, const QString& fingerprint)
{
    QFile f(fingerprintFile(cachePath));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(fingerprint.toLatin1() + '\n');
}

// Loads the cache file; false when it cannot be read (it is then removed) or
// does not hold the expected number of rows.
bool loadCacheFile(Query& equipment, const QString& path, qint64 rows)
{
    try {
        equipment.loadFromFile(path);
    } catch (const platform::Error&) {
        // A damaged cache is no reason to refuse the log-on: read the server.
        equipment.close();
        RemoveEquipmentCache(path);
        return false;
    }
    return equipment.rowCount() == rows;
}

void readServerRows(Query& equipment)
{
    equipment.close();
    equipment.setSql(QLatin1String(kEquipmentSql));
    equipment.open();
}

} // namespace

EquipmentTree*& EquipmentEditorTree()
{
    static EquipmentTree* tree = nullptr;
    return tree;
}

QString EquipmentCachePath(const TDM& dm)
{
    // Two sites never share a file: a database file is named by its absolute
    // path, a server database by address and name. The separators of a path
    // must not make folders of the file name.
    const platform::Server* server = dm.currentServer();
    QString name = server->databaseName();
    if (server == dm.ServerBDE)
        name = QFileInfo(name).absoluteFilePath();
    else if (!server->address().isEmpty())
        name = server->address() + u'_' + name;
    for (QChar bad : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        name.replace(bad, u'_');
    const QString file = u'-' + name + QStringLiteral(".eq");

    QString profile = qEnvironmentVariable("USERPROFILE");
    if (profile.size() >= 260)
        profile.clear();
    while (profile.endsWith(u' '))
        profile.chop(1);
    QString folder;
    if (!profile.isEmpty()) {
        folder =
            QDir::fromNativeSeparators(profile) + QStringLiteral("/Application Data/Brenholt/");
    } else {
#ifdef Q_OS_WIN
        folder = QCoreApplication::applicationDirPath() + u'/';
#else
        // Next to the executable is usually not writable here: a per-user
        // data folder instead.
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty() && !qEnvironmentVariable("HOME").isEmpty())
            data = qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
        folder = data.isEmpty() ? QCoreApplication::applicationDirPath() + u'/'
                                : data + QStringLiteral("/Brenholt/");
#endif
    }
    return folder + file;
}

void CreateRefList(TDM& dm)
{
    qint64 t = TickCount();
    if (!dm.Refs->active())
        dm.Refs->open();
    DebugLine(QStringLiteral("CreateRefList: DM.Refs.Open") + ms(t));
    t = TickCount();
    const Field* refTable = dm.Refs->fieldByName(QStringLiteral("REFERENCETABLE"));
    for (dm.Refs->first(); !dm.Refs->eof(); dm.Refs->next()) {
        const QString stored = refTable->asString();
        const QString table = stored.trimmed();
        const QString name = QStringLiteral("RefDS") + table;
        auto* q = qobject_cast<Query*>(dm.findDataSet(name));
        if (!q) {
            q = new Query(&dm);
            q->setObjectName(name);
        }
        q->close();
        q->setSql(QStringLiteral("Select * from  ") + SqlName(table) +
                  QStringLiteral(" order by aCode"));
        q->setServer(dm.currentServer());
        q->setReadOnly(false);
        q->open();
        DebugLine(QStringLiteral("CreateRefList: open \"") + stored + QStringLiteral("\" ") +
                  ms(t));
        t = TickCount();
    }

    t = TickCount();
    LoadEquipment(dm, isConfigurationProgram() ? EquipmentSource::Server
                                               : EquipmentSource::CacheFile);
    DebugLine(QStringLiteral("CreateRefList: open Equipment ") + ms(t));
}

EquipmentFingerprint ServerEquipmentFingerprint(TDM& dm)
{
    const QString sql = fingerprintSql(dm);
    if (sql.isEmpty())
        return {};
    auto q = dm.newQuery();
    q->setReadOnly(true);
    q->setSql(sql);
    try {
        q->open();
    } catch (const platform::Error&) {
        // An older server without the hash: the rows are read instead (a
        // lost connection fails there).
        return {};
    }
    EquipmentFingerprint fp;
    fp.rows = q->fieldByName(QStringLiteral("C"))->asInteger();
    fp.sum = q->fieldByName(QStringLiteral("H"))->asString().trimmed();
    fp.known = true;
    return fp;
}

QString EquipmentFingerprint::text() const
{
    return known ? QString::number(rows) + u'\t' + sum : QString();
}

bool LoadEquipment(TDM& dm, EquipmentSource source)
{
    Query& equipment = *equipmentDataSet(dm);
    equipment.setServer(dm.currentServer());
    if (source == EquipmentSource::Server) {
        readServerRows(equipment);
        return false;
    }
    const QString path = EquipmentCachePath(dm);
    // Taken before the rows are read: a change made while they are read
    // leaves the file older than its fingerprint, never the other way round.
    const EquipmentFingerprint server = ServerEquipmentFingerprint(dm);
    if (server.known && QFileInfo::exists(path) && storedFingerprint(path) == server.text() &&
        loadCacheFile(equipment, path, server.rows))
        return true;
    readServerRows(equipment);
    RemoveEquipmentCache(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    equipment.saveToFile(path, DataSet::FileKind::Cache);
    if (server.known)
        storeFingerprint(path, server.text());
    return false;
}

void RemoveEquipmentCache(const QString& cachePath)
{
    QFile::remove(fingerprintFile(cachePath));
    QFile::remove(cachePath);
}

void RemoveEquipmentCache(const TDM& dm)
{
    RemoveEquipmentCache(EquipmentCachePath(dm));
}

void FreeRefList(TDM& dm)
{
    // Every cached reference is named "RefDS" + its table; going by the names
    // rather than by the REFS rows also works when the server is gone.
    const auto children = dm.findChildren<DataSet*>(QString(), Qt::FindDirectChildrenOnly);
    for (DataSet* ds : children)
        if (ds->objectName().startsWith(QLatin1String("RefDS")))
            delete ds;
    dm.Refs->close();
}

int EquipmentImageIndex(int level, EquipmentTreeRole role)
{
    while (level > 7)
        level -= 7;
    return role == EquipmentTreeRole::Main ? level - 1 : level;
}

void BuildEquipmentTree(TDM& dm, EquipmentTree& tree, EquipmentTreeRole role)
{
    tree.beginUpdate();
    tree.clear();
    EquipmentNode* root = nullptr;
    if (role == EquipmentTreeRole::Main) {
        root = tree.add(nullptr);
        root->caption = QString::fromUtf8(kAllEquipmentCaption);
        root->imageIndex = root->selectedIndex = 5;
    }
    if (auto* equipment = qobject_cast<Query*>(dm.findDataSet(QLatin1String(kEquipmentDataSet)));
        equipment && equipment->active()) {
        equipment->disableControls();
        // Stored values are read by row; the stored full descriptions are
        // not decoded at all (the tree makes its own), only an empty one is
        // noticed and filled in.
        const int pathSlot = equipment->fieldByName(QStringLiteral("FULLPATH"))->slot();
        const int nameSlot = equipment->fieldByName(QStringLiteral("DESCRIPTION"))->slot();
        const int codeSlot = equipment->fieldByName(QStringLiteral("CODE"))->slot();
        Field* fFullDescription = equipment->fieldByName(QStringLiteral("FULLDESCRIPTION"));
        const auto storedEmpty = [&](int row) {
            platform::StoredText text;
            if (equipment->rows().text(row, fFullDescription->slot(), text))
                return text.size == 0;
            const QVariant v = equipment->storedValue(row, fFullDescription->slot());
            return v.isValid() && !v.isNull() && v.toString().isEmpty();
        };
        const auto storedString = [&](int row, int slot) {
            platform::StoredText text;
            return equipment->rows().text(row, slot, text)
                       ? text.toString()
                       : equipment->storedValue(row, slot).toString();
        };
        // The parent is normally the previous node or one of its ancestors
        // (rows come in path order). When it is not, the node of the parent
        // path is looked up: the index of all nodes is made only then.
        QHash<QString, EquipmentNode*> byPath;
        bool indexed = false;
        std::vector<EquipmentNode*> built;
        built.reserve(size_t(equipment->rowCount()));
        TreeNode* previous = nullptr;
        for (int row = 0; row < equipment->rowCount(); ++row) {
            const QString fullPath = storedString(row, pathSlot);
            const QString name = storedString(row, nameSlot);
            const qsizetype parentLength = parentPathLength(fullPath);
            // A top-level path has no parent, whatever path it contains ("HES`"
            // holds "ES`").
            auto* parent = parentLength > 0
                               ? static_cast<EquipmentNode*>(FindParentNode(previous, fullPath))
                               : nullptr;
            if (parentLength > 0 && (!parent || parent->info.FullPath.size() != parentLength ||
                                     !fullPath.startsWith(parent->info.FullPath))) {
                if (!indexed) {
                    for (EquipmentNode* n : built)
                        byPath.insert(n->info.FullPath, n);
                    indexed = true;
                }
                EquipmentNode* exact = nullptr;
                for (QString p = ParentPath(fullPath); !p.isEmpty() && !exact; p = ParentPath(p))
                    exact = byPath.value(p);
                if (exact)
                    parent = exact;
            }
            QString fullDescription;
            const QString& parentDescription = parent ? parent->info.FullDescription : QString();
            fullDescription.reserve(parentDescription.size() + name.size() + 1);
            fullDescription.append(parentDescription).append(name).append(u'`');
            if (storedEmpty(row)) {
                equipment->setRecNo(row);
                equipment->edit();
                fFullDescription->setValue(fullDescription);
                equipment->post();
            }
            EquipmentNode* node = tree.add(parent ? parent : root);
            node->caption = name;
            node->info = {fullPath, fullDescription, storedString(row, codeSlot)};
            node->imageIndex = node->selectedIndex = EquipmentImageIndex(node->level(), role);
            if (role == EquipmentTreeRole::Editor)
                node->columns = {EquipmentIdentifier(fullPath), node->info.Code};
            if (indexed)
                byPath.insert(fullPath, node);
            else
                built.push_back(node);
            previous = node;
        }
        equipment->first();
        equipment->enableControls();
    }
    if (root) {
        root->expanded = true;
        tree.setSelected(root);
    }
    tree.endUpdate();
}

QString EquipmentIdentifier(const QString& fullPath)
{
    // The last level: what follows the parent's part of the path, once, at
    // the front. Found from the path itself, so an item whose parent row is
    // missing shows its own level too, and a parent's text repeated in the
    // identifier ("T1`KT1`", "1`1`") stays in it.
    QString identifier = fullPath.mid(parentPathLength(fullPath));
    identifier.remove(u'`');
    return identifier;
}

QString EquipmentParentPart(const QString& fullPath)
{
    return fullPath.left(parentPathLength(fullPath));
}

void ReloadReferences(TDM& dm, EquipmentTree& mainTree, EquipmentChooserTree* chooser)
{
    RemoveEquipmentCache(dm);
    CreateRefList(dm);
    BuildEquipmentTree(dm, mainTree, EquipmentTreeRole::Main);
    mainTree.sortByCaption();
    if (chooser)
        chooser->refill(mainTree);
}

void EquipmentChooserTree::refill(const EquipmentTree& source)
{
    m_source = &source;
    m_stale = true;
}

EquipmentTree& EquipmentChooserTree::tree()
{
    if (m_stale && m_source)
        CopyEquipmentTree(*m_source, m_tree);
    m_stale = false;
    return m_tree;
}

void CopyEquipmentTree(const EquipmentTree& source, EquipmentTree& target)
{
    target.beginUpdate();
    target.clear();
    struct Copier {
        EquipmentTree& target;
        void copy(const TreeNode* from, EquipmentNode* parent)
        {
            const auto* src = static_cast<const EquipmentNode*>(from);
            EquipmentNode* node = target.add(parent);
            node->caption = src->caption;
            node->info = src->info;
            node->imageIndex = src->imageIndex;
            node->selectedIndex = src->selectedIndex;
            for (int i = 0; i < from->childCount(); ++i)
                copy(from->child(i), node);
        }
    } copier{target};
    for (int i = 0; i < source.topCount(); ++i)
        copier.copy(source.top(i), nullptr);
    target.endUpdate();
}

} // namespace catalogue
