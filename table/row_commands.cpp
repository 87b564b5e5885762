// Row numbering and the Add / Delete commands of the record table.
#include "row_commands.h"

#include <charconv>
#include <string>
#include <string_view>

#include "record_table.h"

void RenumberRows(RecordTable& table) {
  RecordTable::UpdateScope scope(table);
  char digits[16];
  for (int r = 1; r < table.RowCount(); ++r) {
    const auto result = std::to_chars(digits, digits + sizeof digits, r);
    const std::string_view number(digits, static_cast<std::size_t>(result.ptr - digits));
    if (table.Cell(0, r) != number) table.SetCell(0, r, std::string(number));
  }
}

void AddRow(RecordTable& table) {
  RecordTable::UpdateScope scope(table);
  const int n = table.RowCount();
  const int p = table.Row();
  table.SetRowCount(n + 1);
  if (p == 0) {
    table.ShiftFieldsDown(1, n);
    table.SetFixedRows(1);
  } else {
    table.ShiftFieldsDown(p, n);
  }
  RenumberRows(table);
}

void DeleteRow(RecordTable& table) {
  const int p = table.Row();
  if (p == 0) return;
  RecordTable::UpdateScope scope(table);
  const int n = table.RowCount();
  table.ShiftFieldsUp(p, n - 1);
  table.SetRowCount(n - 1);
  RenumberRows(table);
}
