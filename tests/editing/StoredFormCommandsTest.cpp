// The logdeskctl commands on stored forms, run as a user runs them: import
// and export, the check of the form that serves a journal, and the
// offscreen rendering of the demo site's forms bound to their records.

#include "CtlRunner.h"
#include "DataModuleFixture.h"
#include "FormText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace
{

// ReadFile returns an empty array when the file cannot be opened, so a missing export compares
// unequal to any non-empty expected form instead of aborting the test.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper only returns from the helper: the failure is recorded, but the
// calling test keeps running and then fails on the missing content.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// DemoFormCommands is an empty fixture so that INSTANTIATE_BACKENDS can run the demo-site test
// once per backend.
class DemoFormCommands : public BackendTest
{
};

// The demo database and then its forms must be created before any form-render call; each case then
// renders one journal's form of one kind and checks the size twice, as printed on stdout and as
// read from the written PNG.
TEST_P(DemoFormCommands, DemoFormsRenderBoundToTheirRecords)
{
    ASSERT_TRUE(QFileInfo::exists(Ctl::path())) << "build logdeskctl first";
    const Ctl ctl(*db);
    // Every later command depends on the demo database this builds, so a non-zero exit stops the
    // test with the tool's stderr as the message.
    CtlResult run = ctl({"demo-db", "--keys", ctl.file("keys")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = ctl({"demo-forms"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // journal is a backtick-separated path, kind goes to the tool as text, and size is the
    // expected pixel size; for example, kind "1" of OPER`NIGHT` must render 570x251 while OPER`
    // renders 570x348, so the nested journal is drawn from a form of its own.
    struct Case {
        const char* journal;
        const char* kind;
        QSize size;
    };
    for (const Case& c :
         {Case{"OPER`", "2", {900, 480}}, Case{"DEFECT`EL`", "2", {900, 480}},
          Case{"ORDER`", "2", {900, 480}}, Case{"OPER`", "1", {570, 348}},
          Case{"OPER`NIGHT`", "1", {570, 251}}, Case{"DEFECT`MECH`PUMP`", "1", {570, 444}},
          Case{"ORDER`", "1", {570, 234}}}) {
        SCOPED_TRACE(QString("%1 kind %2").arg(c.journal, c.kind).toStdString());
        // The PNG is removed before each render so that a file left by the previous case cannot
        // make the size check pass.
        const QString png = ctl.file("form.png");
        QFile::remove(png);
        run = ctl({"form-render", c.journal, c.kind, png, "--user", "3", "--password", "admin"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(
            QString("rendered %1x%2 with ").arg(c.size.width()).arg(c.size.height())))
            << run.out.toStdString();
        EXPECT_EQ(QImage(png).size(), c.size);
    }

    // The orders journal shows equipment names; a user who may not read it
    // is told so instead of getting a grid without columns.
    run = ctl({"form-check-db", "ORDER`", "2"});
    // The second alternative already covers the first, so this check passes whenever E_OBJECT
    // appears anywhere in the check output.
    EXPECT_TRUE(run.out.contains("FieldName = 'E_OBJECT'") || run.out.contains("E_OBJECT"))
        << run.out.toStdString();
    // User 1 with password "demo" may not read the orders journal, so the tool exits with 1,
    // prints the exact refusal on stderr and writes no image.
    run = ctl(
        {"form-render", "ORDER`", "2", ctl.file("no.png"), "--user", "1", "--password", "demo"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "У Вас нет прав на просмотр записей журнала ORDER`\n");
    EXPECT_FALSE(QFileInfo::exists(ctl.file("no.png")));

    // OPER`SHIFT1` is answered with the form stored for OPER`, so the lookup climbs the path to a
    // parent, while OPER`NIGHT` is reported under its own path.
    run = ctl({"form-check-db", "OPER`SHIFT1`", "1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("stored for OPER`\nTUForm RecordForm "))
        << run.out.toStdString();
    run = ctl({"form-check-db", "OPER`NIGHT`", "1"});
    EXPECT_TRUE(run.out.startsWith("stored for OPER`NIGHT`\n")) << run.out.toStdString();
}

INSTANTIATE_BACKENDS(DemoFormCommands);

// storedName reads the FORMNAME stored for journal J` and the given RTYPE, so tests can see under
// which name an import saved a form.
class FormCommands : public DataModuleTest
{
protected:
    QString storedName(int kind)
    {
        return scalar("SELECT FORMNAME FROM USERFORMS WHERE FULLPATH='J`' AND RTYPE=?", {kind})
            .toString();
    }
};

TEST_P(FormCommands, ImportedObjectsExportAsTheyWereAndBadFormsAreRefused)
{
    ASSERT_TRUE(QFileInfo::exists(Ctl::path())) << "build logdeskctl first";
    const Ctl ctl(*db);
    const QByteArray form =
        editing::CompileFormText("object ListForm: TUForm\n  object G: TUGrid\n  end\nend\n");
    WriteFile(ctl.file("form.bin"), form);
    WriteFile(ctl.file("garbage.bin"), "not a form");

    CtlResult run = ctl({"form-import", "J`", "2", "", ctl.file("form.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(storedName(2), " ");
    run = ctl({"form-export", "J`", "2", " ", ctl.file("out.bin")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFile(ctl.file("out.bin")), form);

    // J`SUB` has no form of its own, so the output is the "stored for J`" header followed by the
    // component tree of the imported form, one newline-terminated line per entry.
    run = ctl({"form-check-db", "J`SUB`", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList tree = editing::PrintComponentTree(editing::ReadStreamTree(form));
    EXPECT_EQ(run.out, "stored for J`\n" + tree.join('\n') + "\n");

    // A form that does not read leaves the stored one in place.
    run = ctl({"form-import", "J`", "2", " ", ctl.file("garbage.bin")});
    // Unreadable input exits with 1 and the stream reader's message, and the export afterwards
    // must still yield the original form bytes.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.toStdString(), "Invalid stream format\n");
    run = ctl({"form-export", "J`", "2", " ", ctl.file("out.bin")});
    EXPECT_EQ(ReadFile(ctl.file("out.bin")), form);

    // Report templates go through the template check: one that does not
    // parse, or an empty file, never replaces or deletes a stored one.
    const QByteArray report = "band master 10\nend\n";
    WriteFile(ctl.file("report.ldt"), report);
    WriteFile(ctl.file("empty.ldt"), "");
    // Kind 3 is stored under a Cyrillic name, which storedName must then return unchanged.
    run = ctl({"form-import", "J`", "3", "Сводка", ctl.file("report.ldt")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(storedName(3), "Сводка");
    // Only a non-zero exit and some stderr text are required here; the exact code and message for
    // a rejected template are not pinned.
    for (const char* bad : {"garbage.bin", "empty.ldt"}) {
        run = ctl({"form-import", "J`", "3", "Сводка", ctl.file(bad)});
        EXPECT_NE(run.exitCode, 0) << bad;
        EXPECT_FALSE(run.err.isEmpty()) << bad;
    }
    run = ctl({"form-export", "J`", "3", "Сводка", ctl.file("out.bin")});
    EXPECT_EQ(ReadFile(ctl.file("out.bin")), report);

    // An unknown journal exits with 1 and the not-found message, and a kind with no stored form
    // (J` kind 1) also exits with 1.
    run = ctl({"form-check-db", "X`", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("ОШИБКА! Форма не найдена")) << run.err.toStdString();
    run = ctl({"form-export", "J`", "1", " ", ctl.file("out.bin")});
    EXPECT_EQ(run.exitCode, 1);
    // Kind 4 exits with 2 rather than 1: an argument the tool refuses is told apart from data it
    // cannot find or read.
    run = ctl({"form-import", "J`", "4", " ", ctl.file("form.bin")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("KIND must be")) << run.err.toStdString();
}

INSTANTIATE_BACKENDS(FormCommands);

} // namespace
