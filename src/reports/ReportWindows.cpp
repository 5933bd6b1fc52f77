/*
 * Provides the windows of the print command: a tool list of template names, and a preview dialog
 * that shows a built report page by page with zoom, text search, printing, export and rebuilding
 * from a template file. PrintRecords ties them together. It runs RunPrintCommand under a wait
 * cursor, with a progress callback that opens a cancellable dialog once the build passes half a
 * second. It lets the user pick a template, then either passes a chosen name to the editor or
 * opens the preview. The preview keeps the document, the current page, the zoom mode and the last
 * find hit; navigation goes through showPage, which clamps the page and calls layoutPage to
 * rescale PageView.
 */
#include "ReportWindows.h"

#include "Icons.h"
#include "Messages.h"
#include "ReportExport.h"
#include "ReportTemplates.h"
#include "SettingsStore.h"
#include "TemplateEditing.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace reports
{

namespace
{

// The settings section under which the list window's placement is restored in the constructor and
// saved in the destructor.
platform::SettingsStore listSettings()
{
    return platform::SettingsStore(QStringLiteral("TfrmReportList"));
}

// A flat, text-only button; callers add an icon and change the style afterwards where they need
// one.
QToolButton* toolButton(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

// --- the template list ----------------------------------------------------------------

TfrmReportList::TfrmReportList(const QStringList& names, QWidget* parent,
                               std::function<void(const QString& name)> edit)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmReportList"));
    setWindowTitle(QStringLiteral("Отчеты"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 0, 0, 0);
    List = new QListWidget(this);
    List->setFrameShape(QFrame::NoFrame);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    List->setFont(font);
    List->setStyleSheet(QStringLiteral("QListWidget { background: palette(window); } "
                                       "QListWidget::item { height: 16px; }"));
    List->addItems(names);
    layout->addWidget(List);
    // The height is 24 plus 16 pixels per name, matching the 16 px item height in the style sheet,
    // and capped at 400. For example, 5 names give 104.
    resize(260, std::min(400, 24 + 16 * int(names.size())));
    // Centring comes before restorePlacement, so any placement that call applies is not
    // overwritten.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    listSettings().restorePlacement(*this);
    // m_chosen is set before accept, so a caller reading it after exec sees the double-clicked
    // name.
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!item)
            return;
        m_chosen = item->text();
        accept();
    });
    // Without an edit callback the list has no context menu entry.
    if (!edit)
        return;
    itmEdit = new QAction(QStringLiteral("Изменить шаблон..."), List);
    itmEdit->setObjectName(QStringLiteral("itmEdit"));
    List->addAction(itmEdit);
    List->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The list is rejected first, so the print command's choice comes back empty and cancels. edit
    // receives the current item's name, and PrintRecords opens the editor once the command has
    // returned.
    connect(itmEdit, &QAction::triggered, this, [this, edit] {
        if (const QListWidgetItem* item = List->currentItem()) {
            reject();
            edit(item->text());
        }
    });
}

TfrmReportList::~TfrmReportList()
{
    // Saves the placement that the constructor restores.
    listSettings().savePlacement(*this);
}

// --- the preview --------------------------------------------------------------------------

const std::vector<ExportTarget>& ExportTargets()
{
    // Built once, on the first call. The order matters: saveClick maps the chosen filter back to
    // an extension by its index, and the first entry gives the default name and filter.
    static const std::vector<ExportTarget> targets = [] {
        const std::pair<const char*, const char*> list[] = {
            {"xlsx", "Таблица Excel (*.xlsx)"},       {"pdf", "Документ PDF (*.pdf)"},
            {"odt", "Текстовый документ (*.odt)"},    {"html", "Таблица HTML (*.html)"},
            {"csv", "Текст с разделителями (*.csv)"}, {"txt", "Простой текст (*.txt)"}};
        std::vector<ExportTarget> result;
        for (const auto& [extension, filter] : list)
            result.push_back({QLatin1String(extension), QString::fromUtf8(filter)});
        return result;
    }();
    return targets;
}

