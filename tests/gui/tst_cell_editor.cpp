// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The cell editor against a plain line editor given the whole text: seeded
// random sequences of the keys a user types in a cell, sent to both, and
// after every key the whole text, the cursor and the selection compared.
// A failure prints its seed and a shrunk sequence of keys.
//
// Not compared: the mouse. A drag or a double click selects within the
// shown window, which ends a word at the window's edge.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QtTest>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/grid/cell_editor.h"
#include "platform/text/code_page.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/differential.h"
#include "tests/support/long_tests.h"

namespace {

// What the cell's rules add to a plain line editor: no length limit, and a
// character outside the code page refused.
class Oracle : public QLineEdit {
 public:
  Oracle() { setMaxLength(std::numeric_limits<int>::max()); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.front().unicode() >= 32 && !IsEncodable(typed)) return;
    QLineEdit::keyPressEvent(event);
  }
};

struct Key {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  QString text;
  QString clipboard;  // set before the key, where not null
  QString name;
};

Key Standard(QKeySequence::StandardKey standard, const char* name) {
  const QKeyCombination combination = QKeySequence::keyBindings(standard).value(0)[0];
  return {combination.key(), combination.keyboardModifiers(), {}, {}, QString::fromLatin1(name)};
}

const QString kLetters = u"абвгдежзийклмнопрстуфхцчшщъыьэюяАБВЁёabcxyzXYZ019"_qs;
const QString kOthers = u" .,-_!"_qs;

QString RandomText(std::mt19937& random, qsizetype length) {
  QString text;
  text.reserve(length);
  std::uniform_int_distribution<int> pick(0, 99);
  for (qsizetype i = 0; i < length; ++i) {
    const int p = pick(random);
    const QString& from = p < 80 ? kLetters : kOthers;
    text += from[std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(random)];
  }
  return text;
}

std::vector<Key> Keys() {
  std::vector<Key> keys;
  const auto plain = [&](int key, Qt::KeyboardModifiers modifiers, const char* name) {
    keys.push_back({key, modifiers, {}, {}, QString::fromLatin1(name)});
  };
  for (Qt::KeyboardModifiers shift :
       {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    const bool s = shift != Qt::NoModifier;
    plain(Qt::Key_Left, shift, s ? "Shift+Left" : "Left");
    plain(Qt::Key_Right, shift, s ? "Shift+Right" : "Right");
    plain(Qt::Key_Left, shift | Qt::ControlModifier, s ? "Ctrl+Shift+Left" : "Ctrl+Left");
    plain(Qt::Key_Right, shift | Qt::ControlModifier, s ? "Ctrl+Shift+Right" : "Ctrl+Right");
    plain(Qt::Key_Home, shift, s ? "Shift+Home" : "Home");
    plain(Qt::Key_End, shift, s ? "Shift+End" : "End");
  }
  plain(Qt::Key_Backspace, {}, "Backspace");
  plain(Qt::Key_Delete, {}, "Delete");
  keys.push_back(Standard(QKeySequence::SelectAll, "SelectAll"));
  keys.push_back(Standard(QKeySequence::Copy, "Copy"));
  keys.push_back(Standard(QKeySequence::Cut, "Cut"));
  keys.push_back(Standard(QKeySequence::Paste, "Paste"));
  keys.push_back(Standard(QKeySequence::Undo, "Undo"));
  keys.push_back(Standard(QKeySequence::Undo, "Undo"));
  keys.push_back(Standard(QKeySequence::Redo, "Redo"));
  return keys;
}

// One key, drawn: typed characters most often, then the keys above, now
// and then a paste of a new clipboard.
Key RandomKey(std::mt19937& random, const std::vector<Key>& keys) {
  const int p = std::uniform_int_distribution<int>(0, 99)(random);
  if (p < 40) {
    const QString& from = p < 34 ? kLetters : kOthers;
    const QChar c = from[std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(random)];
    return {c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode()),
            {},
            QString(c),
            {},
            QString(c)};
  }
  if (p < 42) return {Qt::Key_unknown, {}, u"中"_qs, {}, u"中"_qs};  // no byte in the code page
  if (p < 46) {
    Key paste = Standard(QKeySequence::Paste, "Paste");
    const qsizetype length = p < 45 ? std::uniform_int_distribution<qsizetype>(0, 5)(random)
                                    : std::uniform_int_distribution<qsizetype>(100, 3000)(random);
    paste.clipboard = RandomText(random, length);
    paste.name = QStringLiteral("Paste(%1)").arg(length);
    return paste;
  }
  return keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random)];
}

