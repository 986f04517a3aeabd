// The about box: its default document by the state of the version check, documents fetched from a
// local HTTP server (python3 -m http.server on 127.0.0.1), font sizes, the hand-over of web pages to
// the opener, and hostile servers and documents.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "kernel/kprofile.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kresult.h"

namespace {

using gtest_testgui::tscreen;

const std::string& out_dir() {
  static const std::string dir = qx7test::output_dir("vekout");
  return dir;
}

bool wait_for(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// python3 -m http.server over a folder of served files, on a free port of 127.0.0.1; its request log
// (and its start line) in a file.
struct http_server {
  pid_t pid = -1;
  int port = 0;
  std::string root, log;

  http_server() {
    // Each test runs in a process of its own, side by side with the others: one folder each.
    const std::string own = std::to_string(getpid());
    root = out_dir() + "/www-" + own;
    log = out_dir() + "/server-" + own + ".log";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::remove(log.c_str());
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = fork();
    if (pid == 0) {
      // The server ends with the test process, however that ends.
      (void)prctl(PR_SET_PDEATHSIG, SIGTERM);
      (void)dup2(out, 1);
      (void)dup2(out, 2);
      // The system's interpreter when there is one: wrappers on PATH may take seconds to start.
      const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
      execlp(python, "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
             root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (out >= 0) close(out);
    const std::regex started("port ([0-9]+)");
    (void)wait_for([&] {
      std::smatch m;
      const std::string text = Log();
      if (!std::regex_search(text, m, started)) return false;
      port = std::stoi(m[1]);
      return true;
    }, 30000);
  }
  ~http_server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::string Log() const {
    std::string text;
    (void)qx7test::read_file(log, &text);
    return text;
  }
  // Requests of the path in the log.
  int Gets(const std::string& path) const {
    const std::string text = Log(), needle = "\"GET " + path + " ";
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
  }
  void Serve(const std::string& path, const std::string& body) const {
    const std::string file = root + path;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_TRUE(qx7test::write_file(file, body));
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

http_server& server() {
  static http_server s;  // one for the suite; stopped at exit
  return s;
}

// A listener that accepts nothing: connections complete in its backlog and then hear nothing.
struct silent_server {
  int fd = -1;
  int port = 0;
  silent_server() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 8) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~silent_server() { Close(); }
  // Ends the listener: the connections waiting in its backlog are reset.
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// The rows of a box as text: "[col ...]" or "[row ...]" for boxes, "sb(text)" for string boxes,
// "bt(value|caption)" for buttons.
std::string rows(gadget* g) {
  klist kids;
  (void)g->ListChildGadgets(&kids);
  std::string out;
  for (gadget* c : kitems<gadget>(kids)) {
    if (!out.empty()) out += " ";
    if (auto* v = dynamic_cast<vekout*>(c)) {
      out += std::string(v->IsVertical() ? "[col" : "[row") + (rows(v).empty() ? "" : " ") + rows(v) + "]";
    } else if (auto* sb = dynamic_cast<stringbox*>(c)) {
      kstring t;
      (void)sb->GetText(&t);
      out += "sb(" + std::string(t.GetText()) + ")";
    } else if (dynamic_cast<button*>(c)) {
      out += "bt(" + std::string(c->GetText()) + "|" + c->GetCaption() + ")";
    } else {
      out += "?";
    }
  }
  return out;
}

gadget* find_part(gadget* g, const std::function<bool(gadget*)>& match) {
  klist kids;
  (void)g->ListChildGadgets(&kids);
  for (gadget* c : kitems<gadget>(kids)) {
    if (match(c)) return c;
    if (gadget* d = find_part(c, match)) return d;
  }
  return nullptr;
}

gadget* button_with_text(gadget* g, const std::string& text) {
  return find_part(g, [&](gadget* c) { return dynamic_cast<button*>(c) && text == c->GetText(); });
}

int32_t font_height(gadget* g) {
  font* f = g ? g->GetFont() : nullptr;
  return f ? f->GetHeight() : -1;
}

int count_parts(gadget* g) {
  klist kids;
  (void)g->ListChildGadgets(&kids);
  int n = 0;
  for (gadget* c : kitems<gadget>(kids)) n += 1 + count_parts(c);
  return n;
}

// A screen with an about box of the given product, attached (its worker started).
struct about_screen : tscreen {
  a_ref box_ref{A_REF_HERE};
  vekout* box = nullptr;
  explicit about_screen(const char* name = "Tester", const char* id = "qx7test", const std::string& url = "")
      : tscreen(400, 300) {
    vekout::SetMakerUrl("http://maker.test");
    vekout::SetTimeouts(1, 1);
    EXPECT_EQ(box_ref.Construct("vekout", "about", 0, A_REF_HERE), K_OK);
    box = dynamic_cast<vekout*>(box_ref.member);
    if (!box) return;
    EXPECT_EQ(box->SetProductInfo("prodnam", name), K_OK);
    EXPECT_EQ(box->SetProductInfo("prodid", id), K_OK);
    EXPECT_EQ(box->SetProductInfo("produrl", url.c_str()), K_OK);
    EXPECT_EQ(root->AddChild(g, box, "about"), K_OK);
  }
  // Presses the button of that text, then ticks until the worker has served it and the box rebuilt.
  void Press(const std::string& text) {
    gadget* b = button_with_text(box, text);
    ASSERT_NE(b, nullptr) << text << " in " << rows(box);
    const int32_t before = box->GetFinishedRequests();
    EXPECT_EQ(box->Input(b), b);
    Settle(before);
  }
  void Settle(int32_t before) {
    EXPECT_TRUE(wait_for([&] { return box->GetFinishedRequests() > before; })) << "the worker served nothing";
    (void)box->OnTick(g, nullptr);
  }
};

const char* const kDefaultTail =
    "bt(http://maker.test|vek on the web) "
    "sb(Copyright (c) 2010 the vek QX7 authors. All rights reserved.) "
    "sb(vek and QX7 are trademarks of their authors.)";

TEST(Vekout, ClassAndConstruction) {
  gtest_testgui::register_classes();
  a_class* c = find_class("vekout");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->DerivesFrom("statusbar"));
  for (auto [key, text] : {std::pair<const char*, const char*>{"thisis", "This is"},
                           {"unknown", "Unknown Product"},
                           {"checkversion", "Check web for Updates"},
                           {"upgrade", "Click here to get an Upgrade."},
                           {"up2date", "Your version is up to date."}}) {
    kstring t;
    ASSERT_EQ(c->TextTable().Get(key, &t), K_OK) << key;
    EXPECT_STREQ(t.GetText(), text);
  }
  gtest_grafix::made m("vekout");
  vekout* v = m.as<vekout>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetFlagWord() & FBIT_SIZE_MASK, 0x280u);
  EXPECT_EQ(v->GetAlign(), 0u);
  EXPECT_EQ(v->GetRequest(), 0);
  EXPECT_FALSE(v->IsWorkerRunning());
  EXPECT_EQ(v->BuildAboutDocument(nullptr, nullptr), K_FAIL);  // no gui
}

TEST(Vekout, DefaultDocumentByProductName) {
  struct row {
    const char* name;
    const char* product_row;
    const char* web_label;
    bool big_web;
  };
  const row table[] = {
      {"MeroVanda Studio", "MeroVanda Studio v0.960", "Click Here for Online Help", true},
      {"my QX7", "my QX7 v0.960", "Click Here for Online Help", true},
      {"Tester", "Tester v0.960", "vek on the web", false},
      {"", "Unknown Product", "vek on the web", false},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.name);
    about_screen s(r.name);
    ASSERT_NE(s.box, nullptr);
    std::string expected = std::string("sb(This is) sb(") + r.product_row +
                           ") bt(checkversion|Check web for Updates) bt(http://maker.test|" + r.web_label + ") ";
    expected += std::string(kDefaultTail).substr(std::string(kDefaultTail).find("sb("));
    EXPECT_EQ(rows(s.box), expected);
    EXPECT_TRUE(s.box->IsVertical());
    const int32_t plain = font_height(s.box->FindChild("thisis"));
    ASSERT_GT(plain, 0);
    EXPECT_EQ(font_height(s.box->FindChild("prodnam")), std::min(512, plain * 2));
    EXPECT_EQ(font_height(button_with_text(s.box, "http://maker.test")), r.big_web ? int32_t(plain * 1.5) : plain);
    EXPECT_EQ(font_height(s.box->FindChild("copyright")), std::max(4, int32_t(plain * 0.7)));
    gadget* sb = s.box->FindChild("thisis");
    EXPECT_STREQ(sb->GetStyleName(), "vekout_vekout_sb");
    EXPECT_TRUE(sb->IsReadOnly());
    EXPECT_TRUE(s.box->IsWorkerRunning());
  }
}

TEST(Vekout, FontSizes) {
  about_screen s;
  ASSERT_NE(s.box, nullptr);
  kstring doc(
      "[document]\nname=d\ntype=column\n"
      "[a]\nfont-size=*0.7\n[b]\nfont-size=*0.1\n[c]\nfont-size=900\n[d]\nfont-size=12.9\n"
      "[e]\nfont-size=\n[f]\nfont-size=*2\n[g]\nother=1\n");
  ASSERT_EQ(s.box->BuildAboutDocument(s.g, &doc), K_OK);
  const std::pair<const char*, int32_t> table[] = {{"a", 7}, {"b", 4}, {"c", 512}, {"d", 12},
                                                   {"e", 10}, {"f", 20}, {"g", 10}};
  for (auto [section, height] : table) {
    SCOPED_TRACE(section);
    gadget* part = s.root->CreateChild(s.g, "stringbox", (std::string("part_") + section).c_str());
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->SetFontSize(10), K_OK);
    ASSERT_EQ(font_height(part), 10);
    EXPECT_EQ(s.box->ApplyFontSize(s.g, part, s.box, section), K_OK);
    EXPECT_EQ(font_height(part), height);
  }
  EXPECT_EQ(s.box->ApplyFontSize(s.g, nullptr, s.box, "a"), K_BADARG);
}

TEST(Vekout, VersionCheckRows) {
  http_server& srv = server();
  ASSERT_GT(srv.port, 0) << srv.Log();
  struct row {
    const char* folder;
    const char* body;
    const char* check_row;  // "" when the row stays the check button
    bool found;
    const char* web;        // the web button's label: the upgrade's product text is the identifier
  };
  const std::string upgrade = "bt(http://maker.test/update/qx7test_win32.html|Click here to get an Upgrade.)";
  const row table[] = {
      {"/v0961", "[qx7test]\nmajor=0\nminor=961\n", upgrade.c_str(), true, "Click Here for Online Help"},
      {"/v0960", "[qx7test]\nmajor= 0\nminor=960\n", "sb(Your version is up to date.)", true, "vek on the web"},
      {"/v1", "[QX7TEST]\nmajor=1\nminor=0\n", upgrade.c_str(), true, "Click Here for Online Help"},
      {"/vnominor", "[qx7test]\nmajor=3\n", "", false, ""},
      {"/vnegative", "[qx7test]\nmajor=-1\nminor=999\n", "-", true, "vek on the web"},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.folder);
    srv.Serve(std::string(r.folder) + "/qx7test.ini", r.body);
    about_screen s("Tester", "qx7test", srv.Url(r.folder));
    ASSERT_NE(s.box, nullptr);
    const std::string before = rows(s.box);
    s.Press("checkversion");
    EXPECT_EQ(srv.Gets(std::string(r.folder) + "/qx7test.ini"), 1);
    int32_t major = -7, minor = -7;
    EXPECT_EQ(s.box->GetVersion(&major, &minor), r.found);
    if (std::string(r.check_row).empty()) {
      EXPECT_EQ(rows(s.box), before);
      EXPECT_EQ(major, 3);  // a missing minor still stores major
    } else {
      std::string expected = "sb(This is) sb(Tester v0.960) ";
      if (std::string(r.check_row) != "-") expected += std::string(r.check_row) + " ";
      expected += "bt(http://maker.test|" + std::string(r.web) + ") ";
      expected += std::string(kDefaultTail).substr(std::string(kDefaultTail).find("sb("));
      EXPECT_EQ(rows(s.box), expected);
    }
  }
}

TEST(Vekout, TwoPressesBeforeTheWorkerRunsMakeOneCheck) {
  http_server& srv = server();
  srv.Serve("/twice/qx7test.ini", "[qx7test]\nmajor=0\nminor=960\n");
  silent_server quiet;
  ASSERT_GT(quiet.port, 0);
  about_screen s("Tester", "qx7test", srv.Url("/twice"));
  ASSERT_NE(s.box, nullptr);
  gadget* b = button_with_text(s.box, "checkversion");
  ASSERT_NE(b, nullptr);
  const int32_t before = s.box->GetFinishedRequests();
  // The worker is kept busy by a document that does not come, so that both presses reach it before it
  // looks for its next request, however the threads are scheduled.
  vekout::SetTimeouts(5, 60);
  ASSERT_EQ(s.box->RequestDocument(s.g, quiet.Url("/hold.ini").c_str()), K_OK);
  ASSERT_TRUE(wait_for([&] { return s.box->GetRequest() == 0; }));  // taken: the worker waits for an answer
  EXPECT_EQ(s.box->Input(b), b);
  EXPECT_EQ(s.box->Input(b), b);
  EXPECT_EQ(s.box->GetRequest(), 1);
  quiet.Close();  // the held document fails; the worker takes the check
  s.Settle(before + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a second check would come by now
  EXPECT_EQ(srv.Gets("/twice/qx7test.ini"), 1);
  EXPECT_EQ(s.box->GetFinishedRequests(), before + 2);
  EXPECT_NE(rows(s.box).find("sb(Your version is up to date.)"), std::string::npos);
  vekout::SetTimeouts(1, 1);
}

TEST(Vekout, FetchedDocumentsNestFourLevels) {
  http_server& srv = server();
  // Each level holds a string box and the next level, a row or a column in turn.
  std::string doc = "[document]\nname=document\ntype=column\ntop=top\nl1=l1\n[top]\nname=top\ntype=stringbox\nvalue=T\n";
  for (int i = 1; i <= 6; i++) {
    doc += "[l" + std::to_string(i) + "]\nname=l" + std::to_string(i) + "\ntype=" + (i % 2 ? "row" : "column") +
           "\ns" + std::to_string(i) + "=s" + std::to_string(i) + "\nl" + std::to_string(i + 1) + "=l" +
           std::to_string(i + 1) + "\n";
    doc += "[s" + std::to_string(i) + "]\nname=s" + std::to_string(i) + "\ntype=stringbox\nvalue=" +
           std::to_string(i) + "\n";
  }
  doc += "[back]\nname=back\ntype=button\nvalue=vekout\nlabel=Back\n";
  doc.insert(doc.find("l1=l1\n") + 6, "back=back\n");
  srv.Serve("/docs/nest.ini", doc);
  about_screen s;
  ASSERT_NE(s.box, nullptr);
  ASSERT_EQ(s.box->RequestDocument(s.g, ("  " + srv.Url("/docs/nest.ini") + "\n").c_str()), K_OK);
  s.Settle(0);
  // Four nested levels are built; the fifth box is made but builds nothing (it keeps its column shape).
  EXPECT_EQ(rows(s.box), "sb(T) [row sb(1) [col sb(2) [row sb(3) [col sb(4) [col]]]]] bt(vekout|Back)");
  kstring base, name;
  s.box->GetFetchedPlace(&base, &name);
  EXPECT_EQ(std::string(base.GetText()), "http://127.0.0.1:" + std::to_string(srv.port) + "/docs/");
  EXPECT_STREQ(name.GetText(), "nest.ini");
  // The button named "vekout" brings the default document back.
  gadget* back = button_with_text(s.box, "vekout");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(s.box->Input(back), back);
  EXPECT_EQ(rows(s.box).rfind("sb(This is)", 0), 0u);
  s.box->GetFetchedPlace(&base, &name);
  EXPECT_FALSE(base.HasText());
}

TEST(Vekout, RelativeAddressesResolveAgainstTheLastDocument) {
  http_server& srv = server();
  srv.Serve("/rel/first.ini", "[document]\nname=document\ntype=row\nnext=next\n[next]\nname=next\ntype=button\n"
                              "value=second.ini\nlabel=Next\n");
  srv.Serve("/rel/second.ini", "[document]\nname=document\ntype=column\nz=z\n[z]\nname=z\ntype=stringbox\nvalue=2nd\n");
  about_screen s;
  ASSERT_NE(s.box, nullptr);
  ASSERT_EQ(s.box->RequestDocument(s.g, srv.Url("/rel/first.ini").c_str()), K_OK);
  s.Settle(0);
  ASSERT_EQ(rows(s.box), "bt(second.ini|Next)");
  EXPECT_FALSE(s.box->IsVertical());
  s.Press("second.ini");
  EXPECT_EQ(rows(s.box), "sb(2nd)");
}

TEST(Vekout, WebPagesGoToTheOpener) {
  const std::string own = std::to_string(getpid());
  const std::string record = out_dir() + "/opened-" + own + ".txt", opener = out_dir() + "/opener-" + own + ".sh";
  std::remove(record.c_str());
  ASSERT_TRUE(qx7test::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n"));
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  qx7test::env_guard env;
  env.set("QX7_OPENER", opener.c_str());
  about_screen s;
  ASSERT_NE(s.box, nullptr);
  const std::string before = rows(s.box);
  s.Press("http://maker.test");
  std::string opened;
  EXPECT_TRUE(wait_for([&] { return qx7test::read_file(record, &opened) && !opened.empty(); })) << "no opener call";
  EXPECT_EQ(opened, "http://maker.test\n");
  EXPECT_EQ(rows(s.box), before);
  // Addresses of other kinds never reach the opener, and an https ".ini" is not fetched.
  kstring out;
  for (const char* address : {"ftp://maker.test/a.html", "file:///etc/passwd", "https://maker.test/a.ini",
                              "javascript:alert(1)"})
    EXPECT_EQ(s.box->FetchUrl(address, &out), K_FAIL) << address;
  EXPECT_EQ(s.box->FetchUrl("   ", &out), K_BADARG);
  EXPECT_EQ(s.box->FetchUrl("http://x/a.ini", nullptr), K_BADARG);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  (void)qx7test::read_file(record, &opened);
  EXPECT_EQ(opened, "http://maker.test\n");
}

TEST(Vekout, HostileServersAndDocumentsLeaveTheRows) {
  http_server& srv = server();
  silent_server quiet;
  ASSERT_GT(quiet.port, 0);
  srv.Serve("/bad/big.ini", "[document]\nname=document\ntype=column\n" + std::string(70000, '#'));
  srv.Serve("/bad/garbage.ini", std::string("\x01\x02[[[]]]==\xff\xfe garbage\n=\n[\n]\nname\n"));
  srv.Serve("/bad/noclass.ini", "[document]\nname=document\ntype=column\na=a\n[a]\nname=a\ntype=desktop_ms\nvalue=x\n");
  srv.Serve("/bad/badroot.ini", "[document]\nname=document\ntype=stringbox\nvalue=x\n");
  about_screen s;
  ASSERT_NE(s.box, nullptr);
  const std::string before = rows(s.box);
  gadget* first = s.box->FindChild("thisis");
  const std::string addresses[] = {srv.Url("/bad/big.ini"), quiet.Url("/never.ini"), srv.Url("/bad/garbage.ini"),
                                   srv.Url("/bad/missing.ini"), srv.Url("/bad/badroot.ini"),
                                   "http://127.0.0.1:1/refused.ini"};
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    const int32_t done = s.box->GetFinishedRequests();
    ASSERT_EQ(s.box->RequestDocument(s.g, address.c_str()), K_OK);
    s.Settle(done);
    EXPECT_EQ(rows(s.box), before);
    EXPECT_EQ(s.box->FindChild("thisis"), first);  // not rebuilt
  }
  // A document naming another gadget class builds nothing of it.
  const int32_t done = s.box->GetFinishedRequests();
  ASSERT_EQ(s.box->RequestDocument(s.g, srv.Url("/bad/noclass.ini").c_str()), K_OK);
  s.Settle(done);
  EXPECT_EQ(rows(s.box), "");
  // The box takes at most 64 KiB.
  kstring body;
  EXPECT_EQ(s.box->FetchUrl(srv.Url("/bad/big.ini").c_str(), &body), K_FAIL);
  EXPECT_EQ(body.GetLength(), 0);
}

TEST(Vekout, WideDocumentsAreCapped) {
  // Sections that all name each other: without a cap the four levels would make millions of boxes.
  std::string doc = "[document]\nname=document\ntype=column\n";
  const int n = 40;
  for (int i = 0; i < n; i++) doc += "r" + std::to_string(i) + "=x\n";
  for (int i = 0; i < n; i++) {
    doc += "[r" + std::to_string(i) + "]\nname=r" + std::to_string(i) + "\ntype=row\n";
    for (int j = 0; j < n; j++) doc += "r" + std::to_string(j) + "=x\n";
  }
  about_screen s;
  ASSERT_NE(s.box, nullptr);
  kstring text(doc.c_str());
  ASSERT_EQ(s.box->BuildAboutDocument(s.g, &text), K_OK);
  const int parts = count_parts(s.box);
  EXPECT_GT(parts, 100);
  EXPECT_LE(parts, vekout::kMaxParts);
}

TEST(Vekout, DestroyingABoxWhileItsWorkerWaits) {
  silent_server quiet;
  ASSERT_GT(quiet.port, 0);
  vekout::SetTimeouts(5, 30);
  {
    about_screen s;
    vekout::SetTimeouts(5, 30);
    ASSERT_NE(s.box, nullptr);
    ASSERT_EQ(s.box->RequestDocument(s.g, quiet.Url("/wait.ini").c_str()), K_OK);
    ASSERT_TRUE(wait_for([&] { return s.box->GetRequest() == 0; }));  // taken: the worker waits for an answer
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    (void)s.root->RemoveAllChildren();
    (void)s.box_ref.Release();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  vekout::SetTimeouts(1, 1);
}

}  // namespace

namespace {

TEST(Vekout, DrawsItsRows) {
  about_screen s("MeroVanda Studio");
  ASSERT_NE(s.box, nullptr);
  (void)s.box->SetSize(400, 300);
  ASSERT_EQ(s.box->Layout(s.g), K_OK);
  // Each row is placed one below the other, inside the box.
  int32_t bottom = 0;
  klist kids;
  (void)s.box->ListChildGadgets(&kids);
  for (gadget* c : kitems<gadget>(kids)) {
    gfxrect r;
    gfxpoint p;
    (void)c->GetRect(&r);
    (void)c->GetPosition(&p);
    EXPECT_GE(p.y, bottom) << c->GetText();
    EXPECT_GT(r.Height(), 0) << c->GetText();
    bottom = p.y + r.Height();
  }
  EXPECT_LE(bottom, 300);
  // Dark text on a light box: the rows take the box's colours when they are made.
  pixelimage* img = s.g->GetImage();
  const argb white = 0xFFFFFFFFu;
  img->Fill(&white);
  s.box->SetColor(0xFF000000u);
  s.box->SetBackgroundColor(0xFFF0F0E8u);
  ASSERT_EQ(s.box->BuildAboutDocument(s.g, nullptr), K_OK);
  ASSERT_EQ(s.box->Layout(s.g), K_OK);
  ASSERT_EQ(s.box->Draw(s.g), K_OK);
  int64_t ink = 0;
  for (int32_t y = 0; y < 300; y++)
    for (int32_t x = 0; x < 400; x++) ink += (img->Row(y)[x] & 0xFFFFFFu) == 0;
  EXPECT_GT(ink, 500);  // black text drawn
  s.g->InvalidateAll();
  (void)s.g->QueueDirtyRect();
  (void)s.g->Present();
  EXPECT_NE(s.g->WriteShownPng("vekout", "about_default.png"), "");
}

}  // namespace
