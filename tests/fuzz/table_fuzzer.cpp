// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzz target: any bytes as a sequence of table commands (write a cell, Add,
// Delete, sort, search, row-count and fixed-row changes, moves of the current
// cell, a save and a load). After every command the table is consistent; the
// sort matches the exchange sort; the row commands leave the rows numbered.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "storage/database_file.h"
#include "table/grid_error.h"
#include "table/header_titles.h"
#include "table/row_commands.h"
#include "table/search.h"
#include "table/sort_by_column.h"
#include "tests/fuzz/scratch_file.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/table_checks.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  unsigned Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A cell text of bytes the file keeps as they are: none below 32 (the
  // grid lets none in), no "_" (it reads back as a space), not one space alone
  // (the mark of an empty field).
  std::string Text() {
    const std::size_t length = std::min<std::size_t>(Byte() % 8, size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    for (char& byte : text) {
      if (static_cast<unsigned char>(byte) < 32) byte = static_cast<char>(byte + 32);
      if (byte == '_') byte = '-';
    }
    return text == " " ? "  " : text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void Copy(const RecordTable& from, RecordTable& to) {
  to.SetRowCount(from.RowCount());
  for (int r = 0; r < from.RowCount(); ++r) {
    for (int c = 0; c < RecordTable::ColCount; ++c) to.SetCell(c, r, from.Cell(c, r));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  RecordTable table;
  WriteHeaderTitles(table);
  for (int step = 0; step < 200 && !in.Empty(); ++step) {
    const unsigned op = in.Byte() % 10;
    try {
      switch (op) {
        case 0: {
          const int col = static_cast<int>(in.Byte() % 6);
          const int row = static_cast<int>(in.Byte() % (table.RowCount() + 3));
          table.SetCell(col, row, in.Text());
          break;
        }
        case 1:
          AddRow(table);
          Check(NumberingViolation(table).empty(), "Add left the rows misnumbered");
          break;
        case 2: {
          const bool onRecord = table.Row() > 0;  // on row 0 Delete does nothing
          DeleteRow(table);
          if (onRecord)
            Check(NumberingViolation(table).empty(), "Delete left the rows misnumbered");
          break;
        }
        case 3: {
          const int field = 1 + static_cast<int>(in.Byte() % 5);
          if (table.RowCount() <= 80) {
            RecordTable literal;
            Copy(table, literal);
            LiteralExchangeSort(literal, field);
            SortByColumn(table, field);
            for (int r = 1; r < table.RowCount(); ++r) {
              Check(table.RecordAt(r) == literal.RecordAt(r),
                    "sort differs from the exchange sort");
            }
          } else {
            SortByColumn(table, field);
          }
          break;
        }
        case 4: {
          const std::string text = in.Text();
          if (const auto found = FindText(table, text)) {
            Check(std::string_view(table.Cell(found->col, found->row)).find(text) !=
                      std::string_view::npos,
                  "search found a cell without the text");
            table.SetCol(found->col);
            table.SetRow(found->row);
          }
          break;
        }
        case 5: table.SetRowCount(static_cast<int>(in.Byte()) - 8); break;
        case 6: table.SetFixedRows(static_cast<int>(in.Byte() % 4) - 1); break;
        case 7: table.SetCol(static_cast<int>(in.Byte() % 8) - 1); break;
        case 8: table.SetRow(static_cast<int>(in.Byte() % (table.RowCount() + 2)) - 1); break;
        case 9: {
          // Save, load into a fresh table, save again: the same bytes.
          if (table.RowCount() < 2) break;
          const std::string first = FormatRecords(table);
          RecordTable loaded;
          const std::string& file = ScratchFile();
          SaveBase(table, file);
          LoadBase(loaded, file);
          Check(KeptRecords(loaded) == KeptRecords(table), "save and load changed the records");
          SaveBase(loaded, file);
          LoadBase(loaded, file);
          Check(FormatRecords(loaded) == FormatRecords(table) ||
                    KeptRecords(table).size() != static_cast<std::size_t>(table.RowCount() - 1),
                "a table without empty records did not come back byte for byte");
          break;
        }
      }
    } catch (const EInvalidGridOperation&) {
      // The table's own refusal; it must have changed nothing that breaks it.
    }
    Check(InvariantViolation(table).empty(), "table inconsistent after a command");
  }
  return 0;
}
