#pragma once
// What the main window's record commands decide without a window: the right
// on the record under the cursor with its refusal text, the copy buffer of
// "Создать", the top-level test of the copy offer, and the deletion of a
// list of records.

#include "CatalogueTree.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace platform
{
class DataSet;
}
namespace database
{
class TDM;
}

namespace browse
{

// The record commands that need a right on the record under the cursor.
enum class RecordCommand { View, Edit, Delete };

// The refusal texts of the record commands.
inline constexpr char kNoViewRight[] = "У Вас нет прав на просмотр этой записи.";
inline constexpr char kNoEditRight[] = "У Вас нет прав на редактирование этой записи.";
inline constexpr char kNoDeleteRight[] = "У Вас нет прав на удаление этой записи.";
inline constexpr char kDeleteQuestion[] = "Вы уверены что хотите удалить запись (записи)?";
inline constexpr char kCopyQuestion[] = "Скопировать данные из текущей записи?";
inline constexpr char kNoRecordForm[] = "Не определена форма редактирования записи";

// Empty when the user has the command's right ("r", "w", "d") on the journal
// of the current row of records (its FULLPATH), asked of CheckRight from the
// first top-level node of journals; else the refusal text.
QString RecordRightRefusal(const catalogue::Tree& journals, const platform::DataSet& records,
                           RecordCommand command);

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

// Deletes each record of recIds that records still holds (located by RECID)
// with TDM.UsrDelete; stops at the first failure, which propagates.
void DeleteRecords(database::TDM& dm, platform::DataSet& records, const QList<int>& recIds);

} // namespace browse
