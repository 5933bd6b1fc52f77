#pragma once
// The template editor: the templates of one journal, the template text with
// line numbers and highlighting, the fields and functions a template may
// use, the check that puts the cursor on a fault, a live preview over the
// selected records, storing under a name asked for ("Название отчета"),
// template files and removing. The work itself is TemplateEditing's.

#include "TemplateEditing.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;
class QVBoxLayout;

namespace reports
{

class TfrmPreview;

// The name prompt of "Сохранить": one field and OK; any other close cancels.
class TfrmReportName : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReportName(const QString& name, QWidget* parent = nullptr);
    QLineEdit* edtName;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // The name entered, none when cancelled.
    static std::optional<QString> ask(const QString& name, QWidget* parent);
};

// The template text: line numbers at the left, bands, keywords and
// expressions highlighted.
class TemplateTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TemplateTextEdit(QWidget* parent = nullptr);
    // Puts the cursor at line and column (from 1) and shows it.
    void placeCursor(int line, int column);
    int lineNumberWidth() const;
    void paintLineNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_numbers;
};

class TfrmTemplateEditor : public QDialog
{
    Q_OBJECT
public:
    // The templates of journalPath (shown as journalTitle); name, when given,
    // is opened.
    TfrmTemplateEditor(database::TDM& dm, const QString& journalPath, const QString& journalTitle,
                       const QString& name = {}, QWidget* parent = nullptr);
    ~TfrmTemplateEditor() override;

    QListWidget* lstTemplates;
    TemplateTextEdit* edtText;
    QLabel* lblState; // the check's verdict
    QTreeWidget* tvFields;
    QTreeWidget* tvFunctions;
    QLabel* lblFunction; // the explanation of the function under the cursor
    QPushButton* btnNew;
    QPushButton* btnCheck;
    QPushButton* btnSave;
    QPushButton* btnSaveFile;
    QPushButton* btnOpenFile;
    QPushButton* btnDelete;
    QPushButton* btnClose;

    const TemplateEditing& editing() const { return m_editing; }
    // The template being edited: its stored name (empty for a new one).
    const QString& templateName() const { return m_name; }
    TfrmPreview* preview() const { return m_preview; }

    // The commands, as the buttons run them. Each returns whether it was done.
    bool openTemplate(const QString& name);
    void newTemplate();
    // Checks the text; a fault puts the cursor on it and is shown.
    bool checkClick();
    // Asks for the name ("Название отчета") and stores the text under it.
    bool saveClick();
    bool saveToFile(const QString& file);
    bool openFile(const QString& file);
    // Removes the template being edited after the user confirms.
    bool deleteClick();
    // Builds the preview from the text now (the editor does it a moment
    // after each change).
    void refreshPreview();

protected:
    void reject() override;

private:
    void fillFields();
    void fillFunctions();
    void fillTemplates();
    void setText(const QByteArray& text, const QString& name);
    // False when the text has changes the user does not want to lose.
    bool mayDiscard();
    // Shows a refused template with the cursor on its fault.
    void showFault(const TemplateFault& fault);

    TemplateEditing m_editing;
    database::TDM& m_dm;
    QString m_name;
    QTimer* m_previewTimer;
    QVBoxLayout* m_previewBox;
    QLabel* lblNoPreview;
    TfrmPreview* m_preview = nullptr;
};

// Opens the editor on journalPath (modal), with name opened when given.
void OpenTemplateEditor(database::TDM& dm, const QString& journalPath, const QString& journalTitle,
                        const QString& name, QWidget* parent);

} // namespace reports
