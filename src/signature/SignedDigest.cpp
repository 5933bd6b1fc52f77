#include "SignedDigest.h"

#include "DataSet.h"
#include "DateFormats.h"
#include "SHA.h"
#include "TextEncoding.h"

#include <QHash>
#include <QMutex>

namespace signature
{

namespace
{

constexpr int kSignedPositions = 20;
// Enough for every signature of a large site; past it the memo starts again.
constexpr qsizetype kMaxRememberedResults = 200000;

QString valueText(const platform::Field& field)
{
    if (field.isNull())
        return {};
    switch (field.type()) {
    case platform::FieldType::DateTime:
    case platform::FieldType::Date:
        return platform::DateTimeText(field.asDateTime());
    case platform::FieldType::Smallint:
    case platform::FieldType::Integer:
    case platform::FieldType::Word:
    case platform::FieldType::AutoInc:
    case platform::FieldType::Largeint:
        return QString::number(field.asInteger());
    default:
        return field.asString();
    }
}

// The results of the checks made in this run, shared by every verifier.
class RememberedResults
{
public:
    std::optional<bool> find(const QByteArray& key)
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_results.constFind(key);
        return it == m_results.constEnd() ? std::nullopt : std::optional<bool>(*it);
    }
    void insert(const QByteArray& key, bool valid)
    {
        QMutexLocker lock(&m_mutex);
        if (m_results.size() >= kMaxRememberedResults)
            m_results.clear();
        m_results.insert(key, valid);
    }

private:
    QMutex m_mutex;
    QHash<QByteArray, bool> m_results;
};

RememberedResults& rememberedResults()
{
    static RememberedResults results;
    return results;
}

} // namespace

QString SignedText(const platform::DataSet& dataset, const QString& list)
{
    const QStringList names = list.split(u',');
    QString text;
    for (int i = 0; i < kSignedPositions && i < names.size(); ++i) {
        const platform::Field* field = dataset.findField(names[i]);
        if (!field)
            continue;
        if (!text.isEmpty())
            text += u',';
        text += valueText(*field);
    }
    return text;
}

QByteArray SignedDigest(const platform::DataSet& dataset, const QString& list)
{
    return Sha1Digest(platform::ToCp1251(SignedText(dataset, list)));
}

bool SignatureVerifier::verify(const QString& publicKey, const QString& signatureText,
                               const QByteArray& digest)
{
    const QByteArray key = publicKey.toUtf8() + '\n' + signatureText.toUtf8() + '\n' + digest;
    if (const auto known = rememberedResults().find(key))
        return *known;
    m_engine.setKeyPublic(publicKey);
    m_engine.setSignature(signatureText);
    const bool valid = m_engine.Verify(digest);
    rememberedResults().insert(key, valid);
    return valid;
}

bool SignatureVerifier::checkRow(const platform::DataSet& row)
{
    try {
        return verify(row.fieldByName(QStringLiteral("PUBLICKEY"))->asString(),
                      row.fieldByName(QStringLiteral("SIGNATURE"))->asString(),
                      SignedDigest(row, QString::fromLatin1(kSignedFieldList)));
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace signature
