// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows-1251 in both directions, from one table of its upper half.
#include "platform/text/code_page.h"

#include <array>

namespace {

// Unicode of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
constexpr std::array<char16_t, 64> kUpper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char16_t CharOf(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
  return kUpper[byte - 0x80];
}

// The byte of a character, or -1 when Windows-1251 has none.
int ByteOf(char16_t ch) {
  if (ch < 0x80) return ch;
  if (ch >= 0x0410 && ch <= 0x044F) return 0xC0 + (ch - 0x0410);
  for (std::size_t i = 0; i < kUpper.size(); ++i) {
    if (kUpper[i] == ch) return static_cast<int>(0x80 + i);
  }
  return -1;
}

}  // namespace

QString ToUnicode(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[i] = QChar(CharOf(static_cast<unsigned char>(bytes[i])));
  }
  return text;
}

bool IsEncodable(const QString& text) {
  for (QChar ch : text) {
    if (ByteOf(ch.unicode()) < 0) return false;
  }
  return true;
}

std::string ToCodePage(QStringView text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) {
    const int byte = ByteOf(ch.unicode());
    bytes.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return bytes;
}

QString CellTextFromInput(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    const char16_t code = ch.unicode();
    if (code == '\t' || code == '\n' || code == '\r') {
      result.append(QLatin1Char(' '));
      if (code == '\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
        ++i;  // one break
    } else if (code < 32) {
      continue;
    } else if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      result.append(QLatin1Char('?'));  // one character outside the code page
      ++i;
    } else if (ByteOf(code) < 0) {
      result.append(QLatin1Char('?'));
    } else {
      result.append(ch);
    }
  }
  return result;
}
