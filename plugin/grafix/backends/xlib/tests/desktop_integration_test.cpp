// Desktop integration: the neutral desktop supports nothing; desktop_ms puts shortcuts and file types
// into the XDG folders of a test home (checked with desktop-file-validate) and writes the built-in
// icons (checked with ImageMagick's identify).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "kernel/i_array.h"
#include "kernel/kresult.h"
#include "plugin/grafix/backends/xlib/desktop_icons.h"
#include "plugin/grafix/backends/xlib/i_desktop.h"
#include "plugin/grafix/tests/grafix_fixture.h"

namespace {

namespace fs = std::filesystem;

// Returns the desktop module's class record, or null when registration failed, which is why the
// tests assert on it first. The function-local static registers once per process, while the grafix
// fixture's setup runs on each call and comes first.
a_class* setup() {
  gtest_grafix::setup();
  static a_class* record = register_desktop_module();
  return record;
}

// A fresh home for one test, with its XDG folders pointing into it.
struct test_home {
  std::string home;
  qx7test::env_guard env;
  // Wipes the folder before building it, so that a file left by an earlier run cannot satisfy an
  // existence check. Two tests that pass the same name would share, and delete, one folder.
  explicit test_home(const std::string& name) {
    home = qx7test::output_dir("desktop") + "/" + name;
    fs::remove_all(home);
    fs::create_directories(home + "/Desktop");
    fs::create_directories(home + "/.local/share/applications");
    fs::create_directories(home + "/.config/autostart");
    env.set("HOME", home.c_str());
    // A value inherited from the session running the tests would move the folders out of this
    // home. With null here the tests expect the defaults below HOME, such as .local/share and
    // .config.
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_CONFIG_DIRS", nullptr);
  }
};

// A failed read is not reported here: the caller's check of the contents has to catch it.
std::string read(const std::string& path) {
  std::string bytes;
  (void)qx7test::read_file(path, &bytes);
  return bytes;
}

// A desktop item for the program, its script members set.
struct item_holder {
  gtest_grafix::made m{"desktopitem"};
  desktopitem* item() { return m.as<desktopitem>(); }
  // ASSERT_EQ returns from this function alone, so after a failed set the failure is recorded but
  // the calling test carries on.
  void set(const char* member, const char* text) { ASSERT_EQ(item()->SetMemberString(member, text), K_OK) << member; }
};

TEST(Desktop, NeutralDesktopSupportsNothing) {
  ASSERT_NE(setup(), nullptr);
  gtest_grafix::made m("desktop");
  desktop* d = m.as<desktop>();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->IsAvailable());
  EXPECT_FALSE(d->HasAnyLocation());
  kstring out;
  item_holder it;
  // Runs one past the four locations the other tests loop over, so an unknown index gets the same
  // answer as a known one.
  for (int32_t location = 0; location < 5; location++) {
    EXPECT_EQ(d->GetLocation(location, &out, false), kDesktopUnsupported);
    EXPECT_EQ(d->GetLocation(location, &out, true), kDesktopUnsupported);
    EXPECT_EQ(d->GetLocationName(location, 0, &out, 0), kDesktopUnsupported);
    EXPECT_EQ(d->CreateShortcut(location, it.item(), false), kDesktopUnsupported);
  }
  EXPECT_EQ(d->RegisterFileType(it.item(), ".qx7", 0, 0), kDesktopUnsupported);
  EXPECT_EQ(d->ReservedA(1, 2), kDesktopUnsupported);
  EXPECT_EQ(d->ReservedB(1), kDesktopUnsupported);
  EXPECT_EQ(d->ReservedC(1, 2, 3, 4), kDesktopUnsupported);
  EXPECT_EQ(d->ReservedD(1), kDesktopUnsupported);
  (void)d->GetTitle(&out);
  // The texts are still answered although the locations and shortcuts above are refused.
  EXPECT_STREQ(out.GetText(), "Your Desktop");
  (void)d->GetItemExtension(&out);
  EXPECT_STREQ(out.GetText(), ".desktop");
  (void)d->GetIconExtension(&out);
  EXPECT_STREQ(out.GetText(), ".png");
}

