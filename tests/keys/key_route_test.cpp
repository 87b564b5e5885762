// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The keys' route against a model of the program and its window system,
// with a clock of its own and no display: a seeded random burst of keys,
// all in the window system's queue at once (or a fast typist's, a few
// milliseconds apart), must reach the same windows in the same order as
// the same keys typed one by one, each once everything has settled.
//
// The model: a main window whose menu shortcuts (F7 opens the search
// dialog, Ctrl+Del deletes a row) act on a key they are offered, where its
// grid would take the key as a plain one; the dialog takes letters, Enter
// (a text "zz" is not found: a box says so, and Enter or Esc closes it) and
// Esc. The model is the route's Io, as the program's adapter is. The window system sends a key to
// the window that has the keyboard; the window manager gives the keyboard to a box shown, and back
// to the window under a box closed, each a while later (or at once where the box hands it back
// itself); the toolkit drops a key for a window a box blocks. On X11 the raw keys pass the route
// first, and those it holds are sent again to their window, back through the queue.
#include "platform/keys/key_route.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/differential.h"
#include "tests/support/long_tests.h"

namespace {

using Millis = std::chrono::milliseconds;
using Route = KeyRoute<char>;
using WindowId = Route::WindowId;

// The keys: F7 (F), Enter (E), Esc (X), Ctrl+Del (D), and letters.
constexpr char kF7 = 'F';
constexpr char kEnter = 'E';
constexpr char kEsc = 'X';
constexpr char kDelete = 'D';

// How the window system and the window manager behave in one run.
struct Conditions {
  bool x11 = false;          // the raw keys pass the route first
  bool handsBack = false;    // a box gives the keyboard back as it closes
  int focusDelay = 0;        // the window manager's delay, ms
  int keyGap = 0;            // between a burst's keys, ms (0: all at once)
  int sentAgainLatency = 1;  // a raw key sent again, back through the queue, ms
};

struct Case {
  std::vector<char> keys;
  Conditions conditions;
};

// What the windows took, in order: the window (0 the main window's menu,
// -1 its grid, then the boxes in the order they opened) and the key.
using Taken = std::vector<std::pair<int, char>>;

class World : private Route::Io {
 public:
  explicit World(const Conditions& conditions) : conditions_(conditions) {
    windows_[kMain] = {-1, kMain, true, false, {}};
    focus_ = kMain;
  }

  // Runs the keys: each once the world has settled (`paced`), or all into
  // the queue at once, or a gap apart. What the windows took, and whether
  // the run ended settled with every key in.
  std::pair<Taken, bool> Run(const std::vector<char>& keys, bool paced) {
    std::size_t next = 0;
    if (!paced) {
      for (const char key : keys) {
        Arrive(now_ + Millis(conditions_.keyGap * static_cast<int>(next++)), key, 0, false);
      }
    }
    for (int guard = 0; guard < 100'000; ++guard) {
      if (!Step()) {
        if (paced && next < keys.size() && Quiet()) {
          Arrive(now_, keys[next++], 0, false);
          continue;
        }
        break;
      }
    }
    const bool done = (!paced || next == keys.size()) && Quiet() && events_.empty();
    return {taken_, done};
  }

 private:
  static constexpr WindowId kMain = 1;

  struct Window {
    int serial;
    WindowId id;
    bool visible;
    bool box;
    std::string text;  // the search dialog's field
    bool notFoundBox = false;
  };

  struct Event {
    Millis at;
    std::uint64_t order;
    std::function<void()> run;
    bool keyArrival;
    bool operator>(const Event& other) const {
      return std::tie(at, order) > std::tie(other.at, other.order);
    }
  };

  // The route's Io, on the model.
  bool Exists(WindowId window) const override { return windows_.count(window) != 0; }
  bool Shown(WindowId window) const override {
    const auto found = windows_.find(window);
    return found != windows_.end() && found->second.visible;
  }
  bool HasKeyboard(WindowId window) const override { return Shown(window) && focus_ == window; }
  WindowId Fallback() override { return Shown(focus_) ? focus_ : kMain; }
  void Hand(WindowId window, const char& key, bool shortcutsFirst) override {
    Take(window, key, shortcutsFirst);
  }
  std::size_t SendRawKeys(WindowId window) override {
    for (const char key : rawHeld_) {
      Arrive(now_ + Millis(conditions_.sentAgainLatency), key, window, true);
    }
    const std::size_t sent = rawHeld_.size();
    rawHeld_.clear();
    return sent;
  }
  void GiveKeyboard(WindowId window) override {
    FocusLater(window, 0);
    ++keyboardGiven_;
  }
  void Queue(Route::Call call) override {
    Post([this, call] { route_.Run(call, now_, *this); });
  }
  void Arm(Route::Deadline deadline, Millis after) override {
    Schedule(now_ + after, [this, deadline] { route_.Expired(deadline, now_, *this); });
  }
  void ForgetWindows() override {}

