/*
 * Turns stored form descriptions, which are named properties carrying typed stream values, into Qt
 * widgets. Free helpers convert a StreamValue into integers, booleans, floats, colours, pictures
 * and glyphs; identifier values are looked up in the colour, cursor and charset tables. Component
 * records every property value, reference and event-handler name. Control and its subclasses map
 * layout and look properties onto their widget and keep the designed bounds. After loading,
 * loaded() links the tab order, and a shared resize filter on each container calls
 * ArrangeChildren, which fills the container side by side and moves anchored controls relative to
 * the design size. DataGrid shows its record model through a sorting proxy, with its own column
 * list and optional preview bands under each row.
 */
#include "ComponentControls.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace editing
{

namespace
{

// Pairs a name with a number. FindCode reads only these two fields, so it also accepts the cursor
// table, whose entries carry an extra shape.
struct NamedCode {
    const char* name;
    qint64 code;
};

// Marks a code whose low byte indexes kSystemColorRoles instead of holding an RGB value.
constexpr qint64 kSystemColor = 0x80000000LL;
// ColorValue turns this code and kColorDefault into an invalid QColor. setFaceColor and
// setTextColor ignore an invalid colour, so the widget keeps its palette.
constexpr qint64 kColorNone = 0x1FFFFFFF;
constexpr qint64 kColorDefault = 0x20000000;

// Colour names and their numbers (0x00BBGGRR; system colours are 0x80000000
// plus the system colour index).
constexpr NamedCode kColors[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", kColorNone},
    {"clDefault", kColorDefault},
    {"clScrollBar", kSystemColor | 0},
    {"clBackground", kSystemColor | 1},
    {"clActiveCaption", kSystemColor | 2},
    {"clInactiveCaption", kSystemColor | 3},
    {"clMenu", kSystemColor | 4},
    {"clWindow", kSystemColor | 5},
    {"clWindowFrame", kSystemColor | 6},
    {"clMenuText", kSystemColor | 7},
    {"clWindowText", kSystemColor | 8},
    {"clCaptionText", kSystemColor | 9},
    {"clActiveBorder", kSystemColor | 10},
    {"clInactiveBorder", kSystemColor | 11},
    {"clAppWorkSpace", kSystemColor | 12},
    {"clHighlight", kSystemColor | 13},
    {"clHighlightText", kSystemColor | 14},
    {"clBtnFace", kSystemColor | 15},
    {"clBtnShadow", kSystemColor | 16},
    {"clGrayText", kSystemColor | 17},
    {"clBtnText", kSystemColor | 18},
    {"clInactiveCaptionText", kSystemColor | 19},
    {"clBtnHighlight", kSystemColor | 20},
    {"cl3DDkShadow", kSystemColor | 21},
    {"cl3DLight", kSystemColor | 22},
    {"clInfoText", kSystemColor | 23},
    {"clInfoBk", kSystemColor | 24},
    {"clHotLight", kSystemColor | 26},
    {"clGradientActiveCaption", kSystemColor | 27},
    {"clGradientInactiveCaption", kSystemColor | 28},
    {"clMenuHighlight", kSystemColor | 29},
    {"clMenuBar", kSystemColor | 30},
};

// The palette role that stands for each system colour index.
constexpr QPalette::ColorRole kSystemColorRoles[] = {
    QPalette::Button,
    QPalette::Window,
    QPalette::Highlight,
    QPalette::Mid,
    QPalette::Window,
    QPalette::Base,
    QPalette::Shadow,
    QPalette::WindowText,
    QPalette::Text,
    QPalette::HighlightedText,
    QPalette::Button,
    QPalette::Button,
    QPalette::Dark,
    QPalette::Highlight,
    QPalette::HighlightedText,
    QPalette::Button,
    QPalette::Dark,
    QPalette::PlaceholderText,
    QPalette::ButtonText,
    QPalette::WindowText,
    QPalette::Light,
    QPalette::Shadow,
    QPalette::Midlight,
    QPalette::ToolTipText,
    QPalette::ToolTipBase,
    QPalette::Link,
    QPalette::Link,
    QPalette::Highlight,
    QPalette::Mid,
    QPalette::Highlight,
    QPalette::Window,
};

// Links a cursor name to its stored number and to the Qt shape. The number is what IntegerValue
// yields for the name, and the shape is what the Cursor property sets.
struct CursorName {
    const char* name;
    qint64 code;
    Qt::CursorShape shape;
};

// Some shapes repeat. crSize and crSizeAll share -22, and both give SizeAllCursor whichever entry
// a search finds first.
constexpr CursorName kCursors[] = {
    {"crDefault", 0, Qt::ArrowCursor},        {"crNone", -1, Qt::BlankCursor},
    {"crArrow", -2, Qt::ArrowCursor},         {"crCross", -3, Qt::CrossCursor},
    {"crIBeam", -4, Qt::IBeamCursor},         {"crSize", -22, Qt::SizeAllCursor},
    {"crSizeNESW", -6, Qt::SizeBDiagCursor},  {"crSizeNS", -7, Qt::SizeVerCursor},
    {"crSizeNWSE", -8, Qt::SizeFDiagCursor},  {"crSizeWE", -9, Qt::SizeHorCursor},
    {"crUpArrow", -10, Qt::UpArrowCursor},    {"crHourGlass", -11, Qt::WaitCursor},
    {"crDrag", -12, Qt::DragMoveCursor},      {"crNoDrop", -13, Qt::ForbiddenCursor},
    {"crHSplit", -14, Qt::SplitHCursor},      {"crVSplit", -15, Qt::SplitVCursor},
    {"crMultiDrag", -16, Qt::DragCopyCursor}, {"crSQLWait", -17, Qt::WaitCursor},
    {"crNo", -18, Qt::ForbiddenCursor},       {"crAppStart", -19, Qt::BusyCursor},
    {"crHelp", -20, Qt::WhatsThisCursor},     {"crHandPoint", -21, Qt::PointingHandCursor},
    {"crSizeAll", -22, Qt::SizeAllCursor},
};

// Used only to turn a charset identifier into its number through IntegerValue.
constexpr NamedCode kCharsets[] = {
    {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

// A linear, case-insensitive search that returns the first matching entry. For example, "CLRED" in
// kColors gives 0x0000FF. An unknown name gives no value.
template <typename Table> std::optional<qint64> FindCode(const Table& table, const QString& name)
{
    for (const auto& entry : table)
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.code;
    return std::nullopt;
}

// Any name other than the two handled here, including an empty one, gives left alignment.
Qt::Alignment HorizontalAlignment(const QString& name)
{
    if (name == "taRightJustify")
        return Qt::AlignRight;
    if (name == "taCenter")
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Any unrecognised layout name gives top alignment.
Qt::Alignment VerticalAlignment(const QString& name)
{
    if (name == "tlCenter")
        return Qt::AlignVCenter;
    if (name == "tlBottom")
        return Qt::AlignBottom;
    return Qt::AlignTop;
}

// Re-arranges a container's controls whenever it is resized.
class ArrangeFilter : public QObject
{
public:
    // One filter serves every container in the program. It is made on the first call and parented
    // to qApp, so a QApplication must already exist and the filter lives as long as it does.
    static ArrangeFilter* instance()
    {
        static ArrangeFilter* filter = new ArrangeFilter(qApp);
        return filter;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only resizes of widgets re-arrange. The re-arrangement is applied directly to the
        // watched widget.
        if (event->type() == QEvent::Resize && watched->isWidgetType())
            ArrangeChildren(static_cast<QWidget*>(watched));
        // Returning false lets the resize event still reach the widget itself.
        return false;
    }

private:
    using QObject::QObject;
};

// Stored geometry clamped to what a screen can show: hostile values near
// the integer limits would overflow every rectangle computed from them.
constexpr int kLargestCoordinate = 1 << 20;

// Clamps a coordinate to plus or minus 2^20. A stored Left of 5,000,000 becomes 1,048,576.
int ScreenCoordinate(const StreamValue& value)
{
    return int(std::clamp<qint64>(IntegerValue(value), -kLargestCoordinate, kLargestCoordinate));
}

// Widths and heights are also kept at or above 0, so a negative stored Width becomes 0.
int ScreenExtent(const StreamValue& value)
{
    return int(std::clamp<qint64>(IntegerValue(value), 0, kLargestCoordinate));
}

// Places the aligned controls of one side in the order they are designed.
void PlaceAligned(std::vector<Control*> controls, Align side, QRect& area)
{
    // The sort key puts the control nearest its own edge first. For Bottom and Right the
    // coordinate is negated, so the lowest or right-most control comes first.
    auto key = [side](const Control* c) {
        const QRect b = c->bounds();
        switch (side) {
        case Align::Bottom:
            return -b.bottom();
        case Align::Left:
            return b.left();
        case Align::Right:
            return -b.right();
        default:
            return b.top();
        }
    };
    // A stable sort keeps controls at the same position in the order the container lists them.
    std::stable_sort(controls.begin(), controls.end(),
                     [&](const Control* a, const Control* b) { return key(a) < key(b); });
    // Each control takes its designed height (or width) from the remaining area, and the area
    // shrinks by that much. Every Client control receives the whole remaining area.
    for (Control* c : controls) {
        const QRect b = c->bounds();
        QRect r;
        switch (side) {
        case Align::Top:
            // Example: the area is 200x100 at (0,0) and a top control is 30 high. The control gets
            // (0,0,200,30), and the area then starts at y=30.
            r = QRect(area.left(), area.top(), area.width(), b.height());
            area.setTop(area.top() + b.height());
            break;
        case Align::Bottom:
            // QRect::bottom() is top+height-1, hence the +1. In a 100-high area at y=0, bottom()
            // is 99, so a 20-high control starts at y=80.
            r = QRect(area.left(), area.bottom() + 1 - b.height(), area.width(), b.height());
            area.setBottom(area.bottom() - b.height());
            break;
        case Align::Left:
            r = QRect(area.left(), area.top(), b.width(), area.height());
            area.setLeft(area.left() + b.width());
            break;
        case Align::Right:
            // Mirrors the Bottom case horizontally: the control's left edge is right()+1 minus its
            // width.
            r = QRect(area.right() + 1 - b.width(), area.top(), b.width(), area.height());
            area.setRight(area.right() - b.width());
            break;
        default:
            r = area;
            break;
        }
        // When the area is used up, the rectangle can have a negative size. normalized() turns it
        // into a positive one before the widget gets it.
        c->widget()->setGeometry(r.normalized());
    }
}

// Moves or stretches one control by the difference between the container's design size and its
// current size.
QRect Anchored(const Control& c, QSize designSize, QSize size)
{
    QRect r = c.bounds();
    const int dx = size.width() - designSize.width();
    const int dy = size.height() - designSize.height();
    const int a = c.anchors();
    // With design width 400 and current width 500, dx is 100. Left and right anchors stretch a
    // width of 120 to 220. A right anchor alone moves left from 300 to 400. No horizontal anchor
    // moves the control by 50, keeping it centred.
    if ((a & kAnchorLeft) && (a & kAnchorRight))
        r.setWidth(std::max(0, r.width() + dx));
    else if (a & kAnchorRight)
        r.moveLeft(r.left() + dx);
    else if (!(a & kAnchorLeft))
        r.moveLeft(r.left() + dx / 2);
    // The vertical rules match the horizontal ones, using dy with the top and bottom anchors.
    if ((a & kAnchorTop) && (a & kAnchorBottom))
        r.setHeight(std::max(0, r.height() + dy));
    else if (a & kAnchorBottom)
        r.moveTop(r.top() + dy);
    else if (!(a & kAnchorTop))
        r.moveTop(r.top() + dy / 2);
    return r;
}

} // namespace

// An identifier is tried as a colour, then a cursor, then a charset. "clRed" gives 0x0000FF,
// "crHandPoint" gives -21, and an unknown identifier gives 0. Any other type returns the stored
// integer.
qint64 IntegerValue(const StreamValue& value)
{
    if (value.type == ValueType::Ident)
        return ColorCode(value.text)
            .value_or(CursorCode(value.text).value_or(CharsetCode(value.text).value_or(0)));
    return value.integer;
}

// True holds only for the True value type or the identifier "True" in any case. An integer 1 gives
// false.
bool BooleanValue(const StreamValue& value)
{
    return value.type == ValueType::True ||
           (value.type == ValueType::Ident &&
            value.text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
}

QString TextValue(const StreamValue& value)
{
    return value.text;
}

// Real-valued types return their real value. Currency is stored scaled by 10000, so 12345 gives
// 1.2345. Every other type converts the integer.
double FloatValue(const StreamValue& value)
{
    switch (value.type) {
    case ValueType::Extended:
    case ValueType::Single:
    case ValueType::Date:
        return value.real;
    case ValueType::Currency:
        return double(value.integer) / 10000.0;
    default:
        return double(value.integer);
    }
}

// Collects the text of each list item. A value without a list gives an empty list.
QStringList StringsValue(const StreamValue& value)
{
    QStringList lines;
    for (const StreamValue& item : value.list)
        lines << item.text;
    return lines;
}

std::optional<qint64> ColorCode(const QString& name)
{
    return FindCode(kColors, name);
}

std::optional<qint64> CursorCode(const QString& name)
{
    return FindCode(kCursors, name);
}

std::optional<qint64> CharsetCode(const QString& name)
{
    return FindCode(kCharsets, name);
}

// Masking to 32 bits lets a negative stored integer be read as a system colour. -2147483643
// becomes 0x80000005, which is clWindow and so QPalette::Base.
QColor ColorValue(const StreamValue& value)
{
    const qint64 code = IntegerValue(value) & 0xFFFFFFFFLL;
    // An invalid QColor tells the callers to leave the palette alone.
    if (code == kColorNone || code == kColorDefault)
        return {};
    // A code is treated as a system colour only when its top byte is exactly 0x80.
    if ((code & 0xFF000000LL) == kSystemColor) {
        const qint64 index = code & 0xFF;
        // The role table has 31 entries, so an index above 30 also gives an invalid colour.
        if (index >= qint64(std::size(kSystemColorRoles)))
            return {};
        return QApplication::palette().color(kSystemColorRoles[index]);
    }
    // Codes store red in the low byte, so 0x0000FF gives QColor(255,0,0).
    return QColor(int(code & 0xFF), int((code >> 8) & 0xFF), int((code >> 16) & 0xFF));
}

// Decodes the image part that ExtractGraphicData returns from the stored picture. When decoding
// fails, loadFromData leaves a null QImage.
QImage PictureImage(const QByteArray& data)
{
    QImage image;
    image.loadFromData(ExtractGraphicData(data).image);
    return image;
}

// Takes the first of numGlyphs equal-width cells from a glyph strip. Every pixel with the colour
// of the cell's bottom-left pixel becomes fully transparent.
QPixmap GlyphPixmap(const QImage& glyph, int numGlyphs)
{
    if (glyph.isNull())
        return {};
    // A count of 0 or less counts as 1. A 64-wide strip with 4 glyphs gives a 16-pixel cell, and a
    // strip narrower than the count still gives a 1-pixel cell.
    const int cells = std::max(1, numGlyphs);
    QImage cell = glyph.copy(0, 0, std::max(1, glyph.width() / cells), glyph.height())
                      .convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = cell.pixel(0, cell.height() - 1);
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (cell.pixel(x, y) == transparent)
                cell.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(cell);
}

// ---- Component

void Component::applyProperty(const QString& name, const StreamValue& value)
{
    // Every value is kept, including ones a subclass also handles, so propertyValue can return it
    // later. A repeated name overwrites the earlier value.
    m_values[name] = value;
    // DataField goes on to the data-bound side of the same object. It is reached by dynamic_cast
    // because Component itself is not a DataControl.
    if (name == "DataField")
        if (auto* data = dynamic_cast<DataControl*>(this))
            data->setDataField(TextValue(value));
}

const StreamValue* Component::propertyValue(const QString& name) const
{
    auto it = m_values.find(name);
    // Gives null for a property that was never applied.
    return it == m_values.end() ? nullptr : &it.value();
}

void Component::setReference(const QString& property, const QString& name, QObject* target)
{
    // The name and target are recorded for every reference. A DataSource reference also rebinds a
    // component that is a DataSourceLink.
    m_references[property] = {name, target};
    if (property == "DataSource")
        if (auto* link = dynamic_cast<DataSourceLink*>(this))
            link->setDataSource(target, name);
}

QString Component::referenceName(const QString& property) const
{
    // An unknown property gives an empty name.
    return m_references.value(property).first;
}

QObject* Component::reference(const QString& property) const
{
    // An unknown property gives a null object.
    return m_references.value(property).second;
}

Component::~Component()
{
    // These are widgets that addChild found no widget ancestor for, so this component deletes
    // them. A QPointer reads as null once its widget is gone, and deleting null does nothing.
    for (const QPointer<QWidget>& widget : m_adopted)
        delete widget.data();
}

void Component::addChild(Component& child)
{
    QObject* o = child.object();
    // Non-widget children are simply parented to this component's object.
    if (!o->isWidgetType()) {
        o->setParent(object());
        return;
    }
    // A widget's parent must be a widget.
    auto* widget = static_cast<QWidget*>(o);
    // The walk starts at this component's own object, so a widget component becomes the parent
    // itself. Otherwise the nearest widget ancestor does.
    for (QObject* up = object(); up; up = up->parent())
        if (up->isWidgetType()) {
            widget->setParent(static_cast<QWidget*>(up));
            return;
        }
    // With no widget anywhere up the chain, the child stays without a parent, and the destructor
    // deletes it.
    m_adopted.push_back(widget);
}

void Component::setEventHandler(const QString& event, const QString& method)
{
    // An empty method name removes the handler instead of storing an empty one.
    if (method.isEmpty())
        m_events.remove(event);
    else
        m_events[event] = method;
}

QString Component::eventHandler(const QString& event) const
{
    return m_events.value(event);
}

// The inner DataSource is parented to this component, so it is deleted with it.
TDataSource::TDataSource() : m_source(new platform::DataSource(this)) {}

void TDataSource::setReference(const QString& property, const QString& name, QObject* target)
{
    NonVisualComponent::setReference(property, name, target);
    // Only a platform::DataSet is passed on. For any other target, qobject_cast gives null, which
    // is what the inner source receives.
    if (property == "DataSet")
        m_source->setDataSet(qobject_cast<platform::DataSet*>(target));
}

// A link may point either at a platform::DataSource directly or at a TDataSource wrapping one. Any
// other object, or none, gives null.
platform::DataSource* LinkedDataSource(const DataSourceLink& link)
{
    if (auto* source = qobject_cast<platform::DataSource*>(link.dataSource()))
        return source;
    auto* stored = qobject_cast<TDataSource*>(link.dataSource());
    return stored ? stored->source() : nullptr;
}

void DataSourceLink::setDataSource(QObject* source, const QString& name)
{
    m_dataSource = source;
    m_dataSourceName = name;
    // dataBindingChanged runs only after both the object and its name are set.
    dataBindingChanged();
}

void DataSourceLink::setDataSource(QObject* source)
{
    // The name comes from the object's objectName. A null source gives an empty name.
    setDataSource(source, source ? source->objectName() : QString());
}

void DataControl::setDataField(const QString& field)
{
    m_dataField = field;
    // Like setDataSource, this notifies after the field name is stored.
    dataBindingChanged();
}

// ---- Control

QObject* Control::object()
{
    return m_widget;
}

void Control::applyBounds()
{
    m_widget->setGeometry(m_bounds);
}

// Controls without a caption ignore the Caption and Text properties. Subclasses override this to
// show the text.
void Control::setCaption(const QString&) {}

void Control::setBoundsSize(const QSize& size)
{
    m_bounds.setSize(size);
    applyBounds();
}

void Control::setFaceColor(const QColor& color)
{
    // An invalid colour (clNone, clDefault or an unknown system index) leaves the palette as it
    // is.
    if (!color.isValid())
        return;
    QPalette p = m_widget->palette();
    p.setColor(m_widget->backgroundRole(), color);
    m_widget->setPalette(p);
    // Without auto-fill, a plain widget would not paint its background role, and the colour would
    // not show.
    m_widget->setAutoFillBackground(true);
}

void Control::setTextColor(const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette p = m_widget->palette();
    p.setColor(m_widget->foregroundRole(), color);
    // The Text role is set as well, because editors and item views draw their text with it and not
    // with the foreground role.
    p.setColor(QPalette::Text, color);
    m_widget->setPalette(p);
}

void Control::updateHint()
{
    // The tooltip shows only while ShowHint is on. Hint and ShowHint both call this, so their
    // order in the stream does not matter.
    m_widget->setToolTip(m_showHint ? m_hint : QString());
}

void Control::applyProperty(const QString& name, const StreamValue& value)
{
    // The base call runs first, so the raw value is recorded even for properties handled below.
    Component::applyProperty(name, value);
    if (name == "Left") {
        // m_bounds is the designed rectangle. It is applied at once, and ArrangeChildren and
        // Anchored read it later.
        m_bounds.moveLeft(ScreenCoordinate(value));
        applyBounds();
    } else if (name == "Top") {
        m_bounds.moveTop(ScreenCoordinate(value));
        applyBounds();
    } else if (name == "Width") {
        m_bounds.setWidth(ScreenExtent(value));
        applyBounds();
    } else if (name == "Height") {
        m_bounds.setHeight(ScreenExtent(value));
        applyBounds();
    } else if (name == "Align") {
        static const QStringList kAligns = {"alNone",  "alTop",    "alBottom", "alLeft",
                                            "alRight", "alClient", "alCustom"};
        // A name's position in kAligns becomes the Align value. An unknown name gives -1, which is
        // clamped to 0 (alNone).
        m_align = Align(std::max<qsizetype>(0, kAligns.indexOf(value.text)));
    } else if (name == "Anchors") {
        // The whole anchor set is replaced, and members not listed are cleared. An empty set gives
        // no anchors.
        m_anchors = (value.members.contains("akLeft") ? kAnchorLeft : 0) |
                    (value.members.contains("akTop") ? kAnchorTop : 0) |
                    (value.members.contains("akRight") ? kAnchorRight : 0) |
                    (value.members.contains("akBottom") ? kAnchorBottom : 0);
    } else if (name == "Caption" || name == "Text") {
        setCaption(TextValue(value));
    } else if (name == "Color") {
        setFaceColor(ColorValue(value));
    } else if (name == "Font.Color") {
        setTextColor(ColorValue(value));
    } else if (name.startsWith("Font.")) {
        // Each Font.* property changes the widget's current font, so the separate parts add up. A
        // Size of 0 or less is ignored. A Height of -13 gives a 13-pixel font.
        QFont font = m_widget->font();
        if (name == "Font.Name")
            font.setFamily(TextValue(value));
        else if (name == "Font.Size" && IntegerValue(value) > 0)
            font.setPointSize(int(IntegerValue(value)));
        else if (name == "Font.Height" && IntegerValue(value) != 0)
            font.setPixelSize(int(std::abs(IntegerValue(value))));
        else if (name == "Font.Style") {
            font.setBold(value.members.contains("fsBold"));
            font.setItalic(value.members.contains("fsItalic"));
            font.setUnderline(value.members.contains("fsUnderline"));
            font.setStrikeOut(value.members.contains("fsStrikeOut"));
        }
        m_widget->setFont(font);
    } else if (name == "Visible") {
        m_widget->setVisible(BooleanValue(value));
    } else if (name == "Enabled") {
        m_widget->setEnabled(BooleanValue(value));
    } else if (name == "Hint") {
        m_hint = TextValue(value);
        updateHint();
    } else if (name == "ShowHint") {
        m_showHint = BooleanValue(value);
        updateHint();
    } else if (name == "TabOrder") {
        // Setting TabOrder is what makes a control take part in loaded()'s tab chain.
        m_tabOrder = int(IntegerValue(value));
    } else if (name == "TabStop") {
        m_widget->setFocusPolicy(BooleanValue(value) ? Qt::StrongFocus : Qt::NoFocus);
    } else if (name == "Cursor") {
        // The first cursor entry with the same number supplies the shape. An unknown number leaves
        // the cursor unchanged.
        const qint64 code = IntegerValue(value);
        for (const CursorName& c : kCursors)
            if (c.code == code) {
                m_widget->setCursor(c.shape);
                break;
            }
    } else if (name == "Constraints.MinWidth") {
        m_widget->setMinimumWidth(int(IntegerValue(value)));
    } else if (name == "Constraints.MinHeight") {
        m_widget->setMinimumHeight(int(IntegerValue(value)));
    } else if (name == "Constraints.MaxWidth" && IntegerValue(value) > 0) {
        m_widget->setMaximumWidth(int(IntegerValue(value)));
    } else if (name == "Constraints.MaxHeight" && IntegerValue(value) > 0) {
        m_widget->setMaximumHeight(int(IntegerValue(value)));
    }
}

void Control::addChild(Component& child)
{
    // Children that are not controls get the generic parenting in Component::addChild.
    auto* control = dynamic_cast<Control*>(&child);
    if (!control) {
        Component::addChild(child);
        return;
    }
    QWidget* parent = childParent();
    control->widget()->setParent(parent);
    // Bounds are applied again after reparenting, so the geometry is relative to the new parent.
    control->applyBounds();
    // The resize filter goes on the container. Installing it again on the same container moves it
    // rather than adding a second copy.
    parent->installEventFilter(ArrangeFilter::instance());
}

void Control::loaded()
{
    // Only children with a TabOrder are chained. Orders 2, 0 and 1 give the focus chain 0 -> 1 ->
    // 2, and equal orders keep the children's order.
    std::vector<Control*> ordered;
    for (QObject* o : childParent()->children())
        if (auto* c = dynamic_cast<Control*>(o); c && c->tabOrder())
            ordered.push_back(c);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Control* a, const Control* b) {
        return *a->tabOrder() < *b->tabOrder();
    });
    for (size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1]->widget(), ordered[i]->widget());
}

// Works on the direct Control children of the container only. The sides are filled in the order
// top, bottom, left, right, client, so left and right controls get only the height that top and
// bottom leave over.
void ArrangeChildren(QWidget* container)
{
    std::vector<Control*> controls;
    for (QObject* o : container->children())
        if (auto* c = dynamic_cast<Control*>(o))
            controls.push_back(c);
    if (controls.empty())
        return;
    // contentsRect excludes the container's frame, so aligned controls never cover it.
    QRect area = container->contentsRect();
    for (Align side : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        std::vector<Control*> aligned;
        for (Control* c : controls)
            if (c->align() == side)
                aligned.push_back(c);
        PlaceAligned(aligned, side, area);
    }
    // The container's own design size; a container that is no control (a
    // scroll box's content) keeps its children where they are.
    Control* owner = dynamic_cast<Control*>(container);
    const QSize design = owner ? owner->designClientSize() : container->size();
    for (Control* c : controls)
        if (c->align() == Align::None || c->align() == Align::Custom)
            c->widget()->setGeometry(Anchored(*c, design, container->size()));
    // Recursing into each child's container lays out nested controls in the same pass.
    for (Control* c : controls)
        ArrangeChildren(c->childParent());
}

// ---- TPanel

TPanel::TPanel() : Control(this)
{
    // Sets the frame from the member defaults, so a panel with no bevel properties still gets a
    // style.
    updateFrame();
}

void TPanel::updateFrame()
{
    // A single border wins over the outer bevel, which wins over the inner one. bsSingle with an
    // outer bvRaised gives a plain box.
    int style = QFrame::NoFrame;
    if (m_singleBorder)
        style = QFrame::Box | QFrame::Plain;
    else if (m_bevelOuter == "bvRaised")
        style = QFrame::Panel | QFrame::Raised;
    else if (m_bevelOuter == "bvLowered")
        style = QFrame::Panel | QFrame::Sunken;
    else if (m_bevelInner == "bvRaised")
        style = QFrame::Panel | QFrame::Raised;
    else if (m_bevelInner == "bvLowered")
        style = QFrame::Panel | QFrame::Sunken;
    setFrameStyle(style);
}

void TPanel::applyProperty(const QString& name, const StreamValue& value)
{
    // The panel's own fields are set before the frame is redrawn. Caption is handled in
    // Control::applyProperty, which reaches setCaption below.
    if (name == "BevelOuter")
        m_bevelOuter = value.text;
    else if (name == "BevelInner")
        m_bevelInner = value.text;
    else if (name == "BorderStyle")
        m_singleBorder = value.text == "bsSingle";
    else if (name == "BevelWidth")
        setLineWidth(int(IntegerValue(value)));
    else if (name == "Alignment")
        m_alignment = HorizontalAlignment(value.text) | Qt::AlignVCenter;
    // Every Bevel* property, BevelWidth included, and BorderStyle recomputes the frame.
    if (name.startsWith("Bevel") || name == "BorderStyle")
        updateFrame();
    Control::applyProperty(name, value);
}

void TPanel::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* event)
{
    // The frame is drawn first, then the caption inside the contents rectangle, so the text never
    // covers the bevel.
    QFrame::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(contentsRect(), int(m_alignment), m_caption);
}

// ---- TScrollBox

TScrollBox::TScrollBox() : Control(this), m_content(new QWidget)
{
    // The content widget is not resized with the box. Its size is set in loaded(), and the scroll
    // bars follow that size.
    setWidget(m_content);
    setWidgetResizable(false);
}

void TScrollBox::applyProperty(const QString& name, const StreamValue& value)
{
    // Only bsNone removes the frame. Every other border style gives a styled panel.
    if (name == "BorderStyle")
        setFrameShape(value.text == "bsNone" ? QFrame::NoFrame : QFrame::StyledPanel);
    else if (name == "AutoScroll") {
        const auto policy = BooleanValue(value) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        setHorizontalScrollBarPolicy(policy);
        setVerticalScrollBarPolicy(policy);
    }
    Control::applyProperty(name, value);
}

void TScrollBox::loaded()
{
    // The content covers both the box's own size and every child's designed rectangle. A 200x100
    // box with a child at (150,80) of 100x50 gets a 250x130 content.
    QRect extent(QPoint(0, 0), bounds().size());
    for (QObject* o : m_content->children())
        if (auto* c = dynamic_cast<Control*>(o))
            extent |= c->bounds();
    m_content->resize(extent.size());
    // The tab order is linked only after the content has its size.
    Control::loaded();
}

// ---- TGroupBox, TLabel

TGroupBox::TGroupBox() : Control(this) {}

TLabel::TLabel() : Control(this)
{
    // Applies the default alignment members before any property arrives.
    setAlignment(m_horizontal | m_vertical);
}

void TLabel::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "Alignment")
        m_horizontal = HorizontalAlignment(value.text);
    else if (name == "Layout")
        m_vertical = VerticalAlignment(value.text);
    else if (name == "WordWrap")
        setWordWrap(BooleanValue(value));
    else if (name == "Transparent")
        setAutoFillBackground(!BooleanValue(value));
    else if (name == "AutoSize")
        m_autoSize = BooleanValue(value);
    // The alignment is reapplied after every property, so Alignment and Layout combine whatever
    // order they come in.
    setAlignment(m_horizontal | m_vertical);
    Control::applyProperty(name, value);
    // A label that sizes itself fits its text (a wrapping one keeps its
    // width) whenever the text or its look changes.
    const bool refit =
        name == "Caption" || name == "AutoSize" || name == "WordWrap" || name.startsWith("Font.");
    // A wrapping label keeps its width and takes the height its text needs at that width.
    // Otherwise the label takes its size hint. The refit happens only while AutoSize is on, so an
    // AutoSize that arrives after Caption still triggers one.
    if (m_autoSize && refit)
        setBoundsSize(wordWrap() ? QSize(bounds().width(), heightForWidth(bounds().width()))
                                 : sizeHint());
}

