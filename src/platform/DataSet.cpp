/*
 * Implements an in-memory table with typed fields, a cursor over the rows that pass an optional
 * filter, and a one-row edit buffer. Rows live in a RowStore addressed by slot: layoutSlots gives
 * each non-lookup field a slot, and while filtered, m_view maps cursor positions to row indexes.
 * Opening calls the virtual doOpen to fill definitions and rows; finishOpen then computes
 * calculated fields and moves to the first row. Edits go into m_buffer in edit or insert state,
 * and post passes them to writeBack before storing them. Changes are announced through
 * recordChanged or dataSetChanged unless controls are disabled.
 */
#include "DataSet.h"

#include "Error.h"

#include <QRegularExpression>

namespace platform
{

DataSet::DataSet(QObject* parent) : QObject(parent) {}
DataSet::~DataSet() = default;

// --- fields -------------------------------------------------------------------

void DataSet::setFieldDefs(std::vector<FieldDef> defs)
{
    for (FieldDef& d : defs)
        d.name = d.name.toUpper();
    m_fieldDefs = std::move(defs);
}

void DataSet::addFieldDef(const QString& name, FieldType type, int size, bool required)
{
    m_fieldDefs.push_back(FieldDef{name.toUpper(), type, size, required, false});
}

Field* DataSet::addField(const FieldDef& def, FieldKind kind)
{
    // Fields can be added only while closed, and a name already present in any letter case is
    // refused.
    if (active())
        throw Error(QStringLiteral("Cannot add field '%1' to an open dataset").arg(def.name));
    if (findField(def.name))
        throw Error(QStringLiteral("Duplicate field name '%1'").arg(def.name.toUpper()));
    // Any added field makes the field set persistent, so open and close keep it instead of
    // rebuilding fields from definitions.
    m_persistent = true;
    m_fields.push_back(std::make_unique<Field>(this, def, kind));
    // Slots are laid out again after every addition, so a field's slot follows its position among
    // the non-lookup fields.
    layoutSlots();
    return m_fields.back().get();
}

void DataSet::createFieldsFromDefs()
{
    for (const FieldDef& d : m_fieldDefs)
        if (!findField(d.name))
            addField(d);
}

void DataSet::clearFields()
{
    if (active())
        throw Error(QStringLiteral("Cannot remove the fields of an open dataset"));
    m_fields.clear();
    m_persistent = false;
    m_slotCount = 0;
}

Field* DataSet::findField(const QString& name) const
{
    for (const auto& f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field* DataSet::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return f;
    const QString owner = objectName().isEmpty() ? QString() : objectName() + ": ";
    throw Error(owner + QStringLiteral("Field '%1' not found").arg(name));
}

QStringList DataSet::fieldNames() const
{
    QStringList names;
    for (const auto& f : m_fields)
        names.append(f->name());
    return names;
}

void DataSet::layoutSlots()
{
    int slot = 0;
    for (auto& f : m_fields)
        f->m_slot = f->isLookup() ? -1 : slot++;
    m_slotCount = slot;
}

std::vector<int> DataSet::bindFieldsToDefs()
{
    // Without persistent fields, one data field per definition is made afresh.
    if (!m_persistent) {
        m_fields.clear();
        for (const FieldDef& d : m_fieldDefs)
            m_fields.push_back(std::make_unique<Field>(this, d, FieldKind::Data));
        layoutSlots();
    }
    // slotOfDef tells the subclass where to put each column it reads; a definition with no data
    // field gets -1.
    std::vector<int> slotOfDef(m_fieldDefs.size(), -1);
    for (size_t i = 0; i < m_fieldDefs.size(); ++i) {
        Field* f = findField(m_fieldDefs[i].name);
        if (f && f->kind() == FieldKind::Data)
            slotOfDef[i] = f->slot();
    }
    // The store is emptied and sized to the new slot count before any rows are loaded.
    m_rows.reset(m_slotCount);
    // Every data field must have a definition, or the open fails.
    for (const auto& f : m_fields) {
        if (f->kind() != FieldKind::Data)
            continue;
        const bool found =
            std::any_of(m_fieldDefs.begin(), m_fieldDefs.end(), [&](const FieldDef& d) {
                return d.name.compare(f->name(), Qt::CaseInsensitive) == 0;
            });
        if (!found)
            throw Error(QStringLiteral("Field '%1' not found").arg(f->name()));
    }
    return slotOfDef;
}

// --- life ---------------------------------------------------------------------

void DataSet::doOpen()
{
    bindFieldsToDefs();
}

void DataSet::open()
{
    if (active())
        return;
    // Rows are reset before doOpen, so it always fills an empty store.
    m_rows.reset(0);
    try {
        doOpen();
        finishOpen();
    } catch (...) {
        m_rows.reset(0); // a failed open keeps no rows
        throw;
    }
}

void DataSet::finishOpen()
{
    // Lookup caches are refreshed first, then each stored row is passed through the calc handler
    // and written back.
    for (auto& f : m_fields)
        if (f->isLookup())
            f->refreshLookupCache();
    if (hasCalcFields()) {
        for (int i = 0; i < m_rows.rowCount(); ++i) {
            Row r = m_rows.row(i);
            computeCalcFields(r);
            m_rows.setRow(i, r);
        }
    }
    m_rows.squeeze();
    m_state = DataSetState::Browse;
    m_modified = false;
    rebuildView();
    m_cursor = -1;
    // The state is already Browse here, so first does not try to post.
    first();
    notifyDataSet();
    emit stateChanged();
}

void DataSet::close()
{
    if (!active())
        return;
    doClose();
    m_rows.reset(0);
    m_view.clear();
    m_buffer.clear();
    m_oldRow.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    m_state = DataSetState::Inactive;
    // Fields made from definitions are dropped on close; persistent fields stay.
    if (!m_persistent) {
        m_fields.clear();
        m_slotCount = 0;
    }
    notifyDataSet();
    emit stateChanged();
}

void DataSet::checkActive() const
{
    if (!active())
        throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::checkBrowse(const char* operation) const
{
    checkActive();
    if (m_state != DataSetState::Browse)
        throw Error(QStringLiteral("Cannot %1 while the dataset is being edited")
                        .arg(QLatin1String(operation)));
}

void DataSet::setState(DataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged();
}

// --- cursor -------------------------------------------------------------------

int DataSet::recordCount() const
{
    if (!active())
        return 0;
    // While filtered the count is the view's length, which is 0 when no row passes.
    return m_filtered ? int(m_view.size()) : m_rows.rowCount();
}

int DataSet::rowIndexOf(int position) const
{
    // Expects a position from 0 to recordCount() - 1; the filtered case indexes the view without a
    // check.
    return m_filtered ? m_view[size_t(position)] : position;
}

void DataSet::setRecNo(int index)
{
    checkActive();
    // Moving while editing posts the pending row first; a failing post throws before the cursor
    // moves.
    if (m_state != DataSetState::Browse)
        post();
    const int n = recordCount();
    if (n == 0) {
        m_cursor = -1;
        m_eof = m_bof = true;
    } else {
        // Out-of-range indexes are clamped: 10 on 3 rows gives 2, and -1 gives 0.
        m_cursor = std::clamp(index, 0, n - 1);
        m_eof = m_bof = false;
    }
    notifyRecord();
}

void DataSet::first()
{
    setRecNo(0);
    // bof is set after setRecNo, which cleared it; on an empty dataset both flags end up true.
    m_bof = true;
    m_eof = recordCount() == 0;
}

void DataSet::last()
{
    setRecNo(recordCount() - 1);
    m_eof = true;
    m_bof = recordCount() == 0;
}

void DataSet::next()
{
    checkActive();
    if (m_state != DataSetState::Browse)
        post();
    // At the last row, next only raises eof and sends no notification; the cursor stays where it
    // is.
    if (m_cursor + 1 < recordCount()) {
        ++m_cursor;
        m_bof = false;
        notifyRecord();
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    checkActive();
    if (m_state != DataSetState::Browse)
        post();
    if (m_cursor > 0) {
        --m_cursor;
        m_eof = false;
        notifyRecord();
    } else {
        m_bof = true;
    }
}

bool DataSet::locate(const QString& names, const QVariantList& values, LocateOptions options)
{
    checkActive();
    // Names are split at ';', so "A;B" needs two values in the same order.
    const QStringList parts = names.split(u';');
    if (parts.size() != values.size())
        throw Error(QStringLiteral("Locate needs one value for each of '%1'").arg(names));
    std::vector<Field*> fields;
    for (const QString& n : parts)
        fields.push_back(fieldByName(n.trimmed()));
    const Qt::CaseSensitivity cs =
        options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int pos = 0; pos < recordCount(); ++pos) {
        const int rowIndex = rowIndexOf(pos);
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i) {
            const QVariant v =
                fields[i]->slot() >= 0 ? m_rows.value(rowIndex, fields[i]->slot()) : QVariant();
            const QVariant& want = values[int(i)];
            // A null on either side matches only a null on the other side.
            if (IsNullValue(want) || IsNullValue(v)) {
                all = IsNullValue(want) && IsNullValue(v);
            } else if (IsTextType(fields[i]->type()) || want.typeId() == QMetaType::QString) {
                const QString have = v.typeId() == QMetaType::QDateTime
                                         ? DateTimeToSqlText(v.toDateTime())
                                         : v.toString();
                all = options.partialKey ? have.startsWith(want.toString(), cs)
                                         : have.compare(want.toString(), cs) == 0;
            } else {
                // Other values are converted to the field's type before comparing.
                all = SameValue(ConvertForField(want, fields[i]->def()), v);
            }
        }
        if (all) {
            setRecNo(pos);
            return true;
        }
    }
    return false;
}

// --- filter -------------------------------------------------------------------

void DataSet::setFilter(const QString& text)
{
    // Split at "and" outside quotes; each part is NAME=value.
    std::vector<Condition> conditions;
    // Each match takes one condition from the front of the text: an optional "(", a name, "=",
    // then either quoted text with '' for an apostrophe or a signed number, an optional ")", and
    // finally "and" or the end. Example: "A=1 and B='x''y'" gives A with 1, then B with text x'y.
    static const QRegularExpression cond(
        QStringLiteral(
            R"(^\s*\(?\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*('(?:[^']|'')*'|[-+]?[0-9]+(?:\.[0-9]+)?)\s*\)?\s*(?:and\s+|$))"),
        QRegularExpression::CaseInsensitiveOption);
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        const QRegularExpressionMatch m = cond.match(rest);
        // A part that does not match fails the whole call, and the previous filter stays in force.
        if (!m.hasMatch())
            throw Error(QStringLiteral("Filter expression incorrectly formatted: %1").arg(text));
        QString value = m.captured(2);
        const bool isText = value.startsWith(u'\'');
        if (isText)
            value =
                value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        // Numbers are kept here as text and compared as numbers in rowPassesFilter.
        conditions.push_back({m.captured(1), value, isText});
        rest = rest.mid(m.capturedLength()).trimmed();
    }
    m_filterText = text;
    m_conditions = std::move(conditions);
    // A new filter takes effect at once only while filtering is on; otherwise it waits for
    // setFiltered.
    if (active() && m_filtered) {
        rebuildView();
        first();
        notifyDataSet();
    }
}

void DataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (active()) {
        rebuildView();
        first();
        notifyDataSet();
    }
}