TEST(Desktop, RegistrationOnceWithTexts) {
  a_class* record = setup();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(register_desktop_module(), record);
  EXPECT_STREQ(record->GetName(), "desktop");
  EXPECT_TRUE(record->DerivesFrom("guiapp"));
  EXPECT_TRUE(find_class("desktop_ms")->DerivesFrom("desktop"));
  EXPECT_TRUE(find_class("desktopitem")->DerivesFrom("image"));
  // The "desktop" record itself carries a ready desktop_ms object as a member. The cast checks the
  // object's real type, since the member's name alone would prove nothing.
  a_ref* shared = record->FindMember("desktop_ms");
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(dynamic_cast<desktop_ms*>(shared->member), nullptr);
  gtest_grafix::made m("desktop_ms");
  desktop_ms* d = m.as<desktop_ms>();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsAvailable());
  // Indexed by location; null marks the one whose name must be refused. Location 1 thus expects
  // kDesktopUnsupported, while 0, 2 and 3 expect their texts.
  const char* names[] = {"Weendoze Desktop Shortcut/Icon", nullptr, "Weendoze Start Menu Shortcut/Icon",
                         "Weendoze Startup Group Shortcut/Icon"};
  kstring out;
  for (int32_t location = 0; location < 4; location++) {
    const int32_t r = d->GetLocationName(location, 0, &out, 0);
    if (!names[location]) {
      EXPECT_EQ(r, kDesktopUnsupported);
      continue;
    }
    EXPECT_EQ(r, K_OK);
    EXPECT_STREQ(out.GetText(), names[location]);
  }
  kstring text;
  // Text "1" exists in the class's table even though GetLocationName refuses location 1 above, so
  // the refusal does not come from an absent text.
  EXPECT_EQ(find_class("desktop_ms")->TextTable().Get("1", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "Weendoze Kwick-Launch :) Shortcut/Icon");
  (void)d->GetTitle(&out);
  EXPECT_STREQ(out.GetText(), "Desktop, Shell and Explorer");
  EXPECT_EQ(d->ReservedB(0), K_OK);
  item_holder it;
  for (const char* member : {"Name", "Title", "ProgramFile", "WorkingDirectory", "IconFile", "Comment", "Console",
                             "Extensions", "Mimetypes"})
    EXPECT_NE(it.item()->GetMember(member), nullptr) << member;
}

