/*
 * Defines controls that are built from a stored form description: push buttons whose kind or modal
 * result closes the enclosing dialog, a picture button bound to a data field, a grid with optional
 * alternating row colors, and a reference combo and grid columns that show only a range of
 * backtick-separated levels of a text. Each control takes its properties by name through
 * applyProperty. It handles the names it knows, then passes every name on to its base class, so
 * base handling always runs after the local one. Several constructors apply a built-in design
 * first, which sets defaults before any stored properties arrive. User actions go to optional
 * callbacks that do nothing when unset.
 */
#include "MagCtrls.h"

#include "ComponentRegistry.h"
#include "Error.h"
#include "Messages.h"

#include <QDialog>
#include <QShortcut>
#include <QToolTip>

namespace editing
{

namespace
{

// Separates the levels inside a text given to EQLevelText; in its output each separator becomes a
// space.
constexpr QChar kLevelSeparator = u'`';
// onClicked maps these two results to Accepted and Rejected; they match KindModalResult for bkOK
// and bkCancel.
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;

// Modal results of the button kinds.
int KindModalResult(const QString& kind)
{
    // A known kind gets its 1-based position in this list, so bkOK gives 1, bkCancel 2 and bkAll
    // 8. An unknown kind gives 0, which leaves the dialog open after a click.
    static const QStringList kKinds = {"bkOK",     "bkCancel", "bkAbort", "bkRetry",
                                       "bkIgnore", "bkYes",    "bkNo",    "bkAll"};
    const qsizetype index = kKinds.indexOf(kind);
    return index < 0 ? 0 : int(index) + 1;
}

// Defaults for the OK button, applied in its constructor; its Kind gives modal result 1, so a
// click whose action does not throw accepts the dialog.
constexpr char kOKButtonDesign[] = R"(object OKButton: TOKButton
  Width = 80
  Height = 25
  Anchors = [akRight, akBottom]
  Kind = bkOK
  Caption = 'Запись'
  TabOrder = 0
end
)";

// Kind bkCancel gives modal result 2 and also makes Escape click this button.
constexpr char kCancelButtonDesign[] = R"(object CancelButton: TCancelButton
  Width = 80
  Height = 25
  Anchors = [akRight, akBottom]
  Kind = bkCancel
  Caption = 'Отмена'
  TabOrder = 1
end
)";

constexpr char kSignButtonDesign[] = R"(object SignButton: TSignButton
  Left = 4
  Top = 8
  Width = 80
  Height = 25
  Caption = 'ЭЦП'
  NumGlyphs = 2
end
)";

// Zebra striping is off until a stored description turns it on.
constexpr char kUGridDesign[] = R"(object TUGrid
  OptionsBehavior = [edgoAutoSort]
  OptionsDB = [edgoLoadAllRecords]
  OptionsView = [edgoRowSelect]
  ZebraColors = False
end
)";

} // namespace

QString EQLevelText(const QString& text, int fromLevel, int toLevel)
{
    // Blank or whitespace-only text is returned unchanged rather than emptied.
    if (text.trimmed().isEmpty())
        return text;
    // Empty pieces are dropped, so a doubled separator counts as one.
    const QStringList levels = text.split(kLevelSeparator, Qt::SkipEmptyParts);
    QString result;
    // Takes levels fromLevel to toLevel inclusive, and a negative index or one past the last level
    // stops the loop. A negative fromLevel therefore gives an empty result. Example: "A`B`C" with
    // levels 1..2 builds "B`C" and returns "B C".
    for (int k = fromLevel; k <= toLevel; ++k) {
        if (k < 0 || k >= levels.size())
            break;
        result += levels[k];
        if (k < toLevel)
            result += kLevelSeparator;
    }
    return result.replace(kLevelSeparator, u' ');
}

std::optional<QColor> ZebraRowColor(bool zebraColors, bool selected, int row)
{
    // No color lets the grid keep its default background, so selected rows are never striped.
    if (!zebraColors || selected)
        return std::nullopt;
    // Odd rows take the tooltip background and even rows are white, so row 0 is white.
    if (row % 2 != 0)
        return QToolTip::palette().color(QPalette::ToolTipBase);
    return QColor(Qt::white);
}

