/*
 * Lists one record's signatures and drives signing, revocation and viewing the signed record
 * through RecordSignatures. SignatureListModel maps each dataset record to two table rows: the
 * field cells, then a comment preview that the window spans across all columns and sizes to its
 * line count. The model resets on every dataset change. The window answers each reset by
 * rebuilding spans and row heights and reselecting the dataset's current record, and moving the
 * grid's current row moves the dataset's record number in turn. The resolution prompt and the
 * modal display are replaceable function members.
 */
#include "Signature.h"

#include "DateFormats.h"
#include "Messages.h"
#include "SignComment.h"
#include "SoftwareKeyToken.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace platform;

namespace signature
{

namespace
{

const char* const kHeaders[] = {"Дата/Время", "ФИО", "Проверка", "Запись"};
// index.column() indexes this array directly, so it must have ColumnCount entries, as must
// kHeaders and kColumnWidths.
const char* const kColumnFields[] = {"DATECREATE", "FIO", "SignCheck", "RecDiffers"};
const int kColumnWidths[] = {150, 240, 80, 80};
const QColor kPreviewColor(0, 0, 128);

} // namespace

// --- the list model ------------------------------------------------------------------

SignatureListModel::SignatureListModel(DataSet& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list)
{
    // The model keeps no copy of the data, so a reset is enough to make views re-read rowCount and
    // data.
    connect(&m_list, &DataSet::dataSetChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int SignatureListModel::rowCount(const QModelIndex& parent) const
{
    // Two rows per record: 3 records give 6 rows, with cells on rows 0, 2 and 4 and previews on 1,
    // 3 and 5. A closed dataset shows no rows.
    return parent.isValid() || !m_list.active() ? 0 : m_list.recordCount() * 2;
}

int SignatureListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString SignatureListModel::text(int signature, const QString& field) const
{
    // A field missing from the dataset gives an empty cell instead of a failure.
    const Field* f = m_list.findField(field);
    if (!f)
        return {};
    const QVariant v = m_list.valueAt(signature, f);
    // Date-time fields are formatted by DateTimeText; every other type goes through
    // QVariant::toString.
    if (f->type() == FieldType::DateTime)
        return DateTimeText(v.toDateTime());
    return v.toString();
}

QString SignatureListModel::previewText(int signature) const
{
    // CR LF is turned into LF before splitting, so "a\r\nb" splits into "a" and "b" with no stray
    // CR.
    QStringList lines = text(signature, QStringLiteral("COMMENT"))
                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                            .split(u'\n');
    // Keeps the first kMaxPreviewLines lines: a 25-line comment shows 20.
    if (lines.size() > kMaxPreviewLines)
        lines = lines.mid(0, kMaxPreviewLines);
    return lines.join(u'\n');
}

QVariant SignatureListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_list.active())
        return {};
    const int signature = signatureOfRow(index.row());
    if (isPreviewRow(index.row())) {
        // Only column 0 of a preview row carries data; the span the window sets lets it cover the
        // whole width.
        if (index.column() != 0)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return previewText(signature);
        case Qt::ForegroundRole:
            return kPreviewColor;
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignLeft | Qt::AlignTop);
        default:
            return {};
        }
    }
    if (role == Qt::DisplayRole)
        return text(signature, QString::fromLatin1(kColumnFields[index.column()]));
    return {};
}

QVariant SignatureListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The bounds check protects the kHeaders lookup.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromUtf8(kHeaders[section]);
    return {};
}

// --- the window ------------------------------------------------------------------------

TfrmSignature::TfrmSignature(database::TDM& dm, QWidget* parent)
    : QDialog(parent), m_signatures(dm)
{
    setObjectName(QStringLiteral("frmSignature"));
    setWindowTitle(QStringLiteral("Электронная подпись"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    m_model = new SignatureListModel(m_signatures.list(), this);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setModel(m_model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setSectionsClickable(false);
    for (int c = 0; c < SignatureListModel::ColumnCount; ++c)
        grid->setColumnWidth(c, kColumnWidths[c]);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnSignAdd = new QPushButton(QStringLiteral("Подписать"), this);
    btnSignDelete = new QPushButton(QStringLiteral("Отозвать"), this);
    btnSignCheck = new QPushButton(QStringLiteral("Что подписано"), this);
    // Starts disabled; currentRowChanged sets it from canRevoke once a cells row becomes current.
    btnSignDelete->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSignAdd);
    buttons->addWidget(btnSignDelete);
    buttons->addWidget(btnSignCheck);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    resize(660, 360);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSignAdd, &QPushButton::clicked, this, [this] { Guarded([this] { btnSignAddClick(); }); });
    connect(btnSignDelete, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnSignDeleteClick(); }); });
    connect(btnSignCheck, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnSignCheckClick(); }); });
    // After every reset, spans, heights and the selection are rebuilt in listChanged.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TfrmSignature::listChanged);
    // Mirrors the dataset's record moves into the grid; currentRowChanged does the reverse.
    // Reselecting the row that is already current emits no currentRowChanged, which ends the
    // exchange.
    connect(&m_signatures.list(), &DataSet::recordChanged, this, [this] {
        const DataSet& list = m_signatures.list();
        if (list.active() && !list.isEmpty())
            selectSignature(list.recNo());
    });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmSignature::currentRowChanged);

    // Defaults only; callers and tests may replace either before ShowSignatures.
    askResolution = [this] { return AskResolution(this); };
    showModal = [](QDialog& dialog) { dialog.exec(); };
}