  void Schedule(Millis at, std::function<void()> run, bool keyArrival = false) {
    events_.push({at, order_++, std::move(run), keyArrival});
  }
  void Post(std::function<void()> run) { Schedule(now_, std::move(run)); }

  // A key into the window system's queue, for the window with the keyboard
  // when it is read, or for `to`.
  void Arrive(Millis at, char key, WindowId to, bool sentAgain) {
    ++inQueue_;
    Schedule(
        at,
        [=, this] {
          --inQueue_;
          Read(key, to, sentAgain);
        },
        true);
  }

  bool Step() {
    if (events_.empty()) return false;
    Event event = events_.top();
    events_.pop();
    now_ = std::max(now_, event.at);
    event.run();
    return true;
  }

  // Nothing on its way: no key in the queue, no focus change or box's end
  // to come, nothing held or due.
  bool Quiet() const { return inQueue_ == 0 && pending_ == 0 && route_.Settled(); }

  // The window system reads a key: the raw route first, on X11; then the
  // toolkit sends it to its window, through the application's hook.
  void Read(char key, WindowId to, bool sentAgain) {
    if (conditions_.x11 && route_.OnRawKey(sentAgain, now_, *this)) {
      rawHeld_.push_back(key);
      return;
    }
    const WindowId window = to != 0 ? to : focus_;
    Route::Event event;
    event.kind = Route::Event::Kind::kKey;
    event.press = true;
    event.window = window;
    event.toPlatformWindow = true;
    event.windowShown = Shown(window);
    event.windowFocused = focus_ == window;
    event.mainWindow = window == kMain;
    event.modalShown = !shown_.empty();
    const Route::Verdict verdict = route_.OnEvent(event, key, *this);
    if (verdict == Route::Verdict::kTaken) return;
    // The toolkit drops a key for a window that a box blocks, or one gone.
    if (!Shown(window) || Blocked(window)) return;
    // The main window's shortcuts act where it is the active window.
    const bool shortcuts =
        (window == kMain && focus_ == kMain) || verdict == Route::Verdict::kRunShortcut;
    Take(window, key, shortcuts);
  }

  bool Blocked(WindowId window) const { return !shown_.empty() && shown_.back() != window; }

  // A window handles a key. Offered the main window's shortcuts first, a
  // key that is one runs its command, whichever window it was for.
  void Take(WindowId id, char key, bool shortcutsFirst) {
    if (shortcutsFirst && (key == kF7 || key == kDelete)) {
      taken_.emplace_back(0, key);
      if (key == kF7) OpenBox(false);
      return;
    }
    Window& window = windows_[id];
    taken_.emplace_back(window.serial, key);
    if (!window.box) return;
    if (window.notFoundBox) {
      if (key == kEnter || key == kEsc) CloseBox(id, false);
    } else if (key == kEnter || key == kEsc) {
      const bool notFound = key == kEnter && window.text == "zz";
      CloseBox(id, notFound);
    } else if (key != kF7 && key != kDelete) {
      window.text += key;
    }
  }

  void OpenBox(bool notFound) {
    const WindowId id = nextId_++;
    windows_[id] = {serial_++, id, false, true, {}, notFound};
    const WindowId active = Shown(focus_) ? focus_ : 0;
    route_.Open(id, active, now_);
    // What the window system has read so far goes through the hook now,
    // before the box is shown: the keys are held.
    while (!events_.empty() && events_.top().keyArrival && events_.top().at <= now_) Step();
    windows_[id].visible = true;
    shown_.push_back(id);
    route_.Showing(*this);
    FocusLater(id, conditions_.focusDelay);
  }

