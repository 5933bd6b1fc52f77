// The template editor (check, save with its name prompt, files, removing,
// fields and functions, preview) and the print preview's fit, find key and
// template loading, driven through their windows offscreen.

#include "DataModuleFixture.h"
#include "MessageRecorder.h"
#include "ReportTemplates.h"
#include "ReportWindows.h"
#include "TemplateEditorWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace reports;

namespace
{

// A minimal valid template named "Смена" whose master band prints COMMENT; several tests store,
// save or compare it byte for byte.
const QByteArray kSheet = "report Смена\nband master 10\n  text 0 0 100 10\n"
                          "  | [ReportDataSet.\"COMMENT\"]\nend\n";

// Answers the name prompt that the next modal loop shows: with name, or
// cancelled when name is none. The prompt's title and label go to seen.
void answerNamePrompt(std::optional<QString> name, QStringList* seen = nullptr)
{
    // singleShot(0) fires only once an event loop runs, which happens inside the prompt's modal
    // exec. So it must be queued before the call that opens the prompt, and by then
    // activeModalWidget is that prompt.
    QTimer::singleShot(0, [name, seen] {
        auto* prompt = qobject_cast<TfrmReportName*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        // seen receives the title, each label's text, then the OK button's text, in that order.
        if (seen) {
            *seen << prompt->windowTitle();
            for (const QLabel* label : prompt->findChildren<QLabel*>())
                *seen << label->text();
            *seen << prompt->btnOk->text();
        }
        // No name means pressing Cancel, so the save is abandoned.
        if (!name) {
            prompt->btnCancel->click();
            return;
        }
        prompt->edtName->setText(*name);
        prompt->btnOk->click();
    });
}

// Lists the children of the top-level item labelled dataSet as "NAME caption". A field with no
// caption comes out as "NAME " with a trailing space.
QStringList fieldItems(const QTreeWidget& tree, const QString& dataSet)
{
    QStringList items;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* set = tree.topLevelItem(i);
        if (set->text(0) != dataSet)
            continue;
        for (int j = 0; j < set->childCount(); ++j)
            items << set->child(j)->text(0) + " " + set->child(j)->text(1);
    }
    return items;
}

} // namespace

// The fixture's journal "A`" has a STATE field bound to the STATES reference, and two records that
// use both of its values.
class TemplateEditor : public DataModuleTest
{
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        addJournal("A`", "Участок", "EXT_A");
        // The CONFORMS row gives STATE its caption and reference. The fields test expects STATE
        // with that caption, plus an S_STATE field for the reference text.
        exec("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME) VALUES "
             "('A`', 'STATE', 'Состояние', 'STATES (Состояния)')");
        addReference("STATES", {"Открыта", "Закрыта"});
        exec("INSERT INTO PERSONS (UID, FIO) VALUES (7, 'Петров П.П.')");
        createRecord("A`", {{"COMMENT", "Первая"}, {"STATE", 1}});
        createRecord("A`", {{"COMMENT", "Вторая"}, {"STATE", 2}});
        openJournal("A`");
    }
    // Builds the editor for journal "A`" and shows it offscreen, so layouts and modal prompts work
    // without a display. A non-empty name opens that stored template.
    std::unique_ptr<TfrmTemplateEditor> open(const QString& name = {})
    {
        auto editor = std::make_unique<TfrmTemplateEditor>(*dm, "A`", "Участок", name);
        editor->setAttribute(Qt::WA_DontShowOnScreen);
        editor->show();
        return editor;
    }
    // Names of the templates stored for "A`".
    QStringList stored() { return StoredTemplates(*dm, "A`"); }
};

