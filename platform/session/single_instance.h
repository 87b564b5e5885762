// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One window per database file. The first start on a file holds a lock and
// listens on a local socket beside it; a later start on the same file (the
// same name in the same folder, after following the links, from whichever
// folder or launcher) asks that window to come to the front and ends. The
// folder counts by its identity: renamed, it still holds the same list; a
// new folder of a deleted one's name holds another. A lock left
// by a process that crashed or was killed is taken over.
//
// Lock and socket live in the user's runtime folder ("tabrix" under
// $XDG_RUNTIME_DIR, mode 0700), so another user can neither take them nor
// block the list. Where that folder cannot be had safely, every start opens
// its window, as without the guard.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `databaseFile`: the file's name as the window opens it.
  explicit SingleInstance(const QString& databaseFile, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is to open the window: the first on the file, or
  // the guard could not work. False when a running window on the same file
  // has been asked to come to the front.
  bool Claim();

  // The window that a later start brings to the front.
  void SetWindow(QWidget* window) { window_ = window; }

  // The key that names the lock and the socket for a database file: its
  // folder's identity and its name.
  static QString KeyOf(const QString& databaseFile);
  // The key of the file's absolute path (links followed), by which a list
  // is known where its folder's identity changed: its file system mounted
  // again.
  static QString PathKeyOf(const QString& databaseFile);

 private:
  // Takes the lock beside the socket (an flock, given up only with the
  // process); false when another process holds it or it cannot be had
  // (then lockFd_ is -1).
  bool TryLock();
  void Listen(const QString& socketPath);
  void BringWindowToFront();

  QString base_;        // the folder and key, without the ending
  int lockFd_ = -1;     // the lock file, flocked while this window holds the list
  int listening_ = -1;  // the socket that later starts knock on
  QString socketPath_;
  QPointer<QWidget> window_;
};
