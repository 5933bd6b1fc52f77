/*
 * Lays report templates out into pages of positioned items, and draws or exports them. BuildReport
 * runs a Builder over the records dataset: it orders the records, places title, header, group,
 * master, detail, summary and footer bands page by page, and evaluates expressions through the
 * Builder's field and variable callbacks. Page numbers are filled in once every page exists.
 * CheckTemplate parses a template and builds it against empty trial datasets so that faults show
 * up early. RenderPage draws one laid-out page at any resolution, and WritePdf calls it for each
 * page.
 */
#include "ReportEngine.h"

#include "ComponentControls.h"
#include "DataSet.h"

#include <QFontMetricsF>
#include <QHash>
#include <QSet>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <numeric>
#include <span>

using platform::DataSet;

namespace reports
{

namespace
{

// Texts are measured at the resolution of the PDF, so that what fits there
// fits everywhere.
constexpr double kMeasurePxPerMm = 600.0 / 25.4;
// Frame line thickness in millimetres, scaled by pxPerMm when drawn.
constexpr double kFramePenMm = 0.2;
// Between a text and its frame, on the left and on the right.
constexpr double kTextPaddingMm = 0.6;
// How many records pass between two progress reports.
constexpr int kProgressStep = 50;
// Page numbers are known once the whole report is laid out: texts carry
// these marks until then.
const QString kPageMark = QStringLiteral("\x01PAGE\x01");
// Every mark starts with \x01, so numberPages and rowValues test a text for that one character
// before doing any replacing.
const QString kPagesMark = QStringLiteral("\x01PAGES\x01");
const QString kTotalPageMark = QStringLiteral("\x01TOTALPAGE\x01");
const QString kTotalPagesMark = QStringLiteral("\x01TOTALPAGES\x01");

// Font sizes are points: 25.4/72 turns them into millimetres, then pxPerMm into pixels. Example:
// 10 pt at the measuring scale is 10×25.4/72×23.62 ≈ 83.3, so 83 px; the size is never below 1 px.
QFont fontOf(const ReportObject& o, double pxPerMm)
{
    QFont f(o.fontFamily);
    f.setPixelSize(std::max(1, qRound(o.fontSize * 25.4 / 72.0 * pxPerMm)));
    f.setBold(o.bold);
    f.setItalic(o.italic);
    f.setUnderline(o.underline);
    return f;
}

int textFlags(const ReportObject& o)
{
    return int(o.alignment) | (o.wordWrap ? int(Qt::TextWordWrap) : 0);
}

// The height the text needs at the object's width, in millimetres.
double textHeight(const ReportObject& o, const QString& text)
{
    // The width excludes the padding on both sides, and the height is left practically unbounded
    // so the bounding rect gives the full wrapped height. Vertical alignment is dropped because it
    // only shifts the box.
    const QFontMetricsF metrics(fontOf(o, kMeasurePxPerMm));
    const QRectF bounds = metrics.boundingRect(
        QRectF(0, 0, std::max(0.0, o.rect.width() - 2 * kTextPaddingMm) * kMeasurePxPerMm, 1e9),
        textFlags(o) & ~int(Qt::AlignVertical_Mask), text);
    // Adds half a millimetre of slack. Example: 40 px measured is 40/23.62 ≈ 1.69 mm, so about
    // 2.19 mm.
    return bounds.height() / kMeasurePxPerMm + 0.5;
}

// Thrown when the progress callback answers false; BuildReport catches it and returns no document.
struct Cancelled {
};

// Builds one ReportDocument and is also the evaluation context, so expressions read fields and
// variables through it. BuildReport makes a new Builder for each build, so its counters and caches
// start empty.
class Builder : public EvaluationContext
{
public:
    // m_layout is bound before the shared pointer is moved into the document; the document then
    // keeps the template alive, so items' object pointers stay valid.
    Builder(std::shared_ptr<const ReportTemplate> layout, const ReportSources& sources,
            const BuildProgress& progress, ReportParts parts, const RowSink& sink)
        : m_layout(*layout), m_sources(sources), m_progress(progress),
          m_pages(parts == ReportParts::PagesAndRows), m_sink(sink)
    {
        m_document.layout = std::move(layout);
    }

