// The data-aware controls of stored forms: what they show of the current
// row, what they write back, and the actions of the program's own controls.

#include "BoundFormFixture.h"
#include "DMUnit.h"
#include "Error.h"
#include "MagCtrls.h"
#include "MessageRecorder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

using namespace editing;
using platform::Message;

namespace
{

const QDateTime kMorning(QDate(2024, 3, 5), QTime(10, 30));

class DataControls : public BoundFormTest
{
protected:
    // What a user does to a one-line editor: types text and leaves it.
    static void type(QLineEdit* edit, const QString& text)
    {
        // QLineEdit::setText clears the modified flag, so the flag has to be set after the text.
        // Otherwise the editingFinished that follows would look like no change at all.
        edit->setText(text);
        edit->setModified(true);
        emit edit->editingFinished();
    }
};

// Each control is bound to one field, and this test checks three things: what it shows for the
// current row, what it writes back, and how it follows the field's read-only and visible flags.
// S_STATE is only displayed. A record holding 1 shows "Открыта" and one holding 2 shows "Закрыта".
TEST_F(DataControls, EditorsShowTheCurrentRowAndWriteIntoTheDataset)
{
    // As the assertions below bear out, the values go to the journal, the record number, CODE,
    // STATE, COMMENT and DATE1, in that order.
    addRecord({kJournal, 1, "A", 1, "Первая", kMorning});
    addRecord({kJournal, 2, "B", 2, "Вторая", kMorning});
    // Edit and Memo share COMMENT, so a change made through one must appear in the other. The
    // first record's CODE "A" equals ValueUnchecked, so the box starts cleared.
    auto form = bound("  object Edit: TDBEdit\n    DataField = 'COMMENT'\n  end\n"
                      "  object Memo: TDBMemo\n    DataField = 'COMMENT'\n  end\n"
                      "  object Check: TDBCheckBox\n    DataField = 'CODE'\n"
                      "    ValueChecked = 'B'\n    ValueUnchecked = 'A'\n  end\n"
                      "  object State: TDBText\n    DataField = 'S_STATE'\n  end");
    auto* edit = Named<QLineEdit>(form.get(), "Edit");
    auto* memo = Named<QPlainTextEdit>(form.get(), "Memo");
    auto* check = Named<QCheckBox>(form.get(), "Check");
    auto* state = Named<QLabel>(form.get(), "State");
    EXPECT_EQ(edit->text(), "Первая");
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(state->text(), "Открыта");

    // Moving the cursor is enough to refresh every control; nothing is bound again.
    records.next();
    EXPECT_EQ(edit->text(), "Вторая");
    EXPECT_EQ(memo->toPlainText(), "Вторая");
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(state->text(), "Закрыта");

    // Typing alone moves the dataset from Browse into Edit. The shared memo then shows the new
    // value at once.
    type(edit, "Новая");
    EXPECT_EQ(records.state(), platform::DataSetState::Edit);
    EXPECT_EQ(field("COMMENT")->asString(), "Новая");
    EXPECT_EQ(memo->toPlainText(), "Новая");

    // The memo writes only when it loses focus. Its lines are stored with CR LF breaks, as the
    // expected value shows.
    memo->setPlainText("строка 1\nстрока 2");
    memo->document()->setModified(true);
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(memo, &leave);
    EXPECT_EQ(field("COMMENT")->asString(), "строка 1\r\nстрока 2");

    // The box was checked by CODE "B", so one click clears it and writes ValueUnchecked.
    check->click();
    EXPECT_EQ(field("CODE")->asString(), "A");

    // Read-only and visibility are taken from the field, and every control bound to it follows.
    field("COMMENT")->setReadOnly(true);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(memo->isReadOnly());
    field("COMMENT")->setVisible(false);
    EXPECT_TRUE(edit->isHidden());
    EXPECT_TRUE(memo->isHidden());
}

// A text longer than its field is refused while it is typed, not when the
// record is saved; a memo counts each line break as the CR LF it is stored as.
TEST_F(DataControls, TextEditorsTakeNoMoreThanTheFieldHolds)
{
    // The limit of 10 asserted below is CODE's size. The date editor gets a larger limit, so a
    // date with its time is not cut short.
    addRecord({kJournal, 1, "A", 1, "Первая", kMorning});
    auto form = bound("  object Edit: TDBEdit\n    DataField = 'CODE'\n  end\n"
                      "  object Memo: TDBMemo\n    DataField = 'CODE'\n  end\n"
                      "  object When: TDBEdit\n    DataField = 'DATE1'\n  end");
    auto* edit = Named<QLineEdit>(form.get(), "Edit");
    auto* memo = Named<QPlainTextEdit>(form.get(), "Memo");
    EXPECT_EQ(edit->maxLength(), 10);
    EXPECT_GT(Named<QLineEdit>(form.get(), "When")->maxLength(), 10);
    edit->clear();
    // Twelve characters are typed one by one; the last two are refused as they arrive.
    QTest::keyClicks(edit, "ABCDEFGHIJKL");
    EXPECT_EQ(edit->text(), "ABCDEFGHIJ");

    // The line break counts as two characters, CR LF: 5 + 2 + 3 = 10. So "678" fits and "90" is
    // dropped.
    memo->setPlainText("12345\n67890");
    EXPECT_EQ(memo->toPlainText(), "12345\n678");
    memo->document()->setModified(true);
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(memo, &leave);
    EXPECT_EQ(field("CODE")->asString(), "12345\r\n678");
}

// TDM.GetField names the field of the classic editors and of nothing else.
TEST_F(DataControls, DataModuleNamesTheFieldOfAnEditor)
{
    addRecord({kJournal, 1, "A", 1, "Первая", kMorning});
    auto form = bound("  object Edit: TDBEdit\n    DataField = 'COMMENT'\n  end\n"
                      "  object Date: TDBDateEdit\n    DataField = 'DATE1'\n  end\n"
                      "  object Check: TDBCheckBox\n    DataField = 'CODE'\n  end\n"
                      "  object Other: TdxDBEdit\n    DataField = 'COMMENT'\n  end\n"
                      "  object State: TDBText\n    DataField = 'S_STATE'\n  end\n"
                      "  object Unbound: TDBMemo\n    DataField = 'NO_SUCH'\n  end");
    // A separate data module is built only to ask GetField; its timer is stopped before any call.
    database::TDM dm("test /BDE");
    dm.Timer1->stop();
    // A null field is turned into "none" so that every case compares as a string.
    const auto fieldOf = [&](const char* name) {
        const platform::Field* f = dm.GetField(form->findChild<QObject*>(name));
        return f ? f->name() : QString("none");
    };
    EXPECT_EQ(fieldOf("Edit"), "COMMENT");
    EXPECT_EQ(fieldOf("Date"), "DATE1");
    EXPECT_EQ(fieldOf("Check"), "CODE");
    // TdxDBEdit is bound to COMMENT yet yields no field. TDBText does not count as an editor. A
    // DataField that names no field also gives none.
    EXPECT_EQ(fieldOf("Other"), "none");
    EXPECT_EQ(fieldOf("State"), "none");
    EXPECT_EQ(fieldOf("Unbound"), "none");
    // An object that is not a control at all gives a null field.
    EXPECT_EQ(dm.GetField(form.get()), nullptr);
}

TEST_F(DataControls, RefusedValueIsShownAndTheFieldKeepsItsValue)
{
    addRecord({kJournal, 1, "A", 1, "Было", kMorning});
    // Every field may be read. COMMENT may also be written, but only under the condition in
    // parentheses, which "Нет" fails. CODE gets no write right.
    grant("ALL=r\r\nCOMMENT=r,w(ALL>Да)\r\n");
    // The display label, not the field name, is what the refusal message quotes.
    field("COMMENT")->setDisplayLabel("Содержание");
    auto form = bound("  object Edit: TDBEdit\n    DataField = 'COMMENT'\n  end\n"
                      "  object Code: TDBEdit\n    DataField = 'CODE'\n  end");
    auto* edit = Named<QLineEdit>(form.get(), "Edit");
    auto* code = Named<QLineEdit>(form.get(), "Code");
    MessageRecorder shown;
    type(edit, "Нет");
    EXPECT_EQ(shown.texts(), QStringList{"Недопустимое значение для поля \"Содержание\""});
    EXPECT_EQ(field("COMMENT")->asString(), "Было");
    // After a refusal the editor is put back to the stored value, so screen and field agree.
    EXPECT_EQ(edit->text(), "Было");

    // A field without the write right takes nothing and says nothing.
    EXPECT_TRUE(code->isReadOnly());
    type(code, "Z");
    // Still one message: a read-only editor writes nothing and reports nothing.
    EXPECT_EQ(shown.texts().size(), 1);
    EXPECT_EQ(field("CODE")->asString(), "A");
    EXPECT_EQ(code->text(), "A");
}

TEST_F(DataControls, LookupListWritesTheKeyOfTheChosenResult)
{
    addRecord({kJournal, 1, "A", 1, "Текст", kMorning});
    // The combo lists the lookup results. Choosing one writes the key into STATE, not the shown
    // text into S_STATE.
    auto form = bound("  object State: TdxDBLookupEdit\n    DataField = 'S_STATE'\n  end");
    auto* combo = Named<QComboBox>(form.get(), "State");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "Закрыта");
    EXPECT_EQ(combo->currentText(), "Открыта");
    combo->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, because Qt sends that signal only for user choices,
    // so the test emits it itself.
    emit combo->activated(1);
    // Row 1, "Закрыта", carries key 2.
    EXPECT_EQ(field("STATE")->asInteger(), 2);
    EXPECT_EQ(combo->currentText(), "Закрыта");
}

