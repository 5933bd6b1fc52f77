/*
 * Provides the template editor window for one journal's stored templates, and the name prompt used
 * when saving. The window combines the journal's template list, a text editor with line numbers
 * and highlighting, field and function trees that insert text on a double-click, and an embedded
 * live preview; all storage, file and build work goes through TemplateEditing. m_name holds the
 * stored name being edited, and it is empty for a new template or for text read from a file. The
 * document's modified flag decides whether mayDiscard asks before the text is replaced or the
 * window closes. Each edit restarts a 600 ms single-shot timer, so the preview is rebuilt only
 * once typing pauses.
 */
#include "TemplateEditorWindow.h"

#include "DMUnit.h"
#include "Messages.h"
#include "ReportWindows.h"
#include "SettingsStore.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace reports
{

namespace
{

// The settings key under which the window's placement is restored in the constructor and saved in
// the destructor.
constexpr char kEditorSettings[] = "TfrmTemplateEditor";
// Shown in place of the preview when the build gives no document.
constexpr char kNoRecords[] =
    "Выберите записи в главном окне («Запрос»): предпросмотр строится по ним.";

QString fileFilter()
{
    return QString::fromUtf8(kTemplateFileFilter);
}

// Bands and keywords, the text lines with their expressions, comments.
class TemplateHighlighter : public QSyntaxHighlighter
{
public:
    explicit TemplateHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
    {
        m_keyword.setForeground(QColor(0, 0, 160));
        m_keyword.setFontWeight(QFont::Bold);
        m_band.setForeground(QColor(160, 0, 0));
        m_band.setFontWeight(QFont::Bold);
        m_comment.setForeground(Qt::darkGray);
        m_comment.setFontItalic(true);
        m_bar.setForeground(Qt::darkGray);
        m_expression.setForeground(QColor(128, 0, 128));
        m_expression.setBackground(QColor(248, 240, 255));
    }

protected:
    // A line is classed by its first non-blank text. "#" makes the whole line a comment, and "|"
    // makes it a text line whose bracketed expressions are coloured. Otherwise the first word,
    // taken case-insensitively, decides the colour. band and end get the band colour, as does
    // band's second word; the listed keywords get the keyword colour, and the rest of an order
    // line is coloured as an expression.
    void highlightBlock(const QString& line) override
    {
        const QString trimmed = line.trimmed();
        // start is the position of the first non-blank character, because every character before
        // it is a blank. On a blank line it is not used.
        const qsizetype start = line.indexOf(trimmed.isEmpty() ? QString() : trimmed.left(1));
        if (trimmed.startsWith(u'#')) {
            setFormat(0, int(line.size()), m_comment);
            return;
        }
        if (trimmed.startsWith(u'|')) {
            setFormat(int(start), 1, m_bar);
            expressionsIn(line, start + 1);
            return;
        }
        // Captures the first word and an optional second one. For example, "band master 8" gives
        // "band" and "master".
        static const QRegularExpression word(QStringLiteral("^\\s*(\\w+)\\s*(\\w*)"));
        const QRegularExpressionMatch m = word.match(line);
        if (!m.hasMatch())
            return;
        const QString keyword = m.captured(1).toLower();
        static const QStringList keywords = {"report", "page", "order", "text", "line", "picture"};
        if (keyword == QLatin1String("band") || keyword == QLatin1String("end")) {
            setFormat(int(m.capturedStart(1)), int(m.capturedLength(1)), m_band);
            if (keyword == QLatin1String("band"))
                setFormat(int(m.capturedStart(2)), int(m.capturedLength(2)), m_band);
            // A group's expression after "on".
            const qsizetype on = line.indexOf(QLatin1String(" on "));
            if (on >= 0)
                setFormat(int(on + 4), int(line.size() - on - 4), m_expression);
        } else if (keywords.contains(keyword)) {
            setFormat(int(m.capturedStart(1)), int(m.capturedLength(1)), m_keyword);
            if (keyword == QLatin1String("order"))
                setFormat(int(m.capturedEnd(1)), int(line.size() - m.capturedEnd(1)), m_expression);
        }
    }

private:
    // The expressions in brackets of a text line; "[[" is a bracket itself.
    void expressionsIn(const QString& line, qsizetype from)
    {
        // Colouring starts after the bar. A "[[" pair is stepped over, so neither of its
        // characters is coloured, and a "[" with no closing "]" is coloured to the end of the
        // line. For example, in "| a [[b [X] c" only "[X]" is coloured.
        for (qsizetype i = from; i < line.size(); ++i) {
            if (line[i] != u'[')
                continue;
            if (i + 1 < line.size() && line[i + 1] == u'[') {
                ++i;
                continue;
            }
            qsizetype end = line.indexOf(u']', i);
            if (end < 0)
                end = line.size() - 1;
            setFormat(int(i), int(end - i + 1), m_expression);
            // Scanning continues after the closing bracket, so a "[" inside an expression does not
            // start another one.
            i = end;
        }
    }

    QTextCharFormat m_keyword, m_band, m_comment, m_bar, m_expression;
};

// A child widget laid over the editor's left viewport margin. Its width and its painting both come
// from the editor, so it keeps no state of its own.
class LineNumbers : public QWidget
{
public:
    explicit LineNumbers(TemplateTextEdit* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->lineNumberWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->paintLineNumbers(event); }

private:
    TemplateTextEdit* m_editor;
};

// autoDefault is turned off so that a focused command button does not become the dialog's default
// button, which Enter would press.
QPushButton* commandButton(const QString& name, const QString& text, const QString& hint,
                           QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// --- the name prompt -------------------------------------------------------------------

TfrmReportName::TfrmReportName(const QString& name, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReportName"));
    setWindowTitle(QString::fromUtf8(kReportNamePrompt));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kReportNamePrompt), this));
    edtName = new QLineEdit(name, this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMinimumWidth(300);
    // Selecting the proposed name lets typing replace it.
    edtName->selectAll();
    layout->addWidget(edtName);
    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A name of blanks only is none.
    auto enable = [this] { btnOk->setEnabled(!edtName->text().trimmed().isEmpty()); };
    connect(edtName, &QLineEdit::textChanged, this, enable);
    // Run once at the start so that an empty proposed name starts with OK disabled.
    enable();
}

// Returns the trimmed name, or none when the prompt is cancelled. For example, "  Акт " gives
// "Акт".
std::optional<QString> TfrmReportName::ask(const QString& name, QWidget* parent)
{
    TfrmReportName prompt(name, parent);
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return prompt.edtName->text().trimmed();
}

// --- the text ----------------------------------------------------------------------------

TemplateTextEdit::TemplateTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // A tab advances by the width of two spaces.
    setTabStopDistance(fontMetrics().horizontalAdvance(u' ') * 2);
    new TemplateHighlighter(document());
    m_numbers = new LineNumbers(this);
    // The viewport margin leaves room for the numbers. It is recomputed whenever the block count
    // changes, because the width grows with the number of digits.
    auto margin = [this] { setViewportMargins(lineNumberWidth(), 0, 0, 0); };
    connect(this, &QPlainTextEdit::blockCountChanged, this, margin);
    // A nonzero dy means the text scrolled, so the numbers scroll by the same amount; otherwise
    // only the changed strip is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            m_numbers->scroll(0, dy);
        else
            m_numbers->update(0, rect.y(), m_numbers->width(), rect.height());
    });
    margin();
}

