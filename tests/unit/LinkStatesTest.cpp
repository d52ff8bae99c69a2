// The link's state table on its own: where each run of events leads, what is told, and when the
// back-off timer is to run.
#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <optional>
#include <string>

#include "fakes/Fakes.h"
#include "link/LinkStates.h"
#include "link/RemoteLink.h"

namespace {
using enum LinkEvent;

// Lets EXPECT_STREQ print a state by name when a row fails. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a new state; "?" is only for a
// value outside the enum.
const char* Name(LinkState state) {
  switch (state) {
    case LinkState::Idle:
      return "Idle";
    case LinkState::Linked:
      return "Linked";
    case LinkState::Waiting:
      return "Waiting";
    case LinkState::Relinking:
      return "Relinking";
  }
  return "?";
}

// The delay shows how many failures are counted: 500 for none, 1000 for one, and no value once the
// third has been told. LinkMade alone does not clear the count, as the row with three unheard
// links shows; a decoded report or the session coming back does. After two failures, a report and
// one more, the count is therefore one: 1000 and Relinking, not Waiting.
TEST(LinkStateTable, EachRunOfEventsEndsInItsStateWithTheBackOffAndTheTellingItCallsFor) {
  const struct {
    const char* run;
    std::initializer_list<LinkEvent> events;
    LinkState after;
    int told;          // steps that told the user of failures
    bool backOffLast;  // the last step (re)starts the back-off timer
    std::optional<int> delayMs;
  } rows[] = {
      {"a start that links", {StartAsked, LinkMade}, LinkState::Linked, 0, false, 500},
      {"a start out of the session's front waits",
       {StartOutOfFront},
       LinkState::Waiting,
       0,
       false,
       500},
      {"the remote leaves the list: waited for",
       {WaitAsked, LinkMade, RemoteLeftList},
       LinkState::Waiting,
       0,
       false,
       500},
      {"the remote leaves, reconnect off",
       {ReconnectOff, StartAsked, LinkMade, RemoteLeftList},
       LinkState::Idle,
       0,
       false,
       500},
      {"a reader that ended after reports relinks at once",
       {StartAsked, LinkMade, ReportDecoded, ReaderEnded},
       LinkState::Relinking,
       0,
       true,
       500},
      {"a reader that ended unheard counts",
       {StartAsked, LinkMade, ReaderEndedUnheard},
       LinkState::Relinking,
       0,
       true,
       1000},
      {"three links ended unheard: told, then plain waiting",
       {StartAsked, LinkMade, ReaderEndedUnheard, RelinkDue, LinkMade, ReaderEndedUnheard,
        RelinkDue, LinkMade, ReaderEndedUnheard},
       LinkState::Waiting,
       1,
       false,
       std::nullopt},
      {"a fourth failure is not told again",
       {WaitAsked, AttemptFailed, AttemptFailed, AttemptFailed, AttemptFailed},
       LinkState::Waiting,
       1,
       false,
       std::nullopt},
      {"a report forgets the failures",
       {WaitAsked, AttemptFailed, AttemptFailed, LinkMade, ReportDecoded, ReaderEndedUnheard},
       LinkState::Relinking,
       0,
       true,
       1000},
      {"the session coming back forgets them",
       {WaitAsked, AttemptFailed, AttemptFailed, SessionLeft, SessionBack, SessionResumed,
        AttemptFailed},
       LinkState::Relinking,
       0,
       true,
       1000},
      {"another session in front stops a link and waits",
       {StartAsked, LinkMade, SessionLeft},
       LinkState::Waiting,
       0,
       false,
       500},
      {"another session in front leaves a stopped link stopped",
       {SessionLeft},
       LinkState::Idle,
       0,
       false,
       500},
      {"the back-off over, waiting",
       {WaitAsked, AttemptFailed, RelinkDue},
       LinkState::Waiting,
       0,
       false,
       1000},
      {"reconnect unchecked ends a wait",
       {WaitAsked, AttemptFailed, ReconnectOff},
       LinkState::Idle,
       0,
       false,
       1000},
      {"reconnect unchecked leaves a link running",
       {StartAsked, LinkMade, ReconnectOff},
       LinkState::Linked,
       0,
       false,
       500},
      {"a stop ends a relink",
       {WaitAsked, AttemptFailed, StopAsked},
       LinkState::Idle,
       0,
       false,
       1000},
      {"a stop ends a link", {StartAsked, LinkMade, StopAsked}, LinkState::Idle, 0, false, 500},
  };
  for (const auto& row : rows) {
    // A new LinkLife for each row, so that failures counted in one run do not reach the next.
    LinkLife life;
    int told = 0;
    LinkLife::Step last{LinkState::Idle};
    for (LinkEvent event : row.events) {
      last = life.On(event);
      EXPECT_EQ(last.to, life.State()) << row.run;
      // Summed over the whole run, while startBackOff below is taken from the last step alone.
      // Four failures in a row must still give 1.
      told += last.tellFailure ? 1 : 0;
    }
    EXPECT_STREQ(Name(life.State()), Name(row.after)) << row.run;
    EXPECT_EQ(told, row.told) << row.run;
    EXPECT_EQ(last.startBackOff, row.backOffLast) << row.run;
    EXPECT_EQ(life.RelinkDelay(), row.delayMs) << row.run;
  }
}

TEST(LinkStateTable, TheSessionIsInFrontOnlyOnceAnsweredAndActive) {
  LinkLife life;
  // The first argument is the guess that the session is active, the second whether that has been
  // answered. Being in front takes both.
  life.SetSessionAtStart(true, false);
  EXPECT_TRUE(life.SessionActive());
  EXPECT_FALSE(life.SessionInFront()) << "a guess is not an answer";
  life.On(SessionAnswered);
  EXPECT_TRUE(life.SessionInFront());
  life.On(SessionLeft);
  EXPECT_FALSE(life.SessionInFront());
  life.On(SessionBack);
  EXPECT_TRUE(life.SessionInFront());
}

// After the third failed relink in a row the user is told, and the link waits for the next
// device change: no attempt scheduled before may still come. Here the node becomes openable
// after the telling, with no device change: the link must still be waiting once the longest
// back-off (2 s) is over.
TEST(LinkStateTable, AfterTheThirdFailureToldNoScheduledAttemptLinksWithoutADeviceChange) {
  // The raw pointer is taken before the move, as the test still has to drive the controller once
  // the link has it. It must not be used after its owner is gone.
  auto hid = std::make_unique<FakeHidController>();
  FakeHidController* controller = hid.get();
  std::shared_ptr<FakeDeviceState> remote = controller->Add(0x057E, 0x0306);
  // These vectors and the objects pointing to them are declared before the link, so they are
  // destroyed after it and stay valid for whatever it still records.
  std::vector<std::string> strokes, launches, told;
  std::vector<int> pauses;
  RecordingLauncher launcher{&launches};
  RecordingPause pause{&pauses};
  RecordingMessages messages{&told};
  InputTranslator translator{launcher, pause};
  // Each call makes a new sink, but they all write to the same strokes. The empty second member
  // goes with a sink that was made.
  const auto recordingKeys = [&] {
    return KeyStrokeSinkResult{std::make_unique<RecordingKeyStrokeSink>(&strokes), {}};
  };
  RemoteLink link(LinkServices{std::move(hid), recordingKeys, messages, translator});
  controller->Change();
  // Set before the wait begins, so that the first attempt already fails. StartWaiting still
  // returns an empty string, and the failure shows only in the state.
  remote->openError = ErrnoError("open", "/dev/fake0", ENODEV);
  ASSERT_EQ(link.StartWaiting(), "");
  ASSERT_EQ(link.State(), LinkState::Relinking) << "the first attempt failed";
  // A device change brings the next attempt at once, without waiting for the back-off, so the
  // three failures need no real delay.
  controller->Change();
  ASSERT_EQ(link.State(), LinkState::Relinking) << "the second failed";
  controller->Change();
  ASSERT_EQ(link.State(), LinkState::Waiting) << "the third failed and is told";
  ASSERT_TRUE(SpinUntil([&] { return !told.empty(); }));
  // Cleared only after the telling: from here an attempt would succeed, so a leftover one would
  // show as Linked.
  remote->openError.reset();
  // Waits the full 2500 ms, longer than the 2 s back-off.
  SpinUntil([] { return false; }, 2500);
  EXPECT_EQ(link.State(), LinkState::Waiting) << "an attempt scheduled before the telling linked";
  // One for each of the three failed attempts; a fourth would mean that something tried again
  // during the wait.
  EXPECT_EQ(remote->reopens, 3);
  controller->Change();
  EXPECT_EQ(link.State(), LinkState::Linked) << "the next device change links";
  link.Stop();
}
}  // namespace
