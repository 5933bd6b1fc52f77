// The journal functions, the expressions of templates and the template text:
// what they give, and where a text that does not parse is faulted.

#include "ReportTemplate.h"
#include "DataSet.h"
#include "JournalFunctions.h"
#include "ReportEngine.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <map>

using namespace reports;

// GETLEVEL picks one segment of a backquote-separated path, and REPLACESEP swaps every separator
// for a given text. The second half checks the numbered table that the expression engine calls
// them through.
TEST(JournalFunctions, GetLevelAndReplaceSeparators)
{
    // Each case gives a path, a 1-based level and the segment expected. Level 0, negative levels
    // and levels past the last segment give an empty string here. Empty segments count as levels:
    // in "A``B`" level 2 is the empty segment and level 3 is "B".
    const struct {
        const char* text;
        qint64 level;
        const char* expected;
    } levels[] = {
        {"A`B`C`", 1, "A"}, {"A`B`C`", 3, "C"},
        {"A`B`C`", 4, ""},  {"A`B`C`", 0, ""},
        {"A`B`C`", -2, ""}, {"A`B`C`", 5, ""},
        {"A``B`", 3, "B"},  {"A``B`", 2, ""},
        {"", 1, ""},        {"Котельная`Насос`", 2, "Насос"},
    };
    // The path and level are streamed after the check, so a failure names the case that broke.
    for (const auto& c : levels)
        EXPECT_EQ(GetLevel(QString::fromUtf8(c.text), c.level), QString::fromUtf8(c.expected))
            << c.text << " " << c.level;
    // The trailing separator is replaced too, so "A`B`" with " / " gives "A / B / ". An empty
    // replacement simply strips the separators, giving "ABC".
    EXPECT_EQ(ReplaceSeparators("A`B`", " / "), "A / B / ");
    EXPECT_EQ(ReplaceSeparators("A`B`C`", ""), "ABC");

    // The library as the engine calls it: by number.
    ASSERT_EQ(JournalFunctions().size(), 2u);
    // Lookup by name ignores case: "replacesep" finds index 1. That index is what
    // CallJournalFunction takes.
    EXPECT_EQ(JournalFunctionNumber("GETLEVEL"), 0);
    EXPECT_EQ(JournalFunctionNumber("replacesep"), 1);
    // Arguments go in as a variant list in signature order, so GETLEVEL("A`B`", 2) gives "B" and
    // REPLACESEP("A`B`", "-") gives "A-B-".
    EXPECT_EQ(CallJournalFunction(0, {"A`B`", 2}), "B");
    EXPECT_EQ(CallJournalFunction(1, {"A`B`", "-"}), "A-B-");
    // An index outside the two-entry table yields 0 instead of throwing.
    EXPECT_EQ(CallJournalFunction(7, {"A`B`", "-"}), 0);
    EXPECT_EQ(QString::fromUtf8(kJournalFunctionsCategory), "Для журналов");
    // A description joins the signature and the explanation with a slash. The editor test expects
    // the signature alone as the tree item's text, and the two parts on separate lines in
    // lblFunction.
    EXPECT_EQ(QString::fromUtf8(JournalFunctions()[0].description),
              "GETLEVEL(<Текст>,<Число>)/Возвращает указанный уровень из полного названия "
              "оборудования или журнала");
    EXPECT_EQ(QString::fromUtf8(JournalFunctions()[1].description),
              "REPLACESEP(<Текст>,<Текст>)/Заменяет знаки-разделители уровней оборудования(или "
              "журналов) на указанный текст");
}

