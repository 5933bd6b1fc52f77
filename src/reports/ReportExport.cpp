#include "ReportExport.h"

#include "Error.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <clocale>
#include <thread>
#include <xlsxwriter.h>

namespace reports
{

namespace
{

platform::Error cannotWrite(const QString& file)
{
    return platform::Error(QStringLiteral("Не удаётся записать файл %1").arg(file));
}

void writeText(const QString& file, const QString& text)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw cannotWrite(file);
    out.write(text.toUtf8());
    if (!out.commit())
        throw cannotWrite(file);
}

QString csvField(const QString& text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

QString csv(const ReportDocument& d)
{
    QString text = QStringLiteral("\uFEFF");
    QStringList titles;
    for (const QString& t : d.columnTitles)
        titles << csvField(t);
    text += titles.join(u';') + QStringLiteral("\r\n");
    for (const QVariantList& row : d.rows) {
        QStringList fields;
        for (const QVariant& v : row)
            fields << csvField(DisplayText(v));
        text += fields.join(u';') + QStringLiteral("\r\n");
    }
    return text;
}

// A page's items in reading order: lines top to bottom (items whose tops
// lie within half a millimetre), each left to right.
std::vector<std::vector<const DrawnItem*>> readingLines(const ReportPage& page)
{
    std::vector<const DrawnItem*> items;
    for (const DrawnItem& item : page.items)
        items.push_back(&item);
    const auto row = [](const DrawnItem* item) { return qRound(item->rect.y() * 2); };
    std::stable_sort(items.begin(), items.end(), [&](const DrawnItem* a, const DrawnItem* b) {
        return row(a) != row(b) ? a->rect.y() < b->rect.y() : a->rect.x() < b->rect.x();
    });
    std::vector<std::vector<const DrawnItem*>> lines;
    for (const DrawnItem* item : items) {
        if (lines.empty() || row(lines.back().front()) != row(item))
            lines.emplace_back();
        lines.back().push_back(item);
    }
    return lines;
}

// The pages' texts in reading order, a line's texts apart by tabs; pages
// apart by a form feed.
QString plainText(const ReportDocument& d)
{
    QStringList pages;
    for (const ReportPage& page : d.pages) {
        QStringList lines;
        for (const auto& line : readingLines(page)) {
            QStringList texts;
            for (const DrawnItem* item : line)
                if (!item->text.isEmpty())
                    texts << item->text;
            if (!texts.isEmpty())
                lines << texts.join(u'\t');
        }
        pages << lines.join(u'\n');
    }
    return pages.join(QStringLiteral("\n\f")) + u'\n';
}

QString cellStyle(const ReportObject& o)
{
    QString style = QStringLiteral("font-family:'%1';font-size:%2pt;")
                        .arg(o.fontFamily.toHtmlEscaped())
                        .arg(o.fontSize);
    if (o.bold)
        style += QStringLiteral("font-weight:bold;");
    if (o.italic)
        style += QStringLiteral("font-style:italic;");
    if (o.underline)
        style += QStringLiteral("text-decoration:underline;");
    if (o.alignment & Qt::AlignHCenter)
        style += QStringLiteral("text-align:center;");
    else if (o.alignment & Qt::AlignRight)
        style += QStringLiteral("text-align:right;");
    const struct {
        int side;
        const char* name;
    } sides[] = {{ReportObject::Left, "left"},
                 {ReportObject::Top, "top"},
                 {ReportObject::Right, "right"},
                 {ReportObject::Bottom, "bottom"}};
    for (const auto& side : sides)
        if (o.frame & side.side)
            style += QStringLiteral("border-%1:1px solid black;").arg(QLatin1String(side.name));
    return style;
}

QString pictureHtml(const QImage& picture, double widthMm, double pxPerMm)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QStringLiteral("<img width=\"%1\" src=\"data:image/png;base64,%2\">")
        .arg(qRound(widthMm * pxPerMm))
        .arg(QString::fromLatin1(png.toBase64()));
}

// The pages as flowing HTML that keeps their layout: each line of a page a
// table row whose cells stand where the texts stand (gaps kept as empty
// cells), with the texts' fonts, alignment and frames; lines as rules,
// pictures inline, and each page after the first on a new printed page.
QString pagesHtml(const ReportDocument& d)
{
    constexpr double kPxPerMm = 96 / 25.4;
    const double width = d.layout->orientedPageSize().width() - d.layout->margins.left() -
                         d.layout->margins.right();
    const double left = d.layout->margins.left();
    const auto percent = [&](double mm) { return QString::number(std::max(0.0, mm) * 100 / width, 'f', 2); };
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                   d.layout->name.toHtmlEscaped() + QStringLiteral("</title></head><body>\n");
    for (size_t p = 0; p < d.pages.size(); ++p) {
        bool pageStart = p > 0;
        for (const auto& line : readingLines(d.pages[p])) {
            const bool framed = std::any_of(line.begin(), line.end(), [](const DrawnItem* item) {
                return item->object->frame != ReportObject::NoFrame;
            });
            if (pageStart)
                html += QStringLiteral("<p style=\"page-break-before:always;margin:0\"></p>\n");
            pageStart = false;
            html += QStringLiteral("<table width=\"100%\" border=\"%1\" cellspacing=\"0\" "
                                   "cellpadding=\"1\"><tr>")
                        .arg(framed ? 1 : 0);
            double x = left;
            for (const DrawnItem* item : line) {
                const ReportObject& o = *item->object;
                if (item->rect.x() - x > 0.5)
                    html += QStringLiteral("<td width=\"%1%\"></td>").arg(percent(item->rect.x() - x));
                html += QStringLiteral("<td width=\"%1%\" valign=\"top\" style=\"%2\">")
                            .arg(percent(item->rect.width()),
                                 o.kind == ReportObject::Kind::Text ? cellStyle(o) : QString());
                if (o.kind == ReportObject::Kind::Text)
                    html += item->text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
                else if (o.kind == ReportObject::Kind::Line)
                    html += QStringLiteral("<hr>");
                else if (!item->picture.isNull())
                    html += pictureHtml(item->picture, item->rect.width(), kPxPerMm);
                html += QStringLiteral("</td>");
                x = std::max(x, item->rect.right());
            }
            html += QStringLiteral("</tr></table>\n");
        }
    }
    return html + QStringLiteral("</body></html>\n");
}

void odt(const ReportDocument& d, const QString& file)
{
    QTextDocument document;
    document.setHtml(pagesHtml(d));
    QTextDocumentWriter writer(file, "odf");
    if (!writer.write(&document))
        throw cannotWrite(file);
}

// A workbook of plain values: texts, numbers and dates as typed cells; a
// date needs its number format to be shown as a date, and nothing else is
// formatted. Rows go out as they are added (little memory for large
// exports).
// The C locale's numbers on this thread while it lives: the workbook library
// writes numbers with printf, and under a workstation locale with a decimal
// comma its cells would not be numbers.
class CNumbersOnThisThread
{
public:
    CNumbersOnThisThread() : m_c(newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr)))
    {
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CNumbersOnThisThread()
    {
        if (!m_c)
            return;
        uselocale(m_previous);
        freelocale(m_c);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = nullptr;
};

class XlsxBook
{
public:
    XlsxBook(const QString& file, const QStringList& titles) : m_file(file)
    {
        const QByteArray name = QFile::encodeName(file);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(name.constData(), &options);
        if (!m_book)
            throw cannotWrite(file);
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        m_dateFormat = workbook_add_format(m_book);
        format_set_num_format(m_dateFormat, "dd.mm.yyyy hh:mm");
        for (int c = 0; c < titles.size(); ++c)
            worksheet_write_string(m_sheet, 0, lxw_col_t(c), titles[c].toUtf8().constData(),
                                   nullptr);
    }
    ~XlsxBook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    // A row's cells as the workbook takes them; made wherever is convenient
    // (the builder's thread, while the writer writes the row before).
    struct Cell {
        enum class Kind { Empty, Number, Date, Text } kind = Kind::Empty;
        double number = 0;
        lxw_datetime date{};
        QByteArray text;
    };
    using Row = std::vector<Cell>;

    static Row cells(const QVariantList& values)
    {
        Row row(size_t(values.size()));
        for (int c = 0; c < values.size(); ++c) {
            const QVariant& v = values[c];
            Cell& cell = row[size_t(c)];
            if (v.isNull() || !v.isValid()) {
                continue;
            } else if (IsNumber(v)) {
                cell.kind = Cell::Kind::Number;
                cell.number = v.toDouble();
            } else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
                const QDateTime when = v.toDateTime();
                cell.kind = Cell::Kind::Date;
                cell.date = {when.date().year(), when.date().month(), when.date().day(),
                             when.time().hour(), when.time().minute(),
                             when.time().second() + when.time().msec() / 1000.0};
            } else {
                cell.kind = Cell::Kind::Text;
                cell.text = DisplayText(v).toUtf8();
            }
        }
        return row;
    }

    void add(const Row& cells)
    {
        const lxw_row_t row = ++m_row;
        for (size_t c = 0; c < cells.size(); ++c) {
            const Cell& cell = cells[c];
            const auto col = lxw_col_t(c);
            switch (cell.kind) {
            case Cell::Kind::Empty:
                break;
            case Cell::Kind::Number:
                worksheet_write_number(m_sheet, row, col, cell.number, nullptr);
                break;
            case Cell::Kind::Date: {
                lxw_datetime date = cell.date; // the library takes it by a mutable pointer
                worksheet_write_datetime(m_sheet, row, col, &date, m_dateFormat);
                break;
            }
            case Cell::Kind::Text:
                worksheet_write_string(m_sheet, row, col, cell.text.constData(), nullptr);
                break;
            }
        }
    }
    void close()
    {
        lxw_workbook* book = std::exchange(m_book, nullptr);
        if (workbook_close(book) != LXW_NO_ERROR)
            throw cannotWrite(m_file);
    }

private:
    QString m_file;
    // Lives from before the workbook opens until after the destructor closes it.
    CNumbersOnThisThread m_numbers;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_dateFormat = nullptr;
    lxw_row_t m_row = 0;
};

