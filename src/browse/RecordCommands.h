#pragma once
// What the main window's record commands decide without a window: the right
// on the record under the cursor with its refusal text, the copy buffer of
// "Создать", the top-level test of the copy offer, and the deletion of a
// list of records.

#include "CatalogueTree.h"
#include "DMUnit.h"
#include "MagCommon.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace platform
{
class DataSet;
}
namespace browse
{

// The record commands that need a right on a record's journal.
enum class RecordCommand { View, Edit, Delete, Create };

// The refusal texts of the record commands.
inline constexpr char kNoViewRight[] = "У Вас нет прав на просмотр этой записи.";
inline constexpr char kNoEditRight[] = "У Вас нет прав на редактирование этой записи.";
inline constexpr char kNoDeleteRight[] = "У Вас нет прав на удаление этой записи.";
inline constexpr char kNoCreateRight[] = "У Вас нет прав на создание записей в этом журнале.";
inline constexpr char kDeleteQuestion[] = "Вы уверены что хотите удалить запись (записи)?";
inline constexpr char kCopyQuestion[] = "Скопировать данные из текущей записи?";
inline constexpr char kNoRecordForm[] = "Не определена форма редактирования записи";

// Empty when the user has the command's right ("r", "w", "d", "c") on the
// journal path, asked of CheckRight from the first top-level node of
// journals; else the refusal text.
QString RecordRightRefusal(const catalogue::Tree& journals, const QString& path,
                           RecordCommand command);
// The same for the journal of the current row of records (its FULLPATH).
QString RecordRightRefusal(const catalogue::Tree& journals, const platform::DataSet& records,
                           RecordCommand command);
// The data module's question of a right, answered from journals.
QString RecordRightRefusal(const catalogue::Tree& journals, const QString& path,
                           database::TDM::RecordRight right);

// The first level of a path (split at every "`", empty levels skipped).
QString FirstLevel(const QString& path);

// Whether "Создать" offers to copy the current record: records has rows and
// its current row's FULLPATH has the same first level as journalPath.
bool CopyOffered(const platform::DataSet& records, const QString& journalPath);

// The copy buffer: by field position, the values of the current row's fields
// that are neither calculated, nor lookup fields, nor read-only (others stay
// invalid). Room for 101 positions; positions beyond are not copied.
inline constexpr int kCopyBufferSize = 101;
std::vector<QVariant> TakeCopyBuffer(const platform::DataSet& records);
// Writes into the current row (put into edit state, then posted into the
// dataset only) every copied value from position 3 on that is not empty.
// True when anything was written.
bool ApplyCopyBuffer(platform::DataSet& records, const std::vector<QVariant>& buffer);

// Deletes each record of recIds that GRQuery still holds (located by RECID)
// with TDM.UsrDelete. The "d" right on each record's own journal is asked
// first: without it on any of them nothing is deleted and the refusal is
// raised. A record that cannot be deleted (held open by someone) does not
// keep the others; the reasons are raised together at the end.
void DeleteRecords(database::TDM& dm, const QList<int>& recIds);

// "Создать" without its window, once the journal is chosen: refuses (raises
// kNoCreateRight) a journal with children or without the "c" right; opens
// the record query empty for the journal; bindList binds the list to it;
// starts the new record with the copied values (ApplyCopyBuffer) and runs
// editRecord on it. A new record that was not stored (cancelled, or refused
// and then cancelled) leaves no row behind.
void CreateRecord(database::TDM& dm, const catalogue::CurrentJournalValues& journal,
                  const std::vector<QVariant>& copied, const std::function<void()>& bindList,
                  const std::function<void(platform::DataSet&)>& editRecord);

} // namespace browse
