/*
 * Routes every message of the program through ShowMessage, which picks one of three paths: an
 * installed handler, a modal QMessageBox when the process runs a widget application, or a line on
 * standard error otherwise. The handler is kept in a function-local static that SetMessageHandler
 * swaps; it returns the old handler so callers can restore it. On the box path, icons and button
 * sets are mapped to Qt's, the standard buttons are relabelled, and an arrow cursor is shown while
 * the box waits. The cursor classes push an override cursor when built and pop it when destroyed,
 * so they must nest like scopes.
 */
#include "Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace platform
{

namespace
{

// A function-local static exists from its first use, whatever order static objects are built in.
// It stays empty until SetMessageHandler installs a handler.
MessageHandler& handler()
{
    static MessageHandler h;
    return h;
}

// MsgIcon::None, and any value the switch does not name, gives NoIcon.
QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

MsgAnswer showBox(const Message& m)
{
    // Over the window it belongs to, else over the one in front: the one
    // whose action raised it.
    QWidget* owner = m.parent;
    // The box is placed over the message's own parent, then the active modal dialog, then the
    // active window. When none of these exists, the box has no owner.
    if (!owner)
        owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(boxIcon(m.icon), m.caption, m.text, QMessageBox::NoButton, owner);
    switch (m.buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    // The buttons speak Russian whatever translations the machine has.
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Cancel, "Отмена"},
        {QMessageBox::Yes, "Да"},
        {QMessageBox::No, "Нет"}};
    for (const auto& [button, text] : texts)
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromUtf8(text));
    // Puts the arrow over any wait cursor for as long as the box is open; its destructor pops it
    // again when the function returns.
    const NormalCursor normal;
    // Any result other than Cancel, Yes or No, Ok included, is reported as MsgAnswer::Ok.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    default:
        return MsgAnswer::Ok;
    }
}

} // namespace

MsgAnswer PrintMessage(const Message& m)
{
    // The caption and text are joined as "Caption: text", or the text is printed alone when the
    // caption is empty. For example, ("Title", "disk full") prints "Title: disk full".
    const QByteArray line = (m.caption.isEmpty() ? m.text : m.caption + ": " + m.text).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    // Nobody can answer: a question is declined rather than taken as consent.
    switch (m.buttons) {
    case MsgButtons::OkCancel:
        return MsgAnswer::Cancel;
    case MsgButtons::YesNo:
        return MsgAnswer::No;
    case MsgButtons::Ok:
        break;
    }
    return MsgAnswer::Ok;
}

MsgAnswer ShowMessage(const Message& message)
{
    if (handler())
        return handler()(message);
    // qobject_cast tells a QApplication apart from a plain QCoreApplication, so a console program
    // never tries to build a widget.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return showBox(message);
    return PrintMessage(message);
}

void ShowError(const QString& text, QWidget* parent)
{
    ShowMessage({QString::fromUtf8(kErrorCaption), text, MsgIcon::Error, MsgButtons::Ok, parent});
}

void ShowWarning(const QString& text)
{
    ShowMessage({QString::fromUtf8(kWarningCaption), text, MsgIcon::Warning, MsgButtons::Ok});
}

void ShowPlain(const QString& text)
{
    ShowMessage({QString(), text, MsgIcon::None, MsgButtons::Ok});
}

MessageHandler SetMessageHandler(MessageHandler h)
{
    // Moves the current handler out before installing the new one. Returning it lets
    // ScopedMessageHandler put it back later.
    MessageHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

WaitCursor::WaitCursor()
{
    // Qt stacks override cursors: each constructor pushes one and each destructor pops the top. A
    // NormalCursor inside a WaitCursor scope therefore brings the wait cursor back when it ends.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

NormalCursor::NormalCursor()
{
    QApplication::setOverrideCursor(Qt::ArrowCursor);
}

NormalCursor::~NormalCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace platform