// ---- TImage

TImage::TImage() : Control(this) {}

void TImage::applyProperty(const QString& name, const StreamValue& value)
{
    // The stored picture bytes are decoded once here. A picture that cannot be decoded is null and
    // clears the label.
    if (name == "Picture.Data")
        m_picture = PictureImage(value.bytes);
    else if (name == "Stretch")
        m_stretch = BooleanValue(value);
    else if (name == "Proportional")
        m_proportional = BooleanValue(value);
    else if (name == "Center")
        m_center = BooleanValue(value);
    Control::applyProperty(name, value);
    // Width and Height are included because the scaling depends on the label's size.
    if (name == "Picture.Data" || name == "Stretch" || name == "Proportional" || name == "Center" ||
        name == "Width" || name == "Height")
        showPicture();
}

void TImage::setPicture(const QImage& image)
{
    m_picture = image;
    showPicture();
}

void TImage::showPicture()
{
    // Stretch alone fills the label, ignoring the aspect ratio. Stretch with Proportional, or
    // Proportional with a picture larger than the label, scales while keeping the ratio.
    // Proportional with a picture that fits shows it unscaled.
    setAlignment(m_center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    if (m_picture.isNull()) {
        clear();
        return;
    }
    QImage shown = m_picture;
    // With an empty size nothing is scaled. A 400x300 picture, Proportional only, in a 200x200
    // label becomes 200x150.
    if ((m_stretch || m_proportional) && !size().isEmpty()) {
        const bool fits = m_picture.width() <= width() && m_picture.height() <= height();
        if (m_stretch && !m_proportional)
            shown = m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        else if (m_stretch || !fits)
            shown = m_picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    setPixmap(QPixmap::fromImage(shown));
}

void TImage::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Only a scaled picture depends on the size, so other resizes keep the current pixmap.
    if (m_stretch || m_proportional)
        showPicture();
}

// ---- TBevel

TBevel::TBevel() : Control(this) {}

void TBevel::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "Shape")
        m_shape = value.text;
    else if (name == "Style")
        m_raised = value.text == "bsRaised";
    // A repaint is requested for every property, since Shape and Style change only the drawing.
    update();
    Control::applyProperty(name, value);
}

