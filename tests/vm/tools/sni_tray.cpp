// A StatusNotifierItem notification area on the session bus, as KDE Plasma's panel and the tray
// extension of Ubuntu's GNOME are: a watcher with a registered host. For cases that run the
// program on a desktop with no XEmbed tray (Wayland).
//
//   sni_tray [--ready FILE]
//
// Prints "item <service/path>" when an item registers and "gone <service/path>" when it leaves.
// Commands on stdin: "activate" clicks the newest item as a host does on a primary click
// (Activate(x, y)) and prints "activated <item>" or "error <text>". Exits 0 when stdin ends.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "desktop/sni/StatusNotifierHost.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QString ready;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--ready" && i + 1 < argc) {
      ready = QString::fromLocal8Bit(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: sni_tray [--ready FILE]\n");
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    StatusNotifierDesktop tray;
    QStringList known;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const QStringList items = tray.Items();
      for (const QString& item : items)
        if (!known.contains(item)) std::printf("item %s\n", qPrintable(item));
      for (const QString& item : known)
        if (!items.contains(item)) std::printf("gone %s\n", qPrintable(item));
      known = items;
    });
    poll.start(50);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string line;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
      char c;
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n <= 0) {
        QCoreApplication::exit(0);
        return;
      }
      if (c != '\n') {
        line += c;
        return;
      }
      const std::string command = std::exchange(line, {});
      if (command != "activate") {
        std::printf("error unknown command '%s'\n", command.c_str());
        return;
      }
      if (known.isEmpty()) {
        std::printf("error no item to activate\n");
        return;
      }
      const QString item = known.last();
      auto* watcher = new QDBusPendingCallWatcher(tray.Activate(item, 900, 10), &application);
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [item](auto* call) {
        if (call->isError())
          std::printf("error %s\n", qPrintable(call->error().message()));
        else
          std::printf("activated %s\n", qPrintable(item));
        call->deleteLater();
      });
    });
    if (!ready.isEmpty()) {
      QFile file(ready);
      file.open(QIODevice::WriteOnly);
    }
    return QCoreApplication::exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sni_tray: %s\n", error.what());
    return 1;
  }
}
