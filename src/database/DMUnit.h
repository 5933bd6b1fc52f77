#pragma once
// TDM: the data module. It owns the three servers (one of them current), every
// dataset of the program, the reference cache datasets and the keep-alive
// timer; every SQL statement of the program runs through it.
//
// The operations live in files by concern: DMRecordQuery.cpp (the record
// dataset and its fields), DMRecordStorage.cpp (saving and deleting records,
// history), DMCatalogue.cpp (journals, extension tables, field descriptions,
// references, equipment).

#include "LogOnValues.h"
#include "Query.h"
#include "Server.h"
#include "SqlStatement.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>

namespace database
{

// The server kind named by a command line: the first of its words 1 to 30
// (split at single blanks, the program path being the first) equal to "/BDE"
// or "/RDA", ignoring letter case; ADO without one.
platform::ServerKind ChooseServerKind(const QString& commandLine);
// The program's whole command line as one text.
QString ProgramCommandLine();

// The path of the top-level journal (or equipment node) of a path: the path
// up to and including its first level separator; the whole path when it has
// none.
QString TopLevelPath(const QString& path);

// The text of a HISTORY kind as the history shows it ("Создана", ...; "???"
// for a kind that has none).
QString HistoryKindText(int kind);

// A lock row: the record, the user who holds it and since when.
struct EditLock {
    int recId = 0;
    int uid = 0;
    QString fio;
    QDateTime since;
};

// The message of a record locked by holder.
QString LockedRecordMessage(const EditLock& holder);

// Why a save or an edit found its record no longer the one it read.
inline constexpr char kRecordDeleted[] =
    "Запись удалена другим пользователем. Изменения не сохранены.";
inline constexpr char kLockRemoved[] =
    "Блокировка записи снята другим пользователем, запись могли изменить. Изменения не "
    "сохранены: скопируйте нужный текст, закройте запись и откройте её заново.";

class TDM : public QObject
{
    Q_OBJECT
public:
    // DataModuleCreate: chooses the current server from the command line and
    // attaches every dataset to it. Becomes the program's data module (DM()).
    explicit TDM(const QString& commandLine, QObject* parent = nullptr);
    ~TDM() override;

    platform::Server* ServerADO;
    platform::Server* ServerBDE;
    platform::Server* ServerTCP;
    platform::Server* currentServer() const { return m_current; }

    // The datasets of the module.
    platform::Query* GRQuery;  // records of the selected journal (edits stay in memory)
    platform::Query* Query;    // general statements, read-only
    platform::Query* Query1;   // NEXTNUMS updates and field-description deletes
    platform::Query* MagQuery; // journal names for lookup fields
    platform::Query* HistoryQ; // history of the current record
    platform::Table* ConformsTable;
    platform::Query* UsersTable; // "select * from PERSONS"
    platform::Table* Refs;
    platform::Query* ARef;
    QTimer* Timer1;

    // A dataset owned by the module, by component name ("RefDSSTATES").
    platform::DataSet* findDataSet(const QString& name) const;
    // A new query on the current server (the caller owns it).
    std::unique_ptr<platform::Query> newQuery() const;
    // Runs a statement on the current server; the number of rows it changed (-1 when the driver
    // cannot tell).
    int execSql(const platform::SqlStatement& statement) const;

    // True when the ten system tables exist on the current server; the first
    // missing one ends the check (its name is then missingTable()).
    bool DBIsCorrect();
    QString missingTable() const { return m_missingTable; }
    // Whether a table opens on the server; never raises.
    static bool TableExist(const QString& table, platform::Server* server);
    // The next free number of a column: MAX+1, or 1 when the maximum is NULL
    // or below 1.
    int MaxID(const QString& table, const QString& field) const;

    // --- record query --------------------------------------------------------