bool DataSet::rowPassesFilter(int rowIndex) const
{
    for (const Condition& c : m_conditions) {
        const Field* f = findField(c.field);
        // An unknown or lookup field fails when rows are checked, not when the filter is set.
        if (!f || f->slot() < 0)
            throw Error(QStringLiteral("Field '%1' not found").arg(c.field));
        const QVariant v = m_rows.value(rowIndex, f->slot());
        // A null value never passes.
        if (IsNullValue(v))
            return false;
        // Quoted values, or text fields, must match exactly as strings; other values compare as
        // doubles, so 1 and 1.0 match.
        if (c.isText || IsTextType(f->type())) {
            if (v.toString() != c.value.toString())
                return false;
        } else if (v.toDouble() != c.value.toDouble()) {
            return false;
        }
    }
    return true;
}

void DataSet::rebuildView()
{
    m_view.clear();
    if (!m_filtered)
        return;
    for (int i = 0; i < m_rows.rowCount(); ++i)
        if (rowPassesFilter(i))
            m_view.push_back(i);
}

// --- values -------------------------------------------------------------------

QVariant DataSet::currentValue(const Field* f) const
{
    if (f->slot() < 0 || !active())
        return QVariant();
    // While editing, the buffer answers, whatever position the cursor is at.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer[size_t(f->slot())];
    if (m_cursor < 0 || m_cursor >= recordCount())
        return QVariant();
    return m_rows.value(rowIndexOf(m_cursor), f->slot());
}

