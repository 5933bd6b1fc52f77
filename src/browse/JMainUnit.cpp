/*
 * Builds and runs the main journal window: the constructor lays out menus, the left panel with
 * both trees and the equipment search, and the right panel with the record commands over an empty
 * list area, then restores the saved layout. setDataModule binds the data module and a data source
 * on its record query; the first programmatic show runs FormShow, which connects that source to
 * DataSourceDataChange so the history query follows the current record. A journal selection in
 * MagTree enables "Запрос" and "Создать"; the request runs the selection dialog, and showList
 * opens the user query and embeds the journal's list form, remembering the request in m_listed.
 * Record commands check rights before calling the injected editRecord, printRecords or the data
 * module's deletion, and closing saves the layout.
 */
#include "JMainUnit.h"

#include "DMUnit.h"
#include "DataSet.h"
#include "DataSource.h"
#include "EQRefForm.h"
#include "EditRecord.h"
#include "EquipmentSearch.h"
#include "HistoryTable.h"
#include "Icons.h"
#include "Messages.h"
#include "RecordCommands.h"
#include "RecordSelection.h"
#include "SelectDialog.h"
#include "SettingsStore.h"
#include "Signature.h"
#include "SiteSettings.h"
#include "StoredForms.h"
#include "UsUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <map>

using platform::Guarded;

namespace browse
{

namespace
{

// Settings section that holds the window placement and both splitter positions, read in
// restoreSettings and written in saveSettings.
constexpr char kSettings[] = "TfrmJournalMain";
constexpr char kPanelWidthValue[] = "Panel1.Width";
constexpr char kTreeHeightValue[] = "MagTree.Height";
// Narrowest left panel: it is the panel's minimum width and the floor applied to a stored width
// when the layout is restored.
constexpr int kMinLeftWidth = 210;

// The trees of the window: the caption column with its header text, the
// node's image, and the root item of the equipment tree in bold.
class WindowTreeModel : public catalogue::TreeModel
{
public:
    using ImageList = QIcon (*)(int);
    // One column per tree. images is a plain function that turns an image index into an icon, such
    // as JournalImage or EquipmentImage. boldRoot asks for the bold first top-level row.
    WindowTreeModel(catalogue::Tree* tree, QString header, ImageList images, bool boldRoot,
                    QObject* parent)
        : catalogue::TreeModel(tree, 1, parent), m_header(std::move(header)), m_images(images),
          m_boldRoot(boldRoot)
    {
    }
    // Column 0's decoration comes from the base model's ImageIndexRole number passed through the
    // image function, so a node with index 5 in the equipment tree shows EquipmentImage(5). Every
    // other role goes to the base model unless the font case below applies.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == 0)
            return m_images(catalogue::TreeModel::data(index, ImageIndexRole).toInt());
        // Only the first top-level row qualifies, because the parent is invalid and the row is 0.
        // Other top-level items keep the normal font.
        if (role == Qt::FontRole && m_boldRoot && !index.parent().isValid() && index.row() == 0) {
            QFont bold;
            bold.setBold(true);
            return bold; // EQTreeCustomDrawCell: the root item is drawn in bold
        }
        return catalogue::TreeModel::data(index, role);
    }
    // Only the horizontal display text of section 0 is replaced by the header given to the
    // constructor. Other sections and roles keep the base model's answer.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_header;
        return catalogue::TreeModel::headerData(section, orientation, role);
    }

private:
    QString m_header;
    // Function pointer to one of the image-list functions. It is called for each decoration
    // request.
    ImageList m_images;
    bool m_boldRoot;
};

// The static_cast holds because both trees get a WindowTreeModel, which derives from
// catalogue::TreeModel. A view with another model must not be passed here.
catalogue::TreeModel* ModelOf(const QTreeView* view)
{
    return static_cast<catalogue::TreeModel*>(view->model());
}

// The tooltip repeats the caption with the shortcut in the platform's own spelling, so "Печать"
// with Ctrl+P gives a tooltip such as "Печать (Ctrl+P)". autoDefault is off, so a focused button
// does not become the default that Enter presses.
QPushButton* CommandButton(const QString& name, const QString& text, IconId icon,
                           const QKeySequence& shortcut, QWidget* parent)
{
    auto* b = new QPushButton(Icon(icon), text, parent);
    b->setObjectName(name);
    b->setShortcut(shortcut);
    b->setToolTip(text + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + u')');
    b->setAutoDefault(false);
    return b;
}

// A tree that runs an action on Enter and tells of every key press and
// release (MagTreeKeyPress, MagTreeKeyUp).
class CommandTree : public QTreeView
{
public:
    using QTreeView::QTreeView;
    // Set by the window after construction. Either may be empty, and then only the base QTreeView
    // behaviour remains.
    std::function<void()> onEnter;
    std::function<void()> onKey;

protected:
    // When onEnter is set, Return or Enter is consumed. The base handler does not move the cursor
    // and onKey is not called for that key. Without onEnter the key goes to QTreeView as usual.
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter) {
            onEnter();
            return;
        }
        QTreeView::keyPressEvent(event);
        if (onKey)
            onKey();
    }
    // A release always reaches the base class first and then onKey, so the window rereads the
    // current node after every key.
    void keyReleaseEvent(QKeyEvent* event) override
    {
        QTreeView::keyReleaseEvent(event);
        if (onKey)
            onKey();
    }
};

