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
#include <chrono>
#include <optional>

namespace {
TypeAhead* instance = nullptr;

bool IsClick(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick;
}

// The route's clock: a steady one, in milliseconds.
std::chrono::milliseconds Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

int Ms(std::chrono::milliseconds time) { return static_cast<int>(time.count()); }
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
// The route decides; this holds the events and sends them.
class TypeAhead::RawKeys : public QAbstractNativeEventFilter {
 public:
  explicit RawKeys(TypeAhead& owner) : owner_(owner) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int kind = event->response_type & 0x7F;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const bool sentAgain = (event->response_type & 0x80) != 0;
    switch (owner_.route_.OnRawKey(sentAgain, Now())) {
      case Route::RawRoute::kPass: return false;
      case Route::RawRoute::kAllBack:
        owner_.DeliverSoon();  // the keys held behind them may go
        return false;
      case Route::RawRoute::kHold:
        held_.push_back(*reinterpret_cast<const xcb_key_press_event_t*>(event));
        return true;
    }
    return false;
  }

  // Sends the held keys, in order, to `window`.
  void SendTo(const QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window->windowHandle() == nullptr) {
      held_.clear();
      owner_.route_.RawSent(0, Now());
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
    owner_.route_.RawSent(held_.size(), Now());
    held_.clear();
  }

 private:
  TypeAhead& owner_;
  std::vector<xcb_key_press_event_t> held_;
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
    if (!route_.RawEmpty()) DeliverSoon();
  });
}

TypeAhead::~TypeAhead() {
  if (rawKeys_) qApp->removeNativeEventFilter(rawKeys_.get());
  if (instance == this) instance = nullptr;
}

TypeAhead* TypeAhead::Instance() { return instance; }

TypeAhead::State TypeAhead::CurrentState() const {
  const Route::State& state = route_.CurrentState();
  if (std::holds_alternative<Route::Holding>(state)) return State::kHolding;
  if (std::holds_alternative<Route::Delivering>(state)) return State::kDelivering;
  if (std::holds_alternative<Route::HandingBack>(state)) return State::kHandingBack;
  return State::kIdle;
}

TypeAhead::Route::WindowId TypeAhead::Remember(QWidget* window) {
  if (window == nullptr) return 0;
  const auto id = reinterpret_cast<Route::WindowId>(window);
  windows_[id] = window;
  return id;
}

QWidget* TypeAhead::WidgetOf(Route::WindowId id) const {
  const auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : found->second.data();
}

void TypeAhead::Open(QWidget* box) {
  route_.Open(Remember(box), Remember(QApplication::activeWindow()), Now());
  // What the window system has read so far, while the window it was meant
  // for still takes it: the keys are held here, the clicks dropped. This
  // cannot wait for the event loop: once the box is shown modal, the
  // toolkit drops keys meant for the window it blocks before any hook sees
  // them, and only the input read before the box is shown is still the
  // window's. Qt has no public call that handles the window system's input
  // alone, so posted events run here too; commands from outside the input
  // (an accessibility client's) are queued, and come after this command.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  // Once the box is shown (from its own loop) it may have the keyboard at
  // once; else the window manager's word, or the deadline, ends the wait.
  QMetaObject::invokeMethod(this, &TypeAhead::StopHoldingWhenReady, Qt::QueuedConnection);
  QTimer::singleShot(Ms(Route::kWaitForKeyboard), this, &TypeAhead::StopHoldingWhenReady);
}

void TypeAhead::Closed(QWidget* box) {
  route_.Close(reinterpret_cast<Route::WindowId>(box));
  DeliverSoon();
}

void TypeAhead::Closing(QWidget* box) {
  if (!rawKeys_ || !box->isActiveWindow()) return;
  QWidget* next = nullptr;  // the box before it, or the window the first one opened over
  for (const Route::WindowId open : route_.Boxes()) {
    QWidget* widget = WidgetOf(open);
    if (widget == box) break;
    if (widget != nullptr && widget->isVisible()) next = widget;
  }
  if (next == nullptr) next = WidgetOf(route_.ReturnTo());
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (next == nullptr || next == box || !next->isVisible() || next->windowHandle() == nullptr ||
      x11 == nullptr) {
    return;
  }
  xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                      static_cast<xcb_window_t>(next->winId()), XCB_CURRENT_TIME);
  xcb_flush(x11->connection());
}

