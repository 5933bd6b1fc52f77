#pragma once
// The print command's windows: the template list "Отчеты" (a double-click
// picks, any other close cancels) and the preview of a built report (pages,
// zoom, find, print, save and export). PrintRecords runs the command as the
// main window's "Печать" does.

#include "ReportEngine.h"

#include <QDialog>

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
    explicit TfrmReportList(const QStringList& names, QWidget* parent = nullptr);
    ~TfrmReportList() override;
    QListWidget* List;
    // The name picked by a double-click; empty otherwise.
    QString chosen() const { return m_chosen; }

private:
    QString m_chosen;
};

class PageView;

class TfrmPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreview(ReportDocument document, QWidget* parent = nullptr);
    ~TfrmPreview() override;

    const ReportDocument& document() const { return m_document; }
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
    QToolButton* btnClose;
    QScrollArea* Scroll;

private:
    void layoutPage();
    ReportDocument m_document;
    PageView* m_view;
    int m_page = 0;
    int m_zoom = 0;
    std::pair<int, int> m_hit{-1, -1};
};

// "Печать" on the data module's records for the selected journal: the
// template list when several templates are offered (or choose, for scripted
// runs), the build with a progress window that can cancel it, then the
// preview (shown by showPreview; modal when none is given).
void PrintRecords(database::TDM& dm, const QString& journalPath, QWidget* parent,
                  const std::function<void(TfrmPreview&)>& showPreview = {},
                  const std::function<QString(const QStringList&)>& choose = {});

} // namespace reports
