// digmap and digslides: the show over the picture selections of recently saved digs (order, dwell,
// stepping, restarting, skipped pictures, turned pictures), drawing that never waits for a gathering,
// and the slides page that runs the map only while it is shown and turns keys and clicks into steps.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/i_array.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/pictures/i_digmap.h"
#include "plugin/grafix/pictures/i_digslides.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A dig map whose times the test sets (the two virtual time operations): a picture stays
// (pause + show) / 1000 + 2 seconds.
class t_digmap : public digmap {
 public:
  int32_t GetShowMilliseconds() override { return show_ms.load(); }
  int32_t GetPauseMilliseconds() override { return 0; }
  std::atomic<int32_t> show_ms{-1000};  // one second per picture
};

// A picture selection whose making waits at a gate while the gate is shut: a dig file holding one holds
// whoever reads that file (a gathering) there until the test opens the gate.
struct entry_gate {
  std::mutex lock;
  std::condition_variable changed;
  bool shut = false;
  int32_t waiting = 0;
  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    waiting++;
    changed.notify_all();
    changed.wait(hold, [&] { return !shut; });
    waiting--;
  }
  void Shut() {
    std::lock_guard<std::mutex> hold(lock);
    shut = true;
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    shut = false;
    changed.notify_all();
  }
  bool AwaitWaiter(std::chrono::seconds deadline) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, deadline, [&] { return waiting > 0; });
  }
};
entry_gate& the_gate() {
  static entry_gate gate;
  return gate;
}
class t_gated_video : public dig_video {};

// A gadget that keeps the texts of the objects handed to its Input.
class t_opener : public gadget {
 public:
  object* Input(object* input) override {
    if (input && input->IsType("localfile")) opened.emplace_back(input->GetText());
    return input;
  }
  std::vector<std::string> opened;
};

void setup() {
  static bool done = [] {
    (void)ktest::the_kernel();
    if (!register_document_dig_classes()) return false;
    gtest_testgui::register_classes();
    return register_class("t_digmap", "digmap", [] { return static_cast<object*>(new t_digmap()); }) &&
           register_class("t_opener", "gadget", [] { return static_cast<object*>(new t_opener()); }) &&
           register_class("t_gated_video", "dig_video", [] {
             the_gate().Pass();
             return static_cast<object*>(new t_gated_video());
           });
  }();
  ASSERT_TRUE(done);
  ASSERT_NE(find_class("digmap"), nullptr);
  ASSERT_NE(find_class("digslides"), nullptr);
}

bool save_png(pixelimage* img, const std::string& path) {
  fdstream out;
  if (out.OpenWrite(path.c_str()) != VX_OK) return false;
  imagio_png png;
  const bool ok = png.Save(img, &out, 0) == K_OK;
  (void)out.CloseFile();
  return ok;
}

// The colour of pixel (x, y) of the numbered test picture: opaque, different everywhere.
argb pixel_of(int32_t n, int32_t x, int32_t y) {
  return 0xFF000000u | static_cast<argb>((n * 40) & 0xFF) << 16 | static_cast<argb>(x * 20) << 8 |
         static_cast<argb>(y * 30);
}

// Pictures with their dig files, saved so that the first one is the most recent in the history.
struct picture_set {
  std::string dir;
  std::vector<std::string> paths;
  picture_set(const std::string& name, int32_t count, int32_t w = 8, int32_t h = 6, double rotation = 0,
              intrect rect = intrect(0, 0, 0, 0)) {
    setup();
    if (array* history = dig_history()) history->Clear();
    dir = digtest::folder("grafix", "digmap_" + name);
    for (int32_t n = 0; n < count; n++) paths.push_back(dir + "/p" + std::to_string(n) + ".png");
    for (int32_t n = count - 1; n >= 0; n--) {
      pixelimage img;
      EXPECT_EQ(img.Allocate(w, h), VX_OK);
      for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) img.Row(y)[x] = pixel_of(n, x, y);
      EXPECT_TRUE(save_png(&img, paths[n]));
      digtest::entry e("dig_video", paths[n]);
      auto* v = dynamic_cast<dig_video*>(e.ref.member);
      EXPECT_NE(v, nullptr);
      if (!v) return;
      const intrect r = rect.x2 > rect.x1 ? rect : intrect(0, 0, w, h);
      EXPECT_NE(v->AddPoint(r.x1, r.y1), nullptr);
      EXPECT_NE(v->AddPoint(r.x2, r.y2), nullptr);
      EXPECT_EQ(v->SetMemberFloat("Rotation", rotation), K_OK);
      EXPECT_EQ(v->SetMemberString("Shape", "dragtool_rect"), K_OK);
      a_ref ref(A_REF_HERE);
      document_dig* doc = open_dig_document(&ref, paths[n].c_str());
      EXPECT_NE(doc, nullptr);
      if (!doc) return;
      EXPECT_EQ(v->AddTo(doc->GetDig()), K_OK);
      EXPECT_EQ(doc->SaveFile(), K_OK);
    }
  }
  // The picture's number, "-" for none, "?" for another path.
  std::string name_of(const std::string& path) const {
    if (path.empty()) return "-";
    for (size_t i = 0; i < paths.size(); i++)
      if (paths[i] == path) return std::string(1, static_cast<char>('A' + i));
    return "?";
  }
};