// Draws the current page at the preview's zoom, with the find hit marked.
class PageView : public QWidget
{
public:
    // Created without a parent; QScrollArea::setWidget reparents it.
    explicit PageView(TfrmPreview& preview) : QWidget(nullptr), m_preview(preview) {}
    // Set by layoutPage; 3 only until the first layout.
    double pxPerMm = 3;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The hit is drawn only while it lies on the shown page.
        const auto [page, item] = m_preview.hit();
        if (page == m_preview.page() && item >= 0) {
            const QRectF r = m_preview.document().pages[size_t(page)].items[size_t(item)].rect;
            // The highlight is filled before RenderPage, so the page's content is drawn over it.
            p.fillRect(
                QRectF(r.x() * pxPerMm, r.y() * pxPerMm, r.width() * pxPerMm, r.height() * pxPerMm),
                QColor(255, 240, 100));
        }
        RenderPage(p, m_preview.document(), m_preview.page(), pxPerMm);
    }

private:
    TfrmPreview& m_preview;
};

TfrmPreview::TfrmPreview(ReportDocument document, QWidget* parent)
    : QDialog(parent), m_document(std::move(document))
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    btnFirst = toolButton(QStringLiteral("|◀"), QStringLiteral("Первая страница"), this);
    btnPrior = toolButton(QStringLiteral("◀"), QStringLiteral("Предыдущая страница"), this);
    edtPage = new QSpinBox(this);
    lblPages = new QLabel(this);
    btnNext = toolButton(QStringLiteral("▶"), QStringLiteral("Следующая страница"), this);
    btnLast = toolButton(QStringLiteral("▶|"), QStringLiteral("Последняя страница"), this);
    cbZoom = new QComboBox(this);
    // Zoom data: 0 fits the width, -1 fits the whole page, and a positive value is a percentage.
    // layoutPage branches on the sign.
    cbZoom->addItem(QStringLiteral("По ширине"), 0);
    cbZoom->addItem(QStringLiteral("Страница целиком"), -1);
    for (int percent : {50, 75, 100, 150, 200})
        cbZoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    edtFind = new QLineEdit(this);
    edtFind->setPlaceholderText(QStringLiteral("Найти текст"));
    edtFind->setClearButtonEnabled(true);
    btnFind = toolButton(QStringLiteral("Найти далее"), QStringLiteral("Найти далее (F3)"), this);
    btnFind->setIcon(browse::Icon(browse::IconId::Search));
    btnFind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnPrint = toolButton(QStringLiteral("Печать"), QStringLiteral("Печать"), this);
    btnPrint->setIcon(browse::Icon(browse::IconId::Print));
    btnPrint->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSave = toolButton(QStringLiteral("Сохранить"),
                         QStringLiteral("Сохранить или выгрузить (таблица Excel, PDF, ...)"), this);
    btnLoad =
        toolButton(QStringLiteral("Загрузить"),
                   QStringLiteral("Построить отчёт по тем же записям из файла шаблона"), this);
    // Hidden until setTemplateBuilder supplies a builder.
    btnLoad->setVisible(false);
    btnHelp = toolButton(QStringLiteral("Справка"), QStringLiteral("Клавиши и команды"), this);
    btnClose = toolButton(QStringLiteral("Закрыть"), QStringLiteral("Закрыть"), this);
    btnClose->setIcon(browse::Icon(browse::IconId::Exit));
    btnClose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QWidget* w : std::initializer_list<QWidget*>{btnFirst, btnPrior, edtPage, lblPages,
                                                      btnNext, btnLast, cbZoom, edtFind, btnFind,
                                                      btnPrint, btnSave, btnLoad, btnHelp})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(btnClose);
    layout->addLayout(bar);
    Scroll = new QScrollArea(this);
    Scroll->setBackgroundRole(QPalette::Dark);
    Scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_view = new PageView(*this);
    Scroll->setWidget(m_view);
    // The fit modes follow the size of the page's area.
    Scroll->installEventFilter(this);
    layout->addWidget(Scroll, 1);
    resize(900, 700);

    connect(btnFirst, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(btnLast, &QToolButton::clicked, this,
            [this] { showPage(int(m_document.pages.size()) - 1); });
    // The spin box counts pages from 1 and showPage from 0. Programmatic changes block this signal
    // so that showPage does not call itself back.
    connect(edtPage, &QSpinBox::valueChanged, this, [this](int value) { showPage(value - 1); });
    connect(cbZoom, &QComboBox::currentIndexChanged, this,
            [this] { setZoom(cbZoom->currentData().toInt()); });
    connect(btnFind, &QToolButton::clicked, this, &TfrmPreview::findClick);
    connect(edtFind, &QLineEdit::returnPressed, this, &TfrmPreview::findClick);
    connect(btnPrint, &QToolButton::clicked, this,
            [this] { platform::Guarded([&] { printReport(); }); });
    connect(btnSave, &QToolButton::clicked, this,
            [this] { platform::Guarded([&] { saveClick(); }); });
    connect(btnLoad, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Загрузить шаблон"), {}, QString::fromUtf8(kTemplateFileFilter));
        if (!file.isEmpty())
            platform::Guarded([&] { loadTemplateFile(file); });
    });
    connect(btnHelp, &QToolButton::clicked, this, [] {
        platform::ShowMessage({QStringLiteral("Справка"), QString::fromUtf8(kPreviewHelp),
                               platform::MsgIcon::Information});
    });
    connect(btnClose, &QToolButton::clicked, this, &QDialog::accept);
    // The parameter is move-constructed from m_document and then moved back into it. This must run
    // after every widget exists, since setDocument and showPage use edtPage, lblPages and Scroll.
    setDocument(std::move(m_document));
}

