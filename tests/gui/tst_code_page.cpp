// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows-1251 code page and what may enter a cell.
#include <QStringDecoder>
#include <QtTest>

#include "platform/text/code_page.h"
#include "tests/gui/gui_test_support.h"

// Pins the byte mapping from two sides: a round trip shows that no byte is lost, and Qt's decoder,
// where present, shows that the characters are the right ones. A table of inputs then covers the
// clean-up of cell text. The tests share no state.
class TestCodePage : public QObject {
  Q_OBJECT

 private slots:
  void RoundTripsAll256Bytes() {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    const QString text = ToUnicode(all);
    // One UTF-16 unit for each byte, the zero byte and 0x98 included.
    QCOMPARE(text.size(), 256);
    QVERIFY(IsEncodable(text));
    QVERIFY(ToCodePage(text) == all);
  }

  void AgreesWithTheToolkitsCodec() {
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid()) QSKIP("this Qt has no Windows-1251 codec (built without ICU)");
    for (int byte = 0; byte < 256; ++byte) {
      if (byte == 0x98) continue;  // undefined in the code page
      // No terminator follows the byte, so both views below are given the length 1; this also lets
      // byte 0 count as a character.
      const char bytes[1] = {static_cast<char>(byte)};
      const QString expected = decoder.decode(QByteArrayView(bytes, 1));
      QVERIFY2(ToUnicode(std::string_view(bytes, 1)) == expected,
               qPrintable(QString::number(byte, 16)));
    }
  }

  void CellTextFromInput_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("cell");
    QTest::newRow("Cyrillic stays") << u"Иванов Ёж №5"_qs << u"Иванов Ёж №5"_qs;
    QTest::newRow("tab and line breaks become spaces") << u"a\tb\nc\rd"_qs << u"a b c d"_qs;
    QTest::newRow("CR LF is one line break") << u"a\r\nb\r\n"_qs << u"a b "_qs;
    QTest::newRow("CR, then CR LF: two breaks") << u"a\r\r\nb"_qs << u"a  b"_qs;
    QTest::newRow("LF CR: two breaks") << u"a\n\rb"_qs << u"a  b"_qs;
    // The literal is split because b is a hex digit: "\x01b" would be the single character 0x1b.
    QTest::newRow("other control characters go") << u"a\x01"
                                                    "b\x1f"_qs
                                                 << u"ab"_qs;
    QTest::newRow("outside the code page becomes ?") << u"a中b"_qs << u"a?b"_qs;
    QTest::newRow("a surrogate pair is one ?")
        << QString::fromUtf8("x\xF0\x9F\x98\x80y") << u"x?y"_qs;
  }
  void CellTextFromInput() {
    QFETCH(QString, input);
    QFETCH(QString, cell);
    // The :: is needed: inside the class the plain name finds this slot, which hides the function
    // under test.
    QCOMPARE(::CellTextFromInput(input), cell);
  }
};

TABRIX_GUI_TEST_MAIN(TestCodePage)
#include "tst_code_page.moc"