QVariant DataSet::valueAt(int position, const Field* f) const
{
    // The row being edited is read through the field, which sees the buffer.
    if (position == m_cursor && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return f->value();
    StoredCell cell;
    // A position outside the rows returns true with an empty cell, which becomes a null value
    // here.
    if (!storedCellAt(position, f, cell) || !cell.rows)
        return QVariant();
    return cell.rows->value(cell.row, cell.column);
}

bool DataSet::storedCellAt(int position, const Field* f, StoredCell& cell) const
{
    if (position == m_cursor && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return false;
    // Emptied first, so every later return leaves no stale cell.
    cell = StoredCell();
    if (!active() || position < 0 || position >= recordCount())
        return true;
    const int rowIndex = rowIndexOf(position);
    if (f->isLookup())
        cell = f->lookupCell(m_rows, rowIndex);
    else if (f->slot() >= 0)
        cell = StoredCell{&m_rows, rowIndex, f->slot()};
    else
        return false;
    return true;
}

void DataSet::setCurrentValue(Field* f, const QVariant& v)
{
    // During the calc handler, assignments go straight into the row being computed, with no state
    // check, modified flag or signals.
    if (m_inCalc) {
        if (f->slot() >= 0)
            m_buffer[size_t(f->slot())] = v;
        return;
    }
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    // Outside the calc handler, calculated fields cannot be assigned.
    if (f->isCalculated())
        throw Error(QStringLiteral("Поле «%1» нельзя изменить").arg(f->displayLabel()));
    m_buffer[size_t(f->slot())] = v;
    m_modified = true;
    emit fieldChanged(f);
    if (!controlsDisabled())
        emit recordChanged();
}

QVariant DataSet::oldValueOf(const Field* f) const
{
    if (f->slot() < 0 || !active())
        return QVariant();
    // In edit state this is the row as it was when editing began; a new row has no old values; in
    // browse state it is the current value.
    if (m_state == DataSetState::Edit)
        return m_oldRow[size_t(f->slot())];
    if (m_state == DataSetState::Insert)
        return QVariant();
    return currentValue(f);
}

bool DataSet::hasCalcFields() const
{
    // Calculated fields need both autoCalc and a handler; without either they are left as stored.
    if (!m_autoCalc || !onCalcFields)
        return false;
    return std::any_of(m_fields.begin(), m_fields.end(),
                       [](const auto& f) { return f->isCalculated(); });
}

void DataSet::computeCalcFields(Row& r)
{
    if (!hasCalcFields())
        return;
    // The handler reads and sets fields through the buffer.
    Row savedBuffer = std::move(m_buffer);
    const DataSetState savedState = m_state;
    m_buffer = r;
    m_state = DataSetState::Edit;
    m_inCalc = true;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_inCalc = false;
        m_state = savedState;
        m_buffer = std::move(savedBuffer);
        throw;
    }
    m_inCalc = false;
    m_state = savedState;
    r = std::move(m_buffer);
    m_buffer = std::move(savedBuffer);
}

// --- editing ------------------------------------------------------------------

void DataSet::append()
{
    checkActive();
    if (m_readOnly)
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_state != DataSetState::Browse)
        post();
    // The new row starts with every slot null.
    m_buffer.assign(size_t(m_slotCount), QVariant());
    m_oldRow.assign(size_t(m_slotCount), QVariant());
    // An appended row goes after the last stored row, not after the last visible one.
    m_insertAt = m_rows.rowCount();
    m_modified = false;
    setState(DataSetState::Insert);
    notifyRecord();
}