namespace
{

// Stands in for the report sources: fields come from a map and the page and record counters are
// fixed numbers. This lets expressions be evaluated without a database.
class FakeContext : public EvaluationContext
{
public:
    // Keys are "DataSet.NAME" with no quotes, e.g. "ReportDataSet.COMMENT". Both
    // ReportDataSet."NUM" and ReportDataSet.NUM in the cases below must resolve to that same key.
    std::map<QString, QVariant> fields;
    QVariant field(const QString& dataSet, const QString& name) const override
    {
        // An unknown key throws platform::Error; the NOSUCH check after the cases relies on this.
        const auto it = fields.find(dataSet + "." + name);
        if (it == fields.end())
            throw platform::Error("no field " + name);
        return it->second;
    }
    QVariant variable(const QString& name) const override
    {
        static const std::map<QString, QVariant> values = {
            {"PAGE", 2}, {"PAGES", 5}, {"LINE", 3}, {"RECNO", 7}, {"COUNT", 40}};
        return values.at(name);
    }
};

} // namespace

// Each text is parsed into literal and bracketed pieces and evaluated against FakeContext. The
// expected strings pin down how dates, numbers, nulls and escapes are printed.
TEST(ReportExpressions, EvaluateOverTheTwoDataSets)
{
    FakeContext context;
    // DATE2 falls exactly at midnight, and its case expects the date with no time. DATE1 prints
    // "8:05", with an unpadded hour.
    context.fields = {
        {"ReportDataSet.COMMENT", "Течь, О'Брайен"},
        {"ReportDataSet.FULLDESCRIPTION", "Котельная`Насос`"},
        {"ReportDataSet.NUM", 12},
        {"ReportDataSet.DATE1", QDateTime(QDate(2026, 12, 1), QTime(8, 5))},
        {"ReportDataSet.DATE2", QDateTime(QDate(2026, 12, 1), QTime(0, 0))},
        {"ReportDataSet.LOAD", 1234567.891},
        {"ReportDataSet.EMPTY", QVariant()},
        {"HistoryDateSet.FIO", "Петров П.П."},
    };
    // Worked results: NUM * 2 + 1 = 25, and NUM / 8 = 12/8 prints "1,5", so division is not
    // integer. FORMATFLOAT groups thousands with a space, uses a decimal comma, and turns -0.04
    // into "0,0" with no sign. A null field prints empty, null + 1 prints empty, and null + 'x'
    // gives "x".
    const struct {
        // A doubled "[[" stands for a literal bracket, so everything after it is printed verbatim.
        // Inside a quoted string a doubled quote stands for one quote, giving "O'Нил".
        const char* text;
        const char* expected;
    } cases[] = {
        {"Запись [ReportDataSet.\"COMMENT\"]", "Запись Течь, О'Брайен"},
        {"[HistoryDateSet.FIO]", "Петров П.П."},
        {"[GETLEVEL(ReportDataSet.\"FULLDESCRIPTION\", 2)]", "Насос"},
        {"[REPLACESEP(ReportDataSet.\"FULLDESCRIPTION\", ' / ')]", "Котельная / Насос / "},
        {"[IF(ReportDataSet.\"NUM\" > 10, 'много', 'мало')]", "много"},
        {"[IF(ReportDataSet.NUM > 10 and not (ReportDataSet.NUM = 12), 'да', 'нет')]", "нет"},
        {"[ReportDataSet.\"DATE1\"] / [ReportDataSet.\"DATE2\"]", "01.12.2026 8:05 / 01.12.2026"},
        {"[FORMATDATETIME('H:mm dd.MM', ReportDataSet.\"DATE1\")]", "8:05 01.12"},
        {"[FORMATDATETIME('d MMMM yyyy', ReportDataSet.\"DATE1\")]", "1 декабря 2026"},
        {"[FORMATFLOAT('#,##0.00', ReportDataSet.\"LOAD\")]", "1 234 567,89"},
        {"[FORMATFLOAT('0.0', -0.04)]", "0,0"},
        {"[ReportDataSet.NUM * 2 + 1] [ReportDataSet.NUM / 8]", "25 1,5"},
        {"[ReportDataSet.\"EMPTY\"]|[ReportDataSet.EMPTY + 1]|[ReportDataSet.EMPTY + 'x']", "||x"},
        {"Стр. [PAGE] из [PAGES], строка [LINE], запись [RECNO] из [COUNT]",
         "Стр. 2 из 5, строка 3, запись 7 из 40"},
        {"[UPPER('ab')][LOWER('CD')][TRIM('  x ')][LENGTH('абв')][COPY('журнал', 2, 3)]",
         "ABcdx3урн"},
        {"[['O''Нил' + ' ' + STR(5)]", "['O''Нил' + ' ' + STR(5)]"},
        {"['O''Нил' + ' ' + STR(5)]", "O'Нил 5"},
    };
    // Every case goes through ParseText and then EvaluateText; the case text is streamed so a
    // failure names it.
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateText(ParseText(QString::fromUtf8(c.text)), context),
                  QString::fromUtf8(c.expected))
            << c.text;
    // A field the context lacks must end in platform::Error, the type that FakeContext::field
    // throws.
    EXPECT_THROW(EvaluateText(ParseText("[ReportDataSet.\"NOSUCH\"]"), context), platform::Error);
}

