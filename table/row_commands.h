// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Numbering the record rows, and the two row commands: Add inserts an empty
// record at the current row, Delete removes the record at the current row.
#pragma once

class RecordTable;

// Writes the decimal number r ("1", "2", ... "10", no sign, no padding) into
// column 0 of every record row r = 1 .. RowCount()-1. Row 0 is never written.
void RenumberRows(RecordTable& table);

// Inserts an empty record row at the current row p: the records from p on
// move one row down, the current cell stays, and the rows are renumbered.
// With the current cell in row 0 (header row unfixed) the empty row goes in
// at row 1, the header row is fixed again and column 1 of row 1 becomes
// current.
void AddRow(RecordTable& table);

// Removes the record at the current row p: the records below move up, the
// row count drops by one by the row-count rule (which moves the current cell
// up from the last row, and unfixes the header row when the only record
// goes), and the rows are renumbered. Does nothing with the current cell in
// row 0.
void DeleteRow(RecordTable& table);