void DataSet::insert()
{
    checkActive();
    // The row index is taken before append, which may post a pending row first.
    const int at =
        (m_cursor >= 0 && m_cursor < recordCount()) ? rowIndexOf(m_cursor) : m_rows.rowCount();
    append();
    m_insertAt = at;
}

void DataSet::edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_readOnly)
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    // Editing an empty dataset starts a new row instead.
    if (recordCount() == 0) {
        append();
        return;
    }
    // The stored row is copied both to the buffer and to the old row that writeBack receives.
    m_buffer = m_rows.row(rowIndexOf(m_cursor));
    m_oldRow = m_buffer;
    m_modified = false;
    setState(DataSetState::Edit);
}

void DataSet::post()
{
    checkActive();
    if (m_state == DataSetState::Browse)
        return;
    // beforePost and writeBack may throw before anything is stored, leaving the dataset in edit or
    // insert state.
    if (beforePost)
        beforePost(*this);
    const bool inserting = m_state == DataSetState::Insert;
    writeBack(inserting ? Row() : m_oldRow, m_buffer);
    computeCalcFields(m_buffer);
    int rowIndex;
    if (inserting) {
        // The insert index is clamped to the stored rows: 7 on 5 rows inserts at 5.
        rowIndex = std::clamp(m_insertAt, 0, m_rows.rowCount());
        m_rows.insertRow(rowIndex, m_buffer);
    } else {
        rowIndex = rowIndexOf(m_cursor);
        m_rows.setRow(rowIndex, m_buffer);
    }
    m_buffer.clear();
    m_oldRow.clear();
    m_modified = false;
    m_state = DataSetState::Browse;
    rebuildView();
    // Keep the cursor on the posted row when it still passes the filter.
    int position = rowIndex;
    // While filtered, the cursor goes to the first visible row at or after the posted row index;
    // this is the posted row itself when it passes the filter.
    if (m_filtered) {
        auto it = std::lower_bound(m_view.begin(), m_view.end(), rowIndex);
        position = int(it - m_view.begin());
    }
    // Clamped into range, or -1 when nothing is visible.
    m_cursor = std::clamp(position, recordCount() ? 0 : -1, recordCount() - 1);
    m_eof = m_bof = recordCount() == 0;
    // An insert changes the set of rows, so the whole-dataset signal is sent.
    if (inserting)
        notifyDataSet();
    else
        notifyRecord();
    emit stateChanged();
}

