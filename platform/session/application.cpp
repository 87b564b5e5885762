// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application object.
#include "platform/session/application.h"

#include <QAccessible>
#include <QFileInfo>
#include <QFont>
#include <QSessionManager>
#include <QWidget>

#include "platform/dialogs/error_report.h"
#include "platform/grid/grid_accessible.h"
#include "platform/keys/type_ahead.h"
#include "platform/session/close_requests.h"

TApplication* Application = nullptr;

namespace {

int& CatchCloseSignals(int& argc) {
  CloseRequests::CatchSignals();
  return argc;
}

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return true;
    default: return false;
  }
}

}  // namespace

QString TitleFromProgramName(const QString& programPath) {
  QString name = QFileInfo(programPath).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(CatchCloseSignals(argc), argv) {
  // Made in the body: its construction already passes notify(), which finds
  // it not there yet.
  closeRequests_ = new CloseRequests([this] { Terminate(); }, this);
  Application = this;
  title_ = TitleFromProgramName(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
  setApplicationName(title_);
  // The nearest installed sans-serif stands in for the Windows bitmap font
  // that the windows ask for: the Arial-metric faces first, so captions keep
  // their widths.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                              QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
  installEventFilter(this);
  typeAhead_ = std::make_unique<TypeAhead>([this](const QKeyEvent& key) {
    QAction* action = menuShortcuts_.ActionOf(key);
    if (action != nullptr) RunAsInput(action);
    return action != nullptr;
  });
  // What a screen reader is told of the grid: a table of cells.
  QAccessible::installFactory(&GridAccessible::Create);
  connect(this, &QGuiApplication::commitDataRequest, closeRequests_,
          [this](QSessionManager&) { closeRequests_->Request(); });
}

TApplication::~TApplication() {
  typeAhead_.reset();
  if (Application == this) Application = nullptr;
}

bool TApplication::Guard(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const std::exception& error) {
    ShowException(error);
  }
  return false;
}

void TApplication::ShowException(const std::exception& error) { ShowErrorReport(error, title_); }

void TApplication::SetMenuActions(const QList<QAction*>& actions) {
  menuShortcuts_.SetActions(actions);
}

void TApplication::RunAsInput(QAction* action) {
  ++inputDepth_;
  action->trigger();
  --inputDepth_;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  if (typeAhead_ && typeAhead_->Filter(receiver, event)) return true;
  const bool mainFormClose = closeRequests_ != nullptr && closeRequests_->Begin(receiver, event);
  const bool input = IsInput(event->type());
  if (input) ++inputDepth_;
  bool result = true;
  try {
    result = QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
  }
  if (input) --inputDepth_;
  if (mainFormClose) closeRequests_->End();
  return result;
}

bool TApplication::eventFilter(QObject* object, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
    return QApplication::eventFilter(object, event);
  }
  const auto& key = static_cast<const QKeyEvent&>(*event);
  QAction* action = menuShortcuts_.ByPlace(key);
  // Only over the menu's own window: a box or dialog in front of it keeps
  // the key.
  const auto* owner = action != nullptr ? qobject_cast<QWidget*>(action->parent()) : nullptr;
  const QWidget* modal = activeModalWidget();
  if (owner != nullptr && owner->window()->isActiveWindow() &&
      (modal == nullptr || modal == owner->window())) {
    // The control is to leave the key alone (the override accepted); its
    // press then runs the command, as input, and goes no further.
    event->accept();
    if (type == QEvent::KeyPress) RunAsInput(action);
    return true;
  }
  if (type == QEvent::ShortcutOverride && menuShortcuts_.Claims(key)) {
    event->ignore();  // not the control's: the shortcut map gives it to the menu
    return true;
  }
  return QApplication::eventFilter(object, event);
}

bool TApplication::ClosingByForce() const { return closeRequests_->ClosingByForce(); }

int TApplication::Run() {
  if (terminated_) return exitCode_;
  running_ = true;
  const int code = exec();
  running_ = false;
  return code;
}

void TApplication::Terminate(int exitCode) {
  terminated_ = true;
  exitCode_ = exitCode;
  // Outside the loop (a test driving the window) there is nothing to end.
  if (running_) exit(exitCode);
}

void TApplication::SetMainForm(QWidget* form) { closeRequests_->SetMainForm(form); }