// For each fault, the check returns false, shows one error message, repeats the same text in
// lblState and moves the cursor to the fault.
TEST_P(TemplateEditor, TheCheckPutsTheCursorOnTheFault)
{
    struct Case {
        const char* name;
        QByteArray text;
        int line;
        int column;
        QString reason;
    };
    const Case cases[] = {
        {"unknown option", "band master 10\n  text 0 0 1 1 colour red\nend\n", 2, 16,
         "неизвестный параметр «colour»"},
        {"open quote", "band master 10\n  text 0 0 1 1 font \"Times\nend\n", 2, 21,
         "не закрыта кавычка \""},
        {"band without end", "report Р\n\nband master 10\n  text 0 0 1 1\n", 3, 1,
         "полоса не закрыта: нет «end»"},
    };
    auto editor = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->edtText->setPlainText(QString::fromUtf8(c.text));
        MessageRecorder messages;
        EXPECT_FALSE(editor->checkClick());
        const QString fault = QString("Шаблон отчёта, строка %1, столбец %2: %3")
                                  .arg(c.line)
                                  .arg(c.column)
                                  .arg(c.reason);
        ASSERT_EQ(messages.texts(), QStringList{fault});
        EXPECT_EQ(messages.messages()[0].caption, "Ошибка");
        EXPECT_EQ(messages.messages()[0].icon, platform::MsgIcon::Error);
        const QTextCursor cursor = editor->edtText->textCursor();
        // blockNumber and positionInBlock count from 0, while the fault's line and column count
        // from 1.
        EXPECT_EQ(cursor.blockNumber() + 1, c.line);
        EXPECT_EQ(cursor.positionInBlock() + 1, c.column);
        EXPECT_EQ(editor->lblState->text(), fault);
    }
    editor->edtText->setPlainText(QString::fromUtf8(kSheet));
    EXPECT_TRUE(editor->checkClick());
    EXPECT_EQ(editor->lblState->text(), "Ошибок нет");
}

TEST_P(TemplateEditor, SaveAsksForTheNameAndACancelStoresNothing)
{
    auto editor = open();
    editor->edtText->setPlainText(QString::fromUtf8(kSheet));
    QStringList seen;
    // Cancelling the prompt makes saveClick return false, and nothing is stored.
    answerNamePrompt(std::nullopt, &seen);
    EXPECT_FALSE(editor->saveClick());
    // The window title and the label show the same text, followed by the OK button's caption.
    EXPECT_EQ(seen, QStringList({"Название отчета", "Название отчета", "OK"}));
    EXPECT_TRUE(stored().isEmpty());

    answerNamePrompt(QString("Сменный лист"));
    EXPECT_TRUE(editor->saveClick());
    EXPECT_EQ(stored(), QStringList{"Сменный лист"});
    // The stored bytes equal the editor text exactly, and the saved name becomes the current one
    // in the editor and its list.
    EXPECT_EQ(LoadTemplate(*dm, "A`", "Сменный лист"), kSheet);
    EXPECT_EQ(editor->templateName(), "Сменный лист");
    EXPECT_EQ(editor->lstTemplates->currentItem()->text(), "Сменный лист");

    // A faulty text is refused before the name is asked; what is stored stays.
    editor->edtText->setPlainText("band master 10\n  text 0 0 1 1 colour red\nend\n");
    MessageRecorder messages;
    // The check fails before the prompt opens, so no answerNamePrompt is queued. The cursor lands
    // on block 1, the second line, and the earlier stored text stays.
    EXPECT_FALSE(editor->saveClick());
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(editor->edtText->textCursor().blockNumber(), 1);
    EXPECT_EQ(LoadTemplate(*dm, "A`", "Сменный лист"), kSheet);
}