void DataSet::cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    m_buffer.clear();
    m_oldRow.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    notifyRecord();
}

void DataSet::deleteRecord()
{
    checkActive();
    // Deleting an unposted new row just drops it.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // A pending edit is discarded, not posted, before the delete.
    cancel();
    if (m_readOnly)
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (recordCount() == 0)
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int rowIndex = rowIndexOf(m_cursor);
    // writeDelete runs before removal, so a failure there keeps the row.
    writeDelete(m_rows.row(rowIndex));
    m_rows.removeRow(rowIndex);
    rebuildView();
    // The cursor keeps its position, which now holds the following row, or moves back one when the
    // last row was deleted.
    m_cursor = std::min(m_cursor, recordCount() - 1);
    m_eof = m_bof = recordCount() == 0;
    notifyDataSet();
}

DataSet::Row DataSet::currentRow() const
{
    if (!active() || m_cursor < 0 || m_cursor >= recordCount())
        return {};
    return m_rows.row(rowIndexOf(m_cursor));
}

void DataSet::restoreCurrentRow(Row row)
{
    checkBrowse("restore a row");
    if (m_cursor < 0 || m_cursor >= recordCount())
        return;
    // Short rows are padded with nulls and long rows are cut to the slot count.
    row.resize(size_t(m_slotCount));
    computeCalcFields(row);
    m_rows.setRow(rowIndexOf(m_cursor), row);
    notifyRecord();
}

void DataSet::setEditBuffer(Row row)
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    row.resize(size_t(m_slotCount));
    m_buffer = std::move(row);
    notifyRecord();
}

void DataSet::appendRow(Row row)
{
    checkBrowse("append a row");
    row.resize(size_t(m_slotCount));
    computeCalcFields(row);
    m_rows.appendRow(row);
    // The new row joins the view only if it passes the filter.
    if (m_filtered && rowPassesFilter(m_rows.rowCount() - 1))
        m_view.push_back(m_rows.rowCount() - 1);
    // The first visible row becomes current when there was no current row.
    if (m_cursor < 0 && recordCount() > 0) {
        m_cursor = 0;
        m_eof = m_bof = false;
    }
    notifyDataSet();
}

// --- notifications ----------------------------------------------------------

void DataSet::enableControls()
{
    // Calls nest: only the call that brings the count back to zero sends dataSetChanged, and extra
    // calls are ignored.
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0)
        emit dataSetChanged();
}

void DataSet::notifyRecord()
{
    if (!controlsDisabled())
        emit recordChanged();
}

void DataSet::notifyDataSet()
{
    if (!controlsDisabled())
        emit dataSetChanged();
}

} // namespace platform