// Common behaviour of both trees: whole rows are selected, nothing is edited in place, and
// clicking the header does nothing.
void SetUpTree(QTreeView* tree)
{
    tree->setUniformRowHeights(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->header()->setStretchLastSection(true);
    tree->header()->setSectionsClickable(false);
    tree->setIconSize(QSize(16, 16));
}

} // namespace

// Members are created in order: menus first, then the panels, whose widgets the tab order below
// needs.
TfrmJournalMain::TfrmJournalMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmJournalMain"));
    setWindowTitle(QString::fromUtf8(kMainCaption));
    setWindowIcon(JournalImage(0));
    buildMenus();
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(buildLeftPanel());
    Splitter1->addWidget(buildRightPanel());
    Splitter1->setStretchFactor(1, 1);
    setCentralWidget(Splitter1);
    statusBar()->setSizeGripEnabled(true);

    // Focus runs through the journal buttons, the two trees, the search box and its button, then
    // the record commands from left to right, ending at "История".
    QWidget::setTabOrder(btnRequest, btnCreate);
    QWidget::setTabOrder(btnCreate, MagTree);
    QWidget::setTabOrder(MagTree, EQTree);
    QWidget::setTabOrder(EQTree, edtEQsearch);
    QWidget::setTabOrder(edtEQsearch, btnEQsearch);
    QWidget::setTabOrder(btnEQsearch, ViewBtn);
    QWidget::setTabOrder(ViewBtn, EditBtn);
    QWidget::setTabOrder(EditBtn, PrintBtn);
    QWidget::setTabOrder(PrintBtn, DelBtn);
    QWidget::setTabOrder(DelBtn, btnHistory);

    // The default size comes before restoreSettings, because the splitter sizes there are computed
    // from the window's current width and height.
    resize(1100, 720);
    restoreSettings();
}

TfrmJournalMain::~TfrmJournalMain()
{
    // The list form is bound to the data module's record query; it goes first.
    m_listForm.reset();
}

// Two menus. The connection and exit actions call their handlers directly, while the reference
// actions run theirs inside Guarded.
void TfrmJournalMain::buildMenus()
{
    QMenu* server = menuBar()->addMenu(QStringLiteral("Сервер"));
    itmServerLogon =
        server->addAction(Icon(IconId::Connect), QStringLiteral("Установить/завершить соединение"));
    itmServerLogon->setObjectName(QStringLiteral("itmServerLogon"));
    itmServerLogon->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(itmServerLogon, &QAction::triggered, this, &TfrmJournalMain::itmServerLogonClick);
    server->addSeparator();
    itmExit = server->addAction(Icon(IconId::Exit), QStringLiteral("Выход"));
    itmExit->setObjectName(QStringLiteral("N2"));
    itmExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(itmExit, &QAction::triggered, this, &TfrmJournalMain::N2Click);

    QMenu* references = menuBar()->addMenu(QStringLiteral("Справочники"));
    N7 = references->addAction(Icon(IconId::Refresh), QStringLiteral("Обновить "));
    N7->setObjectName(QStringLiteral("N7"));
    connect(N7, &QAction::triggered, this, [this] { Guarded([this] { N7Click(); }); });
    references->addSeparator();
    itmRefsEdit = references->addAction(Icon(IconId::References),
                                        QStringLiteral("Редактировать справочники"));
    itmRefsEdit->setObjectName(QStringLiteral("itmRefsEdit"));
    // Hidden until treesRebuilt shows it for an administrator. catalogueUnloading hides it again.
    itmRefsEdit->setVisible(false);
    connect(itmRefsEdit, &QAction::triggered, this,
            [this] { Guarded([this] { itmRefsEditClick(); }); });
    itmTemplates = references->addAction(Icon(IconId::Print), QStringLiteral("Шаблоны отчётов..."));
    itmTemplates->setObjectName(QStringLiteral("itmTemplates"));
    // Who may edit the references may edit the report templates.
    itmTemplates->setVisible(itmRefsEdit->isVisible());
    // Keeps the templates item in step with later visibility changes. The line above only sets the
    // starting state.
    connect(itmRefsEdit, &QAction::visibleChanged, itmTemplates,
            [this] { itmTemplates->setVisible(itmRefsEdit->isVisible()); });
    connect(itmTemplates, &QAction::triggered, this,
            [this] { Guarded([this] { itmTemplatesClick(); }); });
}

