// The equipment tree editor: adding, deleting, copy and paste, renaming in
// the cells, writing the full descriptions back; what reaches the database
// and the tree, and that a failure half-way changes neither.

#include "DataModuleFixture.h"
#include "EquipmentEditor.h"
#include "MessageRecorder.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace references;
using catalogue::EquipmentNode;
using platform::MsgAnswer;

// Fixture holding an equipment tree, a chooser tree and the editor built on the data module;
// rows() and nodes() give the database and tree states that tests compare before and after an
// operation.
class EquipmentEditorTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // A`B_` and A`BX` check that the underscore in a path prefix matches only itself, and
        // XA`A` that a level named A is told apart from the root XA`. Parents come before children
        // because add reads the parent's description.
        for (const auto& [path, name, code] : std::vector<std::tuple<QString, QString, QString>>{
                 {"A`", "Альфа", " "},
                 {"A`B`", "Бета", "b-code"},
                 {"A`B`C`", "Гамма", " "},
                 {"A`B_`", "Бета с чертой", " "},
                 {"A`BX`", "Бета икс", " "},
                 {"XA`", "Икс", " "},
                 {"XA`A`", "Ось", " "},
                 {"XA`A`K`", "Клапан", " "}})
            add(path, name, code);
        loadEquipmentCache();
        editor = std::make_unique<EquipmentEditor>(*dm, tree, &chooser);
        editor->rebuild();
    }
    void TearDown() override
    {
        // The editor was built on *dm and the tree, so it is destroyed before the base TearDown
        // runs.
        editor.reset();
        DataModuleTest::TearDown();
    }

    // A row whose FULLDESCRIPTION is built from its ancestors' names.
    void add(const QString& path, const QString& name, const QString& code)
    {
        // For A`B`C` the parent is A`B` with Альфа`Бета`, so the row gets Альфа`Бета`Гамма`; a
        // top-level path has an empty parent and no prefix.
        const QString parent = catalogue::ParentPath(path);
        const QString prefix =
            parent.isEmpty()
                ? QString()
                : scalar("SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH=?", {parent})
                      .toString();
        exec("INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION) VALUES (?, ?, "
             "?, ?)",
             {path, name, code, prefix + name + "`"});
    }
    EquipmentNode* node(const QString& path)
    {
        return catalogue::FindNodeByPath(tree.first(), path);
    }
    void select(std::initializer_list<const char*> paths)
    {
        std::vector<EquipmentNode*> nodes;
        for (const char* p : paths) {
            nodes.push_back(node(p));
            // A missing path is reported but still passed on as a null node.
            EXPECT_NE(nodes.back(), nullptr) << p;
        }
        editor->setSelection(nodes);
    }
    // Every row as "PATH|FULLDESCRIPTION|DESCRIPTION|CODE", in path order.
    QStringList rows()
    {
        // CODE is not trimmed, so a blank code shows as a trailing space, as in A`|Альфа`|Альфа| .
        QStringList result;
        QSqlQuery q = server->execute(
            "SELECT FULLPATH, FULLDESCRIPTION, DESCRIPTION, CODE FROM EQUIPMENT ORDER BY FULLPATH");
        while (q.next())
            result << QStringList{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                                  q.value(2).toString().trimmed(), q.value(3).toString()}
                          .join('|');
        return result;
    }
    // Every node of the tree as "PATH|FULLDESCRIPTION|name|identifier|extra".
    QStringList nodes()
    {
        QStringList result;
        for (catalogue::TreeNode* n = tree.first(); n; n = n->next())
            result << QStringList{n->fullPath(), n->fullDescription(), n->caption,
                                  n->columns.value(0), n->columns.value(1)}
                          .join('|');
        // Sorted so that comparisons do not depend on the order next() walks the tree.
        result.sort();
        return result;
    }
    // The row must start with the path followed by |, so A`B` does not match A`B`C`; escaping
    // keeps the path's characters literal. An empty string means there is no such row.
    QString path(const QString& p) { return rows().filter(QRegularExpression("^" + QRegularExpression::escape(p) + "\\|")).value(0); }
    // Types text into a cell and applies the rename as Enter does.
    void rename(const QString& nodePath, int column, const QString& text)
    {
        // Selection, focus, cellTextChanged, setCell and enterReleased, in this order, follow a
        // user who edits a cell and presses Enter.
        EquipmentNode* n = node(nodePath);
        select({nodePath.toUtf8().constData()});
        editor->focusNode(n);
        editor->cellTextChanged();
        editor->setCell(n, column, text);
        editor->enterReleased();
    }
    platform::DataSet* cache() { return dm->findDataSet("RefDSEQRef"); }
    QString cachedDescription(const QString& p)
    {
        // locate moves the cache to the row and fieldByName then reads from it; a missing path
        // gives (none).
        return cache()->locate("FULLPATH", p) ? cache()->fieldByName("FULLDESCRIPTION")->asString()
                                              : QString("(none)");
    }

    catalogue::EquipmentTree tree;
    catalogue::EquipmentChooserTree chooser;
    std::unique_ptr<EquipmentEditor> editor;
};

