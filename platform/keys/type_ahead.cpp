// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Keys typed ahead of a box or a dialog.
#include "platform/keys/type_ahead.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {
TypeAhead* instance = nullptr;

bool IsClick(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick;
}
}  // namespace

// Below the toolkit, on X11. A key that arrives once a modal box is shown
// but before the window manager has given it the keyboard is meant, by the
// window system, for the window the box blocks, and the toolkit drops it
// before any hook of the program sees it. So while keys are held the raw
// key events are held here, and once the box has the keyboard they are
// sent again to its window, where the platform reads them as ever. Sent
// again, they come back through the window system; a key typed meanwhile
// (a typist's keys may reach the window system over a while) would come
// before them, so it is held until they are back, and then sent behind them.
class TypeAhead::RawKeys : public QAbstractNativeEventFilter {
 public:
  explicit RawKeys(TypeAhead& owner) : owner_(owner) {}

  // Once one is held, every later key is held too until they are sent.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int kind = event->response_type & 0x7F;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const bool sentAgain = (event->response_type & 0x80) != 0;
    if (sentAgain && onTheirWay_ > 0) {
      if (--onTheirWay_ == 0) owner_.DeliverSoon();  // the keys held behind them may go
      return false;
    }
    if (!owner_.KeysWaiting() && held_.empty() && onTheirWay_ == 0) return false;
    if (held_.empty()) since_.start();
    held_.push_back(*reinterpret_cast<const xcb_key_press_event_t*>(event));
    return true;
  }

  // No key is held here, nor on its way back.
  bool Empty() const { return held_.empty() && onTheirWay_ == 0; }
  bool Holds() const { return !held_.empty(); }
  // Whether the held keys have waited as long as a box waits for the
  // keyboard.
  bool Overdue() const { return since_.elapsed() >= kWaitForKeyboardMs; }
  // Whether the keys sent before are back (or have been on their way as
  // long as a box waits for the keyboard: they are not coming).
  bool MaySend() const { return onTheirWay_ == 0 || sent_.elapsed() >= kWaitForKeyboardMs; }

  // Sends the held keys, in order, to `window`.
  void SendTo(const QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window->windowHandle() == nullptr) {
      held_.clear();
      return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    for (xcb_key_press_event_t key : held_) {
      key.response_type &= 0x7F;
      key.event = id;
      key.child = XCB_WINDOW_NONE;
      xcb_send_event(connection, 0, id, XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&key));
    }
    xcb_flush(connection);
    onTheirWay_ = static_cast<int>(held_.size());
    sent_.start();
    held_.clear();
  }

 private:
  TypeAhead& owner_;
  std::vector<xcb_key_press_event_t> held_;
  int onTheirWay_ = 0;  // keys sent again, not back yet
  QElapsedTimer since_;
  QElapsedTimer sent_;
};

TypeAhead::TypeAhead(std::function<bool(const QKeyEvent&)> runShortcut)
    : runShortcut_(std::move(runShortcut)) {
  instance = this;
  if (QGuiApplication::platformName() == u"xcb") {
    rawKeys_ = std::make_unique<RawKeys>(*this);
    qApp->installNativeEventFilter(rawKeys_.get());
  }
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
    StopHoldingWhenReady();
    if (rawKeys_ && !rawKeys_->Empty()) DeliverSoon();
  });
}

TypeAhead::~TypeAhead() {
  if (rawKeys_) qApp->removeNativeEventFilter(rawKeys_.get());
  if (instance == this) instance = nullptr;
}

TypeAhead* TypeAhead::Instance() { return instance; }

void TypeAhead::Open(QWidget* box) {
  // The window the keys go back to: the one the first box opened over,
  // kept while keys typed for it wait.
  if (boxes_.empty() && returnTo_.isNull()) returnTo_ = QApplication::activeWindow();
  boxes_.emplace_back(box);
  state_ = State::kHolding;
  heldFor_.start();
  // What the window system has read so far, while the window it was meant
  // for still takes it: the keys are held here, the clicks dropped.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  // Once the box is shown (from its own loop) it may have the keyboard at
  // once; else the window manager's word, or the deadline, ends the wait.
  QMetaObject::invokeMethod(this, &TypeAhead::StopHoldingWhenReady, Qt::QueuedConnection);
  QTimer::singleShot(kWaitForKeyboardMs, this, &TypeAhead::StopHoldingWhenReady);
}

void TypeAhead::Closed(QWidget* box) {
  boxes_.erase(
      std::remove_if(boxes_.begin(), boxes_.end(),
                     [box](const QPointer<QWidget>& open) { return open.isNull() || open == box; }),
      boxes_.end());
  state_ = boxes_.empty() ? State::kHandingBack : State::kDelivering;
  DeliverSoon();
}

void TypeAhead::Closing(QWidget* box) {
  if (!rawKeys_ || !box->isActiveWindow()) return;
  QWidget* next = nullptr;  // the box before it, or the window the first one opened over
  for (const QPointer<QWidget>& open : boxes_) {
    if (open == box) break;
    if (open && open->isVisible()) next = open;
  }
  if (next == nullptr) next = returnTo_;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (next == nullptr || next == box || !next->isVisible() || next->windowHandle() == nullptr ||
      x11 == nullptr) {
    return;
  }
  xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                      static_cast<xcb_window_t>(next->winId()), XCB_CURRENT_TIME);
  xcb_flush(x11->connection());
}

