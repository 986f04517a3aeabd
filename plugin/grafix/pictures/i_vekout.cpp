// vekout: the about box, its documents, and the worker that fetches version files and about documents.
#include "plugin/grafix/pictures/i_vekout.h"


#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_http.h"
#include "kernel/kernel.h"
#include "kernel/kheaders.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "kernel/kprofile.h"
#include "kernel/ktextutil.h"
#include "kernel/socketstream.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kpath.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/platform/shell.h"

namespace {

constexpr const char* kDefaultMakerUrl = "https://qx7.example.org";
constexpr const char* kCopyright = "Copyright (c) 2010 the vek QX7 authors. All rights reserved.";
constexpr const char* kTrademark = "vek and QX7 are trademarks of their authors.";

// One address for the whole process, shared by every box. The default document reads it while it
// is built, so a new address shows only at the next build.
kstring& maker_url() {
  static kstring& text = *new kstring(kDefaultMakerUrl);  // lives until exit
  return text;
}
// Atomic because the setters and a fetch on the worker thread can meet. A fetch loads them when it
// sets up its connection, so a change applies from the next fetch on.
std::atomic<int32_t> connect_seconds{5};
std::atomic<int32_t> read_seconds{5};

bool has_text(const char* t) { return t && *t; }

// A registered class derived from base.
bool class_derives(const char* name, const char* base) {
  // The type names come from documents, fetched ones included, so a name that is empty or not
  // registered has to answer false here instead of reaching the creation of a part.
  a_class* c = has_text(name) ? find_class(name) : nullptr;
  return c && c->DerivesFrom(base);
}

// The leading decimal digits after optional white space and a sign; no digits read as 0; clamped to
// the int range.
int32_t leading_int(const char* text) {
  // "  -12b" reads as -12, "7.5" as 7, and null or "beta" as 0.
  const char* p = text ? text : "";
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  // The clamp sits inside the loop so that v cannot overflow however many digits follow. It stops
  // at 2147483648, one above the largest int32_t, because the negated value is still a valid
  // int32_t; the return lowers the positive case to 2147483647.
  for (; *p >= '0' && *p <= '9'; ++p)
    if ((v = v * 10 + (*p - '0')) > 2147483648LL) v = 2147483648LL;
  if (negative) v = -v;
  return v > 2147483647LL ? 2147483647 : static_cast<int32_t>(v);
}

// A missing section, a missing key and an empty value all come back as the empty string, so
// callers test for emptiness only.
std::string value_of(kprofile* doc, const char* section, const char* key) {
  kstring v;
  if (doc->GetValue(section, key, &v) != K_OK) return std::string();
  return v.GetText();
}

// The connection of one fetch: every transfer fails once the box is being destroyed or the kernel
// stops, so a box never waits for a silent server.
class fetch_connection : public socketstream {
 public:
  // The flag is not owned and must outlive the connection. With null, only the stop of the kernel
  // cuts transfers.
  explicit fetch_connection(const std::atomic<bool>* stop) : stop_(stop) {}
  kresult ReadSome(void* dst, int32_t n, int32_t* count) override {
    if (Cut()) return K_FAIL;
    return socketstream::ReadSome(dst, n, count);
  }
  kresult WriteSome(const void* src, int32_t n, int32_t* count) override {
    if (Cut()) return K_FAIL;
    return socketstream::WriteSome(src, n, count);
  }

 private:
  // Tested before a transfer is handed to the base class. It does not itself interrupt one that is
  // already waiting there; the timeout and deadline set in Fetch bound that.
  bool Cut() const {
    if (stop_ && stop_->load()) return true;
    kernel* k = get_kernel();
    return k && k->IsStopping();
  }
  const std::atomic<bool>* stop_;
};

}  // namespace