// Waits (up to ms) for the worker's next picture after loads_before loads; its name, or "none".
std::string shown_after(digmap* map, const picture_set& p, int32_t loads_before, int32_t ms) {
  if (!poll_until([&] { return map->GetLoadCount() > loads_before; }, std::chrono::milliseconds(5),
                  std::chrono::milliseconds(ms)))
    return "none";
  // The load is counted before the picture is taken over under the map's lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kstring path;
  map->GetCurrentPath(&path);
  return p.name_of(path.GetText());
}

// A map on its own reference with a test screen as its host.
struct map_holder {
  bool ready = (setup(), true);  // the dig classes before the plug-in, which the screen registers
  gtest_testgui::tscreen s{64, 48};
  a_ref ref{A_REF_HERE};
  t_digmap* map = nullptr;
  map_holder() {
    setup();
    EXPECT_EQ(ref.Construct("t_digmap", "map", 0, A_REF_HERE), K_OK);
    map = dynamic_cast<t_digmap*>(ref.member);
    EXPECT_NE(map, nullptr);
    if (map) map->SetHostGui(s.g);
  }
  // The worker is stopped before the map goes (as its page does on detach), then the map before the
  // screen.
  ~map_holder() {
    if (map) (void)map->Stop();
    (void)ref.Release();
  }
  std::string next_shown(const picture_set& p, int32_t loads_before, int32_t ms = 3000) {
    return shown_after(map, p, loads_before, ms);
  }
};

TEST(DigMap, EmptyMapStepsAndRestartsDoNothing) {
  map_holder h;
  EXPECT_EQ(h.map->GetEntryCount(), 0);
  for (int32_t d : {1, -1, 10, 0, INT32_MIN, INT32_MAX}) EXPECT_EQ(h.map->Step(d), K_OK) << d;
  EXPECT_EQ(h.map->Restart(), K_OK);
  EXPECT_EQ(h.map->GetIndex(), 0);
  pixelimage target;
  ASSERT_EQ(target.Allocate(10, 10), VX_OK);
  EXPECT_EQ(h.map->RenderInto(&target, nullptr, nullptr), K_BADARG);
  EXPECT_EQ(h.map->RenderInto(nullptr, nullptr, nullptr), K_BADARG);
  h.map->SetHostGui(nullptr);
  EXPECT_EQ(h.map->RenderInto(&target, nullptr, nullptr), K_FAIL);
  // Without a host, or paused, gathering does not start.
  EXPECT_EQ(h.map->CollectEntries(), K_FAIL);
  h.map->SetHostGui(h.s.g);
  EXPECT_TRUE(h.map->IsPaused());
  EXPECT_EQ(h.map->CollectEntries(), K_FAIL);
}