TEST_P(TemplateEditor, AFileComesBackAsSavedAndARemovalIsConfirmed)
{
    StoreTemplate(*dm, "A`", "Сменный лист", kSheet);
    auto editor = open("Сменный лист");
    EXPECT_EQ(editor->edtText->toPlainText().toUtf8(), kSheet);

    QTemporaryDir dir;
    const QString file = dir.filePath("лист.ldt");
    // Round trip through a file: newTemplate clears the editor, and openFile brings the same bytes
    // back without giving them a stored name.
    EXPECT_TRUE(editor->saveToFile(file));
    editor->newTemplate();
    EXPECT_TRUE(editor->openFile(file));
    EXPECT_EQ(editor->edtText->toPlainText().toUtf8(), kSheet);
    EXPECT_TRUE(editor->templateName().isEmpty()); // not stored until "Сохранить"
    {
        MessageRecorder messages;
        // A missing file ends in platform::Error; the recorder keeps any message box from
        // blocking.
        EXPECT_THROW(editor->openFile(dir.filePath("нет.ldt")), platform::Error);
    }

    editor->openTemplate("Сменный лист");
    MessageRecorder messages;
    // The recorder answers the OK/Cancel confirmation with Cancel, so the template stays.
    messages.answer(platform::MsgAnswer::Cancel);
    EXPECT_FALSE(editor->deleteClick());
    EXPECT_EQ(stored(), QStringList{"Сменный лист"});
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].caption, "Удаление");
    EXPECT_EQ(messages.messages()[0].text, "Удалить шаблон отчёта «Сменный лист»?");
    EXPECT_EQ(messages.messages()[0].buttons, platform::MsgButtons::OkCancel);

    // Once the template is removed, the list is empty and the delete button is disabled.
    EXPECT_TRUE(editor->deleteClick());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(editor->lstTemplates->count(), 0);
    EXPECT_FALSE(editor->btnDelete->isEnabled());
}

// The fields tree, the function tree and the preview all read the open journal "A`".
TEST_P(TemplateEditor, ListsTheFieldsAndFunctionsAndPreviewsTheSelectedRecords)
{
    auto editor = open();
    const QStringList records = fieldItems(*editor->tvFields, "ReportDataSet");
    EXPECT_TRUE(records.contains("COMMENT ")) << records.join(", ").toStdString();
    EXPECT_TRUE(records.contains("STATE Состояние"));
    EXPECT_TRUE(records.contains("S_STATE Состояние: текст из справочника"));
    EXPECT_TRUE(records.contains("FULLDESCRIPTION полное название журнала записи"));
    const QStringList history = fieldItems(*editor->tvFields, "HistoryDateSet");
    EXPECT_TRUE(history.contains("FIO Пользователь"));
    EXPECT_TRUE(history.contains("KindExplain ", Qt::CaseInsensitive));

    // Finds the journal-function category by its label.
    const QTreeWidgetItem* journal = nullptr;
    for (int i = 0; i < editor->tvFunctions->topLevelItemCount(); ++i)
        if (editor->tvFunctions->topLevelItem(i)->text(0) == "Для журналов")
            journal = editor->tvFunctions->topLevelItem(i);
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(journal->childCount(), 2);
    // Selecting a function shows its description in lblFunction, with the slash turned into a line
    // break.
    editor->tvFunctions->setCurrentItem(journal->child(0));
    EXPECT_EQ(editor->lblFunction->text(),
              "GETLEVEL(<Текст>,<Число>)\nВозвращает указанный уровень из полного названия "
              "оборудования или журнала");
    EXPECT_EQ(journal->child(1)->text(0), "REPLACESEP(<Текст>,<Текст>)");

    editor->edtText->setPlainText(QString::fromUtf8(kSheet));
    // refreshPreview builds the editor text over the journal's two records; rows give COMMENT in
    // record order.
    editor->refreshPreview();
    ASSERT_NE(editor->preview(), nullptr);
    EXPECT_EQ(editor->preview()->document().rows,
              std::vector<QVariantList>({{"Первая"}, {"Вторая"}}));
    // A fault is told beside the text; the last good preview stays.
    editor->edtText->setPlainText(
        "band master 10\n  text 0 0 1 1\n  | [ReportDataSet.\"NOSUCH\"]\nend\n");
    // A text that fails to build puts a fault in lblState, while the previous two-row preview
    // stays.
    editor->refreshPreview();
    EXPECT_FALSE(editor->lblState->text().isEmpty());
    EXPECT_EQ(editor->preview()->document().rows.size(), 2u);
}

