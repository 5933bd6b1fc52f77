// The demo site's templates printed by logdeskctl as a scheduled job would:
// the PDF's pages and texts (pdfinfo, pdftotext), its pictures (pdftoppm),
// and the spreadsheet's typed cells read back from the workbook.

#include "CtlRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The result of one process run; exitCode stays -1, with out and err empty, when run gives up.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program with the current environment, USERPROFILE set to profile when one is given
// and Qt's offscreen platform, then waits up to 120 seconds; a process that does not finish or
// does not start yields the default Outcome.
Outcome run(const QString& program, const QStringList& args, const QString& profile = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!profile.isEmpty())
        env.insert("USERPROFILE", profile);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class DemoReports : public testing::Test
{
protected:
    // One temporary directory and one demo database serve the whole suite; demo-db builds the
    // database before the first test.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_EQ(ctl({"demo-db"}).exitCode, 0);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // Runs logdeskctl against the suite's database as user 1, an operator, with USERPROFILE in the
    // temporary directory.
    static Outcome ctl(const QStringList& args)
    {
        return run(Ctl::path(),
                   args + QStringList{"--bde", "--database", dir->filePath("demo.db"), "--user",
                                      "1", "--password", "demo"},
                   dir->path());
    }
    // As the demo site's administrator (user 3).
    static Outcome admin(const QStringList& args)
    {
        return run(Ctl::path(),
                   args + QStringList{"--bde", "--database", dir->filePath("demo.db"), "--user",
                                      "3", "--password", "admin"},
                   dir->path());
    }
    static QString file(const QString& name) { return dir->filePath(name); }
    static QTemporaryDir* dir;
};

QTemporaryDir* DemoReports::dir = nullptr;

} // namespace