// One template uses every construct at once. It sets page size, orientation and margins, a title,
// a group header with its "on" expression, a master band with wrapped text, picture and line, a
// detail band and a page footer.
TEST(ReportTemplates, ACompleteTemplateParses)
{
    // A leading '#' line is skipped. Each object's text follows on "| " lines, and the second
    // master object takes two such lines.
    const ReportTemplate t = ParseTemplate(QString::fromUtf8(R"(# Сменный лист
report Сменный лист
page A4 landscape margins 15 10 10 12

band title 12
  text 0 0 267 10 font "Times New Roman" size 14 bold align center
  | Журнал: [REPLACESEP(ReportDataSet."FULLDESCRIPTION", ' / ')]
end
band groupheader 8 on ReportDataSet."S_STATE"
  text 0 0 100 8 bold frame bottom
  | Состояние: [ReportDataSet."S_STATE"]
end
band master 20 autoheight
  text 0 0 40 6 frame all valign center
  | [ReportDataSet."DATE1"]
  text 40 0 227 6 wrap autoheight frame left,right
  | [ReportDataSet."COMMENT"]
  | (запись [RECNO])
  picture 0 7 30 12 ReportDataSet."SIGN"
  line 0 19.5 267 0 width 0,3
end
band detail 5
  text 10 0 100 5 size 8
  | [HistoryDateSet."FIO"]: [HistoryDateSet."KindExplain"]
end
band pagefooter 6
  text 0 0 267 6 align right
  | Страница [PAGE] из [PAGES]
end
)"));
    EXPECT_EQ(t.name, "Сменный лист");
    // "A4 landscape" swaps the portrait sides, giving 297 x 210 mm.
    EXPECT_EQ(t.orientedPageSize(), QSizeF(297, 210));
    // The four margin numbers are read as QMarginsF(left, top, right, bottom), in that order.
    EXPECT_EQ(t.margins, QMarginsF(15, 10, 10, 12));
    ASSERT_EQ(t.bands.size(), 5u);
    const Band* master = t.band(Band::Kind::Master);
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->autoHeight);
    ASSERT_EQ(master->objects.size(), 4u);
    // Index 1 is the second master object, the wrapping comment; indexes 2 and 3 are the picture
    // and the line.
    const ReportObject& comment = master->objects[1];
    EXPECT_EQ(comment.rect, QRectF(40, 0, 227, 6));
    EXPECT_TRUE(comment.wordWrap && comment.autoHeight);
    // "frame left,right" takes a comma-separated list of sides and combines their flags.
    EXPECT_EQ(comment.frame, ReportObject::Left | ReportObject::Right);
    EXPECT_EQ(master->objects[2].kind, ReportObject::Kind::Picture);
    // "width 0,3" is read with a decimal comma as 0.3 mm.
    EXPECT_DOUBLE_EQ(master->objects[3].penWidth, 0.3);
    EXPECT_EQ(t.bands[0].objects[0].fontFamily, "Times New Roman");
    // "align center" sets only the horizontal part; the vertical alignment stays at the top
    // default.
    EXPECT_EQ(t.bands[0].objects[0].alignment, Qt::AlignHCenter | Qt::AlignTop);
    // The group header keeps its "on" expression as a field reference whose name is S_STATE, with
    // no data set or quotes.
    ASSERT_NE(t.band(Band::Kind::GroupHeader)->group, nullptr);
    EXPECT_EQ(t.band(Band::Kind::GroupHeader)->group->name, "S_STATE");
}

