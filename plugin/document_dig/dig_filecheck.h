// The check of a ".vekdig" file's bytes before any object is made of them. A dig file lies beside media
// files and is read without asking, so its chunk tree must be exactly what the dig serialisation
// writes: one root "Kobj" of class "dig"; only the tags "Kobj", "Kmbr", "Kcls", "Knam", "Kval", "Kdep"
// and "Kacl", each chunk inside its parent and at most 64 levels deep; every stored class registered,
// creatable, and the declared class of its slot or a subclass of it (an array's element class within
// the declared one, its elements within that); members only under names the class declares (no
// volatile ones, which are never written); a primitive's key list only of keys of its own class.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class kstring;

// Files above this size are not read.
constexpr int64_t kDigFileMaxBytes = 16 * 1024 * 1024;
// What one file may hold: a chunk costs far more once read than its bytes (a node of the tree, then an
// object with every member its class declares, each made and later deleted among all the kernel's
// objects), so the counts are held well below what 16 MiB of small chunks would make. A dig belongs to
// one media file: a few selections, rarely hundreds.
constexpr int32_t kDigMaxChunks = 131072;  // chunks in the whole file
constexpr int32_t kDigMaxObjects = 32768;  // objects that loading makes, members included
constexpr int32_t kDigMaxEntries = 1024;   // elements of any array (the entries, a time line's children)
constexpr int32_t kDigMaxPoints = 64;      // points of one selection's shape

// K_OK when the bytes pass; K_FAIL otherwise, with the reason in why (when given).
[[nodiscard]] kresult check_dig_file(const void* data, int64_t size, kstring* why);