QWidget* TypeAhead::Target() {
  for (Route::WindowId id = route_.Target(); id != 0; id = route_.Target()) {
    if (QWidget* window = WidgetOf(id)) return window;
    route_.Forget(id);  // gone
  }
  if (QWidget* active = QApplication::activeWindow()) return active;
  // Between windows (a box has just closed, none is active yet): the
  // program's main window.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->windowType() == Qt::Window) return window;
  }
  return nullptr;
}

bool TypeAhead::InTarget(QObject* receiver) {
  const QWidget* target = Target();
  if (target == nullptr) return false;
  if (receiver->isWidgetType()) return static_cast<QWidget*>(receiver)->window() == target;
  if (receiver->isWindowType()) return receiver == target->windowHandle();
  return false;
}

TypeAhead::HeldKey TypeAhead::HeldOf(const QKeyEvent& key) {
  return {key.type(),
          key.key(),
          key.modifiers(),
          key.nativeScanCode(),
          key.nativeVirtualKey(),
          key.nativeModifiers(),
          key.text(),
          key.isAutoRepeat(),
          static_cast<quint16>(key.count())};
}

bool TypeAhead::Filter(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
  if (event == sending_) return false;
  if (!route_.KeysWaiting()) {
    // A key that the window system still sends to a box just closed (the
    // window manager has not yet given the keyboard back) goes on to the
    // window the box was over.
    if (key && receiver->isWindowType() && !static_cast<QWindow*>(receiver)->isVisible()) {
      route_.OnKey(HeldOf(*static_cast<const QKeyEvent*>(event)), true);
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
    // Behind the keys held before it.
    const Route::Route route = route_.OnKey(HeldOf(*static_cast<const QKeyEvent*>(event)), false);
    if (route == Route::Route::kDeliver) DeliverSoon();
    return true;
  }
  return route_.Holds() && IsClick(type) && !InTarget(receiver);
}

void TypeAhead::StopHoldingWhenReady() {
  if (!route_.Holds()) return;
  const QWidget* target = Target();
  const bool hasKeyboard = target == nullptr || (target->isVisible() && target->isActiveWindow());
  if (route_.Ready(hasKeyboard, Now())) DeliverSoon();
}

void TypeAhead::DeliverSoon() {
  if (deliverQueued_) return;
  deliverQueued_ = true;
  QMetaObject::invokeMethod(this, &TypeAhead::Deliver, Qt::QueuedConnection);
}

void TypeAhead::Deliver() {
  deliverQueued_ = false;
  if (route_.Holds()) return;
  QWidget* const target = Target();
  if (target == nullptr) {
    route_.DropKeys();  // no window is there to take them
    return;
  }
  // One key at a time, each handled whole before the next: a key that
  // closes the box, or opens another, leaves the rest to what comes next.
  while (target->isVisible() && Target() == target) {
    const std::optional<HeldKey> held = route_.Next();
    if (!held) break;
    Send(target, *held);
  }
  DeliverRawKeys();
  route_.Delivered();
  if (route_.Target() == 0) windows_.clear();
}

void TypeAhead::DeliverRawKeys() {
  // The raw keys came after every key held above. They go to the window
  // that has the keyboard, where the toolkit's own shortcuts match them: to
  // the box or window they are for once it is active (or once they are
  // overdue).
  if (!rawKeys_) return;
  QWidget* const next = Target();
  const bool active = next != nullptr && next->isActiveWindow();
  switch (route_.RawKeysStep(active, Now())) {
    case Route::RawStep::kNone: return;
    case Route::RawStep::kSend:
      if (next != nullptr) {
        rawKeys_->SendTo(next);
        return;
      }
      break;
    case Route::RawStep::kLater: break;
  }
  QTimer::singleShot(Ms(Route::kRawKeysRetry), this, &TypeAhead::DeliverSoon);
}

void TypeAhead::Send(QWidget* target, const HeldKey& held) {
  QKeyEvent key(held.type, held.key, held.modifiers, held.scanCode, held.virtualKey,
                held.nativeModifiers, held.text, held.autoRepeat, held.count);
  const bool isBox = route_.IsBox(reinterpret_cast<Route::WindowId>(target));
  if (!isBox && held.type == QEvent::KeyPress && runShortcut_ && runShortcut_(key)) return;
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || focus->window() != target) focus = target->focusWidget();
  const QKeyEvent* const outer = sending_;
  sending_ = &key;
  QCoreApplication::sendEvent(focus != nullptr ? focus : target, &key);
  sending_ = outer;
}