TEST_P(TemplateEditor, ThePreviewFitsTheWidthFindsWithF3AndLoadsATemplateFile)
{
    StoreTemplate(*dm, "A`", "Смена", kSheet);
    QTemporaryDir dir;
    const QString other = dir.filePath("другой.ldt");
    TemplateEditing::writeFile(other, QByteArray(kSheet).replace("report Смена", "report Другой"));
    int shown = 0;
    // PrintRecords finds the single stored template and hands the preview window to the callback.
    // The callback runs once, as shown checks.
    PrintRecords(*dm, "A`", nullptr, [&](TfrmPreview& preview) {
        ++shown;
        preview.setAttribute(Qt::WA_DontShowOnScreen);
        preview.resize(900, 700);
        preview.show();
        QApplication::processEvents();
        const double pageWidth = preview.document().layout->orientedPageSize().width();
        // Fit-to-width means the page width in pixels equals the scroll area's width, less the
        // vertical scroll bar's size hint and 8 px, within one pixel.
        auto fitted = [&] {
            const int area = preview.Scroll->width() -
                             preview.Scroll->verticalScrollBar()->sizeHint().width() - 8;
            return std::abs(preview.pxPerMm() * pageWidth - area) < 1.0;
        };
        EXPECT_EQ(preview.cbZoom->currentText(), "По ширине");
        EXPECT_TRUE(fitted()) << preview.pxPerMm();
        // Under fit-to-width the scale is recomputed when the window shrinks.
        preview.resize(600, 500);
        QApplication::processEvents();
        EXPECT_TRUE(fitted()) << preview.pxPerMm();
        // A chosen percentage stays when the window changes.
        preview.cbZoom->setCurrentText("100%");
        const double fixed = preview.pxPerMm();
        preview.resize(1000, 700);
        QApplication::processEvents();
        EXPECT_EQ(preview.pxPerMm(), fixed);

        preview.edtFind->setText("вторая");
        // F3 in the find box searches forward like findNext. hit gives (page, item), so (1, 0) is
        // the first item on page 1.
        QTest::keyClick(preview.edtFind, Qt::Key_F3);
        EXPECT_EQ(preview.hit(), std::make_pair(1, 0)); // the second record's own page

        EXPECT_FALSE(preview.btnLoad->isHidden());
        // Loading a file replaces the layout, retitles the window from the file's report name and
        // clears the hit to (-1, -1).
        preview.loadTemplateFile(other);
        EXPECT_EQ(preview.windowTitle(), "Отчет — Другой");
        EXPECT_EQ(preview.hit(), std::make_pair(-1, -1));
    });
    EXPECT_EQ(shown, 1);
    // The first export target is the spreadsheet format.
    EXPECT_EQ(ExportTargets().front().extension, "xlsx");
    EXPECT_EQ(ExportTargets().front().filter, "Таблица Excel (*.xlsx)");
}

TEST_P(TemplateEditor, TheTemplateListOffersTheEditorOnlyWhenAsked)
{
    // Without a callback the list has no edit action.
    TfrmReportList plain({"Один", "Два"});
    EXPECT_EQ(plain.itmEdit, nullptr);
    QString edited;
    TfrmReportList list({"Один", "Два"}, nullptr, [&](const QString& name) { edited = name; });
    ASSERT_NE(list.itmEdit, nullptr);
    EXPECT_EQ(list.itmEdit->text(), "Изменить шаблон...");
    list.List->setCurrentRow(1);
    // Triggering the edit action passes the current row's name, "Два", to the callback. The dialog
    // ends rejected with nothing chosen.
    list.itmEdit->trigger();
    EXPECT_EQ(edited, "Два");
    EXPECT_EQ(list.result(), QDialog::Rejected);
    EXPECT_TRUE(list.chosen().isEmpty());
}

INSTANTIATE_BACKENDS(TemplateEditor);