void xlsx(const ReportDocument& d, const QString& file)
{
    XlsxBook book(file, d.columnTitles);
    for (const QVariantList& row : d.rows)
        book.add(XlsxBook::cells(row));
    book.close();
}

// What a file of that kind needs built: the tabular kinds read rows only.
ReportParts partsFor(const QString& file)
{
    const QString extension = QFileInfo(file).suffix().toLower();
    return extension == QLatin1String("xlsx") || extension == QLatin1String("csv")
               ? ReportParts::RowsOnly
               : ReportParts::PagesAndRows;
}

// Rows handed from the builder to the workbook's writer: the builder waits
// while many are pending, the writer while none are. The writer takes all
// pending rows at once, so the two meet once a batch rather than once a row.
class RowQueue
{
public:
    // False once the writer has given up.
    bool push(XlsxBook::Row&& row)
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [&] { return m_rows.size() < kPending || m_abandoned; });
        if (m_abandoned)
            return false;
        m_rows.push_back(std::move(row));
        if (m_rows.size() == 1)
            m_ready.notify_one();
        return true;
    }
    // Every pending row into batch (emptied first); false once the builder
    // has finished and every row is taken.
    bool take(std::deque<XlsxBook::Row>& batch)
    {
        batch.clear();
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_rows.empty() || m_finished; });
        if (m_rows.empty())
            return false;
        batch.swap(m_rows);
        m_space.notify_one();
        return true;
    }
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_all();
    }
    void abandon()
    {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_space.notify_all();
    }

