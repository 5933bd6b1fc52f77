#pragma once
// EditRecord: one journal record in the journal's stored record form, as a
// modal dialog in view, create or edit mode, with the button bar "ЭЦП",
// "Запись", "Отмена" and, in edit mode, the record's edit lock.

#include "FormBinding.h"

#include <QString>
#include <functional>
#include <memory>

namespace platform
{
class DataSet;
}

namespace editing
{

class TUForm;

enum class EditMode { View, Create, Edit };

// The mode of a dataset positioned on a record: view when it cannot be
// modified (inactive or read-only), create when its RECID is NULL, edit
// otherwise.
EditMode EditModeOf(const platform::DataSet& records);
QString EditCaption(EditMode mode);

// The record dialog's form: the record form of the journal of the current
// row (FULLPATH) or of its nearest ancestor, with the button bar added below
// it, named frmEditRec, of fixed size at the normal window level. None when
// there is no form (the user has been told).
[[nodiscard]] std::unique_ptr<TUForm> PrepareRecordDialog(database::TDM& dm,
                                                          const platform::DataSet& records);

// How the record dialog is shown: modally by default; tests and scripted
// runs replace it. Returns the dialog's result (QDialog::Accepted when
// confirmed).
using ShowDialog = std::function<int(TUForm& dialog)>;
int ShowModal(TUForm& dialog);

// EditRecord(dataset): decides the mode and prepares the dialog; in edit
// mode takes the record's edit lock, refusing a locked record with the lock
// message, and reads the record again from the server (refusing one deleted
// meanwhile with kRecordDeleted); then binds the record (SetUDataSet with
// context). Shows the dialog; any result but confirmed cancels the dataset's
// pending changes. In edit mode the lock is released whatever happens after
// it was taken, failures included.
void EditRecord(platform::DataSet& records, const FormContext& context,
                const ShowDialog& show = ShowModal);

} // namespace editing