// Each malformed text must raise TemplateError with a reason and the 1-based line and column of
// the offending spot.
TEST(ReportTemplates, FaultsAreReportedWithLineAndColumn)
{
    // Column examples: in "  text 0 0 1 1 colour red" the option starts at column 16. A missing
    // height is reported at 13, just past the end of "  text 0 0 1". A band without "end" is
    // faulted at its own "band" line, and a duplicate band at its kind word, column 6, right after
    // "band ".
    const struct {
        const char* text;
        int line;
        int column;
        const char* reason;
    } cases[] = {
        {"band master 10\n  txt 0 0 1 1\nend", 2, 3, "неизвестная команда «txt»"},
        {"band master 10\n  text 0 0 1\nend", 2, 13, "ожидается высота"},
        {"band master 10\n  text 0 0 x 1\nend", 2, 12,
         "ожидается ширина (неотрицательное число), а не «x»"},
        {"text 0 0 1 1", 1, 1, "объект «text» вне полосы"},
        {"band master 10\n  text 0 0 1 1\n  | [ReportDataSet.\"A\"", 3, 5, "не закрыта скобка «[»"},
        {"band master 10\n  text 0 0 1 1\n  | Итого: [Records.\"A\"]\nend", 3, 13,
         "неизвестный набор данных «Records»: есть ReportDataSet и HistoryDateSet"},
        {"band master 10\n  text 0 0 1 1\n  | [SHELL('rm')]\nend", 3, 6,
         "неизвестная функция «SHELL»"},
        {"band master 10\n  text 0 0 1 1\n  | [GETLEVEL('a')]\nend", 3, 6,
         "функции GETLEVEL нужно аргументов: 2"},
        {"band master 10\n  text 0 0 1 1 colour red\nend", 2, 16, "неизвестный параметр «colour»"},
        {"band master 10\n  text 0 0 1 1\n", 1, 1, "полоса не закрыта: нет «end»"},
        {"band master 10\nend\nband master 5\nend", 3, 6, "полоса «master» уже есть"},
        {"band groupheader 5\nend", 1, 6, "у полосы groupheader нет «on ВЫРАЖЕНИЕ»"},
        {"page B7", 1, 6,
         "неизвестный размер страницы «B7»: A3, A4, A5, Letter или ШИРИНАxВЫСОТА в миллиметрах"},
        {"band master 10\n  line 0 0 1 1\n  | текст\nend", 3, 3,
         "строка текста «|» не после объекта text"},
        {"band master 10\n  text 0 0 1 1\n  | [1 +]\nend", 3, 9, "выражение не закончено"},
        {"end", 1, 1, "«end» без полосы"},
    };
    for (const auto& c : cases) {
        try {
            (void)ParseTemplate(QString::fromUtf8(c.text));
            // Reaching this line means the text was accepted, which fails the case.
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.reason(), QString::fromUtf8(c.reason)) << c.text;
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_EQ(e.column(), c.column) << c.text;
            // text() is the message users see: the line and column put before the reason.
            EXPECT_EQ(e.text(), QString("Шаблон отчёта, строка %1, столбец %2: %3")
                                    .arg(c.line)
                                    .arg(c.column)
                                    .arg(QString::fromUtf8(c.reason)));
        }
    }
}

