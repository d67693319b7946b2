#include "host/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <numeric>

#include "host/files/atomic_file.h"
#include "host/text/cp437.h"
#include "host/run/message.h"
#include "host/files/dump.h"
#include "host/files/own_pictures.h"
#include "host/files/picture_folder.h"
#include "host/record/open_recorders.h"
#include "host/run/file_digest.h"
#include "host/run/output_places.h"
#include "host/run/run_file.h"
#include "main/program.h"
#include "platform/dos.h"
#include "platform/host_files.h"
#include "platform/machine.h"

namespace host {

using platform::pc;

std::atomic<bool> Session::stop_requested_{false};

namespace {

platform::TimeOfDay LocalTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto cs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() / 10 % 100;
  return {static_cast<uint8_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min),
          static_cast<uint8_t>(std::min(tm.tm_sec, 59)), static_cast<uint8_t>(cs)};
}

// The dump written when a step begins: the picture of the stage that just ended.
const char* DumpName(int step) {
  switch (step) {
    case show::kStepOpening: return kDumpFiles[0];
    case show::kStepAttractLoop: return kDumpFiles[1];
    case show::kStepClosing: return kDumpFiles[2];
    case show::kStepClear: return kDumpFiles[3];
    case show::kStepDone: return kDumpFiles[4];
    default: return nullptr;
  }
}

}  // namespace

Session::Session(Options options, Frontend* frontend) : options_(std::move(options)), frontend_(frontend) {
  step_start_ns_.fill(-1);
  const std::string keys = options_.keys.value_or("");
  script_ = ParseKeyScript(keys).script;
  scheduled_.assign(script_.keys.size(), false);
  for (size_t i = 0; i < script_.keys.size(); ++i) {
    const ScriptKey& k = script_.keys[i];
    if (k.step == 0) {
      scheduled_[i] = true;
      due_.push_back({k.offset_ns, 0, i});
    } else {
      waiting_for_step_[k.step].push_back(i);
    }
  }
  // Put on the clock soonest first, and at one time in the order written; sorted, they are
  // a heap already.
  std::stable_sort(due_.begin(), due_.end(), [](const DueKey& a, const DueKey& b) { return a.t_ns < b.t_ns; });
  for (DueKey& key : due_) key.made = due_made_++;
}

void Session::Schedule(uint64_t t_ns, size_t index) {
  scheduled_[index] = true;
  due_.push_back({t_ns, due_made_++, index});
  std::push_heap(due_.begin(), due_.end(), std::greater<>());
  const ScriptKey& k = script_.keys[index];
  ScheduleKey({t_ns, k.is_break, k.stroke}, static_cast<uint32_t>(index));
}

void Session::ScheduleKey(const TimedKey& key, uint32_t tag) {
  platform::ClockEvent event;
  event.kind = key.is_break ? platform::ClockEvent::Kind::kBreak : platform::ClockEvent::Kind::kKey;
  event.stroke = key.stroke;
  event.tag = tag;
  pc.Schedule(key.t_ns, event);
}

std::string Session::Prepare(std::string* dump_made) {
  // Every output is opened before the show plays, so that a place it cannot go is known at
  // once: the dump folder first, so that other outputs may go into it.
  if (!options_.dump.empty()) {
    if (const std::string error = PrepareDumpFolder(options_.dump, dump_made); !error.empty()) {
      return "--dump: " + error;
    }
  }
  if (!options_.trace.empty()) {
    if (const std::string error = trace_.Open(options_.trace); !error.empty()) return "--trace: " + error;
  }
  // The run file is written at the end, into a temporary made now.
  if (!options_.save_keys.empty()) {
    if (const std::string error = run_file_.Open(options_.save_keys); !error.empty()) {
      return "--save-keys: " + error;
    }
  }
  if (const std::string error = OpenRecordings(); !error.empty()) return error;
  if (options_.bundled_pictures) {
    options_.dir = BundledPicturesDirectory();
    if (options_.dir.empty()) return "--replay: the run played the bundled pictures, and none are installed here";
  }
  if (!options_.pictures.empty()) {
    // The places without an image keep the pictures of the folder given, else the bundled ones.
    if (!options_.dir_given) options_.dir = BundledPicturesDirectory();
    if (options_.dir.empty()) options_.dir = ".";
    std::string report;
    if (const std::string error =
            MakeOwnPictures(options_.pictures, options_.dir, &own_pictures_, &report, [this] { return GoOn(); });
        !error.empty()) {
      // Stopped before the show began: nothing is made, as for a refusal.
      if (stop_requested_.load()) return kStopped;
      return "--pictures: " + error;
    }
    if (!report.empty()) WriteMessage(report);
    if (const std::string error = TakeDigests(); !error.empty()) return "--pictures: " + error;
  } else {
    std::string note;
    options_.dir = PictureFolder(options_.dir, options_.dir_given, &note);
    if (!note.empty()) WriteMessage(note);
  }
  return "";
}

