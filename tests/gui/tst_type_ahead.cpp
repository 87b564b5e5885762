// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Keys typed ahead of the search dialog and its box, against a model: a
// seeded random burst of the program's commands and keys, all in the window
// system's queue at once (a fast typist), must leave the table, the current
// cell and the file as the same keys do sent one by one, each once the
// event loop has run empty after the one before (a typist who waits).
// A failure prints its seed and the keys.
//
// The keys come in through the window system's queue (the platform
// interface's asynchronous key events), as a real keyboard's do: the
// toolkit's shortcut map and its refusal of keys for a window a modal box
// blocks both apply.
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <chrono>
#include <random>
#include <tuple>
#include <vector>

#include "app/tabrixu.h"
#include "platform/grid/string_grid.h"
#include "platform/keys/type_ahead.h"
#include "platform/text/code_page.h"
#include "storage/database_file.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/long_tests.h"

namespace {

struct Key {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  QString name;
};

Key Letter(QChar c) {
  const int key = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toLower().unicode() - 'a')
                                                    : int(c.toUpper().unicode());
  return {key, {}, QString(c), QString(c)};
}
Key Plain(int key, const char* name) { return {key, {}, {}, QString::fromLatin1(name)}; }
Key Ctrl(int key, const char* name) {
  return {key, Qt::ControlModifier, {}, QString::fromLatin1(name)};
}

void Type(std::vector<Key>& keys, const QString& text) {
  for (QChar c : text) keys.push_back(Letter(c));
}

const char kList[] =
    "\xcf\xe5\xf2\xf0\xee\xe2 \xc8\xe2\xe0\xed\r\n"       // Петров Иван
    "\xc0\xed\xe4\xf0\xe5\xe5\xe2 \xce\xeb\xe5\xe3\r\n"   // Андреев Олег
    "\xd1\xe8\xe4\xee\xf0\xee\xe2 \xcf\xb8\xf2\xf0\r\n";  // Сидоров Пётр

// A burst: commands and keys, a search among them now and then (found, not
// found and its box answered, or cancelled); every box it opens it answers.
std::vector<Key> RandomBurst(std::mt19937& random) {
  std::vector<Key> keys;
  const int tokens = std::uniform_int_distribution<int>(2, 8)(random);
  for (int t = 0; t < tokens; ++t) {
    switch (std::uniform_int_distribution<int>(0, 15)(random)) {
      case 0:
      case 1:
        keys.push_back(Plain(Qt::Key_F7, "F7"));
        Type(keys, std::uniform_int_distribution<int>(0, 1)(random) ? u"Олег"_qs : u"ид"_qs);
        keys.push_back(Plain(Qt::Key_Return, "Enter"));
        // Found, the window has the keyboard and Esc does nothing; not
        // found (the keys before have changed the cell), it answers the box.
        keys.push_back(Plain(Qt::Key_Escape, "Esc"));
        break;
      case 2:
        keys.push_back(Plain(Qt::Key_F7, "F7"));
        Type(keys, u"zz"_qs);
        keys.push_back(Plain(Qt::Key_Return, "Enter"));
        keys.push_back(Plain(Qt::Key_Return, "Enter"));  // the not-found box
        break;
      case 3:
        keys.push_back(Plain(Qt::Key_F7, "F7"));
        Type(keys, u"x"_qs);
        keys.push_back(Plain(Qt::Key_Escape, "Esc"));
        break;
      case 4:
        Type(keys, std::uniform_int_distribution<int>(0, 1)(random) ? u"ab"_qs : u"я"_qs);
        break;
      case 5: keys.push_back(Plain(Qt::Key_Return, "Enter")); break;
      case 6: keys.push_back(Plain(Qt::Key_Escape, "Esc")); break;
      case 7: keys.push_back(Ctrl(Qt::Key_A, "Ctrl+A")); break;
      case 8: keys.push_back(Ctrl(Qt::Key_Delete, "Ctrl+Del")); break;
      case 9: keys.push_back(Ctrl(Qt::Key_S, "Ctrl+S")); break;
      case 10: {
        const int field = std::uniform_int_distribution<int>(1, 5)(random);
        keys.push_back(
            {Qt::Key_0 + field, Qt::ControlModifier, {}, QStringLiteral("Ctrl+%1").arg(field)});
        break;
      }
      case 11: keys.push_back(Plain(Qt::Key_Up, "Up")); break;
      case 12: keys.push_back(Plain(Qt::Key_Down, "Down")); break;
      case 13: keys.push_back(Plain(Qt::Key_Left, "Left")); break;
      default: keys.push_back(Plain(Qt::Key_Right, "Right")); break;
    }
  }
  return keys;
}