TEST_F(DataControls, DateAndTimeEditorsChangeTheirPartOfOneDateTime)
{
    addRecord({kJournal, 1, "A", 1, "Текст", kMorning});
    // The two Ex editors each show and change one part of the same DATE1 value. TDBDateEdit shows
    // the date only, and TDBEdit shows both parts.
    auto form = bound("  object Date: TdxDBDateEditEx\n    DataField = 'DATE1'\n  end\n"
                      "  object Time: TdxDBTimeEditEx\n    DataField = 'DATE1'\n  end\n"
                      "  object Plain: TDBDateEdit\n    DataField = 'DATE1'\n  end\n"
                      "  object Whole: TDBEdit\n    DataField = 'DATE1'\n  end");
    auto* date = Named<QLineEdit>(form.get(), "Date");
    auto* time = Named<QLineEdit>(form.get(), "Time");
    EXPECT_EQ(date->text(), "05.03.2024");
    EXPECT_EQ(time->text(), "10:30");
    EXPECT_EQ(Named<QLineEdit>(form.get(), "Plain")->text(), "05.03.2024");
    EXPECT_EQ(Named<QLineEdit>(form.get(), "Whole")->text(), "05.03.2024 10:30");

    struct Case {
        const char* editor;
        QString text;
        QDateTime expected;
        QString message;
    };
    // The cases run in order, and each starts from the value the one before left. "06.03.2024"
    // keeps 10:30, and "11:45" then keeps the 6th. Every refused input leaves the 2025 value and
    // shows its message. An empty time sets the time to 0:00 but keeps the date. An empty date
    // clears the whole value.
    const std::vector<Case> cases = {
        {"Date", "06.03.2024", QDateTime(QDate(2024, 3, 6), QTime(10, 30)), {}},
        {"Time", "11:45", QDateTime(QDate(2024, 3, 6), QTime(11, 45)), {}},
        {"Whole", "07.04.2025 08:05", QDateTime(QDate(2025, 4, 7), QTime(8, 5)), {}},
        {"Date", "31.02.2024", QDateTime(QDate(2025, 4, 7), QTime(8, 5)),
         "«31.02.2024» — неверная дата: введите её в виде ДД.ММ.ГГГГ"},
        {"Date", "14", QDateTime(QDate(2025, 4, 7), QTime(8, 5)),
         "«14» — неверная дата: введите её в виде ДД.ММ.ГГГГ"},
        {"Whole", "14", QDateTime(QDate(2025, 4, 7), QTime(8, 5)), "«14» — неверные дата и время"},
        {"Time", "25:00", QDateTime(QDate(2025, 4, 7), QTime(8, 5)),
         "«25:00» — неверное время: введите его в виде Ч:ММ"},
        {"Time", "", QDateTime(QDate(2025, 4, 7), QTime(0, 0)), {}},
        {"Date", "", QDateTime(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.editor, c.text).toStdString());
        // A new recorder for each case, so each case compares only its own messages.
        MessageRecorder shown;
        type(Named<QLineEdit>(form.get(), c.editor), c.text);
        EXPECT_EQ(field("DATE1")->asDateTime(), c.expected);
        EXPECT_EQ(shown.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // A null value shows as empty text in both part editors.
    EXPECT_EQ(date->text(), "");
    EXPECT_EQ(time->text(), "");
}

TEST_F(DataControls, GridShowsItsColumnsAndFollowsTheCursor)
{
    // The CODE values B, C, A and the dates one day apart give distinct orders for the sort below.
    addRecord({kJournal, 1, "B", 1, "Первая", kMorning});
    addRecord({kJournal, 2, "C", 2, "Вторая", kMorning.addDays(1)});
    addRecord({kJournal, 3, "A", 1, "Третья", kMorning.addDays(2)});
    auto form = bound("  object Grid: TUGrid\n"
                      "    object ColText: TdxDBTreeListColumn\n"
                      "      FieldName = 'COMMENT'\n      Caption = 'Текст'\n      Width = 120\n"
                      "    end\n"
                      "    object ColCode: TdxDBTreeListColumn\n      FieldName = 'CODE'\n    end\n"
                      "    object ColDate: TdxDateColumnEx\n      FieldName = 'DATE1'\n    end\n"
                      "  end\n"
                      "  object Plain: TDBGrid\n  end");
    auto* grid = Named<TUGrid>(form.get(), "Grid");
    QAbstractItemModel* rows = grid->model();
    // Fatal mode aborts the test the moment the record model breaks a model rule, on any later
    // change as well.
    QAbstractItemModelTester tester(grid->recordModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(rows->rowCount(), 3);
    ASSERT_EQ(rows->columnCount(), 3);
    EXPECT_EQ(rows->headerData(0, Qt::Horizontal).toString(), "Текст");
    // A column without a Caption is headed by its field name.
    EXPECT_EQ(rows->headerData(1, Qt::Horizontal).toString(), "CODE");
    EXPECT_EQ(rows->index(2, 0).data().toString(), "Третья");
    EXPECT_EQ(rows->index(0, 2).data().toString(), "05.03.2024 10:30");
    EXPECT_EQ(grid->columnWidth(0), 120);
    EXPECT_EQ(grid->currentIndex().row(), 0);

    grid->setCurrentIndex(rows->index(1, 0));
    // Row numbers and recNo both count from zero.
    EXPECT_EQ(records.recNo(), 1);
    records.last();
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // Sorted by its own value, the dates run backwards; the shown row
    // still moves the cursor to its record.
    grid->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
    EXPECT_EQ(rows->index(0, 0).data().toString(), "Третья");
    grid->setCurrentIndex(rows->index(2, 0));
    EXPECT_EQ(records.recNo(), 0);
    // Record 1, Вторая, is still the middle row under this sort.
    records.setRecNo(1);
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // A grid without columns shows every visible field under its label.
    field("COMMENT")->setDisplayLabel("Содержание");
    field("PHOTO")->setVisible(false);
    QAbstractItemModel* plain = Named<DataGrid>(form.get(), "Plain")->model();
    // Only PHOTO is hidden, so there is one column fewer than fields. Column 4 is COMMENT, headed
    // by its new label.
    EXPECT_EQ(plain->columnCount(), records.fieldCount() - 1);
    EXPECT_EQ(plain->headerData(4, Qt::Horizontal).toString(), "Содержание");
    EXPECT_EQ(plain->index(1, 4).data().toString(), "Вторая");
}

TEST_F(DataControls, RecordGridOpensTheRecordForViewingOnly)
{
    auto form = ReadForm("  object Grid: TUGrid\n"
                         "    object C: TdxDBTreeListColumn\n      FieldName = 'COMMENT'\n    end\n"
                         "  end");
    int opened = 0;
    bool readOnlyWhileOpen = false;
    FormContext c = context();
    // The callback notes whether the dataset was read-only during the call. It throws for the
    // record whose CODE is "X".
    c.editRecord = [&](platform::DataSet& ds) {
        ++opened;
        readOnlyWhileOpen = ds.readOnly();
        if (ds.fieldByName("CODE")->asString() == "X")
            throw platform::Error("Ошибка формы");
    };
    SetUDataSet(*form, &records, c);
    auto* grid = Named<TUGrid>(form.get(), "Grid");
    auto doubleClick = [&] {
        // A double click at (5,5) on the viewport lands on the first row once rows exist.
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &click);
    };

    MessageRecorder shown;
    doubleClick();
    // With no records the grid warns and never calls the callback.
    ASSERT_EQ(shown.messages().size(), 1);
    EXPECT_EQ(shown.messages()[0].caption, "Внимание");
    EXPECT_EQ(shown.messages()[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(shown.messages()[0].text, "В таблице нет ни одной записи");
    EXPECT_EQ(opened, 0);

    addRecord({kJournal, 1, "A", 1, "Текст", kMorning});
    addRecord({kJournal, 2, "X", 1, "Текст", kMorning});
    doubleClick();
    // The record opened read-only, and the flag was put back afterwards.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(readOnlyWhileOpen);
    EXPECT_FALSE(records.readOnly());

    // The error thrown from the callback is shown as a message. Read-only is restored even after
    // the throw.
    records.last();
    doubleClick();
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(records.readOnly());
    EXPECT_EQ(shown.texts().last(), "Ошибка формы");
}

TEST_F(DataControls, SignButtonGivesTheRecordAndTheUser)
{
    addRecord({kJournal, 12, "A", 1, "Текст", kMorning});
    // A null record number reaches the callback as 0, as the expected calls show.
    addRecord({kJournal, QVariant(), "B", 1, "Текст", kMorning});
    auto form = ReadForm("  object Sign: TSignButton\n  end");
    QList<std::pair<int, int>> calls;
    FormContext c = context();
    c.showSignatures = [&](int recId, int uid) { calls.append({recId, uid}); };
    SetUDataSet(*form, &records, c);
    // The user number is global state, so it is reset to -1 once the clicks are done.
    database::LogOn().CurrentUID = 5;
    auto* sign = Named<TSignButton>(form.get(), "Sign");
    sign->click();
    records.next();
    sign->click();
    database::LogOn().CurrentUID = -1;
    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{12, 5}, {0, 5}}));
}

TEST_F(DataControls, EquipmentChooserWritesTheChosenPathOnlyWhileEditing)
{
    catalogue::EquipmentTree tree;
    // Two nodes are used. Each FullPath ends with a backquote, and the child's path extends its
    // parent's.
    catalogue::EquipmentNode* ps = tree.add(nullptr);
    ps->caption = "Подстанция";
    ps->info.FullPath = "PS`";
    catalogue::EquipmentNode* t1 = tree.add(ps);
    t1->caption = "Трансформатор";
    t1->info.FullPath = "PS`T1`";
    catalogue::EquipmentChooserTree chooser;
    chooser.refill(tree);

    // The seventh value fills OBJECT, the key. The combo itself is bound to the E_OBJECT lookup.
    addRecord({kJournal, 1, "A", 1, "Текст", kMorning, "PS`"});
    auto form = ReadForm("  object Object: TEQRefCombo\n    DataField = 'E_OBJECT'\n  end");
    FormContext c = context();
    c.chooser = &chooser;
    SetUDataSet(*form, &records, c);
    auto* combo = Named<TEQRefCombo>(form.get(), "Object");
    // The shown text is the captions along the path, each followed by a space.
    EXPECT_EQ(combo->currentText(), "Подстанция ");

    // The popup is opened and the node at the given path chosen with a double click. The popup
    // must close whether or not the choice is taken. The helper returns the path that was selected
    // when the popup opened, so each call also checks that the popup starts at the current value.
    auto choose = [&](const QString& path) {
        combo->showPopup();
        QTreeView* view = ChooserTreeView(*combo);
        EXPECT_TRUE(view && view->isVisible());
        if (!view)
            return QString();
        auto* model = static_cast<catalogue::TreeModel*>(view->model());
        const QString selected = model->node(view->currentIndex())->fullPath();
        const catalogue::TreeNode* node = catalogue::FindNodeByPath(chooser.tree().first(), path);
        view->setCurrentIndex(model->indexOf(node));
        emit view->doubleClicked(view->currentIndex());
        EXPECT_FALSE(view->isVisible());
        return selected;
    };

    // Browsing: the choice is rejected.
    EXPECT_EQ(choose("PS`T1`"), "PS`");
    EXPECT_EQ(field("OBJECT")->asString(), "PS`");
    EXPECT_EQ(combo->fullPath(), "");

    records.edit();
    // Once the dataset is in Edit, the same choice is written to OBJECT and shown as both
    // captions.
    EXPECT_EQ(choose("PS`T1`"), "PS`");
    EXPECT_EQ(field("OBJECT")->asString(), "PS`T1`");
    EXPECT_EQ(combo->fullPath(), "PS`T1`");
    EXPECT_EQ(combo->currentText(), "Подстанция Трансформатор ");

    // Closed without choosing: nothing changes.
    combo->showPopup();
    EXPECT_EQ(ChooserTreeView(*combo)->currentIndex().data().toString(), "Трансформатор");
    combo->hidePopup();
    EXPECT_FALSE(ChooserTreeView(*combo)->isVisible());
    EXPECT_EQ(field("OBJECT")->asString(), "PS`T1`");

    // A key field that may not be written drops nothing down, and neither
    // does a locked lookup field (a signed record's) over a writable key.
    for (const char* locked : {"OBJECT", "E_OBJECT"}) {
        SCOPED_TRACE(locked);
        field(locked)->setReadOnly(true);
        combo->showPopup();
        EXPECT_FALSE(ChooserTreeView(*combo)->isVisible());
        CloseUpChooser(*combo);
        EXPECT_EQ(field("OBJECT")->asString(), "PS`T1`");
        field(locked)->setReadOnly(false);
    }
}

TEST_F(DataControls, ExtendedGridsShowTheGroupingPrompt)
{
    auto form = bound("  ClientWidth = 500\n  ClientHeight = 300\n"
                      "  object Grouped: TdxDBGrid\n    Align = alClient\n"
                      "    ShowGroupPanel = True\n"
                      "    object C: TdxDBTreeListColumn\n      FieldName = 'COMMENT'\n    end\n"
                      "  end");
    // The form is laid out and shown off screen, so real geometry exists for the position check.
    form->setAttribute(Qt::WA_DontShowOnScreen);
    form->show();
    auto* grid = Named<DataGrid>(form.get(), "Grouped");
    const QString prompt = " Перетащите сюда заголовок столбца для группировки по нему";
    QLabel* panel = nullptr;
    for (QLabel* label : grid->findChildren<QLabel*>())
        if (label->text() == prompt)
            panel = label;
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The prompt sits above the column headers.
    EXPECT_LE(panel->geometry().bottom(), grid->horizontalHeader()->geometry().top());

    // Without ShowGroupPanel the grid has no prompt label at all.
    auto plain = bound("  object Plain: TdxDBGrid\n  end");
    for (QLabel* label : Named<DataGrid>(plain.get(), "Plain")->findChildren<QLabel*>())
        EXPECT_NE(label->text(), prompt);
}

} // namespace

