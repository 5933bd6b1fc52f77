/*
 * Checks the equipment search. MatchesMask compares with * and ? wildcards regardless of letter
 * case, Ё and ё included. FindNextMatch walks the tree in order from just after the focused node,
 * entering collapsed branches, and never wraps around to the start.
 */
#include "EquipmentSearch.h"

#include <gtest/gtest.h>

using namespace browse;

TEST(EquipmentSearch, WildcardsAndLetterCase)
{
    struct Case {
        const char* text;
        const char* mask;
        bool matches;
    };
    // A mask is anchored at both ends: "тр*" misses "Автотрансформатор" while "*тр*" finds it, and
    // "a*c" misses "abcd".
    const Case cases[] = {
        {"Трансформатор Т1", "тр*", true},
        {"ТРАНСФОРМАТОР", "Тр*", true},
        {"трансформатор", "ТР*", true},
        {"Автотрансформатор", "тр*", false},
        {"Автотрансформатор", "*тр*", true},
        {"Насос 12", "Насос ?2*", true},
        {"Насос 2", "Насос ?2*", false},
        {"Ёмкость", "ёМК*", true},
        {"", "*", true},
        {"abc", "a*c", true},
        {"abcd", "a*c", false},
        {"a*c", "a*c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.mask);
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.text), QString::fromUtf8(c.mask)), c.matches);
    }
}

TEST(EquipmentSearch, FindsTheNextMatchAfterTheFocusedItemOnly)
{
    catalogue::EquipmentTree tree;
    auto* root = tree.add(nullptr);
    root->caption = " BСЁ ОБОРУДОВАНИЕ";
    auto* ps = tree.add(root);
    ps->caption = "Трансформатор Т1";
    auto* cell = tree.add(ps);
    cell->caption = "Ячейка 1";
    auto* deep = tree.add(cell); // inside a collapsed branch
    deep->caption = "трансформатор тока";
    auto* last = tree.add(root);
    last->caption = "ТРАНСФОРМАТОР Т2";

    // SearchPattern appends "*" to the typed text, so "Тр" matches captions that begin with it.
    const QString pattern = SearchPattern("Тр");
    EXPECT_EQ(pattern, "Тр*");
    EXPECT_EQ(FindNextMatch(tree, root, pattern), ps);
    EXPECT_EQ(FindNextMatch(tree, ps, pattern), deep);
    EXPECT_EQ(FindNextMatch(tree, deep, pattern), last);
    // An item earlier in the tree is not found again from the last one.
    EXPECT_EQ(FindNextMatch(tree, last, pattern), nullptr);
    // Nothing focused: from the first node, which itself is passed over.
    EXPECT_EQ(FindNextMatch(tree, nullptr, SearchPattern(" B")), nullptr);
    EXPECT_EQ(SearchFailureText("Тр*"),
              "Не удалось найти запись в справочнике оборудования для \"Тр*\"");
}