TfrmPreview::~TfrmPreview() = default;

void TfrmPreview::setDocument(ReportDocument document)
{
    m_document = std::move(document);
    // A hit from the previous document could point past the new one's pages, so it is cleared.
    m_hit = {-1, -1};
    setWindowTitle(QStringLiteral("Отчет") +
                   (m_document.layout->name.isEmpty()
                        ? QString()
                        : QStringLiteral(" — ") + m_document.layout->name));
    {
        // Blocked so that changing the range cannot clamp the value and emit a page change before
        // showPage(0) runs.
        const QSignalBlocker block(edtPage);
        edtPage->setRange(1, std::max<int>(1, int(m_document.pages.size())));
    }
    lblPages->setText(QStringLiteral("из %1").arg(m_document.pages.size()));
    showPage(0);
}

void TfrmPreview::setTemplateBuilder(TemplateBuilder build)
{
    m_build = std::move(build);
    // The load button is shown only while a builder is set; an empty function hides it again.
    btnLoad->setVisible(bool(m_build));
}

void TfrmPreview::loadTemplateFile(const QString& file)
{
    if (!m_build)
        return;
    std::optional<ReportDocument> built;
    {
        // The wait cursor covers only reading and building, and ends before any message box
        // appears. A read or build fault raises to the Guarded call at the button.
        const platform::WaitCursor wait;
        built = m_build(TemplateEditing::readFile(file));
    }
    // The builder PrintRecords sets returns none when no records are selected.
    if (built)
        setDocument(std::move(*built));
    else
        platform::ShowError(QStringLiteral("Нет выбранных записей для отчёта"));
}

double TfrmPreview::pxPerMm() const
{
    return m_view->pxPerMm;
}

void TfrmPreview::findClick()
{
    // With an empty search text the field just takes the focus.
    if (edtFind->text().isEmpty()) {
        edtFind->setFocus();
        return;
    }
    if (!findNext(edtFind->text()))
        platform::ShowMessage({QStringLiteral("Отчет"),
                               QStringLiteral("Текст «%1» не найден").arg(edtFind->text()),
                               platform::MsgIcon::Information});
}

void TfrmPreview::saveClick()
{
    QStringList filters;
    for (const ExportTarget& t : ExportTargets())
        filters << t.filter;
    // Starting with the first filter makes the dialog preselect it and report back the one the
    // user picked.
    QString filter = filters.first();
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчёт"),
                                                m_document.layout->name + u'.' +
                                                    ExportTargets().front().extension,
                                                filters.join(QLatin1String(";;")), &filter);
    if (file.isEmpty())
        return;
    // A name without an extension takes the chosen filter's.
    if (QFileInfo(file).suffix().isEmpty())
        file += u'.' +
                ExportTargets()[size_t(std::max<qsizetype>(0, filters.indexOf(filter)))].extension;
    exportTo(file);
}

