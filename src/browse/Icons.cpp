/*
 * Draws every icon in code with QPainter rather than loading image files. Each drawing function
 * works on a 16-unit grid that Make scales onto a transparent 32-pixel pixmap. Cached keeps one
 * QIcon per integer key in a function-local hash, so each icon is drawn once and later calls
 * return the stored one. The four public lookups use separate key ranges so their cached icons
 * never collide: Icon 0 to 15, JournalImage 100 to 102, EquipmentImage 200 to 207 and HistoryImage
 * 300 to 304.
 */
#include "Icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace browse
{

namespace
{

constexpr int kSize = 32; // drawn at 32 px, shown at 16 px and larger

using Draw = void (*)(QPainter&);

QIcon Make(Draw draw)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A factor of 2, so the 16-unit drawing coordinates fill the 32-pixel pixmap.
    p.scale(kSize / 16.0, kSize / 16.0);
    draw(p);
    // The painter is ended before the pixmap is handed to QIcon.
    p.end();
    return QIcon(pixmap);
}

QIcon Cached(int key, Draw draw)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, Make(draw));
    return *it;
}

void Pen(QPainter& p, const QColor& color, qreal width = 1.2)
{
    // Round caps and joins. The width is in grid units, so 1.2 becomes 2.4 pixels after scaling.
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A closed book with a coloured cover.
void Book(QPainter& p, const QColor& cover)
{
    Pen(p, cover.darker(160));
    p.setBrush(cover);
    // The cover, then a white page edge along the bottom and two white title lines.
    p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 12, 8, 2.5));
    Pen(p, Qt::white, 1);
    p.drawLine(QPointF(6, 5), QPointF(11, 5));
    p.drawLine(QPointF(6, 7.5), QPointF(11, 7.5));
}

// A sheet of paper with lines.
void Sheet(QPainter& p)
{
    Pen(p, QColor(90, 90, 90));
    p.setBrush(Qt::white);
    QPainterPath path;
    // The outline cuts the top-right corner from (10, 1.5) to (13, 4.5), giving a folded corner.
    path.moveTo(3, 1.5);
    path.lineTo(10, 1.5);
    path.lineTo(13, 4.5);
    path.lineTo(13, 14.5);
    path.lineTo(3, 14.5);
    path.closeSubpath();
    p.drawPath(path);
    Pen(p, QColor(70, 120, 190), 1);
    for (qreal y : {6.0, 8.5, 11.0})
        p.drawLine(QPointF(5, y), QPointF(11, y));
}

void Folder(QPainter& p)
{
    Pen(p, QColor(160, 120, 20));
    p.setBrush(QColor(250, 210, 90));
    QPainterPath path;
    path.moveTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
}

void Check(QPainter& p, const QColor& c)
{
    Pen(p, c, 2.2);
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
}

void Cross(QPainter& p, const QColor& c)
{
    Pen(p, c, 2.2);
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void Magnifier(QPainter& p)
{
    Pen(p, QColor(50, 80, 140), 1.8);
    p.setBrush(QColor(210, 230, 250));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    Pen(p, QColor(90, 60, 30), 2.6);
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
}

void Pencil(QPainter& p)
{
    Pen(p, QColor(120, 70, 20));
    p.setBrush(QColor(245, 190, 60));
    // The pencil body lies on a diagonal; the darker tip triangle is drawn over its lower-left
    // end.
    p.drawPolygon(QPolygonF(
        {QPointF(3, 13), QPointF(4, 10), QPointF(11.5, 2.5), QPointF(13.5, 4.5), QPointF(6, 12)}));
    p.setBrush(QColor(60, 60, 60));
    p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(4, 10), QPointF(6, 12)}));
}

void Seal(QPainter& p, const QColor& c)
{
    Pen(p, c.darker(150));
    p.setBrush(c);
    // A disc with two ribbon tails below it and a white ring inside.
    p.drawEllipse(QRectF(3, 1.5, 10, 10));
    p.drawPolygon(QPolygonF(
        {QPointF(5, 10), QPointF(4, 15), QPointF(8, 13), QPointF(12, 15), QPointF(11, 10)}));
    Pen(p, Qt::white, 1.3);
    p.drawEllipse(QRectF(5.5, 4, 5, 5));
}

void Clock(QPainter& p)
{
    Pen(p, QColor(40, 70, 120));
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    Pen(p, QColor(40, 70, 120), 1.5);
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

void Printer(QPainter& p)
{
    Pen(p, QColor(70, 70, 70));
    p.setBrush(Qt::white);
    // Paper going in at the top, the body, then paper coming out in front of it.
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(160, 170, 180));
    p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10, 7, 4.5));
}

void Arrows(QPainter& p)
{
    Pen(p, QColor(30, 130, 60), 1.8);
    // Qt gives arc angles in sixteenths of a degree: the arc starts at 30° and sweeps 240°
    // counter-clockwise, and the arrowhead below sits near its start at the upper right.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 240 * 16);
    p.setBrush(QColor(30, 130, 60));
    p.drawPolygon(QPolygonF({QPointF(11, 1.5), QPointF(14.5, 5), QPointF(10, 6)}));
}

void Plug(QPainter& p)
{
    Pen(p, QColor(60, 60, 60));
    p.setBrush(QColor(90, 150, 220));
    p.drawRoundedRect(QRectF(4, 5, 8, 6), 1.5, 1.5);
    Pen(p, QColor(60, 60, 60), 1.6);
    p.drawLine(QPointF(6, 5), QPointF(6, 1.5));
    p.drawLine(QPointF(10, 5), QPointF(10, 1.5));
    p.drawLine(QPointF(8, 11), QPointF(8, 15));
}