// What the box and its worker share. The worker holds it too, so that a worker that outlives its box
// (a connect still waiting when the box goes) touches nothing of the box.
class vekout_worker {
 public:
  mutex lock;  // the box lock: the strings and findings below, and the box's rows on the GUI side
  // A single slot, 0 when empty: a later request replaces one that has not been taken yet.
  std::atomic<int32_t> request{0};
  std::atomic<bool> stop{false};
  // Counts requests that were carried out, whether or not they brought a result.
  std::atomic<int32_t> finished{0};
  // Held here, not by the box: a body that outlives its box still sleeps on its own worker. When the
  // body lets the last hold go, the worker is destroyed on its own thread, which then only detaches.
  worker runner;
  // Under the lock.
  knamedlist product;
  // Written by RequestDocument and read by FetchDocument, both under the lock. base_address is the
  // folder of the last fetched document, against which bare file names are resolved.
  kstring requested{nullptr, 256};
  kstring base_address{nullptr, 256};
  kstring document_name{nullptr, 256};
  bool version_found = false;
  int32_t major = 0, minor = 0;
  int32_t pending = 0;  // 0 nothing, 1 the default document, 2 the fetched text
  kstring fetched;

  // Fills out with the text at address, rewound for parsing, and place, when given, with
  // "host:port/path". K_BADARG means no address or no out; any other failure is K_FAIL. It blocks
  // for the length of the transfer, and takes the lock itself just to read base_address, so the
  // GUI thread can go on drawing.
  kresult Fetch(const char* address, kstring* out, kstring* place);
  void Loop();
  // A request for the worker: 1 the version check, 2 the document in requested.
  void Ask(int32_t what) {
    // The request is stored before the wake, so that the woken loop finds it.
    request.store(what);
    runner.Wake();
  }
  void CheckVersion();
  void FetchDocument();
  bool Stopping() const {
    kernel* k = get_kernel();
    return stop.load() || (k && k->IsStopping());
  }
};

kresult vekout_worker::Fetch(const char* address, kstring* out, kstring* place) {
  if (!has_text(address) || !out) return K_BADARG;
  kstring url;
  url.SetTrimmed(address);
  if (!url.HasText()) return K_BADARG;
  out->Clear();
  if (!std::strchr(url.GetText(), '/') && !std::strchr(url.GetText(), '\\')) {
    scopedlock hold(&lock);
    kstring whole(base_address.GetText());
    whole.Append(url.GetText());
    url.SetText(whole.GetText());
  }
  const char* text = url.GetText();
  const bool plain = starts_with_nocase(text, "http:");
  if (!plain && !starts_with_nocase(text, "https:")) return K_FAIL;
  // Only .ini files are documents for the box. Any other web address goes to the browser, and
  // K_FAIL then tells the caller that there is no text to show, so the box keeps its present rows.
  if (!ends_with_nocase(text, ".ini")) {
    open_web_page(text);  // the opener checks the address once more and runs without a shell
    return K_FAIL;
  }
  if (!plain) return K_FAIL;  // no secure transport here
  kstring host, path;
  int32_t port = 0;
  // The path is tested again because the end of the address need not be the end of a path: a host
  // name ending in .ini passes the first test without naming a file.
  if (parse_url("http", 80, text, &host, &port, &path) != K_OK || !host.HasText() || port < 1 || port > 60000 ||
      !path.HasText() || !ends_with_nocase(path.GetText(), ".ini"))
    return K_FAIL;
  // The connection needs the host name alone, while the request and place use it with the port,
  // which is always written out, even when it is 80.
  const std::string bare = host.GetText();
  host.Append(":");
  host.AppendInt(port);
  fetch_connection connection(&stop);
  connection.SetTimeout(read_seconds.load());
  // However steadily a server trickles, a fetch ends: at most a few silences long.
  connection.SetDeadline(connect_seconds.load() + 3 * read_seconds.load());
  if (Stopping() || connection.ConnectTo(bare.c_str(), port, connect_seconds.load()) != K_OK) return K_FAIL;
  kheaders headers;
  // One byte more than the cap is allowed in, so that a body that is too long shows up below as
  // longer than kBodyCap and is refused; with the exact cap it would be cut and pass for a whole
  // one.
  const kresult r = http_get(host.GetText(), path.GetText(), &headers, out, &connection, uint32_t(vekout::kBodyCap) + 1);
  connection.Close();
  // A body is whole when its stated length arrived, or, without a length, when the server closed.
  kstring length;
  const bool stated = headers.Get("Content-Length:", &length) == K_OK;
  const bool whole = r == K_OK || (!stated && r == K_FAIL && headers.GetCount() > 0);
  // For "HTTP/1.1 200 OK" the character after the first blank is '2'. Every other class of status
  // fails, redirects included, since they are not followed here.
  const char* status = headers.GetFirstLine()->GetText();
  const char* code = std::strchr(status, ' ');
  const bool ok_status = starts_with_nocase(status, "HTTP/") && code && code[1] == '2';
  // Rewind puts the text back at its start for the parser. On any failure out is emptied, so no
  // partial body reaches a caller.
  if (!whole || !ok_status || Stopping() || out->GetLength() < 1 || out->GetLength() > vekout::kBodyCap || out->Rewind() != K_OK) {
    out->Clear();
    return K_FAIL;
  }
  if (place) {
    place->SetText(host.GetText());
    place->Append(path.GetText());
  }
  return K_OK;
}

