// kthreadlist: the owning list of a script object's helper threads.
#include "kernel/kthreadlist.h"

#include <chrono>
#include <new>

#include "kernel/kitem.h"
#include "kernel/kobjthread.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/ktext.h"

kresult kthreadlist::Start(a_class* cls, const char* name) {
  if (!cls || !name || !*name) return K_BADARG;
  auto* t = new (std::nothrow) kobjthread();
  if (!t) return K_NOMEM;
  kresult r = Adopt(t);
  if (r != K_OK) return r;
  r = t->Start(cls, name);
  if (r != K_OK) {
    RemoveAndDelete(kslot(t));
    return r;
  }
  return K_OK;
}

kresult kthreadlist::StopAll() {
  if (GetCount() == 0) return K_OK;
  for (kobjthread* t : kitems<kobjthread>(*this)) t->RequestStop();
  // A stop request wakes a helper thread at once, so the waits below poll in short steps.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (kobjthread* t : kitems<kobjthread>(*this))
    poll_until([t] { return !t->IsRunning(); }, std::chrono::milliseconds(1),
                     deadline);  // one still running past the deadline is left below
  // Removal while walking: backwards over the items as they were, by index.
  poll_until(
      [this] {
        void** items = nullptr;
        int32_t count = 0;
        GetItems(&items, &count);
        for (int32_t i = count - 1; i >= 0; i--) {
          kobjthread* t = kitem<kobjthread>(items[i]);
          if (!t->IsRunning()) RemoveAndDelete(kslot(t));
        }
        return GetCount() == 0;
      },
      std::chrono::milliseconds(1), deadline);  // one still running past the deadline stays listed
  return K_OK;
}
