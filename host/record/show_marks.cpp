/*
 * Turns the trace's events, taken in time order, into chapters and subtitle cues. OnEvent keeps
 * one chapter and at most one message open, and a later event closes them; text screen lines stay
 * open until the recording's end is known. Chapters works on a copy, while TakeCues hands its cues
 * over and forgets them. WebVtt formats cues as a file's text.
 */
#include "host/record/show_marks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host/text/cp437.h"

namespace host {
namespace {

constexpr int kAttractLoopStep = 14;
constexpr int kClosedStep = 16;  // the closing transition has turned the picture to colour 0

// Empty text is not a number, so an empty counter ends the words on screen and leaves none.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void ShowMarks::EndWords(uint64_t t_ns) {
  if (words_.text.empty()) return;
  // The end is never before the start, which keeps the cue's length from wrapping below zero.
  words_.end_ns = std::max(t_ns, words_.start_ns);
  ended_.push_back(words_);
  words_ = {};
}

void ShowMarks::OnEvent(const platform::Event& e) {
  using Kind = platform::Event::Kind;
  auto chapter = [&](const std::string& title) {
    if (!chapters_.empty()) chapters_.back().end_ns = e.t_ns;
    chapters_.push_back({e.t_ns, 0, title});
  };
  // Whatever event comes first, the opening chapter starts at 0.
  if (chapters_.empty()) chapters_.push_back({0, 0, "Pictures"});
  switch (e.kind) {
    case Kind::kOpen:
      chapter("Opening: " + e.text);
      break;
    case Kind::kClose:
      chapter("Closing: " + e.text);
      break;
    case Kind::kStage:
      if (e.a == kAttractLoopStep) chapter("Attract loop");
      if (e.a == kClosedStep) EndWords(e.t_ns);
      break;
    // The show's words are code page 437 (its "Nicht Nur f\x81r" is "für"); every cue is UTF-8,
    // as WebVTT, SubRip and MP4's text samples are.
    case Kind::kMessage:
      // The old words must be closed before words_ is overwritten, or their cue would be lost.
      EndWords(e.t_ns);
      words_ = {e.t_ns, 0, Cp437ToUtf8(e.text)};
      break;
    case Kind::kCounter:
      // A number is the counter itself; a word takes its place.
      if (!AllDigits(e.text)) {
        EndWords(e.t_ns);
        words_ = {e.t_ns, 0, Cp437ToUtf8(e.text)};
      }
      break;
    case Kind::kTone:
      if (e.a > 0) EndWords(e.t_ns);
      break;
    case Kind::kConsole:
      if (const size_t first = e.text.find_first_not_of(' '); first != std::string::npos) {
        // Trims spaces at both ends: in "  Bye " first is 2 and the last letter is at 4, so 3
        // characters are kept.
        open_lines_.push_back({e.t_ns, 0, Cp437ToUtf8(e.text.substr(first, e.text.find_last_not_of(' ') - first + 1))});
      }
      break;
    case Kind::kExit:
      exit_ns_ = e.t_ns;
      exited_ = true;
      break;
    default:
      break;
  }
}

std::vector<TimedText> ShowMarks::Chapters(uint64_t end_ns) const {
  std::vector<TimedText> out = chapters_;
  if (out.empty()) out.push_back({0, 0, "Pictures"});
  // With an exit at 10 s and an end at 13 s, the last chapter stops at 10 s and "End" covers the 3
  // s after it.
  if (exited_ && end_ns > exit_ns_) {
    out.back().end_ns = exit_ns_;
    out.push_back({exit_ns_, end_ns, "End"});
  }
  out.back().end_ns = end_ns;
  // A chapter of no length (two that begin at one time) gives way to the next.
  std::vector<TimedText> kept;
  for (const TimedText& c : out) {
    if (c.end_ns > c.start_ns) kept.push_back(c);
  }
  return kept;
}

std::vector<TimedText> ShowMarks::TakeCues(uint64_t end_ns) {
  // The default argument means the recording goes on: words and lines still on screen stay open
  // for a later call.
  if (end_ns != UINT64_MAX) {
    EndWords(end_ns);
    for (TimedText& line : open_lines_) {
      line.end_ns = std::max(end_ns, line.start_ns);
      ended_.push_back(line);
    }
    open_lines_.clear();
  }
  std::vector<TimedText> out;
  out.swap(ended_);
  // Cues are gathered in the order they ended, so they are sorted here; the order holds within one
  // call, and equal starts keep their order.
  std::stable_sort(out.begin(), out.end(), [](const TimedText& a, const TimedText& b) { return a.start_ns < b.start_ns; });
  return out;
}

std::string WebVtt(const std::vector<TimedText>& cues) {
  auto stamp = [](uint64_t t_ns) {
    // Rounds to the nearest millisecond: 1,234,567,890 ns becomes 1235 ms, written 00:00:01.235.
    const uint64_t ms = (t_ns + 500'000) / 1'000'000;
    char text[32];
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 3'600'000,
                  ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
    return std::string(text);
  };
  std::string out = "WEBVTT\n";
  for (const TimedText& cue : cues) {
    std::string end = stamp(cue.end_ns);
    // The rounded stamps are compared, not the times: 1.2 ms and 1.4 ms both give .001, so the end
    // becomes .002.
    if (end == stamp(cue.start_ns)) end = stamp(cue.start_ns + 1'000'000);  // a cue lasts a millisecond at least
    std::string text;
    for (char c : cue.text) {
      // These characters begin or end markup and escapes in WebVTT cue text.
      if (c == '&') {
        text += "&amp;";
      } else if (c == '<') {
        text += "&lt;";
      } else if (c == '>') {
        text += "&gt;";
      } else {
        text += c;
      }
    }
    out += "\n" + stamp(cue.start_ns) + " --> " + end + "\n" + text + "\n";
  }
  return out;
}

}  // namespace host