// The request buttons, the vertical splitter with the journal tree over the equipment tree, and
// the search row. Returns Panel1, which the caller puts into Splitter1.
QWidget* TfrmJournalMain::buildLeftPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumWidth(kMinLeftWidth);
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(2, 2, 0, 2);
    layout->setSpacing(3);

    auto* bar = new QHBoxLayout;
    btnRequest = CommandButton(QStringLiteral("btnRequest"), QStringLiteral("Запрос"),
                               IconId::Request, QKeySequence(Qt::Key_F9), Panel1);
    btnCreate = CommandButton(QStringLiteral("btnCreate"), QStringLiteral("Создать"),
                              IconId::Create, QKeySequence(Qt::CTRL | Qt::Key_N), Panel1);
    // Both buttons stay disabled until MagTreeClick enables them from the current journal.
    btnRequest->setEnabled(false);
    btnCreate->setEnabled(false);
    connect(btnRequest, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnRequestClick(); }); });
    connect(btnCreate, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnCreateClick(); }); });
    bar->addWidget(btnRequest);
    bar->addWidget(btnCreate);
    bar->addStretch();
    layout->addLayout(bar);

    treeSplitter = new QSplitter(Qt::Vertical, Panel1);
    treeSplitter->setObjectName(QStringLiteral("treeSplitter"));
    treeSplitter->setChildrenCollapsible(false);
    // The CommandTree pointer is kept locally because the members are plain QTreeView pointers and
    // onEnter and onKey are set on the derived type.
    auto* magTree = new CommandTree(treeSplitter);
    MagTree = magTree;
    MagTree->setObjectName(QStringLiteral("MagTree"));
    SetUpTree(MagTree);
    MagTree->setModel(new WindowTreeModel(&journals, QStringLiteral("    Журналы"), JournalImage,
                                          false, MagTree));
    // Enter runs the request only while its button is enabled, the same condition under which a
    // click on the button could fire.
    magTree->onEnter = [this] {
        if (btnRequest->isEnabled())
            Guarded([this] { btnRequestClick(); });
    };
    // MagTreeClick is hooked to key press and release, mouse click and current-index change. It
    // recomputes the buttons from the current index each time, so repeated calls are harmless.
    magTree->onKey = [this] { MagTreeClick(); };
    connect(MagTree, &QTreeView::clicked, this, &TfrmJournalMain::MagTreeClick);
    connect(MagTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmJournalMain::MagTreeClick);

    auto* eqTree = new CommandTree(treeSplitter);
    EQTree = eqTree;
    EQTree->setObjectName(QStringLiteral("EQTree"));
    SetUpTree(EQTree);
    EQTree->setModel(new WindowTreeModel(&equipment, QStringLiteral("    Оборудование"),
                                         EquipmentImage, true, EQTree));
    // The journal tree's Enter handler is copied, so Enter in the equipment tree also runs the
    // request for the current journal. The equipment tree gets no onKey.
    eqTree->onEnter = magTree->onEnter;
    // The root item of a rebuilt equipment tree is expanded and selected.
    connect(EQTree->model(), &QAbstractItemModel::modelReset, this, [this] {
        // Only when the rebuilt tree has a first top-level item. An empty tree is left with no
        // current index.
        if (catalogue::TreeNode* root = equipment.first()) {
            const QModelIndex index = ModelOf(EQTree)->indexOf(root);
            EQTree->expand(index);
            EQTree->setCurrentIndex(index);
        }
    });
    treeSplitter->addWidget(MagTree);
    treeSplitter->addWidget(EQTree);
    layout->addWidget(treeSplitter, 1);

    // Context menu of the equipment tree with its one copy action.
    EQTreeMenu = new QMenu(EQTree);
    itmCopyEQ2Clip = EQTreeMenu->addAction(
        Icon(IconId::Copy), QStringLiteral("Скопировать наименование в буфер обмена"));
    itmCopyEQ2Clip->setObjectName(QStringLiteral("itmCopyEQ2Clip"));
    connect(itmCopyEQ2Clip, &QAction::triggered, this, &TfrmJournalMain::itmCopyEQ2ClipClick);
    EQTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request position is in viewport coordinates, so it is mapped from the viewport, not from
    // the tree widget, before the menu pops up.
    connect(EQTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { EQTreeMenu->popup(EQTree->viewport()->mapToGlobal(at)); });

    auto* search = new QHBoxLayout;
    edtEQsearch = new QLineEdit(Panel1);
    edtEQsearch->setObjectName(QStringLiteral("edtEQsearch"));
    edtEQsearch->setPlaceholderText(QStringLiteral("Поиск оборудования"));
    btnEQsearch = new QToolButton(Panel1);
    btnEQsearch->setObjectName(QStringLiteral("btnEQsearch"));
    btnEQsearch->setIcon(Icon(IconId::Search));
    btnEQsearch->setToolTip(QStringLiteral("Найти следующее (Enter)"));
    // The button and Enter in the box both pass 0, which continues from the current item. Only the
    // log-on passes -1, which restarts at the root.
    connect(btnEQsearch, &QToolButton::clicked, this, [this] { edtEQsearchButtonClick(0); });
    connect(edtEQsearch, &QLineEdit::returnPressed, this, [this] { edtEQsearchButtonClick(0); });
    search->addWidget(edtEQsearch, 1);
    search->addWidget(btnEQsearch);
    layout->addLayout(search);
    return Panel1;
}