    // Fills GRQuery with the records of a journal and of every journal below
    // it (exact prefix match on FULLPATH), joined with the extension table
    // extTable (none when empty), and adds the lookup fields of the journal's
    // top-level journal. objectMask, when not empty, keeps the records of that
    // equipment node and of every node below it. conditions is SQL text
    // beginning with "and" appended to the selection; params gives the values
    // of its parameters (":D1", ":D2"). emptyMode opens no rows but all
    // fields. Raises "Unable to retrieve query result: " + the server's text
    // when the selection fails.
    void OpenUserQuery(const QString& journalFullPath, const QString& extTable,
                       const QString& objectMask, bool emptyMode, const QString& conditions,
                       const QVariantMap& params);
    // Persistent fields from the dataset's field definitions; date-time
    // fields show the fixed short date and short time ("dd.MM.yyyy H:mm").
    void AddFields(platform::DataSet& dataSet);
    // The lookup fields described by CONFORMS for the top-level journal
    // topPath: FULLDESCRIPTION and DESCRIPTION of the journal, E_ and C_ for
    // equipment fields, S_ for reference fields. A field described in
    // CONFORMS gets its RUSNAME as display label. Leaves ConformsTable
    // filtered on topPath. The dataset must be closed.
    void AddLookUpFields(const QString& topPath, platform::DataSet& dataSet);
    // The state reference dataset of a journal's top-level journal and, in
    // caption, the STATE field's RUSNAME; none (caption untouched) when the
    // journal has no STATE description with a reference.
    platform::DataSet* GetStateLookup(const QString& journalPath, QString& caption);
    // Opens Query on the first pieces of the stored forms of one kind of one
    // journal.
    void OpenUFormQuery(const QString& fullPath, int rType);
    // The columns of a table other than RECID, ", "-separated and ending in a
    // blank; empty when it has no other column.
    QString ColumnList(const QString& table);
    // Adds a lookup text field of size 150 to dataSet that looks keyField up
    // in the module's dataset lookupName; named prefix + keyField (upper
    // case), or resultField when prefix is "*". Adds nothing when the module
    // has no dataset of that name.
    void MakeLookupField(platform::DataSet& dataSet, const QString& lookupName,
                         const QString& keyField, const QString& lookupKeyField,
                         const QString& resultField, const QString& prefix);
    // The field that a data-aware control edits: single-line edit, memo,
    // image, combo box, check box, calculator edit and date edit (TDBEdit,
    // TDBMemo, TDBImage, TDBComboBox, TDBCheckBox, TRxDBCalcEdit,
    // TDBDateEdit); none for any other control or without a field. The
    // controls' layer answers it through FieldOfControl.
    [[nodiscard]] platform::Field* GetField(QObject* control) const;
    static inline std::function<platform::Field*(QObject* control)> FieldOfControl;

    // HistoryQ's calculated fields: KindExplain from KIND; SignCheck from
    // SignatureCheck for a signature row (NULL without it), -1 otherwise.
    void HistoryQCalcFields(platform::DataSet& history);
    // Set by the signature window: checks the signature of the current
    // HistoryQ row (KIND 100) and gives 1 when it is valid, 0 when not.
    std::function<int(platform::DataSet& history)> SignatureCheck;

    // --- record storage ------------------------------------------------------

    // Starts a new record: appends a row to GRQuery with FULLPATH
    // journalFullPath (in memory only) and sets NewRecordPending.
    void BeforeInsert(const QString& journalFullPath);
    // Saves the current row of GRQuery when it has an unsaved change. The
    // columns the program owns (RECID, FULLPATH, DATECREATE) are never taken
    // from the row's changes, and the user's right on the record's journal is
    // checked (RightRefusal). A stored record is written only while it is
    // still the record that was read (same RECID, FULLPATH and DATECREATE)
    // and, when this module took its edit lock, while that lock row still
    // exists (kRecordDeleted, kLockRemoved). Then a new record (no RECID yet)
    // gets its rows, number and automatic numbers (UsrInsert), whatever the
    // user's field rights; every stored field goes to CORETABLE or to the
    // extension table of the record's own top-level journal; a history row is
    // added (kind 0 for a new record, kind 1 otherwise). All statements run in
    // one transaction. On any failure or refusal nothing is written, the error
    // is raised and GRQuery stays in edit state with exactly what was typed;
    // it leaves edit state only once the values are stored.
    void UsrModify();
    // Copies the stored fields of source to core (core fields) and ext (the
    // others), writing a debug line per field; a field that cannot be set is
    // logged as "ERR: " and skipped.
    void UpdateTables(platform::DataSet& core, platform::DataSet& ext, platform::DataSet& source);
    // Adds a HISTORY row for the logged-on user, numbered MAX(IDX)+1; gives
    // its IDX.
    int InsertHistory(int recId, int kind, const QString& comment);

    // --- edit locks ------------------------------------------------------------