// Asks the product's address for "<prodid>.ini" and reads major and minor from the section named
// by the product id. Any failure returns silently and leaves the rows as they are.
void vekout_worker::CheckVersion() {
  kstring id, address;
  {
    // The two strings are copied out under the lock, which is then released: holding it through
    // the fetch would block drawing and events for as long as the server takes.
    scopedlock hold(&lock);
    if (product.Get("prodid", &id) != K_OK || !id.HasText()) return;
    product.Get("produrl", &address);
  }
  address.AppendCharUnlessLast('/');
  address.Append(id.GetText());
  address.Append(".ini");
  kstring text;
  if (Fetch(address.GetText(), &text, nullptr) != K_OK) return;
  kprofile version;
  if (version.Parse(&text) != K_OK) return;
  kstring major_text, minor_text;
  if (version.GetValue(id.GetText(), "major", &major_text) != K_OK || !major_text.HasText()) return;
  scopedlock hold(&lock);
  // major is stored before minor is looked for; version_found and pending are set only once both
  // have been read.
  major = leading_int(major_text.GetText());
  if (version.GetValue(id.GetText(), "minor", &minor_text) != K_OK || !minor_text.HasText()) return;
  minor = leading_int(minor_text.GetText());
  version_found = true;
  // The next tick builds the default document again, which now picks its check-version row from
  // these findings.
  pending = 1;
}

// Fetches the requested address and leaves the text for the next tick; the worker never builds
// rows itself.
void vekout_worker::FetchDocument() {
  kstring address;
  {
    scopedlock hold(&lock);
    address.SetText(requested.GetText());
  }
  kstring text, place;
  if (Fetch(address.GetText(), &text, &place) != K_OK) return;
  scopedlock hold(&lock);
  const char* whole = place.GetText();
  const char* name = base_name(whole);
  document_name.SetText(name);
  base_address.SetText("http://");
  int32_t written = 0;
  (void)base_address.Write(whole, static_cast<int32_t>(name - whole), &written);  // in memory: only no memory fails
  fetched.Clear();
  (void)fetched.CopyFrom(&text);  // in memory: only no memory fails
  pending = 2;
}

// The body of the worker thread: sleep, take one request, carry it out, count it.
void vekout_worker::Loop() {
  while (!Stopping()) {
    // The slot is looked at before sleeping, so a request that came in during the last fetch is
    // served at once.
    if (request.load() == 0) runner.Wait(worker::kUntilWoken);  // a request, a stop or the kernel's stop wakes it
    // The wake may have been a stop, in which case no new request is begun.
    if (Stopping()) break;
    int32_t taken = 0;
    {
      // RequestDocument writes the address and the request under this lock, so a 2 taken here
      // finds its address complete. The slot is emptied before the work starts, so that a request
      // made meanwhile is kept for the next round.
      scopedlock hold(&lock);
      taken = request.exchange(0);
    }
    if (taken == 1) CheckVersion();
    else if (taken == 2) FetchDocument();
    // Counted after the results are stored, so whoever sees the count rise finds them in place. A
    // wake without a request is not counted.
    if (taken != 0) finished.fetch_add(1);
  }
}

