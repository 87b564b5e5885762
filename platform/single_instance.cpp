// One window per database file, on QLockFile and QLocalServer.
#include "single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace {

constexpr int kConnectMilliseconds = 5000;

// The user's own folder for the lock and the socket, made if need be; empty
// when it is not a folder of this user that only this user can enter.
QString PrivateFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return {};
  QString folder = runtime + QStringLiteral("/tabrix");
  const QByteArray path = QFile::encodeName(folder);
  ::mkdir(path.constData(), 0700);
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    return {};
  }
  return folder;
}

}  // namespace

QString SingleInstance::KeyOf(const QString& databaseFile) {
  const QFileInfo file(databaseFile);
  QString path = file.canonicalFilePath();  // the links resolved
  if (path.isEmpty()) {                     // no file yet, or a dangling link: its folder decides
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    path = (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
  }
  return QString::fromLatin1(
      QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256)
          .toHex()
          .left(32));
}

SingleInstance::SingleInstance(const QString& databaseFile, QObject* parent) : QObject(parent) {
  const QString folder = PrivateFolder();
  if (!folder.isEmpty()) base_ = folder + QLatin1Char('/') + KeyOf(databaseFile);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
  if (base_.isEmpty()) return true;
  lock_ = std::make_unique<QLockFile>(base_ + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);  // stale only when its process is gone, however old
  const QString socketPath = base_ + QStringLiteral(".socket");
  if (lock_->tryLock(0)) {
    Listen(socketPath);
    return true;
  }
  if (lock_->error() != QLockFile::LockFailedError) return true;  // no lock to be had: no guard

  // Another start holds the list. It listens from the moment it has the
  // lock, but may be a moment away from that.
  const QDeadlineTimer deadline(kConnectMilliseconds);
  QLocalSocket socket;
  while (!deadline.hasExpired()) {
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
      socket.write("front\n");
      socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
      socket.disconnectFromServer();
      return false;
    }
    socket.abort();
    if (lock_->tryLock(0)) {  // the other start has ended meanwhile
      Listen(socketPath);
      return true;
    }
    QThread::msleep(20);
  }
  return false;  // the list is open in a window that does not answer
}

void SingleInstance::Listen(const QString& socketPath) {
  QLocalServer::removeServer(socketPath);  // left by a start that crashed
  server_ = new QLocalServer(this);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::BringWindowToFront);
  server_->listen(socketPath);  // without it the lock still keeps a second window away
}

void SingleInstance::BringWindowToFront() {
  while (QLocalSocket* peer = server_->nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
  }
  if (!window_) return;
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}