    // A read of any dataset other than the records first makes the history the current record's.
    // Found field pointers are cached. A field that cannot be found raises an error, which
    // evaluate turns into a TemplateError naming the line. An empty dataset gives a null value.
    QVariant field(const QString& dataSet, const QString& name) const override
    {
        const bool records = dataSet == QLatin1String(kRecordDataSet);
        if (!records)
            historyOfCurrentRecord();
        const DataSet* ds = records ? m_sources.records : m_sources.history;
        // Each field is looked up by name once per build (once per opening
        // of the history), not once per cell.
        auto& known = records ? m_recordFields : m_historyFields;
        const platform::Field* f = known.value(name);
        if (!f && ds && ds->active()) {
            f = ds->findField(name);
            known.insert(name, f);
        }
        if (!f)
            throw platform::Error(
                QStringLiteral("В наборе данных %1 нет поля %2").arg(dataSet, name));
        return ds->isEmpty() ? QVariant() : f->value();
    }
    // Page variables return marks, because page counts are known only after layout. LINE counts
    // rows within the current group or detail loop. RECNO counts records across the whole build.
    // Any other name gives the record count.
    QVariant variable(const QString& name) const override
    {
        if (name == QLatin1String("PAGE"))
            return kPageMark;
        if (name == QLatin1String("PAGES"))
            return kPagesMark;
        if (name == QLatin1String("TOTALPAGE"))
            return kTotalPageMark;
        if (name == QLatin1String("TOTALPAGES"))
            return kTotalPagesMark;
        if (name == QLatin1String("LINE"))
            return m_line;
        if (name == QLatin1String("RECNO"))
            return m_recNo;
        return m_count; // COUNT
    }

    // Content runs from the top margin down to the page height less the bottom margin; place also
    // keeps the footer's height free above that.
    ReportDocument build()
    {
        DataSet& records = *m_sources.records;
        m_count = records.recordCount();
        const QSizeF page = m_layout.orientedPageSize();
        m_top = m_layout.margins.top();
        m_bottom = page.height() - m_layout.margins.bottom();
        const Band* footer = m_layout.band(Band::Kind::PageFooter);
        m_footerHeight = footer ? footer->height : 0;
        columns();

        // The cursor position is saved and controls are disabled for the walk. The Restore guard
        // puts both back even when a cancel or a template error escapes.
        const int position = records.recNo();
        records.disableControls();
        struct Restore {
            DataSet& ds;
            int position;
            ~Restore()
            {
                if (position >= 0)
                    ds.setRecNo(position);
                ds.enableControls();
            }
        } restore{records, position};

        // The order of the records: the template's, else the selection's.
        std::vector<int> positions(static_cast<size_t>(m_count));
        // Positions start as 0..count-1, the dataset's own order.
        std::iota(positions.begin(), positions.end(), 0);
        if (m_layout.order) {
            std::vector<QVariant> keys;
            keys.reserve(size_t(m_count));
            for (records.first(); !records.eof(); records.next())
                keys.push_back(evaluate(*m_layout.order, 1));
            std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
                return Compare(keys[size_t(a)], keys[size_t(b)]) < 0;
            });
        }