TEST(Desktop, LocationsAreTheXdgFolders) {
  ASSERT_NE(setup(), nullptr);
  test_home h("locations");
  gtest_grafix::made m("desktop_ms");
  desktop_ms* d = m.as<desktop_ms>();
  kstring out;
  // The trailing slash is part of the answer, so a caller can append a file name directly.
  ASSERT_EQ(d->GetLocation(DESKTOP_LOC_DESKTOP, &out, false), K_OK);
  EXPECT_EQ(std::string(out.GetText()), h.home + "/Desktop/");
  ASSERT_EQ(d->GetLocation(DESKTOP_LOC_STARTMENU, &out, false), K_OK);
  EXPECT_EQ(std::string(out.GetText()), h.home + "/.local/share/applications/");
  ASSERT_EQ(d->GetLocation(DESKTOP_LOC_STARTUP, &out, false), K_OK);
  EXPECT_EQ(std::string(out.GetText()), h.home + "/.config/autostart/");
  // Quick launch has no folder here and fails just as the unknown location 9 does.
  EXPECT_EQ(d->GetLocation(DESKTOP_LOC_QUICKLAUNCH, &out, false), K_FAIL);
  EXPECT_EQ(d->GetLocation(9, &out, false), K_FAIL);
  EXPECT_TRUE(d->HasAnyLocation());
  // The same object must follow a variable changed after it was made, so the environment cannot be
  // cached at creation. The test does not create the data folder beforehand either.
  h.env.set("XDG_DATA_HOME", (h.home + "/data").c_str());
  ASSERT_EQ(d->GetLocation(DESKTOP_LOC_STARTMENU, &out, false), K_OK);
  EXPECT_EQ(std::string(out.GetText()), h.home + "/data/applications/");
  // The all-users answers depend on the effective user id, so what is expected differs between a
  // root run and an ordinary one.
  if (geteuid() == 0) {
    EXPECT_EQ(d->GetLocation(DESKTOP_LOC_QUICKLAUNCH, &out, true), K_FAIL);
    EXPECT_EQ(d->GetLocation(DESKTOP_LOC_DESKTOP, &out, true), K_NOTFOUND);
    ASSERT_EQ(d->GetLocation(DESKTOP_LOC_STARTMENU, &out, true), K_OK);
    EXPECT_STREQ(out.GetText(), "/usr/share/applications/");
    ASSERT_EQ(d->GetLocation(DESKTOP_LOC_STARTUP, &out, true), K_OK);
    EXPECT_STREQ(out.GetText(), "/etc/xdg/autostart/");
    // Without root: every all-users location is refused. A child process gives up root to show it.
    const pid_t pid = fork();
    if (pid == 0) {
      // 99 cannot be mistaken for a count of wrong answers, which is at most 4. The change of user
      // stays in the child, leaving the test process and the tests after it with root.
      if (seteuid(65534) != 0) _exit(99);
      kstring child_out;
      int bad = 0;
      // Wrong answers are counted instead of asserted, because a gtest failure recorded in the
      // child would not reach the parent; the exit status carries the count.
      for (int32_t location = 0; location < 4; location++)
        if (d->GetLocation(location, &child_out, true) != K_BADARG) bad++;
      // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
      // which could otherwise print pending output twice.
      _exit(bad);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  } else {
    for (int32_t location = 0; location < 4; location++)
      EXPECT_EQ(d->GetLocation(location, &out, true), K_BADARG) << location;
  }
}

TEST(Desktop, StartMenuShortcutValidates) {
  ASSERT_NE(setup(), nullptr);
  test_home h("shortcut");
  fs::remove_all(h.home + "/.local/share/applications");
  fs::create_directories(h.home + "/.local/share/applications");
  // The space in the file name makes the quotes around the Exec value necessary.
  const std::string program = h.home + "/bin/my prog";
  fs::create_directories(h.home + "/bin");
  ASSERT_TRUE(qx7test::write_file(program, "#!/bin/sh\n"));
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  gtest_grafix::made m("desktop_ms");
  desktop_ms* d = m.as<desktop_ms>();
  item_holder it;
  it.set("Name", "QX7 Editor");
  it.set("ProgramFile", program.c_str());
  // Quotes and a dollar sign must reach the Comment line unchanged: nothing is escaped or expanded
  // there.
  it.set("Comment", "Edit \"video\" $HOME");
  ASSERT_EQ(d->CreateShortcut(DESKTOP_LOC_STARTMENU, it.item(), false), K_OK);
  // Start menu entries go into a qx7 subfolder that the call has to create, and the item's Name,
  // space included, becomes the file name. The start-up entry further down lands directly in its
  // folder.
  const std::string entry = h.home + "/.local/share/applications/qx7/QX7 Editor.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  const std::string text = read(entry);
  EXPECT_NE(text.find("Comment=Edit \"video\" $HOME\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=\"" + h.home + "/bin/my prog\"\n"), std::string::npos) << text;
  if (qx7test::have_tool("desktop-file-validate")) {
    std::string out, err;
    EXPECT_EQ(qx7test::run_tool({"desktop-file-validate", entry}, &out, &err), 0) << out << err;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  } else {
    // Without the validator this test fails instead of passing with less checked;
    // FileTypeEntryQuotesTheProgram merely leaves the step out.
    ADD_FAILURE() << "desktop-file-validate is missing (package desktop-file-utils)";
  }
  // The desktop and the start-up group take the entry as it is; a missing folder is a failure.
  ASSERT_EQ(d->CreateShortcut(DESKTOP_LOC_STARTUP, it.item(), false), K_OK);
  EXPECT_TRUE(fs::is_regular_file(h.home + "/.config/autostart/QX7 Editor.desktop"));
  fs::remove_all(h.home + "/Desktop");
  EXPECT_EQ(d->CreateShortcut(DESKTOP_LOC_DESKTOP, it.item(), false), K_FAIL);
  EXPECT_EQ(d->CreateShortcut(DESKTOP_LOC_QUICKLAUNCH, it.item(), false), K_FAIL);
}

TEST(Desktop, ShortcutNamesAndItemsAreChecked) {
  ASSERT_NE(setup(), nullptr);
  test_home h("names");
  gtest_grafix::made m("desktop_ms");
  desktop_ms* d = m.as<desktop_ms>();
  const std::string program = h.home + "/prog";
  ASSERT_TRUE(qx7test::write_file(program, "x"));
  struct row {
    const char* name;
    const char* program;
    int32_t result;
  };
  // Names with either kind of slash, "..", a control character or no text are refused, as is an
  // empty or nonexistent program. The last row shows that the program only has to exist: a folder
  // is accepted.
  const row table[] = {
      {"../x", program.c_str(), K_BADARG},    {"a/b", program.c_str(), K_BADARG},
      {"a\\b", program.c_str(), K_BADARG},    {"..", program.c_str(), K_BADARG},
      {"tab\there", program.c_str(), K_BADARG}, {"", program.c_str(), K_BADARG},
      {"ok", "", K_BADARG},                   {"ok", "/no/such/program", K_BADARG},
      {"ok", program.c_str(), K_OK},           {"a folder program", h.home.c_str(), K_OK},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.name);
    // A new item for each row keeps a value set by one row from reaching the next.
    item_holder it;
    it.set("Name", r.name);
    it.set("ProgramFile", r.program);
    EXPECT_EQ(d->CreateShortcut(DESKTOP_LOC_DESKTOP, it.item(), false), r.result);
  }
  // Joined to the Desktop folder, "../x" would have landed at x.desktop in the home, and "a/b"
  // would have needed a folder Desktop/a. Neither may appear, so the refusal comes before anything
  // is written.
  EXPECT_FALSE(fs::exists(h.home + "/x.desktop"));
  EXPECT_FALSE(fs::exists(h.home + "/Desktop/a"));
  EXPECT_EQ(d->CreateShortcut(DESKTOP_LOC_DESKTOP, nullptr, false), K_BADARG);
  // An item whose comment is empty gets an empty description; an object without a Comment member its
  // Name.
  item_holder empty;
  empty.set("Name", "empty");
  empty.set("ProgramFile", program.c_str());
  ASSERT_EQ(d->CreateShortcut(DESKTOP_LOC_DESKTOP, empty.item(), false), K_OK);
  EXPECT_NE(read(h.home + "/Desktop/empty.desktop").find("Comment=\n"), std::string::npos);
  // The static keeps the class registered once even when the test is repeated in one process. It
  // has the two members a shortcut needs but no Comment, which forces the fallback to Name.
  static a_class* plain_class = [] {
    a_class* c = register_class("t_shortcut", "object", [] { return new object(); });
    if (c) {
      (void)c->AddProperty("string", "Name", 0, nullptr, false, false, false);
      (void)c->AddProperty("localfile", "ProgramFile", 0, nullptr, false, false, false);
    }
    return c;
  }();
  ASSERT_NE(plain_class, nullptr);
  gtest_grafix::made plain("t_shortcut");
  ASSERT_EQ(plain.ref.member->SetMemberString("Name", "plain"), K_OK);
  ASSERT_EQ(plain.ref.member->SetMemberString("ProgramFile", program.c_str()), K_OK);
  ASSERT_EQ(d->CreateShortcut(DESKTOP_LOC_DESKTOP, plain.ref.member, false), K_OK);
  EXPECT_NE(read(h.home + "/Desktop/plain.desktop").find("Comment=plain\n"), std::string::npos);
}