int TemplateTextEdit::lineNumberWidth() const
{
    const int digits = int(QString::number(std::max(1, blockCount())).size());
    // The width is 10 px plus at least three digit widths. For example, 42 lines use three digits
    // and 12345 lines use five.
    return 10 + fontMetrics().horizontalAdvance(u'9') * std::max(3, digits);
}

void TemplateTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    // The numbers are a child widget outside any layout, so they must be placed over the margin
    // again on every resize.
    m_numbers->setGeometry(area.left(), area.top(), lineNumberWidth(), area.height());
}

// Walks the blocks from the first visible one, keeping each block's top in viewport coordinates,
// and stops once past the painted rectangle. Only visible blocks that overlap the rectangle are
// drawn, numbered from 1 and right-aligned 5 px from the edge.
void TemplateTextEdit::paintLineNumbers(QPaintEvent* event)
{
    QPainter p(m_numbers);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top())
            p.drawText(0, top, m_numbers->width() - 5, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
        block = block.next();
        top += height;
    }
}

void TemplateTextEdit::placeCursor(int line, int column)
{
    // Line and column count from 1, as in TemplateFault. A line below 1 goes to the first line,
    // and a line past the end does nothing.
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    // A block's length includes its separator, so length - 1 is the end of the line. On a
    // 10-character line, column 0 goes to the start and column 500 goes after the last character.
    cursor.setPosition(block.position() + std::clamp(column - 1, 0, block.length() - 1));
    setTextCursor(cursor);
    centerCursor();
    setFocus();
}

