/*
 * Builds a form window from a stored description. It applies a built-in design, then maps named
 * properties onto window flags, client size, icon, window state and placement. The close and
 * destroy hooks run only when the description names FormClose and FormDestroy as the OnClose and
 * OnDestroy handlers. FormClose lets m_closeAction decide what a close does, and FormDestroy
 * deletes the form's data source. Placement by Position is done on every show, after the window
 * has its frame.
 */
#include "UsUnit.h"

#include "ComponentRegistry.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace editing
{

namespace
{

// The built-in design of the form class, in the component notation.
constexpr char kBuiltInDesign[] = R"(object UForm: TUForm
  Caption = 'UForm'
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  OnClose = FormClose
  OnDestroy = FormDestroy
end
)";

// A form's outer size less its client size: the borders and the caption bar
// of a sizeable window.
constexpr int kFrameWidth = 8;
// Width and Height become client size less these amounts; for example, Width 400 gives a client
// width of 392.
constexpr int kFrameHeight = 27;

} // namespace

TUForm::TUForm() : Control(this)
{
    // The design names FormClose and FormDestroy as handlers, so both hooks run unless a stored
    // description replaces them.
    ApplyBuiltInDesign(*this, kBuiltInDesign);
}

TUForm::~TUForm()
{
    // Handlers are kept as names, so the hook runs only when the name matches.
    if (eventHandler("OnDestroy") == "FormDestroy")
        FormDestroy(this);
}

QStringList TUForm::PublishedMethods()
{
    return {"FormClose", "FormDestroy"};
}

void TUForm::FormClose(QObject*, CloseAction& action)
{
    action = m_closeAction;
}

void TUForm::FormDestroy(QObject*)
{
    // Deleting through the guarded pointer does nothing when the source was never set or is
    // already gone.
    delete m_dataSource.data();
}

void TUForm::setFormDataSource(QObject* source)
{
    // Setting the same source again must return early, or the delete below would destroy the
    // source being set.
    if (m_dataSource == source)
        return;
    delete m_dataSource.data();
    m_dataSource = source;
    // Parenting gives the form ownership of the source, so the source is also deleted with the
    // form.
    if (source)
        source->setParent(this);
}

void TUForm::applyProperty(const QString& name, const StreamValue& value)
{
    // Client size is kept apart from geometry: Width and Height are turned into client size by
    // removing the frame.
    if (name == "Width")
        m_clientSize.setWidth(int(IntegerValue(value)) - kFrameWidth);
    else if (name == "Height")
        m_clientSize.setHeight(int(IntegerValue(value)) - kFrameHeight);
    else if (name == "ClientWidth")
        m_clientSize.setWidth(int(IntegerValue(value)));
    else if (name == "ClientHeight")
        m_clientSize.setHeight(int(IntegerValue(value)));
    else if (name == "FormStyle")
        setWindowFlag(Qt::WindowStaysOnTopHint, value.text == "fsStayOnTop");
    else if (name == "Position")
        m_position = value.text;
    else if (name == "BorderStyle") {
        setWindowFlag(Qt::Tool, value.text == "bsToolWindow" || value.text == "bsSizeToolWin");
        setWindowFlag(Qt::FramelessWindowHint, value.text == "bsNone");
    } else if (name == "BorderIcons") {
        setWindowFlag(Qt::WindowMinimizeButtonHint, value.members.contains("biMinimize"));
        setWindowFlag(Qt::WindowMaximizeButtonHint, value.members.contains("biMaximize"));
        setWindowFlag(Qt::WindowContextHelpButtonHint, value.members.contains("biHelp"));
    } else if (name == "Icon.Data") {
        setWindowIcon(QIcon(QPixmap::fromImage(PictureImage(value.bytes))));
    } else if (name == "WindowState") {
        setWindowState(value.text == "wsMaximized"   ? Qt::WindowMaximized
                       : value.text == "wsMinimized" ? Qt::WindowMinimized
                                                     : Qt::WindowNoState);
    } else if (name == "Visible") {
        // A form is shown by whoever opens it, never while it is read.
        Component::applyProperty(name, value);
        return;
    }
    Control::applyProperty(name, value);
    // Only the Client names resize the window here; Width and Height only update the stored size.
    if (name.startsWith("Client"))
        applyBounds();
}

void TUForm::applyBounds()
{
    move(bounds().topLeft());
    // Negative sizes, such as from a Width below 8, become 0.
    resize(m_clientSize.expandedTo(QSize(0, 0)));
}

void TUForm::setFaceColor(const QColor& color)
{
    // An invalid color leaves the palette as it was.
    if (!color.isValid())
        return;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void TUForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!isWindow())
        return; // embedded in another window, which places it
    QRect area;
    // The screen positions use the primary screen's available area, and the owner positions use
    // the parent's top-level window. Any other Position, or a missing screen or owner, leaves the
    // window where it is.
    if (m_position == "poScreenCenter" || m_position == "poDesktopCenter") {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
    } else if (m_position == "poMainFormCenter" || m_position == "poOwnerFormCenter") {
        if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
            area = owner->frameGeometry();
    }
    if (area.isValid()) {
        // The frame rectangle is centered, so the borders and caption count in the centering.
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

void TUForm::closeEvent(QCloseEvent* event)
{
    // Without the FormClose handler, a close hides the form.
    CloseAction action = CloseAction::Hide;
    if (eventHandler("OnClose") == "FormClose")
        FormClose(this, action);
    // None refuses the close; Minimize refuses it and minimizes instead; Free schedules deletion
    // and lets the close go on; Hide simply lets it close.
    switch (action) {
    case CloseAction::None:
        event->ignore();
        return;
    case CloseAction::Minimize:
        event->ignore();
        showMinimized();
        return;
    case CloseAction::Free:
        deleteLater();
        break;
    case CloseAction::Hide:
        break;
    }
    QDialog::closeEvent(event);
}

} // namespace editing