struct Case {
  QString text;
  std::vector<Key> keys;
  qsizetype window;
  qsizetype margin;
};

QString Describe(const Case& c) {
  QStringList names;
  for (const Key& key : c.keys) names << key.name;
  return QStringLiteral("text of %1, window %2/%3, keys: %4")
      .arg(c.text.size())
      .arg(c.window)
      .arg(c.margin)
      .arg(names.join(u' '));
}

void Send(QWidget* widget, const Key& key) {
  QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, key.text);
  QApplication::sendEvent(widget, &event);
}

// Runs the case: the first difference, if any. Ends early where the plain
// line editor gets into a state of its own making: a redo can leave it a
// cursor past the text's end (the one kept for the redo), or a selection
// that starts at -1; the cell editor keeps both within the text.
Verdict VerdictOf(const Case& c) {
  CellEditor editor(nullptr, c.window, c.margin);
  Oracle oracle;
  QGuiApplication::clipboard()->setText(u"ab"_qs);
  editor.SetWholeText(c.text);
  oracle.setText(c.text);
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    const Key& key = c.keys[i];
    if (!key.clipboard.isNull()) QGuiApplication::clipboard()->setText(key.clipboard);
    Send(&editor, key);
    Send(&oracle, key);
    const auto at = [&](const QString& what) {
      return QStringLiteral("after key %1 (%2): %3").arg(i + 1).arg(key.name, what).toStdString();
    };
    if (oracle.hasSelectedText() && oracle.selectionStart() < 0) {
      return {{}, at(u"the plain editor's selection starts before the text"_qs)};
    }
    if (oracle.cursorPosition() > oracle.text().size()) {
      return {{}, at(u"the plain editor's cursor is past the text's end"_qs)};
    }
    const QString& whole = editor.WholeText();
    if (whole != oracle.text()) return {at(u"the text differs"_qs), {}};
    if (editor.WholeCursor() != oracle.cursorPosition()) {
      return {at(QStringLiteral("the cursor differs (%1, not %2)")
                     .arg(editor.WholeCursor())
                     .arg(oracle.cursorPosition())),
              {}};
    }
    if (editor.WholeSelectionStart() != oracle.selectionStart() ||
        editor.WholeSelectedText() != oracle.selectedText()) {
      return {at(u"the selection differs"_qs), {}};
    }
    const qsizetype longest = oracle.selectedText().size() + 2 * c.window + 2 * c.margin;
    if (editor.text().size() > longest) return {at(u"the window is too long"_qs), {}};
    if (!whole.contains(editor.text())) return {at(u"the window is not of the text"_qs), {}};
  }
  return {};
}

}  // namespace

class TestCellEditor : public QObject {
  Q_OBJECT