// Each template prints its journal's records, and the PDF's page count, texts and first page are
// checked.
TEST_F(DemoReports, EachTemplatePrintsItsRecordsIntoAPdf)
{
    const struct {
        const char* journal;
        const char* name;
        const char* file;
        QStringList texts;
    } cases[] = {
        {"OPER`",
         "Лист записи",
         "sheet.pdf",
         {"журнала «Ночная смена»", "История и подписи", "Страница 1 из", "Создана"}},
        {"OPER`",
         "Сводка смены",
         "summary.pdf",
         {"Сводка смены: Оперативный журнал / Ночная смена /", "Записей в группе:", "Смену сдал:"}},
        {"DEFECT`MECH`",
         "Дефекты механики",
         "defects.pdf",
         {"Дефекты: Журнал дефектов / Механическое оборудование", "Приоритет"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome printed = ctl({"print", c.journal, c.name, "--out", file(c.file)});
        ASSERT_EQ(printed.exitCode, 0);
        // logdeskctl reports "printed N records on M pages", and M is compared with the count
        // pdfinfo gives.
        const QRegularExpression summary("printed (\\d+) records on (\\d+) pages");
        const auto m = summary.match(printed.out);
        ASSERT_TRUE(m.hasMatch()) << printed.out.toStdString();
        const Outcome info = run("pdfinfo", {file(c.file)});
        // The newline after the number stops "Pages: 1" from matching a 12-page file.
        EXPECT_TRUE(info.out.contains(QRegularExpression("Pages:\\s+" + m.captured(2) + "\\n")))
            << info.out.toStdString();
        // -layout keeps each line's text together, and "-" sends the text to standard output.
        const QString text = run("pdftotext", {"-layout", file(c.file), "-"}).out;
        for (const QString& t : c.texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString();
        // Renders only the first page, at 40 dpi, into files named after the PDF with a "-page"
        // suffix; at least one PNG must appear.
        EXPECT_EQ(run("pdftoppm", {"-r", "40", "-png", "-f", "1", "-l", "1", file(c.file),
                                   file(QString(c.file) + "-page")})
                      .exitCode,
                  0);
        EXPECT_FALSE(QDir(dir->path()).entryList({QString(c.file) + "-page*.png"}).isEmpty());
    }
}

// The documentation's examples print the demo site's records: one report
// per record gives a page or more for each record, a list fewer pages.
TEST_F(DemoReports, TheDocumentedExamplesPrint)
{
    // LOGDESK_SOURCE_DIR comes from the build, so the test reads the documentation in the source
    // tree.
    QFile doc(QStringLiteral(LOGDESK_SOURCE_DIR) + "/docs/report-templates.md");
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    // The match is non-greedy and lets . match newlines, so each block ends at its own closing
    // fence.
    const QRegularExpression block("```logdesk-report\\n(.*?)```",
                                   QRegularExpression::DotMatchesEverythingOption);
    int n = 0;
    for (auto it = block.globalMatch(QString::fromUtf8(doc.readAll())); it.hasNext();) {
        const QString example = it.next().captured(1);
        SCOPED_TRACE(example.section(u'\n', 0, 1).toStdString());
        const QString name = QString("Пример %1").arg(++n);
        QFile templateFile(file(name + ".ldt"));
        ASSERT_TRUE(templateFile.open(QIODevice::WriteOnly));
        templateFile.write(example.toUtf8());
        templateFile.close();
        // Each example is imported as the administrator under "Пример n", printed as user 1 and
        // deleted again at the end of the loop.
        ASSERT_EQ(admin({"template-import", "OPER`NIGHT`", name, file(name + ".ldt")}).exitCode, 0);
        const Outcome printed = ctl({"print", "OPER`NIGHT`", name, "--out", file(name + ".pdf")});
        ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
        const auto m = QRegularExpression("printed (\\d+) records on (\\d+) pages").match(printed.out);
        ASSERT_TRUE(m.hasMatch()) << printed.out.toStdString();
        const int records = m.captured(1).toInt(), pages = m.captured(2).toInt();
        EXPECT_GT(records, 1);
        // A list gives fewer pages than records; any other mode gives at least one page per
        // record, e.g. 5 records on 5 or more pages.
        if (example.contains("\nmode list"))
            EXPECT_LT(pages, records);
        else
            EXPECT_GE(pages, records);
        EXPECT_EQ(admin({"template-delete", "OPER`NIGHT`", name, "--yes"}).exitCode, 0);
    }
    // The documentation holds exactly three such blocks.
    EXPECT_EQ(n, 3);
    // The operators do not configure the demo site.
    const Outcome refused = ctl({"template-delete", "OPER`", "Лист записи", "--yes"});
    // User 1 may print but not delete: the exit code is 1 and the refusal goes to standard error.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.startsWith("Настраивать сайт")) << refused.err.toStdString();
}

// A journal whose branch has no template says so, as the print command does.
TEST_F(DemoReports, AJournalWithoutTemplatesSaysSo)
{
    const Outcome printed = ctl({"print", "DEFECT`EL`", "Сводка", "--out", file("none.pdf")});
    EXPECT_EQ(printed.exitCode, 1);
    EXPECT_EQ(printed.err, "Не найдены формы отчётов для этой записи\n");
}

TEST_F(DemoReports, TheSpreadsheetHoldsTypedNumbersAndDates)
{
    // Under a workstation locale with a decimal comma, numbers keep the dot
    // the format demands.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    const int printed =
        ctl({"print", "OPER`", "Сводка смены", "--out", file("summary.xlsx")}).exitCode;
    qunsetenv("LC_ALL");
    ASSERT_EQ(printed, 0);
    const QString sheet =
        run("unzip", {"-p", file("summary.xlsx"), "xl/worksheets/sheet1.xml"}).out;
    // No <v> value may contain a comma.
    EXPECT_FALSE(QRegularExpression("<v>[^<]*,[^<]*</v>").match(sheet).hasMatch());
    // The header row: the page header's texts, as strings (written inline).
    EXPECT_TRUE(sheet.contains("<c r=\"A1\" t=\"inlineStr\"><is><t>Время</t></is></c>"));
    EXPECT_TRUE(sheet.contains("<t>МВт</t>"));
    // Row 2: a date (a number with the date format), the record number and
    // the load as numbers, the texts as strings.
    const QRegularExpression date("<c r=\"A2\" s=\"\\d+\"><v>4\\d{4}\\.\\d+</v></c>");
    const QRegularExpression number("<c r=\"B2\"><v>\\d+</v></c>");
    const QRegularExpression text("<c r=\"C2\" t=\"inlineStr\"><is><t>[^<]+</t></is></c>");
    EXPECT_TRUE(date.match(sheet).hasMatch()) << sheet.left(600).toStdString();
    EXPECT_TRUE(number.match(sheet).hasMatch());
    EXPECT_TRUE(text.match(sheet).hasMatch());
}
