// Sorting the levels of a tree by caption.

#include "CatalogueTree.h"

#include <gtest/gtest.h>

using namespace catalogue;

namespace
{

// The captions of siblings in order, each with the position it was added at.
QStringList captionsOf(const std::vector<TreeNode*>& nodes)
{
    QStringList out;
    for (const TreeNode* n : nodes)
        out.append(n->caption + u'#' + QString::number(n->imageIndex));
    return out;
}

std::vector<TreeNode*> siblings(TreeNode* first)
{
    std::vector<TreeNode*> out;
    for (TreeNode* n = first; n; n = n->nextSibling())
        out.push_back(n);
    return out;
}

} // namespace

TEST(TreeSort, CaptionsOrderWithoutRegardToCaseAndEqualOnesKeepTheirOrder)
{
    // Latin, Russian (Ё lies outside the run of the other capitals), a letter
    // outside the basic plane (U+10400 folds to U+10428), a caption that is a
    // prefix of another, and captions equal once folded.
    const QStringList added = {"б",      "Б2", "a",         "B",
                               "Ёлка",   "ель", "\U00010428x", "\U00010400a",
                               "Z",      "Б",  "A"};
    const QStringList expected = {"a#2",   "A#10",  "B#3",
                                  "Z#8",   "б#0",   "Б#9",
                                  "Б2#1",  "ель#5", "Ёлка#4",
                                  "\U00010400a#7", "\U00010428x#6"};
    Tree tree;
    TreeNode* parent = tree.add<EquipmentNode>(nullptr);
    parent->caption = "корень";
    for (int i = 0; i < added.size(); ++i) {
        for (TreeNode* under : {static_cast<TreeNode*>(nullptr), parent}) {
            TreeNode* n = tree.add<EquipmentNode>(under);
            n->caption = added[i];
            n->imageIndex = i;
        }
    }
    parent->imageIndex = 99;
    tree.sortByCaption();

    // Top level: the same order, with the parent among them by its caption.
    QStringList top = expected;
    top.insert(top.indexOf("Ёлка#4"), "корень#99");
    EXPECT_EQ(captionsOf(siblings(tree.first())), top);
    EXPECT_EQ(captionsOf(siblings(parent->child(0))), expected);
    for (int i = 0; i < parent->childCount(); ++i)
        EXPECT_EQ(parent->child(i)->indexInParent(), i);

    // Sorting again changes nothing.
    tree.sortByCaption();
    EXPECT_EQ(captionsOf(siblings(parent->child(0))), expected);
}
