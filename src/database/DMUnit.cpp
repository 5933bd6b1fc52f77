/*
 * Builds and runs the program's data module. The constructor picks the current server from the
 * command line, creates every dataset, names it and binds it to that server, then starts a
 * keep-alive timer and publishes the module through DM(). Lookups, new queries and statements all
 * go through the current server. While an equipment batch is open, execSql reuses one prepared
 * statement per SQL text. DBIsCorrect probes each system table with TableExist and remembers the
 * first one that fails to open.
 */
#include "DMUnit.h"

#include "Error.h"
#include "Messages.h"
#include "Schema.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace platform;

namespace database
{

namespace
{
// Set only at the end of the constructor. A module clears it only while it still points at itself,
// so destroying an older module leaves a newer one in place.
TDM* g_dm = nullptr;
constexpr int kKeepAliveMs = 30000;
} // namespace

TDM* DM()
{
    return g_dm;
}

QString TopLevelPath(const QString& path)
{
    const qsizetype end = path.indexOf(kPathSeparator);
    // When the first separator is at index 4, left(5) keeps the separator itself. When there is
    // none, indexOf gives -1 and the whole path comes back.
    return end < 0 ? path : path.left(end + 1);
}

QString HistoryKindText(int kind)
{
    switch (kind) {
    case HistoryCreated:
        return QStringLiteral("Создана");
    case HistoryChanged:
        return QStringLiteral("Изменена");
    case HistoryLocked:
        return QStringLiteral("Заблокирована");
    case HistorySigned:
        return QStringLiteral("Подписана");
    case HistoryRevoked:
        return QStringLiteral("Подпись отозвана");
    default:
        return QStringLiteral("???");
    }
}

ServerKind ChooseServerKind(const QString& commandLine)
{
    const QStringList words = commandLine.split(u' ');
    // Word 0 is the program path. Doubled blanks give empty words, which match nothing. The first
    // match wins, so "prog /RDA /BDE" gives TCP.
    for (int i = 1; i <= 30 && i < words.size(); ++i) {
        if (words[i].compare(QLatin1String("/BDE"), Qt::CaseInsensitive) == 0)
            return ServerKind::BDE;
        if (words[i].compare(QLatin1String("/RDA"), Qt::CaseInsensitive) == 0)
            return ServerKind::TCP;
    }
    return ServerKind::ADO;
}

QString ProgramCommandLine()
{
#ifdef Q_OS_WIN
    // Windows gives the raw line with its quotes intact. Elsewhere the arguments are joined with
    // single blanks, so an argument that contains a blank splits into several words for
    // ChooseServerKind.
    return QString::fromWCharArray(GetCommandLineW());
#else
    return QCoreApplication::arguments().join(u' ');
#endif
}

namespace
{

// Every conversion of a local date-time (each DATE field of every fetched
// row) makes the C library read the time zone anew while TZ is unset; naming
// the system's own zone file once keeps the rules and drops the re-reading.
void keepLocalTimeZoneLoaded()
{
#ifdef __GLIBC__
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
#endif
}

} // namespace

TDM::TDM(const QString& commandLine, QObject* parent) : QObject(parent)
{
    // Runs before any dataset exists, so every date conversion afterwards sees TZ already set.
    keepLocalTimeZoneLoaded();
    setObjectName(QStringLiteral("DM"));
    ServerADO = new Server(ServerKind::ADO, this);
    ServerBDE = new Server(ServerKind::BDE, this);
    ServerTCP = new Server(ServerKind::TCP, this);
    ServerTCP->onMessage = [](const QString& text) {
        ShowMessage({QStringLiteral("информация"), text, MsgIcon::Information});
    };
    // m_current must be set here, before make() below calls attach.
    switch (ChooseServerKind(commandLine)) {
    case ServerKind::BDE:
        m_current = ServerBDE;
        break;
    case ServerKind::TCP:
        m_current = ServerTCP;
        break;
    case ServerKind::ADO:
        m_current = ServerADO;
        break;
    }

    // Every dataset made through this lambda is bound to the server chosen above. Changing the
    // server later does not rebind these datasets.
    auto make = [this](platform::Query* q, const char* name) {
        q->setObjectName(QLatin1String(name));
        attach(q);
        return q;
    };
    GRQuery = make(new platform::Query(this), "GRQuery");
    GRQuery->setAutoUpdate(false);
    GRQuery->setOpenErrorPrefix(QStringLiteral("Unable to retrieve query result: "));
    Query = make(new platform::Query(this), "Query");
    Query->setReadOnly(true);
    Query1 = make(new platform::Query(this), "Query1");
    MagQuery = make(new platform::Query(this), "MagQuery");
    MagQuery->setReadOnly(true);
    MagQuery->setAutoCalcFields(false);
    MagQuery->setSql(QStringLiteral("select FULLPATH,FULLDESCRIPTION,DESCRIPTION from mags"));
    HistoryQ = make(new platform::Query(this), "HistoryQ");
    HistoryQ->setReadOnly(true);
    HistoryQ->setSql(
        QStringLiteral("select HISTORY.KIND, HISTORY.UID, HISTORY.DATECREATE, HISTORY.COMMENT, \r\n"
                       "       HISTORY.SIGNATURE, HISTORY.RECCONTEXT,\r\n"
                       "       PERSONS.FIO, PERSONS.PUBLICKEY\r\n"
                       "from HISTORY\r\n"
                       "LEFT JOIN PERSONS ON HISTORY.UID=PERSONS.UID\r\n"
                       "where  (HISTORY.RecID=:RecID) \r\n"
                       "order by IDX"));
    createHistoryFields();
    // make takes and returns platform::Query*, so the Table is cast back to reach setTableName.
    ConformsTable = static_cast<Table*>(make(new Table(this), "ConformsTable"));
    ConformsTable->setTableName(QStringLiteral("CONFORMS"));
    ConformsTable->setReadOnly(true);
    ConformsTable->setAutoCalcFields(false);
    UsersTable = make(new platform::Query(this), "UsersTable");
    UsersTable->setAutoCalcFields(false);
    UsersTable->setSql(QStringLiteral("select * from PERSONS"));
    Refs = static_cast<Table*>(make(new Table(this), "Refs"));
    Refs->setTableName(QStringLiteral("refs"));
    ARef = make(new platform::Query(this), "ARef");
    m_detached = new QObject(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(kKeepAliveMs);
    connect(Timer1, &QTimer::timeout, this, &TDM::keepAlive);
    Timer1->start();
    // Published last, so DM() never hands out a half-built module.
    g_dm = this;
}

TDM::~TDM()
{
    if (g_dm == this)
        g_dm = nullptr;
}

void TDM::attach(platform::Query* q)
{
    q->setServer(m_current);
}

void TDM::keepAlive()
{
    // A failed request only marks the server not connected; nobody is told.
    if (m_current == ServerTCP && ServerTCP->connected())
        ServerTCP->keepAlive();
}

DataSet* TDM::findDataSet(const QString& name) const
{
    // An exact name wins. Otherwise the first direct child, in child order, whose name matches
    // ignoring letter case is returned.
    if (auto* exact = findChild<DataSet*>(name, Qt::FindDirectChildrenOnly))
        return exact;
    // Component names do not depend on letter case ("RefDSStates" is "RefDSSTATES").
    for (auto* ds : findChildren<DataSet*>(QString(), Qt::FindDirectChildrenOnly))
        if (ds->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}

std::unique_ptr<platform::Query> TDM::newQuery() const
{
    // Has no Qt parent, so the unique_ptr alone decides its lifetime.
    auto q = std::make_unique<platform::Query>();
    q->setServer(m_current);
    return q;
}

int TDM::execSql(const SqlStatement& statement) const
{
    // In a batch each statement text is prepared once for all its rows.
    if (m_equipmentBatch && !statement.values().isEmpty()) {
        // operator[] inserts an empty pointer for text not yet seen, and the next step fills it.
        // Statements without values bypass the batch even while it is open.
        auto& prepared = m_equipmentBatch->statements[statement.text()];
        if (!prepared)
            prepared = std::make_unique<platform::Server::Prepared>(*m_current, statement.text());
        return prepared->execute(statement.values());
    }
    return m_current->execute(statement.text(), statement.values()).numRowsAffected();
}

bool TDM::TableExist(const QString& table, Server* server)
{
    try {
        // Only whether the table opens matters; no row needs to come back.
        platform::Query probe;
        probe.setServer(server);
        probe.setReadOnly(true);
        // The name goes into the SQL unquoted. Any std::exception, a lost connection included,
        // counts as the table being absent.
        probe.setSql(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0"));
        probe.open();
        probe.close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TDM::DBIsCorrect()
{
    m_missingTable.clear();
    QString list = QString::fromLatin1(kSystemTableList);
    // Lets the list use ';' and ',' interchangeably.
    list.replace(u';', u',');
    for (const QString& name : list.split(u',')) {
        if (!TableExist(name, m_current)) {
            m_missingTable = name;
            return false;
        }
    }
    return true;
}

int TDM::MaxID(const QString& table, const QString& field) const
{
    auto q = newQuery();
    q->setReadOnly(true);
    q->setSql(ReplaceEmptyLiterals(QStringLiteral("SELECT MAX(") + field +
                                   QStringLiteral(") as  MaxId from ") + table));
    q->open();
    const Field* f = q->fieldByName(QStringLiteral("MaxId"));
    // A NULL maximum, as on an empty table, counts as 0.
    const qint64 max = f->isNull() ? 0 : f->asInteger();
    // Examples: a maximum of 41 gives 42, while 0, a negative value or NULL gives 1.
    return max < 1 ? 1 : int(max + 1);
}

} // namespace database