    // Takes the edit lock of a record (a HISTORY row of kind 2): the check
    // for a lock row and the writing of one are one transaction under the
    // lock that numbering takes, so two workstations never both get it.
    // False when the record is locked already; holder is then the first lock
    // row found (any user's, the caller's own included, and that of a user
    // no longer in PERSONS).
    [[nodiscard]] bool TakeEditLock(int recId, EditLock& holder);
    // Removes the lock row that TakeEditLock wrote for the record, and only
    // that one: a lock taken since by another workstation stays.
    void ReleaseEditLock(int recId);
    // Removes every lock row of a record (one left by a workstation that
    // stopped with the record open) and gives the locks removed.
    QList<EditLock> RemoveEditLocks(int recId);
    // Every lock row of the database, by record and IDX.
    QList<EditLock> EditLocks();
    // Whether someone else holds the record's edit lock (any lock row but
    // the one this module took); holder is then the first such row.
    [[nodiscard]] bool LockedByAnother(int recId, EditLock& holder);
    // Reads the current row of records (a record dataset like GRQuery) again
    // from CORETABLE and its extension row, so that an edit starts from what
    // the server holds. False, leaving the row as it was, when the record is
    // gone or its RECID now belongs to another record (FULLPATH or DATECREATE
    // differ).
    [[nodiscard]] bool RereadRecord(platform::DataSet& records);
    // Deletes the record of GRQuery's current row: its CORETABLE row, its
    // extension row and all of its history, in one transaction; then the row
    // in memory. Refuses, deleting nothing, without the user's "d" right on
    // the record's own journal (RightRefusal) and while anyone holds the
    // record's edit lock (the lock message). A record already deleted, or
    // whose RECID now belongs to another record, is only taken out of the
    // list.
    void UsrDelete();
    // Whether the record has a signature (a HISTORY row of kind 100).
    [[nodiscard]] bool RecSigned(int recId);
    // Whether the record exists; gives its journal's FULLDESCRIPTION and its
    // COMMENT (empty texts for NULL). Outputs untouched when it does not.
    [[nodiscard]] bool RecExists(int recId, QString& fullDescription, QString& comment);
    // The extension table of a journal's top-level journal (MAGS.EXTTABLE,
    // trimmed); empty when it has none or the journal is unknown.
    QString ExtTableOf(const QString& journalFullPath);
    // A record's stored rows as open queries: its CORETABLE row, and its row
    // of extTable (the extension table of its top-level journal; the query
    // stays closed when there is none). Read-only unless forWriting.
    struct StoredRows {
        std::unique_ptr<platform::Query> core;
        std::unique_ptr<platform::Query> extension;
    };
    StoredRows OpenStoredRows(qint64 recId, const QString& extTable, bool forWriting);

    // Takes the lock that makes MAX+1 numbering of a table safe between
    // workstations until the transaction ends (PostgreSQL; the embedded
    // engine's transactions hold the write lock from their start). Every
    // transaction that changes records takes HISTORY's first, so they queue
    // in one order and never wait for each other crosswise.
    void lockForNumbering(const QString& table);

    // Set by the log-on: the refusal text when the logged-on user may not
    // create a record in a journal, write or delete one of it; empty when he
    // may. Asked before every write and delete; unset, nothing is asked
    // (tools that log no journal user on).
    enum class RecordRight { Create, Write, Delete };
    std::function<QString(const QString& fullPath, RecordRight right)> RightRefusal;

    // Set by BeforeInsert, cleared by every save of GRQuery.
    bool NewRecordPending = false;

    // --- catalogue maintenance -----------------------------------------------

    void InsertMags(const QString& description, const QString& fullPath,
                    const QString& fullDescription, int noConforms);
    void UpdateMags(const QString& fullPath, const QString& description, const QString& extTable);
    // Writes each node's FULLDESCRIPTION into the rows of table (MAGS or
    // EQUIPMENT) with the same FULLPATH; the first node of a path counts.
    void UpdateFullDescription(const QList<QPair<QString, QString>>& nodesInTreeOrder,
                               const QString& table);
    // Deletes a journal and every journal below it with their records and
    // history, their stored forms and report templates; the journal's own
    // field descriptions; the extension table extTable when given. Raises,
    // deleting nothing, for a path that is not a whole path of MAGS.
    void CascadingDelete(const QString& fullPath, const QString& extTable);
    void CreateUT(const QString& table);
    // Drops an extension table with the field descriptions of its columns
    // (exact field names) in the journals bound to it or no longer in MAGS.
    void DeleteUT(const QString& table);
    // Asks whether to delete an extension table that no journal uses, and
    // deletes it on OK.
    void UTclear(const QString& table);
    void AlterUT(const QString& clause, const QString& fieldName, const QString& fullPath);
    [[nodiscard]] bool UTExist(const QString& table);
    void OpenTable(const QString& table);
    // Gives every field linked to reference table the display name name.
    void UpdateConforms(const QString& table, const QString& name);
    // Deletes the description of a field of a top-level journal.
    void DeleteConforms(const QString& fieldName, const QString& rootJournalPath);
    // Creates a reference table with its REFS row and its cache dataset
    // "RefDS" + table; a failure to create is shown as "Невозможно добавить
    // справочник".
    void AddReference(const QString& table, const QString& name);
    // Drops a reference table, unlinks the fields linked to it, removes its
    // REFS row and its cache dataset.
    void DeleteReference(const QString& table);
    [[nodiscard]] bool RefExist(const QString& table);
    void OpenRefQuery();
    // The column sizes of EQUIPMENT (characters): FULLPATH, DESCRIPTION,
    // CODE, FULLDESCRIPTION. AddEquipment and UpdateEquipment refuse longer
    // values on every server (SQLite would store them in full).
    static constexpr int kEquipmentPathSize = 100;
    static constexpr int kEquipmentNameSize = 50;
    static constexpr int kEquipmentCodeSize = 50;
    static constexpr int kEquipmentFullDescriptionSize = 200;
    // Raises, naming the column, when a value does not fit its column.
    static void CheckEquipmentSizes(const QString& description, const QString& fullPath,
                                    const QString& fullDescription, const QString& code);
    void AddEquipment(const QString& description, const QString& fullPath,
                      const QString& fullDescription, const QString& code);
    // Changes the row of oldPath; raises when no row changed (the path is
    // gone, renamed at another workstation meanwhile).
    void UpdateEquipment(const QString& oldPath, const QString& newPath,
                         const QString& fullDescription, const QString& description,
                         const QString& code);
    // Deletes an equipment node and every node below it (the rows whose
    // FULLPATH begins with the whole path, separator included); the number of
    // rows deleted. Raises, deleting nothing, for a path that is not a whole
    // path of EQUIPMENT.
    int DeleteEquipment(const QString& fullPath);
    // How many rows DeleteEquipment(fullPath) would delete: the node and
    // every node below it (0 when there is no such node).
    int EquipmentBranchSize(const QString& fullPath);

