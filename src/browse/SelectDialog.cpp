/*
 * Builds the journal selection dialog in code: a four-way date mode radio group, a date range
 * editor shown only for modes 1 to 3, a two-column check list of record states, and OK and cancel
 * buttons. loadStates fills the list from a states dataset. showEvent restores the answers
 * remembered for m_journalId through SelectionMemory, and done saves them again whichever way the
 * dialog closes. selection() gathers the mode, the range and each state's code and mark into a
 * RecordSelection. Restore and save both use m_journalId as the settings sub-key, so the id in
 * place at show and close decides which answers are read and written.
 */
#include "SelectDialog.h"

#include "DTEditGroup.h"
#include "DataSet.h"
#include "Icons.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace browse
{

namespace
{

// Radio labels in order; each label's index is its button id and the date mode value, with 0
// meaning all records.
const char* const kDateModes[] = {"Все записи", "По дате создания записи",
                                  "По дате, указанной в записи", "По диапазону дат в записи"};

// A check list in two columns: items run down the first column, then the second.
class TwoColumnList : public QListWidget
{
public:
    // Top-to-bottom flow with wrapping fills one column before starting the next; uniform item
    // sizes let the grid size alone set the layout.
    explicit TwoColumnList(QWidget* parent) : QListWidget(parent)
    {
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setUniformItemSizes(true);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QListWidget::resizeEvent(event);
        // Each cell is half the viewport wide minus 2, at least 60 pixels, so two columns fit; for
        // example, a 300-pixel viewport gives 148-pixel cells that are one text line plus 6 pixels
        // high.
        const int rowHeight = fontMetrics().height() + 6;
        setGridSize(QSize(std::max(60, viewport()->width() / 2 - 2), rowHeight));
    }
};

} // namespace

TfrmNewJrnlSelect::TfrmNewJrnlSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewJrnlSelect"));
    setWindowTitle(QString::fromUtf8(kSelectCaption));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    rgDateSel = new QGroupBox(QStringLiteral("Выбор по дате"), this);
    rgDateSel->setObjectName(QStringLiteral("rgDateSel"));
    // Button ids 0 to 3 match kDateModes, so checkedId() yields the date mode directly.
    dateModes = new QButtonGroup(this);
    auto* modes = new QVBoxLayout(rgDateSel);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kDateModes[i]), rgDateSel);
        dateModes->addButton(button, i);
        modes->addWidget(button);
    }
    // Button 0 starts checked, so checkedId() is not -1 at first.
    dateModes->button(0)->setChecked(true);
    connect(dateModes, &QButtonGroup::idClicked, this, &TfrmNewJrnlSelect::rgDateSelClick);

    dte = new TDTEditGroupFrame(this);
    // The range editor keeps its space while hidden, so switching to mode 0 does not resize the
    // fixed-size dialog.
    QSizePolicy keepPlace = dte->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    dte->setSizePolicy(keepPlace);

    gbStates = new QGroupBox(this);
    gbStates->setObjectName(QStringLiteral("gbStates"));
    clbStates = new TwoColumnList(gbStates);
    clbStates->setObjectName(QStringLiteral("clbStates"));
    (new QVBoxLayout(gbStates))->addWidget(clbStates);
    gbStates->setMinimumWidth(300);

    GroupBox1 = new QGroupBox(QStringLiteral("Дополнительные условия"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setMinimumHeight(48);

    BitBtn1 = new QPushButton(Icon(IconId::Ok), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(Icon(IconId::Cancel), QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(rgDateSel, 0, 0);
    grid->addWidget(dte, 1, 0);
    // The states box spans both left-hand rows, beside the date modes and the range editor.
    grid->addWidget(gbStates, 0, 1, 2, 1);
    grid->addWidget(GroupBox1, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 3, 0, 1, 2);
    // SetFixedSize pins the dialog to its layout's size hint, in line with the fixed-size window
    // hint.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    FormCreate();
}

void TfrmNewJrnlSelect::FormCreate()
{
    dte->ApplyTemplate(0);
    rgDateSelClick();
}

int TfrmNewJrnlSelect::dateMode() const
{
    // checkedId() is -1 when no button is checked; clamping reports that case as mode 0.
    return std::max(0, dateModes->checkedId());
}

void TfrmNewJrnlSelect::setDateMode(int mode)
{
    // An id outside 0..3 has no button and checks nothing, but visibility is still synced to the
    // current mode.
    if (QAbstractButton* b = dateModes->button(mode))
        b->setChecked(true);
    rgDateSelClick();
}

void TfrmNewJrnlSelect::rgDateSelClick()
{
    const int mode = dateMode();
    dte->setVisible(mode >= 1 && mode <= 3);
}

void TfrmNewJrnlSelect::loadStates(platform::DataSet* states)
{
    clbStates->clear();
    dte->ApplyTemplate(0);
    // The list is cleared and range template 0 reapplied first, so a missing or closed dataset, or
    // one without AVALUE or ACODE, leaves an empty list.
    if (!states || !states->active())
        return;
    const platform::Field* value = states->findField(QStringLiteral("AVALUE"));
    const platform::Field* code = states->findField(QStringLiteral("ACODE"));
    if (!value || !code)
        return;
    // Controls stay disabled while the cursor walks every row, and the row number is put back
    // afterwards.
    states->disableControls();
    const int keep = states->recNo();
    for (states->first(); !states->eof(); states->next()) {
        auto* item = new QListWidgetItem(value->asString(), clbStates);
        // The state code travels with each item and is read back by selection().
        item->setData(Qt::UserRole, int(code->asInteger()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    if (keep >= 0)
        states->setRecNo(keep);
    states->enableControls();
}

QList<bool> TfrmNewJrnlSelect::marks() const
{
    QList<bool> result;
    for (int i = 0; i < clbStates->count(); ++i)
        result.append(clbStates->item(i)->checkState() == Qt::Checked);
    return result;
}

void TfrmNewJrnlSelect::setMarks(const QList<bool>& marks)
{
    for (int i = 0; i < clbStates->count() && i < marks.size(); ++i)
        clbStates->item(i)->setCheckState(marks[i] ? Qt::Checked : Qt::Unchecked);
}

void TfrmNewJrnlSelect::FormStorage1RestorePlacement()
{
    const RestoredAnswers answers = m_memory.read(m_journalId);
    // A remembered mode outside 0..3 is ignored and the current mode kept.
    if (answers.dateMode && *answers.dateMode >= 0 && *answers.dateMode <= 3)
        setDateMode(*answers.dateMode);
    // Marks are restored over the current ones, so items beyond the stored text keep their current
    // state, which is checked after loadStates.
    if (answers.checkedItems) {
        QList<bool> m = marks();
        RestoreMarks(*answers.checkedItems, m);
        setMarks(m);
    }
    // The current range is the fallback; RestoreRange overwrites only the ends whose text reads
    // back.
    QDateTime begin = dte->BeginDateTime();
    QDateTime end = dte->EndDateTime();
    RestoreRange(answers, begin, end);
    dte->SetBeginDateTime(begin);
    dte->SetEndDateTime(end);
    rgDateSelClick();
}

void TfrmNewJrnlSelect::FormStorage1SavePlacement()
{
    SelectionAnswers answers;
    answers.dateMode = dateMode();
    // One character per item in list order; for example, three items with only the second unmarked
    // give "101".
    for (bool marked : marks())
        answers.checkedItems.append(marked ? u'1' : u'0');
    answers.begin = dte->BeginDateTime();
    answers.end = dte->EndDateTime();
    m_memory.write(m_journalId, answers);
}

database::RecordSelection TfrmNewJrnlSelect::selection() const
{
    database::RecordSelection s;
    s.dateMode = database::DateMode(dateMode());
    s.begin = dte->BeginDateTime();
    s.end = dte->EndDateTime();
    for (int i = 0; i < clbStates->count(); ++i) {
        const QListWidgetItem* item = clbStates->item(i);
        // Every state is passed on with its code and mark, unmarked ones included.
        s.states.append({item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked});
    }
    return s;
}

void TfrmNewJrnlSelect::showEvent(QShowEvent* event)
{
    // Restored when the program shows the dialog, not when the window
    // system shows it again (after a minimise) over the user's changes.
    if (!event->spontaneous())
        FormStorage1RestorePlacement();
    QDialog::showEvent(event);
}

void TfrmNewJrnlSelect::done(int result)
{
    // Saving here covers OK, Отмена and closing the window alike, so the answers of a cancelled
    // dialog are remembered too.
    FormStorage1SavePlacement();
    QDialog::done(result);
}

} // namespace browse
