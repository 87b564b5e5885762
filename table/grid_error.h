// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The record table's own error: an operation on rows, fixed rows or the
// current cell that the table's rules refuse.
#pragma once

#include <stdexcept>
#include <string>

class EInvalidGridOperation : public std::runtime_error {
 public:
  explicit EInvalidGridOperation(const std::string& message) : std::runtime_error(message) {}
};

// The two messages the table raises, as the user sees them.
inline constexpr const char* kGridIndexOutOfRange = "Grid index out of range";
inline constexpr const char* kFixedRowsTooMany = "Fixed row count must be less than row count";