 private slots:
  // The window over a text: inside the text, around the cursor and the
  // selection, kept while it still is.
  void TheWindowIsFramedWithinTheText_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("cursor");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("to");
    QTest::addColumn<qsizetype>("expectedFrom");
    QTest::addColumn<qsizetype>("expectedTo");
    // window 100, margin 10
    QTest::newRow("short text: whole")
        << qsizetype(150) << qsizetype(3) << qsizetype(3) << qsizetype(-1) << qsizetype(-1)
        << qsizetype(0) << qsizetype(150);
    QTest::newRow("cursor near the start")
        << qsizetype(1000) << qsizetype(20) << qsizetype(20) << qsizetype(-1) << qsizetype(-1)
        << qsizetype(0) << qsizetype(70);
    QTest::newRow("cursor at the end")
        << qsizetype(1000) << qsizetype(1000) << qsizetype(1000) << qsizetype(-1) << qsizetype(-1)
        << qsizetype(950) << qsizetype(1000);
    QTest::newRow("kept") << qsizetype(1000) << qsizetype(500) << qsizetype(500) << qsizetype(450)
                          << qsizetype(560) << qsizetype(450) << qsizetype(560);
    QTest::newRow("too near its edge")
        << qsizetype(1000) << qsizetype(555) << qsizetype(555) << qsizetype(450) << qsizetype(560)
        << qsizetype(505) << qsizetype(605);
    QTest::newRow("a window past the text's end")
        << qsizetype(1000) << qsizetype(990) << qsizetype(990) << qsizetype(900) << qsizetype(1200)
        << qsizetype(940) << qsizetype(1000);
    QTest::newRow("a selection, both ends shown")
        << qsizetype(1000) << qsizetype(100) << qsizetype(800) << qsizetype(-1) << qsizetype(-1)
        << qsizetype(50) << qsizetype(850);
  }
  void TheWindowIsFramedWithinTheText() {
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, cursor);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, to);
    QFETCH(qsizetype, expectedFrom);
    QFETCH(qsizetype, expectedTo);
    const auto window = CellEditor::FrameWindow(size, cursor, anchor, {from, to}, 100, 10);
    QCOMPARE(window.first, expectedFrom);
    QCOMPARE(window.second, expectedTo);
  }

  // Cases the random sequences once found, kept.
  void FoundCasesStayRight() {
    std::mt19937 random(7);
    const QString text = RandomText(random, 300);
    const Key left{Qt::Key_Left, {}, {}, {}, u"Left"_qs};
    const Key home{Qt::Key_Home, Qt::ShiftModifier, {}, {}, u"Shift+Home"_qs};
    const Key del{Qt::Key_Delete, {}, {}, {}, u"Delete"_qs};
    const Key end{Qt::Key_End, {}, {}, {}, u"End"_qs};
    const Key undo = Standard(QKeySequence::Undo, "Undo");
    const Key letter{Qt::Key_X, {}, u"x"_qs, {}, u"x"_qs};
    const QString longText = RandomText(random, 5000);
    const Key selectAll = Standard(QKeySequence::SelectAll, "SelectAll");
    Key paste = Standard(QKeySequence::Paste, "Paste(3000)");
    paste.clipboard = QString(3000, u'p');
    const std::vector<Case> cases = {
        // a long cell opened (all selected), a letter, an undo: the last
        // window's worth came back, the rest was lost
        {longText, {selectAll, letter, undo}, CellEditor::kWindow, CellEditor::kMargin},
        {longText, {paste, undo}, CellEditor::kWindow, CellEditor::kMargin},
        // a window framed from before the text's start showed part of it twice
        {text, {left, left, home, del, end}, 64, 16},
        // an undo across a moved window brought back only the window
        {text, {letter, home, letter, undo, undo}, 64, 16},
    };
    for (const Case& c : cases) {
      const Verdict verdict = VerdictOf(c);
      QVERIFY2(verdict.difference.empty() && verdict.endedEarly.empty(),
               qPrintable(QString::fromStdString(verdict.difference + verdict.endedEarly) +
                          u"; "_qs + Describe(c)));
    }
  }

  // Many short texts over a small window (every sequence crosses it), and
  // texts of up to 20,000 characters over the editor's own window.
  void RandomKeysActAsOnTheWholeText_data() {
    QTest::addColumn<int>("sequences");
    QTest::addColumn<int>("longest");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("margin");
    const int times = LongTests() ? 5 : 1;
    QTest::newRow("small window") << 3000 * times << 600 << 64 << 16;
    QTest::newRow("the editor's window")
        << 60 * times << 20'000 << int(CellEditor::kWindow) << int(CellEditor::kMargin);
  }
  void RandomKeysActAsOnTheWholeText() {
    QFETCH(int, sequences);
    QFETCH(int, longest);
    QFETCH(int, window);
    QFETCH(int, margin);
    const std::vector<Key> keys = Keys();
    DifferentialRun run;
    run.first = qEnvironmentVariableIsSet("TABRIX_SEED")
                    ? static_cast<unsigned>(qEnvironmentVariableIntValue("TABRIX_SEED"))
                    : 1;
    run.sequences = sequences;
    run.earlyPerThousand = 10;  // 3 in a thousand are seen
    const auto make = [&](std::mt19937& random) {
      Case c;
      c.window = window;
      c.margin = margin;
      c.text = RandomText(random, std::uniform_int_distribution<int>(0, longest)(random));
      const int length = std::uniform_int_distribution<int>(1, 40)(random);
      for (int i = 0; i < length; ++i) c.keys.push_back(RandomKey(random, keys));
      return c;
    };
    const DifferentialReport report = RunDifferential(
        run, &Case::keys, make, VerdictOf, [](const Case& c) { return Describe(c).toStdString(); });
    QVERIFY2(report.failure.empty(), report.failure.c_str());
    qInfo("%d sequences, %zu keys; %s", sequences, report.steps, report.Early().c_str());
  }
};

TABRIX_GUI_TEST_MAIN(TestCellEditor)
#include "tst_cell_editor.moc"