    // Many equipment changes as one transaction: AddEquipment and
    // UpdateEquipment made while it is open reach the server at once and the
    // equipment cache (RefDSEQRef) only when it commits, in one pass; a
    // transaction that ends without commit leaves both as they were.
    class EquipmentTransaction
    {
    public:
        explicit EquipmentTransaction(TDM& dm);
        ~EquipmentTransaction();
        void commit();
        EquipmentTransaction(const EquipmentTransaction&) = delete;
        EquipmentTransaction& operator=(const EquipmentTransaction&) = delete;

    private:
        TDM& m_dm;
        platform::Transaction m_transaction;
    };

private:
    struct EquipmentChange {
        QString oldPath; // empty for an added row
        QString newPath, fullDescription, description, code;
    };
    // What an open EquipmentTransaction collects: the changes for the cache,
    // and each statement prepared once for all its rows.
    struct EquipmentBatch {
        std::vector<EquipmentChange> changes;
        std::map<QString, std::unique_ptr<platform::Server::Prepared>> statements;
    };
    void applyEquipmentChanges(const std::vector<EquipmentChange>& changes);
    // Raises, naming the path, unless fullPath is a whole path (ending with
    // the level separator) of a row of table (MAGS or EQUIPMENT).
    void requireWholePath(const QString& table, const QString& fullPath);

    void keepAlive();
    void attach(platform::Query* q);
    void createHistoryFields();
    void refreshConforms();
    void UsrInsert(const QString& extTable);
    // Raises when the pending change of GRQuery touches a column the program
    // owns or the user may not write the record.
    void refuseUnsoundWrite() const;
    // Raises refusal's text when it is not empty.
    void refuseWithoutRight(const QString& fullPath, RecordRight right) const;
    // SameRecord with the row CORETABLE holds now under recId.
    bool storedAsRead(int recId, const platform::DataSet& records);
    // The first lock row of a record, of any user, other than the row IDX
    // exceptIdx; false when there is none.
    bool findEditLock(int recId, EditLock& holder, int exceptIdx = 0);
    // Whether stored, a record's CORETABLE row (none: gone), is the record
    // of records' current row as it was read: the same FULLPATH and
    // DATECREATE under its RECID.
    static bool SameRecord(const platform::DataSet& stored, const platform::DataSet& records);
    // Raises kRecordDeleted or kLockRemoved when GRQuery's record, whose
    // CORETABLE row is core, may not be written any more.
    void refuseStaleSave(int recId, const platform::DataSet& core);
    void SetNextNum(const QString& rootPath, const QString& fieldName, qint64 value);

    platform::Server* m_current;
    QString m_missingTable;
    // The lock rows this module wrote, by record: IDX.
    std::map<int, int> m_ownLocks;
    QObject* m_detached; // reference datasets taken out of the module
    // The open EquipmentTransaction's batch, or none.
    EquipmentBatch* m_equipmentBatch = nullptr;
};

// The program's data module (the one created last).
TDM* DM();

} // namespace database
