// Templates in the database: the print command's lookup up the branch, and
// logdeskctl storing, listing and exporting them; the documented example.

#include "CtlRunner.h"
#include "DataModuleFixture.h"
#include "ReportEngine.h"
#include "ReportTemplate.h"
#include "ReportTemplates.h"
#include "TDBStream.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;

namespace
{

// One master band with one text item printing the COMMENT field; every store in these tests uses
// it, and the load and export checks compare bytes against it exactly.
const QByteArray kTemplate =
    "report Лист\nband master 10\n  text 0 0 100 10\n  | [ReportDataSet.\"COMMENT\"]\nend\n";

} // namespace

class TemplateStorage : public DataModuleTest
{
protected:
    // Only path and name vary between stored templates; the text is always the valid kTemplate.
    void store(const QString& path, const QString& name)
    {
        StoreTemplate(*dm, path, name, kTemplate);
    }
};

TEST_P(TemplateStorage, TheSelectedJournalsOwnElseTheNearestAncestors)
{
    // Two templates on the ancestor "A`" and one on "A`B`C`" itself, so a lookup from "A`B`" must
    // climb one level while "A`B`C`" finds its own and ignores the ancestor's.
    store("A`", "Общий 1");
    store("A`", "Общий 2");
    store("A`B`C`", "Свой");
    EXPECT_EQ(TemplatesForJournal(*dm, "A`B`C`").names, QStringList{"Свой"});
    // "A`B`" holds none of its own; the nearest ancestor holding any is "A`", and the choice
    // reports that path with all its names.
    const TemplateChoice parents = TemplatesForJournal(*dm, "A`B`");
    EXPECT_EQ(parents.path, "A`");
    // The names are sorted first because their order is not part of what is checked.
    QStringList names = parents.names;
    names.sort();
    EXPECT_EQ(names, QStringList({"Общий 1", "Общий 2"}));
    // "Z`" has no template on itself or any ancestor, so the choice comes back with an empty path.
    EXPECT_TRUE(TemplatesForJournal(*dm, "Z`").path.isEmpty());
    EXPECT_EQ(LoadTemplate(*dm, "A`B`C`", "Свой"), kTemplate);

    // A template that does not parse, or an empty one, never replaces a good one.
    EXPECT_THROW(StoreTemplate(*dm, "A`B`C`", "Свой", "band x 1\nend\n"), TemplateError);
    // A blank text raises platform::Error rather than the TemplateError of the unparsable one;
    // after both, the stored bytes are still kTemplate.
    EXPECT_THROW(StoreTemplate(*dm, "A`B`C`", "Свой", "  \n"), platform::Error);
    EXPECT_EQ(LoadTemplate(*dm, "A`B`C`", "Свой"), kTemplate);
    // A name not stored on that path throws instead of yielding empty text.
    EXPECT_THROW(LoadTemplate(*dm, "A`B`C`", "Чужой"), platform::Error);
}

TEST_P(TemplateStorage, LogdeskctlStoresListsExportsAndRemoves)
{
    QTemporaryDir dir;
    // The good file holds kTemplate; the bad one puts an unknown parameter on its second line.
    const QString good = dir.filePath("good.ldt"), bad = dir.filePath("bad.ldt");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kTemplate);
    f.close();
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("band master 10\n  text 0 0 1 1 colour red\nend\n");
    b.close();

    Ctl ctl(*db);
    EXPECT_EQ(ctl({"template-check", good}).exitCode, 0);
    const CtlResult refused = ctl({"template-import", "OPER`", "Лист", bad});
    EXPECT_EQ(refused.exitCode, 1);
    // The position is 1-based: on "  text 0 0 1 1 colour red" the word "colour" starts at column
    // 16.
    EXPECT_EQ(refused.err, "Шаблон отчёта, строка 2, столбец 16: неизвестный параметр «colour»\n");
    EXPECT_EQ(ctl({"template-import", "OPER`", "Лист", good}).exitCode, 0);
    // The second import of the same path and name also succeeds, and the count below stays 1, so
    // it replaces the row rather than adding one.
    EXPECT_EQ(ctl({"template-import", "OPER`", "Лист", good}).exitCode, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERFORMS WHERE RTYPE=3"), 1);
    // Listing from "OPER`NIGHT`" shows the template of its ancestor "OPER`", printed as path, tab,
    // name.
    EXPECT_EQ(ctl({"templates", "OPER`NIGHT`"}).out, "OPER`\tЛист\n");
    EXPECT_EQ(ctl({"templates"}).out, "OPER`\tЛист\n");
    const QString copy = dir.filePath("copy.ldt");
    EXPECT_EQ(ctl({"template-export", "OPER`", "Лист", copy}).exitCode, 0);
    QFile c(copy);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    // The export is byte for byte the imported file.
    EXPECT_EQ(c.readAll(), kTemplate);

    // Removing asks for --yes, and only removes what is there.
    EXPECT_EQ(ctl({"template-delete", "OPER`", "Лист"}).exitCode, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERFORMS WHERE RTYPE=3"), 1);
    // Exit code 2 on "OPER`NIGHT`": unlike the lookup, delete does not climb to the ancestor, and
    // the template on "OPER`" is untouched.
    EXPECT_EQ(ctl({"template-delete", "OPER`NIGHT`", "Лист", "--yes"}).exitCode, 2);
    EXPECT_EQ(ctl({"template-delete", "OPER`", "Лист", "--yes"}).exitCode, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERFORMS WHERE RTYPE=3"), 0);
    EXPECT_EQ(ctl({"templates"}).out, "");
}

INSTANTIATE_BACKENDS(TemplateStorage);

TEST(ReportTemplates, TheDocumentedExamplesPassTheCheck)
{
    QFile doc(QStringLiteral(LOGDESK_SOURCE_DIR) + "/docs/report-templates.md");
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    // Non-greedy with DotMatchesEverythingOption, so each match spans one fenced logdesk-report
    // block, line breaks included, up to the first closing fence.
    const QRegularExpression block("```logdesk-report\\n(.*?)```",
                                   QRegularExpression::DotMatchesEverythingOption);
    int examples = 0;
    // Examples are counted in the loop's increment, once per match.
    for (auto it = block.globalMatch(text); it.hasNext(); ++examples) {
        const QString example = it.next().captured(1);
        EXPECT_NO_THROW((void)CheckTemplate(example.toUtf8())) << example.toStdString();
    }
    // Requiring at least three makes the test fail when no block matches at all, for instance
    // after the fence tag changes.
    EXPECT_GE(examples, 3);
}