TEST_P(EquipmentEditorTest, AddsAtTopLevelOrBelowTheSelectedNode)
{
    MessageRecorder messages;
    // appendEquip stores only in Append mode; with Mode::None it returns false.
    editor->setMode(EquipmentEditor::Mode::Append);
    // With nothing selected the item goes to the top level, at level 0.
    EXPECT_TRUE(editor->appendEquip("Новый", "NEW", ""));
    // An empty "Доп.Инфо" is a single blank in the row, empty in the node.
    EXPECT_EQ(path("NEW`"), "NEW`|Новый`|Новый| ");
    EquipmentNode* added = node("NEW`");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->level(), 0);
    EXPECT_EQ(added->columns, QStringList({"NEW", ""}));
    EXPECT_EQ(added->info.Code, "");
    EXPECT_EQ(editor->selected(), added);
    EXPECT_EQ(tree.selected(), added);
    EXPECT_EQ(cachedDescription("NEW`"), "Новый`");

    select({"A`B`"});
    EXPECT_TRUE(editor->appendEquip("Насос", "N1", "P-1"));
    EXPECT_EQ(path("A`B`N1`"), "A`B`N1`|Альфа`Бета`Насос`|Насос|P-1");
    EXPECT_EQ(node("A`B`N1`")->parent(), node("A`B`"));
    EXPECT_TRUE(node("A`B`")->expanded);
    // The image follows the depth, level 2 here, and the chooser is rebuilt with the same number
    // of nodes.
    EXPECT_EQ(node("A`B`N1`")->imageIndex, catalogue::EquipmentImageIndex(2, catalogue::EquipmentTreeRole::Editor));
    EXPECT_EQ(chooser.tree().count(), tree.count());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_P(EquipmentEditorTest, AddRefusalsKeepTheDialogOpenAndStoreNothing)
{
    const QStringList before = rows();
    editor->setMode(EquipmentEditor::Mode::Append);
    select({"A`"});
    const struct {
        const char* name;
        const char* identifier;
        const char* message;
    } cases[] = {
        {"", "X", "Не указано название объекта"},
        {"Узел", "", "Не указан идентификатор объекта"},
        {"Узел", "Ж1", "Идентификатор может содержать только буквы латинского алфавита и цифры"},
        {"Узел", "B", "Идентификатор не уникален"},
    };
    for (const auto& c : cases) {
        MessageRecorder messages;
        // Each refusal shows exactly one message and returns false, which keeps the dialog open; B
        // is already a child of A`.
        EXPECT_FALSE(editor->appendEquip(c.name, c.identifier, "")) << c.message;
        EXPECT_EQ(messages.texts(), QStringList{c.message});
    }
    editor->setMode(EquipmentEditor::Mode::None);
    EXPECT_FALSE(editor->appendEquip("Узел", "U", ""));
    EXPECT_EQ(rows(), before);
}