void TBevel::paintEvent(QPaintEvent*)
{
    if (m_shape == "bsSpacer")
        return;
    QPainter p(this);
    // A raised bevel draws light then dark, and a lowered one dark then light.
    const QColor first = palette().color(m_raised ? QPalette::Light : QPalette::Dark);
    const QColor second = palette().color(m_raised ? QPalette::Dark : QPalette::Light);
    // Shrinking by one pixel keeps the right and bottom lines on the widget's last visible pixel.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // Draws the first line, then a second one shifted by offset in the second colour.
    auto line = [&](QPoint a, QPoint b, QPoint offset) {
        p.setPen(first);
        p.drawLine(a, b);
        p.setPen(second);
        p.drawLine(a + offset, b + offset);
    };
    if (m_shape == "bsTopLine")
        line(r.topLeft(), r.topRight(), {0, 1});
    else if (m_shape == "bsBottomLine")
        line(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1), {0, 1});
    else if (m_shape == "bsLeftLine")
        line(r.topLeft(), r.bottomLeft(), {1, 0});
    else if (m_shape == "bsRightLine")
        line(r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0), {1, 0});
    else {
        // Any other shape, including an unknown one, draws a box. bsFrame adds a second box
        // shifted by one pixel.
        p.setPen(first);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (m_shape == "bsFrame") {
            p.setPen(second);
            p.drawRect(r.adjusted(1, 1, 0, 0));
        }
    }
}

