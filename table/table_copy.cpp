// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "table/table_copy.h"

TableCopy::TableCopy(const RecordTable& table)
    : store_(table.store_),
      rowCount_(table.RowCount()),
      fixedRows_(table.FixedRows()),
      current_{table.Col(), table.Row()} {}
