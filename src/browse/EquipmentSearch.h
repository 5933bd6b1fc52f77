#pragma once
// The equipment search of the main window: captions matched against a
// pattern with the wildcards "*" and "?", letter case ignored.

#include "CatalogueTree.h"

namespace browse
{

// Whether text matches mask: "*" any run of characters, "?" any single one,
// letter case ignored (Cyrillic included).
bool MatchesMask(const QString& text, const QString& mask);

// The search pattern of a search text: the text followed by "*".
QString SearchPattern(const QString& text);

// The first node after from (the first node when from is none), in display
// order to the end of the tree, collapsed branches included, whose caption
// matches pattern; none when no later node matches.
catalogue::TreeNode* FindNextMatch(const catalogue::Tree& tree, const catalogue::TreeNode* from,
                                   const QString& pattern);

// The message of a search that found nothing.
QString SearchFailureText(const QString& pattern);
inline constexpr char kSearchFailureCaption[] = "ОШИБКА";

} // namespace browse