int Session::Run() {
  std::string dump_made;
  std::string refused = Prepare(&dump_made);
  if (refused.empty() && frontend_ != nullptr) refused = frontend_->Starting();
  if (!refused.empty()) {
    if (refused != kStopped) WriteMessage("quadshow: " + refused);
    // A run refused at its start makes nothing: the temporaries go, then the dump folder if
    // this run made it.
    trace_.Abandon();
    run_file_.Abandon();
    recorders_.clear();
    if (!options_.dump.empty()) RemoveMadeFolders(options_.dump, dump_made);
    return refused == kStopped ? 255 : kExitUsage;
  }
  // Read once: a run made again for a seek must start at the same time of day.
  start_ = options_.time.value_or(LocalTimeNow());
  if (options_.start_at) live_from_ = *options_.start_at;
  platform::Machine::Settings settings;
  settings.profile = options_.profile;
  settings.start = start_;
  settings.directory = options_.dir;
  settings.seed = options_.seed;
  NoteBundled();
  // Empty unless pictures were made (--pictures, or files dropped on the window).
  settings.memory_files = &own_pictures_;
  int status = 0;
  for (;;) {
    pc.Reset(settings);
    pc.Attach(this);
    show::ResetGlobals();
    show::Overrides = {options_.open_slot, options_.close_slot};
    step_start_ns_.fill(-1);
    pressed_.clear();  // the machine's clock starts empty
    timeline_.Rewind();
    // The keys of the run so far at their times, the script's still to come, and the limit.
    for (const TimedKey& key : timeline_.Ahead()) ScheduleKey(key, kTimelineKey);
    // In the order they were first put on the clock, which then delivers them in it again.
    std::vector<DueKey> due = due_;
    std::sort(due.begin(), due.end());
    for (const DueKey& d : due) {
      const ScriptKey& k = script_.keys[d.index];
      ScheduleKey({d.t_ns, k.is_break, k.stroke}, static_cast<uint32_t>(d.index));
    }
    if (options_.until_ns) pc.Schedule(*options_.until_ns, {.kind = platform::ClockEvent::Kind::kHost, .tag = kUntil});
    console_lines_run_ = 0;
    slots_[0] = slots_[1] = 0;
    try {
      status = show::RunProgram();
      break;
    } catch (const Restart&) {
      settings.directory = options_.dir;  // pictures dropped take the rest from elsewhere
      if (frontend_ != nullptr) frontend_->RunAgain();
      if (trace_.IsOpen()) {
        const std::string error = trace_.Close();
        if (!error.empty()) Complain("--trace: " + error);
        if (const std::string again = trace_.Open(options_.trace); !again.empty()) Complain("--trace: " + again);
      }
      // The recordings too start again with the run, abandoning what they had.
      recorders_.clear();
      if (const std::string again = OpenRecordings(); !again.empty()) Complain(again);
    }
  }
  pc.Attach(nullptr);
  std::fflush(stdout);
  uint64_t end_ns = pc.Now();
  if (!recorders_.empty() && !stopped_ns_ && pc.vga.ShowsText()) end_ns = HoldTextScreen(end_ns);
  progress_.Finish(end_ns);
  for (auto& recorder : recorders_) {
    if (const std::string error = recorder->Finish(end_ns); !error.empty()) Complain(error);
  }
  recorders_.clear();
  recording_frames_ = false;
  if (status == platform::kFileNotFound || status == platform::kPathNotFound || status == platform::kAccessDenied) {
    WriteMessage(PictureFailureLine(options_.dir, status));
  }
  if (!options_.save_keys.empty()) {
    if (const std::string error = SaveKeys(); !error.empty()) Complain("--save-keys: " + error);
  }
  const std::string error = trace_.Close();
  if (!error.empty()) Complain("--trace: " + error);
  if (complained_ && status == 0) status = kExitWriteFailed;
  return status;
}

