// digmap: a slide show of picture selections. It gathers the picture selections (dig_video entries) of
// every picture whose dig was saved recently, and a worker thread shows them one after the other: it
// loads the entry's picture, turns it by the entry's rotation and keeps it as the map's own pixels. The
// page that hosts the map draws the selected rectangle of it into its area of the screen, and steps,
// restarts or asks for a new gathering on the user's keys.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/imageviewport.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/worker.h"

class gui;
class kobjlist;

class digmap : public bitmap {
 public:
  using base = bitmap;
  // Paused, not running, no host gui, nothing gathered.
  digmap();
  // Stops the worker and joins it (a picture load runs to its end first), then frees the members.
  ~digmap() override;
  // The worker calls the map: it is stopped while the map is still whole.
  void StopOwnThreads() override;

  // New slots: the milliseconds a picture is shown and paused; 5000 each. A picture stays for
  // (pause + show) / 1000 + 2 whole seconds.
  virtual int32_t GetShowMilliseconds();
  virtual int32_t GetPauseMilliseconds();

  // Starts the worker thread (a worker that ended before is joined first): K_EXISTS when it already
  // runs, K_FAIL when no thread could be made, else K_OK.
  kresult Start();
  // Stops the worker and joins it (its host page goes); Start makes a new one. K_OK, or K_TIMEOUT when
  // it did not end within the deadline (reported and left detached).
  kresult Stop();
  // Makes the worker show the entry delta positions after the one shown last (before it for a negative
  // delta), wrapping; nothing on an empty map. K_OK.
  kresult Step(int32_t delta);
  // Makes the worker show the first entry next; nothing on an empty map. K_OK.
  kresult Restart();
  // The media path of the picture the map holds.
  void GetCurrentPath(kstring* out);
  // Draws the held picture (the entry's rectangle of it) into target, shrunk to fit and centred over
  // the background colour: K_OK when drawn or already up to date, K_FAIL without a host gui, K_BADARG when
  // there is nothing to draw. Never waits for a gathering or a picture load.
  kresult RenderInto(pixelimage* target, pixelimage* scratch, heapbuffer* weights);

  // The worker's steps (public for the host's tests).
  // Gathers the entries: K_OK; K_FAIL without a host, while paused or when stopped; K_EMPTY when there is
  // nothing to show; K_BADARG without an Entries array. The dig files are opened without the lock; the new
  // list is swapped in under it.
  kresult CollectEntries();
  // Shows the entries one after the other until a rebuild is asked for (K_OK), or a stop (K_FAIL); K_FAIL
  // when there is nothing to show, no host, or the map is paused.
  kresult RunCycle();
  // The worker: gathers until that works, then cycles while not paused. K_OK.
  kresult Run();

  // What the host sets.
  void SetHostGui(gui* g);
  gui* GetHostGui() const { return host.load(); }
  void SetBackground(argb c) { background.store(c); }
  void SetPaused(bool on);
  bool IsPaused() const { return paused.load() != 0; }
  void RequestRebuild();
  void ClearUpToDate() { up_to_date.store(0); }
  bool IsUpToDate() const { return up_to_date.load() != 0; }

  // State, for the host and its tests.
  bool IsRunning() const { return runner.IsRunning(); }
  bool IsGathering() const { return gathering.load() != 0; }
  int32_t GetEntryCount();
  int32_t GetIndex();
  // Pictures loaded by the worker since construction.
  int32_t GetLoadCount() const { return loads.load(); }

 private:
  bool Stopping() const;
  bool HostReady();
  // Waits out an entry's time; true when the worker must stop.
  bool Dwell();
  // Sleeps up to limit, or until a command wakes the worker or it is asked to stop.
  void Pause(std::chrono::milliseconds limit);

  std::atomic<gui*> host{nullptr};
  mutex host_lock;  // held while the worker asks the host and while the host changes
  // Forgets the host when that screen goes away, so that the worker asks it nothing afterwards.
  struct host_watch final : gui_close_listener {
    explicit host_watch(digmap* m) : map(m) {}
    void OnScreenClosing(gui* g) override;
    digmap* map;
  } watch{this};
  std::atomic<argb> background{0};
  mutex entry_lock;
  a_ref current{A_REF_HERE};  // "digentry": the entry whose picture is held
  std::vector<object*> snapshot;  // the objects of Entries from the last gathering (Entries keeps them)
  int32_t index = 0;
  std::atomic<uint8_t> paused{1};
  std::atomic<uint8_t> rebuild{0};
  std::atomic<uint8_t> skip{0};
  std::atomic<uint8_t> up_to_date{0};
  std::atomic<uint8_t> gathering{0};
  std::atomic<int32_t> loads{0};
  bitmap loaded;
  bitmap turn_scratch;
  kstring current_path;
  imageviewport viewport;
  pixelimage own_scratch;
  heapbuffer own_weights;
  // Last: the worker is stopped first of all in the destructor and never outlives what it reads.
  worker runner;
};

// The dig history entries that are existing image files (each once) added to out as strings (walk them
// with kitems<kstring>); out's count. 0 while the dig documents are not registered.
int32_t collect_history_images(kobjlist* out);

object* digmap_factory();
// "digmap" from "bitmap" with the member Entries (dig_video[], volatile): K_OK, or K_FAIL when it cannot be
// registered.
kresult register_digmap_class();