// ---- the box ------------------------------------------------------------------------------------------

vekout::vekout() : worker(std::make_shared<vekout_worker>()) {
  align = 0;
  SetVertical(true);
}

vekout::~vekout() { StopWorker(); }

void vekout::StopOwnThreads() {
  StopWorker();
  base::StopOwnThreads();
}

void vekout::StopWorker() {
  // The flag goes first: Loop, Fetch and the connection all watch it, and the wait below relies on
  // them giving up. Calling this again is expected, as both StopOwnThreads and the destructor do
  // so.
  worker->stop.store(true);
  // A transfer ends within a poll step; only a connect can keep the worker longer, and then it is left
  // to finish on its own (it holds the shared state, not the box).
  worker->runner.Stop(std::chrono::milliseconds(2000));
}

void vekout::SetMakerUrl(const char* address) { maker_url().SetTrimmed(address ? address : ""); }
const char* vekout::GetMakerUrl() { return maker_url().GetText(); }
void vekout::SetTimeouts(int32_t connect, int32_t read) {
  // Values below 1 are raised to 1, so zero or a negative number cannot switch the limits off.
  connect_seconds.store(connect < 1 ? 1 : connect);
  read_seconds.store(read < 1 ? 1 : read);
}

// The keys used here are "prodid" and "produrl" for the version check, and "prodnam" and "prodid"
// for the default document. A null value is stored as empty text.
kresult vekout::SetProductInfo(const char* key, const char* value) {
  scopedlock hold(&worker->lock);
  return worker->product.Set(key, value ? value : "");
}

kresult vekout::GetProductInfo(const char* key, kstring* out) {
  if (!key || !out) return K_BADARG;
  scopedlock hold(&worker->lock);
  return worker->product.Get(key, out);
}

int32_t vekout::GetRequest() const { return worker->request.load(); }
int32_t vekout::GetFinishedRequests() const { return worker->finished.load(); }
bool vekout::IsWorkerRunning() const { return worker->runner.IsRunning(); }

bool vekout::GetVersion(int32_t* major, int32_t* minor) const {
  scopedlock hold(&worker->lock);
  if (major) *major = worker->major;
  if (minor) *minor = worker->minor;
  return worker->version_found;
}

void vekout::GetFetchedPlace(kstring* base_address, kstring* document_name) const {
  scopedlock hold(&worker->lock);
  if (base_address) base_address->SetText(worker->base_address.GetText());
  if (document_name) document_name->SetText(worker->document_name.GetText());
}

// The thread's own stop token is ignored; Loop goes by the stop flag and the kernel, which is why
// the flag is cleared before the start.
kresult vekout::StartWorker() {
  scopedlock hold(&worker->lock);
  worker->stop.store(false);
  std::shared_ptr<vekout_worker> held = worker;
  return worker->runner.Start([held](std::stop_token) { held->Loop(); });
}

kresult vekout::OnAttach(gui* g) {
  {
    // StartWorker and BuildAboutDocument take the same lock again on this thread, as do other
    // methods below, so the lock has to be one its owner can re-enter.
    scopedlock hold(&worker->lock);
    // A nested box is built by the box around it, and hands its presses to the outermost box, whose
    // worker serves them: it starts no worker and no document of its own.
    if (!FindAncestorOfClass("vekout", false)) {
      StartWorker();
      BuildAboutDocument(g, nullptr);
    }
  }
  return base::OnAttach(g);
}

kresult vekout::Draw(gui* g) {
  scopedlock hold(&worker->lock);
  return base::Draw(g);
}

