#pragma once
// TfrmSignature ("Электронная подпись"): the signatures of one record for one
// user, with signing, revocation and the record as it was signed. A window
// over RecordSignatures; it only turns clicks into its calls.

#include "RecordSignatures.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>

class QPushButton;
class QTableView;

namespace signature
{

// Two model rows per signature: its cells, then its COMMENT across the whole
// width (up to 20 lines, as high as the text).
class SignatureListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { DateTime, Fio, Check, Record, ColumnCount };
    static constexpr int kMaxPreviewLines = 20;

    explicit SignatureListModel(platform::DataSet& list, QObject* parent = nullptr);

    static int signatureOfRow(int row) { return row / 2; }
    static int rowOfSignature(int index) { return index * 2; }
    static bool isPreviewRow(int row) { return row % 2 == 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // The preview text of a signature: its comment, cut to 20 lines.
    QString previewText(int signature) const;

private:
    QString text(int signature, const QString& field) const;
    platform::DataSet& m_list;
};

class TfrmSignature : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSignature(database::TDM& dm, QWidget* parent = nullptr);
    ~TfrmSignature() override;

    // Opens the window modally for recId and the user uid (the registration
    // error and no window for a negative uid) and closes the list afterwards.
    void ShowSignatures(int recId, int uid);

    RecordSignatures& signatures() { return m_signatures; }

    QTableView* grid;
    QPushButton* btnOK;
    QPushButton* btnSignAdd;
    QPushButton* btnSignDelete;
    QPushButton* btnSignCheck;

    // Shows the record as it was signed, read-only, in its record form.
    std::function<void(platform::DataSet& record)> showRecord;
    // The resolution dialog; tests answer it themselves.
    ResolutionPrompt askResolution;
    // How ShowSignatures shows the window (modal by default).
    std::function<void(QDialog&)> showModal;

    void btnSignAddClick();
    void btnSignDeleteClick();
    void btnSignCheckClick();

private:
    void listChanged();
    void currentRowChanged();
    void selectSignature(int index);

    RecordSignatures m_signatures;
    SignatureListModel* m_model;
};

// The "ЭЦП" command: a new window for the record and the user, shown over
// parent, destroyed afterwards.
void ShowSignatures(database::TDM& dm, int recId, int uid,
                    const std::function<void(platform::DataSet&)>& showRecord,
                    QWidget* parent);

} // namespace signature