// Hostile templates: each is refused with a clear fault, in bounded time and
// stack, or prints; none may crash the check or a later print.
TEST(ReportTemplates, HostileTemplatesAreRefusedNotFollowed)
{
    // repeated builds large inputs by concatenation. inText wraps an expression in a one-object
    // master band, so only the expression is under test.
    const auto repeated = [](const char* piece, int times) {
        QString text;
        for (int i = 0; i < times; ++i)
            text += QString::fromUtf8(piece);
        return text;
    };
    const auto inText = [](const QString& expression) {
        return "band master 10\n  text 0 0 10 5\n  | [" + expression + "]\nend\n";
    };
    // Each case has a label for the trace, the template text, and the expected reason, or nullptr
    // when the template must pass. The nesting limit of 100 covers parentheses, function calls and
    // unary operators alike, including in "order". A flat chain of binary operators is capped at
    // 500 instead. The A4 page leaves 277 of its 297 mm between the top and bottom margins.
    // Margins of 150 above and 150 below exceed the 297 mm height.
    const struct {
        const char* what;
        QString text;
        const char* reason;
    } cases[] = {
        {"10,000 parentheses", inText(repeated("(", 10000) + "1" + repeated(")", 10000)),
         "выражение вложено глубже 100 уровней"},
        {"10,000 IF(", inText(repeated("IF(1,", 10000) + "1" + repeated(",1)", 10000)),
         "выражение вложено глубже 100 уровней"},
        {"10,000 UPPER(", inText(repeated("UPPER(", 10000) + "'a'" + repeated(")", 10000)),
         "выражение вложено глубже 100 уровней"},
        {"100,000 unary minus", inText(repeated("-", 100000) + "1"),
         "выражение вложено глубже 100 уровней"},
        {"100,000 not", inText(repeated("not ", 100000) + "1"),
         "выражение вложено глубже 100 уровней"},
        {"a sum of 100,000 terms", inText("1" + repeated("+1", 100000)),
         "выражение слишком сложное: более 500 операций подряд; разбейте его на части"},
        {"parentheses in order",
         "order " + repeated("(", 10000) + "1" + repeated(")", 10000) + "\nband master 10\nend\n",
         "выражение вложено глубже 100 уровней"},
        {"an empty file", "", "в шаблоне нет ни одной полосы"},
        {"no bands", "report Пустой\npage A4\n", "в шаблоне нет ни одной полосы"},
        {"a size that is no number", "band master nan\nend\n",
         "ожидается высота полосы (неотрицательное число), а не «nan»"},
        {"an infinite size", "band master inf\nend\n",
         "ожидается высота полосы (неотрицательное число), а не «inf»"},
        {"a page header taller than the page", "band pageheader 300\nend\nband master 10\nend\n",
         "полосы pageheader и pagefooter (300 мм) не помещаются на странице (277 мм между "
         "полями)"},
        {"margins leaving no page",
         "page A4 margins 10 150 10 150\nband pageheader 8\nend\nband master 10\nend\n",
         "поля страницы не оставляют места для печати"},
        {"an unknown report mode", "mode sheets\nband master 10\nend\n",
         "неизвестный вид отчёта «sheets»: record или list"},
        // These print: a page header marked newpage is laid out once a page,
        // a band taller than a page's room is placed at a page's top and
        // clipped at its bottom.
        {"a page header marked newpage",
         "band pageheader 8 newpage\n  text 0 0 50 5\n  | [PAGE]\nend\nband master 10\nend\n",
         nullptr},
        {"a band taller than the page",
         "mode list\nband pageheader 20\nend\nband master 400\n  text 0 0 50 400\n"
         "  | [ReportDataSet.\"COMMENT\"]\nend\nband summary 400\nend\n",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)CheckTemplate(c.text.toUtf8());
            EXPECT_EQ(c.reason, nullptr) << "passed the check";
        } catch (const TemplateError& e) {
            // For a case that must pass, the reason is compared with "(passes)", so the failure
            // output shows the unexpected fault.
            EXPECT_EQ(e.reason(), QString::fromUtf8(c.reason ? c.reason : "(passes)"));
        }
    }

    // Stored bytes: invalid UTF-8 is faulted on its line, an oversized
    // template is not read at all.
    try {
        (void)ParseTemplate(QByteArray("band master 10\n  text 0 0 1 1\n  | \xff\xfe\nend\n"));
        ADD_FAILURE() << "parsed invalid UTF-8";
    } catch (const TemplateError& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_EQ(e.reason(), "строка не в кодировке UTF-8");
    }
    // A template one byte over kMaxTemplateBytes is refused even though it is all '#' comment
    // characters.
    EXPECT_THROW((void)ParseTemplate(QByteArray(kMaxTemplateBytes + 1, '#')), TemplateError);

    // Within the limits, deep expressions still parse and evaluate.
    FakeContext context;
    // 90 levels of parentheses stay under the 100-level limit and 400 additions stay under 500, so
    // this parses: 2 plus 400 ones is 402.
    const ExprPtr deep =
        ParseExpression(repeated("(", 90) + "2" + repeated(")", 90) + repeated("+1", 400));
    EXPECT_EQ(Evaluate(*deep, context).toLongLong(), 402);
}