        // List mode, or an empty selection, gives one report over all positions, so the title and
        // summary still appear with no records. Otherwise each record gets its own report,
        // starting on its own page.
        if (m_layout.mode == ReportTemplate::Mode::List || positions.empty()) {
            report(positions);
        } else {
            for (const int position : positions)
                report({&position, 1});
        }
        // Only builds that lay out pages are numbered; a rows-only build returns just the rows.
        if (m_pages)
            numberPages();
        return std::move(m_document);
    }

private:
    // One report over the records at positions: it starts a page, and
    // carries its own title, page headers, groups and summary.
    void report(std::span<const int> positions)
    {
        DataSet& records = *m_sources.records;
        const Band* groupHeader = m_layout.band(Band::Kind::GroupHeader);
        const Band* groupFooter = m_layout.band(Band::Kind::GroupFooter);
        const Band* master = m_layout.band(Band::Kind::Master);
        const Band* detail = m_layout.band(Band::Kind::Detail);
        // The title and the first page header read the first record printed.
        if (!positions.empty())
            records.setRecNo(positions.front());
        if (m_pages) {
            // Where this report's pages begin, used for PAGE and PAGES.
            m_reportStarts.push_back(int(m_document.pages.size()));
            m_document.pages.emplace_back();
        }
        m_y = m_top;
        place(m_layout.band(Band::Kind::Title));
        place(m_layout.band(Band::Kind::PageHeader));
        // place breaks a page only once something lies below this point, so a band taller than the
        // page is placed once rather than looping.
        m_pageStart = m_y;

        QString group;
        bool first = true;
        m_line = 0;
        for (const int position : positions) {
            records.setRecNo(position);
            ++m_recNo;
            // Progress is reported at records 1, 51, 101, …, giving the count done so far.
            // Example: at the 51st record m_recNo is 51, 51 % 50 == 1, and 50 is reported. A false
            // answer cancels the build.
            if (m_progress && m_recNo % kProgressStep == 1 && !m_progress(m_recNo - 1, m_count))
                throw Cancelled{};
            if (groupHeader) {
                // A group changes when the display text of the group expression differs from the
                // previous record's. The previous group's footer is placed first, and LINE
                // restarts.
                const QString value = DisplayText(evaluate(*groupHeader->group, groupHeader->line));
                if (first || value != group) {
                    if (!first)
                        place(groupFooter);
                    group = value;
                    m_line = 0;
                    place(groupHeader);
                }
            }
            first = false;
            ++m_line;
            // The master band's column values become one row, passed to the sink when one is given
            // and otherwise kept in the document; this happens even when no pages are built.
            place(master);
            if (master) {
                if (m_sink)
                    m_sink(rowValues());
                else
                    m_document.rows.push_back(rowValues());
            }
            // Details print only when pages are built and there is a history with a way to open
            // it.
            if (m_pages && detail && m_sources.history && m_sources.openHistory)
                details(*detail);
        }
        // The last group's footer goes after the loop, and only when some record was printed.
        if (groupHeader && !first)
            place(groupFooter);
        place(m_layout.band(Band::Kind::Summary));
        if (m_pages)
            closePage();
    }

    // An expression's value; a fault names the template line it stands on.
    QVariant evaluate(const Expr& expr, int line)
    {
        // TemplateErrors pass through unchanged, so the innermost line is kept. Other platform
        // errors take the line of the object being evaluated, at column 1.
        try {
            return Evaluate(expr, *this);
        } catch (const TemplateError&) {
            throw;
        } catch (const platform::Error& e) {
            throw TemplateError(line, 1, e.text());
        }
    }
    QString evaluateText(const std::vector<TextPiece>& text, int line)
    {
        try {
            return EvaluateText(text, *this);
        } catch (const TemplateError&) {
            throw;
        } catch (const platform::Error& e) {
            throw TemplateError(line, 1, e.text());
        }
    }

    void details(const Band& detail)
    {
        // LINE counts history rows while details print. The master's LINE is then put back, so
        // later bands see the master's count.
        const int masterLine = m_line;
        historyOfCurrentRecord();
        DataSet& history = *m_sources.history;
        history.disableControls();
        m_line = 0;
        for (history.first(); !history.eof(); history.next()) {
            ++m_line;
            place(&detail);
        }
        history.enableControls();
        m_line = masterLine;
    }

    // The history is the current record's wherever a band reads it: opened
    // for a record the first time anything of that record reads it, so a
    // template that never reads it costs nothing.
    void historyOfCurrentRecord() const
    {
        // The history is reopened only when the records cursor stands on another position than at
        // the last opening. Cached field pointers are dropped so that they are looked up again in
        // the reopened history.
        const int position = m_sources.records->recNo();
        if (position == m_historyFor || !m_sources.openHistory)
            return;
        m_sources.openHistory();
        m_historyFields.clear();
        m_historyFor = position;
    }