// ---- DataEdit, DataCheckBox, DataMemo, DataComboBox

DataEdit::DataEdit() : Control(this) {}

void DataEdit::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "ReadOnly")
        setReadOnly(BooleanValue(value));
    else if (name == "MaxLength")
        setMaxLength(IntegerValue(value) > 0 ? int(IntegerValue(value)) : 32767);
    else if (name == "PasswordChar")
        setEchoMode(value.text == QChar(0) ? QLineEdit::Normal : QLineEdit::Password);
    else if (name == "Alignment")
        setAlignment(HorizontalAlignment(value.text) | Qt::AlignVCenter);
    else if (name == "BorderStyle" || name == "Style.BorderStyle")
        setFrame(value.text != "bsNone" && value.text != "xbsNone");
    Control::applyProperty(name, value);
}

DataCheckBox::DataCheckBox() : Control(this) {}

void DataCheckBox::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "Checked")
        setChecked(BooleanValue(value));
    else if (name == "AllowGrayed")
        setTristate(BooleanValue(value));
    else if (name == "State")
        setCheckState(value.text == "cbChecked"  ? Qt::Checked
                      : value.text == "cbGrayed" ? Qt::PartiallyChecked
                                                 : Qt::Unchecked);
    Control::applyProperty(name, value);
}