  // The box hides at once (one that hands the keyboard back tells the
  // route first); its loop ends a turn later, and the command goes on from
  // there: the route is told, and a not-found box may follow.
  void CloseBox(WindowId id, bool notFound) {
    const int given = keyboardGiven_;
    if (conditions_.handsBack && !notFound) route_.Closing(id, *this);
    windows_[id].visible = false;
    shown_.erase(std::remove(shown_.begin(), shown_.end(), id), shown_.end());
    // The window manager's own word, where the box gave none.
    const WindowId under = shown_.empty() ? kMain : shown_.back();
    if (keyboardGiven_ == given) FocusLater(under, conditions_.focusDelay);
    ++pending_;
    Post([this, id, notFound] {
      --pending_;
      route_.Close(id, *this);
      if (notFound) OpenBox(true);
    });
  }

  // The keyboard to `to`, `delay` ms later, where it is still shown.
  void FocusLater(WindowId to, int delay) {
    ++pending_;
    Schedule(now_ + Millis(delay), [this, to] {
      --pending_;
      if (!Shown(to)) return;
      focus_ = to;
      route_.FocusChanged(now_, *this);
    });
  }

  Conditions conditions_;
  Route route_;
  std::map<WindowId, Window> windows_;
  std::vector<WindowId> shown_;  // the boxes shown, the latest last
  WindowId focus_;
  WindowId nextId_ = 2;
  int serial_ = 1;
  Millis now_{0};
  std::uint64_t order_ = 0;
  std::priority_queue<Event, std::vector<Event>, std::greater<>> events_;
  int inQueue_ = 0;
  int pending_ = 0;
  int keyboardGiven_ = 0;
  std::vector<char> rawHeld_;
  Taken taken_;
};

// The route alone, against windows that answer as set and a record of what
// it asked for.
class Recorder : public Route::Io {
 public:
  std::map<WindowId, bool> shown;  // the windows there, and whether shown
  WindowId keyboard = 0;
  WindowId fallback = 1;
  std::size_t rawHeld = 0;
  std::vector<std::tuple<WindowId, char, bool>> handed;
  std::vector<WindowId> rawSentTo;
  std::vector<Route::Call> queued;
  std::vector<Route::Deadline> armed;

  bool Exists(WindowId window) const override { return shown.count(window) != 0; }
  bool Shown(WindowId window) const override { return Exists(window) && shown.at(window); }
  bool HasKeyboard(WindowId window) const override { return Shown(window) && keyboard == window; }
  WindowId Fallback() override { return fallback; }
  void Hand(WindowId window, const char& key, bool shortcutsFirst) override {
    handed.emplace_back(window, key, shortcutsFirst);
  }
  std::size_t SendRawKeys(WindowId window) override {
    rawSentTo.push_back(window);
    return std::exchange(rawHeld, 0);
  }
  void GiveKeyboard(WindowId window) override { keyboard = window; }
  void Queue(Route::Call call) override { queued.push_back(call); }
  void Arm(Route::Deadline deadline, Millis) override { armed.push_back(deadline); }
  void ForgetWindows() override {}