// A screen going away (the program ending) while a map's worker keeps asking it for its window.
TEST(DigMap, AScreenGoingAwayIsForgottenByItsRunningMap) {
  setup();
  a_ref ref(A_REF_HERE);
  ASSERT_EQ(ref.Construct("t_digmap", "map", 0, A_REF_HERE), K_OK);
  auto* map = dynamic_cast<t_digmap*>(ref.member);
  ASSERT_NE(map, nullptr);
  {
    gtest_testgui::tscreen s{64, 48};
    map->SetHostGui(s.g);
    map->SetPaused(false);
    ASSERT_EQ(map->Start(), K_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(map->GetHostGui(), nullptr);
  // The worker goes on asking (a freed screen here is a use after free under ASan).
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(map->CollectEntries(), K_FAIL);
  EXPECT_EQ(map->Stop(), K_OK);
  (void)ref.Release();
}

TEST(DigMap, ShowsTheEntriesInTurnAndStopsWithinABound) {
  picture_set p("cycle", 3);
  std::vector<std::string> seen;
  {
    map_holder h;
    h.map->SetPaused(false);
    ASSERT_EQ(h.map->Start(), K_OK);
    EXPECT_EQ(h.map->Start(), K_EXISTS);
    for (int i = 0; i < 4; i++) seen.push_back(h.next_shown(p, i, 5000));
    EXPECT_EQ(h.map->GetEntryCount(), 3);
    const auto before = clock_type::now();
    EXPECT_EQ(h.map->Stop(), K_OK);
    (void)h.ref.Release();
    h.map = nullptr;
    EXPECT_LT(clock_type::now() - before, std::chrono::milliseconds(1000));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C", "A"}));
}

TEST(DigMap, StepAndRestartDuringADwell) {
  picture_set p("step", 3);
  map_holder h;
  h.map->show_ms = 5000;  // twelve seconds a picture: only the commands move the show
  h.map->SetPaused(false);
  ASSERT_EQ(h.map->Start(), K_OK);
  ASSERT_EQ(h.next_shown(p, 0, 5000), "A");
  struct step_case {
    int32_t delta;
    const char* shown;
  } cases[] = {{1, "B"}, {-1, "C"}, {10, "B"}, {-10, "C"}, {3, "A"}, {INT32_MIN + 1, "?"}};
  for (const step_case& c : cases) {
    int32_t loads = h.map->GetLoadCount();
    ASSERT_EQ(h.map->Step(c.delta), K_OK);
    const std::string got = h.next_shown(p, loads);
    if (c.shown[0] != '?') {
      EXPECT_EQ(got, c.shown) << c.delta;
    } else {
      // The index arithmetic stays in range for any delta.
      const int64_t want = ((static_cast<int64_t>(c.delta) % 3) + 3) % 3;
      EXPECT_EQ(got, std::string(1, static_cast<char>('A' + want))) << c.delta;
    }
    loads = h.map->GetLoadCount();
    ASSERT_EQ(h.map->Restart(), K_OK);
    EXPECT_EQ(h.next_shown(p, loads), "A") << "restart after " << c.delta;
  }
}

TEST(DigMap, ADeletedPictureIsSkippedAndTheShowGoesOn) {
  picture_set p("deleted", 3);
  map_holder h;
  h.map->SetPaused(false);
  ASSERT_EQ(h.map->Start(), K_OK);
  ASSERT_EQ(h.next_shown(p, 0, 5000), "A");
  std::filesystem::remove(p.paths[1]);
  // B cannot be loaded: A stays through B's time, then C comes, then A again.
  std::vector<std::string> seen;
  for (int i = 0; i < 2; i++) seen.push_back(h.next_shown(p, h.map->GetLoadCount(), 5000));
  EXPECT_EQ(seen, (std::vector<std::string>{"C", "A"}));
}

TEST(DigMap, ATurnedEntryShowsItsRectangleOfTheTurnedPicture) {
  // An 8 × 6 picture turned a quarter clockwise is 6 × 8; the entry marks (1, 2)-(4, 7) in it.
  picture_set p("turned", 1, 8, 6, -90, intrect(1, 2, 4, 7));
  map_holder h;
  h.map->show_ms = 5000;
  h.map->SetPaused(false);
  ASSERT_EQ(h.map->Start(), K_OK);
  ASSERT_EQ(h.next_shown(p, 0, 5000), "A");
  EXPECT_EQ(h.map->Width(), 6);
  EXPECT_EQ(h.map->Height(), 8);
  // A target of the rectangle's size shows it 1:1.
  pixelimage target;
  ASSERT_EQ(target.Allocate(3, 5), VX_OK);
  h.map->SetBackground(0xFF000000u);
  ASSERT_EQ(h.map->RenderInto(&target, nullptr, nullptr), K_OK);
  EXPECT_TRUE(h.map->IsUpToDate());
  for (int32_t ty = 0; ty < 5; ty++)
    for (int32_t tx = 0; tx < 3; tx++) {
      // Turned clockwise, point (x, y) of the turned picture is point (y, 5 - x) of the file's.
      const int32_t x = 1 + tx, y = 2 + ty;
      const argb want = pixel_of(0, y, 5 - x), got = target.Row(ty)[tx];
      for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 1)
            << tx << "," << ty;
    }
  // Up to date: drawn again only after the host's layout clears the flag.
  const argb white = 0xFFFFFFFFu;
  target.Fill(&white);
  ASSERT_EQ(h.map->RenderInto(&target, nullptr, nullptr), K_OK);
  EXPECT_EQ(target.Row(0)[0], 0xFFFFFFFFu);
  h.map->ClearUpToDate();
  ASSERT_EQ(h.map->RenderInto(&target, nullptr, nullptr), K_OK);
  EXPECT_NE(target.Row(0)[0], 0xFFFFFFFFu);
}

TEST(DigMap, DrawingDoesNotWaitForAGathering) {
  picture_set p("gated", 2, 2, 2);
  {
    // The first picture's dig gets a second selection, one whose loading waits at the gate.
    digtest::entry gated("t_gated_video", p.paths[0]);
    auto* v = dynamic_cast<dig_video*>(gated.ref.member);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->AddPoint(0, 0), nullptr);
    ASSERT_NE(v->AddPoint(2, 2), nullptr);
    a_ref ref(A_REF_HERE);
    document_dig* doc = open_dig_document(&ref, p.paths[0].c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(v->AddTo(doc->GetDig()), K_OK);
    ASSERT_EQ(doc->SaveFile(), K_OK);
  }
  map_holder h;
  h.map->SetPaused(false);
  pixelimage target;
  ASSERT_EQ(target.Allocate(16, 16), VX_OK);
  std::future<kresult> drawn;
  // Declared after the draw: on the way out the gate opens first, and then the draw is waited for.
  struct open_on_exit {
    ~open_on_exit() { the_gate().Open(); }
  } opens;
  the_gate().Shut();
  ASSERT_EQ(h.map->Start(), K_OK);
  ASSERT_TRUE(the_gate().AwaitWaiter(std::chrono::seconds(20))) << "the gathering never reached the gated dig";
  ASSERT_TRUE(h.map->IsGathering());
  // Held there, the gathering lets a drawing call through (one that waited for it would come back
  // only once the gate opens).
  drawn = std::async(std::launch::async, [&] { return h.map->RenderInto(&target, nullptr, nullptr); });
  ASSERT_EQ(drawn.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the drawing waits";
  EXPECT_EQ(drawn.get(), K_BADARG) << "nothing gathered yet";
  EXPECT_TRUE(h.map->IsGathering());
  the_gate().Open();
  EXPECT_EQ(h.next_shown(p, 0, 20000), "A");
  EXPECT_EQ(h.map->GetEntryCount(), 3);
}

// A slides page with a test map, in a panel that keeps what is opened, on a test screen.
struct slides_screen {
  bool ready = (setup(), true);
  gtest_testgui::tscreen s{120, 80};
  gtest_grafix::made page{"digslides"};
  t_opener* panel = nullptr;
  digslides* slides = nullptr;
  t_digmap* map = nullptr;
  a_ref map_ref{A_REF_HERE};
  slides_screen() {
    setup();
    EXPECT_EQ(map_ref.Construct("t_digmap", "digmap", 0, A_REF_HERE), K_OK);
    map = dynamic_cast<t_digmap*>(map_ref.member);
    slides = page.as<digslides>();
    EXPECT_TRUE(map && slides);
    if (!map || !slides) return;
    EXPECT_EQ(slides->FindMember("digmap")->Attach(map, "digmap"), K_OK);
    panel = dynamic_cast<t_opener*>(s.root->CreateChild(s.g, "t_opener", "panel"));
    EXPECT_NE(panel, nullptr);
    (void)panel->SetSize(120, 80);
    EXPECT_EQ(panel->AddChild(s.g, slides, "slides"), K_OK);  // attached: the worker starts
    (void)slides->SetSize(100, 60);
    (void)slides->MoveTo(10, 10);
  }
  ~slides_screen() {
    (void)s.root->RemoveAllChildren();
    (void)page.ref.Release();
    (void)map_ref.Release();
  }
  std::string next_shown(const picture_set& p, int32_t loads_before, int32_t ms = 3000) {
    return shown_after(map, p, loads_before, ms);
  }
};

TEST(DigSlides, AHiddenPageLoadsNothingAndAShownOneDraws) {
  picture_set p("hidden", 2, 8, 6);
  slides_screen ss;
  EXPECT_EQ(ss.slides->GetMap(), ss.map);
  EXPECT_EQ(ss.map->GetHostGui(), ss.s.g);
  EXPECT_TRUE(ss.map->IsRunning());
  // Not selected: the map stays paused and loads nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(ss.map->GetLoadCount(), 0);
  // A release while the map holds no picture opens nothing.
  ss.s.g->Play({gtest_testgui::ev(GE_MOUSE_DOWN, 50, 40), gtest_testgui::ev(GE_MOUSE_UP, 50, 40)});
  EXPECT_TRUE(ss.panel->opened.empty());
  // Shown: the first picture comes and the page draws it into its area.
  EXPECT_EQ(ss.slides->OnSelect(ss.s.g, true), K_OK);
  ASSERT_EQ(ss.next_shown(p, 0, 5000), "A");
  ss.slides->SetBackgroundColor(0xFF00FF00u);
  ASSERT_EQ(ss.slides->Layout(ss.s.g), K_OK);
  guievent_record tick(GE_TICK, 0, 0, 0);
  ASSERT_EQ(ss.slides->OnTick(ss.s.g, &tick), K_OK);
  (void)ss.s.g->PaintPass();
  // 8 × 6 in 100 × 60 is shown 1:1 in the middle: (56, 37) on the screen is the picture's (2, 3).
  const argb got = ss.s.g->Shown().Row(10 + 27 + 3)[10 + 46 + 2];
  const argb want = pixel_of(0, 2, 3);
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 1);
  EXPECT_EQ(ss.s.g->Shown().Row(12)[12], 0xFF00FF00u);
  // A release now opens the picture through the page's peer.
  ss.s.g->Play({gtest_testgui::ev(GE_MOUSE_DOWN, 50, 40), gtest_testgui::ev(GE_MOUSE_UP, 50, 40)});
  EXPECT_EQ(ss.panel->opened, std::vector<std::string>{p.paths[0]});
  // Hidden again: no more loads while it stays hidden.
  EXPECT_EQ(ss.slides->OnSelect(ss.s.g, false), K_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int32_t loads = ss.map->GetLoadCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(ss.map->GetLoadCount(), loads);
  // Detached: hidden, and the map forgets the gui.
  ASSERT_EQ(ss.slides->OnDetach(ss.s.g), K_OK);
  EXPECT_TRUE(ss.map->IsPaused());
  EXPECT_EQ(ss.map->GetHostGui(), nullptr);
}

// A page detached and attached again and again while its show runs: each detach stops and joins the
// map's worker (the map may go with the page), each attach starts a new one.
TEST(DigSlides, EveryDetachJoinsTheWorkerAndEveryAttachStartsOne) {
  picture_set p("churn", 3, 8, 6);
  slides_screen ss;
  ASSERT_EQ(ss.slides->OnSelect(ss.s.g, true), K_OK);
  ASSERT_EQ(ss.next_shown(p, 0, 5000), "A");
  for (int i = 0; i < 20; i++) {
    ASSERT_EQ(ss.slides->OnDetach(ss.s.g), K_OK);
    EXPECT_FALSE(ss.map->IsRunning()) << i;
    ASSERT_EQ(ss.slides->OnAttach(ss.s.g), K_OK);
    EXPECT_TRUE(ss.map->IsRunning()) << i;
    ASSERT_EQ(ss.slides->OnSelect(ss.s.g, true), K_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 4));
  }
  // The show goes on after the last attach.
  EXPECT_NE(ss.next_shown(p, ss.map->GetLoadCount(), 5000), "none");
}

TEST(DigSlides, KeysStepTheShow) {
  picture_set p("keys", 5, 4, 4);
  slides_screen ss;
  ss.map->show_ms = 5000;
  ASSERT_EQ(ss.slides->OnSelect(ss.s.g, true), K_OK);
  ASSERT_EQ(ss.next_shown(p, 0, 5000), "A");
  // From the first of five entries.
  struct key_case {
    int32_t key;
    const char* shown;
  } cases[] = {{GE_KB_UP, "A"},       {GE_KB_DOWN, "A"},     {GE_KB_LEFT, "E"}, {GE_KB_PAGEUP, "E"},
               {GE_KB_RIGHT, "B"},    {GE_KB_PAGEDOWN, "B"}, {GE_KB_HOME, "A"}, {GE_KB_END, "A"}};
  for (const key_case& c : cases) {
    const int32_t loads = ss.map->GetLoadCount();
    guievent_record key(GE_KEYBOARD, 50, 40, c.key);
    ASSERT_EQ(ss.slides->OnEvent(ss.s.g, &key), K_OK) << c.key;
    EXPECT_EQ(ss.next_shown(p, loads), c.shown) << c.key;
    const int32_t again = ss.map->GetLoadCount();
    ASSERT_EQ(ss.map->Restart(), K_OK);
    ASSERT_EQ(ss.next_shown(p, again), "A");
  }
  // F5 gathers again; other keys are not taken.
  guievent_record f5(GE_KEYBOARD, 50, 40, GE_KB_F5);
  EXPECT_EQ(ss.slides->OnEvent(ss.s.g, &f5), K_OK);
  guievent_record other(GE_ASCII_CHAR, 50, 40, 'q');
  EXPECT_EQ(ss.slides->OnEvent(ss.s.g, &other), K_FAIL);
}

}  // namespace
