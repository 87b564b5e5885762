// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: readable UTF-8 literals as the Windows-1251 bytes the record
// table and the database file hold.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>

inline std::string Cp(std::string_view utf8) {
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the documented failure value
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("iconv_open");
  }
  std::string in(utf8);
  std::string out(in.size() + 1, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) throw std::runtime_error("not Windows-1251");
  out.resize(out.size() - outLeft);
  return out;
}
