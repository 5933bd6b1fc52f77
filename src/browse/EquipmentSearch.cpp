/*
 * Finds equipment tree nodes by caption. SearchPattern turns the typed text into a prefix mask,
 * and FindNextMatch walks nodes through next() and tests each caption with MatchesMask.
 * SearchFailureText words the message when nothing is found.
 */
#include "EquipmentSearch.h"

namespace browse
{

bool MatchesMask(const QString& text, const QString& mask)
{
    const QString t = text.toCaseFolded();
    const QString m = mask.toCaseFolded();
    // Greedy matching with one back-tracking point, the last "*" seen.
    qsizetype ti = 0, mi = 0, starAt = -1, starText = 0;
    while (ti < t.size()) {
        if (mi < m.size() && (m[mi] == u'?' || m[mi] == t[ti])) {
            ++ti;
            ++mi;
        } else if (mi < m.size() && m[mi] == u'*') {
            starAt = mi++;
            starText = ti;
        } else if (starAt >= 0) {
            // A mismatch after a star lets the star swallow one more text character and retries
            // the rest of the mask: a*c against abxc retries c at b, then at x, then matches at
            // the last c.
            mi = starAt + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == u'*')
        ++mi;
    return mi == m.size();
}

QString SearchPattern(const QString& text)
{
    return text + u'*';
}

catalogue::TreeNode* FindNextMatch(const catalogue::Tree& tree, const catalogue::TreeNode* from,
                                   const QString& pattern)
{
    const catalogue::TreeNode* start = from ? from : tree.first();
    if (!start)
        return nullptr;
    for (catalogue::TreeNode* n = start->next(); n; n = n->next())
        if (MatchesMask(n->caption, pattern))
            return n;
    return nullptr;
}

QString SearchFailureText(const QString& pattern)
{
    return QStringLiteral("Не удалось найти запись в справочнике оборудования для \"") + pattern +
           u'"';
}

} // namespace browse
