// kernel: the single kernel object (class and object lists, folders, stop flag) and get_kernel.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/kcounted.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/vekpix/osthread.h"

class kdevstream;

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

  kobjlist objects{true};    // every object created by class name; locking on
  kobjlist classes{true};    // the class records in registration order; locking on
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