  // Runs what the route queued, in order, until none is left.
  void RunQueued(Route& route, Millis now) {
    while (!queued.empty()) {
      const Route::Call call = queued.front();
      queued.erase(queued.begin());
      route.Run(call, now, *this);
    }
  }
};

Route::Event KeyFor(WindowId window) {
  Route::Event event;
  event.kind = Route::Event::Kind::kKey;
  event.press = true;
  event.window = window;
  return event;
}

std::string Describe(const Case& c) {
  std::string text = c.conditions.x11 ? "x11" : "no raw keys";
  text += c.conditions.handsBack ? ", hands back" : "";
  text += ", focus after " + std::to_string(c.conditions.focusDelay) + " ms, keys " +
          std::to_string(c.conditions.keyGap) + " ms apart: ";
  return text + std::string(c.keys.begin(), c.keys.end());
}

std::string Show(const Taken& taken) {
  std::string text;
  for (const auto& [window, key] : taken) text += std::to_string(window) + key + ' ';
  return text;
}

// A burst of the program's commands and keys, as the GUI model draws them.
Case RandomCase(std::mt19937& random) {
  const auto pick = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  Case c;
  const int tokens = 2 + pick(7);
  for (int t = 0; t < tokens; ++t) {
    const auto type = [&c](const std::string& text) {
      c.keys.insert(c.keys.end(), text.begin(), text.end());
    };
    switch (pick(9)) {
      case 0: type(pick(2) ? "Foleg" : "Fid"), type("E"); break;  // found
      case 1: type("FzzEE"); break;                               // not found, the box answered
      case 2: type("FxX"); break;                                 // cancelled
      case 3: type("FzzEX"); break;                               // the box closed by Esc
      case 4: type("FaDX"); break;                                // Ctrl+Del in the dialog
      case 5: type(pick(2) ? "ab" : "y"); break;
      case 6: type("E"); break;
      case 7: type("X"); break;
      default: type("D"); break;
    }
  }
  c.conditions.x11 = pick(2) == 0;
  c.conditions.handsBack = pick(2) == 0;
  // 1500: a window manager slower than the route's waits.
  c.conditions.focusDelay = std::vector<int>{0, 1, 5, 40, 300, 900, 1500}[pick(7)];
  c.conditions.keyGap = std::vector<int>{0, 0, 1, 8, 30}[pick(5)];
  c.conditions.sentAgainLatency = 1 + pick(20);
  return c;
}

Verdict VerdictOf(const Case& c) {
  const auto [paced, pacedDone] = World(c.conditions).Run(c.keys, true);
  const auto [burst, burstDone] = World(c.conditions).Run(c.keys, false);
  if (!pacedDone) return {"the keys one by one never settled: " + Show(paced), {}};
  if (!burstDone) return {"the burst never settled: " + Show(burst), {}};
  if (paced.size() != c.keys.size()) return {"one by one, keys were lost: " + Show(paced), {}};
  if (paced != burst) return {"one by one: " + Show(paced) + "\nin a burst: " + Show(burst), {}};
  return {};
}

}  // namespace

// Cases kept: the keys of a search, typed ahead, reach the dialog, the box
// and the window in turn, with and without the raw keys; a shortcut key
// typed into the dialog is the dialog's.
TEST(KeyRoute, KeysTypedAheadOfABoxGoWhereTheyWereTypedFor) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FoED", "0F 1o 1E 0D "},
      {"FzzEEa", "0F 1z 1z 1E 2E -1a "},
      {"FoDFE", "0F 1o 1D 1F 1E "},
  };
  for (const bool x11 : {false, true}) {
    for (const auto& [keys, taken] : cases) {
      SCOPED_TRACE(std::string(x11 ? "x11: " : "no raw keys: ") + keys);
      const Case c{{keys.begin(), keys.end()}, {x11, false, 300, 0, 5}};
      const auto [burst, done] = World(c.conditions).Run(c.keys, false);
      EXPECT_TRUE(done);
      EXPECT_EQ(Show(burst), taken);
    }
  }
}

// A box that never gets the keyboard takes the held keys after the wait,
// as the box's own (no shortcut of the window under it); the keys left
// once it closes go to that window, its shortcuts first.
TEST(KeyRoute, HeldKeysGoToTheBoxAfterTheWaitAndThenToTheWindowUnder) {
  Route route;
  Recorder io;
  io.shown = {{1, true}, {2, true}};
  route.Open(2, 1, Millis(0));
  route.Showing(io);
  EXPECT_EQ(io.armed, std::vector{Route::Deadline::kKeyboard});
  EXPECT_EQ(route.OnEvent(KeyFor(1), 'a', io), Route::Verdict::kTaken);
  io.RunQueued(route, Route::kWaitForKeyboard - Millis(1));
  route.Expired(Route::Deadline::kKeyboard, Route::kWaitForKeyboard - Millis(1), io);
  io.RunQueued(route, Route::kWaitForKeyboard - Millis(1));
  EXPECT_TRUE(io.handed.empty());
  EXPECT_TRUE(route.Holds());
  route.Expired(Route::Deadline::kKeyboard, Route::kWaitForKeyboard, io);
  io.RunQueued(route, Route::kWaitForKeyboard);
  EXPECT_EQ(io.handed, (std::vector<std::tuple<WindowId, char, bool>>{{2, 'a', false}}));

  EXPECT_EQ(route.OnEvent(KeyFor(2), 'b', io), Route::Verdict::kPass);  // the box's, as ever
  route.Open(3, 2, Millis(2000));
  EXPECT_EQ(route.OnEvent(KeyFor(2), 'c', io), Route::Verdict::kTaken);
  io.shown[3] = false;
  route.Close(3, io);
  route.Close(2, io);
  io.shown[2] = false;
  io.RunQueued(route, Millis(2001));
  EXPECT_EQ(io.handed.back(), std::make_tuple(WindowId{1}, 'c', true));
  EXPECT_TRUE(route.Settled());
}