QString Describe(const std::vector<Key>& keys) {
  QStringList names;
  for (const Key& key : keys) names << key.name;
  return names.join(u' ');
}

// Into the window system's queue, for the window that has the keyboard.
void Post(const Key& key) {
  QWindow* window = QGuiApplication::focusWindow();
  using Queue = QWindowSystemInterface;
  Queue::handleKeyEvent<Queue::AsynchronousDelivery>(window, QEvent::KeyPress, key.key,
                                                     key.modifiers, key.text);
  Queue::handleKeyEvent<Queue::AsynchronousDelivery>(window, QEvent::KeyRelease, key.key,
                                                     key.modifiers, key.text);
}

// The dialog or box shown, or null.
const QWidget* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QDialog*>(widget) && widget->isVisible()) return widget;
  }
  return nullptr;
}

// The boxes opened and how each was answered, in order, as a user sees
// them: its title when shown, and its result once hidden.
class BoxLog : public QObject {
 public:
  BoxLog() { qApp->installEventFilter(this); }
  ~BoxLog() override { qApp->removeEventFilter(this); }
  QStringList entries;
  int keysTaken = 0;  // key presses that reached a widget

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const auto* box = qobject_cast<QDialog*>(receiver);
    if (box != nullptr && box->isWindow() && event->type() == QEvent::Show) {
      entries << u"opened "_qs + box->windowTitle();
    } else if (box != nullptr && box->isWindow() && event->type() == QEvent::Hide) {
      entries << QStringLiteral("answered %1").arg(box->result());
    } else if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
      ++keysTaken;
    }
    return false;
  }
};

// What a user reads back: the cells, the current cell, the file, the boxes
// opened and their answers; and whether the run stalled.
struct Outcome {
  std::vector<std::string> cells;
  GridCoord current;
  std::string file;
  QStringList boxes;
  bool started = true;  // the window became active, so the keys could go in
  QString stalled;      // why the run stopped short of its end, or empty
  bool operator==(const Outcome& other) const {
    return std::tie(cells, current, file, boxes) ==
           std::tie(other.cells, other.current, other.file, other.boxes);
  }
};

// How long a run may go without any progress (a key posted or taken, a
// box opened or answered): several times the longest wait of the key route
// itself, so that a slow machine, still making progress, never trips it.
constexpr std::chrono::milliseconds kNoProgress = 10 * KeyRoute<HeldKey>::kWaitForKeyboard;

// Runs the keys on a fresh window: all queued at once, or each once the
// event loop has run empty (`oneByOne`). A feeder on a timer posts them, so
// that it goes on inside the loops of the dialog and the box. The run ends
// once every key is in, the keys have settled and no box is open; it has
// stalled where a box is left open with nothing more to come (every key
// in, none on its way), or where nothing moves for kNoProgress.
Outcome Run(const std::vector<Key>& keys, bool oneByOne) {
  WorkingDirectory dir;
  dir.Write(kList);
  TForm1 form;
  form.show();
  QApplication::setActiveWindow(&form);
  if (!QTest::qWaitForWindowActive(&form)) return {.started = false};
  form.WorkField->setFocus();
  BoxLog log;
  std::size_t next = 0;
  int quiet = 0;  // loop turns since the last key
  QTimer feeder;
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    if (next == keys.size()) return;
    if (!oneByOne) {
      for (; next < keys.size(); ++next) Post(keys[next]);
      return;
    }
    const bool empty =
        QWindowSystemInterface::windowSystemEventsQueued() == 0 && TypeAhead::Instance()->Settled();
    if (!empty || ++quiet < 5) return;
    quiet = 0;
    if (QGuiApplication::focusWindow() == nullptr) {
      // A box has closed: a window manager gives the keyboard back to the
      // window, in the pause before the next key.
      QApplication::setActiveWindow(&form);
      return;
    }
    Post(keys[next++]);
  });
  feeder.start(0);
  // The watchdog runs on a timer, as the feeder does, so that it goes on
  // inside a box's loop too; it closes what a stalled run left open.
  Outcome outcome;
  const auto stall = [&](const QString& why) {
    if (outcome.stalled.isEmpty()) outcome.stalled = why;
    next = keys.size();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(widget) && widget->isVisible()) widget->close();
    }
  };
  const auto nothingToCome = [&] {
    return next == keys.size() && NoKeyOnItsWay() &&
           QWindowSystemInterface::windowSystemEventsQueued() == 0;
  };
  QElapsedTimer sinceProgress;
  sinceProgress.start();
  auto progress = std::make_tuple(next, log.keysTaken, log.entries.size());
  int boxWaiting = 0;  // watchdog turns with a box open and nothing to come
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    const auto now = std::make_tuple(next, log.keysTaken, log.entries.size());
    if (now != progress) {
      progress = now;
      sinceProgress.restart();
    }
    const QWidget* box = OpenBox();
    boxWaiting = box != nullptr && nothingToCome() ? boxWaiting + 1 : 0;
    if (boxWaiting >= 10) {
      stall(u"a box left open with no key to come: "_qs + box->windowTitle());
    } else if (std::chrono::milliseconds(sinceProgress.elapsed()) > kNoProgress) {
      stall(QStringLiteral("nothing moved for %1 ms, %2 of %3 keys in")
                .arg(kNoProgress.count())
                .arg(std::get<0>(progress))
                .arg(keys.size()));
    }
  });
  watchdog.start(20);
  int settled = 0;  // loop turns with nothing more to come and no box
  while (settled < 20) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool done = nothingToCome() && OpenBox() == nullptr;
    settled = done ? settled + 1 : 0;
  }
  watchdog.stop();
  feeder.stop();
  RecordTable& table = form.WorkField->Table();
  for (int r = 0; r < table.RowCount(); ++r) {
    for (int c = 0; c < 6; ++c) outcome.cells.push_back(table.Cell(c, r));
  }
  outcome.current = table.Current();
  outcome.file = dir.Read();
  outcome.boxes = log.entries;
  form.WorkField->setFocus();
  return outcome;
}