DataMemo::DataMemo() : Control(this) {}

void DataMemo::applyProperty(const QString& name, const StreamValue& value)
{
    // Each stored line becomes one line of the text, joined with newlines.
    if (name == "Lines.Strings")
        setPlainText(StringsValue(value).join('\n'));
    else if (name == "ReadOnly")
        setReadOnly(BooleanValue(value));
    else if (name == "WordWrap")
        setLineWrapMode(BooleanValue(value) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    else if (name == "ScrollBars") {
        const QString& s = value.text;
        // Styles not listed here keep the scroll bars as needed instead of always on.
        setHorizontalScrollBarPolicy(s == "ssHorizontal" || s == "ssBoth" ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(s == "ssVertical" || s == "ssBoth" ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAsNeeded);
    }
    Control::applyProperty(name, value);
}

DataComboBox::DataComboBox(bool editable) : Control(this)
{
    setEditable(editable);
}

// An editable box takes the caption as its edit text.
void DataComboBox::setCaption(const QString& caption)
{
    if (isEditable()) {
        setEditText(caption);
        return;
    }
    // A non-editable box selects the matching item. A missing non-empty caption is added as a new
    // item. An empty caption that matches nothing gives index -1, which clears the selection.
    int index = findText(caption);
    if (index < 0 && !caption.isEmpty()) {
        addItem(caption);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void DataComboBox::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "Items.Strings") {
        // The shown text is remembered across the item replacement and selected again through
        // setCaption, which adds it back if the new list lacks it.
        const QString text = currentText();
        clear();
        addItems(StringsValue(value));
        setCaption(text);
    } else if (name == "Style") {
        // Only the two editable style names make the box editable. Every other style gives a plain
        // drop-down.
        setEditable(value.text == "csDropDown" || value.text == "csSimple");
    } else if (name == "DropDownCount" || name == "DropDownRows") {
        // A value of 0 or less still shows one item.
        setMaxVisibleItems(std::max(1, int(IntegerValue(value))));
    } else if (name == "ReadOnly" && isEditable()) {
        lineEdit()->setReadOnly(BooleanValue(value));
    }
    Control::applyProperty(name, value);
}

// ---- TDBNavigator

TDBNavigator::TDBNavigator() : Control(this)
{
    // nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost,
    // nbCancel, nbRefresh
    static const char* const kFaces[] = {"|◀", "◀", "▶", "▶|", "+", "−", "▲", "✓", "✕", "↻"};
    // Buttons are made in the order of kButtons in applyProperty, and button i is matched to
    // kButtons[i].
    for (const char* face : kFaces) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(face));
        // The buttons take no focus, so tabbing skips them.
        button->setFocusPolicy(Qt::NoFocus);
        m_buttons << button;
    }
}