std::string Session::OpenRecordings() {
  RecordSettings record(options_.sound);
  record.record = options_.record;
  record.audio = options_.audio;
  record.subtitles = options_.record_subtitles;
  record.scale = options_.record_scale;
  record.aspect = options_.record_square ? RecordAspect::kSquare : RecordAspect::kFourThree;
  record.rate = {options_.record_fps_num, options_.record_fps_den};
  record.look = options_.presentation.look;
  const std::string error = OpenRecorders(record, &recorders_);
  recording_frames_ = std::any_of(recorders_.begin(), recorders_.end(), [](const auto& r) { return r->WantsFrames(); });
  frame_pixels_.resize(kFrameWidth * kFrameHeight);
  text_pixels_.resize(kScreenWidth * kScreenHeight);
  text_xrgb_.resize(kScreenWidth * kScreenHeight);
  if (show_progress_ && !recorders_.empty()) {
    std::string names;
    for (const auto& r : recorders_) names += (names.empty() ? "" : ", ") + r->Name();
    progress_.Start(names);
  }
  return error;
}

void Session::OnClockEvent(uint64_t t_ns, const platform::ClockEvent& event) {
  // A burst of keys delivered between two frames can be long: a signal ends it too.
  if (event.tag == kUntil || stop_requested_.load()) {
    stopped_ns_ = t_ns;
    pc.End(255);
  }
  last_key_ns_ = t_ns;
  const TimedKey key{t_ns, event.kind == platform::ClockEvent::Kind::kBreak, event.stroke};
  if (event.tag == kTimelineKey) {
    timeline_.Advance();
    return;
  }
  if (event.tag == kLiveKey && !pressed_.empty()) pressed_.erase(pressed_.begin());
  if (event.tag == kLiveKey && timeline_.AnyAhead()) {
    // The run goes on differently from here: the keys it had ahead never come.
    pc.Unschedule(kTimelineKey);
  }
  if (event.tag < script_.keys.size() && !due_.empty()) {
    // The clock delivers the script's keys in the order of due_, so the key is the first
    // due; once on the timeline it comes from there when the run is made again.
    if (due_.front().index != event.tag) {
      // Not expected; kept right all the same, at the cost of a search.
      const auto at = std::find_if(due_.begin(), due_.end(), [&](const DueKey& d) { return d.index == event.tag; });
      if (at != due_.end()) std::swap(*at, due_.front());
      std::make_heap(due_.begin(), due_.end(), std::greater<>());
    }
    if (due_.front().index == event.tag) {
      std::pop_heap(due_.begin(), due_.end(), std::greater<>());
      due_.pop_back();
    }
  }
  timeline_.Add(key);
}

void Session::PressKey(platform::Keystroke stroke) {
  pressed_.push_back({platform::Machine::FrameStartNs(pc.frame_index()), false, stroke});
  ScheduleKey(pressed_.back(), kLiveKey);
}

void Session::PressBreak() {
  pressed_.push_back({platform::Machine::FrameStartNs(pc.frame_index()), true, {}});
  ScheduleKey(pressed_.back(), kLiveKey);
}

void Session::PlayPictures(const std::vector<std::string>& images) {
  // The places without an image keep the pictures of the folder given, else the bundled ones.
  const std::string others = options_.dir_given ? options_.dir : BundledPicturesDirectory();
  platform::MemoryFiles made;
  std::string report;
  if (const std::string error = MakeOwnPictures(images, others, &made, &report, [this] { return GoOn(); });
      !error.empty()) {
    EndIfStopped(platform::Machine::FrameStartNs(pc.frame_index()));
    WriteMessage("quadshow: dropped files: " + error);
    return;
  }
  if (!report.empty()) WriteMessage(report);
  // A loader may hold a file of the old set open at this frame; the run unwinds at once
  // and the machine's reset closes it before anything reads again.
  own_pictures_ = std::move(made);
  options_.pictures = images;
  options_.picture_digests.clear();
  if (const std::string error = TakeDigests(); !error.empty()) WriteMessage("quadshow: dropped files: " + error);
  options_.dir = others.empty() ? options_.dir : others;
  NoteBundled();
  // A new show: the keys typed so far belong to the one it replaces.
  timeline_ = KeyTimeline{};
  live_ = false;
  throw Restart{};
}

