#pragma once
// The print command's windows: the template list "Отчеты" (a double-click
// picks, any other close cancels) and the preview of a built report (pages,
// zoom, find, print, save and export). PrintRecords runs the command as the
// main window's "Печать" does.

#include "ReportEngine.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace database
{
class TDM;
}

namespace reports
{

class TfrmReportList : public QDialog
{
    Q_OBJECT
public:
    // With edit given, the list's context menu offers the template editor for
    // a name: the list closes cancelled and edit gets the name.
    explicit TfrmReportList(const QStringList& names, QWidget* parent = nullptr,
                            std::function<void(const QString& name)> edit = {});
    ~TfrmReportList() override;
    QListWidget* List;
    QAction* itmEdit = nullptr; // "Изменить шаблон...", only with edit
    // The name picked by a double-click; empty otherwise.
    QString chosen() const { return m_chosen; }

private:
    QString m_chosen;
};

// The preview's save dialog: the export targets' filters, the spreadsheet
// first (the default), each with its file extension.
struct ExportTarget {
    QString extension;
    QString filter;
};
const std::vector<ExportTarget>& ExportTargets();

// What the preview's "Справка" shows: its keys and commands.
inline constexpr char kPreviewHelp[] =
    "Клавиши и команды просмотра:\n"
    "F3 — найти далее текст из поля поиска (Enter в поле поиска — то же)\n"
    "Ctrl+P — печать\n"
    "Esc — закрыть просмотр\n"
    "\n"
    "Кнопки со стрелками и номер страницы — переход по страницам\n"
    "«По ширине», «Страница целиком», проценты — масштаб; «По ширине» и «Страница целиком» "
    "следуют за размером окна\n"
    "«Загрузить» — открыть файл шаблона и построить по нему отчёт по тем же записям\n"
    "«Сохранить» — выгрузить отчёт в таблицу Excel, PDF, документ, HTML или текст";

class PageView;

class TfrmPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreview(ReportDocument document, QWidget* parent = nullptr);
    ~TfrmPreview() override;

    const ReportDocument& document() const { return m_document; }
    // Shows another built report, from its first page, at the chosen zoom.
    void setDocument(ReportDocument document);
    // How a report over the same records is built from a template file's
    // text (none: nothing to show); "Загрузить" is offered once it is given.
    using TemplateBuilder = std::function<std::optional<ReportDocument>(const QByteArray& text)>;
    void setTemplateBuilder(TemplateBuilder build);
    // Opens a template file into this preview as "Загрузить" does; raises
    // for a file that cannot be read or a template that does not build.
    void loadTemplateFile(const QString& file);
    // Millimetres of the page to device pixels as drawn now.
    double pxPerMm() const;
    int page() const { return m_page; }
    void showPage(int page);
    // 0: fit the width, -1: the whole page, otherwise percent.
    void setZoom(int zoom);
    // The next page holding text, from the current hit on; false when none.
    bool findNext(const QString& text);
    // The hit that find marks: page and item, or -1.
    std::pair<int, int> hit() const { return m_hit; }
    void printReport();
    // Writes the report into file (its kind by the extension); an ODT file
    // is opened afterwards.
    void exportTo(const QString& file);

    QToolButton* btnFirst;
    QToolButton* btnPrior;
    QSpinBox* edtPage;
    QLabel* lblPages;
    QToolButton* btnNext;
    QToolButton* btnLast;
    QComboBox* cbZoom;
    QLineEdit* edtFind;
    QToolButton* btnFind;
    QToolButton* btnPrint;
    QToolButton* btnSave;
    QToolButton* btnLoad;
    QToolButton* btnHelp;
    QToolButton* btnClose;
    QScrollArea* Scroll;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPage();
    void findClick();
    void saveClick();
    ReportDocument m_document;
    TemplateBuilder m_build;
    PageView* m_view;
    int m_page = 0;
    int m_zoom = 0;
    std::pair<int, int> m_hit{-1, -1};
};

// "Печать" on the data module's records for the selected journal: the
// template list when several templates are offered (or choose, for scripted
// runs), the build with a progress window that can cancel it, then the
// preview (shown by showPreview; modal when none is given).
// With editTemplate given, the template list offers the template editor
// (with the journal whose templates are listed and the name).
void PrintRecords(
    database::TDM& dm, const QString& journalPath, QWidget* parent,
    const std::function<void(TfrmPreview&)>& showPreview = {},
    const std::function<QString(const QStringList&)>& choose = {},
    const std::function<void(const QString& path, const QString& name)>& editTemplate = {});

} // namespace reports
