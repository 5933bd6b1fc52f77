#pragma once
// TfrmSignComment ("Резолюция"): the resolution of a new signature, a choice
// from a list of templates and a free text. The list is the user's stored
// "cbTemplate.Items" when there is one, else "-", "Разрешить", "Отказать".

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;
class QPlainTextEdit;

namespace signature
{

inline constexpr char kSignCommentSettings[] = "TfrmSignComment";
inline constexpr char kTemplateItemsValue[] = "cbTemplate.Items";

// The built-in template list.
QStringList DefaultResolutionTemplates();
// The user's template list (the stored one replaces the built-in list).
QStringList ResolutionTemplates();

// The comment stored for a resolution: the memo alone when the first entry
// is chosen; otherwise the chosen entry's text (empty when none is chosen),
// CR LF, then the memo. memo's lines are joined by CR LF, with no line break
// added at the end.
QString ResolutionText(const QStringList& templates, int chosen, const QString& memo);

class TfrmSignComment : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSignComment(QWidget* parent = nullptr);
    ~TfrmSignComment() override;

    QComboBox* cbTemplate;
    QPlainTextEdit* edtComment;

    // The comment as the dialog stands.
    QString resolution() const;

private:
    QStringList templates() const;
};

// Shows the dialog modally over parent: the comment on "OK", none when the
// user cancels or closes it.
std::optional<QString> AskResolution(QWidget* parent);

} // namespace signature
