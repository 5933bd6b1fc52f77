/*
 * Connects to the database server and logs a user on, and undoes both. TfrmJConnect is the dialog
 * that gathers address, database text, user number and password and calls these functions.
 * ConnectAndLogOn configures and opens the current server, then checks the user number, the user's
 * row in UsersTable and the password hash. On success it fills the LogOn fields, loads the user's
 * catalogue and installs the rights check on dm. Disconnect clears that state and closes the
 * server. The dialog restores its fields and histories from settings when shown and saves them in
 * done, however it closes.
 */
#include "JConnection.h"
#include "RecordCommands.h"

#include "DMUnit.h"
#include "Error.h"
#include "LogOnCatalogue.h"
#include "MagCommon.h"
#include "Messages.h"
#include "SHA.h"
#include "SiteSettings.h"
#include "SettingsStore.h"
#include "TextEncoding.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

using namespace platform;
using database::LogOn;
using database::TDM;

namespace startup
{

namespace
{

const char* const kSettingsSection = "TfrmJConnect";
const char* const kAddressHistory = "TConnect\\editAddress";
const char* const kAliasHistory = "TConnect\\editAlias";

// Closes what a refused log-on leaves open.
void refuse(TDM& dm, const char* message)
{
    // The message is shown first; then the query and the server connection are closed.
    ShowError(QString::fromUtf8(message));
    dm.Query->close();
    dm.currentServer()->close();
}

// Masks the password with "*", as the dialog always has.
class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        // Only the password character is overridden; every other hint goes to the base style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

int UserNumberFromText(const QString& text)
{
    // Allows leading spaces, an optional sign and digits with nothing after: " 42" and "+7" pass,
    // while "42 " and "4a" give -1.
    static const QRegularExpression number(QStringLiteral("^ *[+-]?[0-9]+$"));
    if (!number.match(text).hasMatch())
        return -1;
    bool ok = false;
    // toInt fails beyond int range, which also gives -1; an entry of "-1" gives the same -1 as a
    // rejected one.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

bool PasswordMatches(const QString& password, const QString& pwdHash)
{
    // SHA-1 hex of the password's CP1251 bytes, compared case-sensitively with the first 40
    // characters of the stored hash; a stored hash shorter than 40 never matches.
    const QString digest = signature::Sha1Hex(ToCp1251(password));
    return pwdHash.size() >= 40 && QStringView(pwdHash).left(40) == digest;
}

DatabaseText SplitDatabaseText(const QString& text, bool embedded)
{
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    // For the embedded server a leading drive such as "C:\" is skipped so its colon does not
    // split: "C:\db\x.gdb:sys" gives name "C:\db\x.gdb" and user "sys".
    const qsizetype from = embedded && drivePath.match(text).hasMatch() ? 2 : 0;
    const qsizetype colon = text.indexOf(u':', from);
    // With no colon, the whole text is the name and the user is empty.
    if (colon < 0)
        return {text, {}};
    const qsizetype end = text.indexOf(u':', colon + 1);
    // The user is the text between the first and second colon; anything after a second colon is
    // dropped, so "base:sys:x" gives "base" and "sys".
    return {text.left(colon), text.mid(colon + 1, end < 0 ? -1 : end - colon - 1)};
}

void ConfigureServer(TDM& dm, const QString& address, const QString& databaseText,
                     const QString& password)
{
    Server* server = dm.currentServer();
    // Only the TCP server takes the address.
    if (server == dm.ServerTCP)
        server->setAddress(address);
    const DatabaseText database = SplitDatabaseText(databaseText, server == dm.ServerBDE);
    server->setDatabaseName(database.name);
    server->setUserName(database.user);
    server->setPassword(password);
    // With no user in the text, the program's own account replaces both user and password; the
    // typed password is then used only by PasswordMatches.
    if (server->userName().isEmpty()) {
        server->setUserName(QString::fromUtf8(kProgramDbUser));
        server->setPassword(QString::fromUtf8(kProgramDbPassword));
    }
}

void ConnectAndLogOn(TDM& dm, LogOnView& view, const QString& address, const QString& databaseText,
                     const QString& userNumberText, const QString& password)
{
    Server* server = dm.currentServer();
    ConfigureServer(dm, address, databaseText, password);

    // Every return and the catch below clear busy again.
    view.setBusy(true);
    try {
        server->open();

        // The server is already open here, so each refusal below goes through refuse, which closes
        // it.
        LogOn().CurrentUID = UserNumberFromText(userNumberText);
        if (LogOn().CurrentUID == -1) {
            refuse(dm, kNoUserNumber);
            view.setBusy(false);
            return;
        }

        // Closed first so the read-only flag and the UID filter apply when the table reopens.
        dm.UsersTable->close();
        dm.UsersTable->setReadOnly(true);
        dm.UsersTable->setFilter(QStringLiteral("UID=") + QString::number(LogOn().CurrentUID));
        dm.UsersTable->setFiltered(true);
        dm.UsersTable->open();
        // No row with this UID means an unknown user.
        if (dm.UsersTable->isEmpty()) {
            refuse(dm, kUnknownUser);
            view.setBusy(false);
            return;
        }

        if (!PasswordMatches(password,
                             dm.UsersTable->fieldByName(QStringLiteral("PWDHASH"))->asString())) {
            refuse(dm, kWrongPassword);
            view.setBusy(false);
            return;
        }

        const Field* gid = dm.UsersTable->fieldByName(QStringLiteral("GID"));
        // A null GID counts as group 0.
        LogOn().CurrentGID = gid->isNull() ? 0 : int(gid->asInteger());
        // Administrator holds only when the user's group equals the server's administrators group.
        LogOn().Administrator = database::AdministratorsGroup(*server) == LogOn().CurrentGID;
        view.setCaption(QStringLiteral("Оперативные журналы - ") +
                        dm.UsersTable->fieldByName(QStringLiteral("FIO"))->asString().trimmed());

        // Journals added since the last log-on are named in lookups too.
        dm.MagQuery->close();
        LoadUserCatalogue(dm, view);
        // Every save is checked against the user's rights, whichever window
        // or command makes it.
        dm.RightRefusal = [&view](const QString& path, TDM::RecordRight right) {
            // Captures view by reference, so view must outlive the log-on; Disconnect clears the
            // check.
            return browse::RecordRightRefusal(view.journalTree(), path, right);
        };
    } catch (const std::exception& e) {
        server->close();
        view.setBusy(false);
        ShowPlain(ErrorText(e));
        return;
    }
    view.setBusy(false);
}

void Disconnect(TDM& dm, LogOnView& view)
{
    // The view is told before the catalogue is unloaded.
    view.catalogueUnloading();
    UnloadUserCatalogue(dm);
    dm.RightRefusal = nullptr;
    // -1 marks no user, the same value UserNumberFromText gives for a rejected number.
    LogOn().CurrentUID = -1;
    LogOn().Administrator = false;
    view.journalTree().clear();
    view.equipmentTree().clear();
    // Nothing may use a node of the cleared tree.
    catalogue::ClearCurrentJournal();
    view.setCaption(QString::fromUtf8("Оперативные журналы"));
    // The server is closed last, after all state that depends on it is cleared.
    dm.currentServer()->close();
}

// --- the dialog ---------------------------------------------------------------

TfrmJConnect::TfrmJConnect(TDM& dm, LogOnView& view, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_dm(dm), m_view(view)
{
    setObjectName(QStringLiteral("frmJConnect"));
    setWindowTitle(QStringLiteral("Параметры соединения"));

    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
    auto* banner = new QLabel(QStringLiteral("Укажите IP адрес компьютера,\nна котором запущен\n"
                                             "сервер БД, номер и пароль \nпользователя ОИК"),
                              this);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(banner, 1);

    editAddress = new QComboBox(this);
    editAddress->setObjectName(QStringLiteral("editAddress"));
    editAlias = new QComboBox(this);
    editAlias->setObjectName(QStringLiteral("editAlias"));
    for (QComboBox* box : {editAddress, editAlias}) {
        box->setEditable(true);
        // Typed text is not added to the list; the histories are updated only in done.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(220);
    }
    editUserId = new QLineEdit(this);
    editUserId->setObjectName(QStringLiteral("editUserId"));
    editPassword = new QLineEdit(this);
    editPassword->setObjectName(QStringLiteral("editPassword"));
    editPassword->setEchoMode(QLineEdit::Password);
    auto* starStyle = new StarPasswordStyle;
    // Parented to the edit, so the style is deleted with it.
    starStyle->setParent(editPassword);
    editPassword->setStyle(starStyle);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("TCP сервера"), editAddress);
    form->addRow(QStringLiteral("Имя базы данных"), editAlias);
    form->addRow(QStringLiteral("Пользователь"), editUserId);
    form->addRow(QStringLiteral("Пароль"), editPassword);

    btnOpen = new QPushButton(QStringLiteral("Подкл."), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Откл."), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnOpen, &QPushButton::clicked, this, &TfrmJConnect::btnOpenClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmJConnect::btnCloseClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(editAddress, editAlias);
    setTabOrder(editAlias, editUserId);
    setTabOrder(editUserId, editPassword);
    setTabOrder(editPassword, btnOpen);
    setTabOrder(btnOpen, btnClose);
}

void TfrmJConnect::showEvent(QShowEvent* event)
{
    // The base event first, then the fields are filled, the dialog is centred on the screen's
    // available area, and focus moves to the user number.
    QDialog::showEvent(event);
    FormShow();
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormActivate();
}

void TfrmJConnect::FormShow()
{
    const SettingsStore store(QString::fromLatin1(kSettingsSection));
    const SettingsStore history(QString(), QStringLiteral("logdesk"));
    editAddress->clear();
    editAddress->addItems(history.history(QString::fromLatin1(kAddressHistory)));
    editAlias->clear();
    editAlias->addItems(history.history(QString::fromLatin1(kAliasHistory)));
    // Set after the lists are filled, so the last used texts replace whatever current text clear
    // and addItems left.
    editAddress->setEditText(store.value(QStringLiteral("editAddress.Text")).toString());
    editAlias->setEditText(store.value(QStringLiteral("editAlias.Text")).toString());
    const bool connected = m_dm.currentServer()->connected();
    btnClose->setEnabled(connected);
    // Exactly one of the two buttons is enabled.
    btnOpen->setEnabled(!connected);
    // While connected, Enter must not log on again.
    btnOpen->setDefault(!connected);
}

void TfrmJConnect::FormActivate()
{
    editUserId->setFocus();
}

void TfrmJConnect::btnOpenClick()
{
    // Returns at once while connected, the state in which FormShow disables the button.
    if (!btnOpen->isEnabled())
        return;
    ConnectAndLogOn(m_dm, m_view, editAddress->currentText(), editAlias->currentText(),
                    editUserId->text(), editPassword->text());
    // Accepted only when the server ended up connected; a refused or failed log-on closes it and
    // gives Rejected.
    done(m_dm.currentServer()->connected() ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmJConnect::btnCloseClick()
{
    Disconnect(m_dm, m_view);
    done(QDialog::Rejected);
}

void TfrmJConnect::done(int result)
{
    // accept, reject and both buttons all end here, so the texts and histories are saved even
    // after a failed log-on.
    SettingsStore store(QString::fromLatin1(kSettingsSection));
    store.setValue(QStringLiteral("editAddress.Text"), editAddress->currentText());
    store.setValue(QStringLiteral("editAlias.Text"), editAlias->currentText());
    SettingsStore history(QString(), QStringLiteral("logdesk"));
    history.addToHistory(QString::fromLatin1(kAddressHistory), editAddress->currentText());
    history.addToHistory(QString::fromLatin1(kAliasHistory), editAlias->currentText());
    QDialog::done(result);
}

void RunLogOnCommand(TDM& dm, LogOnView& view, QWidget* parent)
{
    TfrmJConnect dialog(dm, view, parent);
    // The result is not used; callers read the outcome from dm and LogOn.
    dialog.exec();
}

} // namespace startup