// The record command bar and DCFormPanel1, which holds the hint label and later the embedded list
// form. Returns the panel for Splitter1's right side.
QWidget* TfrmJournalMain::buildRightPanel()
{
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("Panel2"));
    auto* layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 2, 2, 2);
    layout->setSpacing(3);
    auto* bar = new QHBoxLayout;
    ViewBtn = CommandButton(QStringLiteral("ViewBtn"), QStringLiteral("Просмотр"), IconId::View,
                            QKeySequence(Qt::Key_F3), right);
    EditBtn = CommandButton(QStringLiteral("EditBtn"), QStringLiteral("Редакт."), IconId::Edit,
                            QKeySequence(Qt::Key_F4), right);
    PrintBtn = CommandButton(QStringLiteral("PrintBtn"), QStringLiteral("Печать"), IconId::Print,
                             QKeySequence(Qt::CTRL | Qt::Key_P), right);
    DelBtn = CommandButton(QStringLiteral("DelBtn"), QStringLiteral("Удалить"), IconId::Delete,
                           QKeySequence(Qt::CTRL | Qt::Key_Delete), right);
    btnHistory = CommandButton(QStringLiteral("btnHistory"), QStringLiteral("История"),
                               IconId::History, QKeySequence(Qt::CTRL | Qt::Key_H), right);
    connect(ViewBtn, &QPushButton::clicked, this, [this] { Guarded([this] { ViewBtnClick(); }); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { Guarded([this] { EditBtnClick(); }); });
    connect(PrintBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { PrintBtnClick(); }); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { Guarded([this] { DelBtnClick(); }); });
    connect(btnHistory, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnHistoryClick(); }); });
    // View, edit, print and delete sit on the left, and the stretch pushes "История" to the right
    // edge.
    for (QPushButton* b : {ViewBtn, EditBtn, PrintBtn, DelBtn})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(btnHistory);
    layout->addLayout(bar);
    DCFormPanel1 = new QWidget(right);
    DCFormPanel1->setObjectName(QStringLiteral("DCFormPanel1"));
    auto* panelLayout = new QVBoxLayout(DCFormPanel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    lblNoList = new QLabel(
        QStringLiteral("Выберите журнал слева и нажмите «Запрос», чтобы увидеть его записи."),
        DCFormPanel1);
    lblNoList->setObjectName(QStringLiteral("lblNoList"));
    lblNoList->setAlignment(Qt::AlignCenter);
    lblNoList->setWordWrap(true);
    lblNoList->setEnabled(false); // drawn greyed: a hint, not content
    panelLayout->addWidget(lblNoList);
    layout->addWidget(DCFormPanel1, 1);
    return right;
}

// --- settings ------------------------------------------------------------------------

void TfrmJournalMain::restoreSettings()
{
    // Missing values default to 260 and 300. A stored width of 150 is raised to 210. In a
    // 1100-wide window with width 260 the right side gets max(400, 840) = 840. QSplitter treats
    // the sizes as weights over its actual space. The tree split uses the window height: 720 − 300
    // gives 420 for the equipment tree.
    platform::SettingsStore store{QLatin1String(kSettings)};
    store.restorePlacement(*this);
    const int width = store.value(QLatin1String(kPanelWidthValue), 260).toInt();
    const int treeHeight = store.value(QLatin1String(kTreeHeightValue), 300).toInt();
    Splitter1->setSizes({std::max(width, kMinLeftWidth), std::max(400, this->width() - width)});
    treeSplitter->setSizes({std::max(treeHeight, 40), std::max(80, height() - treeHeight)});
}

// Stores the left panel's width and the journal tree's height, which restoreSettings reads back as
// the first sizes of the two splitters.
void TfrmJournalMain::saveSettings()
{
    platform::SettingsStore store{QLatin1String(kSettings)};
    store.savePlacement(*this);
    store.setValue(QLatin1String(kPanelWidthValue), Panel1->width());
    store.setValue(QLatin1String(kTreeHeightValue), MagTree->height());
}

// --- wiring ----------------------------------------------------------------------------

void TfrmJournalMain::setDataModule(database::TDM* dm)
{
    // Each call replaces editRecord, discarding any function assigned earlier, and makes a new
    // data source in place of the old one. A null dm leaves that source with no dataset. FormShow
    // connects the source's signals, so the data module is given before the window's first show
    // for the history to follow the list.
    m_dm = dm;
    editRecord = [this](platform::DataSet& records) {
        editing::EditRecord(records, formContext());
    };
    delete GRds;
    GRds = new platform::DataSource(this);
    GRds->setDataSet(dm ? dm->GRQuery : nullptr);
}

