/*
 * Builds the text of a signature resolution: a template chosen from a list plus a free-text memo,
 * joined by ResolutionText with CR LF line breaks. The list comes from settings through
 * ResolutionTemplates, or from the built-in defaults when nothing is stored. AskResolution builds
 * the dialog, centres it on the parent's window, runs it modally and returns the text only when
 * the user accepts. The destructor writes the combo's items back to the same settings key, so the
 * list stored is the one the dialog held when it was destroyed.
 */
#include "SignComment.h"

#include "SettingsStore.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace signature
{

namespace
{

const QString kCrLf = QStringLiteral("\r\n");

platform::SettingsStore settings()
{
    // Each call makes a new store on the kSignCommentSettings section; the read in
    // ResolutionTemplates and the write in the destructor both go through it.
    return platform::SettingsStore(QString::fromLatin1(kSignCommentSettings));
}

} // namespace

QStringList DefaultResolutionTemplates()
{
    return {QStringLiteral("-"), QStringLiteral("Разрешить"), QStringLiteral("Отказать")};
}

QStringList ResolutionTemplates()
{
    const QStringList stored =
        settings().value(QString::fromLatin1(kTemplateItemsValue)).toStringList();
    // A missing or empty stored list falls back to the three defaults, so the combo never starts
    // out empty.
    return stored.isEmpty() ? DefaultResolutionTemplates() : stored;
}

QString ResolutionText(const QStringList& templates, int chosen, const QString& memo)
{
    QString text = memo;
    // CR LF collapses to LF first, then every LF becomes CR LF, so "a\r\nb\nc" becomes
    // "a\r\nb\r\nc" with no doubled CR; a lone CR is left alone.
    text.replace(kCrLf, QStringLiteral("\n")).replace(u'\n', kCrLf);
    // Index 0 means no template: the memo comes back alone.
    if (chosen == 0)
        return text;
    // An out-of-range index, such as -1 from an empty combo, gives an empty entry, so the result
    // starts with a bare CR LF. With the defaults, chosen 1 and memo "x" give "Разрешить\r\nx".
    const QString entry = chosen > 0 && chosen < templates.size() ? templates[chosen] : QString();
    return entry + kCrLf + text;
}

TfrmSignComment::TfrmSignComment(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSignComment"));
    setWindowTitle(QStringLiteral("Резолюция"));
    setSizeGripEnabled(true);
    resize(420, 260);

    cbTemplate = new QComboBox(this);
    cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
    cbTemplate->setEditable(false);
    cbTemplate->addItems(ResolutionTemplates());
    // "-" chosen from the start, so an untouched list stores the text alone.
    cbTemplate->setCurrentIndex(0);

    edtComment = new QPlainTextEdit(this);
    edtComment->setObjectName(QStringLiteral("edtComment"));
    edtComment->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtComment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbTemplate);
    layout->addWidget(edtComment, 1);
    layout->addWidget(buttons);
}

TfrmSignComment::~TfrmSignComment()
{
    // Saves whatever items the combo holds at destruction; cbTemplate is public, so items added
    // from outside are stored too.
    settings().setValue(QString::fromLatin1(kTemplateItemsValue), templates());
}

QStringList TfrmSignComment::templates() const
{
    QStringList items;
    for (int i = 0; i < cbTemplate->count(); ++i)
        items.append(cbTemplate->itemText(i));
    return items;
}

QString TfrmSignComment::resolution() const
{
    return ResolutionText(templates(), cbTemplate->currentIndex(), edtComment->toPlainText());
}

std::optional<QString> AskResolution(QWidget* parent)
{
    TfrmSignComment dialog(parent);
    // Centres on parent's top-level window rather than on parent itself; with no parent, Qt's
    // default placement stays.
    if (parent)
        dialog.move(parent->window()->geometry().center() - dialog.rect().center());
    // Cancel and closing the window both count as rejection, so only OK yields a value.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.resolution();
}

} // namespace signature