    // Lays a band out at the cursor, on a new page when it does not fit.
    void place(const Band* band)
    {
        // Rows-only builds lay nothing out, so texts and pictures of bands are not evaluated then.
        if (!band || !m_pages)
            return;
        std::vector<DrawnItem> items;
        double height = band->height;
        for (const ReportObject& o : band->objects) {
            // Each item starts at its object's rect, relative to the band. Texts are evaluated
            // now, so any page marks stay in them until numberPages.
            DrawnItem item{&o, o.rect, {}, {}};
            if (o.kind == ReportObject::Kind::Text) {
                item.text = evaluateText(o.text, o.line);
                if (o.autoHeight)
                    item.rect.setHeight(std::max(o.rect.height(), textHeight(o, item.text)));
            } else if (o.kind == ReportObject::Kind::Picture) {
                item.picture =
                    editing::PictureImage(evaluate(*o.picture, o.line).toByteArray());
            }
            // An auto-height band grows to its lowest item. Example: a 5 mm band holding a text at
            // y 1 that needs 7 mm ends at 8, so the band becomes 8 mm.
            if (band->autoHeight)
                height = std::max(height, item.rect.bottom());
            items.push_back(std::move(item));
        }
        // What reaches the bottom of a grown band grows with it, so that
        // framed cells of a row stay one height.
        if (height > band->height)
            for (DrawnItem& item : items)
                if (item.object->kind == ReportObject::Kind::Text &&
                    item.object->rect.bottom() >= band->height - 0.01)
                    item.rect.setBottom(height);
        // The page footer's height is kept free below this limit.
        const double limit = m_bottom - m_footerHeight;
        // The page bands themselves never start a page: that would place the
        // page header again, without end.
        if ((m_y + height > limit || band->newPage) && m_y > m_pageStart &&
            band->kind != Band::Kind::PageFooter && band->kind != Band::Kind::PageHeader) {
            closePage();
            // The new page gets the page header again and a new m_pageStart.
            m_document.pages.emplace_back();
            m_y = m_top;
            place(m_layout.band(Band::Kind::PageHeader));
            m_pageStart = m_y;
        }
        // Items go at the cursor, then the cursor moves down by the band's height, which may have
        // grown.
        put(items, m_y);
        m_y += height;
    }

    void put(std::vector<DrawnItem>& items, double y)
    {
        for (DrawnItem& item : items) {
            // Adding the left margin and the band's y gives page coordinates; the top margin is
            // already part of y.
            item.rect.translate(m_layout.margins.left(), y);
            m_document.pages.back().items.push_back(std::move(item));
        }
    }

    void closePage()
    {
        const Band* footer = m_layout.band(Band::Kind::PageFooter);
        if (!footer)
            return;
        // The footer is pinned above the bottom margin however full the page is, and then the
        // cursor is put back. place never breaks for a page footer, so this cannot recurse.
        const double y = m_y;
        m_y = m_bottom - footer->height;
        place(footer);
        m_y = y;
    }

    // PAGE and PAGES count the pages of each record's report (of the one
    // report in list mode); TOTALPAGE and TOTALPAGES the whole document's.
    void numberPages()
    {
        const int total = int(m_document.pages.size());
        const QString totalPages = QString::number(total);
        for (size_t r = 0; r < m_reportStarts.size(); ++r) {
            const int start = m_reportStarts[r];
            // A report's pages run up to the next report's start, or to the end of the document.
            // Example: reports starting at 0 and 3 in 5 pages: index 3 gets PAGE 1, PAGES 2,
            // TOTALPAGE 4, TOTALPAGES 5.
            const int end = r + 1 < m_reportStarts.size() ? m_reportStarts[r + 1] : total;
            const QString pages = QString::number(end - start);
            for (int p = start; p < end; ++p)
                for (DrawnItem& item : m_document.pages[size_t(p)].items)
                    if (item.text.contains(u'\x01'))
                        item.text.replace(kPageMark, QString::number(p - start + 1))
                            .replace(kPagesMark, pages)
                            .replace(kTotalPageMark, QString::number(p + 1))
                            .replace(kTotalPagesMark, totalPages);
        }
    }

    void columns()
    {
        m_columns = TableColumns(m_layout);
        m_document.columnTitles = TableTitles(m_layout);
    }

    // A column holding one expression keeps its value's type (numbers and
    // dates stay numbers and dates); any other text is its text.
    QVariantList rowValues()
    {
        QVariantList values;
        for (const ReportObject* o : m_columns) {
            // A lone expression keeps its value. A string value that carries a page mark goes
            // through DisplayText instead.
            if (o->text.size() == 1 && o->text[0].expr) {
                const QVariant v = evaluate(*o->text[0].expr, o->line);
                values.append(v.typeId() == QMetaType::QString && v.toString().contains(u'\x01')
                                  ? QVariant(DisplayText(v))
                                  : v);
            } else {
                values.append(evaluateText(o->text, o->line));
            }
        }
        return values;
    }