void Session::SeekTo(uint64_t t_ns) {
  live_from_ = {0, t_ns};
  live_ = false;
  if (t_ns >= platform::Machine::FrameStartNs(pc.frame_index())) return;  // on from here
  // The keys pressed at this frame (while paused) are the run's from here, as if they had
  // reached the keyboard before the seek.
  for (const TimedKey& key : pressed_) timeline_.Add(key);
  throw Restart{};
}

bool Session::CatchingUp() const {
  const int64_t base = live_from_.step == 0 ? 0 : step_start_ns_[live_from_.step];
  if (base < 0) return true;
  return platform::Machine::FrameStartNs(pc.frame_index() + 1) <=
         static_cast<uint64_t>(base) + live_from_.offset_ns;
}

namespace {

// A frame the session composed for its recordings, handed on to the front end in place of
// the machine's, so that the front end's composition copies it instead of composing again.
class ComposedFrame final : public platform::FrameSource {
 public:
  ComposedFrame(const platform::FrameSource& source, const uint8_t* pixels, const uint32_t* palette)
      : source_(source), pixels_(pixels), palette_(palette) {}
  bool Blank() const override { return source_.Blank(); }
  void Indexed(uint8_t* pixels, uint32_t* palette) const override {
    std::memcpy(pixels, pixels_, platform::vga::kFrameWidth * platform::vga::kFrameHeight);
    std::memcpy(palette, palette_, 256 * sizeof *palette);
  }
  uint64_t Generation() const override { return source_.Generation(); }
  bool Text() const override { return source_.Text(); }
  void TextXrgb(uint32_t* pixels) const override { source_.TextXrgb(pixels); }
  uint64_t TextGeneration() const override { return source_.TextGeneration(); }

 private:
  const platform::FrameSource& source_;
  const uint8_t* pixels_;
  const uint32_t* palette_;
};

}  // namespace

void Session::OnFrame(uint64_t t_ns, const platform::FrameSource* frame) {
  const bool was_live = live_;
  live_ = !CatchingUp();
  went_live_ = live_ && !was_live;
  if (!recorders_.empty()) {
    const bool composed = frame != nullptr && recording_frames_;
    FrameImage image{frame_pixels_.data(), frame_palette_.data()};
    if (composed && frame->Text()) {
      // The text screen once a generation of its own, which its blinking moves too.
      if (!text_composed_ || frame->TextGeneration() != text_generation_) {
        frame->TextXrgb(text_xrgb_.data());
        IndexTextScreen(text_xrgb_.data(), text_pixels_.data(), text_palette_.data());
        text_composed_ = true;
        text_generation_ = frame->TextGeneration();
      }
      image = {text_pixels_.data(), text_palette_.data(), kScreenWidth, kScreenHeight};
    } else if (composed && (!composed_ || frame->Generation() != composed_generation_)) {
      // Composed once a generation: an equal generation is the same picture.
      frame->Indexed(frame_pixels_.data(), frame_palette_.data());
      composed_ = true;
      composed_generation_ = frame->Generation();
    }
    RecordFrame(t_ns, composed ? &image : nullptr);
  }
  if (stop_requested_.load()) {
    stopped_ns_ = t_ns;
    pc.End(255);
  }
  // A scripted key still due comes however far ahead it lies: the time without keys counts
  // from the last one.
  if (options_.idle_limit_ns && due_.empty() && t_ns - last_key_ns_ >= *options_.idle_limit_ns) {
    std::fprintf(stderr,
                 "quadshow: no scripted key for %llu virtual minutes, so the run ends "
                 "(--until SECONDS runs it longer)\n",
                 static_cast<unsigned long long>(*options_.idle_limit_ns / 60000000000ull));
    pc.End(255);
  }
  if (frontend_ != nullptr) {
    if (went_live_) frontend_->WentLive(t_ns);
    if (frame != nullptr && composed_ && recording_frames_ && frame->Generation() == composed_generation_) {
      const ComposedFrame composed(*frame, frame_pixels_.data(), frame_palette_.data());
      frontend_->Frame(t_ns, &composed);
    } else {
      frontend_->Frame(t_ns, frame);
    }
  }
}