// By default the template is built once for each record: three records give
// three reports, each with its own title, summary and page numbers; the
// list mode lays all records out in one report.
TEST(ReportTemplates, EachRecordGetsItsOwnReportUnlessTheTemplateAsksForAList)
{
    // Three records with one integer field, N = 1, 2 and 3.
    platform::DataSet records;
    records.addFieldDef("N", platform::FieldType::Integer);
    records.open();
    for (int n = 1; n <= 3; ++n)
        records.appendRow({n});
    ReportSources sources;
    sources.records = &records;
    // The master band has no objects, so each page's texts come only from the title, the summary
    // and the footer. Title 20 + master 150 fit on a page, but the summary's 150 mm after them
    // does not, so each record takes two pages.
    const QString bands = "band title 20\n  text 0 0 50 5\n  | Запись [ReportDataSet.\"N\"]\nend\n"
                          "band master 150\nend\n"
                          "band summary 150\n  text 0 0 50 5\n  | Итог [RECNO] из [COUNT]\nend\n"
                          "band pagefooter 5\n  text 0 0 80 5\n"
                          "  | [PAGE]/[PAGES] [TOTALPAGE]/[TOTALPAGES]\nend\n";
    // Joins a page's drawn texts with " | " in drawing order, so the footer text comes last.
    const auto pageTexts = [](const ReportPage& page) {
        QStringList texts;
        for (const DrawnItem& item : page.items)
            texts << item.text;
        return texts.join(" | ");
    };
    {
        const std::optional<ReportDocument> document =
            BuildReport(std::make_shared<const ReportTemplate>(ParseTemplate(bands)), sources);
        ASSERT_TRUE(document);
        // Title and master on one page, the summary on the next.
        ASSERT_EQ(document->pages.size(), 6u);
        EXPECT_EQ(document->rows.size(), 3u);
        for (int n = 1; n <= 3; ++n) {
            // first is the index of record n's first page. For n = 2 that is pages 2 and 3:
            // "Запись 2 | 1/2 3/6" and "Итог 2 из 3 | 2/2 4/6". PAGE/PAGES count within one
            // record's report, TOTALPAGE/TOTALPAGES count across the whole document, and COUNT
            // stays 3.
            const int first = 2 * (n - 1);
            EXPECT_EQ(pageTexts(document->pages[size_t(first)]),
                      QString("Запись %1 | 1/2 %2/6").arg(n).arg(first + 1));
            EXPECT_EQ(pageTexts(document->pages[size_t(first + 1)]),
                      QString("Итог %1 из 3 | 2/2 %2/6").arg(n).arg(first + 2));
        }
    }
    // In list mode the room is 277 - 5 mm for the footer = 272 mm. Page 1 holds the title and
    // master 1 (170 mm), masters 2 and 3 each need a fresh page, and the summary does not fit
    // after master 3, which makes 4 pages.
    const std::optional<ReportDocument> list = BuildReport(
        std::make_shared<const ReportTemplate>(ParseTemplate("mode list\n" + bands)), sources);
    ASSERT_TRUE(list);
    // The title once, three master bands of 150 mm, the summary once.
    ASSERT_EQ(list->pages.size(), 4u);
    // In a single list report both counter pairs agree, and the summary sees RECNO 3 of COUNT 3.
    EXPECT_EQ(pageTexts(list->pages[0]), "Запись 1 | 1/4 1/4");
    EXPECT_EQ(pageTexts(list->pages[3]), "Итог 3 из 3 | 4/4 4/4");
}