    const ReportTemplate& m_layout;
    const ReportSources& m_sources;
    const BuildProgress& m_progress;
    const bool m_pages;
    const RowSink& m_sink;
    ReportDocument m_document;
    std::vector<const ReportObject*> m_columns;
    // Mutable because field() is const. A null entry is looked up again on the next read.
    mutable QHash<QString, const platform::Field*> m_recordFields, m_historyFields;
    mutable int m_historyFor = -1; // the record position whose history is open
    std::vector<int> m_reportStarts; // the first page of each report
    // Millimetres: m_top and m_bottom bound the content, m_y is the layout cursor, and m_pageStart
    // is the cursor just below the current page header.
    double m_top = 0, m_bottom = 0, m_footerHeight = 0, m_y = 0, m_pageStart = 0;
    int m_line = 0, m_recNo = 0, m_count = 0;
};

} // namespace

// Text objects of the master band, ordered left to right by x. The stable sort keeps template
// order among objects at the same x. Row values and TableTitles both use this order.
std::vector<const ReportObject*> TableColumns(const ReportTemplate& layout)
{
    std::vector<const ReportObject*> columns;
    if (const Band* master = layout.band(Band::Kind::Master))
        for (const ReportObject& o : master->objects)
            if (o.kind == ReportObject::Kind::Text)
                columns.push_back(&o);
    std::stable_sort(
        columns.begin(), columns.end(),
        [](const ReportObject* a, const ReportObject* b) { return a->rect.x() < b->rect.x(); });
    return columns;
}

QStringList TableTitles(const ReportTemplate& layout)
{
    // Titles are the plain-literal texts of the page header, ordered by x and matched to columns
    // by position. A column with no title, or an empty one, takes its field name when it holds
    // only a field expression. Example: header literals "Date" and "" over columns [DATE, NAME]
    // give "Date", "NAME".
    std::vector<const ReportObject*> titles;
    if (const Band* header = layout.band(Band::Kind::PageHeader))
        for (const ReportObject& o : header->objects)
            if (o.kind == ReportObject::Kind::Text && o.text.size() == 1 && !o.text[0].expr)
                titles.push_back(&o);
    std::stable_sort(
        titles.begin(), titles.end(),
        [](const ReportObject* a, const ReportObject* b) { return a->rect.x() < b->rect.x(); });
    QStringList result;
    const std::vector<const ReportObject*> columns = TableColumns(layout);
    for (size_t i = 0; i < columns.size(); ++i) {
        const ReportObject* column = columns[i];
        QString title = i < titles.size() ? titles[i]->text[0].literal : QString();
        if (title.isEmpty() && column->text.size() == 1 && column->text[0].expr &&
            column->text[0].expr->kind == Expr::Kind::Field)
            title = column->text[0].expr->name;
        result.append(title);
    }
    return result;
}

std::optional<ReportDocument> BuildReport(std::shared_ptr<const ReportTemplate> layout,
                                          const ReportSources& sources,
                                          const BuildProgress& progress, ReportParts parts,
                                          const RowSink& rows)
{
    // An active records dataset is required. Cancellation through progress gives nullopt; template
    // and data errors propagate.
    if (!sources.records || !sources.records->active())
        throw platform::Error(QStringLiteral("Нет записей для отчёта"));
    try {
        return Builder(std::move(layout), sources, progress, parts, rows).build();
    } catch (const Cancelled&) {
        return std::nullopt;
    }
}

namespace
{

// Every field a template reads, by dataset.
void collectFields(const ReportTemplate& layout, QSet<QString>& records, QSet<QString>& history)
{
    // Walks expression trees with an explicit stack. Names are upper-cased, so each field is
    // listed once whatever its case. Any dataset name other than the records one counts as
    // history.
    std::vector<const Expr*> pending;
    const auto add = [&](const ExprPtr& e) {
        if (e)
            pending.push_back(e.get());
    };
    add(layout.order);
    for (const Band& band : layout.bands) {
        add(band.group);
        for (const ReportObject& o : band.objects) {
            add(o.picture);
            for (const TextPiece& piece : o.text)
                add(piece.expr);
        }
    }
    while (!pending.empty()) {
        const Expr* e = pending.back();
        pending.pop_back();
        if (e->kind == Expr::Kind::Field)
            (e->dataSet == QLatin1String(kRecordDataSet) ? records : history)
                .insert(e->name.toUpper());
        for (const ExprPtr& arg : e->args)
            add(arg);
    }
}

// A dataset of the named fields, open, with rows empty rows.
std::unique_ptr<DataSet> trialDataSet(const QSet<QString>& fields, int rows)
{
    // Every field is declared Memo. Each row holds one default value per field.
    auto ds = std::make_unique<DataSet>();
    for (const QString& name : fields)
        ds->addFieldDef(name, platform::FieldType::Memo);
    ds->open();
    for (int i = 0; i < rows; ++i)
        ds->appendRow(DataSet::Row(size_t(fields.size())));
    return ds;
}

} // namespace