// ---- BitButton and the dialog buttons

BitButton::BitButton() : Control(this)
{
    // Not auto-default, so gaining focus does not make this the dialog's default button; only the
    // Default property does.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { onClicked(); });
}

void BitButton::onClicked()
{
    QDialog* dialog = qobject_cast<QDialog*>(window());
    try {
        Click();
    } catch (const std::exception& e) {
        // A refused or failed action keeps the dialog open with what was typed.
        platform::ShowError(platform::ErrorText(e));
        return;
    }
    // A result of 0, or a button that is not inside a dialog, leaves the window open after Click.
    if (m_modalResult == 0 || !dialog)
        return;
    // 1 accepts and 2 rejects; any other result is passed to done unchanged, so exec returns it.
    dialog->done(m_modalResult == kModalOk       ? QDialog::Accepted
                 : m_modalResult == kModalCancel ? QDialog::Rejected
                                                 : m_modalResult);
}

void BitButton::updateGlyph()
{
    // Rebuilt whenever Glyph.Data or NumGlyphs arrives, so the two may come in either order.
    const QPixmap pixmap = GlyphPixmap(m_glyph, m_numGlyphs);
    setIcon(QIcon(pixmap));
    // A null pixmap leaves the icon size as it was.
    if (!pixmap.isNull())
        setIconSize(pixmap.size());
}

void BitButton::applyProperty(const QString& name, const StreamValue& value)
{
    bool escape = false;
    if (name == "Kind") {
        m_modalResult = KindModalResult(value.text);
        // Among the kinds, only bkCancel binds Escape; the Cancel property does the same for any
        // button.
        escape = value.text == "bkCancel";
    } else if (name == "ModalResult") {
        // Kind and ModalResult both set the result, so whichever of them arrives later wins.
        m_modalResult = int(IntegerValue(value));
    } else if (name == "Default") {
        setDefault(BooleanValue(value));
    } else if (name == "Cancel") {
        escape = BooleanValue(value);
    } else if (name == "Glyph.Data") {
        m_glyph = PictureImage(value.bytes);
        updateGlyph();
    } else if (name == "NumGlyphs") {
        m_numGlyphs = int(IntegerValue(value));
        updateGlyph();
    }
    // At most one Escape shortcut is made, as a child of the button. Its window-wide context means
    // Escape anywhere in the window clicks the button, which then runs onClicked through clicked.
    if (escape && !findChild<QShortcut*>())
        new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QPushButton::click,
                      Qt::WindowShortcut);
    Control::applyProperty(name, value);
}

TOKButton::TOKButton()
{
    // The built-in design sets size, anchors, kind, caption and tab order before the stored
    // properties, which may override them.
    ApplyBuiltInDesign(*this, kOKButtonDesign);
}

void TOKButton::Click()
{
    // With no saveRecord callback, a click only closes the dialog through the kind's modal result.
    // If the callback throws, the dialog stays open.
    if (saveRecord)
        saveRecord(*this);
}

TCancelButton::TCancelButton()
{
    ApplyBuiltInDesign(*this, kCancelButtonDesign);
}

TSignButton::TSignButton()
{
    ApplyBuiltInDesign(*this, kSignButtonDesign);
}

void TSignButton::Click()
{
    if (showSignatures)
        showSignatures(*this);
}

// ---- TPicButton

TPicButton::TPicButton() : Control(this)
{
    // This button has no modal result; a click only calls editPicture, when it is set.
    connect(this, &QToolButton::clicked, this, [this] {
        if (editPicture)
            editPicture(*this);
    });
}

