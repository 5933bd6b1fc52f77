/*
 * Wraps one named Qt SQL connection to an embedded SQLite file, a PostgreSQL server or an ODBC
 * source, chosen by the server kind. open builds the connection from settings stored while
 * disconnected, then finds the SQL dialect and tunes the session. execute and Prepared send
 * statements with values bound by position, converted for the dialect by bindable, and turn each
 * failure into an Error carrying the server's text. describeColumns maps a result's columns to
 * field definitions. Transactions nest through a depth counter, so only the outermost begin and
 * commit reach the server.
 */
#include "Server.h"

#include "Error.h"

#include <QFileInfo>
#include <libpq-fe.h>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUuid>
#include <sqlite3.h>

namespace platform
{

namespace
{

// A notice of the PostgreSQL server: its primary text goes to the server's
// onMessage.
void receiveNotice(void* server, const PGresult* result)
{
    // The void pointer is the Server that open registers with PQsetNoticeReceiver, so notices
    // reach the Server that owns the connection.
    auto* s = static_cast<Server*>(server);
    const char* text = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (s->onMessage && text)
        s->onMessage(QString::fromUtf8(text));
}

} // namespace

QString SqlErrorText(const QSqlError& e)
{
    // The first non-empty text wins, in the order database text, driver text, whole text.
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    static const QRegularExpression lost(
        QStringLiteral("server closed the connection|no connection to the server|"
                       "terminating connection|connection (is )?(lost|closed|bad)|"
                       "communication link failure"),
        QRegularExpression::CaseInsensitiveOption);
    // Either a connection-class error or wording such as "server closed the connection
    // unexpectedly" gets the reconnect advice placed before the server's own text.
    if (e.type() == QSqlError::ConnectionError || lost.match(t).hasMatch())
        return QStringLiteral("Соединение с сервером базы данных потеряно; подключитесь заново "
                              "(Сервер - Подключиться).\r\n") +
               t;
    return t;
}

void* DriverHandleOf(const QSqlQuery& q, std::initializer_list<const char*> typeNames)
{
    // The result's handle is a QVariant holding a driver-specific pointer type, or is invalid when
    // there is no result.
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    if (!handle.isValid())
        return nullptr;
    // The type name must equal one of the given names exactly; only then is the stored pointer
    // read out, and otherwise the result is null.
    for (const char* name : typeNames)
        if (qstrcmp(handle.typeName(), name) == 0)
            return *static_cast<void* const*>(handle.constData());
    return nullptr;
}

namespace
{

// Field type of a declared column type such as "varchar(100)" or "timestamp".
FieldDef defFromDeclaredType(const QString& name, const QString& declared)
{
    FieldDef d;
    d.name = name;
    const QString t = declared.trimmed().toLower();
    // Only the first number inside parentheses is taken: "varchar(100)" gives 100, and
    // "numeric(10,2)" gives 10.
    static const QRegularExpression sized(QStringLiteral(R"(\(\s*(\d+))"));
    const QRegularExpressionMatch m = sized.match(t);
    const int size = m.hasMatch() ? m.captured(1).toInt() : 0;
    auto starts = [&](const char* p) { return t.startsWith(QLatin1String(p)); };
    // The order of the tests matters because each test is a prefix test: "varchar" and "character
    // varying" come before "char", "bigint" and "int8" before "int", and "timestamp" and
    // "datetime" before "date" and "time".
    if (starts("varchar") || starts("character varying") || starts("nvarchar") ||
        starts("varchar2") || starts("string")) {
        d.type = FieldType::String;
        // Without a size, a variable string gets 255 characters and a fixed one gets 1.
        d.size = size > 0 ? size : 255;
    } else if (starts("char") || starts("nchar") || starts("character") || starts("bpchar")) {
        d.type = FieldType::String;
        d.size = size > 0 ? size : 1;
        d.fixedChar = true;
    } else if (starts("bigint") || starts("int8")) {
        d.type = FieldType::Largeint;
    } else if (starts("smallint") || starts("int2") || starts("tinyint")) {
        d.type = FieldType::Smallint;
    } else if (starts("int") || starts("mediumint")) {
        d.type = FieldType::Integer;
    } else if (starts("timestamp") || starts("datetime")) {
        d.type = FieldType::DateTime;
    } else if (starts("date")) {
        d.type = FieldType::Date;
    } else if (starts("time")) {
        d.type = FieldType::Time;
    } else if (starts("bool") || starts("bit")) {
        d.type = FieldType::Boolean;
    } else if (starts("real") || starts("double") || starts("float")) {
        d.type = FieldType::Float;
    } else if (starts("numeric") || starts("decimal") || starts("money")) {
        d.type = FieldType::BCD;
    } else if (starts("text") || starts("memo") || starts("clob") || starts("longtext") ||
               starts("ntext")) {
        d.type = FieldType::Memo;
    } else if (starts("blob") || starts("bytea") || starts("image") || starts("longblob") ||
               starts("binary") || starts("varbinary")) {
        d.type = FieldType::Blob;
    } else {
        // An empty or unrecognised declaration is Unknown; describeColumns then falls back to the
        // value type.
        d.type = FieldType::Unknown;
    }
    return d;
}

// Field type of a PostgreSQL column from its type number. No server column is
// marked required: the embedded engine cannot tell, and a record snapshot must
// come out the same on every server kind.
FieldDef defFromPostgres(const QSqlField& f, const QString& name)
{
    FieldDef d;
    d.name = name;
    // A length of zero or a negative length counts as unknown, so the string defaults below apply.
    const int len = f.length() > 0 ? int(f.length()) : 0;
    switch (unsigned(f.typeID())) {
    case PgBool:
        d.type = FieldType::Boolean;
        break;
    case PgBytea:
        d.type = FieldType::Blob;
        break;
    case PgInt8:
        d.type = FieldType::Largeint;
        break;
    case PgInt2:
        d.type = FieldType::Smallint;
        break;
    case PgInt4:
        d.type = FieldType::Integer;
        break;
    case PgText:
        d.type = FieldType::Memo;
        break;
    case PgFloat4:
    case PgFloat8:
        d.type = FieldType::Float;
        break;
    case PgBpchar:
        d.type = FieldType::String;
        // A blank-padded column is marked fixedChar so that its padding is kept in mind.
        d.size = len > 0 ? len : 1;
        d.fixedChar = true;
        break;
    case PgVarchar:
        d.type = FieldType::String;
        d.size = len > 0 ? len : 255;
        break;
    case PgDate:
        d.type = FieldType::Date;
        break;
    case PgTime:
        d.type = FieldType::Time;
        break;
    case PgTimestamp:
    case PgTimestampTz:
        d.type = FieldType::DateTime;
        break;
    case PgNumeric:
        d.type = FieldType::BCD;
        break;
    default:
        d.type = FieldType::Unknown;
        break;
    }
    return d;
}

// Field type of an ODBC column from its SQL type number.
FieldDef defFromOdbc(const QSqlField& f, const QString& name)
{
    FieldDef d;
    d.name = name;
    const int len = f.length() > 0 ? int(f.length()) : 0;
    // Each case maps an ODBC SQL type number to a field type. Fixed and variable strings keep the
    // same 1 and 255 default sizes as declared types.
    switch (f.typeID()) {
    case 1:
    case -8:
        d.type = FieldType::String;
        d.size = len > 0 ? len : 1;
        d.fixedChar = true;
        break;
    case 12:
    case -9:
        d.type = FieldType::String;
        d.size = len > 0 ? len : 255;
        break;
    case -1:
    case -10:
        d.type = FieldType::Memo;
        break;
    case 4:
        d.type = FieldType::Integer;
        break;
    case 5:
    case -6:
        d.type = FieldType::Smallint;
        break;
    case -5:
        d.type = FieldType::Largeint;
        break;
    case 6:
    case 7:
    case 8:
        d.type = FieldType::Float;
        break;
    case 2:
    case 3:
        d.type = FieldType::BCD;
        break;
    case -7:
        d.type = FieldType::Boolean;
        break;
    case 9:
    case 91:
        d.type = FieldType::Date;
        break;
    case 10:
    case 92:
        d.type = FieldType::Time;
        break;
    case 11:
    case 93:
        d.type = FieldType::DateTime;
        break;
    case -2:
    case -3:
    case -4:
        d.type = FieldType::Blob;
        break;
    default:
        d.type = FieldType::Unknown;
        break;
    }
    return d;
}

// Where the driver gives no declared type (expressions), the value type.
FieldType typeFromMeta(int metaType)
{
    // Any type not listed, text included, is treated as a string.
    switch (metaType) {
    case QMetaType::Int:
    case QMetaType::UInt:
        return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::Largeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

} // namespace

// The random UUID gives every Server its own entry in Qt's connection registry, so two Servers
// never share a connection.
Server::Server(ServerKind kind, QObject* parent)
    : QObject(parent), m_kind(kind),
      m_connectionName(QStringLiteral("logdesk-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Server::~Server()
{
    // Close first, because the registered entry is removed only after its connection has been
    // closed.
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

void Server::setDatabaseName(const QString& name)
{
    // Settings are ignored while connected; they take effect at the next open.
    if (!m_connected)
        m_databaseName = name;
}
void Server::setUserName(const QString& name)
{
    if (!m_connected)
        m_userName = name;
}
void Server::setPassword(const QString& password)
{
    if (!m_connected)
        m_password = password;
}
void Server::setAddress(const QString& address)
{
    if (!m_connected)
        m_address = address;
}
void Server::setApplicationName(const QString& name)
{
    if (!m_connected)
        m_applicationName = name;
}

QSqlDatabase Server::database() const
{
    // Passing false fetches the connection without opening it, so a closed connection stays
    // closed.
    return QSqlDatabase::database(m_connectionName, false);
}

void Server::open()
{
    if (m_connected)
        return;
    // The kind picks the Qt driver: BDE uses the embedded SQLite engine, TCP uses PostgreSQL, and
    // ADO uses ODBC.
    const char* driver = m_kind == ServerKind::BDE   ? "QSQLITE"
                         : m_kind == ServerKind::TCP ? "QPSQL"
                                                     : "QODBC";
    // When the Server reopens, it reuses the entry it registered before instead of adding a second
    // entry under the same name.
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QLatin1String(driver), m_connectionName);
    // An invalid connection means the driver plugin could not be loaded.
    if (!db.isValid())
        throw Error(
            QStringLiteral("Драйвер базы данных %1 не установлен").arg(QLatin1String(driver)));
    db.setDatabaseName(m_databaseName);
    db.setUserName(m_userName);
    db.setPassword(m_password);
    QString options;
    switch (m_kind) {
    case ServerKind::BDE: {
        if (m_databaseName.trimmed().isEmpty())
            throw Error(QStringLiteral("Не указан файл базы данных"));
        // Without m_createIfMissing, a missing file is an error rather than an empty new database.
        if (!m_createIfMissing && !QFileInfo::exists(m_databaseName))
            throw Error(QStringLiteral("Файл базы данных не найден: %1").arg(m_databaseName));
        // Writers wait up to 10000 milliseconds for a lock held by another connection before they
        // fail.
        options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
        break;
    }
    case ServerKind::TCP: {
        QString host = m_address.trimmed();
        const qsizetype colon = host.lastIndexOf(u':');
        // A colon at position 0 is not taken as a port separator. For example, "db.local:5433"
        // sets port 5433 and host "db.local", "db.local:x" throws, and an address without a colon
        // keeps the driver's default port.
        if (colon > 0) {
            bool ok = false;
            const int port = host.mid(colon + 1).toInt(&ok);
            if (!ok)
                throw Error(QStringLiteral("Неверный адрес сервера: %1").arg(m_address));
            db.setPort(port);
            host.truncate(colon);
        }
        db.setHostName(host);
        // libpq gives up on an unreachable server after 15 seconds.
        options = QStringLiteral("connect_timeout=15");
        if (!m_applicationName.isEmpty())
            options += QStringLiteral(";application_name=") + m_applicationName;
        break;
    }
    case ServerKind::ADO: {
        // A connection string that names its own account keeps it: the
        // driver would otherwise take the account set here instead.
        static const QRegularExpression ownAccount(QStringLiteral("(^|;)\\s*(UID|PWD)\\s*="),
                                                   QRegularExpression::CaseInsensitiveOption);
        if (ownAccount.match(m_databaseName).hasMatch()) {
            db.setUserName(QString());
            db.setPassword(QString());
        }
        break;
    }
    }
    db.setConnectOptions(options);
    // The connection is closed before throwing so that the next open starts over.
    if (!db.open()) {
        const QString text = SqlErrorText(db.lastError());
        db.close();
        throw Error(text.isEmpty() ? QStringLiteral("Не удалось подключиться к базе данных") : text);
    }
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::SQLite:
        m_dialect = SqlDialect::SQLite;
        break;
    case QSqlDriver::PostgreSQL:
        m_dialect = SqlDialect::PostgreSQL;
        break;
    default:
        m_dialect = SqlDialect::Other;
        break;
    }
    // The flag is set before the session statements below, because execute refuses to run while
    // disconnected. The transaction depth starts at zero for each new connection.
    m_connected = true;
    m_transactionDepth = 0;
    // ODBC does not name every engine: the embedded one answers this.
    if (m_dialect == SqlDialect::Other) {
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("select sqlite_version()")))
            m_dialect = SqlDialect::SQLite;
    }
    if (m_dialect == SqlDialect::SQLite) {
        // Prefix tests with LIKE must respect letter case, as on other servers.
        execute(QStringLiteral("PRAGMA case_sensitive_like = ON"));
    } else if (m_dialect == SqlDialect::PostgreSQL) {
        // Dates then come back as year-month-day text whatever the server's default style is.
        execute(QStringLiteral("SET datestyle TO ISO, YMD"));
    }
    if (m_kind == ServerKind::TCP) {
        const QVariant h = db.driver()->handle();
        // The driver gives its connection as "pg_conn*" (PGconn is its typedef).
        if (h.isValid() && qstrcmp(h.typeName(), "pg_conn*") == 0)
            PQsetNoticeReceiver(*static_cast<PGconn* const*>(h.constData()), receiveNotice, this);
    }
}

void Server::close()
{
    // The state is cleared even when nothing was open. The registered entry is kept so that open
    // can reuse it.
    m_connected = false;
    m_transactionDepth = 0;
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
}

bool Server::keepAlive()
{
    if (!m_connected)
        return false;
    try {
        // Any statement failure is read as a lost connection: the Server closes itself and reports
        // false.
        execute(QStringLiteral("SELECT 1"));
        return true;
    } catch (const Error&) {
        close();
        return false;
    }
}

void Server::checkConnected() const
{
    if (!m_connected)
        throw Error(QStringLiteral("Нет соединения с сервером базы данных"));
}

QVariant Server::bindable(const QVariant& v) const
{
    // Both an invalid value and a null value are bound as SQL NULL.
    if (!v.isValid() || v.isNull())
        return QVariant();
    // ODBC sources get Qt's own binding. SQLite and PostgreSQL get dates and moments as text,
    // dates in the form yyyy-MM-dd.
    if (m_dialect == SqlDialect::Other)
        return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return DateTimeToSqlText(v.toDateTime());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return v;
    }
}

namespace
{

// The failure of a statement: the server's text, or the statement itself
// when the server gave none.
Error statementFailure(const QSqlQuery& q, const QString& text)
{
    const QString message = SqlErrorText(q.lastError());
    return Error(message.isEmpty() ? QStringLiteral("Запрос не выполнен: ") + text : message);
}

} // namespace

QSqlQuery Server::execute(const QString& text, const QVariantList& values)
{
    checkConnected();
    QSqlQuery q(database());
    // Forward-only results let the driver drop rows that have already been read.
    q.setForwardOnly(true);
    // Without values the text runs directly; with values it is prepared first, and the
    // placeholders are bound in order.
    if (values.isEmpty()) {
        if (!q.exec(text))
            throw statementFailure(q, text);
        return q;
    }
    if (!q.prepare(text))
        throw statementFailure(q, text);
    run(q, text, values);
    return q;
}

void Server::run(QSqlQuery& q, const QString& text, const QVariantList& values) const
{
    // Values are bound by position, so the i-th value fills the i-th placeholder.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, bindable(values[i]));
    if (!q.exec())
        throw statementFailure(q, text);
}

Server::Prepared::Prepared(Server& server, const QString& text)
    : m_server(server), m_query(server.database()), m_text(text)
{
    // The statement is prepared lazily, at the first execute, which checks the connection first;
    // later runs reuse the prepared statement.
    m_query.setForwardOnly(true);
}

int Server::Prepared::execute(const QVariantList& values)
{
    m_server.checkConnected();
    if (!m_prepared) {
        if (!m_query.prepare(m_text))
            throw statementFailure(m_query, m_text);
        m_prepared = true;
    }
    m_server.run(m_query, m_text, values);
    // The affected-row count is read before finish releases the statement's result.
    const int changed = m_query.numRowsAffected();
    // Nothing of the statement stays active between two runs.
    m_query.finish();
    return changed;
}

std::vector<FieldDef> Server::describeColumns(QSqlQuery& query) const
{
    const QSqlRecord rec = query.record();
    std::vector<FieldDef> defs;
    defs.reserve(size_t(rec.count()));
    // The statement handle exists only on the SQLite driver, and only there can columns report
    // their declared types.
    auto* stmt = static_cast<sqlite3_stmt*>(DriverHandleOf(query, {"sqlite3_stmt*"}));
    QHash<QString, int> seen;
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        // Names are trimmed and upper-cased. Repeats get a counter suffix, so "id", "ID" and "Id"
        // become ID, ID_1 and ID_2.
        QString name = f.name().trimmed().toUpper();
        const int n = seen.value(name, 0);
        seen.insert(name, n + 1);
        if (n > 0)
            name += QStringLiteral("_") + QString::number(n);
        FieldDef d;
        if (stmt) {
            const char* decl = sqlite3_column_decltype(stmt, i);
            d = defFromDeclaredType(name, decl ? QString::fromUtf8(decl) : QString());
        } else if (m_kind == ServerKind::TCP) {
            d = defFromPostgres(f, name);
        } else {
            d = defFromOdbc(f, name);
        }
        // A String found from the value type gets the field's length, or 255 when the length is
        // unknown.
        if (d.type == FieldType::Unknown) {
            d.type = typeFromMeta(f.metaType().id());
            if (d.type == FieldType::String)
                d.size = f.length() > 0 ? int(f.length()) : 255;
        }
        defs.push_back(d);
    }
    return defs;
}