TEST_P(EquipmentEditorTest, AFailedInsertClosesTheDialogWithoutANode)
{
    // Another workstation added the same item since the tree was read.
    add("A`LATE`", "Поздний", " ");
    const int count = tree.count();
    MessageRecorder messages;
    editor->setMode(EquipmentEditor::Mode::Append);
    select({"A`"});
    // The row added above exists on the server but not in the tree, so the insert fails; true
    // still closes the dialog, the error is shown and no node is added.
    EXPECT_TRUE(editor->appendEquip("Поздний", "LATE", ""));
    EXPECT_EQ(messages.texts(), QStringList{"Невозможно добавить объект"});
    EXPECT_EQ(messages.messages().value(0).caption, "Ошибка");
    EXPECT_EQ(tree.count(), count);
}

TEST_P(EquipmentEditorTest, DeleteTakesTheRowsBelowByPrefixOnly)
{
    MessageRecorder messages;
    select({"A`B_`"});
    // Without a set answer the recorder lets the deletion go ahead, as the checks below show.
    editor->deleteSelected();
    EXPECT_EQ(messages.texts(), QStringList{"Удалить объект Бета с чертой ?"});
    EXPECT_EQ(messages.messages().value(0).caption, "Удаление");
    // "_" matches itself only: the sibling "BX" stays.
    EXPECT_TRUE(path("A`B_`").isEmpty());
    EXPECT_FALSE(path("A`BX`").isEmpty());
    EXPECT_FALSE(path("A`B`").isEmpty());
    EXPECT_EQ(node("A`B_`"), nullptr);

    // Several selected nodes: the rows of each, and everything below them;
    // the question says how many items go.
    select({"A`B`", "A`BX`", "A`B`C`"});
    {
        MessageRecorder many;
        // A`B`C` lies below A`B`, so the question counts two selected items and three in all: B, C
        // and BX.
        editor->deleteSelected();
        EXPECT_EQ(many.texts(),
                  QStringList{"Удалить выбранные объекты (2) ?\nВместе с ними будут удалены "
                              "объекты ниже них; всего объектов: 3."});
    }
    EXPECT_EQ(rows(), QStringList({"A`|Альфа`|Альфа| ", "XA`|Икс`|Икс| ", "XA`A`|Икс`Ось`|Ось| ",
                                   "XA`A`K`|Икс`Ось`Клапан`|Клапан| "}));
    EXPECT_EQ(node("A`")->childCount(), 0);
}

TEST_P(EquipmentEditorTest, DeleteCancelledOrOfAnUnstoredNode)
{
    const QStringList before = rows();
    {
        MessageRecorder messages;
        messages.answer(MsgAnswer::Cancel);
        select({"A`B`"});
        editor->deleteSelected();
        EXPECT_EQ(messages.texts(),
                  QStringList{"Удалить объект Бета ?\nВместе с ним будут удалены объекты ниже "
                              "него (1), всего объектов: 2."});
        EXPECT_NE(node("A`B`"), nullptr);
    }
    // A node without a path has no row: after the same question it only
    // leaves the tree.
    EquipmentNode* bare = tree.add(node("A`"));
    bare->caption = "Без идентификатора";
    bare->columns = {"  ", ""};
    const int count = tree.count();
    editor->setSelection({bare});
    {
        MessageRecorder messages;
        editor->deleteSelected();
        EXPECT_EQ(messages.texts(), QStringList{"Удалить объект Без идентификатора ?"});
    }
    EXPECT_EQ(tree.count(), count - 1);
    EXPECT_EQ(rows(), before);
}