kresult vekout::Layout(gui* g) {
  scopedlock hold(&worker->lock);
  return base::Layout(g);
}

kresult vekout::OnEvent(gui* g, guievent_record* event) {
  scopedlock hold(&worker->lock);
  return base::OnEvent(g, event);
}

// The GUI end of the worker's results: it takes pending, then rebuilds the rows on this thread,
// the one that owns the gadgets.
kresult vekout::OnTick(gui* g, guievent_record*) {
  int32_t kind = 0;
  kstring text;
  {
    // The text is moved to a local and pending cleared in one hold, so each result is shown once
    // and a result that arrives during the build waits for the next tick.
    scopedlock hold(&worker->lock);
    kind = worker->pending;
    worker->pending = 0;
    if (kind == 2) {
      (void)text.CopyFrom(&worker->fetched);  // in memory: only no memory fails
      worker->fetched.Clear();
    }
  }
  if (kind == 0) return K_OK;
  gui* screen = g ? g : GetGui();
  BuildAboutDocument(screen, kind == 2 ? &text : nullptr);
  Invalidate(screen);
  return K_OK;
}

// Presses from nested boxes arrive here as well, because the rows carry the outermost box as their
// peer. Anything but a button goes on to the base class, after the lock is released.
object* vekout::Input(object* part) {
  {
    scopedlock hold(&worker->lock);
    gui* g = GetGui();
    if (g && part && part->IsType("button")) {
      // A button's text is its command; any text the table does not name is an address to fetch.
      struct command {
        const char* text;
        void (*run)(vekout* box, gui* g, const char* text);
      };
      static constexpr command commands[] = {
          {"checkversion", [](vekout* box, gui*, const char*) { box->worker->Ask(1); }},
          {"vekout", [](vekout* box, gui* g, const char*) { box->BuildAboutDocument(g, nullptr); }},
      };
      const char* text = part->GetText();
      // The default, kept unless the table names the text: the button's text is taken as an
      // address.
      void (*run)(vekout*, gui*, const char*) = [](vekout* box, gui* g, const char* address) {
        box->RequestDocument(g, address);
      };
      for (const command& c : commands)
        if (equal_nocase(text, c.text)) run = c.run;
      run(this, g, text);
      Invalidate(g);
      return part;
    }
  }
  return base::Input(part);
}

kresult vekout::RequestDocument(gui* g, const char* address) {
  scopedlock hold(&worker->lock);
  if (!g || !has_text(address)) return K_BADARG;
  // If the worker has not yet taken an earlier address, this one replaces it.
  worker->requested.SetTrimmed(address);
  if (!worker->requested.HasText()) return K_BADARG;
  worker->Ask(2);
  return Invalidate(g);
}

// Runs the fetch on the calling thread and returns when it is over; neither the request slot nor
// the rows are involved.
kresult vekout::FetchUrl(const char* address, kstring* out) { return worker->Fetch(address, out, nullptr); }

// ---- documents ----------------------------------------------------------------------------------------

const char* vekout::ClassText(const char* key, const char* fallback, kstring* out) {
  // The text of the class wins and the fallback serves only where that is missing or empty. The
  // pointer returned belongs to out and is good until out changes, so a caller that reuses one
  // buffer must be done with the previous text.
  out->Clear();
  a_class* c = GetClass();
  object* t = c ? c->GetText(key) : nullptr;
  if (!t || t->GetMemberString("Text", out, "") != K_OK || !out->HasText()) out->SetText(fallback);
  return out->GetText();
}

