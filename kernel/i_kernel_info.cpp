// kernel_info: the enumeration of the kernel's information items, with the script method Get.
#include "kernel/i_kernel_info.h"

#include <atomic>
#include <new>

#include "kernel/a_classmember.h"
#include "kernel/kname.h"
#include "sos/ktext/kresult.h"
#include "kernel/ksysinfo.h"

namespace {

// Gives scripts an enumeration of information items and a method Get that turns an item number
// into its text. Registration publishes the class record, adds Get and enters each row of the
// items table as an enum value. A call to Get does not consult that table: it passes the number to
// system_info_text and writes the answer into the output object.
std::atomic<a_class*> the_record{nullptr};

struct info_item {
  int32_t value;
  const char* constant;
  const char* text;
};

// Declaration order (16 stands before 15); there is no item 10.
const info_item items[] = {
    {0, "KERNEL_INFO_KERNELNAME", "Kernel Name"},
    {1, "KERNEL_INFO_FLAVOUR", "Kernel Flavour"},
    {2, "KERNEL_INFO_VERSION", "Kernel Version"},
    {3, "KERNEL_INFO_VERSION_MAJOR", "Kernel Version Major"},
    {4, "KERNEL_INFO_VERSION_MINOR", "Kernel Version Minor"},
    {5, "KERNEL_INFO_COMPILER", "Kernel Compiled With"},
    {6, "KERNEL_INFO_COMPUTER_NAME", "Computer Name"},
    {7, "KERNEL_INFO_OS_NAME", "OS Name"},
    {8, "KERNEL_INFO_OS_VERSION_MAJOR", "OS Version Major"},
    {9, "KERNEL_INFO_OS_VERSION_MINOR", "OS Version Minor"},
    {11, "KERNEL_INFO_SYSUSER", "UserID"},
    {12, "KERNEL_INFO_LANGUAGE", "Langage"},
    {13, "KERNEL_INFO_HOMEDIR", "My Documents"},
    {14, "KERNEL_INFO_DIR_DESKTOP", "Desktop Directory"},
    {16, "KERNEL_INFO_DIR_BIN", "Bin Directory"},
    {15, "KERNEL_INFO_DIR_PROGINST", "Program Files"},
    {17, "KERNEL_INFO_DIR_FONT", "Fonts Directory"},
    {18, "KERNEL_INFO_DIR_DRIVES", "Filing System"},
    {19, "KERNEL_INFO_ENDIANITY", "CPU Test Little/Big Endian"},
    {20, "KERNEL_INFO_COUNT", "Kernel Info Item Count"},
};

}  // namespace

object* kernel_info::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  switch (method->NameHash()) {
    case kname("Get"):
      // The hash only picks the case; the full name is compared because different names can share
      // a hash. A mismatch leaves the switch for object::CallMethod.
      if (method->Is("Get")) {
        auto* number = input && input->GetClass() && input->IsType("num") ? dynamic_cast<num*>(input) : nullptr;
        // A wrong input or output is no error to the caller: output comes back untouched, and null
        // if it was null.
        if (!number || !output || !output->GetClass() || !output->IsType("string")) return output;
        kstring text;
        // Only the system's items (5 to 9 and 11 to 18) have texts here; the rest give an empty text.
        if (system_info_text(number->GetInt(), &text) == K_OK) output->SetText(text.GetText());
        else output->SetText("");
        return output;
      }
      break;
  }
  return object::CallMethod(process, method, input, output);
}

object* kernel_info_factory() { return new (std::nothrow) kernel_info(); }

a_class* kernel_info_class() { return the_record.load(); }

kresult register_kernel_info_class() {
  a_class* c = register_class("kernel_info", "enum", kernel_info_factory);
  if (!c) return K_FAIL;
  // Stored only once registration has succeeded, so kernel_info_class stays null after a failure.
  the_record.store(c);
  c->AddMethod("string", "Get", "num", nullptr, false);
  // Values come from the rows, not their positions: KERNEL_INFO_DIR_BIN is entered as 16 although
  // it stands before 15.
  for (const info_item& item : items) add_enum_value(c, item.constant, item.value, item.text);
  return K_OK;
}