// Page bands never start a page of their own: a page header marked "newpage"
// is laid out once a page, and the records still fill the pages.
TEST(ReportTemplates, APageHeaderNeverStartsAPageOfItsOwn)
{
    platform::DataSet records;
    records.addFieldDef("COMMENT", platform::FieldType::String, 50);
    records.open();
    for (int i = 0; i < 100; ++i)
        records.appendRow({QString::number(i)});
    ReportSources sources;
    sources.records = &records;
    const auto layout = std::make_shared<const ReportTemplate>(
        ParseTemplate(QString("mode list\nband pageheader 8 newpage\n  text 0 0 50 5\n  | Заголовок\nend\n"
                              "band master 10\n  text 0 0 50 5\n  | [ReportDataSet.\"COMMENT\"]\n"
                              "end\n")));
    // With 269 mm left under the 8 mm header, 26 records fit on a page, so 100 records take 4
    // pages (26, 26, 26, 22).
    const std::optional<ReportDocument> document = BuildReport(layout, sources);
    ASSERT_TRUE(document);
    // 277 mm a page: the header, then 26 records of 10 mm.
    EXPECT_EQ(document->pages.size(), 4u);
    // rows holds one entry for each record printed, regardless of how the pages break.
    EXPECT_EQ(document->rows.size(), 100u);
}

// HistoryDateSet is the current record's history in every band: a master band
// of record N shows record N's history, also in the first record and when the
// template has no detail band.
TEST(ReportTemplates, HistoryReadAnywhereBelongsToTheRecordPrinted)
{
    // Two records, RECID 1 and 2, and a history set that openHistory refills for whichever record
    // is current.
    platform::DataSet records, history;
    records.addFieldDef("RECID", platform::FieldType::Integer);
    records.open();
    records.appendRow({1});
    records.appendRow({2});
    history.addFieldDef("FIO", platform::FieldType::String, 50);
    history.open();
    int opened = 0;
    ReportSources sources;
    sources.records = &records;
    sources.history = &history;
    // The builder calls this hook to load the current record's history: RECID 1 gets "Иванов", any
    // other gets "Петров". The counter shows how often it ran.
    sources.openHistory = [&] {
        ++opened;
        const bool first = records.fieldByName("RECID")->asInteger() == 1;
        history.close();
        history.open();
        history.appendRow({QString(first ? "Иванов" : "Петров")});
    };
    // The title and master read history whether or not a detail band exists. Either way each
    // record's history must be loaded exactly once, before its master band is printed.
    for (const bool withDetail : {false, true}) {
        SCOPED_TRACE(withDetail ? "with a detail band" : "without a detail band");
        opened = 0;
        QString text = "band title 5\n  text 0 0 50 5\n  | [HistoryDateSet.\"FIO\"]\nend\n"
                       "band master 5\n  text 0 0 10 5\n  | [ReportDataSet.\"RECID\"]\n"
                       "  text 10 0 50 5\n  | [HistoryDateSet.\"FIO\"]\nend\n";
        if (withDetail)
            text += "band detail 5\n  text 0 0 50 5\n  | [HistoryDateSet.\"FIO\"]\nend\n";
        const std::optional<ReportDocument> document =
            BuildReport(std::make_shared<const ReportTemplate>(ParseTemplate(text)), sources);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->rows.size(), 2u);
        // Each row holds the master band's values for one record in object order: RECID, then the
        // history FIO.
        EXPECT_EQ(document->rows[0], (QVariantList{1, "Иванов"}));
        EXPECT_EQ(document->rows[1], (QVariantList{2, "Петров"}));
        EXPECT_EQ(opened, 2) << "once a record";
    }
}