void TPicButton::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "PicField.DataField") {
        m_picField.setDataField(TextValue(value));
    } else if (name == "PicField.ReadOnly") {
        m_picField.readOnly = BooleanValue(value);
    } else if (name == "Flat") {
        setAutoRaise(BooleanValue(value));
    } else if (name == "Glyph.Data" || name == "NumGlyphs") {
        if (name == "Glyph.Data")
            m_glyph = PictureImage(value.bytes);
        else
            m_numGlyphs = int(IntegerValue(value));
        const QPixmap pixmap = GlyphPixmap(m_glyph, m_numGlyphs);
        setIcon(QIcon(pixmap));
        // Without a usable pixmap the button shows its text alone.
        setToolButtonStyle(pixmap.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    }
    Control::applyProperty(name, value);
}

void TPicButton::setReference(const QString& property, const QString& name, QObject* target)
{
    // The data source arrives as a named reference and is kept by the picture field; every
    // reference is still passed to the base.
    if (property == "PicField.DataSource")
        m_picField.setDataSource(target, name);
    Control::setReference(property, name, target);
}

// ---- TUGrid

TUGrid::TUGrid()
{
    ApplyBuiltInDesign(*this, kUGridDesign);
}

void TUGrid::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "ZebraColors") {
        m_zebraColors = BooleanValue(value);
        // Repaints at once so that visible rows pick up the new setting through rowBackground.
        viewport()->update();
    }
    DataGrid::applyProperty(name, value);
}

std::optional<QColor> TUGrid::rowBackground(int row, bool selected) const
{
    return ZebraRowColor(m_zebraColors, selected, row);
}

void TUGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handles the double click first; openRecord then runs for every double click on the
    // grid, with no check of what was hit.
    DataGrid::mouseDoubleClickEvent(event);
    if (openRecord)
        openRecord(*this);
}

// ---- TEQRefCombo

TEQRefCombo::TEQRefCombo() : DataComboBox(false)
{
    // Starts with one empty item, so the combo holds a single entry: the display text.
    setText({});
}

void TEQRefCombo::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "FullPath")
        m_fullPath = TextValue(value);
    else if (name == "EQFromLevel")
        m_fromLevel = int(IntegerValue(value));
    else if (name == "EQToLevel")
        m_toLevel = int(IntegerValue(value));
    DataComboBox::applyProperty(name, value);
    // The text is set again after every property, so the shown item follows a changed level range
    // at once.
    setText(m_text);
}

void TEQRefCombo::setText(const QString& text)
{
    m_text = text;
    // The list is cleared and refilled with the single display item, which is then made current.
    clear();
    addItem(displayText());
    setCurrentIndex(0);
}

QString TEQRefCombo::displayText() const
{
    // Empty text shows as empty without passing through EQLevelText.
    return m_text.isEmpty() ? QString() : EQLevelText(m_text, m_fromLevel, m_toLevel);
}

void TEQRefCombo::showPopup()
{
    // The combo's own list never opens, because showPopup only calls dropDown.
    if (dropDown)
        dropDown(*this);
}

void TEQRefCombo::hidePopup()
{
    // closeUp runs before the base hides the popup.
    if (closeUp)
        closeUp(*this);
    DataComboBox::hidePopup();
}

// ---- columns and editors

void TdxEQColumn::applyProperty(const QString& name, const StreamValue& value)
{
    if (name == "EQFromLevel")
        m_fromLevel = int(IntegerValue(value));
    else if (name == "EQToLevel")
        m_toLevel = int(IntegerValue(value));
    GridColumn::applyProperty(name, value);
}

QString TdxEQColumn::cellText(const QString& text) const
{
    // Shows the same level range as TEQRefCombo; for example, levels 0..0 of "A`B" show "A".
    return EQLevelText(text, m_fromLevel, m_toLevel);
}

QString TdxDateColumnEx::cellText(const QString& text) const
{
    // Keeps the part before the first space; text "x y" shows "x".
    return text.section(u' ', 0, 0);
}

QString TdxTimeColumnEx::cellText(const QString& text) const
{
    // Keeps the part between the first and second spaces, which is empty when the text has no
    // space.
    return text.section(u' ', 1, 1);
}

QString OwnTextEdit::displayValue(const QString&) const
{
    // Ignores the given value and shows the editor's own text.
    return text();
}

} // namespace editing
