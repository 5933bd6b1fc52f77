#include "ReportExport.h"

#include "Error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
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

// The pages' texts in reading order: top to bottom, left to right; pages
// apart by a form feed.
QString plainText(const ReportDocument& d)
{
    QStringList pages;
    for (const ReportPage& page : d.pages) {
        std::vector<const DrawnItem*> items;
        for (const DrawnItem& item : page.items)
            if (!item.text.isEmpty())
                items.push_back(&item);
        std::stable_sort(items.begin(), items.end(), [](const DrawnItem* a, const DrawnItem* b) {
            return qRound(a->rect.y() * 2) != qRound(b->rect.y() * 2) ? a->rect.y() < b->rect.y()
                                                                      : a->rect.x() < b->rect.x();
        });
        QStringList lines;
        double lineY = -1;
        for (const DrawnItem* item : items) {
            if (lines.isEmpty() || qRound(item->rect.y() * 2) != qRound(lineY * 2)) {
                lines << item->text;
                lineY = item->rect.y();
            } else {
                lines.last() += u'\t' + item->text;
            }
        }
        pages << lines.join(u'\n');
    }
    return pages.join(QStringLiteral("\n\f")) + u'\n';
}

QString htmlTable(const ReportDocument& d)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                   d.layout->name.toHtmlEscaped() +
                   QStringLiteral("</title></head><body>\n<table border=\"1\" cellspacing=\"0\">\n<tr>");
    for (const QString& t : d.columnTitles)
        html += QStringLiteral("<th>") + t.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (const QVariantList& row : d.rows) {
        html += QStringLiteral("<tr>");
        for (const QVariant& v : row)
            html += QStringLiteral("<td>") +
                    DisplayText(v).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                    QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n</body></html>\n");
}

void odt(const ReportDocument& d, const QString& file)
{
    QTextDocument document;
    document.setHtml(QStringLiteral("<h2>") + d.layout->name.toHtmlEscaped() +
                     QStringLiteral("</h2>") + htmlTable(d));
    QTextDocumentWriter writer(file, "odf");
    if (!writer.write(&document))
        throw cannotWrite(file);
}

// Plain values: texts, numbers and dates as typed cells; a date needs its
// number format to be shown as a date, and nothing else is formatted.
void xlsx(const ReportDocument& d, const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    // Rows go out as they are written: little memory for large exports.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    if (!book)
        throw cannotWrite(file);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd.mm.yyyy hh:mm");
    for (int c = 0; c < d.columnTitles.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), d.columnTitles[c].toUtf8().constData(),
                               nullptr);
    for (size_t r = 0; r < d.rows.size(); ++r) {
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < d.rows[r].size(); ++c) {
            const QVariant& v = d.rows[r][c];
            const auto col = lxw_col_t(c);
            if (v.isNull() || !v.isValid())
                continue;
            if (IsNumber(v)) {
                worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
            } else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
                const QDateTime when = v.toDateTime();
                lxw_datetime dt{when.date().year(), when.date().month(), when.date().day(),
                                when.time().hour(), when.time().minute(),
                                when.time().second() + when.time().msec() / 1000.0};
                worksheet_write_datetime(sheet, row, col, &dt, dateFormat);
            } else {
                worksheet_write_string(sheet, row, col, DisplayText(v).toUtf8().constData(),
                                       nullptr);
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw cannotWrite(file);
}

} // namespace

QStringList ExportExtensions()
{
    return {QStringLiteral("pdf"), QStringLiteral("xlsx"), QStringLiteral("odt"),
            QStringLiteral("html"), QStringLiteral("csv"), QStringLiteral("txt")};
}

ReportParts PartsFor(const QString& file)
{
    const QString extension = QFileInfo(file).suffix().toLower();
    return extension == QLatin1String("pdf") || extension == QLatin1String("txt")
               ? ReportParts::PagesAndRows
               : ReportParts::RowsOnly;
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
        writeText(file, htmlTable(document));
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
