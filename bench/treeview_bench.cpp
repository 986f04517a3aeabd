// Benchmarks of the tree view and the text box, each beside a memcpy of the screen's bytes in the same
// run (1920 x 1080 pixels):
// - BM_TreeExpandCollapse: a screen-sized tree view of 5,005 items (715 expanded top-level items with
//   six children each); one iteration presses a middle item's plus box twice, through the item's
//   Input as a click does: it expands (six new items, the whole view laid out and drawn), then
//   collapses (the six dropped, laid out and drawn again).
// - BM_TextBoxKeystroke: a screen-sized text box holding 50 KB of words and newlines, the cursor in
//   the middle; one iteration types a character and then Backspace through the screen's dispatcher,
//   each of which edits the peer and lays out and draws the box.
//
// Counters: "ours_ms" (milliseconds per expand or per keystroke), "memcpy_ms", "x_ref" = memcpy time
// / ours (above 1: cheaper than copying the screen once), and "items" or "bytes".
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/gadget_tree_bench.h"
#include "kernel/a_class.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_textbox.h"
#include "plugin/grafix/widgets/i_treeitem.h"

namespace {

using namespace gadgetbench;

constexpr int kTopItems = 715;
constexpr int kTextBytes = 50 * 1024;

// A tree item the benchmark can leave expanded without a redraw of the whole view per item.
class bench_item : public treeitem {
 public:
  void OpenQuietly(gui* g) {
    (void)Expand(g);
    expanded = true;
  }
};

struct tree : screen {
  treeview* tv = nullptr;
  treeitem* middle = nullptr;
  int items = 0;
  tree() {
    if (!g) return;
    if (!find_class("bench_item") &&
        !register_class("bench_item", "treeitem", [] { return static_cast<object*>(new bench_item()); }))
      return;
    tv = dynamic_cast<treeview*>(root->CreateChild(g, "treeview", "tv"));
    if (!tv) return;
    (void)tv->Resize(kWidth, kHeight);
    (void)tv->SetBackgroundColor(0xFF303030u);
    for (int i = 0; i < kTopItems; i++) {
      auto* item = dynamic_cast<bench_item*>(tv->AddTreeItem(g, "bench_item", ("item " + std::to_string(i)).c_str()));
      if (!item) continue;
      items++;
      if (i == kTopItems / 2) {
        middle = item;  // left collapsed: the benchmark expands it
        continue;
      }
      item->OpenQuietly(g);  // six children, as a click leaves it but without the redraw
      items += 6;
    }
    items += 6;  // the middle item's six while it is expanded
    (void)tv->Layout(g);
    (void)tv->Draw(g);
    drain();
  }
};

// Times `work` (two interactions) against two copies of the screen, draining after each round, and reports
// both per interaction with their ratio.
template <class Work, class Drain>
void time_against_screen_copies(benchmark::State& state, Work work, Drain drain) {
  screens ref;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    ref.copy();
    ref.copy();
    const auto t2 = std::chrono::steady_clock::now();
    drain();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = 2.0 * static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["memcpy_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = theirs / ours;
}

void BM_TreeExpandCollapse(benchmark::State& state) {
  static tree t;
  if (!t.middle) {
    state.SkipWithError("no tree");
    return;
  }
  time_against_screen_copies(
      state,
      [] {
        (void)t.middle->Input(t.middle->GetPlusMinus());
        (void)t.middle->Input(t.middle->GetPlusMinus());
      },
      [] { t.drain(); });
  if (t.middle->IsExpanded()) state.SkipWithError("left expanded");
  state.counters["items"] = t.items;
}
BENCHMARK(BM_TreeExpandCollapse)->Unit(benchmark::kMillisecond);

struct text : screen {
  textbox* box = nullptr;
  text() {
    if (!g) return;
    box = dynamic_cast<textbox*>(root->CreateChild(g, "textbox", "box"));
    if (!box) return;
    (void)box->Resize(kWidth, kHeight);
    (void)box->SetBackgroundColor(0xFFF0F0F0u);
    (void)box->GetContent()->SetColor(0xFF000000u);
    std::string body;
    const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit"};
    for (int i = 0; body.size() < static_cast<size_t>(kTextBytes); i++) {
      body += words[i % 8];
      body += (i % 13 == 12) ? "\n" : " ";
    }
    body.resize(kTextBytes);
    (void)box->SetBoxText(body.c_str());
    // The box takes the input focus as a click gives it, with the cursor then put in the middle.
    guievent_record down(GE_MOUSE_DOWN, 100, 100, 0), up(GE_MOUSE_UP, 100, 100, 0);
    (void)g->HandleWindowEvent(&down);
    (void)g->HandleWindowEvent(&up);
    box->Edit().cursor = kTextBytes / 2;
    drain();
  }
};

void BM_TextBoxKeystroke(benchmark::State& state) {
  static text t;
  if (!t.box || t.g->GetInputFocus(t.box) != t.box) {
    state.SkipWithError("no focused text box");
    return;
  }
  time_against_screen_copies(
      state,
      [] {
        guievent_record key(GE_ASCII_CHAR, 100, 100, 'x'), back(GE_KEYBOARD, 100, 100, GE_KB_BACK);
        (void)t.g->HandleWindowEvent(&key);
        (void)t.g->HandleWindowEvent(&back);
      },
      [] { t.drain(); });
  if (t.box->Edit().edit_text.GetLength() != kTextBytes) state.SkipWithError("the text changed length");
  state.counters["bytes"] = kTextBytes;
}
BENCHMARK(BM_TextBoxKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