// A new context is built on every call, so it reflects the current data module, chooser holder and
// editRecord. The chooser is null without a holder, and editRecord is copied only when set.
editing::FormContext TfrmJournalMain::formContext()
{
    editing::FormContext context;
    context.dm = m_dm;
    context.journals = &journals;
    context.chooser = m_chooserHolder ? &m_chooserHolder->chooser : nullptr;
    if (editRecord)
        context.editRecord = editRecord;
    context.showSignatures = [this](int recId, int uid) {
        signature::ShowSignatures(
            *m_dm, recId, uid, [this](platform::DataSet& record) { editRecord(record); }, this);
    };
    return context;
}

// FormShow runs once, on the first show that the program itself asks for. Shows sent by the window
// system, such as restoring from minimised, are marked spontaneous and skipped.
void TfrmJournalMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

// FormClose runs on every close event, before the base handler accepts it.
void TfrmJournalMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

// Without a data module nothing is wired. The application name is set only when the current server
// is the TCP one. Qt::UniqueConnection keeps a repeated call from doubling the connections.
void TfrmJournalMain::FormShow()
{
    if (!m_dm)
        return;
    platform::Server* server = m_dm->currentServer();
    if (server == m_dm->ServerTCP)
        server->setApplicationName(QStringLiteral("logdesk"));
    if (GRds) {
        connect(GRds, &platform::DataSource::dataSetChanged, this,
                &TfrmJournalMain::DataSourceDataChange, Qt::UniqueConnection);
        connect(GRds, &platform::DataSource::recordChanged, this,
                &TfrmJournalMain::DataSourceDataChange, Qt::UniqueConnection);
    }
    // The log-on action is queued, so it runs from the event loop after the show has finished and
    // the window is on screen.
    if (!server->connected())
        QMetaObject::invokeMethod(itmServerLogon, &QAction::trigger, Qt::QueuedConnection);
}

// Saves the layout, destroys the selection dialog and closes the history window. m_history is a
// QPointer, so a history window already deleted is skipped.
void TfrmJournalMain::FormClose()
{
    saveSettings();
    m_select.reset();
    if (m_history)
        m_history->close();
}

// Goes through closeEvent, so the exit item also saves the layout.
void TfrmJournalMain::N2Click()
{
    close();
}

// After the log-on command, a connected server and a non-empty search box restart the equipment
// search from the root with -1. The rebuilt tree then shows the searched item again.
void TfrmJournalMain::itmServerLogonClick()
{
    if (logOnCommand)
        logOnCommand();
    if (m_dm && m_dm->currentServer()->connected() && !edtEQsearch->text().isEmpty())
        edtEQsearchButtonClick(-1);
}

void TfrmJournalMain::treesRebuilt()
{
    // Clears the loaded-states mark so the next request reloads the state reference into the
    // dialog.
    m_statesLoaded = false;
    // Only the site's administrators configure it.
    itmRefsEdit->setVisible(database::LogOn().Administrator);
    // The workstation's order of journal captions, letter case ignored.
    journals.sortByCaption();
    // The first journal is made current only when nothing is current yet. An existing current
    // index is left as it is.
    if (journals.first() && !MagTree->currentIndex().isValid())
        MagTree->setCurrentIndex(ModelOf(MagTree)->indexOf(journals.first()));
    // Recomputes the request buttons for whatever is current now.
    MagTreeClick();
}

// --- journal tree --------------------------------------------------------------------

void TfrmJournalMain::MagTreeClick()
{
    // Both buttons are disabled first, so with no current journal node both stay off. The cast
    // relies on the journal tree holding JournalNode items.
    btnRequest->setEnabled(false);
    btnCreate->setEnabled(false);
    auto* node =
        static_cast<catalogue::JournalNode*>(ModelOf(MagTree)->node(MagTree->currentIndex()));
    if (!node)
        return;
    const catalogue::JournalSelection s = catalogue::SelectJournal(node);
    btnRequest->setEnabled(s.requestEnabled);
    btnCreate->setEnabled(s.createEnabled);
}

// Searches from the first top-level journal. Every ancestor of the found index is expanded so the
// node is visible, and then the buttons follow as for a click.
bool TfrmJournalMain::selectJournal(const QString& fullPath)
{
    const catalogue::TreeNode* node = catalogue::FindNodeByPath(journals.first(), fullPath);
    if (!node)
        return false;
    const QModelIndex index = ModelOf(MagTree)->indexOf(node);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        MagTree->expand(up);
    MagTree->setCurrentIndex(index);
    MagTreeClick();
    return true;
}

// The cast relies on the equipment tree holding EquipmentNode items.
catalogue::EquipmentNode* TfrmJournalMain::selectedEquipment() const
{
    return static_cast<catalogue::EquipmentNode*>(ModelOf(EQTree)->node(EQTree->currentIndex()));
}

// --- the request -------------------------------------------------------------------------

