// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The font configuration read ahead of the toolkit changes nothing the
// window shows. The configuration is read once per process, so each way is
// a fresh process of this program: the window's font resolves to the same
// face, size and measures whether the toolkit reads the configuration
// itself, reads it while the read ahead is still going on, or finds it
// read.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/tabrixu.h"
#include "platform/session/font_warm_up.h"

namespace {

// The window's font as the toolkit resolves it.
QString ResolvedFormFont() {
  const QFont font = FormFont();
  const QFontInfo info(font);
  const QFontMetrics metrics(font);
  return QStringLiteral("%1 %2, %3 px, line %4 px, caption %5 px")
      .arg(info.family(), info.styleName())
      .arg(info.pixelSize())
      .arg(metrics.height())
      .arg(metrics.horizontalAdvance(QStringLiteral("Имя фаила с базой данных:")));
}

// What a fresh process of this program resolves, the configuration read
// `way`: "own", "meanwhile" or "before".
QString ResolvedInAProcess(const char* way) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--resolve"), QString::fromLatin1(way)});
  if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
      child.exitCode() != 0) {
    return QStringLiteral("(no answer) ") + QString::fromLocal8Bit(child.readAllStandardError());
  }
  return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

}  // namespace

class TestFonts : public QObject {
  Q_OBJECT

 private slots:
  void TheWindowsFontIsTheSameWithTheConfigurationReadAhead_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("read ahead, the toolkit asking meanwhile") << QStringLiteral("meanwhile");
    QTest::newRow("read ahead before the toolkit asks") << QStringLiteral("before");
  }
  void TheWindowsFontIsTheSameWithTheConfigurationReadAhead() {
    QFETCH(QString, way);
    const QString own = ResolvedInAProcess("own");
    QVERIFY2(!own.startsWith(QLatin1Char('(')), qPrintable(own));
    QCOMPARE(ResolvedInAProcess(way.toLatin1().constData()), own);
  }
};

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--resolve") == 0) {
    const std::string way = argv[2];
    std::thread ahead;
    if (way != "own") ahead = std::thread(WarmUpFonts);
    if (way == "before") ahead.join();
    QApplication application(argc, argv);
    // Resolved at once: the offscreen toolkit starts in a few milliseconds,
    // well within the read ahead's time, so "meanwhile" is what it says.
    std::printf("%s\n", qPrintable(ResolvedFormFont()));
    if (ahead.joinable()) ahead.join();
    return 0;
  }
  QApplication application(argc, argv);
  TestFonts test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_fonts.moc"
