/*
 * Describes the component classes a stream may name and uses those descriptions to read a stream
 * into live objects. For each class it records the published properties, the kind of value each
 * property accepts, and a factory. The tables are assembled from shared property groups and built
 * once into a registry found by lower-case class name. The public functions list classes and
 * sample property lines, swap factories, set the lookup for names outside the root, and read
 * streams. Reading hands each stream event to ComponentBuilder, which checks the class, the
 * property and the value, creates and parents components as their records begin, and holds back
 * references until the stream has ended. Its finish step then sets the references, calls loaded()
 * in the order records ended, and arranges the root's children; if reading fails before that,
 * components added into an existing root are deleted again.
 */
#include "ComponentRegistry.h"

#include "Error.h"
#include "FormText.h"
#include "MagCtrls.h"
#include "UsUnit.h"

#include <QHash>
#include <QPointer>
#include <initializer_list>
#include <limits>

namespace editing
{

using platform::Error;

namespace
{

// What a published property accepts from the stream.
enum class Kind {
    Integer,    // Int8, Int16, Int32
    Boolean,    // False, True (or those names as identifiers)
    Enum,       // an identifier of the property's list
    Set,        // a set of members of the property's list
    String,     // any string type
    Char,       // a string of one character
    Float,      // the float type of the property's kind, or an integer
    Color,      // an integer or a colour name
    Cursor,     // an integer or a cursor name
    Charset,    // an integer or a character set name
    Event,      // a published method of the root, or nil
    Reference,  // a component name, or nil
    Binary,     // data the object reads itself
    Strings,    // a list of strings
    Collection, // items with the property's item table
};

// The identifiers of an enumeration or set: a fixed list, or, for the option
// types of the extended controls, every identifier with a fixed prefix.
struct Idents {
    QStringList names;
    QString prefix;

