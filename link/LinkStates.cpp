#include "link/LinkStates.h"

#include <algorithm>

namespace {
constexpr int kRelinkAttempts = 3;     // failures in a row before the user is told
constexpr int kRelinkBackoffMs = 500;  // doubled after each failure
constexpr int kRelinkBackoffDoublings = 4;
}  // namespace

std::optional<int> RelinkDelayMs(int failures) {
  if (failures >= kRelinkAttempts) return std::nullopt;
  return kRelinkBackoffMs << std::clamp(failures, 0, kRelinkBackoffDoublings);
}

LinkLife::Step LinkLife::On(LinkEvent event) {
  using enum LinkEvent;
  Step step{state_};
  // What the event does to the count of failed attempts and to the facts beside the state.
  switch (event) {
    case StartAsked:
    case WaitAsked:
    case ReportDecoded:
    case RemoteLeftList:
    case SessionResumed:
      failures_ = 0;
      failureTold_ = false;
      break;
    case ReaderEndedUnheard:
    case AttemptFailed:
      ++failures_;
      step.tellFailure = failures_ >= kRelinkAttempts && !failureTold_;
      failureTold_ = failureTold_ || step.tellFailure;
      break;
    case SessionLeft:
      sessionActive_ = false;
      break;
    case SessionBack:
      sessionActive_ = true;
      break;
    case SessionAnswered:
      sessionAnswered_ = true;
      break;
    case ReconnectOn:
      autoReconnect_ = true;
      break;
    case ReconnectOff:
      autoReconnect_ = false;
      break;
    default:
      break;
  }
  // Where it leads: each state and what leads out of it. What is not named leaves it as it is.
  switch (state_) {
    case LinkState::Idle:
      if (event == StartOutOfFront || event == WaitAsked) step.to = LinkState::Waiting;
      if (event == LinkMade) step.to = LinkState::Linked;
      break;
    case LinkState::Linked:
      if (event == RemoteLeftList) step.to = AfterLoss(false);
      if (event == ReaderEnded || event == ReaderEndedUnheard) step.to = AfterLoss(true);
      if (event == SessionLeft) step.to = LinkState::Waiting;
      if (event == StopAsked) step.to = LinkState::Idle;
      break;
    case LinkState::Waiting:
    case LinkState::Relinking:
      if (event == LinkMade) step.to = LinkState::Linked;
      if (event == AttemptFailed)
        step.to = RelinkDelay() ? LinkState::Relinking : LinkState::Waiting;
      if (event == RelinkDue || event == SessionLeft) step.to = LinkState::Waiting;
      if (event == StopAsked || event == ReconnectOff) step.to = LinkState::Idle;
      break;
  }
  step.startBackOff =
      step.to == LinkState::Relinking &&
      (event == AttemptFailed || event == ReaderEnded || event == ReaderEndedUnheard);
  state_ = step.to;
  return step;
}

// A lost remote is waited for when the user wants it back: after a reader's end with a new
// attempt scheduled, or plain waiting once the user has been told (the next device change tries
// again); after its departure from the list, for its return to it.
LinkState LinkLife::AfterLoss(bool backOff) const {
  if (!autoReconnect_) return LinkState::Idle;
  return backOff && RelinkDelay() ? LinkState::Relinking : LinkState::Waiting;
}