// --- the editor --------------------------------------------------------------------------

TfrmTemplateEditor::TfrmTemplateEditor(database::TDM& dm, const QString& journalPath,
                                       const QString& journalTitle, const QString& name,
                                       QWidget* parent)
    : QDialog(parent), m_editing(dm, journalPath), m_dm(dm)
{
    setObjectName(QStringLiteral("frmTemplateEditor"));
    setWindowTitle(QStringLiteral("Шаблоны отчётов — %1").arg(journalTitle));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    btnNew = commandButton(QStringLiteral("btnNew"), QStringLiteral("Новый"),
                           QStringLiteral("Новый шаблон"), this);
    btnOpenFile = commandButton(QStringLiteral("btnOpenFile"), QStringLiteral("Открыть файл..."),
                                QStringLiteral("Открыть шаблон из файла"), this);
    btnSaveFile =
        commandButton(QStringLiteral("btnSaveFile"), QStringLiteral("Сохранить в файл..."),
                      QStringLiteral("Сохранить шаблон в файл"), this);
    btnCheck = commandButton(QStringLiteral("btnCheck"), QStringLiteral("Проверить"),
                             QStringLiteral("Проверить шаблон (F9)"), this);
    btnCheck->setShortcut(QKeySequence(Qt::Key_F9));
    btnSave = commandButton(QStringLiteral("btnSave"), QStringLiteral("Сохранить"),
                            QStringLiteral("Сохранить шаблон у журнала (Ctrl+S)"), this);
    btnSave->setShortcut(QKeySequence::Save);
    btnDelete = commandButton(QStringLiteral("btnDelete"), QStringLiteral("Удалить"),
                              QStringLiteral("Удалить шаблон у журнала"), this);
    btnClose = commandButton(QStringLiteral("btnClose"), QStringLiteral("Закрыть"),
                             QStringLiteral("Закрыть редактор"), this);
    for (QPushButton* b : {btnNew, btnOpenFile, btnSaveFile, btnCheck, btnSave, btnDelete})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(btnClose);
    layout->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("split"));
    split->setChildrenCollapsible(false);

    // The journal's templates.
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("Шаблоны журнала"), left));
    lstTemplates = new QListWidget(left);
    lstTemplates->setObjectName(QStringLiteral("lstTemplates"));
    leftLayout->addWidget(lstTemplates, 1);

    // The text and the check's verdict.
    auto* middle = new QWidget(split);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    edtText = new TemplateTextEdit(middle);
    edtText->setObjectName(QStringLiteral("edtText"));
    middleLayout->addWidget(edtText, 1);
    lblState = new QLabel(middle);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    lblState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    middleLayout->addWidget(lblState);

    // Fields and functions over the preview.
    auto* right = new QSplitter(Qt::Vertical, split);
    right->setChildrenCollapsible(false);
    auto* tabs = new QTabWidget(right);
    tvFields = new QTreeWidget(tabs);
    tvFields->setObjectName(QStringLiteral("tvFields"));
    tvFields->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Название")});
    tvFields->setToolTip(QStringLiteral("Двойной щелчок вставляет поле в шаблон"));
    tabs->addTab(tvFields, QStringLiteral("Поля"));
    auto* functions = new QWidget(tabs);
    auto* functionsLayout = new QVBoxLayout(functions);
    functionsLayout->setContentsMargins(0, 0, 0, 0);
    tvFunctions = new QTreeWidget(functions);
    tvFunctions->setObjectName(QStringLiteral("tvFunctions"));
    tvFunctions->setHeaderLabel(QStringLiteral("Функция"));
    tvFunctions->setToolTip(QStringLiteral("Двойной щелчок вставляет функцию в шаблон"));
    functionsLayout->addWidget(tvFunctions, 1);
    lblFunction = new QLabel(functions);
    lblFunction->setObjectName(QStringLiteral("lblFunction"));
    lblFunction->setWordWrap(true);
    lblFunction->setMinimumHeight(lblFunction->fontMetrics().height() * 3);
    lblFunction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    functionsLayout->addWidget(lblFunction);
    tabs->addTab(functions, QStringLiteral("Функции"));
    auto* previewPane = new QWidget(right);
    m_previewBox = new QVBoxLayout(previewPane);
    m_previewBox->setContentsMargins(0, 0, 0, 0);
    lblNoPreview = new QLabel(previewPane);
    lblNoPreview->setObjectName(QStringLiteral("lblNoPreview"));
    lblNoPreview->setAlignment(Qt::AlignCenter);
    lblNoPreview->setWordWrap(true);
    m_previewBox->addWidget(lblNoPreview);
    right->addWidget(tabs);
    right->addWidget(previewPane);
    right->setSizes({250, 450});

    split->addWidget(left);
    split->addWidget(middle);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 560, 470});
    layout->addWidget(split, 1);
    resize(1200, 760);
    platform::SettingsStore(QLatin1String(kEditorSettings)).restorePlacement(*this);

    // Every text change restarts the timer, so the preview is rebuilt 600 ms after the last edit.
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(600);
    connect(m_previewTimer, &QTimer::timeout, this, &TfrmTemplateEditor::refreshPreview);
    connect(edtText, &QPlainTextEdit::textChanged, m_previewTimer, qOverload<>(&QTimer::start));

    connect(btnNew, &QPushButton::clicked, this, [this] {
        if (mayDiscard())
            newTemplate();
    });
    connect(btnCheck, &QPushButton::clicked, this,
            [this] { platform::Guarded([&] { checkClick(); }); });
    connect(btnSave, &QPushButton::clicked, this,
            [this] { platform::Guarded([&] { saveClick(); }); });
    connect(btnDelete, &QPushButton::clicked, this,
            [this] { platform::Guarded([&] { deleteClick(); }); });
    connect(btnSaveFile, &QPushButton::clicked, this, [this] {
        // The proposed file name is the template's name plus ".ldt", or "отчет.ldt" for an unnamed
        // template.
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Сохранить шаблон в файл"),
            (m_name.isEmpty() ? QStringLiteral("отчет") : m_name) + QStringLiteral(".ldt"),
            fileFilter());
        if (!file.isEmpty())
            platform::Guarded([&] { saveToFile(file); });
    });
    connect(btnOpenFile, &QPushButton::clicked, this, [this] {
        // The question comes before the file dialog, so declining to discard changes shows no
        // dialog.
        if (!mayDiscard())
            return;
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Открыть шаблон из файла"), {}, fileFilter());
        if (!file.isEmpty())
            platform::Guarded([&] { openFile(file); });
    });
    // Closing goes through reject, which asks about unsaved changes. Esc in a QDialog reaches
    // reject as well.
    connect(btnClose, &QPushButton::clicked, this, &TfrmTemplateEditor::reject);
    connect(lstTemplates, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Activating the template that is already open does nothing, so its unsaved edits are not
        // reloaded over.
        if (item->text() != m_name && mayDiscard())
            platform::Guarded([&] { openTemplate(item->text()); });
    });
    connect(tvFields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString reference = item->data(0, Qt::UserRole).toString();
        // Dataset rows carry no reference, so double-clicking them inserts nothing.
        if (!reference.isEmpty())
            edtText->insertPlainText(reference);
    });
    connect(tvFunctions, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        lblFunction->setText(item ? item->data(0, Qt::UserRole + 1).toString() : QString());
    });
    connect(tvFunctions, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString pattern = item->data(0, Qt::UserRole).toString();
        if (pattern.isEmpty())
            return;
        // The name and its parentheses, the cursor between them.
        edtText->insertPlainText(pattern.left(pattern.indexOf(u'(')) + QStringLiteral("()"));
        edtText->moveCursor(QTextCursor::PreviousCharacter);
    });

    fillFields();
    fillFunctions();
    // Templates are listed last, and opening a name lists them again once m_name is set, so that
    // the name is selected.
    fillTemplates();
    if (name.isEmpty())
        newTemplate();
    else
        openTemplate(name);
}