void TfrmPreview::keyPressEvent(QKeyEvent* event)
{
    // F3 counts only without modifiers.
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier) {
        findClick();
        return;
    }
    if (event->matches(QKeySequence::Print)) {
        platform::Guarded([&] { printReport(); });
        return;
    }
    // Inside another window (the template editor) Esc and Enter are that
    // window's.
    if (!isWindow()) {
        QWidget::keyPressEvent(event);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmPreview::eventFilter(QObject* watched, QEvent* event)
{
    // Only the fit modes (zoom 0 and -1) depend on the area's size, so resizes are ignored at
    // fixed percentages.
    if (watched == Scroll && event->type() == QEvent::Resize && m_zoom <= 0)
        layoutPage();
    return QDialog::eventFilter(watched, event);
}

void TfrmPreview::showPage(int page)
{
    const int last = int(m_document.pages.size()) - 1;
    // With no pages, last is -1 and the page becomes 0, with next and last disabled. For example,
    // showPage(7) on 5 pages shows index 4.
    m_page = std::clamp(page, 0, std::max(0, last));
    // Blocked so that setValue does not re-enter showPage through valueChanged.
    const QSignalBlocker block(edtPage);
    edtPage->setValue(m_page + 1);
    btnFirst->setEnabled(m_page > 0);
    btnPrior->setEnabled(m_page > 0);
    btnNext->setEnabled(m_page < last);
    btnLast->setEnabled(m_page < last);
    layoutPage();
}

void TfrmPreview::setZoom(int zoom)
{
    m_zoom = zoom;
    layoutPage();
}

void TfrmPreview::layoutPage()
{
    const QSizeF page = m_document.layout->orientedPageSize();
    // Room for the vertical scroll bar, which a long page brings.
    const QSize area =
        Scroll->size() - QSize(Scroll->verticalScrollBar()->sizeHint().width() + 8, 8);
    double pxPerMm;
    // At 96 dpi and 100%, this gives 96 / 25.4 ≈ 3.78 px per mm. Fit-to-width on a 780 px area
    // with a 210 mm page gives about 3.71.
    if (m_zoom > 0)
        pxPerMm = logicalDpiX() / 25.4 * m_zoom / 100.0;
    else if (m_zoom == 0)
        pxPerMm = area.width() / page.width();
    else
        pxPerMm = std::min(area.width() / page.width(), area.height() / page.height());
    // The floor of 0.5 keeps the page drawable when the area is tiny or not yet sized.
    m_view->pxPerMm = std::max(0.5, pxPerMm);
    // The view is sized to the whole page, so the scroll area scrolls over it.
    m_view->resize(QSizeF(page * m_view->pxPerMm).toSize());
    m_view->update();
}

bool TfrmPreview::findNext(const QString& text)
{
    // From just after the current hit (or the current page's start) through
    // every page, round to where it began.
    const int pages = int(m_document.pages.size());
    // Continues just after the last hit on its page; without a hit, starts at item 0 of the
    // current page.
    int page = m_hit.first >= 0 ? m_hit.first : m_page;
    int item = m_hit.first >= 0 ? m_hit.second + 1 : 0;
    // pages + 1 steps come back to the start page, whose earlier items are searched last, because
    // item is reset to 0 after the first page. From page 1 of 3 the order is 1, 2, 0, 1, so a
    // single match is found again on every click.
    for (int step = 0; step <= pages; ++step, item = 0) {
        const int p = (page + step) % std::max(1, pages);
        const auto& items = m_document.pages[size_t(p)].items;
        for (int i = item; i < int(items.size()); ++i)
            if (items[size_t(i)].text.contains(text, Qt::CaseInsensitive)) {
                m_hit = {p, i};
                showPage(p);
                const QRectF r = items[size_t(i)].rect;
                // Scrolls the hit's centre into view, keeping 50 px horizontal and 80 px vertical
                // margins.
                Scroll->ensureVisible(int(r.center().x() * m_view->pxPerMm),
                                      int(r.center().y() * m_view->pxPerMm), 50, 80);
                return true;
            }
    }
    // Clearing the hit and repainting removes the old highlight.
    m_hit = {-1, -1};
    m_view->update();
    return false;
}

void TfrmPreview::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    // setFullPage puts the painter's origin at the paper corner, matching the report's millimetre
    // coordinates, which already include the template's margins.
    printer.setPageSize(QPageSize(m_document.layout->orientedPageSize(), QPageSize::Millimeter));
    printer.setFullPage(true);
    printer.setDocName(m_document.layout->name);
    printer.setFromTo(1, int(m_document.pages.size()));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать отчёта"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw platform::Error(QStringLiteral("Принтер не готов к печати"));
    // The printer reports 0 for both bounds when all pages are chosen. The bounds are turned into
    // 0-based indices; for example, pages 2–3 give 1..2.
    const int from = std::max(1, printer.fromPage()) - 1;
    const int to = printer.toPage() > 0 ? printer.toPage() - 1 : int(m_document.pages.size()) - 1;
    // Device pixels per millimetre; for example, 1200 dpi gives about 47.2.
    const double pxPerMm = printer.resolution() / 25.4;
    for (int p = from; p <= to && p < int(m_document.pages.size()); ++p) {
        // newPage comes only between pages, so the first page goes on the sheet the painter began.
        if (p > from)
            printer.newPage();
        RenderPage(painter, m_document, p, pxPerMm);
    }
}

