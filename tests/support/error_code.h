// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: the code of the input/output error a call raises.
#pragma once

#include "storage/in_out_error.h"

inline constexpr int kNoError = -1;

// The error code `call` raises, or kNoError when it raises none.
int ErrorCodeOf(auto&& call) {
  try {
    call();
  } catch (const EInOutError& error) {
    return error.ErrorCode();
  }
  return kNoError;
}
