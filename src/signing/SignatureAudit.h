#pragma once
// The audit of a site's signatures: every signature row (KIND 100) checked as
// the signature window checks it, without a log-on and without windows, so an
// auditor can run it on a copy of the database.

#include <QDateTime>
#include <QString>
#include <functional>

namespace database
{
class TDM;
}

namespace signature
{

struct AuditedSignature {
    int recId = 0;
    int idx = 0;
    int uid = 0;
    QString signer; // PERSONS.FIO; empty when the user is gone
    QDateTime signedAt;
    bool signatureValid = false; // "Проверка"
    bool recordUnchanged = false; // "Запись"
};

struct AuditTotals {
    int signatures = 0;
    int invalid = 0;
    int changed = 0;
    [[nodiscard]] bool allGood() const { return invalid == 0 && changed == 0; }
};

// Checks the signatures of the records of journalPath and the journals below
// it (every record when empty) made at or after since (all when invalid), in
// RECID and IDX order, handing each to report. A signer who is no longer in
// PERSONS has no public key: his signatures check as invalid.
AuditTotals AuditSignatures(database::TDM& dm, const QString& journalPath, const QDateTime& since,
                            const std::function<void(const AuditedSignature&)>& report);

} // namespace signature
