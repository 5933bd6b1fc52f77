/*
 * Builds a complete demo site inside one transaction on the current server: system tables, users,
 * journals with their extension tables, field settings and references, an equipment tree, key
 * pairs with token files, records, forms, templates and signatures. CreateDemoSite fixes the order
 * of these steps, because each one relies on rows the earlier steps wrote. Rows go in through the
 * local insert helper, or through SqlStatement with bound or quoted values. Each user's secret key
 * is written under keysFolder/user<uid>, the same folder that signDemoRecord later reads the token
 * from.
 */
#include "DemoSite.h"

#include "DMUnit.h"
#include "DemoForms.h"
#include "DemoTemplates.h"
#include "DemoRecords.h"
#include "ECCrypt.h"
#include "Error.h"
#include "Messages.h"
#include "RecordSignatures.h"
#include "SHA.h"
#include "Schema.h"
#include "SoftwareKeyToken.h"
#include "TextEncoding.h"

#include <QHash>
#include <QSqlQuery>
#include <vector>

using namespace platform;

namespace ctl
{

// User 3 configures the demo site; the others are operators.
constexpr int kDemoAdministrators = 2;

// Each entry goes to AddUser as uid, fio, password and gid. CreateDemoSite gives every entry a key
// pair and a token, and signDemoRecords signs with the first two entries.
const DemoUser kDemoUsers[] = {
    {1, "Петров Пётр Петрович", "demo", 1},
    {2, "Сидорова Анна Викторовна", "shift", 1},
    {3, "Администратор", "admin", 2},
    {4, "О'Брайен Шон", "obrien", 0},
};
// The count comes from the array itself, so adding a user needs no other change in this file.
const int kDemoUserCount = int(sizeof kDemoUsers / sizeof kDemoUsers[0]);

void AddUser(database::TDM& dm, int uid, const QString& fio, const QString& password, int gid)
{
    SqlStatement s("INSERT INTO PERSONS (UID,FIO,PWDHASH,GID) VALUES (");
    s.number(uid) << ", ";
    s.quoted(fio) << ", ";
    // The stored hash is the SHA-1 hex of the password's CP1251 bytes, not of its UTF-8 bytes.
    s.quoted(signature::Sha1Hex(ToCp1251(password))) << ", ";
    // A gid of 0 or below is stored as NULL, meaning the user has no group.
    if (gid > 0)
        s.number(gid) << ")";
    else
        s << "NULL)";
    dm.execSql(s);
}

namespace
{

// Runs an INSERT of text values, each placed as a bound value (NULL for none).
void insert(database::TDM& dm, const QString& table, const QStringList& columns,
            const QVariantList& values)
{
    SqlStatement s(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                   columns.join(u',') + QStringLiteral(") VALUES ("));
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            s << ",";
        // Columns and values pair up by position, so both lists must have the same length.
        s.bind(values[i]);
    }
    s << ")";
    dm.execSql(s);
}

struct Journal {
    const char* path;
    const char* name;
    // A null value here is stored as NULL in MAGS.EXTTABLE through a default QVariant.
    const char* extTable; // top-level journals only
};

// Each parent comes before its children, because createJournals builds a child's full description
// from its parent's entry, which must already be in the hash.
const Journal kJournals[] = {
    {"OPER`", "Оперативный журнал", "EXT_OPER"},
    {"OPER`SHIFT1`", "Смена 1", nullptr},
    {"OPER`SHIFT2`", "Смена 2", nullptr},
    {"OPER`NIGHT`", "Ночная смена", nullptr},
    {"DEFECT`", "Журнал дефектов", "EXT_DEFECT"},
    {"DEFECT`EL`", "Электрооборудование", nullptr},
    {"DEFECT`MECH`", "Механическое оборудование", nullptr},
    {"DEFECT`MECH`PUMP`", "Насосы", nullptr},
    {"ORDER`", "Журнал распоряжений", nullptr},
};

// FIELDNAME, RUSNAME, REFNAME, PERMISSIONS of each top-level journal.
struct Conform {
    const char* path;
    const char* field;
    const char* caption;
    const char* refName;
    const char* permissions;
};

// All rows go into CONFORMS as they stand; OPER`NIGHT` has only its ALL row, and ORDER` has no NUM
// row.
const Conform kConforms[] = {
    {"OPER`", "ALL", nullptr, nullptr, "ALL=r\r\nG1=r,w,c\r\nU3=r,w,c,d"},
    {"OPER`", "OBJECT", "Объект", "Equipment (Оборудование)", nullptr},
    {"OPER`", "STATE", "Состояние", "STATES (Состояния записей)",
     "G1=r,w(NULL>1;1>2|4;2>3|4)\r\nU3=r,w"},
    {"OPER`", "DATE1", "Начало", nullptr, nullptr},
    {"OPER`", "DATE2", "Окончание", nullptr, nullptr},
    {"OPER`", "NUM", "Номер", nullptr, "ALL=r"},
    {"OPER`", "COMMENT", "Содержание", nullptr, nullptr},
    {"OPER`", "WEATHER", "Погода", "WEATHER (Погодные условия)", nullptr},
    {"OPER`", "LOAD_MW", "Нагрузка, МВт", nullptr, nullptr},
    {"OPER`", "REMARK", "Примечание", nullptr, nullptr},
    {"OPER`", "CHECKED_AT", "Проверено", nullptr, nullptr},
    {"OPER`NIGHT`", "ALL", nullptr, nullptr, "ALL=r\r\nU3=r,w,c,d"},
    {"DEFECT`", "ALL", nullptr, nullptr, "ALL=r\r\nG1=r,w,c\r\nG2=r,w,c,d"},
    {"DEFECT`", "OBJECT", "Объект", "Equipment (Оборудование)", nullptr},
    {"DEFECT`", "STATE", "Состояние", "STATES (Состояния записей)", nullptr},
    {"DEFECT`", "NUM", "Номер дефекта", nullptr, nullptr},
    {"DEFECT`", "COMMENT", "Описание дефекта", nullptr, nullptr},
    {"DEFECT`", "PRIORITY", "Приоритет", "PRIORITIES (Приоритеты)", nullptr},
    {"DEFECT`", "DEFECT_KIND", "Вид дефекта", "DEFECTKINDS (Виды дефектов)", nullptr},
    {"DEFECT`", "UNIT", "Узел", "Equipment (Оборудование)", nullptr},
    {"DEFECT`", "DUE_DATE", "Устранить до", nullptr, nullptr},
    {"DEFECT`", "DETAILS", "Подробности", nullptr, nullptr},
    {"DEFECT`", "PHOTO", "Фото", nullptr, nullptr},
    {"ORDER`", "ALL", nullptr, nullptr, "G2=r,w,c,d\r\nU3=r,w,c,d"},
    {"ORDER`", "STATE", "Состояние", "STATES (Состояния записей)", nullptr},
    {"ORDER`", "OBJECT", "Оборудование", "Equipment (Оборудование)", nullptr},
};

struct Reference {
    const char* table;
    const char* name;
    std::vector<const char*> values; // codes 1, 2, ...
};

const Reference kReferences[] = {
    {"STATES", "Состояния записей", {"Открыта", "В работе", "Закрыта", "Отменена"}},
    {"PRIORITIES", "Приоритеты", {"Низкий", "Средний", "Высокий", "Аварийный"}},
    {"DEFECTKINDS", "Виды дефектов", {"Утечка", "Вибрация", "Перегрев", "Износ", "Обрыв"}},
    {"WEATHER", "Погодные условия", {"Ясно", "Облачно", "Дождь", "Снег", "Гроза"}},
};

void createJournals(database::TDM& dm)
{
    Server& server = *dm.currentServer();
    // Number and binary column types depend on the dialect: PostgreSQL gets double precision and
    // bytea, every other dialect gets double and blob.
    const QString dbl = server.dialect() == SqlDialect::PostgreSQL ? "double precision" : "double";
    // The extension tables and their columns are created before any MAGS row names them in
    // EXTTABLE.
    for (const QString& statement :
         {database::ExtensionTableStatement("EXT_OPER"),
          QString("ALTER TABLE EXT_OPER ADD WEATHER integer"),
          "ALTER TABLE EXT_OPER ADD LOAD_MW " + dbl,
          QString("ALTER TABLE EXT_OPER ADD REMARK text"),
          QString("ALTER TABLE EXT_OPER ADD CHECKED_AT timestamp"),
          database::ExtensionTableStatement("EXT_DEFECT"),
          QString("ALTER TABLE EXT_DEFECT ADD PRIORITY integer"),
          QString("ALTER TABLE EXT_DEFECT ADD DEFECT_KIND integer"),
          QString("ALTER TABLE EXT_DEFECT ADD UNIT varchar(100)"),
          QString("ALTER TABLE EXT_DEFECT ADD DUE_DATE timestamp"),
          QString("ALTER TABLE EXT_DEFECT ADD DETAILS text"),
          "ALTER TABLE EXT_DEFECT ADD PHOTO " +
              QString(server.dialect() == SqlDialect::PostgreSQL ? "bytea" : "blob")})
        server.execute(statement);

    QHash<QString, QString> descriptionOf;
    for (const Journal& j : kJournals) {
        const QString path = QString::fromUtf8(j.path);
        const QString name = QString::fromUtf8(j.name);
        // The parent is the path up to the backtick before the last one. For OPER`SHIFT1`, the
        // search starts at index 10, finds the backtick at 4 and gives OPER`. For a top-level path
        // such as OPER`, no backtick is found, so -1 + 1 gives an empty parent and the lookup
        // returns an empty prefix.
        const QString parent = path.left(path.lastIndexOf(u'`', path.size() - 2) + 1);
        // So DEFECT`MECH`PUMP` gets its parent's full description with Насосы` appended, three
        // levels in all.
        const QString full = descriptionOf.value(parent) + name + u'`';
        descriptionOf.insert(path, full);
        insert(dm, "MAGS", {"FULLPATH", "DESCRIPTION", "FULLDESCRIPTION", "EXTTABLE"},
               {path, name, full,
                j.extTable ? QVariant(QString::fromLatin1(j.extTable)) : QVariant()});
    }
    auto text = [](const char* t) { return t ? QVariant(QString::fromUtf8(t)) : QVariant(); };
    for (const Conform& c : kConforms)
        insert(
            dm, "CONFORMS", {"FULLPATH", "FIELDNAME", "RUSNAME", "REFNAME", "PERMISSIONS"},
            {text(c.path), text(c.field), text(c.caption), text(c.refName), text(c.permissions)});
    // Record numbers start at 1 in OPER` and at 1001 in DEFECT`; ORDER` gets no NUM counter.
    insert(dm, "NEXTNUMS", {"FULLPATH", "FIELDNAME", "NEXTNUM"},
           {QString("OPER`"), QString("NUM"), 1});
    insert(dm, "NEXTNUMS", {"FULLPATH", "FIELDNAME", "NEXTNUM"},
           {QString("DEFECT`"), QString("NUM"), 1001});

    for (const Reference& r : kReferences) {
        // Each reference table is created before its REFS row and before its values, which get
        // codes 1, 2 and so on by position.
        server.execute(database::ReferenceTableStatement(QString::fromLatin1(r.table)));
        insert(dm, "REFS", {"NAME", "REFERENCETABLE"},
               {QString::fromUtf8(r.name), QString::fromLatin1(r.table)});
        for (size_t i = 0; i < r.values.size(); ++i)
            insert(dm, QString::fromLatin1(r.table), {"aCode", "aValue"},
                   {int(i + 1), QString::fromUtf8(r.values[i])});
    }
}

// A few hundred items in five levels: sites, sections, cells, units, parts.
void createEquipment(database::TDM& dm)
{
    struct Level {
        const char* id;
        std::vector<const char*> names;
    };
    // Paths are built from these ids and from the letters S, Y, U and P, each followed by a
    // 1-based index; descriptions are built from the names. Every level ends in a backtick.
    const std::vector<std::pair<const char*, const char*>> sites = {
        {"PS110", "ПС 110 кВ Северная"}, {"PS35", "ПС 35 кВ Южная"}, {"KOT2", "Котельная №2"}};
    const std::vector<const char*> sections = {"Секция шин 1", "Секция шин 2", "Насосная станция",
                                               "Щит управления"};
    const std::vector<const char*> cells = {"Ячейка 1", "Ячейка 2", "Ячейка 3", "Ячейка 4",
                                            "Ячейка 5"};
    const std::vector<const char*> units = {"Выключатель", "Трансформатор тока", "Насос",
                                            "Электродвигатель"};
    const std::vector<const char*> parts = {"Подшипник", "Обмотка"};
    auto add = [&](const QString& path, const QString& name, const QString& full,
                   const QString& code) {
        insert(dm, "EQUIPMENT", {"FULLPATH", "DESCRIPTION", "CODE", "FULLDESCRIPTION"},
               {path, name, code.isEmpty() ? QVariant() : QVariant(code), full});
    };
    // The counts are 3 sites, 12 sections, 60 cells and 240 units, plus 240 parts (two parts for
    // each of the two part-bearing units in each of the 60 cells), which makes 555 rows in all.
    for (const auto& [siteId, siteName] : sites) {
        const QString sPath = QString::fromLatin1(siteId) + u'`';
        const QString sFull = QString::fromUtf8(siteName) + u'`';
        add(sPath, QString::fromUtf8(siteName), sFull, QString());
        for (size_t a = 0; a < sections.size(); ++a) {
            const QString aPath = sPath + QStringLiteral("S%1`").arg(a + 1);
            const QString aFull = sFull + QString::fromUtf8(sections[a]) + u'`';
            add(aPath, QString::fromUtf8(sections[a]), aFull, QString());
            for (size_t b = 0; b < cells.size(); ++b) {
                const QString bPath = aPath + QStringLiteral("Y%1`").arg(b + 1);
                const QString bFull = aFull + QString::fromUtf8(cells[b]) + u'`';
                add(bPath, QString::fromUtf8(cells[b]), bFull, QString());
                for (size_t c = 0; c < units.size(); ++c) {
                    const QString cPath = bPath + QStringLiteral("U%1`").arg(c + 1);
                    const QString cFull = bFull + QString::fromUtf8(units[c]) + u'`';
                    // Only units get a CODE. Site PS110, section 1, cell 2, unit 3 gives PS110-123
                    // at path PS110`S1`Y2`U3`; each number stays a single digit because no list
                    // has more than five entries.
                    const QString code = QStringLiteral("%1-%2%3%4")
                                             .arg(QLatin1String(siteId))
                                             .arg(a + 1)
                                             .arg(b + 1)
                                             .arg(c + 1);
                    add(cPath, QString::fromUtf8(units[c]), cFull, code);
                    if (c >= 2) // pumps and motors have parts
                        for (size_t d = 0; d < parts.size(); ++d)
                            add(cPath + QStringLiteral("P%1`").arg(d + 1),
                                QString::fromUtf8(parts[d]),
                                cFull + QString::fromUtf8(parts[d]) + u'`', QString());
                }
            }
        }
    }
}

QString userKeys(const QString& keysFolder, int uid)
{
    // For uid 3 this gives keysFolder/user3; CreateDemoSite writes the token there and
    // signDemoRecord reads it back.
    return keysFolder + QStringLiteral("/user") + QString::number(uid);
}

// Signs record recId as uid with his demo token; the signature's IDX.
int signDemoRecord(database::TDM& dm, const QString& keysFolder, int recId, int uid,
                   const QString& comment)
{
    signature::RecordSignatures signatures(dm);
    signatures.open(recId, uid);
    signature::SoftwareKeyTokenLibrary tokens(userKeys(keysFolder, uid));
    // The callback answers with the comment wrapped as present, even when the comment is empty.
    const int idx = signatures.sign([&] { return std::optional<QString>(comment); }, tokens);
    // An IDX of 0 means no signature was stored; the Error it raises keeps CreateDemoSite from
    // reaching its commit.
    if (idx == 0)
        throw Error(QStringLiteral("the demo could not sign record %1").arg(recId));
    return idx;
}

// Signatures in every state the windows show: "OK"/"OK", a record changed
// after it was signed ("OK"/"Изменена") and a revoked signature.
void signDemoRecords(database::TDM& dm, const QString& keysFolder)
{
    auto q = dm.newQuery();
    q->setReadOnly(true);
    q->setSql(QStringLiteral("select RECID from CORETABLE order by RECID"));
    q->open();
    QList<int> records;
    // Only the three lowest RECIDs are read; with fewer records, the demo simply gets no
    // signatures.
    for (q->first(); !q->eof() && records.size() < 3; q->next())
        records.append(int(q->fieldByName(QStringLiteral("RECID"))->asInteger()));
    if (records.size() < 3)
        return;
    // The token prompt needs no answer here.
    const ScopedMessageHandler quiet([](const Message&) { return MsgAnswer::Ok; });
    const int petrov = kDemoUsers[0].uid;
    const int sidorova = kDemoUsers[1].uid;
    signDemoRecord(dm, keysFolder, records[0], petrov,
                   QStringLiteral("Разрешить\r\nРаботы допущены"));
    signDemoRecord(dm, keysFolder, records[0], sidorova, QStringLiteral("Проверено"));
    signDemoRecord(dm, keysFolder, records[1], petrov, QString());
    // This second signature on the second record is then marked through the KIND of its HISTORY
    // row, which is found by the returned IDX.
    const int revoked =
        signDemoRecord(dm, keysFolder, records[1], sidorova, QStringLiteral("Отказать"));
    dm.currentServer()->execute(QStringLiteral("UPDATE HISTORY SET KIND=101 WHERE IDX=") +
                                QString::number(revoked));
    signDemoRecord(dm, keysFolder, records[2], petrov, QStringLiteral("Принято"));
    // The third record's COMMENT is changed after its signature was made, which produces the
    // changed-after-signing state.
    SqlStatement change("UPDATE CORETABLE SET COMMENT=");
    change.quoted(QStringLiteral("Исправлено после подписи")) << " WHERE RECID=";
    change.number(records[2]);
    dm.execSql(change);
}

} // namespace

