#pragma once
// The link's states and what leads out of each, in one place: the state, the failed attempts
// counted towards telling the user, whether the user's session is in front, and whether a lost
// remote is waited for. The link does what a step calls for (start a reader, stop one, start the
// back-off timer); where a step leads is decided here only.
#include <optional>

// Relinking is waiting with an attempt already scheduled; the tray shows both as waiting.
enum class LinkState { Idle, Linked, Waiting, Relinking };

// What happens to the link.
enum class LinkEvent {
  StartAsked,          // the user's start, this session in front: the count starts anew
  StartOutOfFront,     // the user's start while another session is in front
  WaitAsked,           // the start at login: wait for the remote; the count starts anew
  LinkMade,            // a reader runs on the remote
  ReportDecoded,       // a report came on the link: it works, the count starts anew
  RemoteLeftList,      // the linked remote is gone from the device list: the count starts anew
  ReaderEnded,         // the reader ended by itself after the link's first report
  ReaderEndedUnheard,  // the reader ended by itself before any report: a failed attempt
  AttemptFailed,       // a link nobody asked for could not be made
  RelinkDue,           // the back-off is over: the attempt follows at once
  SessionLeft,         // another user's session came to the front
  SessionBack,         // this session came to the front again
  SessionAnswered,     // the session manager's first answer is in
  SessionResumed,      // a link that ran or waited goes on in this session: the count anew
  ReconnectOn,         // the user's reconnect item checked
  ReconnectOff,        // and unchecked: a wait ends, a running link runs on
  StopAsked,           // the user's stop, the settings window shown, the program's end
};

// How long to wait before the next attempt after `failures` failed links in a row, or nothing
// once the user has been told (the next device change tries again).
std::optional<int> RelinkDelayMs(int failures);

class LinkLife {
 public:
  // Where a step leads, and what the link is to do on it beside the move.
  struct Step {
    LinkState to;
    bool tellFailure = false;   // the third failed attempt in a row: the user is told, once
    bool startBackOff = false;  // (re)start the back-off timer, for RelinkDelay()
  };

  // Takes the step `event` leads to from the present state.
  Step On(LinkEvent event);

  LinkState State() const { return state_; }
  int Failures() const { return failures_; }
  // The wait before the attempt a step into Relinking scheduled.
  std::optional<int> RelinkDelay() const { return RelinkDelayMs(failures_); }
  bool AutoReconnect() const { return autoReconnect_; }
  bool SessionActive() const { return sessionActive_; }
  // Until the session manager's first answer the session is only guessed to be in front: the
  // links nobody asked for wait for it.
  bool SessionInFront() const { return sessionActive_ && sessionAnswered_; }
  // The session as the session manager told it when the link was made.
  void SetSessionAtStart(bool active, bool answered) {
    sessionActive_ = active;
    sessionAnswered_ = answered;
  }

 private:
  // Where a link that lost its remote goes.
  LinkState AfterLoss(bool backOff) const;

  LinkState state_ = LinkState::Idle;
  int failures_ = 0;          // failed attempts in a row
  bool failureTold_ = false;  // the user was told of this run of failures
  bool sessionActive_ = true;
  bool sessionAnswered_ = true;
  bool autoReconnect_ = true;
};
