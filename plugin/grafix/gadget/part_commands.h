// part_commands: a panel's table from its parts to their handlers, filled as the panel builds its parts.
// A press (or any object handed to the panel's Input) is looked up by identity, so neither a caption
// nor a name decides what runs.
#pragma once
#include <functional>
#include <vector>

class gui;
class object;

class part_commands {
 public:
  // A handler: true when it took the part (false lets the panel's base have it).
  using handler = std::function<bool(gui* g, object* part)>;

  // Enters the part's handler; a second entry for the same part replaces the first. Null parts and
  // empty handlers are left out (a part that could not be made has nothing to answer).
  void Add(object* part, handler h) {
    if (!part || !h) return;
    for (entry& e : entries)
      if (e.part == part) {
        e.run = std::move(h);
        return;
      }
    entries.push_back(entry{part, std::move(h)});
  }
  void Remove(object* part) {
    for (size_t i = 0; i < entries.size(); i++)
      if (entries[i].part == part) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void Clear() { entries.clear(); }
  bool Has(object* part) const {
    for (const entry& e : entries)
      if (e.part == part) return true;
    return false;
  }
  // Runs the part's handler: false when the part has none; else true, with the handler's answer in
  // *taken. The handler may change the table (a rebuild): it runs on a copy.
  bool Run(gui* g, object* part, bool* taken) const {
    for (const entry& e : entries)
      if (e.part == part) {
        handler run = e.run;
        const bool took = run(g, part);
        if (taken) *taken = took;
        return true;
      }
    return false;
  }

 private:
  struct entry {
    object* part;
    handler run;
  };
  std::vector<entry> entries;
};
