// logdeskctl's equipment and reference commands run the editor's own code.

#include "CtlRunner.h"
#include "DataModuleFixture.h"

#include <gtest/gtest.h>

class EquipmentCommands : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        addEquipment("PS`", "Подстанция", " ");
        addEquipment("PS`T1`", "Трансформатор", "T-1");
        addEquipment("PS`T1`F`", "Вентилятор", " ");
        addEquipment("KS`", "Котельная", " ");
        addEquipment("KS`T1`", "Занято", " ");
        exec(database::ReferenceTableStatement("STATES"));
        exec("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('Состояния', 'STATES')");
        exec("INSERT INTO STATES (aCode, aValue) VALUES (1, 'Открыта')");
        exec("INSERT INTO CORETABLE (RECID, FULLPATH, OBJECT) VALUES (1, 'OPER`', 'PS`T1`F`'), "
             "(2, 'OPER`', 'KS`'), (3, 'OPER`', NULL)");
    }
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
    EXPECT_EQ(copy.out, "copied PS`T1` to KS`T10` (2 items)\n");
    EXPECT_TRUE(paths().contains("KS`T10`F`"));

    CtlResult rename = ctl({"eq-rename", "PS`T1`", "T2", "Трансформатор 2"});
    EXPECT_EQ(rename.exitCode, 0) << rename.err.toStdString();
    EXPECT_EQ(rename.out, "renamed PS`T1` to PS`T2` (2 items)\n");
    EXPECT_EQ(paths(),
              QStringList({"KS`", "KS`T10`", "KS`T10`F`", "KS`T1`", "PS`", "PS`T2`", "PS`T2`F`"}));
    EXPECT_EQ(scalar("SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH='PS`T2`F`'")
                  .toString()
                  .trimmed(),
              "Подстанция`Трансформатор 2`Вентилятор`");

    // The record keeps the old path, which is now an orphan.
    CtlResult orphans = ctl({"eq-orphans"});
    EXPECT_EQ(orphans.exitCode, 0);
    EXPECT_EQ(orphans.out, "1\tOPER`\tPS`T1`F`\n");

    // A refused identifier changes nothing and fails.
    const QStringList before = paths();
    CtlResult refused = ctl({"eq-rename", "PS`T2`", "T.2", "Имя"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(
        "Идентификатор может содержать только буквы латинского алфавита и цифры"));
    EXPECT_EQ(ctl({"eq-copy", "PS`", "PS`T2`"}).exitCode, 1);
    EXPECT_EQ(ctl({"eq-copy", "NOPE`", "PS`"}).exitCode, 2);
    EXPECT_EQ(paths(), before);
}

TEST_P(EquipmentCommands, ReferenceRows)
{
    Ctl ctl(*db);
    EXPECT_EQ(ctl({"ref-set", "STATES", "2", "О'Нил: в работе"}).exitCode, 0);
    EXPECT_EQ(ctl({"ref-set", "STATES", "1", "Открыта вновь"}).exitCode, 0);
    EXPECT_EQ(ctl({"ref-set", "STATES", "3", "Лишняя"}).exitCode, 0);
    EXPECT_EQ(ctl({"ref-rows", "STATES"}).out, "1\tОткрыта вновь\n2\tО'Нил: в работе\n3\tЛишняя\n");

    // The window's question: declined without --yes.
    const CtlResult asked = ctl({"ref-remove", "STATES", "3"});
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
    exec("UPDATE CORETABLE SET STATE=2");
    const CtlResult used = ctl({"ref-remove", "STATES", "2", "--yes"});
    EXPECT_EQ(used.exitCode, 2);
    EXPECT_TRUE(used.err.contains(
        "Код 2 справочника STATES используется в 3 записях журналов: удалить его нельзя."));
    EXPECT_EQ(ctl({"ref-set", "STATES", "x", "y"}).exitCode, 2);
    EXPECT_EQ(ctl({"ref-rows", "STATES"}).out, "1\tОткрыта вновь\n2\tО'Нил: в работе\n");
}

INSTANTIATE_BACKENDS(EquipmentCommands);