TfrmSignature::~TfrmSignature() = default;

void TfrmSignature::ShowSignatures(int recId, int uid)
{
    // If the list fails to open, nothing is shown and close is not called.
    if (!m_signatures.open(recId, uid))
        return;
    if (QWidget* owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
    showModal(*this);
    // Runs once showModal returns, so the list is closed however the window ended.
    m_signatures.close();
}

void TfrmSignature::listChanged()
{
    // Old spans are dropped before new ones are set for the current row count.
    grid->clearSpans();
    // Odd rows only, that is, the preview rows.
    for (int row = 1; row < m_model->rowCount(); row += 2) {
        grid->setSpan(row, 0, 1, SignatureListModel::ColumnCount);
        const QString preview = m_model->previewText(SignatureListModel::signatureOfRow(row));
        // Lines are breaks plus one; an empty comment counts as zero lines.
        const int lines = preview.isEmpty() ? 0 : int(preview.count(u'\n')) + 1;
        // An empty preview gets a 2-pixel row; otherwise 3 lines at a 15-pixel line spacing give
        // 3*15+4 = 49 pixels.
        grid->setRowHeight(row, lines == 0 ? 2 : lines * fontMetrics().lineSpacing() + 4);
    }
    const DataSet& list = m_signatures.list();
    // A reset leaves the grid with no current index, so the dataset's current record is selected
    // again; with no records there is nothing to revoke.
    if (list.active() && !list.isEmpty())
        selectSignature(list.recNo());
    else
        btnSignDelete->setEnabled(false);
}

void TfrmSignature::selectSignature(int index)
{
    // Same zero-based index that currentRowChanged passes to setRecNo: signature 2 selects row 4,
    // column 0.
    grid->setCurrentIndex(m_model->index(SignatureListModel::rowOfSignature(index), 0));
}

void TfrmSignature::currentRowChanged()
{
    const int row = grid->currentIndex().row();
    // -1 when the grid has no current index.
    if (row < 0)
        return;
    const int signature = SignatureListModel::signatureOfRow(row);
    // A click on a comment selects its signature.
    if (SignatureListModel::isPreviewRow(row)) {
        // Moves to the cells row above, which calls this method again for the even row.
        selectSignature(signature);
        return;
    }
    DataSet& list = m_signatures.list();
    // The bound check keeps setRecNo within the dataset's records.
    if (list.active() && signature < list.recordCount())
        list.setRecNo(signature);
    // Revocation follows whichever signature is now current.
    btnSignDelete->setEnabled(m_signatures.canRevoke());
}

void TfrmSignature::btnSignAddClick()
{
    // A token library on KeyTokenDirectory is made for each click and lives only for the sign
    // call.
    SoftwareKeyTokenLibrary tokens(KeyTokenDirectory());
    m_signatures.sign(askResolution, tokens);
}

void TfrmSignature::btnSignDeleteClick()
{
    m_signatures.revoke();
}

void TfrmSignature::btnSignCheckClick()
{
    const std::unique_ptr<DataSet> record = m_signatures.signedRecord();
    // Nothing is shown when no record comes back or no showRecord is set; the record is released
    // when the method returns.
    if (record && showRecord)
        showRecord(*record);
}

void ShowSignatures(database::TDM& dm, int recId, int uid,
                    const std::function<void(DataSet&)>& showRecord, QWidget* parent)
{
    // A stack object: the window is destroyed when this function returns.
    TfrmSignature window(dm, parent);
    window.showRecord = showRecord;
    window.ShowSignatures(recId, uid);
}

} // namespace signature
