#pragma once
// TEQNodeForm: the small dialog that adds an equipment item below the
// selected node of the equipment editor. While "Автоподстановка
// идентификатора" is ticked, every change of the name proposes its
// transliteration as the identifier. "OK" runs the editor's AppendEquip.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace references
{

class EquipmentEditor;

class TEQNodeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEQNodeForm(EquipmentEditor& editor, QWidget* parent = nullptr);
    ~TEQNodeForm() override;

    QLineEdit* edtName;
    QLineEdit* edtIdentifier;
    QLineEdit* edtExtra;
    QCheckBox* chkAutoIdentifier;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // "Добавить": clears the fields, shows the dialog modally in mode Append
    // and leaves the mode empty afterwards.
    void runAppend();
    // "OK": the editor's AppendEquip; closes the dialog when it says so.
    void AppendEquip();

private:
    EquipmentEditor& m_editor;
};

} // namespace references
