/*
 * Binds a stored form to a dataset and to the context it was opened with, and gives form controls
 * their data links. SetUDataSet keeps the context and dataset in a hidden child object of the
 * form, where FormContextOf and FormDataSetOf later find them from any widget inside it. When the
 * current row has a FULLPATH, the journal's rights set each field's visibility, write permission
 * and value rule. BindDataControls then walks the form's widget tree and hands each control to
 * BindDataControl, which binds it to the new data source or disables it.
 */
#include "FormBinding.h"

#include "ComponentControls.h"
#include "DMUnit.h"
#include "DataSource.h"
#include "Error.h"
#include "UsUnit.h"

#include <QRegularExpression>

namespace editing
{

using platform::DataSet;
using platform::DataSource;
using platform::Field;

namespace
{

// Cap on the ';'-separated transition items AllowedValues examines; it stops earlier at the first
// empty item.
constexpr int kMaxTransitions = 50;
constexpr int kMaxAllowedValues = 50;
constexpr char kFullPathField[] = "FULLPATH";
constexpr char kRecIdField[] = "RECID";
constexpr char kNullValue[] = "NULL";
constexpr char kAnyValue[] = "ALL>";
constexpr char kReadRight[] = "r";
constexpr char kWriteRight[] = "w";
// The fields that stay editable on a signed record.
constexpr char kStateField[] = "STATE";
constexpr char kStateLookupField[] = "S_STATE";
// Graphic controls: no window of their own, so the binding does not visit
// them (the data-aware label TDBText aside).
const QStringList kGraphicControls = {"TLabel", "TImage", "TBevel", "TPicButton"};
constexpr char kDataLabel[] = "TDBText";

// What a bound form keeps: the context it was bound with and its dataset.
class FormBindingState : public QObject
{
public:
    using QObject::QObject;
    // Filled by every SetUDataSet call, so binding the same form again replaces both values in the
    // one existing state object.
    FormContext context;
    // A QPointer, so FormDataSetOf yields null rather than a dangling pointer once the dataset is
    // destroyed.
    QPointer<DataSet> dataSet;
};

FormBindingState* StateOfForm(const TUForm& form)
{
    for (QObject* child : form.children())
        if (auto* state = dynamic_cast<FormBindingState*>(child))
            return state;
    return nullptr;
}

FormBindingState* StateOf(const QWidget* widget)
{
    // Walks up the parent chain and uses the nearest TUForm, so a widget nested in panels still
    // finds its form's state.
    for (const QObject* o = widget; o; o = o->parent())
        if (auto* form = qobject_cast<const TUForm*>(o))
            return StateOfForm(*form);
    return nullptr;
}

// Suspends the dataset's bound controls for a scope.
class ControlsSuspended
{
public:
    explicit ControlsSuspended(DataSet& ds) : m_ds(ds) { m_ds.disableControls(); }
    ~ControlsSuspended() { m_ds.enableControls(); }
    ControlsSuspended(const ControlsSuspended&) = delete;
    ControlsSuspended& operator=(const ControlsSuspended&) = delete;

private:
    DataSet& m_ds;
};

QString ValueText(const QVariant& v)
{
    return platform::IsNullValue(v) ? QString() : v.toString();
}

// The validation hook of a field with a value rule.
void CheckAllowedValue(Field& field, const QVariant& value)
{
    // Only user edits are checked: outside edit or insert state, every value passes.
    const platform::DataSetState state = field.dataSet()->state();
    if (state != platform::DataSetState::Edit && state != platform::DataSetState::Insert)
        return;
    if (!IsAllowedValue(field.allowedValues, ValueText(value)))
        throw platform::Error(QString::fromUtf8(kInvalidFieldValue) + u'"' + field.displayLabel() +
                              u'"');
}

// Visibility, write permission and value rules of every field from the rights
// of the record's journal.
void ApplyFieldRights(DataSet& ds, const catalogue::TreeNode* firstTop, const QString& fullPath)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field* f = ds.field(i);
        // A lookup field takes the rights of its key field, so showing and writing the lookup
        // follows what may be done to the key.
        const QString key = f->isLookup() ? f->lookup().keyField : f->name();
        const QString w = catalogue::CheckRight(firstTop, fullPath, key, kWriteRight);
        const QString r = catalogue::CheckRight(firstTop, fullPath, key, kReadRight);
        f->setVisible(!r.isEmpty());
        // An empty write right makes the field read-only; an empty read right hides it.
        f->setReadOnly(w.isEmpty());
        if (f->isLookup())
            continue;
        f->allowedValues.clear();
        f->setValidator({});
        const QString transitions = TransitionList(w);
        if (transitions.isEmpty())
            continue;
        f->allowedValues =
            AllowedValues(transitions, f->isNull() ? QString(kNullValue) : f->asString());
        f->setValidator(CheckAllowedValue);
    }
}

bool IsRecordSigned(const DataSet& ds, const FormContext& context)
{
    const Field* recId = ds.findField(kRecIdField);
    if (!recId || recId->isNull() || !context.dm)
        return false;
    return context.dm->RecSigned(int(recId->asInteger()));
}

bool IsGraphicControl(const Component& c)
{
    return kGraphicControls.contains(c.className()) || c.className() == kDataLabel;
}

} // namespace

