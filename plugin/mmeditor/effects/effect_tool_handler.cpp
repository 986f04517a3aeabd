// The registry of the effects' tool handlers, by class name.
#include "plugin/mmeditor/effects/effect_tool_handler.h"

#include <mutex>
#include <string>
#include <vector>

#include "kernel/a_class.h"

namespace {

struct installed {
  std::string class_name;
  effect_tool_handler* handler;
};

// Filled at start-up; a test may install again (a later handler for a name replaces the earlier).
std::mutex registry_lock;
std::vector<installed>& registry() {
  static std::vector<installed> handlers;
  return handlers;
}

}  // namespace

void install_effect_tool_handler(const char* class_name, effect_tool_handler* handler) {
  if (!class_name || !*class_name) return;
  std::lock_guard<std::mutex> hold(registry_lock);
  std::vector<installed>& r = registry();
  for (auto it = r.begin(); it != r.end(); ++it) {
    if (it->class_name != class_name) continue;
    if (handler)
      it->handler = handler;
    else
      r.erase(it);
    return;
  }
  if (handler) r.push_back({class_name, handler});
}

effect_tool_handler* effect_tool_handler_of(a_class* c) {
  std::lock_guard<std::mutex> hold(registry_lock);
  const std::vector<installed>& r = registry();
  // A class tree is shallow and acyclic; the bound only guards against a broken one.
  for (int depth = 0; c && depth < 64; depth++, c = c->GetParent())
    for (const installed& i : r)
      if (i.class_name == c->GetName()) return i.handler;
  return nullptr;
}