void TfrmPreview::exportTo(const QString& file)
{
    ExportReport(m_document, file);
    // Only an odt export is opened afterwards, with the desktop's handler for the file.
    if (QFileInfo(file).suffix().compare(QLatin1String("odt"), Qt::CaseInsensitive) == 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// --- the command --------------------------------------------------------------------------

void PrintRecords(database::TDM& dm, const QString& journalPath, QWidget* parent,
                  const std::function<void(TfrmPreview&)>& showPreview,
                  const std::function<QString(const QStringList&)>& choose,
                  const std::function<void(const QString& path, const QString& name)>& editTemplate)
{
    // Created lazily with parent and deleted once the command has returned; it stays null when the
    // build finishes quickly.
    QProgressDialog* progressWindow = nullptr;
    QElapsedTimer started;
    started.start();
    // Returns true to go on, and false once Cancel is pressed, which makes the build return none.
    const BuildProgress progress = [&](int done, int total) {
        // Shown once the build takes a while.
        if (!progressWindow && started.elapsed() > 500) {
            progressWindow = new QProgressDialog(QStringLiteral("Построение отчёта..."),
                                                 QStringLiteral("Отмена"), 0, total, parent);
            progressWindow->setWindowTitle(QStringLiteral("Отчет"));
            progressWindow->setWindowModality(Qt::WindowModal);
            progressWindow->setMinimumDuration(0);
        }
        if (!progressWindow)
            return true;
        progressWindow->setValue(done);
        // Lets the dialog paint and receive the Cancel click while the build keeps the event loop
        // busy.
        QApplication::processEvents();
        return !progressWindow->wasCanceled();
    };
    QString toEdit;
    std::optional<ReportDocument> document;
    platform::Guarded([&] {
        const platform::WaitCursor wait;
        document = RunPrintCommand(
            dm, journalPath,
            [&](const QStringList& names) {
                // A supplied choose replaces the list window entirely.
                if (choose)
                    return choose(names);
                // The user picks with the ordinary cursor.
                const platform::NormalCursor normal;
                // The edit callback only records the name. Editing happens after RunPrintCommand
                // returns, outside the wait cursor and the progress dialog.
                TfrmReportList list(names, parent,
                                    editTemplate ? [&](const QString& name) { toEdit = name; }
                                                 : std::function<void(const QString&)>());
                return list.exec() == QDialog::Accepted ? list.chosen() : QString();
            },
            progress);
    });
    // Deleting a null pointer does nothing, so this also covers a build that never showed the
    // dialog.
    delete progressWindow;
    if (!toEdit.isEmpty()) {
        // The path is looked up again because RunPrintCommand does not return the choice it made;
        // it is the same nearest journal as long as the stored templates did not change in
        // between.
        platform::Guarded([&] { editTemplate(TemplatesForJournal(dm, journalPath).path, toEdit); });
        return;
    }
    if (!document)
        return;
    TfrmPreview preview(std::move(*document), parent);
    // Captures dm by reference, which holds while the local preview lives. CheckTemplate raises
    // for a text that does not parse, and the rebuild runs without a progress callback.
    preview.setTemplateBuilder([&dm](const QByteArray& text) {
        return BuildOverRecords(dm, std::make_shared<const ReportTemplate>(CheckTemplate(text)));
    });
    // A caller-supplied showPreview replaces the modal exec, for example to place the preview
    // inside another window.
    if (showPreview)
        showPreview(preview);
    else
        preview.exec();
}

} // namespace reports