QString Show(const Outcome& o) {
  QString cells;
  for (std::size_t i = 0; i < o.cells.size(); ++i) {
    cells += ToUnicode(o.cells[i]) + (i % 6 == 5 ? u" | "_qs : u" "_qs);
  }
  return QStringLiteral("%1 current (%2, %3); boxes: %4")
      .arg(cells)
      .arg(o.current.col)
      .arg(o.current.row)
      .arg(o.boxes.join(u", "_qs));
}

}  // namespace

class TestTypeAhead : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }
  void cleanup() { QTRY_VERIFY(NoKeyOnItsWay()); }

  // A key that comes once the box has the keyboard, while keys held before
  // it are still on their way to the box, waits behind them.
  void AKeyWaitsBehindTheKeysHeldBeforeIt() {
    QDialog box;
    auto* field = new QLineEdit(&box);
    box.show();
    QApplication::setActiveWindow(&box);
    QVERIFY(QTest::qWaitForWindowActive(&box));
    field->setFocus();
    TypeAhead* keys = TypeAhead::Instance();
    const TypeAhead::Box opened(&box);
    const auto type = [&](const char* text) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(text));
      // What the application's hook does: a key not held goes on as ever.
      if (!keys->Filter(field, &key)) QApplication::sendEvent(field, &key);
    };
    type("1");  // held while the box opens
    QCOMPARE(keys->CurrentState(), TypeAhead::State::kHolding);
    emit qGuiApp->focusWindowChanged(box.windowHandle());  // the box has the keyboard
    QCOMPARE(keys->CurrentState(), TypeAhead::State::kDelivering);
    type("2");  // before the held "1" has been delivered
    QTRY_COMPARE(field->text(), u"12"_qs);
  }

  void ABurstActsAsTheSameKeysOneByOne() {
    const int bursts = LongTests() ? 300 : 60;
    for (unsigned seed = 1; seed <= static_cast<unsigned>(bursts); ++seed) {
      std::mt19937 random(seed);
      const std::vector<Key> keys = RandomBurst(random);
      const Outcome paced = Run(keys, true);
      const Outcome burst = Run(keys, false);
      // A run that could not start, or that stalled, tested nothing.
      QVERIFY2(paced.started && burst.started,
               qPrintable(QStringLiteral("seed %1: the window never became active").arg(seed)));
      for (const Outcome* run : {&paced, &burst}) {
        QVERIFY2(
            run->stalled.isEmpty(),
            qPrintable(QStringLiteral("seed %1, keys %2, %3: stalled, %4")
                           .arg(seed)
                           .arg(Describe(keys), run == &paced ? u"one by one"_qs : u"in a burst"_qs,
                                run->stalled)));
      }
      if (!(paced == burst)) {
        QFAIL(qPrintable(QStringLiteral("seed %1, keys %2\none by one: %3\nin a burst: %4")
                             .arg(seed)
                             .arg(Describe(keys), Show(paced), Show(burst))));
      }
    }
  }
};

TABRIX_GUI_TEST_MAIN(TestTypeAhead)
#include "tst_type_ahead.moc"
