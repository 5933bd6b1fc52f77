#pragma once
// The signatures of one record: what the signature window shows and does,
// without the window. The window, logdeskctl and the tests run this same code.
//
// The list (ServerQuery1) holds the record's KIND 100 rows with the signer's
// FIO and PUBLICKEY, and two calculated texts per row: SignCheck ("OK" when
// the signature checks, else "Ошибка") and RecDiffers ("OK" when the record
// packed now is the snapshot that was signed, else "Изменена").

#include "KeyToken.h"
#include "Query.h"
#include "SignedDigest.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace database
{
class TDM;
}

namespace signature
{

inline constexpr char kSignCheckOk[] = "OK";
inline constexpr char kSignCheckFailed[] = "Ошибка";
inline constexpr char kRecordChanged[] = "Изменена";

inline constexpr char kNotRegistered[] = "ОШИБКА - Вы не зарегистрировались как пользователь ОИК";
inline constexpr char kInsertToken[] =
    "Вставьте в считыватель брелок с Вашим секретным ключом и нажмите \"OK\"";
inline constexpr char kNoSecretKey[] = "Секретный ключ недоступен, подпись невозможна";
inline constexpr char kNoPublicKey[] = "Публичный ключ недоступен, подпись невозможна";
inline constexpr char kWrongSecretKey[] = "Секретный ключ неверен, подпись невозможна";
inline constexpr char kKeyCheckFailed[] =
    "Во время проверки секретного ключа произошла ошибка, подпись невозможна";
inline constexpr char kForeignSignature[] = "Вы не можете отозвать чужую подпись";
inline constexpr char kConfirmRevoke[] = "Вы на самом деле хотите отозвать свою подпись?";
inline constexpr char kUnsignableValue[] =
    "Подпись невозможна: в поле %1 есть знак «%2», которого нет в кодовой странице 1251; "
    "подпись не отличила бы такой текст от другого.";
inline constexpr char kUnsignableResolution[] =
    "Подпись невозможна: в резолюции есть знак «%1», которого нет в кодовой странице 1251; "
    "подпись не отличила бы такой текст от другого.";

// The packed context of a record with the extension table of its own
// top-level journal (CORETABLE alone when it has none).
[[nodiscard]] QString CurrentRecordContext(database::TDM& dm, int recId);

// Asks for the resolution of a new signature: the comment to store, or none
// when the user cancels.
using ResolutionPrompt = std::function<std::optional<QString>()>;

class RecordSignatures
{
public:
    explicit RecordSignatures(database::TDM& dm);
    ~RecordSignatures();

    // Opens the list of recId's signatures for the user uid. For a negative
    // uid shows the registration error and gives false (nothing opened).
    bool open(int recId, int uid);
    void close();

    int recId() const { return m_recId; }
    int uid() const { return m_uid; }
    // The record packed when the list was opened.
    const QString& currentContext() const { return m_currentContext; }
    platform::Query& list() { return *m_list; }
    // The checks of the list's rows (and of anything else that asks).
    SignatureVerifier& verifier() { return m_verifier; }

    // Whether the current row is the user's own signature.
    [[nodiscard]] bool canRevoke() const;

    // "Подписать": the token prompt, the key read from tokens, the key-pair
    // check, the resolution, then the new row with its signature written in
    // one transaction under the history numbering lock. A record that is not
    // in the database (not saved yet) is refused at once. Every refusal is
    // shown as a message. Result: the new row's IDX (the list then stands on
    // it), or 0 when signing stopped. Database failures are raised and leave
    // nothing written.
    int sign(const ResolutionPrompt& resolution, KeyTokenLibrary& tokens);
    // "Отозвать": refuses another user's row, asks, and on Yes turns the row
    // into KIND 101; the list is reopened either way. True when revoked.
    bool revoke();
    // "Что подписано": the current row's snapshot as a one-row read-only
    // dataset with its journal's display and lookup fields; none when the
    // row has no snapshot.
    [[nodiscard]] std::unique_ptr<platform::DataSet> signedRecord();

private:
    [[nodiscard]] bool recordExists() const;
    // The refusal of a record with a value that the signed text cannot hold
    // (naming the field); empty when every value can be signed.
    [[nodiscard]] QString unsignableValue();
    void createListFields();
    void calcRow(platform::DataSet& row);
    [[nodiscard]] bool keyPairChecks(const QString& secret);
    int insertSignedRow(const QString& comment, const QString& secret);
    void reopen();

    database::TDM& m_dm;
    std::unique_ptr<platform::Query> m_list;
    SignatureVerifier m_verifier;
    int m_recId = 0;
    int m_uid = -1;
    QString m_currentContext;
};

} // namespace signature