void SetUDataSet(TUForm& form, DataSet* dataSet, const FormContext& context)
{
    // The previous data source is detached first, so a call with a null dataset leaves the form
    // unbound.
    form.setFormDataSource(nullptr);
    FormBindingState* state = StateOfForm(form);
    if (!state)
        state = new FormBindingState(&form);
    state->context = context;
    state->dataSet = dataSet;
    if (!dataSet)
        return;
    const Field* fullPath = dataSet->findField(kFullPathField);
    if (fullPath && !fullPath->isNull()) {
        // Controls are suspended while rights change field by field, and they are re-enabled when
        // the scope ends, also when a rights check throws.
        ControlsSuspended suspended(*dataSet);
        ApplyFieldRights(*dataSet, context.journals ? context.journals->first() : nullptr,
                         fullPath->asString());
    }
    auto* source = new DataSource;
    source->setDataSet(dataSet);
    form.setFormDataSource(source);
    // Signing is checked once, at binding, so controls bound later in this call see the same
    // answer.
    BindDataControls(&form, source, IsRecordSigned(*dataSet, context));
}

const FormContext* FormContextOf(const QWidget* widget)
{
    const FormBindingState* state = StateOf(widget);
    return state ? &state->context : nullptr;
}

DataSet* FormDataSetOf(const QWidget* widget)
{
    const FormBindingState* state = StateOf(widget);
    return state ? state->dataSet.data() : nullptr;
}

bool RecordQueryHasField(const DataSet* recordQuery, const QString& name)
{
    if (!recordQuery || !recordQuery->active())
        return false;
    for (int i = 0; i < recordQuery->fieldCount(); ++i)
        if (recordQuery->field(i)->name() == name)
            return true;
    return false;
}

void BindDataControls(QWidget* container, DataSource* source, bool recordSigned)
{
    auto* self = dynamic_cast<Control*>(container);
    // A Control may keep its children under a separate inner widget, which childParent gives.
    QWidget* parent = self ? self->childParent() : container;
    const QObjectList children = parent->children();
    for (QObject* o : children) {
        if (!o->isWidgetType())
            continue;
        auto* child = static_cast<QWidget*>(o);
        const auto* component = dynamic_cast<const Component*>(child);
        const bool graphic = component && IsGraphicControl(*component);
        // TDBText is bound, but like the other graphic controls its children are not visited.
        if (!graphic || component->className() == kDataLabel)
            BindDataControl(child, source, recordSigned);
        if (!graphic)
            BindDataControls(child, source, recordSigned);
    }
}

void BindDataControl(QWidget* control, DataSource* source, bool recordSigned)
{
    DataSet* ds = source ? source->dataSet() : nullptr;
    // Controls of an unopened dataset are left exactly as they were, neither bound nor disabled.
    if (!ds || !ds->active())
        return;
    // A control that a stored data source links to another dataset of the
    // data module ("DM.HistoryQ") keeps showing that one.
    if (auto* link = dynamic_cast<DataSourceLink*>(control))
        if (auto* stored = qobject_cast<TDataSource*>(link->dataSource());
            stored && stored->source()->dataSet() && stored->source()->dataSet() != ds)
            return;
    if (auto* grid = dynamic_cast<DataGrid*>(control)) {
        grid->setDataSource(source);
        // Grid columns follow the visibility that ApplyFieldRights gave their fields; columns
        // without a matching field keep their state.
        for (GridColumn* column : grid->columns())
            if (const Field* f = ds->findField(column->fieldName()))
                column->setVisible(f->visible());
        grid->applyColumns();
        return;
    }
    if (auto* navigator = dynamic_cast<TDBNavigator*>(control)) {
        // A navigator that already has its own data source keeps it.
        if (!LinkedDataSource(*navigator))
            navigator->setDataSource(source);
        return;
    }
    auto* data = dynamic_cast<DataControl*>(control);
    if (!data)
        return;
    const QString name = data->dataField();
    // A DataField the dataset does not have, or an empty one, leaves the control disabled and
    // unlinked.
    if (!RecordQueryHasField(ds, name)) {
        data->setDataField(QString());
        control->setEnabled(false);
        return;
    }
    data->setDataSource(source);
    Field* f = ds->fieldByName(name);
    if (recordSigned && !f->isNull() && name != kStateField && name != kStateLookupField)
        f->setReadOnly(true);
    control->setVisible(f->visible());
}

QString TransitionList(const QString& rightsWord)
{
    static const QRegularExpression parens(QStringLiteral("[()]"));
    // Gives the text after the first parenthesis, up to the next one: "w(A>B;ALL>C)" gives
    // "A>B;ALL>C". Without parentheses it gives an empty string, which means no value rule.
    return rightsWord.split(parens).value(1);
}

QString AllowedValues(const QString& transitions, const QString& current)
{
    const QStringList items = transitions.split(u';');
    const QString own = current + u'>';
    for (int i = 0; i < kMaxTransitions && i < items.size() && !items[i].isEmpty(); ++i) {
        const QString& item = items[i];
        // The first item for the current value or for any value wins, so an earlier "ALL>" item
        // shadows a specific one placed after it.
        if (!item.startsWith(own) && !item.startsWith(QLatin1String(kAnyValue)))
            continue;
        const QString allowed = item.mid(item.indexOf(u'>') + 1);
        return allowed.isEmpty() ? QString(kNoTransition) : allowed;
    }
    return kNoTransition;
}

bool IsAllowedValue(const QString& allowed, const QString& text)
{
    // An empty value always passes the rule, whatever the list holds.
    if (text.isEmpty())
        return true;
    const QStringList values = allowed.split(u'|');
    for (int i = 0; i < kMaxAllowedValues && i < values.size() && !values[i].isEmpty(); ++i)
        if (values[i] == text)
            return true;
    return false;
}

} // namespace editing