    // With a prefix, the name must start with it (case-sensitively) and have at least one more
    // character: for prefix xbs, xbsSingle passes while xbs alone or XBSSingle fails. Without a
    // prefix, the name must appear in the list, also case-sensitively.
    bool accepts(const QString& name) const
    {
        if (!prefix.isEmpty())
            return name.startsWith(prefix) && name.size() > prefix.size();
        return names.contains(name);
    }
};

// Declared ahead so that Defs can name it and a PropertyDef can hold its collection's item table.
struct PropertyDef;
using Defs = std::vector<PropertyDef>;

struct PropertyDef {
    QString name;
    Kind kind = Kind::Integer;
    // Points to one of the namespace-scope lists below. It is set by En and SetOf and must be
    // present for the Enum and Set kinds, because CheckValue and SampleValue read through it.
    const Idents* idents = nullptr;
    // For the Float kind: the stream type accepted besides integers. The date and time properties
    // use ValueType::Date here.
    ValueType floatType = ValueType::Extended;
    // Shared, so copying this definition into each class table keeps a single item table. It is
    // read only for the Collection kind, where Coll always sets it.
    std::shared_ptr<const Defs> items; // Collection
};

// Linear, case-insensitive search that returns the first definition with that name, or null. It is
// used for collection items, whose tables are plain vectors rather than hashes.
const PropertyDef* FindIn(const Defs& defs, const QString& name)
{
    for (const PropertyDef& d : defs)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

struct ClassDef {
    QString name;
    // A later definition with the same lower-case name replaces an earlier one on insert. For
    // example, TdxDBPopupEdit keeps the PopupWidth from its own list rather than the one from
    // ExtendedDropDownDefs.
    QHash<QString, PropertyDef> properties; // by lower-case name
    // Filled only for TUForm. Under any other root the list is empty, so an event value that names
    // a method is rejected there and only nil is accepted.
    QStringList methods;                    // published methods, for event handlers
    // Returns a new, unparented component. ReplaceComponentFactory may swap it; the swap affects
    // only later reads.
    ComponentFactory create;

    // Lower-cases the argument so that any spelling in the stream finds the entry; null when the
    // class has no such property.
    const PropertyDef* find(const QString& property) const
    {
        auto it = properties.constFind(property.toLower());
        return it == properties.constEnd() ? nullptr : &it.value();
    }
};

// ---- property table builders

PropertyDef Def(const char* name, Kind kind)
{
    // Sets neither idents nor items; En, SetOf and Coll add those. On its own, Def is therefore
    // only fit for kinds that need neither.
    return {name, kind, nullptr, ValueType::Extended, nullptr};
}
PropertyDef Int(const char* n)
{
    return Def(n, Kind::Integer);
}
PropertyDef Bool(const char* n)
{
    return Def(n, Kind::Boolean);
}
PropertyDef Str(const char* n)
{
    return Def(n, Kind::String);
}
PropertyDef Col(const char* n)
{
    return Def(n, Kind::Color);
}
PropertyDef Ref(const char* n)
{
    return Def(n, Kind::Reference);
}
PropertyDef Bin(const char* n)
{
    return Def(n, Kind::Binary);
}
PropertyDef Lines(const char* n)
{
    return Def(n, Kind::Strings);
}
PropertyDef En(const char* n, const Idents& idents)
{
    PropertyDef d = Def(n, Kind::Enum);
    // Only the address is stored, so the list must outlive the table. Every list passed here is a
    // namespace-scope constant.
    d.idents = &idents;
    return d;
}
PropertyDef SetOf(const char* n, const Idents& idents)
{
    PropertyDef d = Def(n, Kind::Set);
    d.idents = &idents;
    return d;
}
PropertyDef Flt(const char* n, ValueType type = ValueType::Extended)
{
    PropertyDef d = Def(n, Kind::Float);
    // Leaving the default keeps Extended, the type used by MaxValue, MinValue and Increment.
    d.floatType = type;
    return d;
}
PropertyDef Coll(const char* n, Defs items)
{
    PropertyDef d = Def(n, Kind::Collection);
    // The item table moves into an immutable shared vector. Nested collections, such as
    // SummaryItems inside SummaryGroups, are then checked by recursing through items.
    d.items = std::make_shared<const Defs>(std::move(items));
    return d;
}

// Each name becomes an Event property. Its value must be nil, or a method the root class
// publishes.
Defs Events(std::initializer_list<const char*> names)
{
    Defs defs;
    for (const char* n : names)
        defs.push_back(Def(n, Kind::Event));
    return defs;
}

// Concatenates by value, keeping a's order and then b's. Duplicate names survive here; they are
// settled only when the Registry inserts them into a hash, where the later one wins.
Defs operator+(Defs a, const Defs& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds dotted names: FontDefs("Font.") yields Font.Color, Font.Style and so on. The prefix must
// therefore carry its own trailing dot.
Defs Prefixed(const QString& prefix, Defs defs)
{
    for (PropertyDef& d : defs)
        d.name = prefix + d.name;
    return defs;
}

// ---- identifier lists

const Idents kAlign{{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"},
                    {}};
const Idents kAnchors{{"akLeft", "akTop", "akRight", "akBottom"}, {}};
const Idents kAlignment{{"taLeftJustify", "taRightJustify", "taCenter"}, {}};
// The two-member subset of kAlignment, for TDBCheckBox, whose caption sits only left or right.
const Idents kLeftRight{{"taLeftJustify", "taRightJustify"}, {}};
const Idents kTextLayout{{"tlTop", "tlCenter", "tlBottom"}, {}};
const Idents kBevelCut{{"bvNone", "bvLowered", "bvRaised", "bvSpace"}, {}};
const Idents kBevelEdges{{"beLeft", "beTop", "beRight", "beBottom"}, {}};
const Idents kBevelKind{{"bkNone", "bkTile", "bkSoft", "bkFlat"}, {}};
const Idents kBorderStyle{{"bsNone", "bsSingle"}, {}};
const Idents kFormBorderStyle{
    {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}, {}};
const Idents kBorderIcons{{"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}, {}};
const Idents kFormStyle{{"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}, {}};
const Idents kPosition{{"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                        "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                        "poOwnerFormCenter"},
                       {}};
const Idents kWindowState{{"wsNormal", "wsMinimized", "wsMaximized"}, {}};
const Idents kPrintScale{{"poNone", "poProportional", "poPrintToFit"}, {}};
const Idents kDefaultMonitor{{"dmDesktop", "dmPrimary", "dmMainForm", "dmActiveForm"}, {}};
const Idents kFontStyle{{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, {}};
const Idents kFontPitch{{"fpDefault", "fpVariable", "fpFixed"}, {}};
const Idents kDragKind{{"dkDrag", "dkDock"}, {}};
const Idents kDragMode{{"dmManual", "dmAutomatic"}, {}};
const Idents kBiDiMode{
    {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"}, {}};
const Idents kHelpType{{"htKeyword", "htContext"}, {}};
const Idents kImeMode{{"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha",
                       "imHira", "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel"},
                      {}};
const Idents kCharCase{{"ecNormal", "ecUpperCase", "ecLowerCase"}, {}};
const Idents kScrollStyle{{"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, {}};
const Idents kScrollBarKind{{"ssRegular", "ssFlat", "ssHotTrack"}, {}};
const Idents kBevelShape{
    {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}, {}};
const Idents kBevelStyle{{"bsLowered", "bsRaised"}, {}};
const Idents kBitBtnKind{{"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose",
                          "bkAbort", "bkRetry", "bkIgnore", "bkAll"},
                         {}};
const Idents kButtonLayout{{"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}, {}};
const Idents kButtonStyle{{"bsAutoDetect", "bsWin31", "bsNew"}, {}};
const Idents kCheckBoxState{{"cbUnchecked", "cbChecked", "cbGrayed"}, {}};
const Idents kNavButtons{{"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete",
                          "nbEdit", "nbPost", "nbCancel", "nbRefresh"},
                         {}};
const Idents kGridOptions{{"dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator",
                           "dgColumnResize", "dgColLines", "dgRowLines", "dgTabs", "dgRowSelect",
                           "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit",
                           "dgMultiSelect"},
                          {}};
const Idents kColumnButtonStyle{{"cbsAuto", "cbsEllipsis", "cbsNone"}, {}};
const Idents kComboStyle{
    {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}, {}};
const Idents kDropDownAlign{{"daLeft", "daRight", "daCenter"}, {}};
const Idents kOpenOptions{
    {"ofReadOnly",         "ofOverwritePrompt",    "ofHideReadOnly",        "ofNoChangeDir",
     "ofShowHelp",         "ofNoValidate",         "ofAllowMultiSelect",    "ofExtensionDifferent",
     "ofPathMustExist",    "ofFileMustExist",      "ofCreatePrompt",        "ofShareAware",
     "ofNoReadOnlyReturn", "ofNoTestFileCreate",   "ofNoNetworkButton",     "ofNoLongNames",
     "ofOldStyleDialog",   "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
     "ofDontAddToRecent",  "ofForceShowHidden"},
    {}};
const Idents kOpenOptionsEx{{"ofExNoPlacesBar"}, {}};
// Used both as an enumeration (StartOfWeek) and as a set (Weekends) of TDBDateEdit.
const Idents kWeekDay{{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}, {}};
const Idents kYearDigits{{"dyDefault", "dyFour", "dyTwo"}, {}};
const Idents kCalendarStyle{{"csPopup", "csDialog"}, {}};
const Idents kRxGlyphKind{{"gkCustom", "gkDefault", "gkDropDown", "gkEllipsis"}, {}};
const Idents kRxPopupAlign{{"epaRight", "epaLeft"}, {}};
const Idents kLookAndFeel{{"lfStandard", "lfFlat", "lfUltraFlat"}, {}};
const Idents kEdges{{"edgLeft", "edgTop", "edgRight", "edgBottom"}, {}};
const Idents kSortOrder{{"csNone", "csUp", "csDown"}, {}};
// The option sets and styles of the extended controls are identified by
// their prefixes; the members the widgets act on are interpreted, the rest
// kept.
const Idents kGridOptionSet{{}, "edgo"};
const Idents kEditBorderStyle{{}, "xbs"};
const Idents kEditButtonStyle{{}, "bts"};
const Idents kEditButtonTransparence{{}, "ebt"};
const Idents kSummaryType{{}, "cst"};
const Idents kPopupBorder{{}, "pb"};
const Idents kPopupFormBorderStyle{{}, "pbs"};
const Idents kNullStyle{{}, "nss"};
const Idents kGraphicTransparency{{}, "gt"};
// A fixed list among the prefixed ones, so only these two identifiers fit ValueType.
const Idents kSpinValueType{{"vtInt", "vtFloat"}, {}};
const Idents kBandFixed{{}, "bf"};
const Idents kDateOnError{{}, "de"};
const Idents kDateButtons{{}, "btn"};
const Idents kTimeFormat{{}, "tf"};
const Idents kFilterStatus{{}, "fs"};

// ---- property groups

Defs FontDefs(const QString& prefix)
{
    // Every font property under a prefix such as Font., TitleFont. or HeaderFont., giving names
    // like TitleFont.Style, which takes a set of kFontStyle members.
    return Prefixed(prefix,
                    {Def("Charset", Kind::Charset), Col("Color"), Int("Height"), Str("Name"),
                     En("Pitch", kFontPitch), Int("Size"), SetOf("Style", kFontStyle)});
}

Defs ScrollBarDefs(const QString& prefix)
{
    // Scroll bar settings under HorzScrollBar. or VertScrollBar., for forms and scroll boxes.
    return Prefixed(prefix, {Int("ButtonSize"), Col("Color"), Int("Increment"), Int("Margin"),
                             Bool("ParentColor"), Int("Position"), Int("Range"), Int("Size"),
                             Bool("Smooth"), En("Style", kScrollBarKind), Int("ThumbSize"),
                             Bool("Tracking"), Bool("Visible")});
}

// Every control: bounds, alignment, visibility, hints, mouse events.
Defs ControlDefs()
{
    // Nested properties such as Constraints are entered under their dotted names. The class table
    // stays flat, and find matches the whole dotted name, for example constraints.maxheight.
    return Defs{Int("Left"),
                Int("Top"),
                Int("Width"),
                Int("Height"),
                En("Align", kAlign),
                SetOf("Anchors", kAnchors),
                Int("Constraints.MaxHeight"),
                Int("Constraints.MaxWidth"),
                Int("Constraints.MinHeight"),
                Int("Constraints.MinWidth"),
                Def("Cursor", Kind::Cursor),
                Def("DragCursor", Kind::Cursor),
                En("DragKind", kDragKind),
                En("DragMode", kDragMode),
                Bool("Enabled"),
                Bool("Visible"),
                Str("Hint"),
                Bool("ShowHint"),
                Bool("ParentShowHint"),
                Int("Tag"),
                Int("HelpContext"),
                Str("HelpKeyword"),
                En("HelpType", kHelpType),
                Ref("PopupMenu"),
                En("BiDiMode", kBiDiMode),
                Bool("ParentBiDiMode")} +
           Events({"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver",
                   "OnEndDock", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                   "OnMouseEnter", "OnMouseLeave", "OnStartDock", "OnStartDrag", "OnResize",
                   "OnCanResize", "OnConstrainedResize"});
}

// Components without a window: a designer stores where it placed their icon.
Defs DesignPlaceDefs()
{
    // Only the icon position. Such components get none of the bounds, look or mouse-event
    // properties of ControlDefs.
    return Defs{Int("Left"), Int("Top")};
}

Defs LookDefs()
{
    // Colour and font, shared by forms and by every visual control.
    return Defs{Col("Color"), Bool("ParentColor"), Bool("ParentFont")} + FontDefs("Font.");
}

// Controls with a window of their own: focus, keyboard, docking, bevels.
Defs WindowedDefs()
{
    return Defs{Int("TabOrder"),
                Bool("TabStop"),
                Bool("Ctl3D"),
                Bool("ParentCtl3D"),
                En("ImeMode", kImeMode),
                Str("ImeName"),
                Bool("DockSite"),
                Bool("UseDockManager"),
                SetOf("BevelEdges", kBevelEdges),
                En("BevelInner", kBevelCut),
                En("BevelOuter", kBevelCut),
                En("BevelKind", kBevelKind),
                Int("BevelWidth"),
                Int("BorderWidth"),
                Bool("AutoSize"),
                Bool("ParentBackground"),
                Bool("DoubleBuffered")} +
           Events({"OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnDockDrop",
                   "OnDockOver", "OnGetSiteInfo", "OnUnDock", "OnMouseWheel", "OnMouseWheelDown",
                   "OnMouseWheelUp"});
}

// For controls drawn without a window of their own, such as TLabel and TDBText.
Defs VisualDefs()
{
    return ControlDefs() + LookDefs();
}

// Control, look and windowed properties: the base of panels, standard editors, grids and buttons.
Defs WinDefs()
{
    return ControlDefs() + LookDefs() + WindowedDefs();
}

Defs DataDefs()
{
    // The binding of a data-aware control. DataSource is a reference, so it is set only after the
    // stream has ended.
    return {Str("DataField"), Ref("DataSource"), Bool("ReadOnly")};
}

Defs EditTextDefs()
{
    // The text-editing properties of the standard editors, with OnChange as their one extra event.
    return Defs{Bool("AutoSelect"),
                En("BorderStyle", kBorderStyle),
                En("CharCase", kCharCase),
                Bool("HideSelection"),
                Int("MaxLength"),
                Bool("OEMConvert"),
                Def("PasswordChar", Kind::Char),
                Str("Text")} +
           Events({"OnChange"});
}

Defs StandardEditDefs()
{
    // Used as it stands by TDBEdit and extended by the drop-down editors of RxEditDefs.
    return WinDefs() + DataDefs() + EditTextDefs();
}

// The extended editors: style, style controller, stored values.
Defs ExtendedEditDefs()
{
    // The inline Style.* properties sit beside StyleController, a reference set after reading. The
    // editing properties are repeated here instead of taken from EditTextDefs, which would also
    // bring OEMConvert and BorderStyle.
    return WinDefs() + DataDefs() +
           Defs{Col("Style.BorderColor"),
                En("Style.BorderStyle", kEditBorderStyle),
                En("Style.ButtonStyle", kEditButtonStyle),
                En("Style.ButtonTransparence", kEditButtonTransparence),
                SetOf("Style.Edges", kEdges),
                Bool("Style.HotTrack"),
                Bool("Style.Shadow"),
                Ref("StyleController"),
                Int("StoredValues"),
                En("Alignment", kAlignment),
                Bool("AutoSelect"),
                En("CharCase", kCharCase),
                Bool("HideSelection"),
                Int("MaxLength"),
                Def("PasswordChar", Kind::Char),
                Str("Text")} +
           Events({"OnChange", "OnValidate", "OnEditChange"});
}

// Extended editors with a button that drops something down.
Defs ExtendedDropDownDefs()
{
    // Several popup sizes appear again in TdxDBPopupEdit's own list; because the kinds match, the
    // hash simply keeps the later entry.
    return ExtendedEditDefs() +
           Defs{Bin("ButtonGlyph.Data"), Int("ClickKey"),           Int("DropDownRows"),
                Int("DropDownWidth"),    Bool("ImmediateDropDown"), En("PopupBorder", kPopupBorder),
                Bool("HideEditCursor"),  Int("PopupWidth"),         Int("PopupHeight"),
                Int("PopupMinWidth"),    Int("PopupMinHeight"),     Bool("PopupAutoSize"),
                Bool("PopupSizeable")} +
           Events({"OnButtonClick", "OnCloseUp", "OnDropDown"});
}

// The drop-down editors of the standard pack.
Defs RxEditDefs()
{
    // Builds on the standard editor. Alignment, ClickKey and OnButtonClick are added here, not
    // inherited.
    return StandardEditDefs() +
           Defs{En("Alignment", kAlignment),
                Str("ButtonHint"),
                Int("ButtonWidth"),
                Bool("CheckOnExit"),
                Int("ClickKey"),
                Bool("DirectInput"),
                En("GlyphKind", kRxGlyphKind),
                Bin("Glyph.Data"),
                Int("NumGlyphs"),
                En("PopupAlign", kRxPopupAlign)} +
           Events({"OnButtonClick"});
}

Defs GridColumnDefs()
{
    // The extended grid's columns are components of their own (the TdxDBTreeListColumn and
    // Tdx...Column classes), not collection items, so they carry Tag, a font and their own event
    // handlers.
    return Defs{En("Alignment", kAlignment),
                Int("BandIndex"),
                Str("Caption"),
                Col("Color"),
                Bool("DisableCaption"),
                Bool("DisableCustomizing"),
                Bool("DisableDragging"),
                Bool("DisableEditor"),
                Bool("DisableFilter"),
                Bool("DisableGrouping"),
                Str("FieldName"),
                En("HeaderAlignment", kAlignment),
                Bin("HeaderGlyph.Data"),
                Int("HeaderMaxLineCount"),
                Int("MinWidth"),
                Bool("ReadOnly"),
                Int("RowIndex"),
                Bool("Sizing"),
                En("Sorted", kSortOrder),
                Str("SummaryField"),
                Str("SummaryFooterField"),
                Str("SummaryFooterFormat"),
                En("SummaryFooterType", kSummaryType),
                Str("SummaryFormat"),
                En("SummaryType", kSummaryType),
                Bool("TabStop"),
                En("VertAlignment", kTextLayout),
                Bool("Visible"),
                Int("Width"),
                Int("Tag"),
                Int("GroupIndex")} +
           FontDefs("Font.") + Events({"OnGetText", "OnCustomDrawCell", "OnValidate", "OnChange"});
}

Defs ExtendedGridDefs()
{
    // Item table of the SummaryItems collection nested inside each SummaryGroups item, two levels
    // below the grid.
    const Defs summaryItems = {Str("ColumnName"), Str("SummaryField"), Str("SummaryFormat"),
                               En("SummaryType", kSummaryType)};
    // Header, band and preview fonts each get their own prefix, so their names never collide with
    // the control's Font.* properties.
    return WinDefs() + FontDefs("HeaderFont.") + FontDefs("BandFont.") + FontDefs("PreviewFont.") +
           Defs{
               Ref("DataSource"),
               Str("KeyField"),
               Coll("SummaryGroups",
                    {Str("Name"), Bool("DefaultGroup"), Coll("SummaryItems", summaryItems)}),
               Str("SummarySeparator"),
               Coll("Bands", {Str("Caption"), Int("Width"), Bool("Visible"),
                              En("Alignment", kAlignment), En("Fixed", kBandFixed), Int("MinWidth"),
                              Bool("Sizing"), Bool("DisableCustomizing"), Bool("DisableDragging")}),
               Bool("DefaultLayout"),
               Int("HeaderPanelRowCount"),
               Int("HeaderMinRowCount"),
               Bool("ShowGroupPanel"),
               Bool("ShowBands"),
               Bool("ShowHeader"),
               Bool("ShowSummaryFooter"),
               Bool("ShowRowFooter"),
               Bool("ShowNewItemRow"),
               Bool("ShowGrid"),
               Bool("ShowPreviewGrid"),
               Bool("ShowHiddenInCustomizeBox"),
               Str("PreviewFieldName"),
               Int("PreviewLines"),
               Bool("Filter.Active"),
               Bool("Filter.AutoDataSetFilter"),
               Bin("Filter.Criteria"),
               Int("Filter.DropDownCount"),
               En("Filter.FilterStatus", kFilterStatus),
               En("LookAndFeel", kLookAndFeel),
               SetOf("OptionsBehavior", kGridOptionSet),
               SetOf("OptionsCustomize", kGridOptionSet),
               SetOf("OptionsDB", kGridOptionSet),
               SetOf("OptionsView", kGridOptionSet),
               Col("GroupPanelColor"),
               Col("GroupPanelFontColor"),
               Col("GroupNodeColor"),
               Col("GroupNodeTextColor"),
               Col("GridLineColor"),
               Col("HighlightColor"),
               Col("HighlightTextColor"),
               Bool("HideFocusRect"),
               Bool("HideSelection"),
               Col("HideSelectionColor"),
               Col("HideSelectionTextColor"),
               Col("HeaderColor"),
               Col("BandColor"),
               Int("BandRowCount"),
               Int("BandMaxRowCount"),
               Int("MaxRowLineCount"),
               Col("RowFooterColor"),
               Col("RowFooterTextColor"),
               Int("RowSeparatorLineWidth"),
               Col("ArrowsColor"),
               Col("AutoSearchColor"),
               Col("AutoSearchTextColor"),
               Bool("AutoExpandOnSearch"),
               En("BorderStyle", kBorderStyle),
               Str("IniFileName"),
               Str("IniSectionName"),
               Str("RegistryPath"),
               En("ScrollBars", kScrollStyle),
               Col("FixedBandLineColor"),
               Int("FixedBandLineWidth"),
               Bool("DblClkExpanding"),
               Int("DefaultRowHeight"),
               Int("PartialLoadBufferCount")} +
           Events({"OnChangeNode", "OnColumnClick", "OnCustomDrawCell", "OnCustomDrawPreviewCell",
                   "OnCustomDrawColumnHeader", "OnChangedColumnsWidth", "OnSelectedCountChange",
                   "OnBackgroundDrawEvent"});
}

Defs PictureButtonDefs()
{
    // Caption, glyph and layout, shared by TPicButton and the three bit buttons.
    return Defs{Str("Caption"), Bin("Glyph.Data"), Int("NumGlyphs"), En("Layout", kButtonLayout),
                Int("Margin"),  Int("Spacing")};
}

Defs BitButtonDefs()
{
    // TOKButton, TCancelButton and TSignButton share this table and differ only in the class each
    // factory makes.
    return WinDefs() + PictureButtonDefs() + Defs{En("Kind", kBitBtnKind),   Int("ModalResult"),
                                                  Bool("Default"),           Bool("Cancel"),
                                                  En("Style", kButtonStyle), Bool("WordWrap")};
}

Defs FormDefs()
{
    // A form gets the control and look properties but not WindowedDefs. It lists the keyboard,
    // wheel and docking events it needs itself, and adds Ctl3D, DockSite and UseDockManager
    // directly.
    return ControlDefs() + LookDefs() +
           Defs{Str("Caption"),
                Int("ClientHeight"),
                Int("ClientWidth"),
                Ref("ActiveControl"),
                Bool("AutoScroll"),
                Bool("AutoSize"),
                SetOf("BorderIcons", kBorderIcons),
                En("BorderStyle", kFormBorderStyle),
                Int("BorderWidth"),
                En("FormStyle", kFormStyle),
                En("Position", kPosition),
                En("WindowState", kWindowState),
                Bool("KeyPreview"),
                Bool("OldCreateOrder"),
                Int("PixelsPerInch"),
                Int("TextHeight"),
                Bool("Scaled"),
                En("PrintScale", kPrintScale),
                Bin("Icon.Data"),
                En("DefaultMonitor", kDefaultMonitor),
                Str("HelpFile"),
                Ref("Menu"),
                Ref("WindowMenu"),
                Bool("AlphaBlend"),
                Int("AlphaBlendValue"),
                Bool("TransparentColor"),
                Col("TransparentColorValue"),
                Bool("Ctl3D"),
                Bool("DockSite"),
                Bool("UseDockManager")} +
           ScrollBarDefs("HorzScrollBar.") + ScrollBarDefs("VertScrollBar.") +
           Events({"OnActivate",     "OnClose",    "OnCloseQuery", "OnCreate",
                   "OnDeactivate",   "OnDestroy",  "OnHide",       "OnPaint",
                   "OnShow",         "OnShortCut", "OnHelp",       "OnKeyDown",
                   "OnKeyPress",     "OnKeyUp",    "OnMouseWheel", "OnMouseWheelDown",
                   "OnMouseWheelUp", "OnDockDrop", "OnDockOver",   "OnGetSiteInfo",
                   "OnUnDock"});
}

// One row of the class table, turned into a ClassDef by the Registry constructor.
struct ClassEntry {
    const char* name;
    Defs properties;
    ComponentFactory create;
};

// The returned lambda captures nothing, so each call allocates a fresh T with its default
// constructor.
template <typename T> ComponentFactory Make()
{
    return [] { return new T; };
}

// Builds a new vector on each call; the Registry calls it once. The order of the rows is the order
// RegisteredClassNames reports.
std::vector<ClassEntry> ClassEntries()
{
    // The level bounds shared by the equipment reference combo and its grid column.
    const Defs eqLevels = {Int("EQFromLevel"), Int("EQToLevel")};
    // Date and Time take ValueType::Date as their float type, so a Date-typed value or any integer
    // fits, while an Extended value is rejected.
    const Defs dateEdit = {SetOf("DateButtons", kDateButtons), En("DateOnError", kDateOnError),
                           Bool("SaveTime"), Bool("UseEditMask"), Flt("Date", ValueType::Date)};
    const Defs timeEdit = {En("TimeEditFormat", kTimeFormat), Bool("UseCtrlIncrement"),
                           Flt("Time", ValueType::Date)};
    // Grid columns that edit through a drop-down, as their editors do.
    const Defs dropDownColumn = {Int("DropDownRows"),       Int("DropDownWidth"),
                                 Bool("ImmediateDropDown"), En("PopupBorder", kPopupBorder),
                                 Int("PopupWidth"),         Int("PopupHeight")};
    // The check-box properties of TdxDBCheckEdit, on top of the extended editor's.
    const Defs checkEdit = {
        Str("Caption"),      Bin("Glyph.Data"),           Int("GlyphCount"),
        Bool("AllowGrayed"), En("NullStyle", kNullStyle), En("State", kCheckBoxState),
        Str("ValueChecked"), Str("ValueGrayed"),          Str("ValueUnchecked"),
        Bool("ShowFocus")};
    // The item list and editing switches shared by TdxDBMRUEdit and TdxDBPickEdit, both made as
    // DataComboBox(true).
    const Defs listItems = {Lines("Items.Strings"), Bool("DropDownListStyle"), Bool("Revertable"),
                            Bool("CanEdit"), Bool("Sorted")};
    // TDBGrid's columns are one collection property, so each item is checked against this table,
    // including the two font groups. The extended grid's columns are separate child components
    // instead.
    const Defs standardColumns = {
        Coll("Columns",
             Defs{Str("FieldName"), Str("Title.Caption"), En("Title.Alignment", kAlignment),
                  Col("Title.Color"), Int("Width"), Bool("Visible"), En("Alignment", kAlignment),
                  Bool("ReadOnly"), Col("Color"), En("ButtonStyle", kColumnButtonStyle),
                  Int("DropDownRows"), Lines("PickList.Strings"), Bool("Expanded"),
                  En("ImeMode", kImeMode), Str("ImeName")} +
                 FontDefs("Font.") + FontDefs("Title.Font."))};

    // Several stream classes share one implementation: TDBEdit, TRxDBCalcEdit, TDBDateEdit,
    // TdxDBEdit and others all make a DataEdit. The stream's class name is then stored on the
    // object through setClassName. TTreeNode, TOpenPictureDialog and TdxEditStyleController are
    // made as NonVisualComponent, and their values are still checked and applied to it.
    return {
        {"TUForm", FormDefs(), Make<TUForm>()},
        {"TPanel",
         WinDefs() + Defs{Str("Caption"), En("Alignment", kAlignment),
                          En("BorderStyle", kBorderStyle), Bool("FullRepaint"), Bool("Locked")},
         Make<TPanel>()},
        {"TScrollBox",
         WinDefs() + ScrollBarDefs("HorzScrollBar.") + ScrollBarDefs("VertScrollBar.") +
             Defs{Bool("AutoScroll"), En("BorderStyle", kBorderStyle)},
         Make<TScrollBox>()},
        {"TLabel",
         VisualDefs() + Defs{Str("Caption"), En("Alignment", kAlignment), Bool("AutoSize"),
                             Ref("FocusControl"), En("Layout", kTextLayout), Bool("ShowAccelChar"),
                             Bool("Transparent"), Bool("WordWrap")},
         Make<TLabel>()},
        {"TGroupBox", WinDefs() + Defs{Str("Caption")}, Make<TGroupBox>()},
        {"TImage",
         ControlDefs() + Defs{Bool("AutoSize"), Bool("Center"), Bool("IncrementalDisplay"),
                              Bin("Picture.Data"), Bool("Proportional"), Bool("Stretch"),
                              Bool("Transparent")},
         Make<TImage>()},
        {"TBevel", ControlDefs() + Defs{En("Shape", kBevelShape), En("Style", kBevelStyle)},
         Make<TBevel>()},
        {"TTreeNode",
         {Str("Text"), Int("ImageIndex"), Int("SelectedIndex"), Int("StateIndex"),
          Int("OverlayIndex"), Bool("Expanded")},
         Make<NonVisualComponent>()},
        {"TDataSource",
         DesignPlaceDefs() + Defs{Bool("AutoEdit"), Ref("DataSet"), Bool("Enabled"), Int("Tag")} +
             Events({"OnDataChange", "OnStateChange", "OnUpdateData"}),
         Make<TDataSource>()},
        {"TDBEdit", StandardEditDefs(), Make<DataEdit>()},
        {"TDBCheckBox",
         WinDefs() + DataDefs() +
             Defs{Str("Caption"), En("Alignment", kLeftRight), Bool("AllowGrayed"),
                  En("State", kCheckBoxState), Bool("Checked"), Str("ValueChecked"),
                  Str("ValueUnchecked"), Bool("WordWrap")},
         Make<DataCheckBox>()},
        {"TDBNavigator",
         WinDefs() +
             Defs{Ref("DataSource"), SetOf("VisibleButtons", kNavButtons), Bool("Flat"),
                  Lines("Hints.Strings"), Bool("ConfirmDelete")} +
             Events({"BeforeAction"}),
         Make<TDBNavigator>()},
        {"TDBMemo",
         WinDefs() + DataDefs() +
             Defs{En("Alignment", kAlignment), Bool("AutoDisplay"), En("BorderStyle", kBorderStyle),
                  Bool("HideSelection"), Lines("Lines.Strings"), Int("MaxLength"),
                  Bool("OEMConvert"), En("ScrollBars", kScrollStyle), Bool("WantReturns"),
                  Bool("WantTabs"), Bool("WordWrap")} +
             Events({"OnChange"}),
         Make<DataMemo>()},
        {"TDBGrid",
         WinDefs() + FontDefs("TitleFont.") + standardColumns +
             Defs{Ref("DataSource"), Bool("ReadOnly"), SetOf("Options", kGridOptions),
                  En("BorderStyle", kBorderStyle), Bool("DefaultDrawing"), Col("FixedColor")} +
             Events({"OnCellClick", "OnColEnter", "OnColExit", "OnColumnMoved", "OnDrawDataCell",
                     "OnDrawColumnCell", "OnEditButtonClick", "OnTitleClick"}),
         Make<DataGrid>()},
        {"TRxDBCalcEdit",
         RxEditDefs() + Defs{Bool("BeepOnError"), Int("DecimalPlaces"), Str("DisplayFormat"),
                             Bool("FormatOnEditing"), Flt("MaxValue"), Flt("MinValue"),
                             Bool("ZeroEmpty")},
         Make<DataEdit>()},
        {"TDBDateEdit",
         RxEditDefs() +
             Defs{Def("BlanksChar", Kind::Char), Lines("CalendarHints.Strings"),
                  Bool("DefaultToday"), Str("DialogTitle"), En("StartOfWeek", kWeekDay),
                  SetOf("Weekends", kWeekDay), Col("WeekendColor"), En("YearDigits", kYearDigits),
                  En("CalendarStyle", kCalendarStyle)} +
             Events({"OnAcceptDate"}),
         Make<DataEdit>()},
        {"TDBLookupComboBox",
         WinDefs() + DataDefs() +
             Defs{En("DropDownAlign", kDropDownAlign), Int("DropDownRows"), Int("DropDownWidth"),
                  Str("KeyField"), Str("ListField"), Int("ListFieldIndex"), Ref("ListSource"),
                  Int("NullValueKey")} +
             Events({"OnCloseUp", "OnDropDown"}),
         [] { return new DataComboBox(false); }},
        {"TDBComboBox",
         WinDefs() + DataDefs() +
             Defs{Lines("Items.Strings"), En("Style", kComboStyle), Int("DropDownCount"),
                  Int("ItemHeight"), Bool("Sorted"), En("CharCase", kCharCase)} +
             Events({"OnChange", "OnDrawItem", "OnDropDown", "OnMeasureItem"}),
         [] { return new DataComboBox(true); }},
        {"TDBImage",
         WinDefs() + DataDefs() +
             Defs{Bool("AutoDisplay"), En("BorderStyle", kBorderStyle), Bool("Center"),
                  Bool("QuickDraw"), Bool("Stretch")},
         Make<TDBImage>()},
        {"TDBText",
         VisualDefs() + Defs{Str("DataField"), Ref("DataSource"), En("Alignment", kAlignment),
                             Bool("AutoSize"), En("Layout", kTextLayout), Bool("ShowAccelChar"),
                             Bool("Transparent"), Bool("WordWrap")},
         Make<TDBText>()},
        {"TOpenPictureDialog",
         DesignPlaceDefs() +
             Defs{Str("DefaultExt"), Str("FileName"), Str("Filter"), Int("FilterIndex"),
                  Int("HelpContext"), Str("InitialDir"), SetOf("Options", kOpenOptions),
                  SetOf("OptionsEx", kOpenOptionsEx), Str("Title"), Int("Tag"), Bool("Ctl3D")} +
             Events({"OnCanClose", "OnClose", "OnShow", "OnFolderChange", "OnSelectionChange",
                     "OnTypeChange", "OnIncludeItem"}),
         Make<NonVisualComponent>()},
        {"TPicButton",
         VisualDefs() + PictureButtonDefs() +
             Defs{Bool("Flat"), Int("GroupIndex"), Bool("Down"), Bool("AllowAllUp"),
                  Bool("Transparent"), Str("PicField.DataField"), Ref("PicField.DataSource"),
                  Bool("PicField.ReadOnly")},
         Make<TPicButton>()},
        {"TOKButton", BitButtonDefs(), Make<TOKButton>()},
        {"TCancelButton", BitButtonDefs(), Make<TCancelButton>()},
        {"TSignButton", BitButtonDefs(), Make<TSignButton>()},
        {"TUGrid", ExtendedGridDefs() + Defs{Bool("ZebraColors")}, Make<TUGrid>()},
        {"TEQRefCombo", ExtendedDropDownDefs() + Defs{Str("FullPath")} + eqLevels,
         Make<TEQRefCombo>()},
        {"TdxDBDateEditEx", ExtendedDropDownDefs() + dateEdit, Make<TdxDBDateEditEx>()},
        {"TdxDBTimeEditEx", ExtendedEditDefs() + timeEdit, Make<TdxDBTimeEditEx>()},
        {"TdxDateColumnEx",
         GridColumnDefs() + dropDownColumn + dateEdit + Defs{Bool("DateValidation")},
         Make<TdxDateColumnEx>()},
        {"TdxTimeColumnEx", GridColumnDefs() + timeEdit, Make<TdxTimeColumnEx>()},
        {"TdxEQColumn", GridColumnDefs() + dropDownColumn + eqLevels, Make<TdxEQColumn>()},
        {"TdxEditStyleController",
         DesignPlaceDefs() +
             Defs{Col("BorderColor"), En("BorderStyle", kEditBorderStyle),
                  En("ButtonStyle", kEditButtonStyle),
                  En("ButtonTransparence", kEditButtonTransparence), SetOf("Edges", kEdges),
                  Bool("HotTrack"), Bool("Shadow"), Int("Tag")} +
             Events({"OnChange"}),
         Make<NonVisualComponent>()},
        {"TdxDBEdit", ExtendedEditDefs(), Make<DataEdit>()},
        {"TdxDBMRUEdit",
         ExtendedDropDownDefs() + listItems + Defs{Int("MaxItemCount"), Bool("ShowEllipsis")},
         [] { return new DataComboBox(true); }},
        {"TdxDBMaskEdit", ExtendedEditDefs() + Defs{Str("EditMask"), Bool("IgnoreMaskBlank")},
         Make<DataEdit>()},
        {"TdxDBMemo",
         ExtendedEditDefs() + Defs{En("ScrollBars", kScrollStyle), Bool("WantReturns"),
                                   Bool("WantTabs"), Bool("WordWrap"), Bool("SelectionBar"),
                                   Bool("HideScrollBars")},
         Make<DataMemo>()},
        {"TdxDBCheckEdit", ExtendedEditDefs() + checkEdit, Make<DataCheckBox>()},
        {"TdxDBImageEdit",
         ExtendedDropDownDefs() + Defs{Ref("Images"), Ref("LargeImages"),
                                       Lines("Descriptions.Strings"), Lines("ImageIndexes.Strings"),
                                       Lines("Values.Strings"), Bool("DefaultImages"),
                                       Bool("MultiLineText"), Bool("ShowDescription")},
         [] { return new DataComboBox(false); }},
        {"TdxDBSpinEdit",
         ExtendedEditDefs() + Defs{Flt("MaxValue"), Flt("MinValue"), Flt("Increment"),
                                   En("ValueType", kSpinValueType), Bool("EditorEnabled"),
                                   Bool("UseCtrlIncrement")},
         Make<DataEdit>()},
        {"TdxDBPickEdit", ExtendedDropDownDefs() + listItems,
         [] { return new DataComboBox(true); }},
        {"TdxDBCalcEdit",
         ExtendedDropDownDefs() + Defs{Bool("BeepOnError"), Int("Precision"), Bool("QuickClose")},
         Make<DataEdit>()},
        {"TdxDBGraphicEdit",
         ExtendedEditDefs() +
             Defs{Bool("Center"), Bool("Stretch"), Bool("QuickDraw"), Int("ClipboardFormat"),
                  Str("CustomFilter"), Bool("CustomGraphic"),
                  En("GraphicTransparency", kGraphicTransparency), Bool("DblClickActivate")} +
             Events({"OnAssignPicture"}),
         Make<TDBImage>()},
        {"TdxDBPopupEdit",
         ExtendedDropDownDefs() +
             Defs{Ref("PopupControl"), En("PopupFormBorderStyle", kPopupFormBorderStyle),
                  Bool("PopupAutoSize"), Int("PopupHeight"), Int("PopupWidth"),
                  Int("PopupMinHeight"), Int("PopupMinWidth"), Str("PopupFormCaption"),
                  Bool("PopupSizeable"), Bool("PopupClientEdge")} +
             Events({"OnPopup", "OnInitPopup"}),
         Make<DataEdit>()},
        {"TdxDBLookupEdit",
         ExtendedDropDownDefs() + Defs{Str("ListFieldName"), Int("ListFieldIndex"),
                                       Bool("CanDeleteText"), Bool("DropDownListStyle"),
                                       Int("ClearKey")},
         [] { return new DataComboBox(false); }},
        {"TdxDBGrid", ExtendedGridDefs(), Make<DataGrid>()},
        {"TdxDBTreeListColumn", GridColumnDefs(), Make<GridColumn>()},
    };
}

struct Registry {
    std::vector<ClassDef> classes;
    QHash<QString, ClassDef*> byLowerName;
    OutsideLookup outside;

    // Converts each row into a ClassDef, keeping the class name as spelled in the table while the
    // property keys are lower-cased.
    Registry()
    {
        for (ClassEntry& entry : ClassEntries()) {
            ClassDef def;
            def.name = entry.name;
            for (PropertyDef& p : entry.properties)
                def.properties.insert(p.name.toLower(), p);
            def.create = std::move(entry.create);
            // Only TUForm gets published methods, so only a TUForm root can name event handlers in
            // a stream.
            if (def.name == "TUForm")
                def.methods = TUForm::PublishedMethods();
            // Moves the definition into the vector, whose later growth may relocate earlier
            // elements.
            classes.push_back(std::move(def));
        }
        // Pointers are taken in a second pass, after every push_back. Taken during the first pass,
        // they would be left dangling when the vector reallocates. The vector is never resized
        // afterwards, so these pointers stay valid.
        for (ClassDef& def : classes)
            byLowerName.insert(def.name.toLower(), &def);
    }

    // Case-insensitive; an unknown name gives null, the default value of the hash.
    ClassDef* find(const QString& name) { return byLowerName.value(name.toLower()); }
};

// A function-local static, so the tables are built on the first call of any public function rather
// than at load time.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

[[noreturn]] void InvalidValue()
{
    // Every value that does not fit its kind ends up here, so all of them report one error text.
    throw Error(streamtext::kInvalidPropertyValue);
}

// Case-insensitive, so the identifiers true, TRUE and True all count as a Boolean.
bool IsNamed(const StreamValue& v, const char* name)
{
    return v.type == ValueType::Ident &&
           v.text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Checks a value against its property's kind (an event's method is checked
// by the reader, which knows the root).
void CheckValue(const PropertyDef& def, const StreamValue& v)
{
    // Each case only sets fits; a single check after the switch raises the error. The Collection
    // case may throw earlier for an unknown item property.
    bool fits = false;
    switch (def.kind) {
    // For Int64 values, -5 passes, while 2147483648 (one past the 32-bit maximum) fails.
    case Kind::Integer:
        // A 64-bit integer that fits 32 bits is the same number.
        fits = v.isInteger() ||
               (v.type == ValueType::Int64 && v.integer >= std::numeric_limits<qint32>::min() &&
                v.integer <= std::numeric_limits<qint32>::max());
        break;
    case Kind::Boolean:
        fits = v.type == ValueType::False || v.type == ValueType::True || IsNamed(v, "False") ||
               IsNamed(v, "True");
        break;
    case Kind::Enum:
        // The value must be an identifier token; a string with the same text does not fit.
        fits = v.type == ValueType::Ident && def.idents->accepts(v.text);
        break;
    // all_of over no members is true, so an empty set fits any set property.
    case Kind::Set:
        fits = v.type == ValueType::Set &&
               std::all_of(v.members.begin(), v.members.end(),
                           [&](const QString& m) { return def.idents->accepts(m); });
        break;
    case Kind::String:
        fits = v.isString();
        break;
    case Kind::Char:
        // Exactly one UTF-16 unit: '*' fits, while '' and 'ab' do not.
        fits = v.isString() && v.text.size() == 1;
        break;
    case Kind::Float:
        // An integer fits any float type; a float of another type, such as Extended for a Date
        // property, does not.
        fits = v.type == def.floatType || v.isInteger();
        break;
    case Kind::Color:
        // A name fits when ColorCode's result tests true. An integer fits whatever its value; the
        // same pattern holds for cursors and character sets below.
        fits = v.isInteger() || (v.type == ValueType::Ident && ColorCode(v.text));
        break;
    case Kind::Cursor:
        fits = v.isInteger() || (v.type == ValueType::Ident && CursorCode(v.text));
        break;
    case Kind::Charset:
        fits = v.isInteger() || (v.type == ValueType::Ident && CharsetCode(v.text));
        break;
    // Any identifier fits here. Event names are checked against the root's methods in property(),
    // and references are looked up only after the stream ends, so a name that matches nothing
    // resolves to null then.
    case Kind::Event:
    case Kind::Reference:
        fits = v.type == ValueType::Ident || v.type == ValueType::Nil;
        break;
    case Kind::Binary:
        fits = v.type == ValueType::Binary;
        break;
    // Every element must be a string, so an empty list fits.
    case Kind::Strings:
        fits = v.type == ValueType::List &&
               std::all_of(v.list.begin(), v.list.end(),
                           [](const StreamValue& item) { return item.isString(); });
        break;
    case Kind::Collection:
        // Each item property must exist in the item table and fit its kind, recursively for nested
        // collections. An unknown item property throws the does-not-exist error, not the
        // invalid-value one.
        if (v.type != ValueType::Collection)
            break;
        for (const CollectionItem& item : v.items)
            for (const StreamProperty& p : item.properties) {
                const PropertyDef* itemDef = FindIn(*def.items, p.name);
                if (!itemDef)
                    throw Error(QString(streamtext::kPropertyDoesNotExist).arg(p.name));
                CheckValue(*itemDef, p.value);
            }
        // Reached only when every item checked out, since each failure throws.
        fits = true;
        break;
    }
    // Called last, once the switch has decided whether the value fits its kind.
    if (!fits)
        InvalidValue();
}

// The values of a collection with the item properties' names as the table
// writes them.
StreamValue Canonical(const PropertyDef& def, StreamValue v)
{
    // Only collections change: each item property takes the table's spelling of its name, so
    // caption becomes Caption. Other values come back as given. This relies on CheckValue having
    // run first, which guarantees every item name is found.
    if (def.kind == Kind::Collection)
        for (CollectionItem& item : v.items)
            for (StreamProperty& p : item.properties) {
                const PropertyDef* itemDef = FindIn(*def.items, p.name);
                p.value = Canonical(*itemDef, std::move(p.value));
                p.name = itemDef->name;
            }
    return v;
}

// Reads a stream into objects, checking every part against the registry.
class ComponentBuilder : public ComponentSink
{
public:
    // Keeps references to the registry and the options, so both must outlive the builder;
    // ReadComponent holds them for its whole call.
    ComponentBuilder(Registry& registry, const ReadOptions& options)
        : m_registry(registry), m_options(options)
    {
    }

    ~ComponentBuilder() override
    {
        // A newly made root is still owned by m_ownedRoot on failure and frees its children when
        // that pointer goes. After finish, m_succeeded is set. Otherwise, for a read into an
        // existing root, the deletes below run from the last created component back. Entries whose
        // object was already removed with its parent read as null through QPointer, so deleting
        // them does nothing.
        if (m_succeeded || m_ownedRoot)
            return; // a new root takes its children along when it goes
        // Read into an existing root: remove what this reading added, the
        // deepest components first.
        for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
            delete it->data();
    }

    // The first header becomes the root, and any later one a child of the innermost open
    // component. An unknown class throws before anything is pushed.
    void beginComponent(const ComponentHeader& header) override
    {
        const ClassDef* def = m_registry.find(header.className);
        if (!def)
            throw Error(QString(streamtext::kClassNotFound).arg(header.className));
        // The frame is pushed even when its component is null (no objects made), so beginProperty
        // and endComponent always find the matching frame.
        Component* component = m_stack.empty() ? beginRoot(*def, header) : beginChild(*def, header);
        m_stack.push_back({def, component});
        // The tree mirrors the stream independently of object creation.
        if (m_options.tree)
            m_tree.beginComponent(header);
    }

    // Remembers the definition from the innermost open component's class for the property() call
    // that follows. An unknown name throws here, before any value is looked at.
    void beginProperty(const QString& name) override
    {
        m_property = m_stack.back().def->find(name);
        if (!m_property)
            throw Error(QString(streamtext::kPropertyDoesNotExist).arg(name));
    }

    // The value is checked even when no objects are made, so a read that only checks still rejects
    // a bad stream.
    void property(const StreamProperty& property) override
    {
        const PropertyDef& def = *m_property;
        CheckValue(def, property.value);
        const bool named = property.value.type == ValueType::Ident;
        // A named handler must be among the root class's published methods, matched
        // case-sensitively by QStringList::contains; nil passes and clears the handler.
        if (def.kind == Kind::Event && named && !m_rootDef->methods.contains(property.value.text))
            InvalidValue();
        if (m_options.tree)
            m_tree.property(property);
        Component* component = m_stack.back().component;
        // With objects off, checking and the tree are all that happens.
        if (!component)
            return;
        // Handlers are set at once. References wait in m_references, because the target may appear
        // later in the stream. Every other value is applied with its collection item names put
        // into the table's spelling, under the table's spelling of the property name.
        if (def.kind == Kind::Event)
            component->setEventHandler(def.name, named ? property.value.text : QString());
        else if (def.kind == Kind::Reference)
            m_references.push_back({component, def.name, named ? property.value.text : QString()});
        else
            component->applyProperty(def.name, Canonical(def, property.value));
    }

    void endProperties() override {}

    void endComponent() override
    {
        // Records are appended as they end, so children precede their parent and receive loaded()
        // first.
        if (Component* component = m_stack.back().component)
            m_finished.push_back(component);
        m_stack.pop_back();
        if (m_options.tree)
            m_tree.endComponent();
    }

    // After the stream: references, loaded(), layout. Returns the new root.
    std::unique_ptr<QObject> finish()
    {
        // References are set only now, when every name in the stream is known. A name that
        // resolves to nothing still reaches setReference, with a null object.
        for (const Reference& r : m_references)
            r.component->setReference(r.property, r.name, resolve(r.name));
        // Runs after all references are set, so loaded() can rely on them.
        for (Component* c : m_finished)
            c->loaded();
        // Only a root that is a Control has children to arrange. Without objects, m_root is null
        // and the dynamic_cast yields null.
        if (auto* control = dynamic_cast<Control*>(m_root))
            ArrangeChildren(control->childParent());
        // Hands the built tree to the caller's pointer, replacing what it held.
        if (m_options.tree)
            *m_options.tree = m_tree.takeRoot();
        m_succeeded = true;
        // Null when reading into an existing root or without objects; in those cases the caller
        // owns nothing new.
        return std::move(m_ownedRoot);
    }

private:
    // One open component record: the class used to look up its properties, and the object that
    // receives them.
    struct Frame {
        const ClassDef* def;
        Component* component; // null when objects are not created
    };
    // A deferred assignment: the component, the table's spelling of the property, and the target
    // name, which is empty for nil.
    struct Reference {
        Component* component;
        QString property;
        QString name;
    };

    // The class and name are kept even without objects, because the event check and resolve need
    // them.
    Component* beginRoot(const ClassDef& def, const ComponentHeader& header)
    {
        m_rootDef = &def;
        m_rootName = header.name;
        if (!m_options.createObjects)
            return nullptr;
        // An existing root is used as given and not owned, so on failure only its new children are
        // removed.
        if (m_options.into) {
            m_root = m_options.into;
        } else {
            m_root = def.create();
            // Ownership is taken at once, so a throw later in the stream frees the new root.
            m_ownedRoot.reset(m_root->object());
        }
        // Also applied to an existing root, whose class name becomes the one the stream names.
        m_root->setClassName(def.name);
        m_root->object()->setObjectName(header.name);
        return m_root;
    }

    Component* beginChild(const ClassDef& def, const ComponentHeader& header)
    {
        // Names are compared case-insensitively and share one namespace at every depth under the
        // root, so Edit1 and EDIT1 collide even under different parents.
        const QString key = header.name.toLower();
        if (!key.isEmpty() && m_names.contains(key)) {
            // A repeated name is an error unless the header is flagged inherited. The stream then
            // adds values to the component already read under that name, and no object is made.
            if (!(header.flags & kFlagInherited))
                throw Error(QString(streamtext::kDuplicateName).arg(header.name));
            return m_names.value(key);
        }
        // Without objects, null is still entered under the name, so duplicates are caught in a
        // check-only read too.
        Component* child = nullptr;
        if (m_options.createObjects) {
            child = def.create();
            child->setClassName(def.name);
            // Tracked before it is parented, so the destructor can remove it if a later part of
            // the stream fails.
            m_created.push_back(child->object());
            child->object()->setObjectName(header.name);
            // The top of the stack is still the parent here, because the new frame is pushed only
            // after this returns.
            m_stack.back().component->addChild(*child);
        }
        // An unnamed child is still created but can never be a reference target or a duplicate.
        if (!key.isEmpty())
            m_names.insert(key, child);
        return child;
    }

    QObject* resolve(const QString& name) const
    {
        // An empty name is what a nil reference records, and it gives null.
        if (name.isEmpty())
            return nullptr;
        const qsizetype dot = name.indexOf('.');
        // With no dot, dot is -1, so mid(0) is the whole name. With root Form1, both Edit1 and
        // Form1.Edit1 look up edit1 among the root's components; any other qualifier goes to the
        // outside lookup.
        if (dot < 0 || name.left(dot).compare(m_rootName, Qt::CaseInsensitive) == 0) {
            Component* c = m_names.value(name.mid(dot + 1).toLower());
            return c ? c->object() : nullptr;
        }
        // A lookup set in the options takes precedence over the registry's. With neither set,
        // outside names resolve to null.
        const OutsideLookup& lookup = m_options.outside ? m_options.outside : m_registry.outside;
        return lookup ? lookup(name.left(dot), name.mid(dot + 1)) : nullptr;
    }

    Registry& m_registry;
    const ReadOptions& m_options;
    std::vector<Frame> m_stack;
    const ClassDef* m_rootDef = nullptr;
    QString m_rootName;
    Component* m_root = nullptr;
    std::unique_ptr<QObject> m_ownedRoot;
    // QPointer, so an object already deleted along with its parent reads as null in the
    // destructor.
    std::vector<QPointer<QObject>> m_created;
    QHash<QString, Component*> m_names; // the root's components by lower-case name
    std::vector<Reference> m_references;
    std::vector<Component*> m_finished; // in the order their records ended
    // Set by beginProperty and read by the property() call that follows it.
    const PropertyDef* m_property = nullptr;
    // Fed only when options.tree is set; finish hands its root over.
    StreamTreeBuilder m_tree;
    bool m_succeeded = false;
};

} // namespace

namespace
{

// A value of the notation that a property of kind accepts.
QString SampleValue(const PropertyDef& def, const QString& rootMethod)
{
    // Produces a sample value of the property's kind for RegisteredProperties, for example Align =
    // alNone from the first member of kAlign.
    switch (def.kind) {
    case Kind::Integer:
    case Kind::Cursor:
    case Kind::Charset:
        return QStringLiteral("1");
    case Kind::Boolean:
        return QStringLiteral("True");
    case Kind::Enum:
        // For a prefixed list: the prefix plus X, such as xbsX for kEditBorderStyle. That name is
        // accepted because it is longer than the prefix.
        return def.idents->names.isEmpty() ? def.idents->prefix + u'X' : def.idents->names.first();
    case Kind::Set:
        return u'[' +
               (def.idents->names.isEmpty() ? def.idents->prefix + u'X'
                                            : def.idents->names.first()) +
               u']';
    case Kind::String:
        return QStringLiteral("'x'");
    case Kind::Char:
        return QStringLiteral("'*'");
    case Kind::Float:
        return QStringLiteral("1"); // an integer suits every float type
    case Kind::Color:
        return QStringLiteral("clRed");
    case Kind::Event:
        // The caller's text, taken as it stands; in a read, only a method the root publishes would
        // fit.
        return rootMethod;
    case Kind::Reference:
        return QStringLiteral("nil");
    case Kind::Binary:
        return QStringLiteral("{}");
    case Kind::Strings:
        // A list of two strings spread over three lines, as a Strings property is written.
        return QStringLiteral("(\n'a'\n'b')");
    case Kind::Collection:
        // An empty collection, which CheckValue lets through since it has no items to check.
        return QStringLiteral("<>");
    }
    // Reached only for a Kind value outside the enumerators handled above.
    return {};
}

} // namespace

// An unknown class gives an empty list. The hash yields no fixed order, so the lines are sorted
// case-insensitively; a TGroupBox list includes Caption = 'x'.
QStringList RegisteredProperties(const QString& className, const QString& rootMethod)
{
    const ClassDef* def = TheRegistry().find(className);
    if (!def)
        return {};
    QStringList lines;
    for (const PropertyDef& p : def->properties)
        lines << p.name + QStringLiteral(" = ") + SampleValue(p, rootMethod);
    lines.sort(Qt::CaseInsensitive);
    return lines;
}

// In table order, with each name spelled as the table writes it.
QStringList RegisteredClassNames()
{
    QStringList names;
    for (const ClassDef& def : TheRegistry().classes)
        names << def.name;
    return names;
}

// The class name is matched case-insensitively. An unknown class returns false and leaves the
// registry unchanged; otherwise later reads of that class use the new factory.
bool ReplaceComponentFactory(const QString& className, ComponentFactory factory)
{
    ClassDef* def = TheRegistry().find(className);
    if (!def)
        return false;
    def->create = std::move(factory);
    return true;
}

// The default for every later read whose options carry no lookup of their own.
void SetOutsideLookup(OutsideLookup lookup)
{
    TheRegistry().outside = std::move(lookup);
}

std::unique_ptr<QObject> ReadComponent(QByteArrayView bytes, qsizetype& pos,
                                       const ReadOptions& options)
{
    // If ReadComponentStream throws, the builder's destructor undoes the reading as the exception
    // leaves, and finish never runs.
    ComponentBuilder builder(TheRegistry(), options);
    ReadComponentStream(bytes, pos, builder);
    // Reached only after the whole stream has been read, so references and loaded() see every
    // component.
    return builder.finish();
}

std::unique_ptr<QObject> ReadComponent(const QByteArray& stream, const ReadOptions& options)
{
    // Starts at the beginning of the buffer; the end position is not passed back.
    qsizetype pos = 0;
    return ReadComponent(stream, pos, options);
}

void ApplyBuiltInDesign(Component& component, const char* design)
{
    // Designs are string constants of the program, so their addresses name them.
    static QHash<const char*, QByteArray> compiled;
    // Each design is compiled from form text once and cached by its address; later calls reuse the
    // cached bytes.
    auto it = compiled.find(design);
    if (it == compiled.end())
        it = compiled.insert(design, CompileFormText(QString::fromUtf8(design)));
    // Reads into the given component, which stays with its owner; only the children the design
    // creates are added under it.
    ReadOptions options;
    options.into = &component;
    (void)ReadComponent(*it, options);
}

} // namespace editing
