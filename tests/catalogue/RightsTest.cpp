// Paths, the rights check and the journal tree built from MAGS and CONFORMS.

#include "DMUnit.h"
#include "DataModuleFixture.h"
#include "MagCommon.h"
#include "Schema.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace catalogue;
using database::LogOn;
using platform::SqlStatement;

namespace
{

// A one-node tree whose prepared lines are given.
struct OneJournal {
    JournalTree tree;
    JournalNode* node;
    explicit OneJournal(const QString& lines)
    {
        // tree.add(nullptr) makes this node the tree's only top-level node.
        node = tree.add(nullptr);
        // CheckRight compares a non-empty record path with this path. After the loop, "J`" is
        // granted and "OTHER`" gets nothing.
        node->info.FullPath = "J`";
        // The lines are stored as given, without BuildJournalTree, so each case tests CheckRight
        // on exactly its own text.
        node->info.Permissions = lines;
    }
};

} // namespace

TEST(Paths, ParentPathAndRootPath)
{
    struct Case {
        const char* path;
        const char* parent;
        const char* root;
    };
    // Paths end in a backquote. ParentPath drops the last segment and RootPathOf keeps the first,
    // so "A`B`C`" gives "A`B`" and "A`". A last segment with no backquote still counts, so "A`B"
    // gives "A`" for both. The empty path gives empty for both.
    for (const Case& c : {Case{"A`B`C`", "A`B`", "A`"}, Case{"A`", "", "A`"}, Case{"", "", ""},
                          Case{"A`B`", "A`", "A`"}, Case{"A`B", "A`", "A`"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ParentPath(c.path), c.parent);
        EXPECT_EQ(RootPathOf(c.path), c.root);
    }
}

TEST(Rights, CheckRightOnPreparedLines)
{
    // This builds twenty "x" entries and then "d". As the twenty-first entry "d" is not granted;
    // dropping one "x" makes it the twentieth, and then it is granted.
    QStringList twentyOne;
    for (int i = 0; i < 20; ++i)
        twentyOne.append("x");
    twentyOne.append("d");
    struct Case {
        QString lines;
        const char* name;
        const char* right;
        const char* granted;
    };
    // The unseparated "rw" grants "r" and hands back the whole entry, but it does not grant "w".
    // An upper-case "W" grants "w" and is returned as written. A field with no line of its own, or
    // with an empty value, falls back to ALL. Field names match in any case, and the entry is
    // returned with its parenthesised tail. Empty text grants nothing.
    const std::vector<Case> cases = {
        {"ALL=rw\r\n", "ALL", "r", "rw"},
        {"ALL=rw\r\n", "ALL", "w", ""},
        {"ALL=r,w\r\n", "ALL", "w", "w"},
        {"ALL=R,W\r\n", "ALL", "w", "W"},
        {"ALL=" + twentyOne.join(',') + "\r\n", "ALL", "d", ""},
        {"ALL=" + twentyOne.mid(1).join(',') + "\r\n", "ALL", "d", "d"},
        {"ALL=r,c\r\n", "NUM", "w", ""}, // falls back to the journal line
        {"ALL=r,c\r\n", "NUM", "r", "r"},
        {"ALL=r\r\nNUM=w(0>1|2;1>2;ALL>3)\r\n", "num", "w", "w(0>1|2;1>2;ALL>3)"},
        {"ALL=r\nSTATE=\nNUM=r", "STATE", "r", "r"}, // an empty value falls back too
        {"", "ALL", "r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.lines + " " + c.name + " " + c.right).toStdString());
        OneJournal j(c.lines);
        // With an empty record path the node passed in is checked. The result is the granting
        // entry, or empty when nothing grants.
        EXPECT_EQ(CheckRight(j.node, QString(), c.name, c.right), c.granted);
    }
    OneJournal j("ALL=r\r\n");
    EXPECT_EQ(CheckRight(j.node, "J`", "ALL", "r"), "r");
    // A path that names no node grants nothing, even though ALL=r would.
    EXPECT_EQ(CheckRight(j.node, "OTHER`", "ALL", "r"), "");
}

TEST(Rights, OwnerLinesTakeUserOverGroupOverAll)
{
    struct Case {
        const char* text;
        const char* value;
    };
    // For user 7 in group 3, the user's line beats the group's, which beats ALL. An empty "U7="
    // falls back to G3, and owner names match in any case. "U70" is not user 7, so with no ALL
    // line it yields empty. Only the first "=" splits, so "ALL=x=y" yields "x=y".
    for (const Case& c : {Case{"ALL=r\r\nG3=r,w\r\nU7=r", "r"}, Case{"ALL=r\r\nG3=r,w", "r,w"},
                          Case{"ALL=r\r\nG3=r,w\r\nU7=", "r,w"}, Case{"ALL=r\r\nu7=c", "c"},
                          Case{"all=d\ng4=r", "d"}, Case{"U70=w", ""}, Case{"ALL=x=y", "x=y"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RightsValueFor(c.text, 7, 3), c.value);
    }
}

class JournalTreeBuild : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Group 3 is the one whose G3 lines apply below. The U7 expectations also need the
        // logged-on user to be 7.
        LogOn().CurrentGID = 3;
    }
    // An empty ext leaves the journal without a table of its own; the first test shows a
    // sub-journal taking its top-level journal's table instead.
    void journal(const QString& path, const QString& description, const QString& fullDescription,
                 const QString& ext = {})
    {
        SqlStatement s(
            "INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION, EXTTABLE) VALUES (");
        s.quoted(path) << ", ";
        s.quoted(description) << ", ";
        s.quoted(fullDescription) << ", ";
        s.quoted(ext) << ")";
        dm->execSql(s.emptyLiteralsAs());
    }
    // Stores raw owner lines for one field of one journal. BuildJournalTree resolves them for the
    // logged-on user and group.
    void rights(const QString& path, const QString& field, const QString& permissions)
    {
        SqlStatement s("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES (");
        s.quoted(path) << ", ";
        s.quoted(field) << ", ";
        s.quoted(permissions) << ")";
        dm->execSql(s.emptyLiteralsAs());
    }
    void build()
    {
        // ConformsTable is reopened so that the rows rights() inserted reach BuildJournalTree. The
        // tree is cleared so that a second build starts from nothing.
        dm->ConformsTable->close();
        dm->ConformsTable->open();
        tree.clear();
        BuildJournalTree(*dm, tree);
    }
    // Searches from the first top-level node and yields null when no node has the path, which the
    // pruning test relies on.
    JournalNode* node(const QString& path) { return FindNodeByPath(tree.first(), path); }
    JournalTree tree;
};

TEST_P(JournalTreeBuild, NodesCarryBuiltDescriptionsInheritedTablesAndRights)
{
    journal("OPS`", "  Оперативный ", "Оперативный`", "EXT_OPS");
    // The stored full description is not used. The build joins the parent's full description with
    // the node's own description, giving "Оперативный`Смена 1`".
    journal("OPS`S1`", "Смена 1", "Оперативный`zzz only orders`", "IGNORED");
    journal("OPS`S1`N`", "Ночь", "Оперативный`Смена 1`Ночь`");
    journal("OPS`A`", "Аварии", "Оперативный`Аварии`");
    journal("REP`", "Ремонты", "Ремонты`", "EXT_REP");
    rights("OPS`", "ALL", "ALL=r,w,c,d");
    rights("OPS`", "NUM", "U7=r\r\nALL=r,w");
    rights("OPS`S1`", "ALL", "ALL=r");
    rights("OPS`S1`N`", "NUM", "G3=w");
    rights("REP`", "ALL", "U7=\r\nG3=r,c");
    build();

    ASSERT_EQ(tree.topCount(), 2);
    // The top-level description's surrounding spaces are trimmed for the caption.
    EXPECT_EQ(tree.top(0)->caption, "Оперативный");
    JournalNode* night = node("OPS`S1`N`");
    ASSERT_TRUE(night);
    EXPECT_EQ(night->info.FullDescription, "Оперативный`Смена 1`Ночь`");
    EXPECT_EQ(node("OPS`S1`")->info.FullDescription, "Оперативный`Смена 1`");
    // Night sits below S1, yet it shows the top-level EXT_OPS, not S1's "IGNORED".
    EXPECT_EQ(night->info.ExtTable, "EXT_OPS");
    EXPECT_EQ(node("REP`")->info.ExtTable, "EXT_REP");
    // S1 keeps its own ALL=r. Its NUM comes from OPS`, where "U7=r" wins over ALL=r,w for user 7.
    // Each line ends in CRLF.
    EXPECT_EQ(node("OPS`S1`")->info.Permissions, "ALL=r\r\nNUM=r\r\n");
    // Night's own NUM "G3=w" resolves to w and comes first. Its ALL line is inherited from S1, not
    // from OPS`.
    EXPECT_EQ(night->info.Permissions, "NUM=w\r\nALL=r\r\n");
    // The empty U7 line falls back to the G3 line.
    EXPECT_EQ(node("REP`")->info.Permissions, "ALL=r,c\r\n");
    // A node's columns are its path, full description, extension table and prepared rights, in
    // that order.
    EXPECT_EQ(night->columns, (QStringList{"OPS`S1`N`", "Оперативный`Смена 1`Ночь`", "EXT_OPS",
                                           night->info.Permissions}));
    // Children sorted by caption; icons by level and children.
    EXPECT_EQ(node("OPS`")->child(0)->caption, "Аварии");
    // The icons seen here are 0 for the top-level journal, 1 for S1 with its child, and 2 for the
    // leaf two levels down.
    EXPECT_EQ(node("OPS`")->imageIndex, 0);
    EXPECT_EQ(node("OPS`S1`")->imageIndex, 1);
    EXPECT_EQ(night->imageIndex, 2);
    // The rights of a field of the record from the first top-level node.
    EXPECT_EQ(CheckRight(tree.first(), "OPS`S1`N`", "NUM", "w"), "w");
    EXPECT_EQ(CheckRight(tree.first(), "OPS`S1`", "ALL", "w"), "");
    EXPECT_EQ(CheckRight(tree.first(), "OPS`A`", "ALL", "d"), "d"); // inherited whole

    // The tester checks the Qt model contract as it is built. In Fatal mode it aborts the test on
    // the first violation.
    QAbstractItemModelTester tester(new TreeModel(&tree, 5, dm.get()),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
}

TEST_P(JournalTreeBuild, PruningRemovesUnreadableJournalsAndEmptiedGroups)
{
    journal("G1`", "Группа 1", "Группа 1`");
    journal("G1`X`", "X", "Группа 1`X`");
    journal("G1`Y`", "Y", "Группа 1`Y`");
    journal("G2`", "Группа 2", "Группа 2`");
    journal("G2`R`", "R", "Группа 2`R`");
    journal("G2`Z`", "Z", "Группа 2`Z`");
    journal("L`", "Лист", "Лист`");
    // X grants only w and Y has no rights, so neither is readable. Their group G1` is left empty
    // and goes too.
    rights("G1`X`", "ALL", "ALL=w");
    // R is readable only through its U7 line, so it stays and keeps G2` alive. Z has no rights and
    // goes.
    rights("G2`R`", "ALL", "U7=r");
    rights("L`", "ALL", "ALL=c,r");
    build();
    PruneUnreadableJournals(tree);
    EXPECT_FALSE(node("G1`"));
    ASSERT_TRUE(node("G2`"));
    EXPECT_EQ(node("G2`")->childCount(), 1);
    EXPECT_TRUE(node("G2`R`"));
    EXPECT_TRUE(node("L`"));
    // G2`, R and L remain.
    EXPECT_EQ(tree.count(), 3);

    // L` grants c and r, so both actions are enabled and L` becomes the current journal.
    const JournalSelection s = SelectJournal(static_cast<JournalNode*>(node("L`")));
    EXPECT_TRUE(s.requestEnabled);
    EXPECT_TRUE(s.createEnabled);
    EXPECT_EQ(CurrentJournal().FullPath, "L`");
    const JournalSelection g = SelectJournal(static_cast<JournalNode*>(node("G2`")));
    EXPECT_FALSE(g.requestEnabled); // a group stays for its child but has no right of its own
    ClearCurrentJournal();
    // Clearing leaves no current journal node.
    EXPECT_EQ(CurrentJournal().node, nullptr);
}

TEST_P(JournalTreeBuild, ParentsFoundEvenWhenNamesDoNotSortParentsFirst)
{
    // "Б`" sorts after "А`Я`" by description, so the chain alone would lose it.
    journal("P`", "А", "А`");
    journal("P`C`", "Я", "Яблоко`");
    journal("Q`", "Б", "Б`");
    // Only P` has rights. The child shows them inherited, so it was attached to P` by path.
    rights("P`", "ALL", "ALL=r");
    build();
    ASSERT_TRUE(node("P`C`"));
    EXPECT_EQ(node("P`C`")->parent(), node("P`"));
    EXPECT_EQ(node("P`C`")->info.Permissions, "ALL=r\r\n");
}

TEST_P(JournalTreeBuild, TopLevelPathsStayTopLevelWhateverTheyContain)
{
    // "XA`" holds "A`" and comes right after it; it is a journal of its own.
    journal("A`", "А", "А`");
    journal("XA`", "Б", "Б`");
    journal("XA`C`", "В", "Б`В`");
    rights("A`", "ALL", "ALL=r,w");
    rights("XA`", "ALL", "ALL=r");
    build();
    ASSERT_TRUE(node("XA`"));
    // XA` stays top-level and keeps its own ALL=r, not A`'s r,w.
    EXPECT_EQ(node("XA`")->parent(), nullptr);
    EXPECT_EQ(static_cast<JournalNode*>(node("XA`"))->info.Permissions, "ALL=r\r\n");
    EXPECT_EQ(node("XA`C`")->parent(), node("XA`"));
}

// Instantiates the parameterized suite; without an instantiation none of the TEST_P cases above
// would run.
INSTANTIATE_BACKENDS(JournalTreeBuild);