// Writes the built-in about page as a profile, in the same form as a fetched document, so that one
// builder serves both.
void vekout::MakeDefaultDocument(kprofile* doc) {
  bool found = false;
  int32_t major = 0, minor = 0;
  kstring name, id;
  {
    scopedlock hold(&worker->lock);
    found = worker->version_found;
    major = worker->major;
    minor = worker->minor;
    worker->product.Get("prodnam", &name);
    worker->product.Get("prodid", &id);
  }
  auto set = [doc](const char* section, const char* key, const char* value) {
    doc->SetValue(section, key, value);
  };
  set("document", "name", "about");
  set("document", "type", "column");
  // Each word is both a key of "document" and the name of the section describing that row;
  // BuildLevel walks the keys and looks up the sections.
  const char* rows[] = {"thisis", "prodnam", "checkversion", "vekweb", "copyright", "trademark"};
  for (const char* row : rows) set("document", row, row);
  kstring text;
  set("thisis", "type", "stringbox");
  set("thisis", "name", "thisis");
  set("thisis", "value", ClassText("thisis", "this is", &text));

  kstring product;  // the product text the web button's label is chosen by
  if (name.HasText()) {
    product.SetText(name.GetText());
    product.Append(kVekoutVersionSuffix);
  }
  set("prodnam", "type", "stringbox");
  set("prodnam", "name", "prodnam");
  set("prodnam", "value", product.HasText() ? product.GetText() : ClassText("unknown", "unknown product", &text));
  set("prodnam", "font-size", "*2.0");

  // The box counts as version 0.kVekoutMinor: a found 1.0 is an upgrade whatever the minor, while
  // 0.x is one only when x is above kVekoutMinor.
  const bool upgrade = found && (major > 0 || (major == 0 && minor > kVekoutMinor));
  // Until a check has succeeded the row is a button whose text "checkversion" is the command Input
  // knows. Afterwards it is either a plain text or a button leading to the upgrade page.
  if (!found) {
    set("checkversion", "type", "button");
    set("checkversion", "name", "checkversion");
    set("checkversion", "value", "checkversion");
    set("checkversion", "label", ClassText("checkversion", "Check Version on Internet", &text));
  } else if (major <= 0 && minor <= kVekoutMinor) {
    set("checkversion", "type", "stringbox");
    set("checkversion", "name", "checkversion");
    set("checkversion", "value", ClassText("up2date", "Your Version is up to date.", &text));
  } else if (upgrade) {
    // This address does not end in .ini, so pressing the button goes through RequestDocument and
    // Fetch to the web browser.
    kstring page(GetMakerUrl());
    page.AppendCharUnlessLast('/');
    page.Append("update/");
    page.Append(id.GetText());
    page.Append("_win32.html");
    set("checkversion", "type", "button");
    set("checkversion", "name", "checkversion");
    set("checkversion", "value", page.GetText());
    set("checkversion", "label", ClassText("upgrade", "Click here for an Upgrade.", &text));
    // From here on the web button's label is chosen by the product id instead of the product name.
    product.SetText(id.GetText());
  }
  // (found, major below 0 and minor above this one: no check-version row.)

  set("vekweb", "type", "button");
  set("vekweb", "name", "vekweb");
  set("vekweb", "value", GetMakerUrl());
  // The match ignores case and may lie anywhere in the text. Without a product name the text is
  // empty, unless the upgrade branch has put the id there, and empty text gets the general label.
  const char* p = product.GetText();
  if (strcasestr(p, "merovanda") || strcasestr(p, "qx7")) {
    set("vekweb", "label", "Click Here for Online Help");
    set("vekweb", "font-size", "*1.5");
  } else {
    set("vekweb", "label", "vek on the web");
  }
  set("copyright", "type", "stringbox");
  set("copyright", "name", "copyright");
  set("copyright", "value", kCopyright);
  set("copyright", "font-size", "*0.7");
  set("trademark", "type", "stringbox");
  set("trademark", "name", "trademark");
  set("trademark", "value", kTrademark);
  set("trademark", "font-size", "*0.7");
}

