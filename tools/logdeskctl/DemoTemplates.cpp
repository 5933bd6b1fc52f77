/*
 * Builds the demo site's report templates and stores them through the reports module.
 * DemoTemplates returns a new list of path, name and text entries on each call, with each text
 * written as a UTF-8 raw string literal in the template language. AddDemoTemplates walks that list
 * once and hands each entry to reports::StoreTemplate for the given data module, with the text
 * turned back into UTF-8 bytes.
 */
#include "DemoTemplates.h"

#include "ReportTemplates.h"

namespace ctl
{

// Each path is a journal path ending in the level separator "`": two entries go to OPER` and one
// to DEFECT`MECH`. A text gives the report line, a mode (record for one sheet per record, list for
// a table), the page and four margins, then bands of text items. Each item gives position and
// size, and the line after it, starting with "|", holds what is printed, with bracketed
// expressions. The widths fill the page between the first and third margins: A4 portrait is 210 −
// 20 − 10 = 180, and landscape is 297 − 15 − 10 = 272.
QList<DemoTemplate> DemoTemplates()
{
    // The shift summary orders by S_STATE, the same field its groupheader breaks on, so the
    // records of each state come together and form one group with its own footer.
    return {
        {QStringLiteral("OPER`"), QStringLiteral("Лист записи"), QString::fromUtf8(R"(# Each record on its own sheet, with its history and signatures.
report Лист записи
mode record
page A4 portrait margins 20 15 10 15

band master 60 autoheight
  text 0 0 180 9 font "Times New Roman" size 15 bold align center
  | Запись № [ReportDataSet."NUM"] журнала «[ReportDataSet."DESCRIPTION"]»
  text 0 10 45 6 bold frame all
  | Создана
  text 45 10 135 6 frame all
  | [ReportDataSet."DATECREATE"]
  text 0 16 45 6 bold frame all
  | Время события
  text 45 16 135 6 frame all
  | [ReportDataSet."DATE1"]
  text 0 22 45 6 bold frame all
  | Оборудование
  text 45 22 135 6 frame all wrap
  | [REPLACESEP(ReportDataSet."E_OBJECT", ' / ')]
  text 0 28 45 6 bold frame all
  | Состояние
  text 45 28 135 6 frame all
  | [ReportDataSet."S_STATE"]
  text 0 34 45 6 bold frame all
  | Нагрузка, МВт
  text 45 34 135 6 frame all
  | [FORMATFLOAT('0.00', ReportDataSet."LOAD_MW")]
  text 0 40 180 14 frame all wrap autoheight
  | [ReportDataSet."COMMENT"]
  text 0 55 180 5 bold size 9
  | История и подписи
end

band detail 5 autoheight
  text 0 0 32 5 size 8 frame bottom
  | [HistoryDateSet."DATECREATE"]
  text 32 0 55 5 size 8 frame bottom
  | [HistoryDateSet."FIO"]
  text 87 0 93 5 size 8 frame bottom wrap autoheight
  | [HistoryDateSet."KindExplain"][IF(HistoryDateSet."KIND" = 100, ': ' + HistoryDateSet."COMMENT", '')]
end

band pagefooter 6
  text 0 0 180 6 size 8 align right
  | Напечатано [DATE] [TIME]. Страница [PAGE] из [PAGES]
end
)")},
        {QStringLiteral("OPER`"), QStringLiteral("Сводка смены"), QString::fromUtf8(R"(# The shift's records grouped by state, with counts.
report Сводка смены
mode list
page A4 landscape margins 15 12 10 12
order ReportDataSet."S_STATE"

band title 12
  text 0 0 272 8 size 14 bold align center
  | Сводка смены: [REPLACESEP(ReportDataSet."FULLDESCRIPTION", ' / ')]
  text 0 8 272 4 size 8 align center
  | Записей: [COUNT]
end

band pageheader 7
  text 0 0 35 7 bold frame all valign center
  | Время
  text 35 0 20 7 bold frame all valign center align center
  | №
  text 55 0 60 7 bold frame all valign center
  | Оборудование
  text 115 0 25 7 bold frame all valign center align right
  | МВт
  text 140 0 132 7 bold frame all valign center
  | Содержание
end

band groupheader 8 on ReportDataSet."S_STATE"
  text 0 2 272 6 bold italic
  | [IF(ReportDataSet."S_STATE" = '', 'Без состояния', ReportDataSet."S_STATE")]
end

band master 6 autoheight
  text 0 0 35 6 frame all
  | [ReportDataSet."DATE1"]
  text 35 0 20 6 frame all align center
  | [ReportDataSet."NUM"]
  text 55 0 60 6 frame all wrap autoheight
  | [GETLEVEL(ReportDataSet."E_OBJECT", 2)]
  text 115 0 25 6 frame all align right
  | [ReportDataSet."LOAD_MW"]
  text 140 0 132 6 frame all wrap autoheight
  | [ReportDataSet."COMMENT"]
end

band groupfooter 6
  text 140 0 132 6 size 8 align right
  | Записей в группе: [LINE]
end

band summary 16
  text 0 4 272 6
  | Всего записей: [COUNT]
  text 0 10 272 6
  | Смену сдал: ____________________      Смену принял: ____________________
end

band pagefooter 5
  text 0 0 272 5 size 8 align right
  | Страница [PAGE] из [PAGES]
end
)")},
        {QStringLiteral("DEFECT`MECH`"), QStringLiteral("Дефекты механики"), QString::fromUtf8(R"(# The defects of the mechanical equipment.
report Дефекты механики
mode list
page A4 portrait margins 20 15 10 15

band title 10 autoheight
  text 0 0 180 8 size 13 bold align center wrap autoheight
  | Дефекты: [REPLACESEP(ReportDataSet."FULLDESCRIPTION", ' / ')]
end

band pageheader 6
  text 0 0 30 6 bold frame all
  | Обнаружен
  text 30 0 45 6 bold frame all
  | Оборудование
  text 75 0 30 6 bold frame all
  | Приоритет
  text 105 0 75 6 bold frame all
  | Описание
end

band master 6 autoheight
  text 0 0 30 6 frame all
  | [FORMATDATETIME('dd.MM.yyyy', ReportDataSet."DATE1")]
  text 30 0 45 6 frame all wrap autoheight
  | [GETLEVEL(ReportDataSet."E_OBJECT", 2)]
  text 75 0 30 6 frame all
  | [ReportDataSet."S_PRIORITY"]
  text 105 0 75 6 frame all wrap autoheight
  | [ReportDataSet."COMMENT"]
end

band pagefooter 5
  text 0 0 180 5 size 8 align right
  | Страница [PAGE] из [PAGES]
end
)")},
    };
}

// Entries are stored in list order, one StoreTemplate call each. The name inside each text's
// report line matches the entry's name, so the stored name and the printed title agree.
void AddDemoTemplates(database::TDM& dm)
{
    for (const DemoTemplate& t : DemoTemplates())
        reports::StoreTemplate(dm, t.path, t.name, t.text.toUtf8());
}

} // namespace ctl
