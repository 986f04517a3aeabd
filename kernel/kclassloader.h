// kclassloader: loads classes on demand from class plug-in libraries and class files ("need").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/klist.h"
#include "sos/ktext/kresult.h"

class a_class;
class k_process;

// The items are the class records it loaded, most recent first; each is counted along its ancestors
// while the loader lives.
class kclassloader : public klist {
 public:
  explicit kclassloader(k_process* process = nullptr);
  ~kclassloader() override;
  kclassloader(const kclassloader&) = delete;
  kclassloader& operator=(const kclassloader&) = delete;

  // The class named by the path's base name: already registered, from a plug-in library, or from a
  // class file; null when none can be had.
  a_class* Need(k_process* process, const char* path);
  // Puts the record in front, counts it along its ancestors and records this loader's process in it.
  kresult AddClass(a_class* record);

  k_process* GetProcess() const { return process_; }
  void SetProcess(k_process* process) { process_ = process; }
  // A loader that serves requests of peers loads no library.
  void SetPeerRequests(bool on) { peer_requests_ = on; }
  bool ServesPeers() const { return peer_requests_; }

 private:
  a_class* Load(const char* path, int32_t depth);
  a_class* LoadLibrary(const char* name, bool* found);
  a_class* LoadClassFile(const char* path, int32_t depth);

  k_process* process_ = nullptr;
  bool peer_requests_ = false;
  std::vector<std::string> loading_;  // class files being read, against "need" cycles
};

// Folder of the program's own class plug-in libraries: the work folder followed by "plugin/".
std::string plugin_folder();
