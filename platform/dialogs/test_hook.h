// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The stand-in that tests put in place of a dialog, so that it is answered
// without being shown: one per dialog, told apart by its signature.
#pragma once

#include <functional>

template <typename Signature>
std::function<Signature>& TestHook() {
  static std::function<Signature> hook;
  return hook;
}