void TfrmJournalMain::btnRequestClick()
{
    // The dialog is made on first use and kept between requests, with its loaded states. FormClose
    // destroys it.
    if (!m_select)
        m_select = std::make_unique<TfrmNewJrnlSelect>(this);
    // Without a data module, a connected server or a current journal node, the request ends here.
    if (!m_dm || !m_dm->currentServer()->connected() ||
        !ModelOf(MagTree)->node(MagTree->currentIndex()))
        return;
    // Re-runs the journal selection for the current node before CurrentJournal is read.
    MagTreeClick();
    const catalogue::CurrentJournalValues journal = catalogue::CurrentJournal();
    QString stateCaption;
    platform::DataSet* states = m_dm->GetStateLookup(journal.FullPath, stateCaption);
    // States are loaded after a reset of the mark or when the lookup returns another dataset.
    // Asking twice in a row for the same state reference loads it once. m_lastStates is a QPointer
    // and turns null when its dataset is destroyed, so a new dataset at the same address still
    // counts as different.
    if (!m_statesLoaded || states != m_lastStates) {
        m_lastStates = states;
        m_statesLoaded = true;
        m_select->loadStates(states);
    }
    m_select->setJournalId(FirstLevel(journal.FullPath));
    // A cancelled dialog leaves the current list as it was.
    if (m_select->exec() != QDialog::Accepted)
        return;
    const database::SelectionCondition condition =
        database::ComposeSelectionCondition(m_select->selection());
    const catalogue::EquipmentNode* item = selectedEquipment();
    // The equipment mask is empty when no equipment item is selected.
    showList({journal.FullPath, journal.ExtTable, item ? item->info.FullPath : QString(),
              condition.conditions, condition.params});
}

// The old form is dropped first, so on failure the panel shows the hint and m_listed is empty. The
// query opens inside its own scope, and the wait cursor ends before binding and embedding. The
// remembered request and a history refresh come last.
bool TfrmJournalMain::showList(const ListRequest& request)
{
    dropListForm();
    m_listForm = editing::FindStoredForm(*m_dm, request.journalPath, {}, 2);
    if (!m_listForm)
        return false;
    {
        const platform::WaitCursor wait;
        m_dm->OpenUserQuery(request.journalPath, request.extTable, request.objectMask, false,
                            request.conditions, request.params);
    }
    editing::SetUDataSet(*m_listForm, m_dm->GRQuery, formContext());
    embedListForm();
    m_listed = request;
    DataSourceDataChange();
    return true;
}

// A 1 ms timer is started before the request. The dialog's exec() runs a modal event loop that
// still delivers timer events, so the lambda fires inside exec(). Once the dialog is visible it
// stops the timer, applies answer and accepts, which makes exec() return Accepted. The lambda
// captures the local timer and answer by reference, which is valid because it only fires while
// btnRequestClick runs inside this frame.
void TfrmJournalMain::requestAnswered(const std::function<void(TfrmNewJrnlSelect&)>& answer)
{
    // Polled from inside the dialog's own modal loop until it is up.
    QTimer poll;
    poll.setInterval(1);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!m_select || !m_select->isVisible())
            return;
        poll.stop();
        if (answer)
            answer(*m_select);
        m_select->accept();
    });
    poll.start();
    btnRequestClick();
}

// Resetting the unique_ptr deletes the form widget, and Qt removes a deleted widget from its
// layout. The hint label then takes the panel again.
void TfrmJournalMain::dropListForm()
{
    m_listed.reset();
    m_listForm.reset();
    lblNoList->show();
}

// Needs a held form. Reparenting with Qt::Widget turns the form from a top-level window into a
// child of the panel before it is added to the layout.
void TfrmJournalMain::embedListForm()
{
    m_listForm->setParent(DCFormPanel1, Qt::Widget);
    // An embedded form is a part of the window: no caption, no own close.
    m_listForm->setCloseAction(editing::TUForm::CloseAction::None);
    lblNoList->hide();
    DCFormPanel1->layout()->addWidget(m_listForm.get());
    m_listForm->show();
}

// --- history -----------------------------------------------------------------------------

void TfrmJournalMain::DataSourceDataChange()
{
    // The history query is closed first, so an inactive or empty record query, or a null RECID,
    // leaves the history empty. m_historyRecId keeps its last value in that case. Otherwise the
    // query reopens for the current record's RECID.
    if (!m_dm)
        return;
    platform::DataSet* records = m_dm->GRQuery;
    m_dm->HistoryQ->close();
    const platform::Field* recId =
        records->active() ? records->findField(QStringLiteral("RECID")) : nullptr;
    if (!recId || records->isEmpty() || recId->isNull())
        return;
    m_historyRecId = int(recId->asInteger());
    m_dm->HistoryQ->setParam(QStringLiteral("RecID"), m_historyRecId);
    m_dm->HistoryQ->open();
}

// An existing history window is shown and brought to front, and then the history query is reloaded
// for the current record either way.
void TfrmJournalMain::btnHistoryClick()
{
    if (m_history) {
        m_history->show();
        m_history->raise();
    }
    DataSourceDataChange();
}

// --- record commands ----------------------------------------------------------------------