void TDBNavigator::applyProperty(const QString& name, const StreamValue& value)
{
    static const QStringList kButtons = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                         "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
    if (name == "VisibleButtons") {
        // Buttons not named in the set are hidden, and the rest share the width again.
        for (int i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setVisible(value.members.contains(kButtons[i]));
        layoutButtons();
    } else if (name == "Flat") {
        for (QToolButton* b : m_buttons)
            b->setAutoRaise(BooleanValue(value));
    } else if (name == "Hints.Strings") {
        const QStringList hints = StringsValue(value);
        // Hints are matched to buttons by position. Extra hints, or too few of them, are ignored.
        for (int i = 0; i < m_buttons.size() && i < hints.size(); ++i)
            m_buttons[i]->setToolTip(hints[i]);
    }
    Control::applyProperty(name, value);
}

void TDBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TDBNavigator::layoutButtons()
{
    QList<QToolButton*> shown;
    // isHidden follows only explicit hiding. isVisible would be false for every button while the
    // navigator itself is not shown.
    for (QToolButton* b : m_buttons)
        if (!b->isHidden())
            shown << b;
    for (int i = 0; i < shown.size(); ++i) {
        // Edges are computed from the total width, so the remainder is spread across buttons. A
        // 100-wide navigator with 3 buttons gets widths 33, 33 and 34.
        const int left = width() * i / int(shown.size());
        const int right = width() * (i + 1) / int(shown.size());
        shown[i]->setGeometry(left, 0, right - left, height());
    }
}

// ---- GridColumn

void GridColumn::applyProperty(const QString& name, const StreamValue& value)
{
    // Caption and Title.Caption both set the header text, whichever name the stream uses.
    if (name == "FieldName")
        m_fieldName = TextValue(value);
    else if (name == "Caption" || name == "Title.Caption")
        m_caption = TextValue(value);
    else if (name == "Width")
        m_width = int(IntegerValue(value));
    else if (name == "Visible")
        m_visible = BooleanValue(value);
    else if (name == "Alignment")
        m_alignment = HorizontalAlignment(value.text);
    // The base call also records the raw value.
    Component::applyProperty(name, value);
}

// ---- DataGrid

namespace
{

// The class name of the columns a standard grid makes from its collection.
constexpr char kCollectionColumnClass[] = "TColumn";

class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Model columns beyond the grid's column list get no column, so they keep the default text
        // and alignment.
        if (GridColumn* column = m_grid->columns().value(index.column())) {
            option->text = column->cellText(option->text);
            option->displayAlignment = column->alignment() | Qt::AlignVCenter;
        }
        // With preview rows the cells keep to the top of the row.
        if (!m_grid->previewFieldName().isEmpty())
            option->rect.setHeight(m_grid->cellHeight());
        const bool selected = option->state & QStyle::State_Selected;
        // A colour from rowBackground replaces the default background. Here it gives nothing, so
        // the palette stays in use.
        if (auto background = m_grid->rowBackground(index.row(), selected))
            option->backgroundBrush = *background;
    }

private:
    DataGrid* m_grid;
};

} // namespace

