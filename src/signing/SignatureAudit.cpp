/*
 * Checks every signature row (KIND 100) of HISTORY, optionally only for records under a journal
 * path and from a start date on. For each row, SignatureVerifier checks the signature and the
 * stored RECCONTEXT is compared with the record's current packed context from
 * CurrentRecordContext. Each result goes to the report callback and is counted in the returned
 * AuditTotals.
 */
#include "SignatureAudit.h"

#include "DMUnit.h"
#include "RecordSignatures.h"
#include "SqlStatement.h"

using namespace platform;

namespace signature
{

AuditTotals AuditSignatures(database::TDM& dm, const QString& journalPath, const QDateTime& since,
                            const std::function<void(const AuditedSignature&)>& report)
{
    SqlStatement select(
        "select HISTORY.IDX, HISTORY.RECID, HISTORY.DATECREATE, HISTORY.UID, PERSONS.FIO, "
        "HISTORY.COMMENT, HISTORY.RECCONTEXT, HISTORY.SIGNATURE, PERSONS.PUBLICKEY "
        "from HISTORY left join PERSONS on HISTORY.UID=PERSONS.UID "
        "left join CORETABLE on HISTORY.RECID=CORETABLE.RECID "
        "where HISTORY.KIND=100");
    // Only a non-empty path adds a prefix condition on CORETABLE.FULLPATH.
    if (!journalPath.isEmpty()) {
        select << " and ";
        select.startsWith(QStringLiteral("CORETABLE.FULLPATH"), journalPath);
    }
    // An invalid QDateTime adds no date condition.
    if (since.isValid()) {
        select << " and HISTORY.DATECREATE>=";
        select.bind(since);
    }
    // Sorting by RECID keeps each record's rows adjacent, which the packing cache below relies on.
    select << " order by HISTORY.RECID, HISTORY.IDX";
    auto rows = dm.newQuery();
    rows->setReadOnly(true);
    rows->setAutoCalcFields(false);
    rows->setSql(select);
    rows->open();

    const Field* idx = rows->fieldByName(QStringLiteral("IDX"));
    const Field* recId = rows->fieldByName(QStringLiteral("RECID"));
    const Field* date = rows->fieldByName(QStringLiteral("DATECREATE"));
    const Field* uid = rows->fieldByName(QStringLiteral("UID"));
    const Field* fio = rows->fieldByName(QStringLiteral("FIO"));
    const Field* context = rows->fieldByName(QStringLiteral("RECCONTEXT"));
    SignatureVerifier verifier;
    AuditTotals totals;
    // Rows come by record: each record is packed once.
    int packedRecord = -1;
    QString packed;
    for (rows->first(); !rows->eof(); rows->next()) {
        AuditedSignature s;
        s.recId = int(recId->asInteger());
        s.idx = int(idx->asInteger());
        s.uid = int(uid->asInteger());
        s.signer = fio->asString();
        s.signedAt = date->asDateTime();
        s.signatureValid = verifier.checkRow(*rows);
        if (s.recId != packedRecord) {
            packed = CurrentRecordContext(dm, s.recId);
            packedRecord = s.recId;
        }
        // An exact string comparison of the context stored at signing with the record as it is
        // now.
        s.recordUnchanged = context->asString() == packed;
        ++totals.signatures;
        // A row can count as both invalid and changed, so the two totals can overlap.
        totals.invalid += s.signatureValid ? 0 : 1;
        totals.changed += s.recordUnchanged ? 0 : 1;
        report(s);
    }
    return totals;
}

} // namespace signature