kresult vekout::BuildAboutDocument(gui* g, kstring* downloaded) {
  gui* screen = g ? g : GetGui();
  if (!screen) return K_FAIL;
  scopedlock hold(&worker->lock);
  auto fresh = std::unique_ptr<kprofile>(new (std::nothrow) kprofile());
  if (!fresh) return K_NOMEM;
  // Null or a text shorter than 5 bytes gives the default document. A longer text that does not
  // parse returns before anything is replaced, so the present document and rows stay.
  if (downloaded && downloaded->Rewind() == K_OK && downloaded->GetLength() >= 5) {
    if (fresh->Parse(downloaded) != K_OK) return K_FAIL;
  } else {
    MakeDefaultDocument(fresh.get());
    // The default document has no folder on a server, so bare file names must no longer resolve
    // against the last fetched one.
    worker->base_address.Clear();
    worker->document_name.Clear();
  }
  // The old document stays alive until the new rows are built (nothing refers to it afterwards).
  std::unique_ptr<kprofile> old = std::move(document);
  document = std::move(fresh);
  // This box is the peer of every row at every depth, so all presses reach its Input and its
  // worker.
  BuildFromDocument(screen, this, document.get(), "document", kBuildDepth);
  return K_OK;
}

void vekout::BuildFromDocument(gui* g, object* peer, kprofile* doc, const char* section, int32_t depth) {
  // One budget for the whole document, passed down by pointer: nested boxes draw on the same
  // count, so nesting cannot multiply the parts.
  int32_t budget = kMaxParts;
  BuildLevel(g, peer, doc, section, depth, &budget);
}

// Builds this box from one section: a row or column takes each key as the name of a further
// section and recurses for nested boxes, while any other gadget type becomes a single part. Depth
// drops by one per nested box, which ends the recursion for sections that refer to each other in a
// circle.
void vekout::BuildLevel(gui* g, object* peer, kprofile* doc, const char* section, int32_t depth, int32_t* budget) {
  gui* screen = g ? g : GetGui();
  if (!screen || !doc || !has_text(section) || depth < 1) return;
  const std::string name = value_of(doc, section, "name"), type = value_of(doc, section, "type");
  if (name.empty() || type.empty()) return;
  const bool box = type == "row" || type == "column";
  if (equal_nocase(section, "document") && !equal_nocase(type.c_str(), "row") && !equal_nocase(type.c_str(), "column"))
    return;
  const char* cls = box ? "vekout" : type.c_str();
  // All refusals so far come before RemoveAllChildren, so a section that cannot be used leaves the
  // present rows standing.
  if (!class_derives(cls, "gadget")) return;
  scopedlock hold(&worker->lock);
  RemoveAllChildren();
  SetVertical(type == "column");
  if (!box) {
    AddPart(screen, peer, doc, section, budget);
    return;
  }
  kprofilesection* s = doc->FindSection(section);
  if (!s) return;
  for (int32_t i = 0; i < s->GetCount() && *budget > 0; i++) {
    const char* key = s->At(i)->GetName()->GetText();
    // These two keys describe the box itself; the others name its rows.
    if (equal_nocase(key, "name") || equal_nocase(key, "type")) continue;
    kprofilesection* row = doc->FindSection(key);
    // A key without a section of its own is skipped, and so is one that leads straight back to
    // this section.
    if (!row || row == s) continue;
    const std::string row_name = value_of(doc, key, "name"), row_type = value_of(doc, key, "type");
    if (row_name.empty() || row_type.empty()) continue;
    if (row_type == "row" || row_type == "column") {
      // The nested box costs one part itself, even when it cannot be created.
      --*budget;
      auto* child = dynamic_cast<vekout*>(CreateChild(screen, "vekout", row_name.c_str()));
      if (child) child->BuildLevel(screen, peer, doc, row_name.c_str(), depth - 1, budget);
    } else if (find_class(row_type.c_str())) {
      AddPart(screen, peer, doc, key, budget);
    }
  }
}

kresult vekout::AddPart(gui* g, object* peer, kprofile* doc, const char* section, int32_t* budget) {
  if (*budget <= 0) return K_FAIL;
  // Spent before the attempt, so entries that fail count too and a long list of bad ones still
  // comes to an end.
  --*budget;
  // Makes AddEntry and ApplyFontSize read the document being built; it is reset afterwards, so
  // that direct calls use the box's current document.
  source = doc;
  const kresult r = AddEntry(g, peer, section);
  source = nullptr;
  return r;
}