QWidget* TypeAhead::Target() const {
  for (auto box = boxes_.rbegin(); box != boxes_.rend(); ++box) {
    if (*box) return *box;
  }
  if (returnTo_) return returnTo_;
  if (QWidget* active = QApplication::activeWindow()) return active;
  // Between windows (a box has just closed, none is active yet): the
  // program's main window.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->windowType() == Qt::Window) return window;
  }
  return nullptr;
}

bool TypeAhead::InTarget(QObject* receiver) const {
  const QWidget* target = Target();
  if (target == nullptr) return false;
  if (receiver->isWidgetType()) return static_cast<QWidget*>(receiver)->window() == target;
  if (receiver->isWindowType()) return receiver == target->windowHandle();
  return false;
}

void TypeAhead::Hold(const QKeyEvent& key) {
  keys_.push_back({key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                   key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(),
                   static_cast<quint16>(key.count())});
}

bool TypeAhead::KeysWaiting() const { return Holding() || !keys_.empty(); }

bool TypeAhead::Settled() const {
  return !KeysWaiting() && !deliverQueued_ && (!rawKeys_ || rawKeys_->Empty());
}

bool TypeAhead::Filter(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
  if (event == sending_) return false;
  if (!KeysWaiting()) {
    // A key that the window system still sends to a box just closed (the
    // window manager has not yet given the keyboard back) goes on to the
    // window the box was over.
    if (key && receiver->isWindowType() && !static_cast<QWindow*>(receiver)->isVisible()) {
      if (state_ == State::kIdle) state_ = State::kHandingBack;
      Hold(*static_cast<const QKeyEvent*>(event));
      DeliverSoon();
      return true;
    }
    // A key for a window that the window manager has not made active again
    // yet (keys held across a box, sent back to the window it was over):
    // the toolkit's shortcuts act only in the active window, so a menu
    // shortcut among them is run here, as in an active one.
    return type == QEvent::KeyPress && receiver->isWindowType() &&
           receiver != QGuiApplication::focusWindow() &&
           static_cast<QWindow*>(receiver)->type() == Qt::Window &&
           QApplication::activeModalWidget() == nullptr && runShortcut_ &&
           runShortcut_(*static_cast<const QKeyEvent*>(event));
  }
  if (type == QEvent::ShortcutOverride) {
    event->accept();  // no shortcut acts on a key that is held
    return true;
  }
  if (key) {
    Hold(*static_cast<const QKeyEvent*>(event));
    if (!Holding()) DeliverSoon();  // behind the keys held before it
    return true;
  }
  return Holding() && IsClick(type) && !InTarget(receiver);
}

void TypeAhead::StopHoldingWhenReady() {
  if (!Holding()) return;
  const QWidget* target = Target();
  const bool ready = target == nullptr || (target->isVisible() && target->isActiveWindow()) ||
                     heldFor_.elapsed() >= kWaitForKeyboardMs;
  if (!ready) return;
  state_ = boxes_.empty() ? State::kHandingBack : State::kDelivering;
  DeliverSoon();
}

void TypeAhead::DeliverSoon() {
  if (deliverQueued_) return;
  deliverQueued_ = true;
  QMetaObject::invokeMethod(this, &TypeAhead::Deliver, Qt::QueuedConnection);
}

void TypeAhead::Deliver() {
  deliverQueued_ = false;
  if (Holding()) return;
  QWidget* const target = Target();
  if (target == nullptr) {
    keys_.clear();  // no window is there to take them
    return;
  }
  // One key at a time, each handled whole before the next: a key that
  // closes the box, or opens another, leaves the rest to what comes next.
  while (!keys_.empty() && !Holding() && target->isVisible() && Target() == target) {
    const HeldKey held = keys_.front();
    keys_.pop_front();
    Send(target, held);
  }
  // The raw keys came after every key held above. They go to the window
  // that has the keyboard, where the toolkit's own shortcuts match them: to
  // the box or window they are for once it is active (or once they are
  // overdue).
  if (keys_.empty() && !Holding() && rawKeys_ && rawKeys_->Holds()) {
    QWidget* const next = Target();
    if (next != nullptr && (next->isActiveWindow() || rawKeys_->Overdue()) && rawKeys_->MaySend()) {
      rawKeys_->SendTo(next);
    } else {
      QTimer::singleShot(kWaitForKeyboardMs, this, &TypeAhead::DeliverSoon);
    }
  }
  if (keys_.empty() && boxes_.empty()) {
    returnTo_ = nullptr;
    if (state_ == State::kHandingBack && (!rawKeys_ || rawKeys_->Empty())) state_ = State::kIdle;
  }
}

void TypeAhead::Send(QWidget* target, const HeldKey& held) {
  QKeyEvent key(held.type, held.key, held.modifiers, held.scanCode, held.virtualKey,
                held.nativeModifiers, held.text, held.autoRepeat, held.count);
  const bool isBox = std::find(boxes_.begin(), boxes_.end(), target) != boxes_.end();
  if (!isBox && held.type == QEvent::KeyPress && runShortcut_ && runShortcut_(key)) return;
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || focus->window() != target) focus = target->focusWidget();
  const QKeyEvent* const outer = sending_;
  sending_ = &key;
  QCoreApplication::sendEvent(focus != nullptr ? focus : target, &key);
  sending_ = outer;
}
