/*
 * Plays scripted calls against host::Transport, which stands between the user's requests and the
 * frame loop. Requests such as SeekBy, SeekTo and Step only note what is wanted; the loop collects
 * it with TakeSeek and TakeStep and reports each frame on screen with Shown. The order of these
 * calls decides whether a relative step counts from the pending target or from the frame shown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "host/realtime/transport.h"

namespace {

// Signed, because steps back are negative; the unsigned twin below is for the targets taken.
constexpr int64_t kS = 1'000'000'000;
constexpr uint64_t kUnsignedS = kS;

// Requests that queue up before the frame call merge into one target, counted from the last
// target asked until the run has landed there; the landing frame ends the seek.
TEST(Transport, QueuedRequestsMergeIntoOneTargetNoneLost) {
  // The value is a distance for kBy, a time for kTo and kShown, and unused for kTake.
  struct Request {
    enum Kind { kBy, kTo, kShown, kTake } kind;
    int64_t value;
    std::optional<uint64_t> taken = std::nullopt;  // for kTake: the seek to make
  };
  // The start is a limit at each step, not only at the end: from 3 s, back 5 gives 0 and ahead 5
  // then gives 5 s, not 3. After a landing at 15 s and a frame at 16 s, a step of 5 gives 21 s,
  // not 20.
  const struct {
    const char* what;
    std::vector<Request> requests;
  } cases[] = {
      {"twenty steps ahead",
       {{Request::kShown, 10 * kS}, {Request::kBy, 5 * kS}, {Request::kBy, 5 * kS}, {Request::kBy, 5 * kS},
        {Request::kBy, 5 * kS}, {Request::kTake, 0, 30 * kUnsignedS}, {Request::kTake, 0, std::nullopt}}},
      {"steps while the seek is under way count from its target",
       {{Request::kShown, 10 * kS}, {Request::kBy, 5 * kS}, {Request::kTake, 0, 15 * kUnsignedS}, {Request::kBy, 5 * kS},
        {Request::kTake, 0, 20 * kUnsignedS}, {Request::kShown, 20 * kS}, {Request::kBy, -5 * kS},
        {Request::kTake, 0, 15 * kUnsignedS}}},
      {"back past the start stops at 0",
       {{Request::kShown, 3 * kS}, {Request::kBy, -5 * kS}, {Request::kBy, 5 * kS}, {Request::kTake, 0, 5 * kUnsignedS}}},
      {"a time replaces the target, steps count from it",
       {{Request::kShown, 50 * kS}, {Request::kBy, 5 * kS}, {Request::kTo, 7 * kS}, {Request::kBy, -5 * kS},
        {Request::kTake, 0, 2 * kUnsignedS}}},
      {"the landing ends the seek: steps count from the frame shown",
       {{Request::kShown, 10 * kS}, {Request::kBy, 5 * kS}, {Request::kTake, 0, 15 * kUnsignedS}, {Request::kShown, 15 * kS},
        {Request::kShown, 16 * kS}, {Request::kBy, 5 * kS}, {Request::kTake, 0, 21 * kUnsignedS}}},
  };
  for (const auto& c : cases) {
    // A new transport for each case, so no target or shown time carries over.
    host::Transport transport;
    for (const Request& r : c.requests) {
      switch (r.kind) {
        case Request::kBy: transport.SeekBy(r.value); break;
        case Request::kTo: transport.SeekTo(static_cast<uint64_t>(r.value)); break;
        case Request::kShown: transport.Shown(static_cast<uint64_t>(r.value)); break;
        case Request::kTake: EXPECT_EQ(transport.TakeSeek(), r.taken) << c.what; break;
      }
    }
  }
}

// A step is one frame while paused and nothing while playing; the status says which.
TEST(Transport, StepsOnlyWhilePausedAndTheStatusSaysWhereTheRunStands) {
  host::Transport transport;
  host::StageMarks marks;
  transport.Shown(12'345'000'000);
  transport.Step();
  EXPECT_FALSE(transport.TakeStep());
  // Only the beginning is compared, as rfind from position 0 matches nowhere else; the text in
  // brackets is left open.
  EXPECT_EQ(transport.Status(880, marks).rfind("12.3 s of 12.3 s (", 0), 0u) << transport.Status(880, marks);
  transport.TogglePause();
  transport.Step();
  EXPECT_TRUE(transport.TakeStep());
  // Taking a step uses it up, so one request moves the run by one frame.
  EXPECT_FALSE(transport.TakeStep());
  EXPECT_EQ(transport.Status(880, marks).rfind("paused at 12.345 s, frame 880 (", 0), 0u) << transport.Status(880, marks);
  // 12.345 s less 5 s is 7.345 s, shown as 7.3. A pending seek replaces the whole status, even
  // while paused.
  transport.SeekBy(-5 * kS);
  EXPECT_EQ(transport.Status(880, marks), "seeking 7.3 s");
}

}  // namespace
