// logdeskctl's equipment and reference commands run the editor's own code.

#include "CtlRunner.h"
#include "DataModuleFixture.h"

#include <gtest/gtest.h>

// Fixture with two small trees, PS` with T1 and an F below it, and KS` whose T1 is already taken,
// plus a STATES reference and three journal records that point at equipment paths.
class EquipmentCommands : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // A single blank is the code of items that have none.
        addEquipment("PS`", "Подстанция", " ");
        addEquipment("PS`T1`", "Трансформатор", "T-1");
        addEquipment("PS`T1`F`", "Вентилятор", " ");
        addEquipment("KS`", "Котельная", " ");
        addEquipment("KS`T1`", "Занято", " ");
        exec(database::ReferenceTableStatement("STATES"));
        exec("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('Состояния', 'STATES')");
        exec("INSERT INTO STATES (aCode, aValue) VALUES (1, 'Открыта')");
        // Record 1 points below PS`T1`, record 2 at KS` and record 3 at no object; only record 1
        // can become an orphan when PS`T1` is renamed.
        exec("INSERT INTO CORETABLE (RECID, FULLPATH, OBJECT) VALUES (1, 'OPER`', 'PS`T1`F`'), "
             "(2, 'OPER`', 'KS`'), (3, 'OPER`', NULL)");
    }
    // Paths are trimmed so the lists compare without any padding the column returns.
    QStringList paths()
    {
        QStringList result;
        QSqlQuery q = server->execute("SELECT FULLPATH FROM EQUIPMENT ORDER BY FULLPATH");
        while (q.next())
            result << q.value(0).toString().trimmed();
        return result;
    }
};

