// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A cell of the grid by its column and row.
#pragma once

struct GridCoord {
  int col = 0;
  int row = 0;
  friend bool operator==(const GridCoord&, const GridCoord&) = default;
};
