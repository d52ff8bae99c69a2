// A remote whose hidraw node the user may not read, as on a desktop before the package's udev
// rules apply: the start names the node, the system's reason and the fix, and the settings window
// stays shown with no tray icon. The real hidraw and udev backend runs in this process, which
// makes the remote as root and then becomes an ordinary user (nobody) for good; so this test runs
// in a binary of its own. Keys go to the recording backend: uinput is not what is looked at.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QListWidget>
#include <cerrno>

#include "BedDevices.h"
#include "fakes/Fakes.h"

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uid_t kNobody = 65534;

bool RemoteListed() {
  for (int i = 0; WiiForm1 && i < WiiForm1->ListBox0->count(); ++i)
    if (WiiForm1->ListBox0->item(i)->text() == "Vendor=057E Product=0306") return true;
  return false;
}

TEST(UnreadableRemote, StartNamesTheNodeTheReasonAndTheFixAndTheWindowStays) {
  BedDevice remote("virtual_remote", {"--bus", "usb"});
  ASSERT_TRUE(SpinUntil([&] { return !remote.Node().empty(); }, 10000));
  const std::string node = remote.Node();
  ASSERT_EQ(::setgroups(0, nullptr), 0);
  ASSERT_EQ(::setresgid(kNobody, kNobody, kNobody), 0);
  ASSERT_EQ(::setresuid(kNobody, kNobody, kNobody), 0);
  errno = 0;
  ASSERT_EQ(::open(node.c_str(), O_RDONLY | O_CLOEXEC), -1);
  ASSERT_EQ(errno, EACCES) << node << " must be root's only here";

  PlatformRecord record;
  PlatformServices services = MakeRecordingServices(record);
  services.hid = CreateSystemHidController();
  Program formProgram(std::move(services));
  TMainForm1 form(formProgram);
  MainForm1 = &form;
  form.LinkWindow();  // built at the first start otherwise; the list is watched from here on
  form.show();
  ASSERT_TRUE(SpinUntil([] { return RemoteListed(); }, 15000)) << "the remote is listed";
  SpinUntil([] { return false; }, 700);  // the list settles
  record.messages.clear();

  form.Button1Click();
  SpinUntil([] { return false; }, 500);
  EXPECT_THAT(record.messages,
              ElementsAre("message: " + node +
                          " を開けません: 権限がありません。パッケージのudevルールを入れてから、"
                          "ログインし直してください。"));
  EXPECT_EQ(WiiForm1->Running(), 0);
  EXPECT_TRUE(form.isVisible()) << "the window stays";
  EXPECT_FALSE(form.TrayIconVisible());
  EXPECT_THAT(record.strokes, IsEmpty());
  EXPECT_THAT(ProgramReports(remote.Outputs()), IsEmpty()) << "nothing was written to the remote";
}
}  // namespace