TfrmTemplateEditor::~TfrmTemplateEditor()
{
    platform::SettingsStore(QLatin1String(kEditorSettings)).savePlacement(*this);
}

// Fields are grouped under one top row per dataset, created the first time the dataset is seen, so
// the rows follow the fields' order rather than the map's. Each item keeps its reference for
// insertion and shows it as the tooltip. The fields are read from GRQuery and HistoryQ as those
// queries are open when the window is built.
void TfrmTemplateEditor::fillFields()
{
    tvFields->clear();
    std::map<QString, QTreeWidgetItem*> sets;
    for (const TemplateField& f : TemplateFields(*m_dm.GRQuery, *m_dm.HistoryQ)) {
        QTreeWidgetItem*& set = sets[f.dataSet];
        if (!set) {
            set = new QTreeWidgetItem(tvFields, {f.dataSet});
            set->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(set, {f.name, f.caption});
        item->setData(0, Qt::UserRole, f.reference());
        item->setToolTip(0, f.reference());
    }
    tvFields->header()->resizeSections(QHeaderView::ResizeToContents);
}

// Category rows follow the order in which each category first appears. UserRole holds the pattern
// for insertion, and UserRole + 1 holds the pattern and explanation shown under the tree.
void TfrmTemplateEditor::fillFunctions()
{
    std::map<QString, QTreeWidgetItem*> categories;
    for (const TemplateFunction& f : TemplateFunctions()) {
        QTreeWidgetItem*& category = categories[f.category];
        if (!category) {
            category = new QTreeWidgetItem(tvFunctions, {f.category});
            category->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(category, {f.pattern});
        item->setData(0, Qt::UserRole, f.pattern);
        item->setData(0, Qt::UserRole + 1, f.pattern + QStringLiteral("\n") + f.explanation);
        item->setToolTip(0, f.explanation);
    }
}

// The names are fetched again from the store. m_name is selected only when it is listed, and
// Delete is enabled only then, so a new template or text from a file leaves nothing selected.
void TfrmTemplateEditor::fillTemplates()
{
    lstTemplates->clear();
    lstTemplates->addItems(m_editing.names());
    const QList<QListWidgetItem*> current = lstTemplates->findItems(m_name, Qt::MatchExactly);
    lstTemplates->setCurrentItem(current.isEmpty() ? nullptr : current.first());
    btnDelete->setEnabled(!current.isEmpty());
}

void TfrmTemplateEditor::setText(const QByteArray& text, const QString& name)
{
    m_name = name;
    edtText->setPlainText(QString::fromUtf8(text));
    // The loaded text counts as unchanged, so mayDiscard does not ask about it.
    edtText->document()->setModified(false);
    fillTemplates();
    lblState->clear();
    // setPlainText has just started the timer; refreshPreview stops it, so the preview is not
    // built twice.
    refreshPreview();
}

bool TfrmTemplateEditor::openTemplate(const QString& name)
{
    // A load that raises passes to the caller, and m_name is then left unchanged.
    setText(m_editing.load(name), name);
    return true;
}

void TfrmTemplateEditor::newTemplate()
{
    // The starter text is a page with a master band holding one wrapping text that reads the
    // record's COMMENT field. Its empty name keeps it unstored until it is named.
    setText(QByteArrayLiteral("report Новый отчет\npage A4 portrait\n\nband master 8\n"
                              "  text 0 0 180 8 wrap autoheight\n"
                              "  | [ReportDataSet.\"COMMENT\"]\nend\n"),
            {});
}

// On a fault, the cursor moves to the fault's place and the message is shown beside the text and
// in an error box. The result lets saveClick stop there.
bool TfrmTemplateEditor::checkClick()
{
    if (const std::optional<TemplateFault> fault =
            FindTemplateFault(edtText->toPlainText().toUtf8())) {
        showFault(*fault);
        return false;
    }
    lblState->setText(QStringLiteral("Ошибок нет"));
    return true;
}

void TfrmTemplateEditor::showFault(const TemplateFault& fault)
{
    edtText->placeCursor(fault.line, fault.column);
    lblState->setText(fault.text);
    platform::ShowError(fault.text);
}

bool TfrmTemplateEditor::saveClick()
{
    // The text is taken before the check and the prompt, and that same text is what gets stored.
    const QByteArray text = edtText->toPlainText().toUtf8();
    // A fault is shown before the name is asked.
    if (!checkClick())
        return false;
    const std::optional<QString> name = TfrmReportName::ask(m_name, this);
    if (!name)
        return false;
    // Keeping the current name replaces the stored template without asking. Taking another
    // template's name needs a Yes.
    if (*name != m_name && m_editing.names().contains(*name) &&
        platform::ShowMessage(
            {QString::fromUtf8(platform::kConfirmCaption),
             QStringLiteral("Шаблон «%1» уже есть у журнала. Заменить его?").arg(*name),
             platform::MsgIcon::Question, platform::MsgButtons::YesNo}) != platform::MsgAnswer::Yes)
        return false;
    // The store checks the text again, and its TemplateError is shown the same way as the check's.
    try {
        m_editing.save(*name, text);
    } catch (const TemplateError& e) {
        showFault({e.line(), e.column(), e.text()});
        return false;
    }
    // After storing, the text belongs to this name and counts as unchanged.
    m_name = *name;
    edtText->document()->setModified(false);
    fillTemplates();
    lblState->setText(QStringLiteral("Шаблон «%1» сохранён").arg(m_name));
    return true;
}

bool TfrmTemplateEditor::saveToFile(const QString& file)
{
    // A failed write raises. m_name and the modified flag stay as they were, so the text can still
    // count as unsaved to the journal.
    TemplateEditing::writeFile(file, edtText->toPlainText().toUtf8());
    lblState->setText(QStringLiteral("Шаблон сохранён в файл %1").arg(file));
    return true;
}

bool TfrmTemplateEditor::openFile(const QString& file)
{
    // The text from a file is not stored until "Сохранить".
    setText(TemplateEditing::readFile(file), {});
    // Marked as modified after setText so that mayDiscard asks before this text is lost. The check
    // right after shows any fault at once.
    edtText->document()->setModified(true);
    checkClick();
    return true;
}

bool TfrmTemplateEditor::deleteClick()
{
    // An unnamed text is not stored, so there is nothing to delete.
    if (m_name.isEmpty())
        return false;
    if (platform::ShowMessage({QString::fromUtf8(platform::kDeleteCaption),
                               QStringLiteral("Удалить шаблон отчёта «%1»?").arg(m_name),
                               platform::MsgIcon::Question, platform::MsgButtons::OkCancel}) !=
        platform::MsgAnswer::Ok)
        return false;
    m_editing.remove(m_name);
    // The starter text that follows is unmodified, so no question is asked.
    newTemplate();
    return true;
}

void TfrmTemplateEditor::refreshPreview()
{
    // Stopping the timer keeps a pending rebuild from running the same build again.
    m_previewTimer->stop();
    std::optional<ReportDocument> document;
    // Any std::exception from the check or the build is shown under the text.
    try {
        document = m_editing.preview(edtText->toPlainText().toUtf8());
    } catch (const std::exception& e) {
        // The verdict stays beside the text; the last good preview stays too.
        lblState->setText(platform::ErrorText(e));
        return;
    }
    lblState->clear();
    if (!document) {
        lblNoPreview->setText(QString::fromUtf8(kNoRecords));
        lblNoPreview->show();
        if (m_preview)
            m_preview->hide();
        return;
    }
    lblNoPreview->hide();
    if (m_preview) {
        m_preview->setDocument(std::move(*document));
        m_preview->show();
        return;
    }
    // The preview is created for the first document and placed in the pane beside the placeholder.
    // Later documents reuse it through setDocument.
    m_preview = new TfrmPreview(std::move(*document), lblNoPreview->parentWidget());
    // With Qt::Widget flags the preview dialog becomes a child widget laid out in the pane instead
    // of a separate window.
    m_preview->setWindowFlags(Qt::Widget);
    m_preview->btnClose->hide();
    m_previewBox->addWidget(m_preview, 1);
    m_preview->show();
}

bool TfrmTemplateEditor::mayDiscard()
{
    // True when the text is unchanged or when the user answers Yes.
    return !edtText->document()->isModified() ||
           platform::ShowMessage(
               {QString::fromUtf8(platform::kConfirmCaption),
                QStringLiteral("Изменения шаблона не сохранены. Продолжить без сохранения?"),
                platform::MsgIcon::Question, platform::MsgButtons::YesNo}) ==
               platform::MsgAnswer::Yes;
}

void TfrmTemplateEditor::reject()
{
    if (mayDiscard())
        QDialog::reject();
}

// Needs a selected journal. An empty name opens a new starter template, and the editor runs
// modally.
void OpenTemplateEditor(database::TDM& dm, const QString& journalPath, const QString& journalTitle,
                        const QString& name, QWidget* parent)
{
    if (journalPath.isEmpty()) {
        platform::ShowError(QStringLiteral("Выберите журнал, шаблоны которого нужно изменить"));
        return;
    }
    TfrmTemplateEditor editor(dm, journalPath, journalTitle, name, parent);
    editor.exec();
}

} // namespace reports