// On X11 a raw key is held while keys are, and passes otherwise; raw keys
// sent again hold the later ones behind them until they are back, or until
// they are overdue.
TEST(KeyRoute, RawKeysWaitForThoseSentAgainUntilTheyAreOverdue) {
  Route route;
  Recorder io;
  io.shown = {{1, true}, {2, true}};
  EXPECT_FALSE(route.OnRawKey(false, Millis(0), io));
  route.Open(2, 1, Millis(0));
  route.Showing(io);
  EXPECT_TRUE(route.OnRawKey(false, Millis(0), io));
  io.rawHeld = 1;
  io.keyboard = 2;
  route.FocusChanged(Millis(10), io);
  io.RunQueued(route, Millis(10));
  EXPECT_EQ(io.rawSentTo, std::vector<WindowId>{2});
  EXPECT_FALSE(route.Settled());  // one on its way back

  EXPECT_TRUE(route.OnRawKey(false, Millis(20), io));  // behind the one on its way
  io.rawHeld = 1;
  const Millis overdue = Millis(10) + Route::kWaitForKeysBack;
  EXPECT_EQ(route.RawKeysStep(true, overdue - Millis(1)), Route::RawStep::kLater);
  EXPECT_EQ(route.RawKeysStep(true, overdue), Route::RawStep::kSend);
  route.Expired(Route::Deadline::kRawKeysRetry, overdue, io);
  io.RunQueued(route, overdue);
  EXPECT_EQ(io.rawSentTo, (std::vector<WindowId>{2, 2}));

  // Both come back: nothing is held, and the next raw key passes.
  EXPECT_FALSE(route.OnRawKey(true, overdue, io));
  route.Close(2, io);
  io.shown[2] = false;
  io.RunQueued(route, overdue);
  EXPECT_FALSE(route.OnRawKey(false, overdue, io));
}

// A click outside the box opening is dropped, one inside it goes on.
TEST(KeyRoute, AClickOutsideTheBoxOpeningIsDropped) {
  Route route;
  Recorder io;
  io.shown = {{1, true}, {2, true}};
  Route::Event click;
  click.kind = Route::Event::Kind::kClick;
  click.window = 1;
  EXPECT_EQ(route.OnEvent(click, 0, io), Route::Verdict::kPass);
  route.Open(2, 1, Millis(0));
  EXPECT_EQ(route.OnEvent(click, 0, io), Route::Verdict::kTaken);
  click.window = 0;
  EXPECT_EQ(route.OnEvent(click, 0, io), Route::Verdict::kTaken);
  click.window = 2;
  EXPECT_EQ(route.OnEvent(click, 0, io), Route::Verdict::kPass);
  // The windows gone and none in their place: no click is the box's.
  io.shown.clear();
  io.fallback = 0;
  click.window = 0;
  EXPECT_EQ(route.OnEvent(click, 0, io), Route::Verdict::kTaken);
}

// A key for the main window from the window system, while no box is
// shown and the window manager has not made the window active again, is
// offered the window's shortcuts (the toolkit's act only in the active
// window); any other goes on as ever.
TEST(KeyRoute, AKeyForTheMainWindowNotYetActiveIsOfferedItsShortcuts) {
  struct Row {
    const char* what;
    bool toPlatformWindow, windowFocused, mainWindow, modalShown, press;
    Route::Verdict verdict;
  };
  const Row rows[] = {
      {"not yet active", true, false, true, false, true, Route::Verdict::kRunShortcut},
      {"active", true, true, true, false, true, Route::Verdict::kPass},
      {"a box shown", true, false, true, true, true, Route::Verdict::kPass},
      {"a box's window", true, false, false, false, true, Route::Verdict::kPass},
      {"to a widget", false, false, true, false, true, Route::Verdict::kPass},
      {"a release", true, false, true, false, false, Route::Verdict::kPass},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Route route;
    Recorder io;
    io.shown = {{1, true}};
    Route::Event event = KeyFor(1);
    event.toPlatformWindow = row.toPlatformWindow;
    event.windowFocused = row.windowFocused;
    event.mainWindow = row.mainWindow;
    event.modalShown = row.modalShown;
    event.press = row.press;
    EXPECT_EQ(route.OnEvent(event, 'D', io), row.verdict);
  }
}