bool TfrmJournalMain::recordCommandAllowed(int command)
{
    // With no data module or an inactive or empty record query, the command is refused without a
    // message. Otherwise an empty refusal text means allowed, and any other text is shown as an
    // error.
    if (!m_dm || !m_dm->GRQuery->active() || m_dm->GRQuery->isEmpty())
        return false;
    const QString refusal = RecordRightRefusal(journals, *m_dm->GRQuery, RecordCommand(command));
    if (refusal.isEmpty())
        return true;
    platform::ShowError(refusal);
    return false;
}

// The record query's read-only flag is restored both after a normal return and when editRecord
// throws; the catch rethrows. Viewing a writable query sets the flag to true for the dialog and
// back to false afterwards, so a later edit is not left read-only.
bool TfrmJournalMain::runEditRecord(bool readOnly)
{
    if (!editRecord) {
        platform::ShowMessage({QString::fromUtf8(platform::kWarningCaption),
                               QString::fromUtf8(kCommandUnavailable), platform::MsgIcon::Warning});
        return false;
    }
    platform::DataSet& records = *m_dm->GRQuery;
    const bool wasReadOnly = records.readOnly();
    if (readOnly)
        records.setReadOnly(true);
    try {
        editRecord(records);
    } catch (...) {
        records.setReadOnly(wasReadOnly);
        throw;
    }
    records.setReadOnly(wasReadOnly);
    return true;
}

void TfrmJournalMain::ViewBtnClick()
{
    if (recordCommandAllowed(int(RecordCommand::View)))
        runEditRecord(true);
}

void TfrmJournalMain::EditBtnClick()
{
    if (recordCommandAllowed(int(RecordCommand::Edit)))
        runEditRecord(false);
}

// Returns ids only when two or more rows are selected. For one row or none the list is empty, and
// the caller then deletes the current record alone. Only the first grid bound to the record query
// is examined.
QList<int> TfrmJournalMain::selectedRecordIds()
{
    QList<int> ids;
    if (!m_listForm)
        return ids;
    // The first grid of the list form that shows the record query.
    for (auto* grid : m_listForm->findChildren<editing::DataGrid*>()) {
        const auto* source = qobject_cast<platform::DataSource*>(grid->dataSource());
        if (!source || source->dataSet() != m_dm->GRQuery)
            continue;
        // Rows with any selected cell, in the order they are shown.
        std::map<int, QModelIndex> rows;
        // The map keys rows in ascending order and keeps one cell per row. Cells at rows 4, 1 and
        // 4 give rows 1 and 4, so two ids in shown order.
        for (const QModelIndex& cell : grid->selectionModel()->selectedIndexes())
            rows.emplace(cell.row(), cell);
        if (rows.size() <= 1)
            return ids;
        const platform::Field* recId = m_dm->GRQuery->fieldByName(QStringLiteral("RECID"));
        for (const auto& [row, cell] : rows) {
            // NoUpdate moves the current row without changing the selection. RECID is read right
            // after, which relies on the grid moving the record query along with its current
            // index. Rows with a null RECID are skipped, and the cursor ends on the last selected
            // row.
            grid->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
            if (!recId->isNull())
                ids.append(int(recId->asInteger()));
        }
        return ids;
    }
    return ids;
}

// The right to delete is checked before the confirmation. After Ok, a multi-row selection goes to
// DeleteRecords by id, and otherwise the data module deletes the current record.
void TfrmJournalMain::DelBtnClick()
{
    if (!recordCommandAllowed(int(RecordCommand::Delete)))
        return;
    const platform::MsgAnswer answer = platform::ShowMessage(
        {QString::fromUtf8(platform::kDeleteCaption), QString::fromUtf8(kDeleteQuestion),
         platform::MsgIcon::Question, platform::MsgButtons::OkCancel});
    if (answer != platform::MsgAnswer::Ok)
        return;
    const QList<int> ids = selectedRecordIds();
    if (ids.isEmpty())
        m_dm->UsrDelete();
    else
        DeleteRecords(*m_dm, ids);
}

void TfrmJournalMain::PrintBtnClick()
{
    // Printing does nothing without an open, non-empty record query, and it has no right check
    // here.
    if (!m_dm || !m_dm->GRQuery->active() || m_dm->GRQuery->isEmpty())
        return;
    if (!printRecords) {
        platform::ShowMessage({QString::fromUtf8(platform::kWarningCaption),
                               QString::fromUtf8(kCommandUnavailable), platform::MsgIcon::Warning});
        return;
    }
    printRecords();
}