TEST(Desktop, FileTypeEntryQuotesTheProgram) {
  ASSERT_NE(setup(), nullptr);
  test_home h("filetype");
  gtest_grafix::made m("desktop_ms");
  desktop_ms* d = m.as<desktop_ms>();
  item_holder it;
  it.set("Name", "qx7project");
  // The test does not create this program: registering a file type succeeds without it, whereas
  // CreateShortcut refuses a path that does not exist.
  it.set("ProgramFile", "/opt/qx 7/bin/qx7");
  ASSERT_EQ(d->RegisterFileType(it.item(), ".qx7", 0, 0), K_OK);
  // The entry's file name is built from the item's Name, while the MIME package checked below
  // takes its name from the extension without the dot: ".qx7" gives qx7-qx7.xml.
  const std::string entry = h.home + "/.local/share/applications/qx7-qx7project.desktop";
  const std::string text = read(entry);
  // The closing quote comes before %f, because the Desktop Entry format does not allow field codes
  // inside a quoted argument.
  EXPECT_NE(text.find("Exec=\"/opt/qx 7/bin/qx7\" %f\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(h.home + "/.local/share/mime/packages/qx7-qx7.xml"));
  if (qx7test::have_tool("desktop-file-validate")) {
    std::string out, err;
    EXPECT_EQ(qx7test::run_tool({"desktop-file-validate", entry}, &out, &err), 0) << out << err;
  }
  item_holder nameless;
  nameless.set("ProgramFile", "/bin/true");
  // An item without a Name gives K_FAIL here, not the K_BADARG that CreateShortcut answers for an
  // empty name.
  EXPECT_EQ(d->RegisterFileType(nameless.item(), ".qx7", 0, 0), K_FAIL);
  EXPECT_EQ(d->RegisterFileType(it.item(), "", 0, 0), K_FAIL);
}

TEST(Desktop, IconFiles) {
  ASSERT_NE(setup(), nullptr);
  const std::string dir = qx7test::output_dir("desktop") + "/icons";
  // WriteIconFile leaves an existing file alone, so an icon from an earlier run would be examined
  // in place of a new one.
  fs::remove_all(dir);
  fs::create_directories(dir);
  gtest_grafix::made m("desktop_ms");
  desktop_ms* d = m.as<desktop_ms>();
  const std::string icon = dir + "/qx7.png";
  ASSERT_EQ(d->WriteIconFile(icon.c_str()), K_OK);
  if (qx7test::have_tool("identify")) {
    std::string out;
    ASSERT_EQ(qx7test::run_tool({"identify", icon}, &out), 0);
    EXPECT_NE(out.find("PNG 64x64 "), std::string::npos) << out;
  }
  // The icon follows the calendar time's low bits, and each of the three is a 64x64 PNG.
  int32_t sizes[3] = {};
  const unsigned char* icons[3] = {desktop_icon_for_time(1, &sizes[0]), desktop_icon_for_time(2, &sizes[1]),
                                   desktop_icon_for_time(4, &sizes[2])};
  EXPECT_EQ(icons[0], desktop_icon_film);
  EXPECT_EQ(icons[1], desktop_icon_clapper);
  EXPECT_EQ(icons[2], desktop_icon_wave);
  // 3 has bits 1 and 2 set, and the lowest set bit decides, so it gives the same icon as 1. A null
  // size pointer is accepted.
  EXPECT_EQ(desktop_icon_for_time(3, nullptr), desktop_icon_film);
  const std::string written = read(icon);
  bool one_of = false;
  for (int i = 0; i < 3; i++) {
    // The length is passed explicitly because PNG data contains zero bytes, at which a string
    // built from the pointer alone would stop.
    const std::string bytes(reinterpret_cast<const char*>(icons[i]), size_t(sizes[i]));
    one_of = one_of || bytes == written;
    const std::string path = dir + "/icon" + std::to_string(i) + ".png";
    ASSERT_TRUE(qx7test::write_file(path, bytes));
    if (qx7test::have_tool("identify")) {
      std::string out;
      ASSERT_EQ(qx7test::run_tool({"identify", path}, &out), 0);
      EXPECT_NE(out.find("PNG 64x64 "), std::string::npos) << out;
    }
  }
  // Which icon was written depends on the time of the call, so the file may match any one of the
  // three.
  EXPECT_TRUE(one_of);
  // An existing file is left alone; so is a symbolic link, and nothing is written through it.
  const std::string existing = dir + "/existing.png", target = dir + "/target.txt", link = dir + "/link.png";
  ASSERT_TRUE(qx7test::write_file(existing, "mine"));
  // Keeping the existing file counts as success, so K_OK does not tell the caller that an icon was
  // written.
  EXPECT_EQ(d->WriteIconFile(existing.c_str()), K_OK);
  EXPECT_EQ(read(existing), "mine");
  // The link's target does not exist, so a check that follows links would find nothing there and
  // the write would create target.txt. The link itself must not be replaced either.
  fs::create_symlink(target, link);
  EXPECT_EQ(d->WriteIconFile(link.c_str()), K_OK);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(d->WriteIconFile(""), K_FAIL);
  EXPECT_EQ(d->WriteIconFile((dir + "/no/such/folder/x.png").c_str()), K_FAIL);
  gtest_grafix::made base("desktop");
  // Writing icons works on the neutral desktop too, unlike its locations and shortcuts.
  EXPECT_EQ(base.as<desktop>()->WriteIconFile((dir + "/base.png").c_str()), K_OK);
}

}  // namespace
