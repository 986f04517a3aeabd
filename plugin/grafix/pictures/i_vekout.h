// vekout: the about box. A status bar whose rows are built from an about document, an INI-style profile
// whose sections describe string boxes, buttons and nested rows or columns. It starts with its own
// document (the product's name and version, a version-check button, a web button and the notices); a
// press on the version-check button has its worker fetch the product's version file over HTTP, and
// buttons naming ".ini" addresses have it fetch further about documents to show in place of the current
// one. Other web addresses go to the system's web browser.
//
// The worker only fetches and stores: the rows are always rebuilt on the GUI thread, on the next tick
// after a fetch. It ends with the kernel's stop flag, and a box stops and joins it when it is destroyed.
// A fetched document is data: it can make nothing but string boxes, buttons and nested boxes, nested
// at most as deep as the box builds, and at most kMaxParts gadgets in all.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "kernel/knamedlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/widgets/i_statusbar.h"

class kprofile;
class vekout_worker;

// This program's version as the version check compares it.
constexpr int32_t kVekoutMajor = 0;
constexpr int32_t kVekoutMinor = 960;
constexpr const char* kVekoutVersionSuffix = " v0.960";

class vekout : public statusbar {
 public:
  using base = statusbar;
  // Largest body the worker accepts (a longer one is a failed fetch).
  static constexpr int32_t kBodyCap = 65536;
  // Most gadgets one document builds (nested boxes and their parts together).
  static constexpr int32_t kMaxParts = 512;
  // The depth the box builds its document at: four levels of nested rows or columns.
  static constexpr int32_t kBuildDepth = 5;

  // A column; align word 0; no request.
  vekout();
  // Stops the worker and waits for it (a fetch in progress is cut off).
  ~vekout() override;
  // StopWorker, while the box is still whole.
  void StopOwnThreads() override;

  // A pressed "button" part: "checkversion" asks for a version check, "vekout" brings the default
  // document back, any other text is an address to fetch or open. Other parts go to the gadget.
  object* Input(object* part) override;
  // Starts the worker and builds the default document (not for a box nested in another about box,
  // which that box builds and whose presses go to it), then the status bar's attach: its result.
  kresult OnAttach(gui* g) override;
  // The status bar's, under the box lock.
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  kresult OnEvent(gui* g, guievent_record* event) override;
  // A finished fetch is built into rows here, on the GUI thread, and redrawn: K_OK. Not passed to children.
  kresult OnTick(gui* g, guievent_record* event) override;

  // request 2 with the trimmed address: Invalidate's result; K_BADARG without a gui or an address.
  kresult RequestDocument(gui* g, const char* address);
  // K_EXISTS when the worker runs; else the start's result.
  kresult StartWorker();
  // Asks the worker to stop and joins it (2 s at most: a connect still waiting is left to end alone).
  void StopWorker();
  // The downloaded text (5 bytes or more) parsed and built, else the default document: K_OK; K_FAIL without a
  // gui or when the text does not parse (the rows stay).
  kresult BuildAboutDocument(gui* g, kstring* downloaded);
  // Rows of the section (a row or column: its keys name the sections of its rows) or one entry.
  void BuildFromDocument(gui* g, object* peer, kprofile* document, const char* section, int32_t depth);
  // One string box or button of the section: K_OK; K_BADARG for missing arguments or a section that names no
  // gadget class; K_FAIL for another gadget class, a string box without a value or a part not made.
  kresult AddEntry(gui* g, object* peer, const char* section);
  // The section's "font-size" ("*f": f times the part's font height; else a height), clamped to
  // 4 .. 512 and truncated: K_OK; K_BADARG for a missing argument.
  kresult ApplyFontSize(gui* g, gadget* part, object* peer, const char* section);
  // Fetches an ".ini" address over HTTP into out: K_OK; K_BADARG for an empty address or no out; K_FAIL for
  // any other failure. An http: or https: address not ending in ".ini" is handed to the web browser (K_FAIL).
  [[nodiscard]] kresult FetchUrl(const char* address, kstring* out);

  // Product information: "prodnam", "prodid", "produrl".
  kresult SetProductInfo(const char* key, const char* value);
  // The product information of the key: K_OK, K_NOTFOUND when it is not set, K_BADARG for missing arguments.
  kresult GetProductInfo(const char* key, kstring* out);
  // The current request (0 none, 1 version check, 2 fetch) and the version check's findings.
  int32_t GetRequest() const;
  bool IsWorkerRunning() const;
  // Requests the worker has taken and finished, successful or not.
  int32_t GetFinishedRequests() const;
  bool GetVersion(int32_t* major, int32_t* minor) const;
  // The base address and document name of the last fetched document.
  void GetFetchedPlace(kstring* base_address, kstring* document_name) const;
  // The document the rows were last built from (null before the first build).
  kprofile* GetDocument() { return document.get(); }

  // Class-wide settings: the maker's web address (the web button and the upgrade page) and the
  // seconds a fetch may take to connect and may wait in silence (at least 1 each).
  static void SetMakerUrl(const char* address);
  static const char* GetMakerUrl();
  static void SetTimeouts(int32_t connect_seconds, int32_t read_seconds);

 private:
  // The default document, by the state of the version check.
  void MakeDefaultDocument(kprofile* doc);
  void BuildLevel(gui* g, object* peer, kprofile* doc, const char* section, int32_t depth, int32_t* budget);
  kresult AddPart(gui* g, object* peer, kprofile* doc, const char* section, int32_t* budget);
  // The class text of the key, else the stand-in.
  const char* ClassText(const char* key, const char* fallback, kstring* out);

  std::shared_ptr<vekout_worker> worker;
  std::unique_ptr<kprofile> document;  // the rows' document (kept: sections are read while building)
  kprofile* source = nullptr;          // while a part is added: the document it comes from
};

object* vekout_factory();
// "vekout" from "statusbar" with its class texts: K_OK, or K_FAIL when the class cannot be registered.
kresult register_vekout_class();