bool Session::GoOn() {
  if (frontend_ != nullptr) frontend_->Waiting();
  return !stop_requested_.load();
}

void Session::RecordFrame(uint64_t t_ns, const FrameImage* image) {
  for (size_t i = recorders_.size(); i-- > 0;) {
    const bool wants = image != nullptr && recorders_[i]->WantsFrames();
    if (const std::string error = recorders_[i]->Frame(t_ns, wants ? image : nullptr); !error.empty()) {
      DropRecorder(i, error);
    }
  }
  progress_.Update(t_ns);
}

uint64_t Session::HoldTextScreen(uint64_t end_ns) {
  // The display goes on as the PC's did, frame by frame, the cursor blinking with it; the
  // first picture is the screen as the show left it.
  const uint64_t until = end_ns + kTextScreenHoldNs;
  FrameImage image{text_pixels_.data(), text_palette_.data(), kScreenWidth, kScreenHeight};
  uint64_t frame = pc.frame_index();
  for (uint64_t t = end_ns; t < until; t = platform::Machine::FrameStartNs(++frame)) {
    if (recording_frames_) {
      pc.vga.ComposeText(text_xrgb_.data(), frame);
      IndexTextScreen(text_xrgb_.data(), text_pixels_.data(), text_palette_.data());
    }
    RecordFrame(t, recording_frames_ ? &image : nullptr);
  }
  return until;
}

void Session::EndIfStopped(uint64_t t_ns) {
  if (!stop_requested_.load()) return;
  stopped_ns_ = t_ns;
  pc.End(255);
}

void Session::OnSpeaker(uint64_t t_ns, platform::SpeakerState state) {
  for (size_t i = recorders_.size(); i-- > 0;) {
    if (const std::string error = recorders_[i]->Speaker(t_ns, state); !error.empty()) DropRecorder(i, error);
  }
  if (frontend_ != nullptr && !CatchingUp()) frontend_->Speaker(t_ns, state);
}

void Session::DropRecorder(size_t index, const std::string& error) {
  Complain(error);
  recorders_.erase(recorders_.begin() + static_cast<ptrdiff_t>(index));
  recording_frames_ = std::any_of(recorders_.begin(), recorders_.end(), [](const auto& r) { return r->WantsFrames(); });
}

std::string Session::KeysScript(const std::vector<TimedKey>& keys) const {
  std::string script;
  for (const TimedKey& key : keys) {
    ScriptTime when{0, key.t_ns};
    int64_t latest = -1;
    for (int step = 1; step <= 19; ++step) {
      const int64_t begun = step_start_ns_[step];
      if (begun >= 0 && static_cast<uint64_t>(begun) <= key.t_ns && begun >= latest) {
        latest = begun;
        when = {step, key.t_ns - static_cast<uint64_t>(begun)};
      }
    }
    if (!script.empty()) script += ' ';
    script += FormatScriptTime(when) + ":" + FormatKeyName(key.is_break, key.stroke);
  }
  return script;
}

std::string Session::TakeDigests() {
  if (options_.picture_digests.size() == options_.pictures.size()) return "";
  options_.picture_digests.clear();
  for (const std::string& image : options_.pictures) {
    std::string digest;
    if (std::string error = FileDigest(image, &digest); !error.empty()) return error;
    options_.picture_digests.push_back(digest);
  }
  return "";
}

void Session::NoteBundled() {
  const std::string bundled = BundledPicturesDirectory();
  std::error_code error;
  playing_bundled_ = !bundled.empty() && std::filesystem::equivalent(platform::host_files::PathOf(options_.dir),
                                                                     platform::host_files::PathOf(bundled), error);
}