TEST_F(DataControls, StoredDataSourcesGiveListsAndKeepTheirOwnDataset)
{
    addRecord({kJournal, 1, "A", 1, "Текст"});
    auto form = ReadForm("  object ListSrc: TDataSource\n    Left = 8\n    Top = 8\n  end\n"
                         "  object OtherSrc: TDataSource\n  end\n"
                         "  object State: TDBLookupComboBox\n    DataField = 'STATE'\n"
                         "    KeyField = 'ACODE'\n    ListField = 'AVALUE'\n"
                         "    ListSource = ListSrc\n  end\n"
                         "  object Kind: TdxDBImageEdit\n    DataField = 'CODE'\n"
                         "    Values.Strings = (\n      'A'\n      'B')\n"
                         "    Descriptions.Strings = (\n      'Авария'\n      'Брак')\n  end\n"
                         "  object Other: TDBGrid\n    DataSource = OtherSrc\n  end");
    ASSERT_NE(form, nullptr);
    // What "DM.<dataset>" resolves to on a running program.
    Named<TDataSource>(form.get(), "ListSrc")->setReference("DataSet", "DM.States", &states);
    Named<TDataSource>(form.get(), "OtherSrc")->setReference("DataSet", "DM.Other", &equipment);
    SetUDataSet(*form, &records, context());

    auto* state = Named<QComboBox>(form.get(), "State");
    auto* kind = Named<QComboBox>(form.get(), "Kind");
    EXPECT_EQ(state->currentText(), "Открыта");
    EXPECT_EQ(state->count(), 2);
    EXPECT_EQ(state->itemText(1), "Закрыта");
    EXPECT_EQ(kind->currentText(), "Авария");
    EXPECT_EQ(kind->itemText(1), "Брак");

    // The dataset is put into Edit first; both combos then write on activation.
    records.edit();
    state->setCurrentIndex(1);
    emit state->activated(1);
    kind->setCurrentIndex(1);
    emit kind->activated(1);
    EXPECT_EQ(field("STATE")->asInteger(), 2);
    EXPECT_EQ(field("CODE")->asString(), "B");
    EXPECT_EQ(kind->currentText(), "Брак");

    // The grid linked to another dataset of the data module shows that one.
    auto* other = Named<DataGrid>(form.get(), "Other");
    ASSERT_NE(other->model(), nullptr);
    // The other grid counts the rows of the equipment dataset, not those of the journal.
    EXPECT_EQ(other->model()->rowCount(), equipment.recordCount());
}