kresult vekout::AddEntry(gui* g, object* peer, const char* section) {
  kprofile* doc = source ? source : document.get();
  if (!g || !peer || !doc || !has_text(section)) return K_BADARG;
  kprofilesection* s = doc->FindSection(section);
  if (!s || s->GetCount() == 0) return K_BADARG;
  const std::string name = value_of(doc, section, "name"), type = value_of(doc, section, "type");
  if (name.empty() || type.empty() || !class_derives(type.c_str(), "gadget")) return K_BADARG;
  kstring value;
  const bool has_value = doc->GetValue(section, "value", &value) == K_OK;
  gadget* part = nullptr;
  // Only text boxes and buttons can be made from a document; any other gadget type is refused,
  // even though it is registered.
  if (class_derives(type.c_str(), "stringbox")) {
    // A text box with nothing to show is refused, whereas a button without a value is still made.
    if (!has_value || !value.HasText()) return K_FAIL;
    part = AddStringBox(g, type.c_str(), name.c_str(), value.GetText(), true);
    if (!part) return K_FAIL;
    NameChild(part, "vekout_sb");
  } else if (class_derives(type.c_str(), "button")) {
    part = CreateChild(g, type.c_str(), name.c_str());
    if (!part) return K_FAIL;
    NameChild(part, "vekout_butt");
    if (has_value) {
      // The text is what Input reads as command or address, the caption is what the user sees. The
      // value serves as both until a label replaces the caption.
      part->SetText(value.GetText());
      part->SetCaption(value.GetText());
    }
    kstring label;
    if (doc->GetValue(section, "label", &label) == K_OK) part->SetCaption(label.GetText());
    part->SetPeer(peer);
  } else {
    return K_FAIL;
  }
  part->SetAlign(0);
  ApplyFontSize(g, part, peer, section);
  return K_OK;
}

kresult vekout::ApplyFontSize(gui* g, gadget* part, object* peer, const char* section) {
  kprofile* doc = source ? source : document.get();
  if (!g || !part || !peer || !doc || !has_text(section)) return K_BADARG;
  font* f = part->GetFont();
  const int32_t height = f ? f->GetHeight() : 0;
  kstring size;
  // Without a font height or a size the part keeps its font, and that counts as success.
  if (height == 0 || doc->GetValue(section, "font-size", &size) != K_OK || !size.HasText()) return K_OK;
  const char* t = size.GetText();
  while (std::isspace(static_cast<unsigned char>(*t))) ++t;
  // A leading '*' scales the part's present height: at height 12, "*2.0" gives 24 and "*0.7" gives
  // 8.4, cut to 8. Without it the number is the size itself.
  double v = *t == '*' ? std::strtod(t + 1, nullptr) * height : std::strtod(t, nullptr);
  if (std::isnan(v)) v = 0;
  // NaN has been turned into 0 because it would slip through both comparisons. Text that is no
  // number also reads as 0 and ends at 4, and infinity ends at 512, so the conversion to int32_t
  // is always in range.
  v = v < 4 ? 4 : v > 512 ? 512 : v;
  part->SetFontSize(static_cast<int32_t>(std::trunc(v)));
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

object* vekout_factory() { return new (std::nothrow) vekout(); }

kresult register_vekout_class() {
  a_class* c = register_class("vekout", "statusbar", vekout_factory);
  if (!c) return K_FAIL;
  // ClassText looks these up first, so they replace the fallbacks written in MakeDefaultDocument:
  // the check button reads "Check web for Updates", not "Check Version on Internet".
  c->SetText("thisis", "This is");
  c->SetText("unknown", "Unknown Product");
  c->SetText("checkversion", "Check web for Updates");
  c->SetText("upgrade", "Click here to get an Upgrade.");
  c->SetText("up2date", "Your version is up to date.");
  return K_OK;
}