void SetPublicKey(database::TDM& dm, int uid, const QString& publicKey)
{
    SqlStatement s("UPDATE PERSONS SET PUBLICKEY=");
    s.quoted(publicKey) << " WHERE UID=";
    s.number(uid);
    QSqlQuery q = dm.currentServer()->execute(s.text(), s.values());
    // Exactly one row must change; zero rows means no user has that uid.
    if (q.numRowsAffected() != 1)
        throw Error(QStringLiteral("no user %1").arg(uid));
}

void CreateDemoSite(database::TDM& dm, const QString& keysFolder)
{
    Server& server = *dm.currentServer();
    // Every step up to t.commit() runs in this one transaction; an exception from any step leaves
    // the commit unreached.
    Transaction t(server);
    // kDemoAdministrators names the group that administers the site, so it must match the
    // administrator's gid in kDemoUsers.
    database::CreateSystemTables(server, kDemoAdministrators);
    for (int i = 0; i < kDemoUserCount; ++i) {
        const DemoUser& u = kDemoUsers[i];
        AddUser(dm, u.uid, QString::fromUtf8(u.fio), QString::fromUtf8(u.password), u.gid);
    }
    createJournals(dm);
    createEquipment(dm);
    // Keys are made after the users, because SetPublicKey throws for a uid that has no PERSONS
    // row.
    for (int i = 0; i < kDemoUserCount; ++i) {
        const int uid = kDemoUsers[i].uid;
        const signature::KeyPairTexts keys = signature::MakeKeyPair();
        SetPublicKey(dm, uid, keys.publicText);
        signature::KeyId id{};
        id[0] = 0x01; // family code of the demo fobs
        // The second byte holds the uid, so each user's token id is different; the other bytes are
        // the same for every user.
        id[1] = uint8_t(uid);
        id[7] = 0xD0;
        signature::WriteSecretKeyToken(userKeys(keysFolder, uid), signature::kUsbPort, id,
                                       keys.secretText);
    }
    // Records come after the journals, and signing comes after the records: signDemoRecords needs
    // three CORETABLE rows and the key files written above.
    AddDemoRecords(dm);
    AddDemoForms(dm);
    AddDemoTemplates(dm);
    signDemoRecords(dm, keysFolder);
    t.commit();
}

} // namespace ctl
