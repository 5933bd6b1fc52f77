#pragma once
// Every message box of the program goes through this service, so tests and the
// headless tool see exactly what a user would have seen and can script answers.

#include "Error.h"

#include <QString>
#include <functional>

class QWidget;

namespace platform
{

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct Message {
    QString caption;
    QString text;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    QWidget* parent = nullptr; // the window the box belongs to (shown over it)
};

// Shows the message (or hands it to the installed handler) and returns the answer.
MsgAnswer ShowMessage(const Message& message);

// The fixed message kinds of the program.
inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kWarningCaption = "Внимание";
inline constexpr const char* kConfirmCaption = "Подтвердите";
inline constexpr const char* kDeleteCaption = "Удаление";

void ShowError(const QString& text, QWidget* parent = nullptr); // "Ошибка", error icon, OK
void ShowWarning(const QString& text); // "Внимание", warning icon, OK
// The plain box that shows an exception's text (no caption of its own).
void ShowPlain(const QString& text);

// Replaces how messages are shown; returns the previous handler. Without a
// handler, a QApplication shows a QMessageBox and anything else prints the
// message on standard error and declines questions (Cancel, No).
using MessageHandler = std::function<MsgAnswer(const Message&)>;
// The handler for programs without windows: prints the message on standard
// error and declines questions (Cancel, No).
MsgAnswer PrintMessage(const Message& message);
MessageHandler SetMessageHandler(MessageHandler handler);

// Installs a handler for its own lifetime.
class ScopedMessageHandler
{
public:
    explicit ScopedMessageHandler(MessageHandler handler)
        : m_previous(SetMessageHandler(std::move(handler)))
    {
    }
    ~ScopedMessageHandler() { SetMessageHandler(std::move(m_previous)); }
    ScopedMessageHandler(const ScopedMessageHandler&) = delete;
    ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

private:
    MessageHandler m_previous;
};

// The wait cursor of a window for the time of a scope (windows only: it needs
// the widget application).
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The ordinary arrow cursor for the time of a scope, over a wait cursor: a
// message box or a choice the user answers.
class NormalCursor
{
public:
    NormalCursor();
    ~NormalCursor();
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
};

// Runs the action of a user event; its failure goes to the plain error box
// (the application's standard error message) rather than into the event loop.
template <class F> void Guarded(F&& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ShowPlain(ErrorText(e));
    }
}

} // namespace platform
