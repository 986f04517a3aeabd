// Fuzz target: digs in use after loading. A ".vekdig" file that the dig document takes is then used as
// the players and the picture browser use it: its entries walked, compared and stepped through, copied
// into another dig and taken out again, and the dig saved back, which must give a file
// the check takes again (unless the saved form passes a cap).
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_dig.h"
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "plugin/document_dig/dig_filecheck.h"
#include "plugin/document_dig/i_dig.h"
#include "plugin/document_dig/i_digentry.h"
#include "plugin/document_dig/i_document_dig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = start_dig_fuzz("diguse_fuzz");
  if (size > (1u << 20)) return 0;
  a_ref ref(A_REF_HERE);
  kresult loaded = K_FAIL;
  document_dig* doc = load_dig_document(&ref, data, size, path, &loaded);
  if (!doc || loaded != K_OK) return 0;
  dig* d = doc->GetDig();
  if (!d) __builtin_trap();  // loaded, yet no dig

  a_ref other_ref(A_REF_HERE);
  dig* other = dynamic_cast<dig*>(create_dig_object(&other_ref, "copy"));
  klist list;
  object** items = nullptr;
  const int32_t n = d->ListEntries(&list, &items, nullptr);
  for (int32_t i = 0; i < n; i++) {
    auto* e = dynamic_cast<digentry*>(items[i]);
    if (!e) continue;
    (void)e->Length();
    (void)e->NextIn(d, i % 2 == 0);
    (void)e->PreviousIn(d, i % 2 == 1);
    // A plain entry always finds itself or an equal one in a dig that holds it (a picture selection
    // without a shape equals nothing, not even itself).
    const bool plain = e->GetClass() && std::strcmp(e->GetClass()->GetName(), "digentry") == 0;
    int32_t at = -1;
    if (!e->FindIn(d, &at) && plain) __builtin_trap();
    if (i > 0) (void)e->Equals(dynamic_cast<digentry*>(items[i - 1]));
    if (other && i < 64) {
      const kresult added = e->AddTo(other);
      if (added == K_OK && plain && !e->FindIn(other, nullptr)) __builtin_trap();
      if (i % 3 == 0) (void)e->RemoveFrom(other);
    }
  }
  (void)d->FindEntryOfType("dig_video");

  kstring saved;
  klist saved_list;
  if (d->SaveToChunk(&saved, &saved_list, nullptr) == K_OK) {
    kstring why;
    if (check_dig_file(saved.GetData(), saved.GetLength(), &why) != K_OK &&
        std::string(why.GetText()).find("more than") == std::string::npos)
      __builtin_trap();  // what was loaded saves into a file the check refuses
  }
  return 0;
}