TEST_P(EquipmentEditorTest, PasteMakesIdentifiersUniqueByAccumulatedDigits)
{
    editor->setMode(EquipmentEditor::Mode::Append);
    select({"A`"});
    ASSERT_TRUE(editor->appendEquip("Занят 0", "B0", "x"));
    select({"A`"});
    ASSERT_TRUE(editor->appendEquip("Занят 01", "B01", "x"));
    editor->setMode(EquipmentEditor::Mode::None);

    select({"A`B`"});
    editor->copySelected();
    select({"A`"});
    MessageRecorder messages;
    EquipmentNode* copy = editor->paste();
    ASSERT_NE(copy, nullptr);
    // The confirmation names both full descriptions and warns that the operation may take minutes.
    EXPECT_EQ(messages.texts(), QStringList{"Добавить узел \nАльфа`Бета`\nв узел \nАльфа`\n ?\n"
                                            "Операция может занять несколько минут"});
    EXPECT_EQ(messages.messages().value(0).caption, "Внимание!");
    // B, B0 and B01 are all taken under A`, so the copy of B tries B, then B0, then B01, adding
    // one digit each time, and settles on B012.
    EXPECT_EQ(path("A`B012`"), "A`B012`|Альфа`Бета`|Бета|b-code");
    EXPECT_EQ(path("A`B012`C`"), "A`B012`C`|Альфа`Бета`Гамма`|Гамма| ");
    EXPECT_EQ(copy->columns.value(0), "B012");
    EXPECT_EQ(copy->childCount(), 1);
    EXPECT_EQ(cachedDescription("A`B012`C`"), "Альфа`Бета`Гамма`");
}

