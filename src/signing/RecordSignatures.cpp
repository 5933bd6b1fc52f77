/*
 * Implements the signature list and the sign and revoke actions of one record over the database
 * module. open() stores the record and user, packs the record as it is now, and reopens the
 * HISTORY query; the first open also adds two calculated columns, which calcRow fills for each row
 * from the verifier and a context comparison. sign() runs a chain of refusals before
 * insertSignedRow writes, reads back and signs the new row in one transaction: the record must
 * exist, every text value and the resolution must fit code page 1251, the token must yield a
 * secret key, and that key must match the user's public key. canRevoke, revoke and signedRecord
 * act on the list's current row, so open() must come first.
 */
#include "RecordSignatures.h"

#include "ContextPacking.h"
#include "DMUnit.h"
#include "ECRandom.h"
#include "Error.h"
#include "Messages.h"
#include "SqlStatement.h"
#include "TextEncoding.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace platform;

namespace signature
{

namespace
{

// Names of the two calculated list fields; createListFields adds them and calcRow fills them.
const QString kSignCheckField = QStringLiteral("SignCheck");
const QString kRecDiffersField = QStringLiteral("RecDiffers");
// Size given to both calculated string fields, enough for each of the check texts they hold.
constexpr int kCheckTextSize = 20;
// KIND of a signature row; the list query selects only these rows, so a row turned into
// kRevokedKind drops out of the list.
constexpr int kSignedKind = 100;
constexpr int kRevokedKind = 101;
// The digest the key-pair check signs and verifies: 20 bytes of 0x55.
constexpr char kTestDigestByte = 0x55;
constexpr int kDigestSize = 20;

// A signer no longer in PERSONS keeps his signatures in the list, marked;
// without his public key they no longer check.
const char* const kListSql[] = {
    "select IDX, DATECREATE, HISTORY.UID as UID,",
    "COALESCE(PERSONS.FIO, '(нет в списке пользователей)') as FIO, COMMENT, RECCONTEXT,",
    "SIGNATURE,  PERSONS.PUBLICKEY",
    "from HISTORY LEFT JOIN PERSONS ON HISTORY.UID=PERSONS.UID",
    "where",
    "(RecID=:RecID) and",
    "(KIND=100)",
    "order by IDX",
};

// The first character of text that code page 1251 has no code for (a whole
// surrogate pair), or an empty text. The signed text is hashed in that code
// page: such a character would be hashed as any other one.
QString FirstUnsignableCharacter(const QString& text)
{
    // Cp1251Code gives a negative value for a character the code page has no code for.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (platform::Cp1251Code(text[i]) >= 0)
            continue;
        // A high surrogate with a unit after it returns both units, so the message shows the whole
        // character; a lone high surrogate at the end returns one unit.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        return text.mid(i, pair ? 2 : 1);
    }
    return {};
}

// The secret key text lives from the token read to the signature; this
// wipes it however signing ends.
class SecretText
{
public:
    // Copying is deleted so only this object holds the key text, and its destructor wipes it once
    // on every return or exception.
    SecretText() = default;
    ~SecretText() { wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    QString& text() { return m_text; }
    void wipe()
    {
        // Overwrites the characters' storage before clear(); 47 characters are 94 bytes.
        if (!m_text.isEmpty())
            SecureWipe(m_text.data(), std::size_t(m_text.size()) * sizeof(QChar));
        m_text.clear();
    }

private:
    QString m_text;
};

void showError(const char* text)
{
    ShowError(QString::fromUtf8(text));
}

// The text before the first line break.
QString firstLine(const QString& text)
{
    // For a public key stored as "ABC\r\nDEF" this gives "ABC", the only part used as the key.
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

QString noRecordText(int recId)
{
    return QStringLiteral("Запись %1 не найдена в базе данных (не сохранена или удалена), "
                          "подпись невозможна")
        .arg(recId);
}

int currentIdx(const DataSet& list)
{
    return int(list.fieldByName(QStringLiteral("IDX"))->asInteger());
}

} // namespace

namespace
{

// The extension table of the record's own top-level journal; empty when it
// has none or the record is gone.
QString RecordExtTable(database::TDM& dm, int recId)
{
    // RecID is a number, so it is written straight into the SQL text.
    auto q = dm.newQuery();
    q->setReadOnly(true);
    q->setSql(QStringLiteral("select FULLPATH from CORETABLE where RECID=") +
              QString::number(recId));
    q->open();
    return q->isEmpty() ? QString()
                        : dm.ExtTableOf(q->fieldByName(QStringLiteral("FULLPATH"))->asString());
}

} // namespace

QString CurrentRecordContext(database::TDM& dm, int recId)
{
    // Used both for m_currentContext and for a new row's RECCONTEXT, so calcRow compares two
    // packings made the same way.
    return PackRecordContext(*dm.currentServer(), recId, RecordExtTable(dm, recId));
}

RecordSignatures::RecordSignatures(database::TDM& dm) : m_dm(dm), m_list(dm.newQuery())
{
    m_list->setReadOnly(true);
    for (const char* line : kListSql)
        m_list->addSqlLine(QString::fromUtf8(line));
    // The list calls calcRow for each fetched row; the query is owned by this object, so the hook
    // never outlives it.
    m_list->onCalcFields = [this](DataSet& row) { calcRow(row); };
}

RecordSignatures::~RecordSignatures() = default;

bool RecordSignatures::open(int recId, int uid)
{
    // A negative uid (the default -1) means the user is not registered.
    if (uid < 0) {
        showError(kNotRegistered);
        return false;
    }
    m_recId = recId;
    m_uid = uid;
    // Packed once per open(); calcRow compares every row with this value until the next open(),
    // and reopen() leaves it unchanged.
    m_currentContext = CurrentRecordContext(m_dm, recId);
    m_list->close();
    // Fields are created only on the first open, while the query has none.
    if (m_list->fieldCount() == 0)
        createListFields();
    m_list->setParam(QStringLiteral("RecID"), recId);
    m_list->open();
    return true;
}

void RecordSignatures::close()
{
    m_list->close();
}

void RecordSignatures::createListFields()
{
    // Opens once with RecID 0 only to learn the column definitions, then adds them as fields so
    // the two calculated fields can follow them.
    m_list->setParam(QStringLiteral("RecID"), 0);
    m_list->open();
    const std::vector<FieldDef> defs = m_list->fieldDefs();
    m_list->close();
    for (const FieldDef& def : defs)
        m_list->addField(def);
    m_list->addField(FieldDef{kSignCheckField, FieldType::String, kCheckTextSize},
                     FieldKind::Calculated);
    m_list->addField(FieldDef{kRecDiffersField, FieldType::String, kCheckTextSize},
                     FieldKind::Calculated);
}

void RecordSignatures::calcRow(DataSet& row)
{
    const bool valid = m_verifier.checkRow(row);
    row.fieldByName(kSignCheckField)
        ->setValue(QString::fromUtf8(valid ? kSignCheckOk : kSignCheckFailed));
    // RECCONTEXT is the snapshot stored when the row was signed; any difference marks the record
    // as changed.
    const bool same = row.fieldByName(QStringLiteral("RECCONTEXT"))->asString() == m_currentContext;
    row.fieldByName(kRecDiffersField)
        ->setValue(QString::fromUtf8(same ? kSignCheckOk : kRecordChanged));
}

bool RecordSignatures::canRevoke() const
{
    // A closed or empty list, or a row with a null UID, is never the user's own.
    if (!m_list->active() || m_list->isEmpty())
        return false;
    const Field* uid = m_list->fieldByName(QStringLiteral("UID"));
    return !uid->isNull() && uid->asInteger() == m_uid;
}

bool RecordSignatures::recordExists() const
{
    // RecExists fills the description and comment too; only its result is used.
    QString fullDescription, comment;
    return m_dm.RecExists(m_recId, fullDescription, comment);
}

int RecordSignatures::sign(const ResolutionPrompt& resolution, KeyTokenLibrary& tokens)
{
    // A record not saved yet (or deleted meanwhile) has nothing to sign.
    if (!recordExists()) {
        ShowError(noRecordText(m_recId));
        return 0;
    }
    const QString unsignable = unsignableValue();
    if (!unsignable.isEmpty()) {
        ShowError(unsignable);
        return 0;
    }
    // Shown before the read so the user can insert the fob.
    ShowMessage({QString::fromUtf8(kWarningCaption), QString::fromUtf8(kInsertToken),
                 MsgIcon::Information});
    SecretText secret;
    {
        // The token object ends with this block; its sub-key area is wiped first, after the text
        // has been copied into secret.
        KeyTokenResult token = ReadKeyToken(tokens, QString::fromLatin1(kSecretKeySubKeyName),
                                            QString::fromLatin1(kSecretKeyPassword));
        secret.text() = token.record.subKeyText();
        const auto area = token.record.subKeyArea();
        SecureWipe(area.data(), area.size());
    }
    // An empty text means no key was read from the token.
    if (secret.text().isEmpty()) {
        showError(kNoSecretKey);
        return 0;
    }
    if (!keyPairChecks(secret.text()))
        return 0;
    // The resolution is asked for only after the key pair has passed its check.
    const std::optional<QString> comment = resolution();
    if (!comment)
        return 0;
    const QString odd = FirstUnsignableCharacter(*comment);
    if (!odd.isEmpty()) {
        ShowError(QString::fromUtf8(kUnsignableResolution).arg(odd));
        return 0;
    }
    return insertSignedRow(*comment, secret.text());
}

QString RecordSignatures::unsignableValue()
{
    const database::TDM::StoredRows rows =
        m_dm.OpenStoredRows(m_recId, RecordExtTable(m_dm, m_recId), false);
    // Both the core row and the extension row are scanned; a query that is not active, as when
    // there is no extension table, is skipped.
    for (const platform::Query* q : {rows.core.get(), rows.extension.get()}) {
        if (!q->active())
            continue;
        for (int i = 0; i < q->fieldCount(); ++i) {
            const Field* f = q->field(i);
            if (!IsTextType(f->type()))
                continue;
            const QString odd = FirstUnsignableCharacter(f->asString());
            if (!odd.isEmpty())
                return QString::fromUtf8(kUnsignableValue).arg(f->name(), odd);
        }
    }
    return {};
}

bool RecordSignatures::keyPairChecks(const QString& secret)
{
    TEllipticCurve engine;
    try {
        auto q = m_dm.newQuery();
        q->setReadOnly(true);
        q->setSql(QStringLiteral("select PUBLICKEY from PERSONS where UID=:UID"));
        q->setParam(QStringLiteral("UID"), m_uid);
        q->open();
        // A user taken out of PERSONS since he logged on signs nothing: his
        // signature could never be checked.
        if (q->isEmpty()) {
            showError(kNotRegistered);
            return false;
        }
        // Without exactly one user row there is nothing to check against.
        if (q->recordCount() != 1)
            return true;
        // Setting the keys inside the try means a key that cannot be read ends in kKeyCheckFailed.
        engine.setKeySecret(secret);
        const QString publicKey =
            firstLine(q->fieldByName(QStringLiteral("PUBLICKEY"))->asString());
        if (publicKey.isEmpty()) {
            showError(kNoPublicKey);
            return false;
        }
        engine.setKeyPublic(publicKey);
        // Signing the test digest with the secret key and verifying it with the public key fails
        // when the token's key is not this user's.
        const QByteArray test(kDigestSize, kTestDigestByte);
        engine.Sign(test);
        if (!engine.Verify(test)) {
            showError(kWrongSecretKey);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        showError(kKeyCheckFailed);
        return false;
    }
}

int RecordSignatures::insertSignedRow(const QString& comment, const QString& secret)
{
    // Declared outside the try so the list can be placed on the new row after commit.
    int idx = 0;
    try {
        // Every write below happens inside this transaction, and commit is the last step.
        Transaction transaction(*m_dm.currentServer());
        // The same lock as every other history number: two workstations
        // signing at once get different IDX values.
        m_dm.lockForNumbering(QStringLiteral("HISTORY"));
        auto maxIdx = m_dm.newQuery();
        maxIdx->setReadOnly(true);
        maxIdx->setSql(QStringLiteral("select MAX(IDX) as newIDX from HISTORY"));
        maxIdx->open();
        // Under the lock, a largest IDX of 57 gives the new row 58.
        idx = int(maxIdx->fieldByName(QStringLiteral("NEWIDX"))->asInteger()) + 1;

        // Checked again inside the transaction, since the record may have been deleted after the
        // check in sign().
        if (!recordExists())
            throw Error(noRecordText(m_recId));
        // A record open for editing elsewhere would be changed by that save
        // right after it was signed.
        database::EditLock holder;
        if (m_dm.LockedByAnother(m_recId, holder))
            throw Error(database::LockedRecordMessage(holder));
        // Packed afresh, not taken from m_currentContext, so the row stores the record as it is at
        // the moment of signing.
        const QString context = CurrentRecordContext(m_dm, m_recId);
        auto row = m_dm.newQuery();
        row->setAutoCalcFields(false);
        // IDX is NULL matches no row, giving an empty set with HISTORY's columns to append into.
        row->setSql(QStringLiteral("select * from HISTORY where IDX is NULL"));
        row->open();
        row->append();
        row->fieldByName(QStringLiteral("IDX"))->setValue(idx);
        row->fieldByName(QStringLiteral("RECID"))->setValue(m_recId);
        // Whole seconds: the signed text holds no more.
        QDateTime now = QDateTime::currentDateTime();
        // Drops milliseconds: 12:30:45.678 becomes 12:30:45.
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        row->fieldByName(QStringLiteral("DATECREATE"))->setValue(now);
        row->fieldByName(QStringLiteral("KIND"))->setValue(kSignedKind);
        row->fieldByName(QStringLiteral("UID"))->setValue(m_uid);
        row->fieldByName(QStringLiteral("COMMENT"))
            ->setValue(comment.isEmpty() ? QVariant() : QVariant(comment));
        row->fieldByName(QStringLiteral("RECCONTEXT"))->setValue(context);
        row->post();
        row->close();

        // Signed over the values as the server gives them back.
        m_list->close();
        // Reading the row back inside the transaction lets SignedDigest hash the values exactly as
        // the server stored them; locate puts the list on that row.
        m_list->open();
        if (!m_list->locate(QStringLiteral("IDX"), idx))
            throw Error(QStringLiteral("Новая подпись не найдена среди подписей записи %1; "
                                       "ничего не записано")
                            .arg(m_recId));
        TEllipticCurve engine;
        engine.setKeySecret(secret);
        engine.Sign(SignedDigest(*m_list, QString::fromLatin1(kSignedFieldList)));
        const QString signatureText = engine.Signature();
        // An empty signature text means the engine could not sign with this key.
        if (signatureText.isEmpty())
            throw Error(QStringLiteral("Подпись не вычислена: секретный ключ не подходит; "
                                       "ничего не записано"));
        SqlStatement update("UPDATE HISTORY SET SIGNATURE=");
        // quoted() writes the signature as an SQL string literal.
        update.quoted(signatureText) << " WHERE IDX=";
        update.number(idx);
        m_dm.execSql(update);
        transaction.commit();
    } catch (...) {
        // Reopens so the list no longer shows the row being written, then passes the failure on.
        reopen();
        throw;
    }
    // After commit the list is reopened and placed on the new row.
    reopen();
    m_list->locate(QStringLiteral("IDX"), idx);
    return idx;
}

bool RecordSignatures::revoke()
{
    if (!canRevoke()) {
        showError(kForeignSignature);
        return false;
    }
    // Taken before the question, while the list still stands on the chosen row.
    const int idx = currentIdx(*m_list);
    const bool confirmed =
        ShowMessage({QString::fromUtf8(kConfirmCaption), QString::fromUtf8(kConfirmRevoke),
                     MsgIcon::Question, MsgButtons::YesNo}) == MsgAnswer::Yes;
    if (confirmed)
        m_dm.currentServer()->execute(QStringLiteral("UPDATE HISTORY set Kind=") +
                                      QString::number(kRevokedKind) +
                                      QStringLiteral(" where IDX=") + QString::number(idx));
    // Reopened whether or not the user confirmed.
    reopen();
    return confirmed;
}

void RecordSignatures::reopen()
{
    // Uses the stored m_recId; m_currentContext is left as open() packed it.
    m_list->close();
    m_list->setParam(QStringLiteral("RecID"), m_recId);
    m_list->open();
}

std::unique_ptr<DataSet> RecordSignatures::signedRecord()
{
    if (!m_list->active() || m_list->isEmpty())
        return nullptr;
    const QString text = m_list->fieldByName(QStringLiteral("RECCONTEXT"))->asString();
    if (text.isEmpty())
        return nullptr;
    // The snapshot is unpacked twice: first to learn its FULLPATH, then into the journal's display
    // and lookup fields that replace the plain ones.
    auto snapshot = std::make_unique<DataSet>();
    UnpackRecordContext(text, *snapshot);
    const QString path =
        database::TopLevelPath(snapshot->fieldByName(QStringLiteral("FULLPATH"))->asString());
    snapshot->close();
    snapshot->clearFields();
    m_dm.AddFields(*snapshot);
    m_dm.AddLookUpFields(path, *snapshot);
    UnpackRecordContext(text, *snapshot);
    snapshot->setReadOnly(true);
    return snapshot;
}

} // namespace signature
