#include "MarbleGlobe.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
constexpr const char* kService = "org.kde.marble";
constexpr const char* kObject = "/Marble";
constexpr const char* kInterface = "org.kde.marble";

std::string MarbleProgram() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/marble-qt").c_str(), X_OK) == 0)
      return folder + "/marble-qt";
  return "";
}

std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

std::string Describe(const MarbleView& view) {
  return "lon " + Number(view.longitude, 3) + " lat " + Number(view.latitude, 3) + " zoom " +
         std::to_string(view.zoom);
}

// A connection of its own to the private session bus, so that Marble's answers never come from the
// bus of the desktop the tests run on.
struct MarbleGlobe::Bus {
  explicit Bus(const std::string& address)
      : name(QStringLiteral("marble-globe-%1").arg(++count)),
        connection(QDBusConnection::connectToBus(QString::fromStdString(address), name)) {}
  ~Bus() { QDBusConnection::disconnectFromBus(name); }
  static inline std::atomic<int> count{0};
  QString name;
  QDBusConnection connection;
};

bool MarbleGlobe::Installed() {
  return !MarbleProgram().empty();
}

MarbleGlobe::MarbleGlobe(const PrivateXServer& server, const MarbleStartView& start)
    : home_([] {
        char folder[] = "/tmp/wiitarvo-marble-XXXXXX";
        if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed for Marble's home");
        return std::string(folder);
      }()),
      bus_(std::make_unique<Bus>(sessionBus_.address())),
      windowManager_({"openbox", "--sm-disable"}, server.name()),
      desktop_(server.name()) {
  if (!WaitFor([&] { return desktop_.WindowManagerRunning(); }, 10000))
    throw std::runtime_error("openbox did not take the display (is the openbox package there?)");
  if (!bus_->connection.isConnected())
    throw std::runtime_error("cannot connect to the private session bus " + sessionBus_.address());

  const std::string program = MarbleProgram();
  if (program.empty()) throw std::runtime_error("marble-qt is not installed");
  std::filesystem::create_directories(home_ + "/run");
  std::filesystem::permissions(home_ + "/run", std::filesystem::perms::owner_all);
  // Everything Marble keeps (its settings, its tile cache, the last view it would start at) goes
  // to the throw-away home; the C locale keeps its texts and number formats the same everywhere.
  std::vector<std::string> argv = {
      "env",
      "HOME=" + home_,
      "XDG_CONFIG_HOME=" + home_ + "/.config",
      "XDG_DATA_HOME=" + home_ + "/.local/share",
      "XDG_CACHE_HOME=" + home_ + "/.cache",
      "XDG_RUNTIME_DIR=" + home_ + "/run",
      "DBUS_SESSION_BUS_ADDRESS=" + sessionBus_.address(),
      "LC_ALL=C.UTF-8",
      "LANGUAGE=",
  };
  // Marble's help browser is QtWebEngine, which aborts as root unless its sandbox is off.
  if (::geteuid() == 0) argv.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
  for (const std::string& a :
       {program, std::string("--latlon"),
        Number(start.latitude, 6) + "," + Number(start.longitude, 6), std::string("--distance"),
        Number(start.distanceKm, 1), std::string("--map=earth/plain/plain.dgml")})
    argv.push_back(a);
  marble_ = std::make_unique<ChildProcess>(argv, server.name());

  // Under load Marble takes seconds to come up: its window, then its D-Bus object.
  const bool shown = WaitFor(
      [&] {
        const TolerateXErrors windowsMayGo;
        if (!marble_->Running()) return false;
        window_ = desktop_.ManagedWindowOfClass("marble-qt");
        return window_ != 0;
      },
      60000);
  if (!shown)
    throw std::runtime_error(marble_->Running()
                                 ? "Marble's window did not appear in 60 s"
                                 : "marble-qt ended before its window appeared, status " +
                                       std::to_string(marble_->Wait()));
  if (!WaitFor([&] { return Read().has_value(); }, 30000))
    throw std::runtime_error("Marble's view could not be read over D-Bus (" +
                             std::string(kService) + " " + kObject + ") in 30 s");
  Focus();
}

MarbleGlobe::~MarbleGlobe() {
  marble_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

std::optional<MarbleView> MarbleGlobe::Read() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, kObject, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("GetAll"));
  call << QString::fromLatin1(kInterface);
  const QDBusMessage reply = bus_->connection.call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().at(0));
  const QVariant center = properties.value(QStringLiteral("center"));
  const QVariant zoom = properties.value(QStringLiteral("zoom"));
  if (!center.canConvert<QDBusArgument>() || !zoom.isValid()) return std::nullopt;
  MarbleView view;
  const QDBusArgument point = center.value<QDBusArgument>();
  point.beginStructure();
  point >> view.longitude >> view.latitude;
  point.endStructure();
  view.zoom = zoom.toInt();
  return view;
}

MarbleView MarbleGlobe::Settled(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::optional<MarbleView> last = Read();
  std::string seen;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const std::optional<MarbleView> now = Read();
    if (now && last && *now == *last) return *now;
    seen += (seen.empty() ? "" : "; ") + (now ? Describe(*now) : std::string("no answer"));
    last = now;
  }
  throw std::runtime_error("Marble's view did not hold still in " + std::to_string(timeoutMs) +
                           " ms; readings: " + seen);
}

MarbleView MarbleGlobe::SettledAfterChangeFrom(const MarbleView& before, int changeTimeoutMs) {
  const bool changed = WaitFor(
      [&] {
        const std::optional<MarbleView> now = Read();
        return now && !(*now == before);
      },
      changeTimeoutMs);
  return changed ? Settled() : before;
}

bool MarbleGlobe::FullScreen() {
  const TolerateXErrors windowsMayGo;
  if (const unsigned long shown = desktop_.ManagedWindowOfClass("marble-qt")) window_ = shown;
  return desktop_.HasNetWmState(window_, "_NET_WM_STATE_FULLSCREEN");
}

void MarbleGlobe::Focus() {
  // Asked as a task bar asks, again each second: Marble may still be making its window anew (its
  // first one goes once its web view starts), and the window manager may still be mapping it.
  auto lastAsk = std::chrono::steady_clock::time_point{};
  const bool focused = WaitFor(
      [&] {
        const TolerateXErrors windowsMayGo;
        if (const unsigned long shown = desktop_.ManagedWindowOfClass("marble-qt")) window_ = shown;
        if (desktop_.HasFocus(window_)) return true;
        if (std::chrono::steady_clock::now() - lastAsk > std::chrono::seconds(1)) {
          desktop_.Activate(window_);
          lastAsk = std::chrono::steady_clock::now();
        }
        return false;
      },
      20000);
  if (!focused)
    throw std::runtime_error("Marble's window " + std::to_string(window_) +
                             " did not get the keyboard focus in 20 s");
}

void MarbleTest::SetUp() {
  if (!MarbleGlobe::Installed())
    GTEST_SKIP() << "marble-qt is not installed (bash scripts/install-deps.sh test installs it)";
  server = std::make_unique<PrivateXServer>();
  try {
    globe = std::make_unique<MarbleGlobe>(*server, kMarbleStart);
  } catch (const std::exception& error) {
    FAIL() << "Marble did not come up: " << error.what();
  }
}