QStringList Server::primaryKey(const QString& table) const
{
    QStringList names;
    const QSqlDatabase db = database();
    QSqlIndex index =
        db.primaryIndex(m_dialect == SqlDialect::PostgreSQL ? table.toLower() : table);
    for (int i = 0; i < index.count(); ++i)
        names.append(index.fieldName(i).toUpper());
    return names;
}

void Server::beginTransaction()
{
    checkConnected();
    // Only the outermost begin starts a transaction; inner begins only count.
    if (m_transactionDepth++ > 0)
        return;
    if (m_dialect == SqlDialect::SQLite) {
        // Take the write lock at once: two deferred transactions that both
        // read and then write would block each other until one fails.
        try {
            execute(QStringLiteral("BEGIN IMMEDIATE"));
        } catch (...) {
            // The depth is reset on failure so that the next begin tries again instead of counting
            // as nested.
            m_transactionDepth = 0;
            throw;
        }
        return;
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        m_transactionDepth = 0;
        throw Error(SqlErrorText(db.lastError()));
    }
}

void Server::commit()
{
    // A commit with no open transaction does nothing. An inner commit only counts down, and the
    // transaction ends only when the count reaches zero.
    if (m_transactionDepth == 0)
        return;
    if (--m_transactionDepth > 0)
        return;
    if (m_dialect == SqlDialect::SQLite) {
        // Begun by a statement, ended by one: through ODBC the driver's own
        // commit would do nothing while the engine keeps the transaction.
        try {
            execute(QStringLiteral("COMMIT"));
        } catch (...) {
            rollback();
            throw;
        }
        return;
    }
    QSqlDatabase db = database();
    if (!db.commit()) {
        // The error text is taken before the rollback so that the rollback's outcome does not
        // replace it.
        const QString text = SqlErrorText(db.lastError());
        db.rollback();
        throw Error(text);
    }
}

void Server::rollback()
{
    if (m_transactionDepth == 0)
        return;
    // An inner failure ends the whole transaction.
    m_transactionDepth = 0;
    if (m_dialect == SqlDialect::SQLite) {
        QSqlQuery q(database());
        // The result of ROLLBACK is not checked: the depth is already zero either way.
        q.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    database().rollback();
}

} // namespace platform
