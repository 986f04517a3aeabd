// Command-line options and kernel information texts.
#include "kernel/k_options.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/ksysinfo.h"

// Keeps one program-wide named list of options, fills a list from the argument vector and answers
// numbered information texts. The option list is built on the first call, with locking switched on
// before anyone else can reach it, and nothing here deletes it. The parser writes to whichever
// list it is handed, so kernel_option finds the arguments only if that was option_list().
knamedlist* option_list() {
  static knamedlist* options = [] {
    auto* list = new knamedlist();
    list->EnableLocking();
    return list;
  }();
  return options;
}

int32_t parse_command_line(knamedlist* options, const char* prefixes, int argc, const char* const* argv) {
  if (!options) return 0;
  if (argc > 0 && argv && argv[0]) options->Set("arg0", argv[0]);
  kstring key("arg1");
  kstring value;
  for (int i = 1; argv && i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    if (std::strlen(arg) > 1 && prefixes && std::strchr(prefixes, arg[0])) {
      key.SetTrimmed(arg);
      value.Clear();
      // Fetching the earlier words first lets "-l a -l b" end as "a b"; the Set below then lists
      // an option even when no word follows it.
      options->Get(key.GetText(), &value);
      options->Set(key.GetText(), value.GetText());
      continue;
    }
    value.SeekEnd();  // a text in memory always seeks
    if (value.GetLength() > 0) value.PutCharValue(' ');
    value.Append(arg);
    options->Set(key.GetText(), value.GetText());
  }
  return options->GetCount();
}

kresult kernel_option(const char* name, kstring* out) { return option_list()->Get(name, out); }

kresult kernel_info_text(int32_t index, kstring* out) {
  if (!out || index < 0 || index > 20) return K_BADARG;
  if (system_info_text(index, out) == K_OK) return K_OK;  // items 5 to 9 and 11 to 18
  switch (index) {
    case 0:
      return out->SetText("qx7");
    case 1:
      return out->SetText("windows");
    case 2:
      return out->SetText("0.960");
    case 3:
      return out->SetInt(0);
    case 4:
      return out->SetInt(960);
    case 10:
      return out->SetText(is_admin() ? "root priviledges" : "no special rights");
    case 19: {
      const uint8_t bytes[4] = {0, 8, 16, 24};
      uint32_t word = 0;
      // Copying the bytes shows the machine's order: 0, 8, 16, 24 read as 0x18100800 (403703808)
      // with the low byte first and as 0x00081018 (528408) with the high byte first.
      std::memcpy(&word, bytes, sizeof word);
      out->SetInt64(word);
      out->Append(" (");
      out->Append(word == 403703808u ? "little-endian" : word == 528408u ? "big-endian" : "endian?");
      return out->Append(")");
    }
    case 20:
      return out->SetInt(20);
    default:
      return K_NOTFOUND;
  }
}
