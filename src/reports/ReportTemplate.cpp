/*
 * Turns the text of a report template into a ReportTemplate by reading it line by line. Each
 * ordinary line is split into words, and its first word selects a command: set the page or the
 * report settings, open or close a band, or add an object to the open band. Lines starting with
 * "|" add text pieces to the last text object. The parser keeps the current line number, a word
 * cursor, the open band and the last object as members, and m_band and m_object point into vectors
 * of the template being built. After the last line it requires that no band is still open, that at
 * least one band exists and that the page has room for its header and footer. The byte entry point
 * limits the size and checks every line for UTF-8 before parsing the text.
 */
#include "ReportTemplate.h"

#include <QStringDecoder>
#include <QStringList>
#include <cmath>

namespace reports
{

namespace
{

// A word of a line and the column where it starts, counted from 1, so that errors can point at it.
struct Word {
    QString text;
    int column; // from 1
};

// The words of a line, separated by blanks; "..." keeps blanks in a word.
std::vector<Word> splitWords(const QString& line, int lineNumber)
{
    std::vector<Word> words;
    int i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        const int start = i;
        QString text;
        // A quote only opens a word at its start. The quotes are dropped and any quote inside an
        // unquoted word is kept. For example, `text 1 2 "a b"` gives text at column 1, 1 at 6, 2
        // at 8 and "a b" at 10.
        if (line[i] == u'"') {
            ++i;
            while (i < line.size() && line[i] != u'"')
                text += line[i++];
            // An unclosed quote is reported at the column of the opening quote.
            if (i >= line.size())
                throw TemplateError(lineNumber, start + 1, QStringLiteral("не закрыта кавычка \""));
            ++i;
        } else {
            while (i < line.size() && !line[i].isSpace())
                text += line[i++];
        }
        words.push_back({text, start + 1});
    }
    return words;
}

struct PageSize {
    const char* name;
    double width, height;
};
// Widths and heights are in millimetres, portrait, and are matched by name without regard to case.
constexpr PageSize kPageSizes[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 215.9, 279.4}};

const std::vector<std::pair<const char*, Band::Kind>> kBandKinds = {
    {"title", Band::Kind::Title},
    {"pageheader", Band::Kind::PageHeader},
    {"groupheader", Band::Kind::GroupHeader},
    {"master", Band::Kind::Master},
    {"detail", Band::Kind::Detail},
    {"groupfooter", Band::Kind::GroupFooter},
    {"pagefooter", Band::Kind::PageFooter},
    {"summary", Band::Kind::Summary}};

// Sizes in millimetres beyond ten metres are typing errors, not paper.
constexpr double kMaxMillimetres = 10000;

class TemplateParser
{
public:
    // Lines are split on "\n" only, and parse() chops a trailing "\r" from each line, so CRLF text
    // reads the same as LF text.
    explicit TemplateParser(const QString& text) : m_lines(text.split(u'\n')) {}