// The rows of a grid as shown: sorted on demand, with the grid's column
// captions as horizontal headers.
class GridRows : public platform::SortedRows
{
public:
    explicit GridRows(DataGrid* grid) : platform::SortedRows(grid), m_grid(grid) {}

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Horizontal display headers show the column's caption, or its field name when the caption
        // is empty. Every other request goes to the base model.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            if (const GridColumn* c = m_grid->columns().value(section))
                return c->caption().isEmpty() ? c->fieldName() : c->caption();
        return platform::SortedRows::headerData(section, orientation, role);
    }

private:
    DataGrid* m_grid;
};

DataGrid::DataGrid() : Control(this), m_rows(new GridRows(this))
{
    // Until a record model is set, the placeholder m_headers is the source, so the headers show
    // even without data.
    m_rows->setSourceModel(&m_headers);
    setModel(m_rows);
    // The delegate is parented to the grid, so it is deleted with it.
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void DataGrid::setRecordModel(QAbstractItemModel* model)
{
    // A null model switches back to the placeholder. The columns are reapplied for whichever
    // source is now in use.
    m_rows->setSourceModel(model ? model : &m_headers);
    applyColumns();
}

QAbstractItemModel* DataGrid::recordModel() const
{
    // The placeholder never counts as a record model.
    return m_rows->sourceModel() == &m_headers ? nullptr : m_rows->sourceModel();
}

void DataGrid::setAutoSort(bool on)
{
    // No sort order until a header is clicked: the rows stay as the model has them.
    if (on && !isSortingEnabled())
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(on);
    if (!on)
        m_rows->sort(-1);
}

std::optional<QColor> DataGrid::rowBackground(int, bool) const
{
    // The base grid never colours rows. The delegate and the preview bands then use the palette.
    return std::nullopt;
}

int DataGrid::previewHeight() const
{
    // With 2 preview lines and a 15-pixel font, the band is 2x15+4 = 34 pixels. With no preview
    // field there is no band.
    return m_previewField.isEmpty() ? 0 : m_previewLines * fontMetrics().height() + 4;
}

QVariant DataGrid::previewOf(int) const
{
    // Gives an empty value here, so each band is painted with an empty text.
    return {};
}

void DataGrid::updateRowHeight()
{
    // The cell height is taken from the default section size only once. Later calls do not add the
    // preview height on top of an earlier total.
    if (m_cellHeight <= 0)
        m_cellHeight = verticalHeader()->defaultSectionSize();
    verticalHeader()->setDefaultSectionSize(m_cellHeight + previewHeight());
}

void DataGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_previewField.isEmpty() || !model())
        return;
    QPainter p(viewport());
    const int rows = model()->rowCount();
    // rowAt gives -1 when no row is at that position. The first row is clamped to 0, and a missing
    // last row means the model's final row.
    const int first = std::max(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = rows - 1;
    for (int r = first; r <= last && r < rows; ++r) {
        // Each band starts m_cellHeight below the top of its row, inside the taller row that
        // updateRowHeight made.
        const QRect band(0, rowViewportPosition(r) + m_cellHeight, viewport()->width(),
                         previewHeight());
        const bool selected = selectionModel() && selectionModel()->isRowSelected(r, {});
        const QColor background =
            selected ? palette().color(QPalette::Highlight)
                     : rowBackground(r, false).value_or(palette().color(QPalette::Base));
        p.fillRect(band, background);
        const QVariant preview = previewOf(r);
        // The inset leaves a 16-pixel margin on the left and small margins elsewhere.
        const QRect inner = band.adjusted(16, 2, -4, -2);
        // An image preview is scaled, keeping its ratio, into the inner rectangle, and the loop
        // moves to the next row. Any other value is drawn as wrapped text.
        if (preview.typeId() == QMetaType::QImage) {
            const QImage image = preview.value<QImage>();
            if (!image.isNull())
                p.drawImage(
                    QRect(inner.topLeft(), image.size().scaled(inner.size(), Qt::KeepAspectRatio)),
                    image);
            continue;
        }
        // Unselected rows draw their preview text in blue.
        p.setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::blue));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, preview.toString());
    }
}

