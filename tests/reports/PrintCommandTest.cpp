// The print command: which templates it offers, what it builds over the
// records and their history, and how a faulty template reaches the user.

#include "DataModuleFixture.h"
#include "MessageRecorder.h"
#include "ReportTemplates.h"
#include "ReportWindows.h"
#include "TDBStream.h"

#include <gtest/gtest.h>

using namespace reports;

namespace
{

QByteArray sheet(const QString& title)
{
    return ("report " + title +
            "\nband master 10\n  text 0 0 100 10\n  | [ReportDataSet.\"COMMENT\"]\nend\n"
            "band detail 5\n  text 0 0 100 5\n  | [HistoryDateSet.\"FIO\"] [HistoryDateSet.\"KindExplain\"]\nend\n")
        .toUtf8();
}

QStringList texts(const ReportDocument& d)
{
    QStringList result;
    for (const ReportPage& p : d.pages)
        for (const DrawnItem& i : p.items)
            result << i.text;
    return result;
}

} // namespace

class PrintCommand : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        addJournal("A`", "Участок", "EXT_A");
        exec("INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION, EXTTABLE) VALUES "
             "('A`B`', 'Смена', 'Участок`Смена`', 'EXT_A')");
        exec("INSERT INTO PERSONS (UID, FIO) VALUES (7, 'Петров П.П.')");
        createRecord("A`B`", {{"COMMENT", "Первая"}});
        createRecord("A`B`", {{"COMMENT", "Вторая"}});
        openJournal("A`");
    }
    std::optional<ReportDocument> print(const QString& journal, QStringList* offered = nullptr,
                                        const QString& answer = {})
    {
        return RunPrintCommand(*dm, journal, [&](const QStringList& names) {
            if (offered)
                *offered = names;
            return answer;
        });
    }
};

TEST_P(PrintCommand, OneTemplatePrintsAtOnceSeveralAreOfferedOwnOnesFirst)
{
    StoreTemplate(*dm, "A`", "Общий", sheet("Общий"));
    QStringList offered;
    auto one = print("A`B`", &offered);
    ASSERT_TRUE(one.has_value());
    EXPECT_TRUE(offered.isEmpty()); // no list for a single template
    EXPECT_EQ(one->layout->name, "Общий");
    EXPECT_EQ(texts(*one), QStringList({"Первая", "Петров П.П. Создана", "Вторая",
                                        "Петров П.П. Создана"}));
    EXPECT_EQ(one->rows.size(), 2u);

    StoreTemplate(*dm, "A`", "Второй", sheet("Второй"));
    auto picked = print("A`B`", &offered, "Второй");
    offered.sort();
    EXPECT_EQ(offered, QStringList({"Второй", "Общий"}));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->layout->name, "Второй");

    // The list closed without a pick: nothing, and nothing said.
    MessageRecorder messages;
    EXPECT_FALSE(print("A`B`", &offered, {}).has_value());
    EXPECT_TRUE(messages.texts().isEmpty());

    // The journal's own template hides the parent's.
    StoreTemplate(*dm, "A`B`", "Свой", sheet("Свой"));
    offered.clear();
    EXPECT_EQ(print("A`B`", &offered)->layout->name, "Свой");
    EXPECT_TRUE(offered.isEmpty());
    // Records of the sub-journal under the selected parent: the parent's templates.
    EXPECT_EQ(print("A`", &offered, "Общий")->layout->name, "Общий");
}

TEST_P(PrintCommand, TheTemplatesOrderGoesBeforeTheSelections)
{
    QByteArray ordered = sheet("По алфавиту");
    ordered.replace("\nband master", "\norder ReportDataSet.\"COMMENT\"\nband master");
    StoreTemplate(*dm, "A`", "По алфавиту", ordered);
    const auto document = print("A`B`");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->rows, std::vector<QVariantList>({{"Вторая"}, {"Первая"}}));
    EXPECT_EQ(dm->GRQuery->recNo(), 0); // the cursor where it was
}

TEST_P(PrintCommand, NoTemplateOrAFaultyOneReachesTheUser)
{
    {
        MessageRecorder messages;
        EXPECT_FALSE(print("A`B`").has_value());
        EXPECT_EQ(messages.texts(), QStringList{"Не найдены формы отчётов для этой записи"});
        EXPECT_EQ(messages.messages()[0].caption, "Ошибка");
    }
    // Stored behind the checks' back.
    database::TDBStream stream(*dm);
    stream.bytes() = "band master 10\n  text 0 0 1 1 colour red\nend\n";
    stream.SaveToDB("A`", "Сломанный", database::ReportTemplate);
    MessageRecorder messages;
    PrintRecords(*dm, "A`B`", nullptr, [](TfrmPreview&) { ADD_FAILURE() << "a preview"; });
    EXPECT_EQ(messages.texts(),
              QStringList{"Шаблон отчёта, строка 2, столбец 16: неизвестный параметр «colour»"});
    // A field the records do not have.
    StoreTemplate(*dm, "A`", "Сломанный",
                  "band master 10\n  text 0 0 1 1\n  | [ReportDataSet.\"NOSUCH\"]\nend\n");
    EXPECT_THROW(print("A`B`"), platform::Error);
    // The cursor and the history are where they were.
    EXPECT_EQ(dm->GRQuery->recNo(), 0);
}

TEST_P(PrintCommand, ThePreviewShowsFindsAndExports)
{
    StoreTemplate(*dm, "A`", "Общий", sheet("Общий"));
    MessageRecorder messages;
    int shown = 0;
    PrintRecords(*dm, "A`B`", nullptr, [&](TfrmPreview& preview) {
        ++shown;
        EXPECT_EQ(preview.windowTitle(), "Отчет — Общий");
        EXPECT_TRUE(preview.findNext("вторая"));
        EXPECT_EQ(preview.hit(), std::make_pair(1, 0)); // the second record's own page
        EXPECT_FALSE(preview.findNext("нет такого"));
        QTemporaryDir dir;
        preview.exportTo(dir.filePath("r.csv"));
        QFile csv(dir.filePath("r.csv"));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        // UTF-8 with its byte order mark, so that a spreadsheet reads it right.
        EXPECT_EQ(csv.readAll(), QByteArray("\xEF\xBB\xBF") +
                                     QString("COMMENT\r\nПервая\r\nВторая\r\n").toUtf8());
    });
    EXPECT_EQ(shown, 1);
}

INSTANTIATE_BACKENDS(PrintCommand);
