#pragma once
// Report templates as text (docs/report-templates.md): the page, the bands
// and their objects with positions and sizes in millimetres, and the texts
// with expressions in brackets. A template that does not parse is refused
// with the line and column of the fault (TemplateError).

#include "ReportExpression.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace reports
{

struct ReportObject {
    enum class Kind { Text, Line, Picture };
    enum Frame { NoFrame = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
    Kind kind = Kind::Text;
    QRectF rect;  // millimetres from the band's top left corner
    int line = 0; // where it stands in the template
    // Text
    std::vector<TextPiece> text;
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int frame = NoFrame;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    bool autoHeight = false;
    // Line: its width in millimetres
    double penWidth = 0.2;
    // Picture: the field that holds it
    ExprPtr picture;
};

struct Band {
    enum class Kind {
        Title,
        PageHeader,
        GroupHeader,
        Master,
        Detail,
        GroupFooter,
        PageFooter,
        Summary
    };
    Kind kind = Kind::Master;
    double height = 0; // millimetres
    bool autoHeight = false;
    bool newPage = false; // starts on a new page (unless the page holds nothing yet)
    ExprPtr group;        // GroupHeader: a new group starts where its value changes
    int line = 0;
    std::vector<ReportObject> objects;
};

struct ReportTemplate {
    // PerRecord builds the whole template once for each record (its own
    // title, pages and summary); List lays all records out in one report.
    enum class Mode { PerRecord, List };
    QString name;
    Mode mode = Mode::PerRecord;
    QSizeF pageSize{210, 297}; // millimetres, portrait
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};
    // The records in the order of this expression (ascending, stable), when given.
    ExprPtr order;
    std::vector<Band> bands; // at most one of each kind, in template order

    const Band* band(Band::Kind kind) const;
    // The page as laid out, orientation applied.
    QSizeF orientedPageSize() const;
};

// A template larger than this is refused before it is read.
inline constexpr qsizetype kMaxTemplateBytes = 1024 * 1024;

// Parses a template text. Raises TemplateError, among others for a template
// without bands, sizes that are no finite number, a page whose margins leave
// no room, and page header and footer that do not fit on a page.
ReportTemplate ParseTemplate(const QString& text);
// The same from stored bytes (UTF-8, each line checked; at most
// kMaxTemplateBytes); a byte order mark is skipped.
ReportTemplate ParseTemplate(const QByteArray& bytes);

} // namespace reports
