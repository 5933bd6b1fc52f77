#pragma once
// What a signature row signs, and the check of a stored signature.
//
// A signature covers the row's values named by a field list, joined by single
// commas into one text, hashed with SHA-1 one byte per character (code page
// 1251). The values are written as the workstation writes them on screen, in
// the program's fixed formats, so a signature made on one workstation checks
// on every other whatever its locale.

#include "ECCrypt.h"

#include <QByteArray>
#include <QString>

namespace platform
{
class DataSet;
}

namespace signature
{

// The fields a signature row signs.
inline constexpr char kSignedFieldList[] = "DATECREATE,UID,FIO,COMMENT,RECCONTEXT";

// The text signed for the dataset's current row: positions 1 to 20 of list
// (split at every comma); a name the dataset has no field of is skipped; the
// values of the others joined by ",". NULL is the empty text, a date-time
// "dd.MM.yyyy H:mm:ss" (the date alone at midnight), numbers in decimal, texts
// as stored.
[[nodiscard]] QString SignedText(const platform::DataSet& dataset, const QString& list);
// The 20-byte SHA-1 digest of SignedText.
[[nodiscard]] QByteArray SignedDigest(const platform::DataSet& dataset, const QString& list);

// Checks stored signatures. Results are remembered for the program's run by
// public key, signature and digest (a check gives the same answer for the same
// three every time), so reopening a list of many signatures costs no curve
// arithmetic, while a changed row is checked again.
class SignatureVerifier
{
public:
    // Whether signatureText is publicKey's signature of digest; false for
    // anything that cannot be read. Never raises.
    [[nodiscard]] bool verify(const QString& publicKey, const QString& signatureText,
                              const QByteArray& digest);
    // The check of a signature row: the current row's PUBLICKEY and SIGNATURE
    // over SignedDigest(row, kSignedFieldList). False when anything fails.
    [[nodiscard]] bool checkRow(const platform::DataSet& row);

    // The engine of the checks (KeyPublic and Signature of the last one that
    // was computed).
    TEllipticCurve& engine() { return m_engine; }

private:
    TEllipticCurve m_engine;
};

} // namespace signature
