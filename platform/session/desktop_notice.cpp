// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The notice through the notification service's Notify call.
#include "platform/session/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

void ShowDesktopNotice(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The application, no notice it replaces, the icon, the texts, no
  // actions, the desktop entry it comes from, the service's own time.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.tabrix.Tabrix")}};
  notify << QStringLiteral("Tabrix") << quint32{0} << QStringLiteral("org.tabrix.Tabrix") << summary
         << body << QStringList() << hints << qint32{-1};
  bus.send(notify);
}