ReportTemplate CheckTemplate(const QByteArray& bytes)
{
    ReportTemplate layout = ParseTemplate(bytes);
    QSet<QString> recordFields, historyFields;
    collectFields(layout, recordFields, historyFields);
    // A no-op deleter, because the pointer only borrows the local layout for these trial builds,
    // whose documents are thrown away.
    const std::shared_ptr<const ReportTemplate> shared(&layout, [](const ReportTemplate*) {});
    // Trial builds run with no rows and then with one, so both the empty-report path and the
    // per-record bands run. Any TemplateError reaches the caller. openHistory does nothing because
    // the trial history is already open.
    for (const int rows : {0, 1}) {
        const auto records = trialDataSet(recordFields, rows);
        const auto history = trialDataSet(historyFields, rows);
        BuildReport(shared, ReportSources{records.get(), history.get(), [] {}});
    }
    return layout;
}

void RenderPage(QPainter& painter, const ReportDocument& document, int page, double pxPerMm)
{
    // A page outside the document draws nothing.
    if (page < 0 || page >= int(document.pages.size()))
        return;
    painter.save();
    for (const DrawnItem& item : document.pages[size_t(page)].items) {
        const ReportObject& o = *item.object;
        // Item rects are in millimetres; multiplying by pxPerMm gives device pixels.
        const QRectF r(item.rect.x() * pxPerMm, item.rect.y() * pxPerMm,
                       item.rect.width() * pxPerMm, item.rect.height() * pxPerMm);
        switch (o.kind) {
        case ReportObject::Kind::Text: {
            painter.setPen(Qt::black);
            painter.setFont(fontOf(o, pxPerMm));
            // The text is inset by the padding on both sides, which is the width textHeight
            // measured.
            painter.drawText(r.adjusted(kTextPaddingMm * pxPerMm, 0, -kTextPaddingMm * pxPerMm, 0),
                             textFlags(o), item.text);
            if (o.frame != ReportObject::NoFrame) {
                painter.setPen(QPen(Qt::black, kFramePenMm * pxPerMm));
                if (o.frame & ReportObject::Left)
                    painter.drawLine(r.topLeft(), r.bottomLeft());
                if (o.frame & ReportObject::Top)
                    painter.drawLine(r.topLeft(), r.topRight());
                if (o.frame & ReportObject::Right)
                    painter.drawLine(r.topRight(), r.bottomRight());
                if (o.frame & ReportObject::Bottom)
                    painter.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case ReportObject::Kind::Line:
            // A line runs from the rect's top-left to its bottom-right corner, with a pen of at
            // least 0.1 mm.
            painter.setPen(QPen(Qt::black, std::max(0.1, o.penWidth) * pxPerMm));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ReportObject::Kind::Picture:
            if (!item.picture.isNull()) {
                // Pictures are scaled to fit the rect, keeping their aspect ratio, and anchored at
                // the top-left.
                const QSizeF fitted =
                    QSizeF(item.picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
                painter.drawImage(QRectF(r.topLeft(), fitted), item.picture);
            }
            break;
        }
    }
    painter.restore();
}

void WritePdf(const ReportDocument& document, const QString& file)
{
    QPdfWriter pdf(file);
    pdf.setTitle(document.layout->name);
    pdf.setCreator(QStringLiteral("logdesk"));
    // 600 dpi is kMeasurePxPerMm's scale, so text wraps in the PDF just where it was measured.
    pdf.setResolution(600);
    pdf.setPageSize(QPageSize(document.layout->orientedPageSize(), QPageSize::Millimeter));
    // Zero margins, because the template's margins are already in the item positions.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&pdf))
        throw platform::Error(QStringLiteral("Не удаётся записать файл %1").arg(file));
    const double pxPerMm = pdf.resolution() / 25.4;
    for (int p = 0; p < int(document.pages.size()); ++p) {
        // The writer starts with one page, so a new page is added only before the second and later
        // pages.
        if (p > 0)
            pdf.newPage();
        RenderPage(painter, document, p, pxPerMm);
    }
    painter.end();
}

} // namespace reports