// m_listed is copied before dropListForm clears it, so the earlier list can be restored. When the
// journal has no record form, the error is shown and the panel keeps the hint, with the previous
// list already gone.
void TfrmJournalMain::btnCreateClick()
{
    if (!m_dm || !m_dm->currentServer()->connected() || !btnCreate->isEnabled())
        return;
    const std::optional<ListRequest> listed = m_listed;
    dropListForm();
    const catalogue::CurrentJournalValues journal = catalogue::CurrentJournal();
    m_listForm = editing::FindStoredForm(*m_dm, journal.FullPath, {}, 2);
    if (!m_listForm) {
        platform::ShowError(QString::fromUtf8(kNoRecordForm));
        return;
    }
    std::vector<QVariant> copied;
    // The copy question is asked only when CopyOffered allows it. The values are taken from the
    // record query as it stands, before CreateRecord changes it.
    if (CopyOffered(*m_dm->GRQuery, journal.FullPath) &&
        platform::ShowMessage({QString::fromUtf8(platform::kConfirmCaption),
                               QString::fromUtf8(kCopyQuestion), platform::MsgIcon::Question,
                               platform::MsgButtons::YesNo}) == platform::MsgAnswer::Yes)
        copied = TakeCopyBuffer(*m_dm->GRQuery);
    embedListForm();
    // The first callback binds the list form to the record query. The second opens the record
    // editor writable on the new row.
    CreateRecord(
        *m_dm, journal, copied,
        [this] { editing::SetUDataSet(*m_listForm, m_dm->GRQuery, formContext()); },
        [this](platform::DataSet&) { runEditRecord(false); });
    // Nothing was stored: the list the operator had comes back.
    if (listed && m_dm->GRQuery->isEmpty())
        showList(*listed);
}

void TfrmJournalMain::catalogueUnloading()
{
    // The list's lookups read the reference datasets that are about to go.
    dropListForm();
    // Both the history query and the record query are closed. The stale mark, both request buttons
    // and the references item are reset so nothing needing a journal stays usable.
    if (m_dm) {
        m_dm->HistoryQ->close();
        m_dm->GRQuery->close();
    }
    m_statesLoaded = false;
    btnRequest->setEnabled(false);
    btnCreate->setEnabled(false);
    itmRefsEdit->setVisible(false);
}

// --- references ---------------------------------------------------------------------------

void TfrmJournalMain::N7Click()
{
    // Clears the loaded-states mark so the next request loads the remade state reference. The
    // chooser is passed only when a holder was given.
    if (!m_dm)
        return;
    const platform::WaitCursor wait;
    m_statesLoaded = false;
    catalogue::ReloadReferences(*m_dm, equipment,
                                m_chooserHolder ? &m_chooserHolder->chooser : nullptr);
}

void TfrmJournalMain::itmRefsEditClick()
{
    // The administrator right is checked again on click, independent of the item's visibility.
    if (!database::LogOn().Administrator) {
        platform::ShowMessage({QString::fromUtf8(platform::kErrorCaption),
                               QString::fromUtf8(database::kAdministratorsOnly),
                               platform::MsgIcon::Error});
        return;
    }
    if (!m_dm)
        return;
    // The equipment cache is removed before the editor opens, even when no editor is available.
    catalogue::RemoveEquipmentCache(*m_dm);
    if (!openReferences) {
        platform::ShowMessage({QString::fromUtf8(platform::kWarningCaption),
                               QString::fromUtf8(kCommandUnavailable), platform::MsgIcon::Warning});
        return;
    }
    openReferences();
}

void TfrmJournalMain::itmTemplatesClick()
{
    // The visibility check stops a programmatic trigger of the hidden item from opening the
    // editor.
    if (!itmTemplates->isVisible())
        return;
    if (!openTemplateEditor) {
        platform::ShowMessage({QString::fromUtf8(platform::kWarningCaption),
                               QString::fromUtf8(kCommandUnavailable), platform::MsgIcon::Warning});
        return;
    }
    openTemplateEditor();
}

// --- equipment tree ------------------------------------------------------------------------

void TfrmJournalMain::edtEQsearchButtonClick(int index)
{
    // A tree with one node or none is not searched. With index below 0 the search restarts from
    // the first top-level item; otherwise it continues after the current node.
    if (equipment.count() <= 1)
        return;
    catalogue::TreeModel* model = ModelOf(EQTree);
    if (index < 0)
        EQTree->setCurrentIndex(model->indexOf(equipment.first()));
    const QString pattern = SearchPattern(edtEQsearch->text());
    catalogue::TreeNode* found =
        FindNextMatch(equipment, model->node(EQTree->currentIndex()), pattern);
    if (!found) {
        platform::ShowMessage({QString::fromUtf8(kSearchFailureCaption), SearchFailureText(pattern),
                               platform::MsgIcon::Error});
        return;
    }
    // On a match every ancestor is expanded, and the found item becomes current and is scrolled
    // into view.
    const QModelIndex at = model->indexOf(found);
    for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
        EQTree->expand(up);
    EQTree->setCurrentIndex(at);
    EQTree->scrollTo(at);
}

void TfrmJournalMain::itmCopyEQ2ClipClick()
{
    const QModelIndex current = EQTree->currentIndex();
    // The name is copied only when the current item is also selected. A current index left
    // unselected copies nothing.
    if (!current.isValid() || !EQTree->selectionModel()->isSelected(current))
        return;
    if (const catalogue::TreeNode* node = ModelOf(EQTree)->node(current))
        QGuiApplication::clipboard()->setText(node->caption);
}

} // namespace browse
