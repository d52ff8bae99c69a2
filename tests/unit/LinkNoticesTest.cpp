/*
 * Checks what the user is told about a remote's link and battery, at two levels. Table tests feed
 * scripted steps to a LinkNotices and compare the notes that come back, then compare the text and
 * urgency LinkNotifier makes of a note. The fixture tests click through the forms with a fake
 * remote whose battery is read at a short interval, and look at the notices kept in forms.record.
 * Those that expect notices wait for the count first and then let more readings pass, so that a
 * repeated notice shows up in the final comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "fakes/Fakes.h"
#include "link/LinkNotices.h"
#include "link/LinkNotifier.h"

// Failures show the note, not its bytes.
void PrintTo(const LinkNote& note, std::ostream* out) {
  *out << (note.kind == LinkNote::Kind::Linked ? "Linked(" : "Low(")
       << (note.percent ? std::to_string(*note.percent) : "no level") << ", below "
       << note.belowThreshold << ")";
}

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = LinkNote::Kind;

// ---- The rule alone: what each step of a link's life tells ----

// A step: "link", "end", "overdue", "none" (a reading without a level), or a level in percent.
using Step = std::variant<const char*, int>;

// Runs the steps on a LinkNotices of its own, so no state passes from one case to the next, and
// returns the notes in the order told. Only a reading or "overdue" can give a note. A string that
// is none of the four names does nothing, so a new kind of step needs its own line here.
std::vector<LinkNote> Play(const std::vector<Step>& steps) {
  LinkNotices notices;
  std::vector<LinkNote> told;
  for (const Step& step : steps) {
    std::optional<LinkNote> note;
    if (const int* percent = std::get_if<int>(&step)) {
      note = notices.BatteryRead(*percent);
    } else {
      // As a std::string the name is compared by its text; two const char* would be compared by
      // address.
      const std::string name = std::get<const char*>(step);
      if (name == "link") notices.LinkMade();
      if (name == "end") notices.LinkEnded();
      if (name == "overdue") note = notices.ReadingOverdue();
      if (name == "none") note = notices.BatteryRead(std::nullopt);
    }
    if (note) told.push_back(*note);
  }
  return told;
}

// below is the threshold the first reading is already under, or 0 for none: 80 goes with 0, 20
// with 25 and 7 with 10.
LinkNote Linked(std::optional<int> percent, int below = 0) {
  return {Kind::Linked, percent, below};
}
LinkNote Low(int percent, int below) {
  return {Kind::BatteryLow, percent, below};
}

// In the case "in turn", 30 goes out with the link, 24 is the first level under 25, 20 and 12 add
// nothing, 9 is the first under 10 and 3 adds nothing. The comparison is strict: 25 stays silent,
// and 10 tells the 25 threshold but not its own.
TEST(LinkNotices, TellEachLinkOnceAndEachThresholdOncePerLink) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<LinkNote> told;
  };
  const Case cases[] = {
      {"a link is told once, with its first reading", {"link", 80, 80, 79}, {Linked(80)}},
      {"a remote that reports no level is told without it",
       {"link", "none", "none"},
       {Linked(std::nullopt)}},
      {"a late first reading: told without the level, the reading tells nothing more",
       {"link", "overdue", 80, "overdue"},
       {Linked(std::nullopt)}},
      {"a reading after the wait still tells a threshold",
       {"link", "overdue", 20},
       {Linked(std::nullopt), Low(20, 25)}},
      {"nothing before a link or after its end",
       {30, "overdue", "link", 50, "end", 20, 5},
       {Linked(50)}},
      {"each threshold once per link, in turn",
       {"link", 30, 24, 20, 12, 9, 3},
       {Linked(30), Low(24, 25), Low(9, 10)}},
      {"25 % and 10 % themselves are not below", {"link", 26, 25, 10}, {Linked(26), Low(10, 25)}},
      {"one reading below both tells the lower one only",
       {"link", 30, 5, 4},
       {Linked(30), Low(5, 10)}},
      {"a link made low says so in its own note",
       {"link", 20, 18, 9},
       {Linked(20, 25), Low(9, 10)}},
      {"a link made very low has nothing more to tell", {"link", 7, 3}, {Linked(7, 10)}},
      {"a battery that recovers does not tell a threshold again",
       {"link", 30, 20, 40, 20},
       {Linked(30), Low(20, 25)}},
      {"a relink is told anew, and its thresholds count anew",
       {"link", 30, 20, 9, "end", "link", 9, "end", "link", 30, 20},
       {Linked(30), Low(20, 25), Low(9, 10), Linked(9, 10), Linked(30), Low(20, 25)}},
      {"a new link before the first's reading waits for its own",
       {"link", "link", 60},
       {Linked(60)}},
  };
  // EXPECT rather than ASSERT, so that one failing case does not hide those after it.
  for (const Case& c : cases) EXPECT_EQ(Play(c.steps), c.told) << c.name;
}

// The urgency follows the note's threshold, not its kind: 10 makes both a link and a low battery
// Critical, while 25 or 0 stays Normal. A link without a level has an empty body.
TEST(LinkNotices, NoticesSayTheLevelAndAreUrgentBelowTenPercent) {
  struct Case {
    LinkNote note;
    Notice notice;
  };
  using enum Notice::Urgency;
  const Case cases[] = {
      {Linked(80), {"Wiiリモコンがつながりました", "電池残量 80%", Normal}},
      {Linked(std::nullopt), {"Wiiリモコンがつながりました", "", Normal}},
      {Linked(20, 25),
       {"Wiiリモコンがつながりました", "電池残量 20%。電池が残り少なくなっています。", Normal}},
      {Linked(7, 10),
       {"Wiiリモコンがつながりました", "電池残量 7%。電池が残り少なくなっています。", Critical}},
      {Low(24, 25),
       {"Wiiリモコンの電池残量が25%を下回りました", "電池残量 24%。電池を交換してください。",
        Normal}},
      {Low(5, 10),
       {"Wiiリモコンの電池残量が10%を下回りました", "電池残量 5%。電池を交換してください。",
        Critical}},
  };
  for (const Case& c : cases) {
    const Notice notice = LinkNotifier::NoticeFor(c.note);
    EXPECT_EQ(notice.summary, c.notice.summary);
    EXPECT_EQ(notice.body, c.notice.body);
    EXPECT_EQ(notice.urgency, c.notice.urgency) << c.notice.body;
  }
}

// ---- Through the program: the link's real events, on the fake remote ----

constexpr uint16_t kNintendo = 0x057E;
constexpr uint16_t kRemote = 0x0306;
constexpr int kReadingEveryMs = 20;

class LinkNotifications : public ::testing::Test {
 protected:
  LinkNotifications() { forms.program.Link().Linked().SetBatteryIntervalMs(kReadingEveryMs); }
  // Stops the link while forms still exists, since members are destroyed only after this body; it
  // also runs when an ASSERT has left a test early.
  ~LinkNotifications() override { forms.link().Button2Click(); }

  std::shared_ptr<FakeDeviceState> AddRemote(std::optional<int> battery) {
    auto remote = forms.hid().Add(kNintendo, kRemote);
    SetBattery(*remote, battery);
    return remote;
  }
  // Takes the state's mutex because the level is changed while the link may be reading it.
  static void SetBattery(FakeDeviceState& remote, std::optional<int> battery) {
    std::lock_guard lock(remote.mutex);
    remote.battery = battery;
  }
  // Summary and body are joined into one string per notice; the urgency is not in it and has to be
  // checked apart.
  std::vector<std::string> Summaries() const {
    std::vector<std::string> summaries;
    for (const Notice& notice : forms.record.notices)
      summaries.push_back(notice.summary + " / " + notice.body);
    return summaries;
  }
  // Lets the battery be read several times over.
  static void LetReadingsCome() {
    // The condition is never true, so this lasts the full time: 10 * 20 = 200 ms.
    SpinUntil([] { return false; }, 10 * kReadingEveryMs);
  }
  bool NoticesReach(size_t count) {
    // Asks for at least count, so a surplus notice passes here and is left to the exact
    // comparisons afterwards.
    return SpinUntil([&] { return forms.record.notices.size() >= count; });
  }

  RecordingForms forms;
};

TEST_F(LinkNotifications, TheUsersStartIsToldOnceWithTheBattery) {
  AddRemote(80);
  forms.hid().Change();
  forms.link().Button1Click();
  ASSERT_TRUE(NoticesReach(1)) << "no notice when the remote was linked";
  LetReadingsCome();
  EXPECT_THAT(Summaries(), ElementsAre("Wiiリモコンがつながりました / 電池残量 80%"));
}

TEST_F(LinkNotifications, TheBatteryFallingIsToldOncePerThreshold) {
  auto remote = AddRemote(30);
  forms.hid().Change();
  forms.link().Button1Click();
  ASSERT_TRUE(NoticesReach(1));
  // Only 24 crosses a threshold; 20 and 11 lie between 10 and 25 and must stay silent. Each level
  // is held for several readings so that it is really seen.
  for (const int level : {24, 20, 11}) {
    SetBattery(*remote, level);
    LetReadingsCome();
  }
  ASSERT_EQ(forms.record.notices.size(), 2u) << "below 25 % is told once, as it falls";
  SetBattery(*remote, 9);
  ASSERT_TRUE(NoticesReach(3)) << "below 10 % was not told";
  LetReadingsCome();
  EXPECT_THAT(
      Summaries(),
      ElementsAre(
          "Wiiリモコンがつながりました / 電池残量 30%",
          "Wiiリモコンの電池残量が25%を下回りました / 電池残量 24%。電池を交換してください。",
          "Wiiリモコンの電池残量が10%を下回りました / 電池残量 9%。電池を交換してください。"));
  EXPECT_EQ(forms.record.notices.back().urgency, Notice::Urgency::Critical);
}

TEST_F(LinkNotifications, OneReadingBelowBothThresholdsIsToldOnce) {
  auto remote = AddRemote(50);
  forms.hid().Change();
  forms.link().Button1Click();
  ASSERT_TRUE(NoticesReach(1));
  // From 50 straight to 6 passes both thresholds between two readings, and only the lower one may
  // be told.
  SetBattery(*remote, 6);
  ASSERT_TRUE(NoticesReach(2));
  LetReadingsCome();
  EXPECT_THAT(
      Summaries(),
      ElementsAre(
          "Wiiリモコンがつながりました / 電池残量 50%",
          "Wiiリモコンの電池残量が10%を下回りました / 電池残量 6%。電池を交換してください。"));
}

// At 20 % each link is told with the low-battery sentence, which uses up the 25 threshold for that
// link. Only the fall to 8 then gives a separate battery notice.
TEST_F(LinkNotifications, EachRelinkAfterTheRemoteLeftIsToldAnew) {
  auto remote = AddRemote(20);
  forms.hid().Change();
  forms.link().Button1Click();
  ASSERT_TRUE(NoticesReach(1));
  for (int relink = 0; relink < 2; ++relink) {
    forms.hid().Remove(remote);
    forms.hid().Change();
    ASSERT_EQ(forms.link().State(), TWiiForm1::LinkState::Waiting);
    // Time for a stray notice while no remote is there; it would upset the count and the final
    // list.
    LetReadingsCome();
    // The variable now holds the new device's state, so the later SetBattery reaches the remote
    // that is linked.
    remote = AddRemote(20);
    forms.hid().Change();
    ASSERT_EQ(forms.link().State(), TWiiForm1::LinkState::Linked);
    // The first link gave one notice, so the relinks bring the count to 2 and then 3.
    ASSERT_TRUE(NoticesReach(2 + relink)) << "relink " << relink + 1 << " was not told";
  }
  SetBattery(*remote, 8);
  ASSERT_TRUE(NoticesReach(4)) << "the last link's own threshold was not told";
  LetReadingsCome();
  const std::string linkedLow =
      "Wiiリモコンがつながりました / 電池残量 20%。電池が残り少なくなっています。";
  EXPECT_THAT(
      Summaries(),
      ElementsAre(
          linkedLow, linkedLow, linkedLow,
          "Wiiリモコンの電池残量が10%を下回りました / 電池残量 8%。電池を交換してください。"));
  // One message for each of the two removals.
  EXPECT_THAT(forms.record.messages, ElementsAre("notify: Wiiリモコンが切断されました",
                                                 "notify: Wiiリモコンが切断されました"))
      << "the notices took the place of a message";
}

TEST_F(LinkNotifications, NothingIsToldWithoutALink) {
  // No remote: the start says so and nothing else.
  forms.link().Button1Click();
  ASSERT_EQ(forms.link().State(), TWiiForm1::LinkState::Idle);
  // A link stopped before its first reading came: the reading is given up with it.
  auto remote = AddRemote(5);
  forms.hid().Change();
  forms.link().Button1Click();
  ASSERT_EQ(forms.link().State(), TWiiForm1::LinkState::Linked);
  forms.link().Button2Click();
  // A wait for a remote that is not there.
  forms.hid().Remove(remote);
  forms.hid().Change();
  forms.link().StartWaiting();
  ASSERT_EQ(forms.link().State(), TWiiForm1::LinkState::Waiting);
  // A reading left over from the stopped link would arrive in this time, and at 5 % it would give
  // a notice.
  LetReadingsCome();
  EXPECT_THAT(forms.record.notices, IsEmpty());
}
}  // namespace
