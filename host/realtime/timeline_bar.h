// The timeline bar of the live front ends: where the stages of a run begin, the time the
// run stands at, and the virtual time under a point of the bar.
//
// Invariants: marks are kept in time order, each once, however often the run is made again
// from its start (it reports the same marks again, since it is the same run); a branch (a
// new key at time t) drops the marks after t, which the run no longer passes through. The
// bar lies over the bottom rows of the picture and spans from 0 to a little beyond the
// furthest time the run has reached, so that a person can also seek ahead of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

struct StageMark {
  enum class Kind { kPicture, kOpening, kPass, kClosing };
  uint64_t t_ns = 0;
  Kind kind = Kind::kPicture;
  std::string label;  // "schutz.los", "OpenSpiralOutward", "pass 2", "CloseDiagonals"
};

class StageMarks {
 public:
  // Every event of the run, and every frame time reached.
  void OnEvent(const platform::Event& event);
  void Reached(uint64_t t_ns);
  // The run is made again from its start; the marks known stay.
  void Rewind() { since_counter_tone_ = false; }
  // The run goes on differently from t_ns on: the marks after it go.
  void Branch(uint64_t t_ns);

  const std::vector<StageMark>& marks() const { return marks_; }
  uint64_t reached_ns() const { return reached_ns_; }
  // What the run shows at t_ns, for a title: the label of the last mark begun by then.
  std::string Describe(uint64_t t_ns) const;

 private:
  void Add(uint64_t t_ns, StageMark::Kind kind, std::string label);
  std::vector<StageMark> marks_;
  uint64_t reached_ns_ = 0;
  bool in_loop_ = false;
  bool since_counter_tone_ = false;  // a tone of the pass's beat came after the last counter
};

struct BarView {
  uint64_t now_ns = 0;
  int hover_x = -1;  // the pointer's column over the bar, or -1
};

constexpr int kBarRows = 10;

// The end of the bar's span for a run that stands at now_ns.
uint64_t BarEndNs(const StageMarks& marks, uint64_t now_ns);
// Whether picture point (x, y) of a width x height picture lies on the bar.
bool OnBar(int x, int y, int width, int height);
// The virtual time at column x of the bar.
uint64_t BarTimeAt(int x, int width, uint64_t end_ns);
int BarColumnOf(uint64_t t_ns, int width, uint64_t end_ns);
// Draws the bar over the bottom rows of a width x height 0x00RRGGBB picture: the rows
// under it dimmed, not hidden, and the track, the marks and the time now on them.
void DrawTimelineBar(uint32_t* pixels, int width, int height, const StageMarks& marks,
                     const BarView& view);

}  // namespace host
