#pragma once
// TfrmNewJrnlSelect: the selection dialog of "Запрос". It asks which date
// decides, the time range and which record states to include, remembers the
// answers per top-level journal and gives them as a RecordSelection.

#include "RecordSelection.h"
#include "SelectionMemory.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QListWidget;
class QPushButton;

namespace platform
{
class DataSet;
}

namespace browse
{

class TDTEditGroupFrame;

inline constexpr char kSelectCaption[] = "Выбрать записи из журнала...";

class TfrmNewJrnlSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewJrnlSelect(QWidget* parent = nullptr);

    QGroupBox* rgDateSel;
    QButtonGroup* dateModes;
    QGroupBox* gbStates;
    QListWidget* clbStates;
    TDTEditGroupFrame* dte;
    QGroupBox* GroupBox1;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // "Отмена"

    int dateMode() const;
    void setDateMode(int mode);
    void rgDateSelClick();

    // Rebuilds the states list from a state reference dataset (its rows in
    // order, aValue as text, aCode attached, all marked) and applies range 0;
    // none leaves the list empty.
    void loadStates(platform::DataSet* states);
    QList<bool> marks() const;
    void setMarks(const QList<bool>& marks);

    // The registry sub-key of the answers: the top-level journal's identifier.
    void setJournalId(const QString& id) { m_journalId = id; }
    const QString& journalId() const { return m_journalId; }

    // Restores the answers remembered for the journal (FormStorage1RestorePlacement).
    void FormStorage1RestorePlacement();
    // Writes the answers to the journal's sub-key (FormStorage1SavePlacement).
    void FormStorage1SavePlacement();

    // The answers as a record selection.
    database::RecordSelection selection() const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormCreate();
    SelectionMemory m_memory;
    QString m_journalId;
};

} // namespace browse