RunFile Session::RunSoFar() const {
  RunFile run;
  run.time = start_;
  if (pc.random().seeded()) {
    run.seed = pc.random().seed();
  } else {
    run.seed = options_.seed;
  }
  run.machine = options_.profile->name;
  // The bundled pictures are named as such, so that the run replays wherever they are
  // installed; a folder of one's own by its whole path.
  std::error_code error;
  if (playing_bundled_) {
    run.bundled = true;
  } else {
    const std::filesystem::path dir = std::filesystem::absolute(options_.dir, error);
    run.dir = error ? options_.dir : dir.lexically_normal().string();
  }
  for (size_t i = 0; i < options_.pictures.size() && i < options_.picture_digests.size(); ++i) {
    const std::filesystem::path image = std::filesystem::absolute(options_.pictures[i], error);
    run.images.push_back({options_.picture_digests[i], error ? options_.pictures[i] : image.lexically_normal().string()});
  }
  run.open_slot = static_cast<uint16_t>(slots_[0] != 0 ? slots_[0] : options_.open_slot);
  run.close_slot = static_cast<uint16_t>(slots_[1] != 0 ? slots_[1] : options_.close_slot);
  // A key pressed drops the timeline's keys ahead when it reaches the keyboard.
  if (pressed_.empty()) {
    run.keys = KeysScript(timeline_.keys());
  } else {
    std::vector<TimedKey> keys = timeline_.Taken();
    keys.insert(keys.end(), pressed_.begin(), pressed_.end());
    run.keys = KeysScript(keys);
  }
  // The script's keys not yet delivered, as written: those waiting for their step, then
  // those due, soonest first.
  std::vector<DueKey> due = due_;
  std::sort(due.begin(), due.end());
  std::vector<size_t> pending;
  for (size_t i = 0; i < script_.keys.size(); ++i) {
    if (!scheduled_[i]) pending.push_back(i);
  }
  for (const DueKey& d : due) pending.push_back(d.index);
  for (size_t i : pending) {
    const ScriptKey& k = script_.keys[i];
    if (!run.keys.empty()) run.keys += ' ';
    run.keys += FormatScriptTime({k.step, k.offset_ns}) + ":" + FormatKeyName(k.is_break, k.stroke);
  }
  run.until_ns = options_.until_ns;
  return run;
}

std::string Session::SaveKeys() {
  RunFile run = RunSoFar();
  run.keys = KeysScript(timeline_.Taken());
  run.until_ns = stopped_ns_;
  const std::string text = FormatRunFile(run);
  std::fwrite(text.data(), 1, text.size(), run_file_.stream());
  return run_file_.Commit();
}

bool Session::OnConsoleLine(uint64_t t_ns, std::string_view line) {
  if (frontend_ != nullptr && frontend_->ConsoleLine(t_ns, line)) return true;
  // A run made again for a seek passes through the lines already written.
  if (++console_lines_run_ <= console_lines_) return true;
  console_lines_ = console_lines_run_;
  const std::string text = Cp437ToUtf8(line);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
}

void Session::OnEvent(const platform::Event& event) {
  trace_.Write(event);
  for (auto& recorder : recorders_) recorder->Event(event);
  if (event.kind == platform::Event::Kind::kOpen) slots_[0] = event.a;
  if (event.kind == platform::Event::Kind::kClose) slots_[1] = event.a;
  if (event.kind == platform::Event::Kind::kStage && event.a >= 1 && event.a <= 19) {
    // A run made again for a seek begins its steps again; their keys are scheduled once.
    for (size_t i : waiting_for_step_[event.a]) {
      if (!scheduled_[i]) Schedule(event.t_ns + script_.keys[i].offset_ns, i);
    }
    step_start_ns_[event.a] = static_cast<int64_t>(event.t_ns);
    if (!options_.dump.empty()) Dump(event.a);
  }
  if (frontend_ != nullptr) frontend_->Event(event);
}

void Session::Dump(int step) {
  const char* name = DumpName(step);
  if (name == nullptr) return;
  const std::string error = WritePng(options_.dump + "/" + name, VirtualScreenImage(pc));
  if (!error.empty()) Complain("--dump: " + error);
}

void Session::Complain(const std::string& message) {
  if (!complained_) {
    const std::string line = "quadshow: " + message;
    if (frontend_ == nullptr || !frontend_->Message(line)) WriteMessage(line);
  }
  complained_ = true;
}

}  // namespace host