// Keys held with no window left to take them are dropped: later keys are
// not held behind them.
TEST(KeyRoute, KeysWithNoWindowToTakeThemAreDropped) {
  Route route;
  Recorder io;
  io.shown = {{1, true}, {2, true}};
  route.Open(2, 1, Millis(0));
  EXPECT_EQ(route.OnEvent(KeyFor(2), 'a', io), Route::Verdict::kTaken);
  io.shown.clear();
  io.fallback = 0;
  route.Close(2, io);
  io.RunQueued(route, Millis(1));
  EXPECT_TRUE(io.handed.empty());
  EXPECT_TRUE(route.Settled());
}

// A box about to hide that has the keyboard gives it to what comes next:
// the box before it, else the window the first one opened over.
TEST(KeyRoute, ABoxClosingHandsTheKeyboardToWhatComesNext) {
  Route route;
  Recorder io;
  io.shown = {{1, true}, {2, true}, {3, true}};
  route.Open(2, 1, Millis(0));
  route.Open(3, 2, Millis(0));
  io.keyboard = 2;
  route.Closing(3, io);  // not its to give
  EXPECT_EQ(io.keyboard, 2U);
  io.keyboard = 3;
  route.Closing(3, io);
  EXPECT_EQ(io.keyboard, 2U);
  io.shown[3] = false;
  route.Close(3, io);
  route.Closing(2, io);
  EXPECT_EQ(io.keyboard, 1U);
}

// Raw keys held go only behind every key held above them: not while a box
// is opening, nor while keys are left to hand on.
TEST(KeyRoute, RawKeysWaitBehindTheKeysHeldAboveThem) {
  Route route;
  Recorder io;
  io.shown = {{1, true}, {2, true}};
  io.keyboard = 2;
  route.Open(2, 1, Millis(0));
  EXPECT_TRUE(route.OnRawKey(false, Millis(0), io));
  const Millis late = 10 * Route::kWaitForKeyboard;
  EXPECT_EQ(route.RawKeysStep(true, late), Route::RawStep::kNone) << "a box opening";
  EXPECT_EQ(route.OnEvent(KeyFor(1), 'a', io), Route::Verdict::kTaken);
  io.shown[2] = false;
  route.Close(2, io);
  EXPECT_FALSE(route.Holds());
  EXPECT_EQ(route.RawKeysStep(true, late), Route::RawStep::kNone) << "a key left to hand on";
}

// Raw keys held wait for their window to have the keyboard, or for
// kWaitForKeyboard from the first of them; the window's getting it sends
// them at once.
TEST(KeyRoute, HeldRawKeysGoOnceTheirWindowHasTheKeyboardOrAfterTheWait) {
  Route route;
  Recorder io;
  io.shown = {{1, true}, {2, true}};
  route.Open(2, 1, Millis(0));
  route.Showing(io);
  EXPECT_TRUE(route.OnRawKey(false, Millis(500), io));
  io.rawHeld = 1;
  route.Expired(Route::Deadline::kKeyboard, Route::kWaitForKeyboard, io);
  io.RunQueued(route, Route::kWaitForKeyboard);
  EXPECT_TRUE(io.rawSentTo.empty());  // the box has no keyboard, and they are not overdue
  EXPECT_EQ(io.armed.back(), Route::Deadline::kRawKeysRetry);
  EXPECT_EQ(route.RawKeysStep(false, Millis(500) + Route::kWaitForKeyboard - Millis(1)),
            Route::RawStep::kLater);
  EXPECT_EQ(route.RawKeysStep(false, Millis(500) + Route::kWaitForKeyboard), Route::RawStep::kSend);
  io.keyboard = 2;
  route.FocusChanged(Millis(1100), io);
  io.RunQueued(route, Millis(1100));
  EXPECT_EQ(io.rawSentTo, std::vector<WindowId>{2});
}

TEST(KeyRoute, ABurstActsAsTheSameKeysOneByOne) {
  DifferentialRun run;
  run.sequences = LongTests() ? 200'000 : 20'000;
  const DifferentialReport report =
      RunDifferential(run, &Case::keys, RandomCase, VerdictOf, Describe);
  EXPECT_EQ(report.failure, "");
  std::printf("%d bursts, %zu keys\n", run.sequences, report.steps);
}
