// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One window per database file, on an flock()ed lock file and a Unix domain socket (the
// socket on POSIX calls and a QSocketNotifier: Qt's local sockets would
// bring Qt Network and its libraries into every start).
#include "platform/session/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <string>

#include "util/file_path.h"
#include "util/private_folder.h"

namespace {

constexpr int kConnectMilliseconds = 5000;

// The user's own folder for the lock and the socket, made if need be; empty
// when it is not a folder of this user that only this user can enter.
QString PrivateFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return {};
  QString folder = runtime + QStringLiteral("/tabrix");
  if (MakePrivateFolder(QFile::encodeName(folder).toStdString(), SystemFileCalls()) != 0) return {};
  return folder;
}

// The socket's address; false when the path does not fit into one.
bool AddressOf(const QByteArray& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  return true;
}

// Asks the window listening at `path` to come to the front; false when no
// one listens there.
bool AskToFront(const QByteArray& path) {
  sockaddr_un address{};
  if (!AddressOf(path, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    constexpr char kFront[] = "front\n";
    [[maybe_unused]] const ssize_t sent = ::send(fd, kFront, sizeof kFront - 1, MSG_NOSIGNAL);
  }
  ::close(fd);
  return result == 0;
}

// `name` with the case of each letter swapped.
QString SwappedCase(const QString& name) {
  QString swapped = name;
  for (QChar& c : swapped) c = c.isUpper() ? c.toLower() : c.toUpper();
  return swapped;
}

// True when the folder of `path` finds a name in letters of either case
// (FAT, exFAT): `path` is also found with its last name's case swapped, on
// the same device, as the same kind of entry. Such a file system may give
// each spelling an inode number of its own, and attributes cached apart.
bool FoldsCase(const QFileInfo& path) {
  const QString swapped = SwappedCase(path.fileName());
  if (swapped == path.fileName()) return false;
  struct stat as {
  }, other{};
  return ::stat(QFile::encodeName(path.absoluteFilePath()).constData(), &as) == 0 &&
         ::stat(QFile::encodeName(path.absolutePath() + QLatin1Char('/') + swapped).constData(),
                &other) == 0 &&
         as.st_dev == other.st_dev && (as.st_mode & S_IFMT) == (other.st_mode & S_IFMT);
}

// The folder of `file` as a device and its path in folded case, for a
// folder whose file system folds case; empty for any other.
QByteArray FoldedIdentity(const QFileInfo& file) {
  const QFileInfo folder(file.absolutePath());
  if (!(file.exists() ? FoldsCase(file) : FoldsCase(folder))) return {};
  struct stat info {};
  if (::stat(QFile::encodeName(folder.absoluteFilePath()).constData(), &info) != 0) return {};
  return "folded:" + QByteArray::number(static_cast<quint64>(info.st_dev)) + ':' +
         QFile::encodeName(file.absoluteFilePath().toCaseFolded());
}

}  // namespace

namespace {

// The file the links from `databaseFile` lead to, also where the last one
// dangles: a save creates it there, by the same rule.
QFileInfo ResolvedFile(const QString& databaseFile) {
  const std::string name = QFile::encodeName(databaseFile).toStdString();
  std::string path;
  if (ResolveLinks(name, SystemFileCalls(), path) != 0) path = name;  // the save will report it
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path)));
}

QString KeyOfBytes(const QByteArray& bytes) {
  return QString::fromLatin1(
      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32));
}

}  // namespace

QString SingleInstance::KeyOf(const QString& databaseFile) {
  const QFileInfo file = ResolvedFile(databaseFile);
  // Where the file system folds case, a name is the list in letters of
  // either case, and an inode number may be the spelling's, not the file's.
  if (const QByteArray folded = FoldedIdentity(file); !folded.isEmpty()) return KeyOfBytes(folded);
  // The folder by its identity, not its name: a renamed folder is still the
  // list's, a new folder of the old name another list. The birth time tells
  // a new folder from a deleted one whose inode number it got.
  QByteArray identity = QFile::encodeName(file.absolutePath());
  struct statx folder {};
  if (::statx(AT_FDCWD, identity.constData(), 0, STATX_INO | STATX_BTIME, &folder) == 0) {
    identity = QByteArray::number(folder.stx_dev_major) + ':' +
               QByteArray::number(folder.stx_dev_minor) + ':' + QByteArray::number(folder.stx_ino);
    if (folder.stx_mask & STATX_BTIME) {
      identity += ':' + QByteArray::number(static_cast<qint64>(folder.stx_btime.tv_sec)) + '.' +
                  QByteArray::number(folder.stx_btime.tv_nsec);
    }
  }
  identity += '/' + QFile::encodeName(file.fileName());
  return KeyOfBytes(identity);
}

QString SingleInstance::PathKeyOf(const QString& databaseFile) {
  const QFileInfo file = ResolvedFile(databaseFile);
  const bool folds = !FoldedIdentity(file).isEmpty();
  const QString path = file.absoluteFilePath();
  return KeyOfBytes("path:" + QFile::encodeName(folds ? path.toCaseFolded() : path));
}

SingleInstance::SingleInstance(const QString& databaseFile, QObject* parent) : QObject(parent) {
  const QString folder = PrivateFolder();
  if (!folder.isEmpty()) base_ = folder + QLatin1Char('/') + KeyOf(databaseFile);
}

SingleInstance::~SingleInstance() {
  if (listening_ >= 0) {
    ::close(listening_);
    ::unlink(QFile::encodeName(socketPath_).constData());
  }
  if (lockFd_ >= 0) ::close(lockFd_);  // the lock goes with it
}

bool SingleInstance::TryLock() {
  // flock, not a lock file with a process id inside: the kernel lets go of
  // it when the process ends, however it ends, and it costs one call where
  // a lock file's stale-lock check costs milliseconds of every start.
  if (lockFd_ < 0) {
    lockFd_ = ::open(QFile::encodeName(base_ + QStringLiteral(".lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) return false;
  }
  int result;
  do {
    result = ::flock(lockFd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool SingleInstance::Claim() {
  if (base_.isEmpty()) return true;
  const QString socketPath = base_ + QStringLiteral(".socket");
  if (TryLock()) {
    Listen(socketPath);
    return true;
  }
  if (lockFd_ < 0 || errno != EWOULDBLOCK) return true;  // no lock to be had: no guard

  // Another start holds the list. It listens from the moment it has the
  // lock, but may be a moment away from that.
  const QDeadlineTimer deadline(kConnectMilliseconds);
  while (!deadline.hasExpired()) {
    if (AskToFront(QFile::encodeName(socketPath))) return false;
    if (TryLock()) {  // the other start has ended meanwhile
      Listen(socketPath);
      return true;
    }
    QThread::msleep(20);
  }
  return false;  // the list is open in a window that does not answer
}

void SingleInstance::Listen(const QString& socketPath) {
  // Without a socket the lock still keeps a second window away.
  const QByteArray path = QFile::encodeName(socketPath);
  sockaddr_un address{};
  if (!AddressOf(path, address)) return;
  ::unlink(path.constData());  // left by a start that crashed
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  listening_ = fd;
  socketPath_ = socketPath;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::BringWindowToFront);
}

void SingleInstance::BringWindowToFront() {
  // What a later start sends is only its knock: each connection is taken
  // and closed.
  for (int peer; (peer = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    ::close(peer);
  }
  if (!window_) return;
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}
