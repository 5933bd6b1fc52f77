// The record dataset GRQuery and its fields, the history query's fields, the
// state reference and the stored form headers.

#include "DMUnit.h"
#include "DateFormats.h"
#include "Error.h"
#include "Schema.h"


using namespace platform;

namespace database
{

namespace
{

// Builds the record dataset GRQuery from coretable, left-joined with a journal's extension table,
// and gives it stored fields and lookup fields, and defines HistoryQ's stored and calculated
// fields. OpenUserQuery first opens a query that cannot return rows, so field definitions exist
// before the real SQL is set. AddFields then turns those definitions into fields, and
// AddLookUpFields adds lookups driven by ConformsTable rows for the journal's top-level path. The
// lookup sources are datasets found by name: MagQuery, the equipment cache and the RefDS-prefixed
// references. ColumnList and OpenUFormQuery share the Query dataset, and GetStateLookup shares
// ConformsTable, so each of them closes or refilters what the others left.
constexpr int kLookupFieldSize = 150;
const char* const kJournalNames = "MagQuery";
const char* const kEquipmentCache = "RefDSEQRef";
const char* const kReferencePrefix = "RefDS";
const char* const kEquipmentLink = "Equipment";

// The reference table named by a REFNAME ("STATES (Состояния записей)"):
// its first blank-separated word.
QString referenceTableOf(const QString& refName)
{
    // Example: "ABC DEF" has its blank at 3 and gives "ABC"; a name without a blank is returned
    // whole.
    const qsizetype blank = refName.indexOf(u' ');
    return blank < 0 ? refName : refName.left(blank);
}

// A filter comparison with a text value ("FULLPATH='...'").
QString textFilter(const QString& field, const QString& value)
{
    QString quoted = value;
    // Quotes are doubled so a quote inside the value cannot end the literal: a'b gives
    // FULLPATH='a''b'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return field + QStringLiteral("='") + quoted + u'\'';
}

} // namespace

// A null label leaves the field's default display label.
void TDM::createHistoryFields()
{
    struct HistoryField {
        const char* name;
        FieldType type;
        int size;
        FieldKind kind;
        const char* label;
    };
    const HistoryField fields[] = {
        {"KIND", FieldType::Integer, 0, FieldKind::Data, "Тип"},
        {"DATECREATE", FieldType::DateTime, 0, FieldKind::Data, "Дата/время"},
        {"UID", FieldType::Integer, 0, FieldKind::Data, nullptr},
        {"FIO", FieldType::String, 100, FieldKind::Data, "Пользователь"},
        {"COMMENT", FieldType::Memo, 0, FieldKind::Data, nullptr},
        {"RECCONTEXT", FieldType::Memo, 0, FieldKind::Data, nullptr},
        {"PUBLICKEY", FieldType::Memo, 0, FieldKind::Data, nullptr},
        {"SIGNATURE", FieldType::Memo, 0, FieldKind::Data, nullptr},
        {"SignCheck", FieldType::Integer, 0, FieldKind::Calculated, nullptr},
        {"KindExplain", FieldType::String, 20, FieldKind::Calculated, nullptr},
    };
    for (const HistoryField& s : fields) {
        Field* f =
            HistoryQ->addField(FieldDef{QString::fromLatin1(s.name), s.type, s.size}, s.kind);
        if (s.label)
            f->setDisplayLabel(QString::fromUtf8(s.label));
    }
    HistoryQ->fieldByName(QStringLiteral("UID"))->setVisible(false);
    // Runs for each row HistoryQ computes and fills its two calculated fields.
    HistoryQ->onCalcFields = [this](DataSet& history) { HistoryQCalcFields(history); };
}

Field* TDM::GetField(QObject* control) const
{
    // Gives nullptr when no resolver callback is installed or the control is null.
    return FieldOfControl && control ? FieldOfControl(control) : nullptr;
}

void TDM::HistoryQCalcFields(DataSet& history)
{
    const Field* kind = history.fieldByName(QStringLiteral("KIND"));
    // A null KIND is passed on as -1.
    const int k = kind->isNull() ? -1 : int(kind->asInteger());
    history.fieldByName(QStringLiteral("KINDEXPLAIN"))->setValue(HistoryKindText(k));
    Field* check = history.fieldByName(QStringLiteral("SIGNCHECK"));
    // SIGNCHECK is -1 for rows that are not signatures, null when no checker is installed, and
    // otherwise the checker's result.
    if (k != HistorySigned) {
        check->setValue(-1);
        return;
    }
    if (!SignatureCheck) {
        check->clear();
        return;
    }
    int valid = 0;
    try {
        valid = SignatureCheck(history);
    } catch (const std::exception&) {
        // A checker that throws a std::exception counts as invalid (0); other exceptions
        // propagate.
        valid = 0;
    }
    check->setValue(valid);
}

// Opening with RECID=0 yields the column definitions without fetching data. Example: columns
// RECID, A and B give "A, B ". Whatever Query held before is closed.
QString TDM::ColumnList(const QString& table)
{
    Query->close();
    Query->setSql(ReplaceEmptyLiterals(QStringLiteral("Select * from ") + SqlName(table) +
                                       QStringLiteral(" where RECID=0")));
    Query->open();
    QStringList names;
    for (const FieldDef& d : Query->fieldDefs())
        if (d.name.toUpper() != QLatin1String("RECID"))
            names.append(d.name.trimmed());
    Query->close();
    // The trailing blank separates the list from the text appended after it; a table with only
    // RECID gives an empty string.
    return names.isEmpty() ? QString() : names.join(QStringLiteral(", ")) + u' ';
}

void TDM::OpenUserQuery(const QString& journalFullPath, const QString& extTable,
                        const QString& objectMask, bool emptyMode, const QString& conditions,
                        const QVariantMap& params)
{
    // Params, SQL, fields and definitions are all dropped so nothing from a previously opened
    // journal or extension table survives.
    GRQuery->close();
    GRQuery->clearParams();
    GRQuery->clearSql();
    GRQuery->clearFields();
    GRQuery->clearFieldDefs();

    const QString ext = extTable.trimmed();
    const QString core = ColumnList(QStringLiteral("coretable"));
    SqlStatement s(QStringLiteral("select coretable.RecID as RECID,") + core);
    if (!ext.isEmpty()) {
        const QString extColumns = ColumnList(ext);
        if (!extColumns.isEmpty())
            s << ", " << extColumns;
        // A LEFT JOIN keeps core rows that have no extension row; their extension columns read as
        // null.
        s << "\r\nfrom coretable LEFT JOIN " << ext << " on " << ext << ".RecID=coretable.RecID";
    } else {
        s << "\r\nfrom coretable";
    }
    s << "\r\nwhere (coretable.RecID>0) ";

    // The field definitions without fetching a record.
    SqlStatement probe = s;
    // RecID>0 together with RECID=0 matches no row, yet opening fills fieldDefs, which AddFields
    // reads below.
    probe << " and (coretable.RECID=0)";
    GRQuery->setSql(probe);
    GRQuery->open();
    GRQuery->close();

    // In empty mode the probe SQL stays set, so the final open shows all fields and no rows.
    if (!emptyMode) {
        // The conditions are appended as they are, straight after the where clause, so they must
        // carry their own leading connective such as " and (".
        if (!conditions.isEmpty())
            s << conditions;
        s << " and (";
        s.startsWith(QStringLiteral("fullpath"), journalFullPath) << ")";
        if (!objectMask.isEmpty()) {
            s << " and (";
            s.startsWith(QStringLiteral("coretable.object"), objectMask) << ")";
        }
        // Filtering on DATE1 or DATE2 orders by DATE1; anything else orders by RecID.
        const bool byDate = conditions.contains(QLatin1String("and (DATE1")) ||
                            conditions.contains(QLatin1String("and (DATE2"));
        s << (byDate ? "\r\norder by CORETABLE.DATE1" : "\r\norder by CORETABLE.RecID");
        GRQuery->setSql(s);
    }

    // AddFields must run first: AddLookUpFields finds target fields by name and skips any that are
    // missing.
    AddFields(*GRQuery);
    AddLookUpFields(TopLevelPath(journalFullPath), *GRQuery);
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        GRQuery->setParam(it.key(), it.value());
    GRQuery->open();
}

void TDM::AddFields(DataSet& dataSet)
{
    const QString format = ShortDateTimeFormat();
    for (const FieldDef& d : dataSet.fieldDefs()) {
        // Existing fields are skipped, so repeated calls do not duplicate fields.
        if (dataSet.findField(d.name))
            continue;
        Field* f = dataSet.addField(d);
        if (d.type == FieldType::DateTime)
            f->setDisplayFormat(format);
    }
}

void TDM::MakeLookupField(DataSet& dataSet, const QString& lookupName, const QString& keyField,
                          const QString& lookupKeyField, const QString& resultField,
                          const QString& prefix)
{
    DataSet* source = findDataSet(lookupName);
    // A lookup whose source dataset is not found is silently left out.
    if (!source)
        return;
    // With "*" the field takes the result field's name; otherwise prefix plus the upper-cased key,
    // e.g. key "state" with "S_" gives "S_STATE".
    const QString name = prefix == QLatin1String("*") ? resultField : prefix + keyField.toUpper();
    Field* f =
        dataSet.addField(FieldDef{name, FieldType::String, kLookupFieldSize}, FieldKind::Lookup);
    f->setLookup(Field::Lookup{source, keyField, lookupKeyField, resultField});
}

void TDM::AddLookUpFields(const QString& topPath, DataSet& dataSet)
{
    // The journal names are read once; the catalogue operations re-read them.
    if (!MagQuery->active())
        MagQuery->open();
    const QString journals = QLatin1String(kJournalNames);
    const QString fullPath = QStringLiteral("FullPath");
    MakeLookupField(dataSet, journals, fullPath, fullPath, QStringLiteral("FULLDESCRIPTION"),
                    QStringLiteral("*"));
    MakeLookupField(dataSet, journals, fullPath, fullPath, QStringLiteral("DESCRIPTION"),
                    QStringLiteral("*"));

    if (!ConformsTable->active())
        ConformsTable->open();
    // Filtering is switched off while the filter text is replaced and switched back on afterwards.
    ConformsTable->setFiltered(false);
    ConformsTable->setFilter(textFilter(QStringLiteral("FULLPATH"), topPath));
    ConformsTable->setFiltered(true);
    const Field* fieldName = ConformsTable->fieldByName(QStringLiteral("FIELDNAME"));
    const Field* refName = ConformsTable->fieldByName(QStringLiteral("REFNAME"));
    const Field* rusName = ConformsTable->fieldByName(QStringLiteral("RUSNAME"));
    for (ConformsTable->first(); !ConformsTable->eof(); ConformsTable->next()) {
        const QString name = fieldName->asString();
        Field* target = dataSet.findField(name);
        if (!target)
            continue;
        if (!rusName->isNull())
            target->setDisplayLabel(rusName->asString());
        const QString link = refName->asString();
        if (link.isEmpty())
            continue;
        // Equipment references add two lookups keyed by FullPath (E_ text, C_ code); other
        // references look up aValue by aCode in RefDS plus the table name, e.g. FIELDNAME STATE
        // giving S_STATE.
        if (link.contains(QLatin1String(kEquipmentLink))) {
            const QString equipment = QLatin1String(kEquipmentCache);
            MakeLookupField(dataSet, equipment, name, fullPath, QStringLiteral("FullDescription"),
                            QStringLiteral("E_"));
            MakeLookupField(dataSet, equipment, name, fullPath, QStringLiteral("Code"),
                            QStringLiteral("C_"));
        } else {
            MakeLookupField(dataSet, QLatin1String(kReferencePrefix) + referenceTableOf(link), name,
                            QStringLiteral("aCode"), QStringLiteral("aValue"),
                            QStringLiteral("S_"));
        }
    }
}

// Returns null when there is no STATE row for the top-level path or its REFNAME is null; caption
// is set only on success. Clearing the filter undoes the filter left by AddLookUpFields.
DataSet* TDM::GetStateLookup(const QString& journalPath, QString& caption)
{
    if (!ConformsTable->active())
        ConformsTable->open();
    ConformsTable->setFiltered(false);
    ConformsTable->setFilter(QString());
    ConformsTable->first();
    if (!ConformsTable->locate(QStringLiteral("FIELDNAME;FULLPATH"),
                               QVariantList{QStringLiteral("STATE"), TopLevelPath(journalPath)}))
        return nullptr;
    const Field* refName = ConformsTable->fieldByName(QStringLiteral("REFNAME"));
    if (refName->isNull())
        return nullptr;
    caption = ConformsTable->fieldByName(QStringLiteral("RUSNAME"))->asString();
    return findDataSet(QLatin1String(kReferencePrefix) + referenceTableOf(refName->asString()));
}

// The UserForms row stays open in Query for the caller to read.
void TDM::OpenUFormQuery(const QString& fullPath, int rType)
{
    Query->close();
    SqlStatement s("Select * from UserForms where Fullpath=");
    s.quoted(fullPath) << " and SeqID=1 and rType=";
    s.number(rType);
    Query->setSql(s);
    Query->open();
}

} // namespace database