TEST_F(DataControls, NavigatorActsOnItsDatasetWhereItCan)
{
    for (int i = 1; i <= 3; ++i)
        addRecord({kJournal, i, "A", 1, QString("Запись %1").arg(i)});
    auto form = bound("  object Nav: TDBNavigator\n  end");
    auto* nav = Named<TDBNavigator>(form.get(), "Nav");
    const QList<QToolButton*> b = nav->buttons();
    // The enum follows the order in which buttons() lists them; each flag string below has one
    // digit per button.
    enum { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    auto enabled = [&] {
        QString flags;
        for (QToolButton* button : b)
            flags += button->isEnabled() ? '1' : '0';
        return flags;
    };
    records.first();
    // At the first record, First and Prior are off; Next, Last, Insert, Delete and Edit are on;
    // Post, Cancel and Refresh are off.
    EXPECT_EQ(enabled(), "0011111000");
    b[Next]->click();
    EXPECT_EQ(records.recNo(), 1);
    b[Last]->click();
    EXPECT_EQ(records.recNo(), 2);
    EXPECT_EQ(enabled(), "1100111000");
    b[Edit]->click();
    EXPECT_EQ(records.state(), platform::DataSetState::Edit);
    // While editing, only Post and Cancel can be pressed.
    EXPECT_EQ(enabled(), "0000000110");
    field("COMMENT")->setValue("Изменена");
    b[Post]->click();
    EXPECT_EQ(field("COMMENT")->asString(), "Изменена");
    b[Delete]->click();
    // Delete removes the current record, so three become two.
    EXPECT_EQ(records.recordCount(), 2);
    b[First]->click();
    EXPECT_EQ(records.recNo(), 0);

    // A dataset that may not be changed only moves.
    records.setReadOnly(true);
    b[Next]->click();
    // After Next there are two records and the cursor is on the last one. Only First and Prior
    // stay on; nothing that changes data does.
    EXPECT_EQ(enabled(), "1100000000");
}

TEST_F(DataControls, PreviewRowsShowTheirFieldBelowEachRow)
{
    addRecord({kJournal, 1, "A", 1, "Первая"});
    addRecord({kJournal, 2, "B", 1, "Вторая"});
    // An 8×4 picture is encoded into a byte array and stored in the second record's PHOTO.
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    records.last();
    records.edit();
    field("PHOTO")->setValue(png);
    records.post();
    auto form = bound("  ClientWidth = 400\n  ClientHeight = 200\n"
                      "  object Texts: TdxDBGrid\n    Align = alTop\n    Height = 100\n"
                      "    PreviewFieldName = 'COMMENT'\n    PreviewLines = 2\n"
                      "    object C: TdxDBTreeListColumn\n      FieldName = 'CODE'\n    end\n"
                      "  end\n"
                      "  object Pictures: TdxDBGrid\n    Align = alClient\n"
                      "    PreviewFieldName = 'PHOTO'\n"
                      "    object C2: TdxDBTreeListColumn\n      FieldName = 'CODE'\n    end\n"
                      "  end");
    form->setAttribute(Qt::WA_DontShowOnScreen);
    form->show();
    auto* texts = Named<DataGrid>(form.get(), "Texts");
    // Each row is a cell line plus the preview band. With PreviewLines 2 the band is taller than
    // two text lines.
    EXPECT_EQ(texts->rowHeight(0), texts->cellHeight() + texts->previewHeight());
    EXPECT_GT(texts->previewHeight(), 2 * texts->fontMetrics().height());
    EXPECT_EQ(texts->previewOf(0).toString(), "Первая");
    // Descending by CODE puts B first, and its preview follows the row.
    texts->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(texts->previewOf(0).toString(), "Вторая");
    auto* pictures = Named<DataGrid>(form.get(), "Pictures");
    // Row 1 is the second record; its picture decodes back to 8×4.
    EXPECT_EQ(pictures->previewOf(1).value<QImage>().size(), QSize(8, 4));
    EXPECT_FALSE(form->grab().isNull());
}