TEST_P(EquipmentEditorTest, PasteRefusals)
{
    const QStringList before = rows();
    const int count = tree.count();
    const struct {
        const char* remembered;
        const char* target;
        MsgAnswer answer;
        QStringList messages;
    } cases[] = {
        {"A`B`", "A`B`", MsgAnswer::Ok, {"Нельзя добавлять узел сам в себя"}},
        {"A`", "A`B`C`", MsgAnswer::Ok, {"Нельзя добавлять узел сам в себя"}},
        {"A`B`", nullptr, MsgAnswer::Ok, {"Не выбран узел, в который вставлять"}},
        {"A`B`", "XA`", MsgAnswer::Cancel, {"Добавить узел \nАльфа`Бета`\nв узел \nИкс`\n ?\nОперация может занять несколько минут"}},
    };
    // Pasting a node into itself or below it, pasting with no target, and pasting after Cancel at
    // the question each return nullptr and store nothing.
    for (const auto& c : cases) {
        select({c.remembered});
        editor->copySelected();
        if (c.target)
            select({c.target});
        else
            editor->setSelection({});
        MessageRecorder messages;
        messages.answer(c.answer);
        EXPECT_EQ(editor->paste(), nullptr);
        EXPECT_EQ(messages.texts(), c.messages);
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(tree.count(), count);
}

TEST_P(EquipmentEditorTest, AnIdentifierTheCheckRejectsStopsThePaste)
{
    // Stored by an older version: a name where the identifier should be.
    add("A`B`Вентиль`", "Вентиль", " ");
    cache()->setObjectName("stale"); // the equipment as the server has it now
    loadEquipmentCache();
    editor->rebuild();
    const QStringList before = rows();
    select({"A`B`"});
    editor->copySelected();
    select({"XA`"});
    MessageRecorder messages;
    EXPECT_EQ(editor->paste(), nullptr);
    // The first message is the paste question; the second refuses the stored Cyrillic identifier,
    // and nothing is written.
    EXPECT_EQ(messages.texts().mid(1),
              QStringList{"Идентификатор может содержать только буквы латинского алфавита и цифры"});
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(node("XA`B`"), nullptr);
}

TEST_P(EquipmentEditorTest, AFailureOrACancelHalfWayThroughAPasteChangesNothing)
{
    // A row the tree does not know about blocks the copy of "C".
    add("XA`B`C`", "Чужой", " ");
    // The copy of C into XA`B` meets this row, so the paste fails at its second item.
    QStringList before = rows();
    const QStringList treeBefore = nodes();
    const int cached = cache()->rowCount();
    select({"A`B`"});
    editor->copySelected();
    select({"XA`"});
    {
        MessageRecorder messages;
        // The paste throws, and the rows, the tree and the cache's row count stay as they were.
        EXPECT_THROW(editor->paste(), std::exception);
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(nodes(), treeBefore);
    EXPECT_EQ(cache()->rowCount(), cached);

    exec("DELETE FROM EQUIPMENT WHERE FULLPATH='XA`B`C`'");
    before = rows();
    MessageRecorder messages;
    int reports = 0;
    // The progress callback gets the item count, 2, and returns false at its first call (1 < 1 is
    // false), which cancels the paste; nothing of the first item stays.
    EXPECT_EQ(editor->paste([&](int, int total) {
                  EXPECT_EQ(total, 2);
                  return ++reports < 1;
              }),
              nullptr);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(nodes(), treeBefore);
}

TEST_P(EquipmentEditorTest, APasteThatFailsAtItsFirstItemLeavesNoNode)
{
    select({"A`B`"});
    editor->copySelected();
    select({"XA`"});
    // Another workstation adds the copy's path after the tree was read.
    add("XA`B`", "Чужой", " ");
    // Here the conflict is on the first item, XA`B` itself.
    const QStringList before = rows();
    const QStringList treeBefore = nodes();
    {
        MessageRecorder messages;
        EXPECT_THROW(editor->paste(), std::exception);
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(nodes(), treeBefore);
    EXPECT_EQ(node("XA`B`"), nullptr);
}

// Items whose identifier repeats a parent's path, an orphan, and what every
// operation does with them: the identifier is the item's own level.
TEST_P(EquipmentEditorTest, EveryItemShowsItsOwnIdentifierAndKeepsItThroughTheOperations)
{
    for (const auto& [p, name] : std::vector<std::pair<QString, QString>>{
             {"T1`", "Т1"},
             {"T1`KT1`", "Ячейка"},
             {"T1`KT1`F`", "Фидер"},
             {"LOST`CHILD`", "Сирота"},
             {"1`", "Один"},
             {"1`1`", "Один-один"},
             {"P`", "Приёмник"}})
        add(p, name, " ");
    cache()->setObjectName("stale");
    loadEquipmentCache();
    editor->rebuild();
    const auto pathsFrom = [&](const QString& prefix) {
        QStringList result;
        for (const QString& row : rows())
            if (row.startsWith(prefix))
                result << row.section('|', 0, 0);
        return result;
    };
    // Each case is an item whose identifier repeats a level of its path, or an orphan: its own
    // identifier, where its copy lands under P`, and its new identifier and path.
    const struct {
        const char* path;
        const char* identifier;
        const char* pasted;
        const char* newIdentifier;
        const char* renamed;
    } cases[] = {
        {"T1`KT1`", "KT1", "P`KT1`", "KT2", "T1`KT2`"},
        {"LOST`CHILD`", "CHILD", "P`CHILD`", "CH2", "LOST`CH2`"},
        {"1`1`", "1", "P`1`", "2", "1`2`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        MessageRecorder messages;
        ASSERT_NE(node(c.path), nullptr);
        EXPECT_EQ(node(c.path)->columns.value(0), c.identifier);

        // The name alone: no path moves.
        const QStringList paths = pathsFrom("");
        // Column 0 is the name; only the DESCRIPTION changes.
        rename(c.path, 0, "Новое имя");
        EXPECT_EQ(pathsFrom(""), paths);
        EXPECT_EQ(path(c.path).section('|', 2, 2), "Новое имя");
        EXPECT_EQ(node(c.path)->columns.value(0), c.identifier);

        select({c.path});
        editor->copySelected();
        select({"P`"});
        EquipmentNode* copy = editor->paste();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->info.FullPath, c.pasted);
        EXPECT_FALSE(path(c.pasted).isEmpty());

        // The identifier: only the item's own level changes.
        const QStringList below = pathsFrom(c.path);
        // Column 1 is the identifier; for 1`1` only the second 1 changes, giving 1`2`, and every
        // row below moves with it.
        rename(c.path, 1, c.newIdentifier);
        EXPECT_TRUE(pathsFrom(c.path).isEmpty());
        EXPECT_EQ(pathsFrom(c.renamed).size(), below.size());
        EXPECT_EQ(node(c.renamed)->columns.value(0), c.newIdentifier);

        // Delete takes the rows with the node.
        select({c.renamed});
        editor->deleteSelected();
        EXPECT_TRUE(pathsFrom(c.renamed).isEmpty());
        EXPECT_EQ(node(c.renamed), nullptr);
    }
    QStringList left = pathsFrom("");
    left.sort();
    // Of the added rows only the parents and the copies under P` remain; each renamed item went
    // together with the rows below it.
    EXPECT_EQ(left, QStringList({"1`", "A`", "A`BX`", "A`B_`", "A`B`", "A`B`C`", "P`",
                                          "P`1`", "P`CHILD`", "P`KT1`", "P`KT1`F`", "T1`", "XA`",
                                          "XA`A`", "XA`A`K`"}));
}

TEST_P(EquipmentEditorTest, AChangeToARowAnotherWorkstationRenamedIsRefused)
{
    // Another writer moves A`B` to A`BB` behind the editor's back.
    exec("UPDATE EQUIPMENT SET FULLPATH='A`BB`' WHERE FULLPATH='A`B`'");
    const QStringList before = rows();
    const QStringList treeBefore = nodes();
    MessageRecorder messages;
    // Both a name change and an identifier change throw, and rows and tree stay as before.
    EXPECT_THROW(rename("A`B`", 0, "Другое имя"), std::exception);
    EXPECT_THROW(rename("A`B`", 1, "B2"), std::exception);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(nodes(), treeBefore);
}

TEST_P(EquipmentEditorTest, RenamingANameRewritesTheDescriptionsBelowAndKeepsThePaths)
{
    MessageRecorder messages;
    rename("A`B`", 0, "Бета новая");
    EXPECT_TRUE(messages.texts().isEmpty());
    // The new name rewrites the descriptions of A`B` and the rows below it; the sibling A`BX` only
    // shares a prefix of the path and keeps its own.
    EXPECT_EQ(path("A`B`"), "A`B`|Альфа`Бета новая`|Бета новая|b-code");
    EXPECT_EQ(path("A`B`C`"), "A`B`C`|Альфа`Бета новая`Гамма`|Гамма| ");
    EXPECT_EQ(path("A`BX`"), "A`BX`|Альфа`Бета икс`|Бета икс| ");
    EXPECT_EQ(node("A`B`C`")->info.FullDescription, "Альфа`Бета новая`Гамма`");
    EXPECT_EQ(cachedDescription("A`B`C`"), "Альфа`Бета новая`Гамма`");
    EXPECT_EQ(editor->mode(), EquipmentEditor::Mode::None);
}

TEST_P(EquipmentEditorTest, ANewIdentifierRewritesOnlyItsOwnLevel)
{
    MessageRecorder messages;
    // "XA" ends with "A": it stays.
    rename("XA`A`", 1, "Z");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.messages()[0].caption, "ВНИМАНИЕ!");
    EXPECT_EQ(messages.texts()[0], QString::fromUtf8(kRenameWarning));
    // These contains checks pin the exact spacing of the warning text, so rewording it breaks the
    // test.
    EXPECT_TRUE(messages.texts()[0].contains("приведетк перестройке") &&
                messages.texts()[0].contains("убедитесь,что") &&
                messages.texts()[0].contains("данных.Перестройка"));
    // XA` and the K below keep their identifiers; only the middle level becomes Z.
    EXPECT_EQ(rows().filter("XA`"),
              QStringList({"XA`|Икс`|Икс| ", "XA`Z`|Икс`Ось`|Ось| ",
                           "XA`Z`K`|Икс`Ось`Клапан`|Клапан| "}));
    EXPECT_EQ(node("XA`Z`K`")->columns.value(0), "K");
}

TEST_P(EquipmentEditorTest, ACancelledOrRefusedIdentifierIsPutBack)
{
    const QStringList before = rows();
    // Cancel at the warning, an identifier a sibling already has, and a Cyrillic letter each put B
    // back in the cell.
    for (const auto& [answer, identifier] : std::vector<std::pair<MsgAnswer, QString>>{
             {MsgAnswer::Cancel, "Z"}, {MsgAnswer::Ok, "BX"}, {MsgAnswer::Ok, "Б"}}) {
        MessageRecorder messages;
        messages.answer(answer);
        rename("A`B`", 1, identifier);
        EXPECT_EQ(node("A`B`")->columns.value(0), "B") << identifier.toStdString();
    }
    EXPECT_EQ(rows(), before);
}

TEST_P(EquipmentEditorTest, ANodeWithoutIdentifierIsNeverStoredByARename)
{
    EquipmentNode* bare = tree.add(node("A`"));
    bare->caption = "Черновик";
    bare->columns = {"", ""};
    const QStringList before = rows();
    editor->setSelection({bare});
    editor->focusNode(bare);
    editor->cellTextChanged();
    editor->setCell(bare, 1, "DRAFT");
    // Moving the focus away is where an edit would be stored; a node without an identifier stays a
    // draft, and only its cell holds DRAFT.
    editor->focusNode(node("A`"));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(bare->columns.value(0), "DRAFT");
}

TEST_P(EquipmentEditorTest, AFailureHalfWayThroughARenameChangesNothing)
{
    // The rewrite of "K" below the renamed node meets a row already there.
    add("XA`Z`K`", "Чужой", " ");
    const QStringList before = rows();
    const QStringList treeBefore = nodes();
    MessageRecorder messages;
    // The rename throws, and the rows, the tree and the cached description stay as they were.
    EXPECT_THROW(rename("XA`A`", 1, "Z"), std::exception);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(nodes(), treeBefore);
    EXPECT_EQ(cachedDescription("XA`A`"), "Икс`Ось`");
}

TEST_P(EquipmentEditorTest, UpdateNamesWritesTheTreesDescriptions)
{
    // updateNames writes each node's description from the tree over whatever the rows hold.
    exec("UPDATE EQUIPMENT SET FULLDESCRIPTION='устарело' WHERE FULLPATH IN ('A`B`', 'XA`A`K`')");
    editor->updateNames();
    EXPECT_EQ(path("A`B`"), "A`B`|Альфа`Бета`|Бета|b-code");
    EXPECT_EQ(path("XA`A`K`"), "XA`A`K`|Икс`Ось`Клапан`|Клапан| ");
}

TEST_P(EquipmentEditorTest, TheRememberedNodeIsForgottenWithItsNodeOrTheTree)
{
    MessageRecorder messages;
    select({"A`B`C`"});
    editor->copySelected();
    select({"A`B`"});
    // Deleting A`B` takes the remembered A`B`C` with it, and the editor forgets it.
    editor->deleteSelected();
    EXPECT_EQ(editor->remembered(), nullptr);
    select({"XA`"});
    editor->copySelected();
    // Rebuilding the tree also forgets what was remembered.
    editor->rebuild();
    EXPECT_EQ(editor->remembered(), nullptr);
    // Copy without a selection keeps what was remembered.
    select({"A`"});
    editor->copySelected();
    editor->setSelection({});
    editor->copySelected();
    EXPECT_EQ(editor->remembered(), node("A`"));
}

INSTANTIATE_BACKENDS(EquipmentEditorTest);
