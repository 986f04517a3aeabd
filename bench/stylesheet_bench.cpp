// Benchmark of style sheets: a 50-section sheet applied to a tree of 1,001 gadgets (what the application
// does at start and on every skin reload), beside two references run on the same sheet in the same run:
//  - "parse": reading the sheet's text into a profile (kprofile::Parse), the step that comes before;
//  - "plain": the same matching and value reading on a plain C++ mirror of the tree, with the sections
//    in a hash map and the values stored into plain structs (a lower bound for the work itself).
//
// Counters: "ms" ours per application, "parse_ms" and "plain_ms" the references, and "x_parse" and
// "x_plain" the ratios ours / reference (how many times longer the application takes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/kprofile.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/core/stylevalues.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/vekpix/colours.h"

namespace {

constexpr int kGroups = 40;
constexpr int kPerGroup = 24;  // 1 + 40 + 960 gadgets

const char* group_class(int i) { return i % 2 ? "frame" : "gadget"; }
const char* child_class(int j) { return j % 2 ? "hole" : "gadget"; }

// 50 sections: the classes, style names, and names of groups and children.
std::string sheet_text() {
  std::vector<std::string> names = {"gadget", "hole", "frame", "gadget.group", "frame.panel", "hole.item"};
  for (int j = 0; names.size() < 50 && j < kPerGroup; j++) names.push_back(std::string(child_class(j)) + ".c" + std::to_string(j));
  for (int i = 0; names.size() < 50; i++)
    names.push_back(std::string(group_class(i)) + (i % 2 ? ".panel.g" : ".group.g") + std::to_string(i));
  std::string text;
  int n = 0;
  for (const std::string& s : names) {
    text += "[" + s + "]\n";
    text += "color=" + std::string(n % 3 ? "ff0000ff" : "00ff00ff") + "\n";
    text += "background-color=10203040\n";
    text += "margin=" + std::to_string(n % 7) + "\n";
    text += "margin-left=" + std::to_string(n % 5) + "\n";
    text += "align=" + std::string(n % 2 ? "left top" : "right bottom") + "\n";
    if (n % 10 == 0) text += "font-size=" + std::to_string(12 + n % 4) + "\n";
    text += "\n";
    n++;
  }
  return text;
}

struct gadget_tree {
  a_ref root{A_REF_HERE};
  gadget* top = nullptr;
  int count = 0;

  gadget_tree() {
    (void)ktest::the_kernel();
    if (!register_grafix_plugin() || root.Construct("gadget", "root", 0, A_REF_HERE) != K_OK) return;
    top = dynamic_cast<gadget*>(root.member);
    if (!top) return;
    (void)top->SetText("root");
    count = 1;
    for (int i = 0; i < kGroups; i++) {
      gadget* g = top->CreateChild(nullptr, group_class(i), ("g" + std::to_string(i)).c_str());
      if (!g) continue;
      (void)g->SetStyleName(i % 2 ? "panel" : "group");
      count++;
      for (int j = 0; j < kPerGroup; j++) {
        gadget* c = g->CreateChild(nullptr, child_class(j), ("c" + std::to_string(j)).c_str());
        if (!c) continue;
        if (j % 3 == 0) (void)c->SetStyleName("item");
        count++;
      }
    }
  }
};

// The plain mirror: each node with its class chain (base first), style name, name and fields.
struct plain_node {
  std::vector<std::string> classes;
  std::string style, name;
  argb colours[2] = {};
  int32_t margins[4] = {};
  uint32_t align = 0;
  int32_t font_size = 0;
  std::vector<plain_node> children;
};

using plain_sheet = std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>>;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

plain_sheet plain_sections(kprofile& p) {
  plain_sheet out;
  for (int32_t s = 0; s < p.GetCount(); s++) {
    kprofilesection* section = p.SectionAt(s);
    auto& pairs = out[lower(section->GetSectionName()->GetText())];
    kstring k, v;
    for (int32_t i = 0; section->GetAt(i, &k, &v) == K_OK; i++) pairs.emplace_back(k.GetText(), v.GetText());
  }
  return out;
}

void plain_apply_section(plain_node& n, const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [k, v] : pairs) {
    if (k == "color") {
      n.colours[0] = parse_colour(v.c_str());
    } else if (k == "background-color") {
      n.colours[1] = parse_colour(v.c_str());
    } else if (k == "margin") {
      std::fill(n.margins, n.margins + 4, parse_style_int(v.c_str()));
    } else if (k == "margin-left") {
      n.margins[0] = parse_style_int(v.c_str());
    } else if (k == "align") {
      (void)parse_style_align(v.c_str(), &n.align);
    } else if (k == "font-size") {
      (void)parse_style_font_size(v.c_str(), 14, &n.font_size);
    }
  }
}

void plain_apply(plain_node& n, const plain_sheet& sheet) {
  auto apply = [&](const std::string& name) {
    auto it = sheet.find(lower(name));
    if (it != sheet.end()) plain_apply_section(n, it->second);
  };
  for (const std::string& c : n.classes) {
    apply(c);
    if (!n.style.empty()) apply(c + "." + n.style);
    if (!n.name.empty()) apply(c + "." + n.name);
    if (!n.style.empty() && !n.name.empty()) apply(c + "." + n.style + "." + n.name);
  }
  for (plain_node& c : n.children) plain_apply(c, sheet);
}

plain_node mirror(gadget* g) {
  plain_node n;
  for (a_class* c = g->GetClass(); c; c = c->GetParent()) {
    n.classes.insert(n.classes.begin(), c->GetName());
    if (n.classes.front() == "gadget") break;
  }
  n.style = g->GetStyleName();
  n.name = g->GetText();
  klist children;
  (void)g->ListChildGadgets(&children);
  for (gadget* c : kitems<gadget>(children)) n.children.push_back(mirror(c));
  return n;
}

void BM_ApplyStyleSheet(benchmark::State& state) {
  static gadget_tree tree;
  if (!tree.top || tree.count != 1 + kGroups + kGroups * kPerGroup) {
    state.SkipWithError("no gadget tree");
    return;
  }
  const std::string text = sheet_text();
  kstring source(text.c_str());
  kprofile sheet;
  (void)source.Rewind();
  if (sheet.Parse(&source) != K_OK || sheet.GetCount() != 50) {
    state.SkipWithError("sheet");
    return;
  }
  (void)sheet.GetPath()->SetText("/tmp");
  const plain_sheet hashed = plain_sections(sheet);
  plain_node plain = mirror(tree.top);
  double ours = 0, parse = 0, plain_time = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    knamedlist keys;
    (void)tree.top->ApplyStyleSheet("/tmp", &sheet, &keys);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    kprofile again;
    (void)source.Rewind();
    (void)again.Parse(&source);
    benchmark::DoNotOptimize(again.GetCount());
    const auto t2 = std::chrono::steady_clock::now();
    plain_apply(plain, hashed);
    benchmark::DoNotOptimize(plain.children.back().colours[0]);
    const auto t3 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    parse += std::chrono::duration<double>(t2 - t1).count();
    plain_time += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gadgets"] = tree.count;
  state.counters["ms"] = ours / n * 1e3;
  state.counters["parse_ms"] = parse / n * 1e3;
  state.counters["plain_ms"] = plain_time / n * 1e3;
  state.counters["x_parse"] = ours / parse;
  state.counters["x_plain"] = ours / plain_time;
  tree.top->SetStyleSheet(nullptr);
}
BENCHMARK(BM_ApplyStyleSheet)->Unit(benchmark::kMillisecond);

}  // namespace