void Door(QPainter& p)
{
    Pen(p, QColor(90, 60, 30));
    p.setBrush(QColor(180, 130, 80));
    p.drawRect(QRectF(3, 1.5, 8, 13));
    Pen(p, QColor(200, 40, 40), 1.8);
    p.drawLine(QPointF(9, 8), QPointF(15, 8));
    p.drawLine(QPointF(12.5, 5.5), QPointF(15, 8));
    p.drawLine(QPointF(12.5, 10.5), QPointF(15, 8));
}

void Plus(QPainter& p)
{
    Sheet(p);
    // A sheet with a green disc over its lower-right part; the disc has no outline, and the white
    // plus is drawn on it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 150, 60));
    p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
    Pen(p, Qt::white, 1.6);
    p.drawLine(QPointF(11.5, 9.3), QPointF(11.5, 13.7));
    p.drawLine(QPointF(9.3, 11.5), QPointF(13.7, 11.5));
}

void Copy(QPainter& p)
{
    Pen(p, QColor(90, 90, 90));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(1.5, 1.5, 8, 10));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 4.5, 8, 10));
}

void Paste(QPainter& p)
{
    // A clipboard with a sheet on it.
    Pen(p, QColor(110, 80, 40));
    p.setBrush(QColor(200, 160, 100));
    p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(QRectF(4, 1, 5, 3));
    Pen(p, QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 6.5, 8, 8.5));
}

// Equipment: a machine part whose colour follows the level.
QColor LevelColor(int index)
{
    static const QColor colors[] = {
        QColor(40, 90, 170), QColor(30, 140, 120), QColor(200, 120, 30), QColor(130, 70, 170),
        QColor(180, 50, 60), QColor(70, 70, 70),   QColor(60, 150, 40),  QColor(20, 120, 190)};
    // Indexes outside 0 to 7 take the colour of the nearest end.
    return colors[std::clamp(index, 0, 7)];
}

template <int Level> void Equipment(QPainter& p)
{
    const QColor c = LevelColor(Level);
    Pen(p, c.darker(150));
    p.setBrush(c.lighter(130));
    // Level modulo 4 picks the shape (rounded box, circle, diamond, triangle), so levels 4 to 7
    // repeat the shapes of 0 to 3 in other colours.
    switch (Level % 4) {
    case 0:
        p.drawRoundedRect(QRectF(2, 3, 12, 10), 2, 2);
        break;
    case 1:
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    case 2:
        p.drawPolygon(
            QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}));
        break;
    default:
        p.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
        break;
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6, 6, 4, 4));
}

void AllEquipment(QPainter& p)
{
    // The root item: a factory.
    Pen(p, QColor(60, 60, 60));
    p.setBrush(QColor(120, 130, 150));
    p.drawPolygon(
        QPolygonF({QPointF(1.5, 14.5), QPointF(1.5, 7), QPointF(5.5, 9.5), QPointF(5.5, 7),
                   QPointF(9.5, 9.5), QPointF(9.5, 2), QPointF(12.5, 2), QPointF(12.5, 14.5)}));
    p.setBrush(QColor(250, 220, 100));
    p.drawRect(QRectF(3, 11, 2, 2));
    p.drawRect(QRectF(7, 11, 2, 2));
}

} // namespace

QIcon Icon(IconId id)
{
    // Indexed by int(id) without a range check, so each entry's position decides which drawing an
    // id gets, and id must be one of the 16 positions.
    static const Draw draws[] = {
        [](QPainter& p) { Check(p, QColor(30, 150, 60)); },
        [](QPainter& p) { Cross(p, QColor(200, 40, 40)); },
        Magnifier,
        Plus,
        [](QPainter& p) {
            Sheet(p);
            Pen(p, QColor(50, 80, 140), 1.4);
            p.setBrush(QColor(210, 230, 250));
            p.drawEllipse(QRectF(8, 8, 6, 6));
        },
        Pencil,
        Printer,
        [](QPainter& p) { Cross(p, QColor(200, 40, 40)); },
        Clock,
        Magnifier,
        Arrows,
        Plug,
        Door,
        [](QPainter& p) { Book(p, QColor(120, 90, 170)); },
        Copy,
        Paste,
    };
    return Cached(int(id), draws[int(id)]);
}

QIcon JournalImage(int index)
{
    static const Draw draws[] = {[](QPainter& p) { Book(p, QColor(40, 100, 170)); }, Folder, Sheet};
    // Out-of-range indexes give a null icon and create no cache entry.
    if (index < 0 || index > 2)
        return {};
    return Cached(100 + index, draws[index]);
}

QIcon EquipmentImage(int index)
{
    // Index 5 is the factory drawn for the root item rather than Equipment<5>.
    static const Draw draws[] = {Equipment<0>, Equipment<1>, Equipment<2>, Equipment<3>,
                                 Equipment<4>, AllEquipment, Equipment<6>, Equipment<7>};
    if (index < 0 || index > 7)
        return {};
    return Cached(200 + index, draws[index]);
}

QIcon HistoryImage(int index)
{
    // Ordered to match the numbers HistoryKindImage and SignCheckImage return: 0 and 1 for kinds 0
    // and 1, 2 for kind 100, 3 for a passed check, and 4 for a failed check or kind 101.
    static const Draw draws[] = {
        Plus,
        Pencil,
        [](QPainter& p) { Seal(p, QColor(200, 60, 60)); },
        [](QPainter& p) { Check(p, QColor(30, 150, 60)); },
        [](QPainter& p) { Cross(p, QColor(200, 40, 40)); },
    };
    if (index < 0 || index > 4)
        return {};
    return Cached(300 + index, draws[index]);
}

} // namespace browse
