#include "EditRecord.h"

#include "ComponentRegistry.h"
#include "DMUnit.h"
#include "DataSet.h"
#include "FormText.h"
#include "MagCtrls.h"
#include "Messages.h"
#include "StoredForms.h"
#include "UsUnit.h"

#include <QPushButton>

namespace editing
{

namespace
{

constexpr int kBarHeight = 41;
constexpr int kButtonWidth = 80;
constexpr int kButtonGap = 4;

// The bar below the stored form: "ЭЦП" on the left, "Запись" and "Отмена"
// on the right, keeping their distance to the right edge.
QString ButtonBarText(int width)
{
    return QStringLiteral(R"(object ButtonBar: TPanel
  Left = 0
  Width = %1
  Height = %2
  Align = alBottom
  BevelOuter = bvNone
  TabOrder = 9999
  object CancelButton: TCancelButton
    Left = %3
    Top = 8
  end
  object OKButton: TOKButton
    Left = %4
    Top = 8
  end
  object SignButton: TSignButton
    TabOrder = 2
  end
end
)")
        .arg(width)
        .arg(kBarHeight)
        .arg(width - kButtonWidth - kButtonGap)
        .arg(width - 2 * kButtonWidth - 2 * kButtonGap);
}

// Releases a record's edit lock when the call ends, however it ends.
class HeldLock
{
public:
    HeldLock(database::TDM& dm, int recId) : m_dm(dm), m_recId(recId) {}
    ~HeldLock()
    {
        try {
            m_dm.ReleaseEditLock(m_recId);
        } catch (const std::exception& e) {
            platform::ShowPlain(platform::ErrorText(e));
        }
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    database::TDM& m_dm;
    int m_recId;
};

bool IsEditing(const platform::DataSet& ds)
{
    return ds.state() == platform::DataSetState::Edit ||
           ds.state() == platform::DataSetState::Insert;
}

} // namespace

EditMode EditModeOf(const platform::DataSet& records)
{
    if (!records.active() || records.readOnly())
        return EditMode::View;
    const platform::Field* recId = records.findField(QStringLiteral("RECID"));
    return !recId || recId->isNull() ? EditMode::Create : EditMode::Edit;
}

QString EditCaption(EditMode mode)
{
    switch (mode) {
    case EditMode::View:
        return QStringLiteral("Просмотр записи");
    case EditMode::Create:
        return QStringLiteral("Создание записи");
    case EditMode::Edit:
        return QStringLiteral("Редактирование записи");
    }
    return {};
}

std::unique_ptr<TUForm> PrepareRecordDialog(database::TDM& dm, const platform::DataSet& records)
{
    const platform::Field* path = records.findField(QStringLiteral("FULLPATH"));
    std::unique_ptr<TUForm> form = FindStoredForm(dm, path ? path->asString() : QString(), {}, 1);
    if (!form)
        return nullptr;
    const QSize client = form->designClientSize().expandedTo(QSize(2 * kButtonWidth + 100, 0));
    form->applyProperty(QStringLiteral("ClientWidth"), StreamValue::fromInteger(client.width()));
    form->applyProperty(QStringLiteral("ClientHeight"),
                        StreamValue::fromInteger(client.height() + kBarHeight));
    std::unique_ptr<QObject> bar = ReadComponent(CompileFormText(ButtonBarText(client.width())));
    auto* barControl = dynamic_cast<Control*>(bar.get());
    form->addChild(*barControl);
    bar.release(); // the form owns it now
    // Enter never stores the record: no button of the dialog is a default one.
    for (QPushButton* b : form->findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    form->setObjectName(QStringLiteral("frmEditRec"));
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
    form->setFixedSize(client.width(), client.height() + kBarHeight);
    return form;
}

int ShowModal(TUForm& dialog)
{
    return dialog.exec();
}

void EditRecord(platform::DataSet& records, const FormContext& context, const ShowDialog& show)
{
    if (!context.dm)
        return;
    const EditMode mode = EditModeOf(records);
    std::unique_ptr<TUForm> dialog = PrepareRecordDialog(*context.dm, records);
    if (!dialog)
        return;
    // The dialog's own close must not dispose of it: it is ours until we return.
    dialog->setCloseAction(TUForm::CloseAction::Hide);

    // The lock comes before the binding: while it is held nobody else signs
    // the record, so the binding's signed-record lock-down sees the record as
    // it stays; and the edit starts from what the server holds, not the list.
    std::unique_ptr<HeldLock> lock;
    if (mode == EditMode::Edit) {
        const int recId = int(records.fieldByName(QStringLiteral("RECID"))->asInteger());
        database::EditLock holder;
        if (!context.dm->TakeEditLock(recId, holder)) {
            platform::ShowError(database::LockedRecordMessage(holder));
            return;
        }
        lock = std::make_unique<HeldLock>(*context.dm, recId);
        if (!context.dm->RereadRecord(records)) {
            platform::ShowError(QString::fromUtf8(database::kRecordDeleted));
            return;
        }
    }
    SetUDataSet(*dialog, &records, context);
    dialog->setWindowTitle(EditCaption(mode));
    if (mode == EditMode::View) {
        if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKButton")))
            ok->hide();
    } else {
        records.edit();
    }
    int result = QDialog::Rejected;
    try {
        result = show(*dialog);
    } catch (...) {
        if (IsEditing(records))
            records.cancel();
        throw;
    }
    if (result != QDialog::Accepted && IsEditing(records))
        records.cancel();
}

} // namespace editing
