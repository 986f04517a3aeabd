// kernel: the single kernel object (class and object lists, folders, stop flag) and get_kernel.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kernel/kcounted.h"
#include "kernel/kname.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/vekpix/osthread.h"

class a_class;
class kdevstream;

// Hash of class names for the class index (kname, usable with string_view keys).
struct kname_hasher {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return kname(s); }
};

// So far the kernel holds what the class system needs: the object list, the class list, the data and
// work folders and the stop flag. The scheduler, processes, thread pool and standard streams join it
// with the processes.
class kernel : public kcounted {
 public:
  // folder: the program (work) folder; argc/argv start the class system. Devices and password are kept
  // for the kernel thread.
  kernel(const char* folder, int argc, char** argv, kdevstream* input, kdevstream* output, const char* password);
  ~kernel() override;
  kernel(const kernel&) = delete;
  kernel& operator=(const kernel&) = delete;

  int32_t GetDataFolder(kstring* out) const;
  int32_t GetWorkFolder(kstring* out) const;
  const char* DataFolder() const { return data_folder.GetText(); }
  const char* WorkFolder() const { return work_folder.GetText(); }
  bool IsStopping() const { return stop_flag.load(); }
  // Sets the stop flag; it is never cleared.
  void Stop() { stop_flag.store(true); }

  kobjlist objects;    // every object created by class name; locking on
  kobjlist classes;    // the class records in registration order; locking on
  // The class records by name, kept beside the list under the list's lock, so that a lookup does
  // not walk several hundred records.
  std::unordered_map<std::string, a_class*, kname_hasher, std::equal_to<>> class_index;
  thread_handle autosave{};   // the class system's auto-save thread

 private:
  std::atomic<bool> stop_flag{false};
  kstring data_folder;
  kstring work_folder;
  kdevstream* input_device = nullptr;
  kdevstream* output_device = nullptr;
  kstring password;
};

// The kernel, or null before it exists.
kernel* get_kernel();
