/*
 * Builds and runs the modal dialog that adds an equipment item through EquipmentEditor. The
 * constructor lays out three fields and the buttons, ties the identifier to the name while the
 * check box is ticked, and sends OK to AppendEquip, which closes the dialog only when the editor
 * returns true. runAppend puts the editor in mode Append only for the time of exec, and
 * appendEquip refuses any other mode. The window placement is kept under the same two settings
 * keys on every call of settings(); it is restored once, then saved after each run and on
 * destruction.
 */
#include "EQNodeUnit.h"

#include "EquipmentEditor.h"
#include "MagCommon.h"
#include "SettingsStore.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace references
{

namespace
{

platform::SettingsStore settings()
{
    return platform::SettingsStore(QStringLiteral("TEQNodeForm"), QStringLiteral("logadmin"));
}

} // namespace

TEQNodeForm::TEQNodeForm(EquipmentEditor& editor, QWidget* parent)
    : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("EQNodeForm"));
    setWindowTitle(QStringLiteral("Добавить"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtIdentifier = new QLineEdit(this);
    edtIdentifier->setObjectName(QStringLiteral("edtIdentifier"));
    edtExtra = new QLineEdit(this);
    edtExtra->setObjectName(QStringLiteral("edtExtra"));
    fields->addRow(QStringLiteral("Наименование"), edtName);
    fields->addRow(QStringLiteral("Идентификатор"), edtIdentifier);
    fields->addRow(QStringLiteral("Доп.Инфо"), edtExtra);
    layout->addLayout(fields);
    chkAutoIdentifier = new QCheckBox(QStringLiteral("Автоподстановка идентификатора"), this);
    chkAutoIdentifier->setObjectName(QStringLiteral("chkAutoIdentifier"));
    chkAutoIdentifier->setChecked(true);
    layout->addWidget(chkAutoIdentifier);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    // While the box is ticked, each name change overwrites the identifier, typed edits included;
    // unticking keeps the last text.
    connect(edtName, &QLineEdit::textChanged, this, [this](const QString& name) {
        if (chkAutoIdentifier->isChecked())
            edtIdentifier->setText(catalogue::Transliterate(name));
    });
    connect(btnOk, &QPushButton::clicked, this, &TEQNodeForm::AppendEquip);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    settings().restorePlacement(*this);
}

TEQNodeForm::~TEQNodeForm()
{
    settings().savePlacement(*this);
}

void TEQNodeForm::runAppend()
{
    edtName->clear();
    // Cleared after the name, whose clearing has just rewritten the identifier through the
    // textChanged handler, so the identifier starts empty.
    edtIdentifier->clear();
    edtExtra->clear();
    setWindowTitle(QStringLiteral("Добавить"));
    edtName->setFocus();
    m_editor.setMode(EquipmentEditor::Mode::Append);
    exec();
    m_editor.setMode(EquipmentEditor::Mode::None);
    settings().savePlacement(*this);
}

void TEQNodeForm::AppendEquip()
{
    // appendEquip returns false for an empty name, a rejected identifier or a value too long, so
    // the dialog stays open; it also returns true after a failed add with its error message.
    if (m_editor.appendEquip(edtName->text(), edtIdentifier->text(), edtExtra->text()))
        accept();
}

} // namespace references