void DataGrid::applyOptions(const QString& name, const QStringList& members)
{
    auto has = [&](const char* m) { return members.contains(QLatin1String(m)); };
    // Each option set replaces every setting it covers, and a member that is absent turns its
    // setting off. The three sets overlap in some settings, so the last one applied wins.
    if (name == "Options") {
        setEditTriggers(has("dgEditing") ? QAbstractItemView::AllEditTriggers
                                         : QAbstractItemView::NoEditTriggers);
        setSelectionBehavior(has("dgRowSelect") ? SelectRows : SelectItems);
        horizontalHeader()->setVisible(has("dgTitles"));
        verticalHeader()->setVisible(has("dgIndicator"));
        setShowGrid(has("dgColLines") || has("dgRowLines"));
        setSelectionMode(has("dgMultiSelect") ? ExtendedSelection : SingleSelection);
    } else if (name == "OptionsBehavior") {
        setAutoSort(has("edgoAutoSort"));
        setEditTriggers(has("edgoEditing") ? QAbstractItemView::AllEditTriggers
                                           : QAbstractItemView::NoEditTriggers);
        setSelectionMode(has("edgoMultiSelect") ? ExtendedSelection : SingleSelection);
    } else if (name == "OptionsView") {
        setSelectionBehavior(has("edgoRowSelect") ? SelectRows : SelectItems);
        verticalHeader()->setVisible(has("edgoIndicator"));
        horizontalHeader()->setStretchLastSection(has("edgoAutoWidth"));
    }
}

void DataGrid::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "Columns") {
        // A collection read anew replaces the columns it made before.
        // Taken out of the list first, then disposed of: the list must never
        // hold a column that is gone.
        QList<GridColumn*> replaced;
        // Only columns made from an earlier Columns collection are removed. Columns added as child
        // components have another class name and stay.
        m_columns.removeIf([&](GridColumn* c) {
            const bool made = c->className() == kCollectionColumnClass;
            if (made)
                replaced << c;
            return made;
        });
        // The removed columns are deleted only after the list no longer holds them.
        qDeleteAll(replaced);
        for (const CollectionItem& item : value.items) {
            auto* column = new GridColumn;
            // The class name marks the column as made from the collection, so the next Columns
            // read replaces it.
            column->setClassName(kCollectionColumnClass);
            column->setParent(this);
            for (const StreamProperty& p : item.properties)
                column->applyProperty(p.name, p.value);
            m_columns << column;
        }
        // Brings the header count, captions, widths and hidden flags up to date with the new list.
        applyColumns();
    } else if (name.startsWith("Options")) {
        applyOptions(name, value.members);
    } else if (name == "ReadOnly" && BooleanValue(value)) {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    } else if (name == "ShowHeader") {
        horizontalHeader()->setVisible(BooleanValue(value));
    } else if (name == "ShowGrid") {
        setShowGrid(BooleanValue(value));
    } else if (name == "DefaultRowHeight") {
        // The row height is kept between 1 and 1000.
        m_cellHeight = std::clamp(int(IntegerValue(value)), 1, 1000);
        updateRowHeight();
    } else if (name == "PreviewFieldName") {
        m_previewField = TextValue(value);
        updateRowHeight();
    } else if (name == "PreviewLines") {
        // The preview keeps between 1 and 20 lines.
        m_previewLines = std::clamp(int(IntegerValue(value)), 1, 20);
        updateRowHeight();
    } else if (name.startsWith("TitleFont.") || name.startsWith("HeaderFont.")) {
        QFont font = horizontalHeader()->font();
        // The part after the first dot is used, so "TitleFont.Size" gives "Size". Style here sets
        // only bold.
        const QString part = name.section('.', 1);
        if (part == "Name")
            font.setFamily(TextValue(value));
        else if (part == "Size" && IntegerValue(value) > 0)
            font.setPointSize(int(IntegerValue(value)));
        else if (part == "Style")
            font.setBold(value.members.contains("fsBold"));
        horizontalHeader()->setFont(font);
    }
    // Grid properties also reach Control, so geometry, colours and the rest still apply.
    Control::applyProperty(name, value);
}

void DataGrid::addChild(Component& child)
{
    // Columns declared as child components join the column list and never become child widgets.
    if (auto* column = dynamic_cast<GridColumn*>(&child)) {
        column->setParent(this);
        m_columns << column;
        return;
    }
    Control::addChild(child);
}

void DataGrid::loaded()
{
    // Runs once every column has been added.
    applyColumns();
    Control::loaded();
}

void DataGrid::applyColumns()
{
    if (!recordModel())
        m_headers.setColumnCount(int(m_columns.size()));
    // Announces the header change, so the captions now in the column list are shown.
    if (const int count = m_rows->columnCount())
        emit m_rows->headerDataChanged(Qt::Horizontal, 0, count - 1);
    // A stored width is kept unless the caption would not fit: the fonts
    // here are wider than those of the workstation that designed the form.
    const QFontMetrics header(horizontalHeader()->font());
    // The caption padding is twice the style's header margin plus 8 pixels.
    const int padding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 8;
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString caption = m_rows->headerData(i, Qt::Horizontal).toString();
        // A stored width of 50 whose caption measures 70 pixels, with a margin of 3, becomes 70+14
        // = 84. A wider stored width is kept.
        setColumnWidth(
            i, std::max(m_columns[i]->width(), header.horizontalAdvance(caption) + padding));
        // Column i of the list sets the width and visibility of model column i.
        setColumnHidden(i, !m_columns[i]->isVisible());
    }
}

} // namespace editing