    ReportTemplate parse()
    {
        // m_number counts from 1 and is a member so that fail() reports the line being parsed.
        for (m_number = 1; m_number <= m_lines.size(); ++m_number) {
            QString line = m_lines[m_number - 1];
            if (line.endsWith(u'\r'))
                line.chop(1);
            const QString trimmed = line.trimmed();
            // Blank lines and lines starting with "#" are skipped. A "|" line is handled before
            // word splitting so its text keeps blanks and quotes exactly as written.
            if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
                continue;
            if (trimmed.startsWith(u'|')) {
                textLine(line);
                continue;
            }
            m_words = splitWords(line, m_number);
            // Word 0 is the command, so its arguments start at index 1.
            m_next = 1;
            statement();
        }
        if (m_band)
            throw TemplateError(m_band->line, 1, QStringLiteral("полоса не закрыта: нет «end»"));
        if (m_template.bands.empty())
            throw TemplateError(1, 1, QStringLiteral("в шаблоне нет ни одной полосы"));
        // This check runs only after all lines because the page size, orientation, margins and
        // bands may come in any order.
        checkPageRoom();
        return std::move(m_template);
    }

private:
    [[noreturn]] void fail(int column, const QString& reason) const
    {
        throw TemplateError(m_number, column, reason);
    }
    const Word& word(int index) const { return m_words[size_t(index)]; }
    bool more() const { return m_next < int(m_words.size()); }
    // The column just past the last word, where a missing word is reported. m_words is never empty
    // here because statement() only runs for lines with non-blank content.
    int endColumn() const
    {
        const Word& last = m_words.back();
        return last.column + int(last.text.size());
    }
    const Word& take(const char* what)
    {
        if (!more())
            fail(endColumn(), QStringLiteral("ожидается %1").arg(QString::fromUtf8(what)));
        return m_words[size_t(m_next++)];
    }
    double number(const char* what)
    {
        const Word& w = take(what);
        bool ok = false;
        // A comma is read as the decimal point, so "12,5" gives 12.5. Negative, infinite or NaN
        // values and values above kMaxMillimetres are refused.
        const double value = QString(w.text).replace(u',', u'.').toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0 || value > kMaxMillimetres)
            fail(w.column, QStringLiteral("ожидается %1 (неотрицательное число), а не «%2»")
                               .arg(QString::fromUtf8(what), w.text));
        return value;
    }

    void statement()
    {
        const Word& command = word(0);
        const QString name = command.text.toLower();
        if (name == QLatin1String("report")) {
            // The name is the rest of the raw line after the six letters of the command, trimmed,
            // so its blanks and quotes are kept. This is why "report" is the one command exempt
            // from the extra-word check below.
            m_template.name = m_lines[m_number - 1].mid(command.column - 1 + 6).trimmed();
        } else if (name == QLatin1String("order")) {
            outsideBand(command);
            // The expression starts one blank after the five letters of "order". With "order" at
            // column 1, start is 7 and the expression is mid(6). The whole rest of the line is one
            // expression, so the cursor jumps to the end and skips the extra-word check.
            const int start = command.column + 6;
            m_template.order =
                ParseExpression(m_lines[m_number - 1].mid(start - 1), m_number, start);
            m_next = int(m_words.size());
        } else if (name == QLatin1String("mode")) {
            outsideBand(command);
            const Word& mode = take("вид отчёта");
            if (mode.text.compare(QLatin1String("record"), Qt::CaseInsensitive) == 0)
                m_template.mode = ReportTemplate::Mode::PerRecord;
            else if (mode.text.compare(QLatin1String("list"), Qt::CaseInsensitive) == 0)
                m_template.mode = ReportTemplate::Mode::List;
            else
                fail(mode.column,
                     QStringLiteral("неизвестный вид отчёта «%1»: record или list").arg(mode.text));
        } else if (name == QLatin1String("page")) {
            outsideBand(command);
            page();
        } else if (name == QLatin1String("band")) {
            outsideBand(command);
            band();
        } else if (name == QLatin1String("end")) {
            if (!m_band)
                fail(command.column, QStringLiteral("«end» без полосы"));
            // Clearing both pointers makes later "|" lines and objects fail until the next band is
            // opened.
            m_band = nullptr;
            m_object = nullptr;
        } else if (name == QLatin1String("text") || name == QLatin1String("line") ||
                   name == QLatin1String("picture")) {
            if (!m_band)
                fail(command.column, QStringLiteral("объект «%1» вне полосы").arg(command.text));
            object(name);
        } else {
            fail(command.column, QStringLiteral("неизвестная команда «%1»").arg(command.text));
        }
        // Every other command must use all its words, and the first unused word is reported.
        if (name != QLatin1String("report") && more())
            fail(word(m_next).column, QStringLiteral("лишнее «%1»").arg(word(m_next).text));
    }

    // Page, mode, order and band commands may only appear between bands, never inside one.
    void outsideBand(const Word& command) const
    {
        if (m_band)
            fail(command.column,
                 QStringLiteral("«%1» внутри полосы: сначала «end»").arg(command.text));
    }

    void page()
    {
        const Word& size = take("размер страницы");
        bool known = false;
        // Named sizes are tried first. Otherwise the word must be "WIDTHxHEIGHT" in millimetres,
        // lowercased first so "200X300" works too. A word that does not split into exactly two
        // parts leaves w and h false and fails.
        for (const PageSize& p : kPageSizes)
            if (size.text.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) {
                m_template.pageSize = {p.width, p.height};
                known = true;
            }
        if (!known) {
            const QStringList parts = size.text.toLower().split(u'x');
            bool w = false, h = false;
            if (parts.size() == 2)
                m_template.pageSize = {parts[0].toDouble(&w), parts[1].toDouble(&h)};
            const QSizeF& s = m_template.pageSize;
            // isEmpty() is true for a zero or negative side, so such sizes are refused together
            // with non-numbers and sizes above the limit.
            if (!w || !h || !std::isfinite(s.width()) || !std::isfinite(s.height()) ||
                s.isEmpty() || s.width() > kMaxMillimetres || s.height() > kMaxMillimetres)
                fail(size.column, QStringLiteral("неизвестный размер страницы «%1»: A3, A4, A5, "
                                                 "Letter или ШИРИНАxВЫСОТА в миллиметрах")
                                      .arg(size.text));
        }
        while (more()) {
            const Word& option = take("параметр");
            const QString o = option.text.toLower();
            // Options may repeat and the last one wins. "margins" takes exactly four numbers in
            // the order left, top, right, bottom.
            if (o == QLatin1String("portrait") || o == QLatin1String("landscape")) {
                m_template.landscape = o == QLatin1String("landscape");
            } else if (o == QLatin1String("margins")) {
                const double left = number("левое поле"), top = number("верхнее поле"),
                             right = number("правое поле"), bottom = number("нижнее поле");
                m_template.margins = {left, top, right, bottom};
            } else {
                fail(option.column,
                     QStringLiteral("неизвестный параметр страницы «%1»").arg(option.text));
            }
        }
    }

    // The page must leave room to print, and the page header with the page
    // footer must fit on it: every page starts with the one and ends with the
    // other.
    void checkPageRoom() const
    {
        // Example: A4 portrait with 10 mm margins on every side leaves 190 by 277 mm. A 20 mm
        // header plus a 15 mm footer take 35 mm, which is under 277, so the check passes.
        const QSizeF page = m_template.orientedPageSize();
        const QMarginsF& m = m_template.margins;
        const double width = page.width() - m.left() - m.right();
        const double height = page.height() - m.top() - m.bottom();
        if (width <= 0 || height <= 0)
            throw TemplateError(1, 1,
                                QStringLiteral("поля страницы не оставляют места для печати"));
        const Band* header = m_template.band(Band::Kind::PageHeader);
        const Band* footer = m_template.band(Band::Kind::PageFooter);
        const double taken = (header ? header->height : 0) + (footer ? footer->height : 0);
        // When taken is not below height, at least one of the two bands exists, because height is
        // positive once the check above passes. So the dereference always finds a band, and the
        // error points at the header's line if there is a header, otherwise at the footer's.
        if (taken >= height)
            throw TemplateError((header ? header : footer)->line, 1,
                                QStringLiteral("полосы pageheader и pagefooter (%1 мм) не "
                                               "помещаются на странице (%2 мм между полями)")
                                    .arg(taken)
                                    .arg(height));
    }

    void band()
    {
        const Word& kindWord = take("вид полосы");
        std::optional<Band::Kind> kind;
        for (const auto& [name, k] : kBandKinds)
            if (kindWord.text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                kind = k;
        if (!kind)
            fail(kindWord.column,
                 QStringLiteral("неизвестная полоса «%1»: title, pageheader, groupheader, master, "
                                "detail, groupfooter, pagefooter, summary")
                     .arg(kindWord.text));
        // Each kind may appear at most once, which lets band() return the first match as the only
        // one.
        if (m_template.band(*kind))
            fail(kindWord.column, QStringLiteral("полоса «%1» уже есть").arg(kindWord.text));
        Band b;
        b.kind = *kind;
        b.line = m_number;
        // The height is required and is the first word after the kind.
        b.height = number("высота полосы");
        while (more()) {
            const Word& option = take("параметр");
            const QString o = option.text.toLower();
            if (o == QLatin1String("autoheight")) {
                b.autoHeight = true;
            } else if (o == QLatin1String("newpage")) {
                b.newPage = true;
            } else if (o == QLatin1String("on") && b.kind == Band::Kind::GroupHeader) {
                // The rest of the line is the grouping expression.
                const QString line = m_lines[m_number - 1];
                // "on" only counts for groupheader; for other kinds it falls through to the
                // unknown-parameter error. The expression starts right after the two letters: "on"
                // at column 20 gives start 22. The rest of the line is taken as the expression, so
                // the cursor jumps to the end.
                const int start = option.column + 2;
                b.group = ParseExpression(line.mid(start - 1), m_number, start);
                m_next = int(m_words.size());
            } else {
                fail(option.column,
                     QStringLiteral("неизвестный параметр полосы «%1»").arg(option.text));
            }
        }
        if (b.kind == Band::Kind::GroupHeader && !b.group)
            fail(kindWord.column, QStringLiteral("у полосы groupheader нет «on ВЫРАЖЕНИЕ»"));
        // No band is open here because outsideBand ran first. So m_band is set only after
        // push_back and stays pointing at this band until "end", since no other band can be pushed
        // meanwhile.
        m_template.bands.push_back(std::move(b));
        m_band = &m_template.bands.back();
        m_object = nullptr;
    }

    void object(const QString& kind)
    {
        ReportObject o;
        o.kind = kind == QLatin1String("text")   ? ReportObject::Kind::Text
                 : kind == QLatin1String("line") ? ReportObject::Kind::Line
                                                 : ReportObject::Kind::Picture;
        o.line = m_number;
        // Four numbers are required in this fixed order, each from 0 to kMaxMillimetres.
        const double x = number("X"), y = number("Y"), w = number("ширина"), h = number("высота");
        o.rect = QRectF(x, y, w, h);
        if (o.kind == ReportObject::Kind::Picture) {
            // The picture word is parsed as an expression and must be a dataset field, such as
            // ReportDataSet."NAME" written as one word. Any other kind of expression is refused.
            const Word& field = take("поле с рисунком");
            o.picture = ParseExpression(field.text, m_number, field.column);
            if (o.picture->kind != Expr::Kind::Field)
                fail(field.column, QStringLiteral("рисунок берётся из поля набора данных"));
        }
        while (more())
            option(o);
        m_band->objects.push_back(std::move(o));
        m_object = &m_band->objects.back();
        // Resetting the count means the first "|" line after this object adds no line break in
        // front of its text.
        m_textLines = 0;
    }

    void option(ReportObject& o)
    {
        const Word& w = take("параметр");
        const QString name = w.text.toLower();
        const bool text = o.kind == ReportObject::Kind::Text;
        // Each option applies only to its own object kind. A name used on the wrong kind, such as
        // "bold" on a line, falls through to the unknown-parameter error.
        if (name == QLatin1String("width") && o.kind == ReportObject::Kind::Line) {
            o.penWidth = number("толщина линии");
        } else if (name == QLatin1String("font") && text) {
            o.fontFamily = take("имя шрифта").text;
        } else if (name == QLatin1String("size") && text) {
            o.fontSize = number("размер шрифта");
            if (o.fontSize < 1)
                fail(w.column, QStringLiteral("размер шрифта меньше 1"));
        } else if (name == QLatin1String("bold") && text) {
            o.bold = true;
        } else if (name == QLatin1String("italic") && text) {
            o.italic = true;
        } else if (name == QLatin1String("underline") && text) {
            o.underline = true;
        } else if (name == QLatin1String("wrap") && text) {
            o.wordWrap = true;
        } else if (name == QLatin1String("autoheight") && text) {
            o.autoHeight = true;
        } else if (name == QLatin1String("align") && text) {
            const Word& a = take("выравнивание");
            const QString v = a.text.toLower();
            // align keeps the current vertical bits and valign keeps the horizontal ones. So
            // "align right valign bottom" gives AlignRight|AlignBottom whichever comes first.
            const Qt::Alignment vertical = o.alignment & Qt::AlignVertical_Mask;
            if (v == QLatin1String("left"))
                o.alignment = Qt::AlignLeft | vertical;
            else if (v == QLatin1String("center"))
                o.alignment = Qt::AlignHCenter | vertical;
            else if (v == QLatin1String("right"))
                o.alignment = Qt::AlignRight | vertical;
            else
                fail(a.column,
                     QStringLiteral("выравнивание left, center или right, а не «%1»").arg(a.text));
        } else if (name == QLatin1String("valign") && text) {
            const Word& a = take("выравнивание по высоте");
            const QString v = a.text.toLower();
            const Qt::Alignment horizontal = o.alignment & Qt::AlignHorizontal_Mask;
            if (v == QLatin1String("top"))
                o.alignment = horizontal | Qt::AlignTop;
            else if (v == QLatin1String("center"))
                o.alignment = horizontal | Qt::AlignVCenter;
            else if (v == QLatin1String("bottom"))
                o.alignment = horizontal | Qt::AlignBottom;
            else
                fail(a.column,
                     QStringLiteral("выравнивание top, center или bottom, а не «%1»").arg(a.text));
        } else if (name == QLatin1String("frame") && text) {
            const Word& f = take("рамка");
            // The frame is reset and then each comma-separated side is OR-ed in, so "left,top"
            // sets both bits. One unknown side fails the whole word.
            o.frame = ReportObject::NoFrame;
            static const std::pair<const char*, int> sides[] = {
                {"none", ReportObject::NoFrame}, {"all", ReportObject::All},
                {"left", ReportObject::Left},    {"top", ReportObject::Top},
                {"right", ReportObject::Right},  {"bottom", ReportObject::Bottom}};
            for (const QString& side : f.text.toLower().split(u',')) {
                bool known = false;
                for (const auto& [sideName, bit] : sides)
                    if (side == QLatin1String(sideName)) {
                        o.frame |= bit;
                        known = true;
                    }
                if (!known)
                    fail(f.column,
                         QStringLiteral("рамка none, all или left,top,right,bottom, а не «%1»")
                             .arg(f.text));
            }
        } else {
            fail(w.column, QStringLiteral("неизвестный параметр «%1»").arg(w.text));
        }
    }

    void textLine(const QString& line)
    {
        // The bar is the first non-blank character because the trimmed line starts with it, so bar
        // + 1 is its column.
        const int bar = int(line.indexOf(u'|'));
        if (!m_object || m_object->kind != ReportObject::Kind::Text)
            fail(bar + 1, QStringLiteral("строка текста «|» не после объекта text"));
        // One blank after the bar belongs to the layout, not to the text.
        int start = bar + 1;
        if (start < line.size() && line[start] == u' ')
            ++start;
        // Every line after the first for the same object is preceded by a newline literal. Two
        // lines "a" and "b" give the pieces a, "\n", b.
        if (m_textLines++ > 0)
            m_object->text.push_back({QStringLiteral("\n"), nullptr});
        // start + 1 is the 1-based column where the text begins, so errors inside its expressions
        // point into the template line.
        for (TextPiece& p : ParseText(line.mid(start), m_number, start + 1))
            m_object->text.push_back(std::move(p));
    }

    QStringList m_lines;
    int m_number = 0;
    std::vector<Word> m_words;
    int m_next = 0;
    ReportTemplate m_template;
    // The open band and the last object added to it, or null. Objects are only added through
    // object(), which sets m_object again right after each push_back.
    Band* m_band = nullptr;
    ReportObject* m_object = nullptr;
    int m_textLines = 0;
};

} // namespace

const Band* ReportTemplate::band(Band::Kind kind) const
{
    // Returns the first band of the kind, or null; the parser allows only one band per kind.
    for (const Band& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

QSizeF ReportTemplate::orientedPageSize() const
{
    // Landscape swaps the sides, so A4 landscape is 297 by 210 mm.
    return landscape ? pageSize.transposed() : pageSize;
}

ReportTemplate ParseTemplate(const QString& text)
{
    return TemplateParser(text).parse();
}

ReportTemplate ParseTemplate(const QByteArray& bytes)
{
    // The size limit is checked before the bytes are copied or decoded.
    if (bytes.size() > kMaxTemplateBytes)
        throw TemplateError(1, 1, QStringLiteral("шаблон больше %1 байт").arg(kMaxTemplateBytes));
    QByteArray content = bytes;
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each line gets its own stateless decoder, so an invalid sequence is reported with its
        // own line number and an error in one line cannot carry into the next. The decoded text is
        // discarded; the whole content is decoded once more below.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(lines[i]);
        if (utf8.hasError())
            throw TemplateError(int(i + 1), 1, QStringLiteral("строка не в кодировке UTF-8"));
    }
    return ParseTemplate(QString::fromUtf8(content));
}

} // namespace reports
