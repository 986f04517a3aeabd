// Fuzz target: an XDND drag as a hostile source sends it: client messages in any order, from any
// source, with any version, flags, types and times, the type list the target reads, and the dropped
// file list. The target may only ask for data while a drag of a file list is under way, and every
// path it takes from a drop is absolute and free of NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/grafix/backends/xlib/xwindrop.h"

namespace {

// Reads a value of n bytes from the input (zeros once it runs out).
struct reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint64_t take(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | (at < size ? data[at++] : 0);
    return v;
  }
  bool done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const xdnd_atoms atoms{101, 102, 103, 104, 200};
  const unsigned long kinds[] = {atoms.enter, atoms.position, atoms.leave, atoms.drop, 105, 0};
  reader in{data, size};
  xdnd_target target;
  for (int messages = 0; messages < 64 && !in.done(); ++messages) {
    const uint8_t head = static_cast<uint8_t>(in.take(1));
    if (head == 0xFF) break;  // the rest is the dropped file list
    // Bits of the head: 0 the type-list flag, 1-3 the message, 4 dialog mode, 5 a small version,
    // 6 wide values, 7 the common source.
    const unsigned long type = kinds[((head >> 1) & 7) % 6];
    long l[5];
    for (long& v : l) v = static_cast<long>(in.take(head & 0x40 ? 8 : 2));
    // Small values name the common source and the offered type often enough to reach every state.
    if (head & 0x80) l[0] = 7;
    if (head & 0x20) l[1] = static_cast<long>(static_cast<unsigned long>(in.take(1) % 8) << 24 | (head & 1));
    const bool dialog = head & 0x10;
    const unsigned long before = target.source;
    const xdnd_action action = target.OnMessage(atoms, type, l, dialog, 5);
    if (target.source && (target.version < 3 || target.version > 5)) __builtin_trap();
    switch (action) {
      case xdnd_action::read_type_list: {
        if (!target.source || type != atoms.enter) __builtin_trap();
        std::vector<long> types(in.take(1) % 8);
        for (long& t : types) t = static_cast<long>(in.take(1)) + 150;
        target.OnTypeList(atoms, types.data(), types.size());
        break;
      }
      case xdnd_action::status:
      case xdnd_action::refuse_drop:
        if (!before || static_cast<unsigned long>(l[0]) != before) __builtin_trap();
        if (action == xdnd_action::refuse_drop && target.Accepts(dialog)) __builtin_trap();
        break;
      case xdnd_action::convert:
        if (!target.converting || !target.has_uri_list || dialog || target.source != before) __builtin_trap();
        break;
      case xdnd_action::none:
        break;
    }
    if (target.converting && !target.has_uri_list) __builtin_trap();
  }
  // The selection's answer.
  const size_t rest = in.at < size ? size - in.at : 0;
  std::vector<std::string> paths;
  const size_t n = xwin_parse_uri_list(reinterpret_cast<const char*>(data + in.at), rest, &paths);
  if (n != paths.size()) __builtin_trap();
  for (const std::string& p : paths)
    if (p.empty() || p[0] != '/' || std::memchr(p.data(), 0, p.size())) __builtin_trap();
  return 0;
}
