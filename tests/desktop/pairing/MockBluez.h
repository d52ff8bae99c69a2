#pragma once
// A mock BlueZ on the test's private system bus: python-dbusmock with the bluez5 template and
// the additions in bluez_remotes.py. What the program asked of it is read back from the mock's
// own call log, never from the program.
#include <sys/types.h>

#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

// The Class of Device a Wii Remote tells while it is discovered (peripheral, joystick).
inline constexpr uint32_t kRemoteDeviceClass = 0x002504;

class MockBluez {
 public:
  // A Python that can import dbusmock (Debian's python3-dbusmock), or empty when there is none.
  static std::string Python();

  MockBluez();  // starts the mock and waits until it owns org.bluez; throws when it cannot
  ~MockBluez();
  MockBluez(const MockBluez&) = delete;
  MockBluez& operator=(const MockBluez&) = delete;

  // Calls the mock and returns its answer; throws on an error answer.
  QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments = {});

  QString AddAdapter(const QString& name = QStringLiteral("hci0"));
  // flags: "paired", "bonded", "unbonded", "heard" (see bluez_remotes.py); name "" = unresolved.
  QString AddRemote(const QString& address, const QString& name, uint32_t deviceClass,
                    const QStringList& flags);
  void Hear(const QString& device);
  // What Pair reads from the device: its Device ID (Modalias), its services (UUIDs) and its class.
  // A remote's by default.
  void Records(const QString& device, const QString& modalias, const QStringList& uuids,
               uint32_t deviceClass);
  // BlueZ asks our agent (at `busName`, `agentPath`) to authorise the device's service `uuid`:
  // "granted", or the error name the agent answered. The event loop runs meanwhile, so an agent
  // in this process answers.
  std::string AskAuthorization(const QString& device, const QString& busName,
                               const QString& agentPath, const QString& uuid);
  void Name(const QString& device, const QString& name);
  QStringList Agents();
  void ShareDiscovery(const QString& adapter = QStringLiteral("hci0"));
  void PairAsksAgent(const QString& device, const QString& busName, const QString& agentPath);
  QString PinAnswer(const QString& device);
  // The method answers with this error from now on, and these words.
  void Fail(const QString& path, const QString& interface, const QString& method,
            const QString& errorName, const QString& inSignature = QString(),
            const QString& words = QStringLiteral("refused by the test"));
  // The method takes `seconds` before it answers (the mock answers nothing else meanwhile).
  void Slow(const QString& path, const QString& interface, const QString& method, double seconds);
  void Update(const QString& path, const QString& interface, const QVariantMap& properties);
  QVariant Property(const QString& path, const QString& interface, const QString& name);

  // The calls of a pairing that the mock received, in order, from its log: the method's name, or
  // "Set Interface.Property value" for a property write (e.g. "Set Device1.Trusted True").
  std::vector<std::string> Calls() const;
  // Whether the log holds a call of this name yet.
  bool Received(const std::string& call) const;

 private:
  QTemporaryDir folder_;
  QString logPath_;
  pid_t pid_ = -1;
};

// A device's object path under hci0 for its address.
QString DevicePath(const QString& address);
