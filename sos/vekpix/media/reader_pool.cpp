// reader_pool: stand-ins for media readers, and the pool of the readers open behind them.
#include "sos/vekpix/media/reader_pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/ptrarray.h"

namespace {

// A file as the system knows it: a file changed or replaced since is looked at afresh.
struct file_id {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_s = 0, mtime_ns = 0;
  bool operator==(const file_id&) const = default;
};

bool regular_file(const char* path, file_id* id) {
  struct stat st {};
  if (path == nullptr || path[0] == 0 || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (id != nullptr) *id = file_id{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return true;
}

// What a reader answered once it was open, or that the file does not open that way.
struct reader_facts {
  bool opens = false;
  file_id id;  // of the path asked for
  // The file the open may read in the path's place, as it was: whether it was there, and which it was.
  bool also_there = false;
  file_id also_id;
  std::string opened_path, class_name;
  bool video = false, audio = false, open_for_reading = false, seekable = false, sample_access = false;
  int32_t width = 0, height = 0, channels = 0, rate = 0, next_frame_rate = 0, channel_count = 0;
  double fps = 0;
  int64_t duration = 0;
};

// The facts as they hold for path (id) and the file `also` the open may read in its place.
std::shared_ptr<reader_facts> facts_for(const file_id& id, const char* also) {
  auto f = std::make_shared<reader_facts>();
  f->id = id;
  f->also_there = also != nullptr && regular_file(also, &f->also_id);
  return f;
}

bool facts_hold(const reader_facts& f, const file_id& id, const char* also) {
  file_id now;
  const bool there = also != nullptr && regular_file(also, &now);
  return f.id == id && there == f.also_there && (!there || now == f.also_id);
}

std::shared_ptr<const reader_facts> facts_of(mmstreamio* r, const char* asked, const file_id& id, const char* also) {
  std::shared_ptr<reader_facts> f = facts_for(id, also);
  f->opens = true;
  f->opened_path = r->path.GetLength() > 0 ? r->path.GetText() : asked;
  f->class_name = r->GetClassName();
  f->video = r->HasVideo();
  f->audio = r->HasAudio();
  f->open_for_reading = r->IsOpenForReading();
  f->seekable = r->IsSeekable();
  f->sample_access = r->SampleAccess() != nullptr;
  f->width = r->VideoWidth();
  f->height = r->VideoHeight();
  f->channels = r->AudioChannels();
  f->rate = r->AudioSampleRate();
  f->next_frame_rate = r->NextSampleFrameRate();
  f->channel_count = r->ChannelCount();
  f->fps = r->FramesPerSecond();
  f->duration = r->Duration();
  return f;
}

// A stand-in's place in the pool: how its reader is made, and the reader while it is open.
struct pool_entry {
  pool_entry(reader_open_fn fn, std::string p) : open(std::move(fn)), path(std::move(p)) {}
  reader_open_fn open;
  std::string path;
  ownedarray holder;             // the reader and what its open left beside it; under the pool's lock
  mmstreamio* reader = nullptr;  // set under the lock before is_open turns true
  // Calls using the reader (and a picture asked ahead); the pool closes only a reader with none. A
  // caller counts itself in, then looks whether the reader is open and not being closed; the pool marks
  // it as being closed, then looks whether anyone counted in: one of the two always sees the other.
  std::atomic<int32_t> pins{0};
  std::atomic<bool> closing{false};
  std::atomic<bool> is_open{false};
  std::atomic<uint64_t> used{0};  // the pool's clock at the last use (see pool_state::clock)
  bool opening = false;           // under the lock: an open for it is under way
};

struct pool_state {
  std::mutex lock;
  std::condition_variable changed;  // an open under way has ended
  std::vector<pool_entry*> open;    // the entries with an open reader; under the lock
  std::atomic<int32_t> open_count{0};
  std::atomic<int32_t> limit{kPooledReadersDefault};
  // Advances at every open and every reader made anew: the readers used since the last one share a
  // time, which is all the choice of the least recently used needs, and a read only reads the clock.
  std::atomic<uint64_t> clock{0};
  std::atomic<uint64_t> opens{0};

  std::mutex facts_lock;
  std::unordered_map<std::string, std::shared_ptr<const reader_facts>> facts;

  std::mutex refusal_lock;
  media_refusal refused;
};

pool_state& pool() {
  static auto* state = new pool_state();  // never destroyed: stand-ins may outlive the statics
  return *state;
}

void close_readers(ownedarray* readers) {
  for (uint64_t i = 0; i < readers->GetCount(); i++)
    if (auto* r = dynamic_cast<mmstreamio*>(readers->At(i))) (void)r->Close();
  readers->Clear();
}

void move_all(ownedarray* from, ownedarray* to) {
  while (rootobject* o = from->PopFirst()) (void)to->PushOrDelete(o);
}

// Under the lock: the entry's reader leaves the pool into doomed (closed once the lock is let go).
void detach_locked(pool_state& p, pool_entry* e, ownedarray* doomed) {
  e->is_open.store(false);
  e->reader = nullptr;
  move_all(&e->holder, doomed);
  p.open.erase(std::remove(p.open.begin(), p.open.end(), e), p.open.end());
  p.open_count.store(static_cast<int32_t>(p.open.size()));
}

// Under the lock: while more readers are open than the limit, the least recently used one that nothing
// uses goes into doomed.
void trim_locked(pool_state& p, ownedarray* doomed) {
  const size_t limit = static_cast<size_t>(std::max(1, p.limit.load()));
  if (p.open.size() <= limit) return;
  std::vector<pool_entry*> idle;
  for (pool_entry* e : p.open)
    if (e->pins.load() == 0) idle.push_back(e);
  std::sort(idle.begin(), idle.end(), [](pool_entry* a, pool_entry* b) { return a->used.load() < b->used.load(); });
  for (pool_entry* e : idle) {
    if (p.open.size() <= limit) break;
    e->closing.store(true);
    if (e->pins.load() == 0) detach_locked(p, e, doomed);
    e->closing.store(false);
  }
}

void touch(pool_state& p, pool_entry* e) {
  const uint64_t now = p.clock.load(std::memory_order_relaxed);
  if (e->used.load(std::memory_order_relaxed) != now) e->used.store(now, std::memory_order_relaxed);
}

// Under the lock: the reader made of `made` becomes the entry's, counted in once (for its caller).
void install_locked(pool_state& p, pool_entry* e, ownedarray* made, mmstreamio* r, ownedarray* doomed) {
  p.clock.fetch_add(1, std::memory_order_relaxed);
  move_all(made, &e->holder);
  e->reader = r;
  e->pins.fetch_add(1);
  touch(p, e);
  e->is_open.store(true);
  p.open.push_back(e);
  p.open_count.store(static_cast<int32_t>(p.open.size()));
  trim_locked(p, doomed);
}

bool refusal_error(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// The stand-in.
class pooled_reader : public mmstreamio {
 public:
  pooled_reader(std::shared_ptr<const reader_facts> facts, reader_open_fn open, const char* asked)
      : facts_(std::move(facts)), entry_(std::make_unique<pool_entry>(std::move(open), asked)) {
    path.SetText(facts_->opened_path.c_str());
    state = 2;
  }
  ~pooled_reader() override { pooled_reader::Close(); }

  // The reader that opened the file makes the stand-in's first open reader (counted out again).
  void Adopt(ownedarray* made, mmstreamio* r) {
    pool_state& p = pool();
    ownedarray doomed;
    {
      std::lock_guard<std::mutex> hold(p.lock);
      install_locked(p, entry_.get(), made, r, &doomed);
      entry_->pins.fetch_sub(1);
      trim_locked(p, &doomed);
    }
    close_readers(&doomed);
  }

  const char* GetClassName() const override { return facts_->class_name.c_str(); }
  kresult Describe(dynstring* out) const override {
    if (out == nullptr) return VX_BADARG;
    auto* self = const_cast<pooled_reader*>(this);
    mmstreamio* r = self->Pin();
    const kresult rc = r != nullptr ? r->Describe(out) : mmstreamio::Describe(out);
    if (r != nullptr) self->Unpin();
    return rc;
  }
  kresult DumpStructure(dynstring* out) override {
    mmstreamio* r = Pin();
    const kresult rc = r != nullptr ? r->DumpStructure(out) : VX_FAIL;
    if (r != nullptr) Unpin();
    return rc;
  }

  // What the file is: the facts, without an open.
  bool HasVideo() override { return open() && facts_->video; }
  bool HasAudio() override { return open() && facts_->audio; }
  bool IsOpenForReading() override { return open() && facts_->open_for_reading; }
  bool IsSeekable() override { return facts_->seekable; }
  int VideoWidth() override { return open() ? facts_->width : 0; }
  int VideoHeight() override { return open() ? facts_->height : 0; }
  double FramesPerSecond() override { return open() ? facts_->fps : 0.0; }
  int AudioChannels() override { return open() ? facts_->channels : 0; }
  int AudioSampleRate() override { return open() ? facts_->rate : 0; }
  int NextSampleFrameRate() override { return open() ? facts_->next_frame_rate : 0; }
  int ChannelCount() override { return open() ? facts_->channel_count : 0; }
  int64_t Duration() override { return open() ? facts_->duration : 0; }
  mmstreamio* SampleAccess() override { return open() && facts_->sample_access ? this : nullptr; }

  // Reads: through the reader, open for the call (or for a hold around it).
  pixelimage* GetVideoFrame(int64_t time_us, dynstring* digest) override {
    mmstreamio* r = Use();
    if (r == nullptr) return nullptr;
    if (ahead_ != nullptr) Settle(r);
    pixelimage* got = r->GetVideoFrame(time_us, digest);
    // The caller may keep the picture while other readers open and close: it gets a copy of its own.
    pixelimage* out = nullptr;
    if (got != nullptr && got->CopyTo(&frame) == VX_OK) {
      frame.centre.x = got->centre.x;
      frame.centre.y = got->centre.y;
      frame.centre.z = got->centre.z;
      out = &frame;
    }
    Done();
    return out;
  }
  pixelimage* VideoFrameInto(int64_t time_us, dynstring* digest, pixelimage* into) override {
    // A picture asked ahead is taken from the reader that was asked (it stayed open for it).
    const bool asked = ahead_ != nullptr;
    mmstreamio* r = asked ? ahead_ : Use();
    ahead_ = nullptr;
    if (r == nullptr) return nullptr;
    pixelimage* got = r->VideoFrameInto(time_us, digest, into);
    if (asked)
      Unpin();
    else
      Done();
    return got;
  }
  void PrefetchVideoFrame(int64_t time_us, pixelimage* into) override {
    if (ahead_ == nullptr) ahead_ = Pin();
    if (ahead_ != nullptr) ahead_->PrefetchVideoFrame(time_us, into);
  }
  void SettleVideo() override {
    if (ahead_ == nullptr) return;
    mmstreamio* r = ahead_;
    Settle(r);
  }
  int32_t* GetSampleFrameAt(int64_t time_us) override {
    // Under a hold the reader stays open: its own frame serves, as a reader's does, until the next read.
    if (holds_ > 0) return held_ != nullptr ? held_->GetSampleFrameAt(time_us) : nullptr;
    mmstreamio* r = Use();
    if (r == nullptr) return nullptr;
    int32_t* f = CopyFrame(r->GetSampleFrameAt(time_us));
    Done();
    return f;
  }
  int32_t* NextSampleFrame() override {
    mmstreamio* r = Use();
    if (r == nullptr) return nullptr;
    int32_t* f = CopyFrame(r->NextSampleFrame());
    Done();
    return f;
  }

  // pooled_hold's: the reader counted in once for the reads until the outermost release.
  void Hold() {
    if (holds_++ == 0) held_ = Pin();
  }
  void Release() {
    if (holds_ > 0 && --holds_ == 0 && held_ != nullptr) {
      held_ = nullptr;
      Unpin();
    }
  }
  void Rewind() override {
    // A reader opened afresh starts at the beginning anyway.
    if (!entry_->is_open.load()) return;
    if (mmstreamio* r = Pin()) {
      r->Rewind();
      Unpin();
    }
  }

  [[nodiscard]] kresult OpenVideo(const char*) override { return VX_FAIL; }
  [[nodiscard]] kresult OpenAudio(const char*) override { return VX_FAIL; }
  [[nodiscard]] kresult Create(const char*, int, int, int, int, int, double) override { return VX_FAIL; }

  // The reader leaves the pool and the stand-in reads no more.
  kresult Close() override {
    SettleVideo();
    if (held_ != nullptr) {
      held_ = nullptr;
      Unpin();
    }
    closed_ = true;
    state = 0;
    frame.Free();
    pool_state& p = pool();
    ownedarray doomed;
    {
      std::unique_lock<std::mutex> hold(p.lock);
      p.changed.wait(hold, [&] { return !entry_->opening; });
      if (entry_->is_open.load()) detach_locked(p, entry_.get(), &doomed);
    }
    close_readers(&doomed);
    return VX_FAIL;
  }

 private:
  bool open() const { return !closed_ && facts_->opens; }

  // The reader for one read: the held one, else one counted in until Done.
  mmstreamio* Use() { return holds_ > 0 ? held_ : Pin(); }
  void Done() {
    if (holds_ == 0) Unpin();
  }

  // The reader, open and counted in until Unpin; null when it cannot be opened.
  mmstreamio* Pin() {
    if (!open()) return nullptr;
    pool_state& p = pool();
    pool_entry& e = *entry_;
    e.pins.fetch_add(1);
    if (e.is_open.load() && !e.closing.load()) {
      touch(p, &e);
      return e.reader;
    }
    e.pins.fetch_sub(1);
    return PinOpening();
  }

  mmstreamio* PinOpening() {
    pool_state& p = pool();
    pool_entry& e = *entry_;
    std::unique_lock<std::mutex> hold(p.lock);
    p.changed.wait(hold, [&] { return !e.opening; });
    if (e.is_open.load()) {
      e.pins.fetch_add(1);
      touch(p, &e);
      return e.reader;
    }
    e.opening = true;
    hold.unlock();
    // Opened with no lock held: another stand-in's reads go on meanwhile.
    ownedarray made, doomed;
    mmstreamio* r = regular_file(e.path.c_str(), nullptr) ? e.open(&made) : nullptr;
    // A file the system refuses now is counted, for the program to say.
    if (r == nullptr && regular_file(e.path.c_str(), nullptr)) (void)media_refusal_of(e.path.c_str());
    hold.lock();
    e.opening = false;
    if (r != nullptr) install_locked(p, &e, &made, r, &doomed);
    p.changed.notify_all();
    hold.unlock();
    if (r != nullptr) p.opens.fetch_add(1);
    close_readers(&made);
    close_readers(&doomed);
    return r;
  }

  void Unpin() {
    pool_state& p = pool();
    entry_->pins.fetch_sub(1);
    if (p.open_count.load() <= p.limit.load()) return;
    // More were in use at once than the pool keeps: the ones now idle beyond it are closed.
    ownedarray doomed;
    {
      std::lock_guard<std::mutex> hold(p.lock);
      trim_locked(p, &doomed);
    }
    close_readers(&doomed);
  }

  // The picture asked ahead of r finished or dropped; r counted out.
  void Settle(mmstreamio* r) {
    r->SettleVideo();
    if (r == ahead_) {
      ahead_ = nullptr;
      Unpin();
    }
  }

  int32_t* CopyFrame(const int32_t* f) {
    if (f == nullptr) return nullptr;
    const int32_t n = std::clamp(facts_->channels > 0 ? facts_->channels : facts_->channel_count, 0, SAMPLE_FRAME_CHANNELS);
    std::fill(std::copy_n(f, n, values_), values_ + SAMPLE_FRAME_CHANNELS, 0);
    return values_;
  }

  std::shared_ptr<const reader_facts> facts_;
  std::unique_ptr<pool_entry> entry_;
  mmstreamio* ahead_ = nullptr;  // the reader a picture was asked of ahead (counted in until taken)
  int32_t holds_ = 0;            // pooled_hold's nesting
  mmstreamio* held_ = nullptr;   // the reader counted in for them (null when it could not be opened)
  bool closed_ = false;
  int32_t values_[SAMPLE_FRAME_CHANNELS] = {};
};

}  // namespace

mmstreamio* open_pooled_reader(ownedarray* owner, const char* path, const char* kind, reader_open_fn open, const char* also) {
  file_id id;
  if (owner == nullptr || !open || !regular_file(path, &id)) return nullptr;
  pool_state& p = pool();
  const std::string key = std::string(kind != nullptr ? kind : "") + '\n' + path;
  std::shared_ptr<const reader_facts> facts;
  {
    std::lock_guard<std::mutex> hold(p.facts_lock);
    if (auto found = p.facts.find(key); found != p.facts.end()) facts = found->second;
  }
  // The facts hold while the file (and the one the open may read in its place) stays the same.
  if (facts != nullptr && !facts_hold(*facts, id, also)) facts.reset();
  ownedarray made;
  mmstreamio* r = nullptr;
  if (facts == nullptr) {
    r = open(&made);
    if (r == nullptr) {
      close_readers(&made);
      // A file the system refused is looked at again next time; one that does not open this way is
      // remembered as such.
      if (media_refusal_of(path) != 0) return nullptr;
      facts = facts_for(id, also);
    } else {
      facts = facts_of(r, path, id, also);
      p.opens.fetch_add(1);
    }
    std::lock_guard<std::mutex> hold(p.facts_lock);
    p.facts[key] = facts;
  }
  if (!facts->opens) return nullptr;
  auto* stand_in = new (std::nothrow) pooled_reader(facts, std::move(open), path);
  if (stand_in == nullptr || owner->Push(stand_in) != VX_OK) {
    delete stand_in;
    close_readers(&made);
    return nullptr;
  }
  if (r != nullptr) stand_in->Adopt(&made, r);
  return stand_in;
}

mmstreamio* adopt_pooled_reader(ownedarray* owner, ownedarray* from, mmstreamio* reader, reader_open_fn reopen) {
  if (owner == nullptr || from == nullptr || reader == nullptr || !reopen) return nullptr;
  bool held = false;
  for (uint64_t i = 0; i < from->GetCount() && !held; i++) held = from->At(i) == reader;
  file_id id;
  const std::string asked = reader->path.GetText();
  if (!held || !regular_file(asked.c_str(), &id)) return nullptr;
  auto* stand_in = new (std::nothrow) pooled_reader(facts_of(reader, asked.c_str(), id, nullptr), std::move(reopen), asked.c_str());
  if (stand_in == nullptr || owner->Push(stand_in) != VX_OK) {
    delete stand_in;
    return nullptr;
  }
  ownedarray made;
  move_all(from, &made);
  stand_in->Adopt(&made, reader);
  return stand_in;
}

pooled_hold::pooled_hold(mmstreamio* reader) {
  if (auto* r = dynamic_cast<pooled_reader*>(reader)) {
    r->Hold();
    held_ = r;
  }
}

pooled_hold::~pooled_hold() {
  if (held_ != nullptr) static_cast<pooled_reader*>(held_)->Release();
}

int32_t pooled_reader_limit() { return pool().limit.load(); }

int32_t set_pooled_reader_limit(int32_t limit) {
  pool_state& p = pool();
  const int32_t former = p.limit.exchange(std::max(1, limit));
  ownedarray doomed;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    trim_locked(p, &doomed);
  }
  close_readers(&doomed);
  return former;
}

int32_t pooled_readers_open() { return pool().open_count.load(); }

uint64_t pooled_reader_opens() { return pool().opens.load(); }

media_refusal last_media_refusal() {
  pool_state& p = pool();
  std::lock_guard<std::mutex> hold(p.refusal_lock);
  return p.refused;
}

bool note_media_refusal(const char* path, int error) {
  if (!refusal_error(error)) return false;
  pool_state& p = pool();
  std::lock_guard<std::mutex> hold(p.refusal_lock);
  p.refused.count++;
  p.refused.path = path != nullptr ? path : "";
  p.refused.error = error;
  return true;
}

int media_refusal_of(const char* path) {
  if (path == nullptr || path[0] == 0) return 0;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  const int error = errno;
  return note_media_refusal(path, error) ? error : 0;
}
