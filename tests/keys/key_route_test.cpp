// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The keys' route against a model of the program and its window system,
// with a clock of its own and no display: a seeded random burst of keys,
// all in the window system's queue at once (or a fast typist's, a few
// milliseconds apart), must reach the same windows in the same order as
// the same keys typed one by one, each once everything has settled.
//
// The model: a main window whose F7 opens the search dialog; the dialog
// takes letters, Enter (a text "zz" is not found: a box says so, and Enter
// or Esc closes it) and Esc. The window system sends a key to the window
// that has the keyboard; the window manager gives the keyboard to a box
// shown, and back to the window under a box closed, each a while later
// (or at once where the box hands it back itself); the toolkit drops a key
// for a window a box blocks. On X11 the raw keys pass the route first, and
// those it holds are sent again to their window, back through the queue.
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

// What the windows took, in order: the window (0 the main window, then the
// boxes in the order they opened) and the key.
using Taken = std::vector<std::pair<int, char>>;

class World {
 public:
  explicit World(const Conditions& conditions) : conditions_(conditions) {
    windows_[kMain] = {0, kMain, true, false, {}};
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

  // Nothing on its way: no key in the queue, no delivery or focus change
  // to come, nothing held.
  bool Quiet() const {
    return inQueue_ == 0 && pending_ == 0 && !deliverQueued_ && route_.Settled();
  }

  // The window system reads a key: the raw route first, on X11; then the
  // toolkit sends it to its window, through the application's hook.
  void Read(char key, WindowId to, bool sentAgain) {
    if (conditions_.x11) {
      switch (route_.OnRawKey(sentAgain, now_)) {
        case Route::RawRoute::kHold: rawHeld_.push_back(key); return;
        case Route::RawRoute::kAllBack: DeliverSoon(); break;
        case Route::RawRoute::kPass: break;
      }
    }
    const WindowId window = to != 0 ? to : focus_;
    if (!route_.KeysWaiting() && !windows_[window].visible) {
      route_.OnKey(key, true);  // for a box just closed
      DeliverSoon();
      return;
    }
    if (route_.KeysWaiting()) {
      if (route_.OnKey(key, false) == Route::Route::kDeliver) DeliverSoon();
      return;
    }
    // The toolkit drops a key for a window that a box blocks.
    if (Blocked(window)) return;
    Take(window, key);
  }

  bool Blocked(WindowId window) const { return !shown_.empty() && shown_.back() != window; }

  void DeliverSoon() {
    if (deliverQueued_) return;
    deliverQueued_ = true;
    Post([this] { Deliver(); });
  }

  WindowId Target() {
    for (WindowId id = route_.Target(); id != 0; id = route_.Target()) {
      if (windows_.count(id) != 0) return id;
      route_.Forget(id);
    }
    return windows_[focus_].visible ? focus_ : kMain;
  }

  void Deliver() {
    deliverQueued_ = false;
    if (route_.Holds()) return;
    const WindowId target = Target();
    while (windows_[target].visible && Target() == target) {
      const auto key = route_.Next();
      if (!key) break;
      Take(target, *key);
    }
    if (conditions_.x11) {
      const WindowId next = Target();
      switch (route_.RawKeysStep(focus_ == next, now_)) {
        case Route::RawStep::kNone: break;
        case Route::RawStep::kSend:
          for (const char key : rawHeld_) {
            Arrive(now_ + Millis(conditions_.sentAgainLatency), key, next, true);
          }
          route_.RawSent(rawHeld_.size(), now_);
          rawHeld_.clear();
          break;
        case Route::RawStep::kLater:
          Schedule(now_ + Route::kRawKeysRetry, [this] { DeliverSoon(); });
          break;
      }
    }
    route_.Delivered();
  }

  // A window handles a key.
  void Take(WindowId id, char key) {
    Window& window = windows_[id];
    taken_.emplace_back(window.serial, key);
    if (!window.box) {
      if (key == kF7) OpenBox(false);
      return;
    }
    if (window.notFoundBox) {
      if (key == kEnter || key == kEsc) CloseBox(id, false);
    } else if (key == kEnter || key == kEsc) {
      const bool notFound = key == kEnter && window.text == "zz";
      CloseBox(id, notFound);
    } else if (key != kF7) {
      window.text += key;
    }
  }

  void OpenBox(bool notFound) {
    const WindowId id = nextId_++;
    windows_[id] = {serial_++, id, false, true, {}, notFound};
    const WindowId active = windows_[focus_].visible ? focus_ : 0;
    route_.Open(id, active, now_);
    // What the window system has read so far goes through the hook now,
    // before the box is shown: the keys are held.
    while (!events_.empty() && events_.top().keyArrival && events_.top().at <= now_) Step();
    windows_[id].visible = true;
    shown_.push_back(id);
    Post([this] { Ready(); });
    Schedule(now_ + Route::kWaitForKeyboard, [this] { Ready(); });
    GiveKeyboard(id, conditions_.focusDelay);
  }

  // The box hides at once; its loop ends a turn later, and the command goes
  // on from there: the route is told, and a not-found box may follow.
  void CloseBox(WindowId id, bool notFound) {
    windows_[id].visible = false;
    shown_.erase(std::remove(shown_.begin(), shown_.end(), id), shown_.end());
    const WindowId under = shown_.empty() ? kMain : shown_.back();
    GiveKeyboard(under, conditions_.handsBack && !notFound ? 0 : conditions_.focusDelay);
    ++pending_;
    Post([this, id, notFound] {
      --pending_;
      route_.Close(id);
      DeliverSoon();
      if (notFound) OpenBox(true);
    });
  }

  void GiveKeyboard(WindowId to, int delay) {
    ++pending_;
    Schedule(now_ + Millis(delay), [this, to] {
      --pending_;
      if (!windows_[to].visible) return;
      focus_ = to;
      Ready();
      if (!route_.RawEmpty()) DeliverSoon();
    });
  }

  void Ready() {
    if (!route_.Holds()) return;
    const WindowId target = Target();
    if (route_.Ready(windows_[target].visible && focus_ == target, now_)) DeliverSoon();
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
  bool deliverQueued_ = false;
  std::vector<char> rawHeld_;
  Taken taken_;
};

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
    switch (pick(8)) {
      case 0: type(pick(2) ? "Foleg" : "Fid"), type("E"); break;  // found
      case 1: type("FzzEE"); break;                               // not found, the box answered
      case 2: type("FxX"); break;                                 // cancelled
      case 3: type("FzzEX"); break;                               // the box closed by Esc
      case 4: type(pick(2) ? "ab" : "y"); break;
      case 5: type("E"); break;
      case 6: type("X"); break;
      default: type("D"); break;
    }
  }
  c.conditions.x11 = pick(2) == 0;
  c.conditions.handsBack = pick(2) == 0;
  c.conditions.focusDelay = std::vector<int>{0, 1, 5, 40, 300, 900}[pick(6)];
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
// and the window in turn, with and without the raw keys.
TEST(KeyRoute, KeysTypedAheadOfABoxGoWhereTheyWereTypedFor) {
  for (const bool x11 : {false, true}) {
    SCOPED_TRACE(x11 ? "x11" : "no raw keys");
    Case c{{'F', 'o', 'E', 'D'}, {x11, false, 300, 0, 5}};
    const auto [burst, done] = World(c.conditions).Run(c.keys, false);
    EXPECT_TRUE(done);
    EXPECT_EQ(Show(burst), "0F 1o 1E 0D ");
    c.keys = {'F', 'z', 'z', 'E', 'E', 'a'};
    EXPECT_EQ(Show(World(c.conditions).Run(c.keys, false).first), "0F 1z 1z 1E 2E 0a ");
  }
}

// A box that never gets the keyboard takes the held keys after the wait.
TEST(KeyRoute, ABoxThatNeverGetsTheKeyboardTakesTheKeysAfterTheWait) {
  Route route;
  route.Open(2, 1, Millis(0));
  EXPECT_EQ(route.OnKey('a', false), Route::Route::kHold);
  EXPECT_FALSE(route.Ready(false, Route::kWaitForKeyboard - Millis(1)));
  EXPECT_FALSE(route.Next());
  EXPECT_TRUE(route.Ready(false, Route::kWaitForKeyboard));
  EXPECT_EQ(route.Target(), 2U);
  EXPECT_EQ(route.Next(), 'a');
}

TEST(KeyRoute, ABurstActsAsTheSameKeysOneByOne) {
  DifferentialRun run;
  run.sequences = LongTests() ? 200'000 : 20'000;
  const DifferentialReport report =
      RunDifferential(run, &Case::keys, RandomCase, VerdictOf, Describe);
  EXPECT_EQ(report.failure, "");
  std::printf("%d bursts, %zu keys\n", run.sequences, report.steps);
}