TEST_P(EquipmentCommands, CopyRenameAndTheOrphanedRecords)
{
    Ctl ctl(*db);
    CtlResult copy = ctl({"eq-copy", "PS`T1`", "KS`"});
    EXPECT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    // KS`T1` is taken, so the copy gets T10; the 2 items are T1 and the F below it.
    EXPECT_EQ(copy.out, "copied PS`T1` to KS`T10` (2 items)\n");
    EXPECT_TRUE(paths().contains("KS`T10`F`"));

    CtlResult rename = ctl({"eq-rename", "PS`T1`", "T2", "Трансформатор 2"});
    EXPECT_EQ(rename.exitCode, 0) << rename.err.toStdString();
    EXPECT_EQ(rename.out, "renamed PS`T1` to PS`T2` (2 items)\n");
    // KS`T10` sorts before KS`T1` because after the shared KS`T1 the character 0 (0x30) comes
    // before the backtick (0x60).
    EXPECT_EQ(paths(),
              QStringList({"KS`", "KS`T10`", "KS`T10`F`", "KS`T1`", "PS`", "PS`T2`", "PS`T2`F`"}));
    // Renaming the middle level rewrites the description of the item below it as well.
    EXPECT_EQ(scalar("SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH='PS`T2`F`'")
                  .toString()
                  .trimmed(),
              "Подстанция`Трансформатор 2`Вентилятор`");

    // The record keeps the old path, which is now an orphan.
    CtlResult orphans = ctl({"eq-orphans"});
    EXPECT_EQ(orphans.exitCode, 0);
    // Only record 1 is listed, as record, journal path and object separated by tabs; record 3 has
    // no object and record 2's KS` still exists.
    EXPECT_EQ(orphans.out, "1\tOPER`\tPS`T1`F`\n");

    // A refused identifier changes nothing and fails.
    const QStringList before = paths();
    // A dot in the identifier is refused with exit code 1, the same code as copying an item into a
    // place below itself.
    CtlResult refused = ctl({"eq-rename", "PS`T2`", "T.2", "Имя"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(
        "Идентификатор может содержать только буквы латинского алфавита и цифры"));
    EXPECT_EQ(ctl({"eq-copy", "PS`", "PS`T2`"}).exitCode, 1);
    // A source path that does not exist gives exit code 2.
    EXPECT_EQ(ctl({"eq-copy", "NOPE`", "PS`"}).exitCode, 2);
    EXPECT_EQ(paths(), before);
}

TEST_P(EquipmentCommands, TreeAndRenameWorkFromTheServersRows)
{
    Ctl ctl(*db);
    addEquipment("PS`KT1`", "Ячейка", " ");
    addEquipment("LOST`CHILD`", "Сирота", "S");
    // Each line is path, own identifier, name and code; LOST`CHILD` has no parent row and is still
    // listed, last.
    CtlResult tree = ctl({"eq-tree"});
    EXPECT_EQ(tree.exitCode, 0) << tree.err.toStdString();
    EXPECT_EQ(tree.out, "KS`\tKS\tКотельная\t \n"
                        "KS`T1`\tT1\tЗанято\t \n"
                        "PS`\tPS\tПодстанция\t \n"
                        "PS`T1`\tT1\tТрансформатор\tT-1\n"
                        "PS`T1`F`\tF\tВентилятор\t \n"
                        "PS`KT1`\tKT1\tЯчейка\t \n"
                        "LOST`CHILD`\tCHILD\tСирота\tS\n");

    // "=": the name alone; no path changes.
    const QStringList before = paths();
    // The identifier = keeps every path and changes only the name, which the description of the
    // item below then carries.
    CtlResult name = ctl({"eq-rename", "PS`T1`", "=", "Трансформатор 1"});
    EXPECT_EQ(name.exitCode, 0) << name.err.toStdString();
    EXPECT_EQ(paths(), before);
    EXPECT_EQ(scalar("SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH='PS`T1`F`'")
                  .toString()
                  .trimmed(),
              "Подстанция`Трансформатор 1`Вентилятор`");
    EXPECT_EQ(ctl({"eq-rename", "LOST`CHILD`", "CH2", "Сирота"}).exitCode, 0);
    EXPECT_TRUE(paths().contains("LOST`CH2`"));

    // Another writer renames: the command acts on the server's rows.
    exec("UPDATE EQUIPMENT SET FULLPATH='PS`KT2`' WHERE FULLPATH='PS`KT1`'");
    const QStringList renamed = paths();
    // The command looks the path up on the server, so the old path fails with exit code 2 and the
    // rows stay as the other writer left them.
    CtlResult stale = ctl({"eq-rename", "PS`KT1`", "KT9", "Ячейка"});
    EXPECT_EQ(stale.exitCode, 2);
    EXPECT_TRUE(stale.err.contains("Нет «PS`KT1`» в EQUIPMENT")) << stale.err.toStdString();
    EXPECT_EQ(paths(), renamed);
    EXPECT_EQ(ctl({"eq-rename", "PS`KT2`", "KT9", "Ячейка"}).exitCode, 0);
    EXPECT_TRUE(paths().contains("PS`KT9`"));
}

TEST_P(EquipmentCommands, DeleteTakesOneWholeExistingPathWhenConfirmed)
{
    Ctl ctl(*db);
    addEquipment("PS110`", "Подстанция 110", " ");
    addEquipment("PS110`T1`", "Трансформатор", " ");
    const QStringList before = paths();
    // PS and PS`T are only prefixes of stored paths and NOPE` is absent; each is refused even with
    // --yes.
    for (const char* path : {"PS", "PS`T", "NOPE`"}) {
        const CtlResult refused = ctl({"eq-delete", path, "--yes"});
        EXPECT_EQ(refused.exitCode, 2) << path;
        EXPECT_TRUE(refused.err.contains("Ничего не удалено")) << refused.err.toStdString();
    }
    const CtlResult asked = ctl({"eq-delete", "PS`"});
    EXPECT_EQ(asked.exitCode, 1);
    // The count 3 covers PS`, PS`T1` and PS`T1`F`; PS110` shares the letters but not the path PS`
    // with its backtick, so it is not counted.
    EXPECT_TRUE(asked.err.contains("всего объектов 3")) << asked.err.toStdString();
    EXPECT_EQ(paths(), before);

    const CtlResult deleted = ctl({"eq-delete", "PS`", "--yes"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    EXPECT_EQ(deleted.out, "deleted equipment PS` with the items below it: 3 items\n");
    EXPECT_EQ(paths(), QStringList({"KS`", "KS`T1`", "PS110`", "PS110`T1`"}));
}

TEST_P(EquipmentCommands, AddAndUpdateFollowTheIdentifierRules)
{
    Ctl ctl(*db);
    const QStringList before = paths();
    // Refused in turn: a blank, %, ;, a double quote, a Cyrillic Т, an empty level, a missing
    // closing backtick, an existing path, a 150-letter identifier and a parent that does not
    // exist.
    for (const QString& path :
         {QString("PS`T 2`"), QString("PS`T%`"), QString("PS`T;`"), QString("PS`T\"`"),
          QString("PS`Т2`"), QString("PS``"), QString("PS`T2"), QString("PS`T1`"),
          QString("PS`") + QString(150, u'X') + "`", QString("NOPE`X`")}) {
        const CtlResult refused = ctl({"eq-add", path, "Узел"});
        EXPECT_EQ(refused.exitCode, 2) << path.toStdString();
        // The missing parent is reported by its name rather than with the general refusal.
        EXPECT_TRUE(refused.err.contains("Ничего не изменено") || refused.err.contains("NOPE"))
            << refused.err.toStdString();
    }
    EXPECT_EQ(ctl({"eq-add", "PS`T2`", ""}).exitCode, 2);
    // An empty name and one of 51 letters are refused as well.
    EXPECT_EQ(ctl({"eq-add", "PS`T2`", QString(51, u'Я')}).exitCode, 2);
    EXPECT_EQ(paths(), before);
    EXPECT_EQ(ctl({"eq-add", "PS`T2`", "Узел", "C-2"}).exitCode, 0);

    // A new path for an item takes every item below it along.
    const CtlResult moved = ctl({"eq-update", "PS`T1`", "KS`T5`", "Трансформатор 5"});
    EXPECT_EQ(moved.exitCode, 0) << moved.err.toStdString();
    // Moving T1 under KS` takes F along, and the descriptions are rebuilt from the new parent's
    // name while the code T-1 stays.
    EXPECT_EQ(moved.out, "updated equipment PS`T1` to KS`T5` (2 items)\n");
    EXPECT_EQ(paths(), QStringList({"KS`", "KS`T1`", "KS`T5`", "KS`T5`F`", "PS`", "PS`T2`"}));
    EXPECT_EQ(scalar("SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH='KS`T5`F`'")
                  .toString()
                  .trimmed(),
              "Котельная`Трансформатор 5`Вентилятор`");
    EXPECT_EQ(scalar("SELECT CODE FROM EQUIPMENT WHERE FULLPATH='KS`T5`'").toString(), "T-1");
    // Refused targets: an existing path, a place below the item itself, and an identifier with a
    // Cyrillic letter.
    for (const char* target : {"KS`T1`", "KS`T5`F`X`", "KS`Т6`"})
        EXPECT_EQ(ctl({"eq-update", "KS`T5`", target, "Имя"}).exitCode, 2) << target;
    // PS`T1` no longer exists after the move.
    EXPECT_EQ(ctl({"eq-update", "PS`T1`", "PS`T3`", "Имя"}).exitCode, 2);
}

TEST_P(EquipmentCommands, ReferenceRows)
{
    Ctl ctl(*db);
    // ref-set adds a missing code and replaces the value of an existing one; the apostrophe and
    // colon are stored as typed.
    EXPECT_EQ(ctl({"ref-set", "STATES", "2", "О'Нил: в работе"}).exitCode, 0);
    EXPECT_EQ(ctl({"ref-set", "STATES", "1", "Открыта вновь"}).exitCode, 0);
    EXPECT_EQ(ctl({"ref-set", "STATES", "3", "Лишняя"}).exitCode, 0);
    EXPECT_EQ(ctl({"ref-rows", "STATES"}).out, "1\tОткрыта вновь\n2\tО'Нил: в работе\n3\tЛишняя\n");

    // The window's question: declined without --yes.
    const CtlResult asked = ctl({"ref-remove", "STATES", "3"});
    // Without --yes the command prints the confirmation the window would show and exits 1 without
    // removing anything.
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_TRUE(asked.err.contains("Удаление: Удалить из справочника STATES строку с кодом 3 "
                                   "(«Лишняя»)?"));
    EXPECT_EQ(ctl({"ref-remove", "STATES", "3", "--yes"}).exitCode, 0);
    const CtlResult missing = ctl({"ref-remove", "STATES", "3", "--yes"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("В справочнике STATES нет строки с кодом 3"));

    // A code that records use stays.
    exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, REFNAME) VALUES ('OPER`', 'STATE', "
         "'STATES (Состояния)')");
    // CONFORMS ties the STATE field of OPER` journal records to this reference, and every record
    // now uses code 2, so its removal is refused with the count of records.
    exec("UPDATE CORETABLE SET STATE=2");
    const CtlResult used = ctl({"ref-remove", "STATES", "2", "--yes"});
    EXPECT_EQ(used.exitCode, 2);
    EXPECT_TRUE(used.err.contains(
        "Код 2 справочника STATES используется в 3 записях журналов: удалить его нельзя."));
    // A code that is not a number is refused with exit code 2.
    EXPECT_EQ(ctl({"ref-set", "STATES", "x", "y"}).exitCode, 2);
    EXPECT_EQ(ctl({"ref-rows", "STATES"}).out, "1\tОткрыта вновь\n2\tО'Нил: в работе\n");
}

INSTANTIATE_BACKENDS(EquipmentCommands);