private:
    static constexpr size_t kPending = 2048;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    std::deque<XlsxBook::Row> m_rows;
    bool m_finished = false;
    bool m_abandoned = false;
};

} // namespace

QStringList ExportExtensions()
{
    return {QStringLiteral("xlsx"), QStringLiteral("pdf"), QStringLiteral("odt"),
            QStringLiteral("html"), QStringLiteral("csv"), QStringLiteral("txt")};
}

std::optional<int> StreamReport(std::shared_ptr<const ReportTemplate> layout,
                                const ReportSources& sources, const QString& file,
                                const BuildProgress& progress)
{
    if (QFileInfo(file).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0) {
        const auto document = BuildReport(std::move(layout), sources, progress, partsFor(file));
        if (!document)
            return std::nullopt;
        ExportReport(*document, file);
        return int(document->pages.size());
    }
    // The workbook is written on a second thread while the rows are built
    // (the datasets stay on this one).
    RowQueue queue;
    std::exception_ptr writeError;
    std::thread writer([&, titles = TableTitles(*layout)] {
        try {
            XlsxBook book(file, titles);
            std::deque<XlsxBook::Row> batch;
            while (queue.take(batch))
                for (const XlsxBook::Row& row : batch)
                    book.add(row);
            book.close();
        } catch (...) {
            writeError = std::current_exception();
            queue.abandon();
        }
    });
    std::optional<ReportDocument> built;
    try {
        built = BuildReport(std::move(layout), sources, progress, ReportParts::RowsOnly,
                            [&](QVariantList&& row) {
                                if (!queue.push(XlsxBook::cells(row)))
                                    throw cannotWrite(file);
                            });
    } catch (...) {
        queue.finish();
        writer.join();
        QFile::remove(file);
        if (writeError)
            std::rethrow_exception(writeError);
        throw;
    }
    queue.finish();
    writer.join();
    if (writeError) {
        QFile::remove(file);
        std::rethrow_exception(writeError);
    }
    if (!built) {
        QFile::remove(file); // cancelled: no half a workbook
        return std::nullopt;
    }
    return 0;
}

void ExportReport(const ReportDocument& document, const QString& file)
{
    const QString extension = QFileInfo(file).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        WritePdf(document, file);
    else if (extension == QLatin1String("xlsx"))
        xlsx(document, file);
    else if (extension == QLatin1String("odt"))
        odt(document, file);
    else if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        writeText(file, pagesHtml(document));
    else if (extension == QLatin1String("csv"))
        writeText(file, csv(document));
    else if (extension == QLatin1String("txt"))
        writeText(file, plainText(document));
    else
        throw platform::Error(
            QStringLiteral("Неизвестный вид файла «%1»: pdf, xlsx, odt, html, csv или txt")
                .arg(extension));
}

} // namespace reports
