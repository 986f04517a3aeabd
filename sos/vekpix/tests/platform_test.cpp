// The platform layer: special folders, system information, the web-page opener, folder paths,
// file-type association and shortcuts as desktop entries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/platform/appicon.h"
#include "sos/vekpix/status.h"
#include "sos/vekpix/platform/shell.h"
#include "sos/vekpix/platform/specialfolders.h"
#include "sos/vekpix/platform/sysinfo.h"
#include "tests/support/testsupport.h"

namespace {

using qx7test::env_guard;

// Deletes what an earlier run left and creates the folder again. Each test needs its own name,
// since a second call with the same name wipes the first one's files.
std::string fresh_dir(const std::string& name) {
  std::string dir = qx7test::output_dir("platform") + "/" + name;
  qx7test::run_tool({"rm", "-rf", dir});
  qx7test::run_tool({"mkdir", "-p", dir});
  return dir;
}

// Returns the item's text. The status is lost unless the caller passes result, so a failing item
// shows up here only through its text.
std::string info(int32_t item, int32_t* result = nullptr) {
  dynstring out;
  int32_t r = get_system_info(item, &out);
  if (result) *result = r;
  return out.GetText();
}

// stat follows symbolic links, so a link to a folder counts as one. A missing path gives false.
bool is_folder(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The steps build on each other: each adds a folder, file or variable to the same home and checks
// which answer changes. The variables are cleared first so that the machine's own settings do not
// take part.
TEST(specialfolders, DocumentsDesktopAndTempFollowTheXdgSettings) {
  env_guard env;
  std::string home = fresh_dir("home");
  env.set("HOME", home.c_str());
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("TMPDIR", nullptr);
  env.set("ProgramFiles", nullptr);

  // Nothing configured, no Documents folder: the home folder; the desktop is ~/Desktop either way.
  EXPECT_EQ(info(SYSINFO_DOCUMENTS), home + "/");
  EXPECT_EQ(info(SYSINFO_DESKTOP), home + "/Desktop/");
  EXPECT_EQ(info(SYSINFO_TEMP), "/tmp/");
  EXPECT_EQ(info(SYSINFO_PROGRAM_FILES), home + "/");  // falls back to the documents folder

  ASSERT_EQ(mkdir((home + "/Documents").c_str(), 0755), 0);
  EXPECT_EQ(info(SYSINFO_DOCUMENTS), home + "/Documents/");

  // user-dirs.dirs in ~/.config, then in $XDG_CONFIG_HOME.
  ASSERT_EQ(mkdir((home + "/.config").c_str(), 0755), 0);
  ASSERT_TRUE(qx7test::write_file(home + "/.config/user-dirs.dirs",
                                  "# written by xdg-user-dirs-update\n"
                                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                  "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
  // $HOME inside the quoted value is expanded, and the folder is reported although it was not
  // created.
  EXPECT_EQ(info(SYSINFO_DOCUMENTS), home + "/Dokumente/");
  EXPECT_EQ(info(SYSINFO_DESKTOP), home + "/Schreibtisch/");
  std::string config = fresh_dir("config");
  ASSERT_TRUE(qx7test::write_file(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"));
  env.set("XDG_CONFIG_HOME", config.c_str());
  EXPECT_EQ(info(SYSINFO_DOCUMENTS), "/srv/docs/");
  // The new file has no desktop entry, and the one in ~/.config is no longer consulted, so the
  // answer is the default and not Schreibtisch.
  EXPECT_EQ(info(SYSINFO_DESKTOP), home + "/Desktop/");

  env.set("TMPDIR", "/var/tmp");
  EXPECT_EQ(info(SYSINFO_TEMP), "/var/tmp/");
  env.set("ProgramFiles", "/opt/programs");
  EXPECT_EQ(info(SYSINFO_PROGRAM_FILES), "/opt/programs/");

  // Folders the system does not have.
  int32_t r = 0;
  // Prefilled to show that a refused item returns 29 without touching the caller's string.
  dynstring untouched("keep");
  EXPECT_EQ(get_system_info(SYSINFO_DRIVES, &untouched), 29);
  EXPECT_STREQ(untouched.GetText(), "keep");
  EXPECT_EQ(get_system_info(SYSINFO_SYSTEM_FOLDER, &untouched), 29);
  info(SYSINFO_FONTS, &r);
  // The expected status depends on the machine, so the test looks for the folder itself.
  EXPECT_EQ(r, is_folder("/usr/share/fonts") ? 0 : 29);
}

TEST(sysinfo, ItemsAndUnknownItems) {
  std::string out;
  ASSERT_EQ(qx7test::run_tool({"uname", "-n"}, &out), 0);
  // The tool's output ends in a line break, which is therefore added to the expected side.
  EXPECT_EQ(info(SYSINFO_COMPUTER_NAME) + "\n", out);
  ASSERT_EQ(qx7test::run_tool({"id", "-un"}, &out), 0);
  EXPECT_EQ(info(SYSINFO_USER_NAME) + "\n", out);
  ASSERT_EQ(qx7test::run_tool({"uname", "-r"}, &out), 0);
  EXPECT_EQ(info(SYSINFO_OS_NAME), "Linux " + out.substr(0, out.size() - 1));
  // atoi stops at the first character that is no digit, so a release of 6.8.0 gives 6 here and,
  // read from behind the first dot, 8 for the minor number.
  EXPECT_EQ(info(SYSINFO_OS_MAJOR), std::to_string(std::atoi(out.c_str())));
  EXPECT_EQ(info(SYSINFO_OS_MINOR), std::to_string(std::atoi(out.c_str() + out.find('.') + 1)));
  std::string toolchain = info(SYSINFO_TOOLCHAIN);
  // 15 is the length of the expected ending. A shorter text would make the subtraction wrap and
  // substr throw.
  EXPECT_EQ(toolchain.substr(toolchain.size() - 15), " (Version 1500)");

  dynstring text;
  // For an unknown item the two functions fail with different codes: 1 from get_system_info and 29
  // from the text form.
  for (int32_t item : {1, 3, 18, -1, 0}) {
    EXPECT_EQ(get_system_info(item, &text), 1) << item;
    EXPECT_EQ(get_system_info_text(item, &text), 29) << item;
  }
  // The processor item has an answer only in the text form; the plain call treats it like an
  // unknown item.
  EXPECT_EQ(get_system_info(SYSINFO_CPU, &text), 1);
  EXPECT_EQ(get_system_info_text(SYSINFO_CPU, &text), 0);
  EXPECT_STREQ(text.GetText(), "VEK_SYSINFO_CPU_586");
  EXPECT_EQ(get_system_info_text(SYSINFO_DRIVES, &text), 29);
}

TEST(sysinfo, LanguageCodeFromTheLocale) {
  env_guard env;
  // LC_ALL beats LC_MESSAGES, which beats LANG, and an empty value counts as not set. Some
  // languages map to another code, such as nb to no and sr to hr, and ja ends up as en.
  struct {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* code;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "de"}, {nullptr, nullptr, "ja_JP.UTF-8", "en"},
      {nullptr, nullptr, "fr_CA", "fr"},       {nullptr, nullptr, "nb_NO.UTF-8", "no"},
      {nullptr, nullptr, "sr_RS", "hr"},       {nullptr, nullptr, "C", "en"},
      {nullptr, nullptr, nullptr, "en"},       {"sv_SE.UTF-8", "de_DE", "fr_FR", "sv"},
      {"", "it_IT", "fr_FR", "it"},            {nullptr, nullptr, "uz_UZ@cyrillic", "uz"},
  };
  for (const auto& c : cases) {
    // All three are set for every case, so nothing carries over from the previous case.
    env.set("LC_ALL", c.lc_all);
    env.set("LC_MESSAGES", c.lc_messages);
    env.set("LANG", c.lang);
    EXPECT_EQ(info(SYSINFO_LANGUAGE), c.code) << (c.lang ? c.lang : "(none)");
  }
}

// The opener replaced by a script that writes its argument count and each argument to a record.
struct recording_opener {
  env_guard env;
  std::string dir;
  // Must stay declared after dir: members are initialised in declaration order, and the path of
  // the record is built from dir.
  std::string record;
  explicit recording_opener(const char* name) : dir(fresh_dir(name)), record(dir + "/record.txt") {
    const std::string script = dir + "/record-opener.sh";
    EXPECT_TRUE(qx7test::write_file(
        script, "#!/bin/sh\n{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; } >> '" + record + "'\n"));
    // The script has to be executable before the opener setting can point to it.
    EXPECT_EQ(chmod(script.c_str(), 0755), 0);
    env.set("QX7_OPENER", script.c_str());
  }
  // The record once a whole argument line is in it (10 s at most).
  std::string Wait() {
    // Polls up to 2000 times at 5 ms, because the script may still be writing when the opening
    // call returns. The final line break is required so that a half-written record is not taken
    // for the whole. After the time limit the text read so far is returned, and the caller's
    // comparison fails.
    std::string got;
    for (int i = 0; i < 2000 && !(qx7test::read_file(record, &got) && got.find("arg=") != std::string::npos &&
                                  got.back() == '\n');
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return got;
  }
};

TEST(shell, OpenWebPagePassesTheAddressAsOneArgument) {
  recording_opener opener("opener");
  const std::string& dir = opener.dir;

  // Refused: nothing is started.
  EXPECT_EQ(open_web_page(nullptr), 32);
  // Each refusal gives 32: a missing or empty address, another scheme, something that looks like
  // an option, and a line break inside the address.
  EXPECT_EQ(open_web_page(""), 32);
  EXPECT_EQ(open_web_page("file:///etc/passwd"), 32);
  EXPECT_EQ(open_web_page("javascript:alert(1)"), 32);
  EXPECT_EQ(open_web_page("--help"), 32);
  EXPECT_EQ(open_web_page("http://example.com/\nsecond line"), 32);

  // Contains a space, both kinds of quotes and two command substitutions. A shell on the way would
  // split the address or run touch, so the exact record and the absence of the pwned file show
  // that it went through as one plain argument.
  const std::string url = "https://example.com/a b?q='x'&r=\"y\";$(touch " + dir + "/pwned)`id`";
  EXPECT_EQ(open_web_page(url.c_str()), 0);
  std::string got = opener.Wait();
  EXPECT_EQ(got, "argc=1\narg=" + url + "\n");
  EXPECT_FALSE(qx7test::read_file(dir + "/pwned", &got));
  // The scheme is recognised in capitals too.
  EXPECT_EQ(open_web_page("HTTP://example.com/"), 0);
}

TEST(shell, OpenFileWithShellHandsOverOnlyAnExistingRegularFile) {
  recording_opener opener("file_opener");
  const std::string& dir = opener.dir;
  // Code 32 stands for a name that cannot be used at all. Code 2 stands for a usable path that is
  // missing or no regular file.
  EXPECT_EQ(open_file_with_shell(nullptr), 32);
  EXPECT_EQ(open_file_with_shell(""), 32);
  EXPECT_EQ(open_file_with_shell((dir + "/a\nb").c_str()), 32);
  EXPECT_EQ(open_file_with_shell((dir + "/missing.avi").c_str()), 2);
  EXPECT_EQ(open_file_with_shell(dir.c_str()), 2);  // a folder
  // A name that looks like an option reaches the opener as a full path.
  const std::string file = dir + "/-preview $(x).avi";
  ASSERT_TRUE(qx7test::write_file(file, "x"));
  // With a null buffer getcwd allocates the result, hence the free below. The folder has to be
  // restored because it belongs to the whole process and later tests run in it.
  char* before = getcwd(nullptr, 0);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(open_file_with_shell("-preview $(x).avi"), 0);
  EXPECT_EQ(chdir(before), 0);
  std::free(before);
  const std::string got = opener.Wait();
  // The expected path is resolved too, since the output folder may itself be reached through a
  // symbolic link.
  char* real = realpath(file.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(got, std::string("argc=1\narg=") + real + "\n");
  std::free(real);
}

TEST(appicon, TheIconKeepsItsPixelsAndABadPictureLeavesTheFormerOne) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(3, 2), VX_OK);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) img.Row(y)[x] = 0x80000000u | static_cast<uint32_t>(y * 3 + x);
  dynstring png;
  imagio_png writer;
  ASSERT_EQ(writer.Save(&img, &png, 0), VX_OK);
  // The icon is shared by the whole process, so the test starts from none and clears its own at
  // the end.
  clear_application_icon();
  EXPECT_FALSE(get_application_icon(nullptr, nullptr, nullptr));
  ASSERT_EQ(set_application_icon_png(png.GetData(), png.GetLength()), VX_OK);
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(get_application_icon(&pixels, &w, &h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // The pixels come back row by row, with colours not multiplied by alpha: at alpha 0x80 the 5
  // would otherwise have shrunk to 2 or 3.
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u, 0x80000005u}));
  EXPECT_EQ(set_application_icon_png(nullptr, 10), VX_BADARG);
  // Begins like a PNG signature and then breaks off, so checking the first four bytes is not
  // enough to refuse it.
  const char garbage[] = "\x89PNG not really";
  EXPECT_NE(set_application_icon_png(garbage, sizeof garbage), VX_OK);
  ASSERT_TRUE(get_application_icon(&pixels, &w, &h));
  EXPECT_EQ(w, 3);  // the former icon stays
  clear_application_icon();
}

TEST(shell, EnsureDirectoryPath) {
  std::string dir = fresh_dir("dirs");
  std::string deep = dir + "/one/two/three";
  // Created beforehand, so the call must carry on past a parent that already exists and make the
  // two levels below it.
  ASSERT_EQ(mkdir((dir + "/one").c_str(), 0755), 0);
  EXPECT_EQ(ensure_directory_path(deep.c_str()), 0);
  EXPECT_TRUE(is_folder(deep));
  EXPECT_EQ(ensure_directory_path((deep + "/").c_str()), 0);  // already there
  // Backslashes separate folders just as slashes do.
  EXPECT_EQ(ensure_directory_path((dir + "\\win\\style").c_str()), 0);
  EXPECT_TRUE(is_folder(dir + "/win/style"));
  ASSERT_TRUE(qx7test::write_file(dir + "/file", "x"));
  // A regular file in the way is an error both as the last part of the path and as a parent.
  EXPECT_EQ(ensure_directory_path((dir + "/file").c_str()), 1);
  EXPECT_EQ(ensure_directory_path((dir + "/file/below").c_str()), 1);
  // 4100 characters exceed what Linux accepts for a single name and for a whole path.
  EXPECT_EQ(ensure_directory_path((dir + "/" + std::string(4100, 'a')).c_str()), 1);
  EXPECT_EQ(ensure_directory_path(""), 1);
}

TEST(shell, RegisterFileTypeWritesADesktopEntryAndAMimePackage) {
  env_guard env;
  std::string data = fresh_dir("data");
  env.set("XDG_DATA_HOME", data.c_str());
  // The program path contains a space, so the Exec line needs quotes around it, with %f outside
  // them. The desktop entry is named after the type, the MIME package after the extension without
  // its dot.
  EXPECT_TRUE(register_file_type("qx7project", "/opt/vek qx7/bin/qx7", ".qx7"));
  std::string entry, package;
  ASSERT_TRUE(qx7test::read_file(data + "/applications/qx7-qx7project.desktop", &entry));
  EXPECT_EQ(entry,
            "[Desktop Entry]\nType=Application\nName=qx7project\nExec=\"/opt/vek qx7/bin/qx7\" %f\n"
            "MimeType=application/x-qx7-qx7project;\nNoDisplay=true\n");
  ASSERT_TRUE(qx7test::read_file(data + "/mime/packages/qx7-qx7.xml", &package));
  EXPECT_NE(package.find("<mime-type type=\"application/x-qx7-qx7project\">"), std::string::npos);
  EXPECT_NE(package.find("<glob pattern=\"*.qx7\"/>"), std::string::npos);
  // The syntax check runs only where xmllint is installed; the two searches above work without it.
  if (qx7test::have_tool("xmllint")) {
    EXPECT_EQ(qx7test::run_tool({"xmllint", "--noout", data + "/mime/packages/qx7-qx7.xml"}), 0);
  }

  // Characters that mean something inside an Exec line are escaped, and "%" is no field code.
  EXPECT_TRUE(register_file_type("odd", "/p/a\"b$c`d\\e%f", ".odd"));
  ASSERT_TRUE(qx7test::read_file(data + "/applications/qx7-odd.desktop", &entry));
  // Two levels of escaping apply, because the value is unescaped once before its quoting is read.
  // The quote, dollar sign and backtick each get two backslashes in front, the single backslash
  // becomes four, and the percent sign is doubled.
  EXPECT_NE(entry.find("Exec=\"/p/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\" %f\n"), std::string::npos) << entry;

  // Names that would leave the folder or break the files are refused.
  EXPECT_FALSE(register_file_type("../evil", "/bin/prog", ".x"));
  EXPECT_FALSE(register_file_type("a/b", "/bin/prog", ".x"));
  // A line break in the program path would start a second Exec line in the entry.
  EXPECT_FALSE(register_file_type("ok", "/bin/prog\nExec=/bin/sh", ".x"));
  EXPECT_FALSE(register_file_type("ok", "/bin/prog", ".x/../../y"));
  EXPECT_FALSE(write_classes_value("Software\\Other", nullptr, "x"));
  EXPECT_FALSE(write_classes_value(".ext", "named", "x"));
}

TEST(shell, ShortcutsAndTheHiddenWindow) {
  std::string dir = fresh_dir("shortcut");
  std::string link = dir + "/Vek QX7.desktop";
  EXPECT_EQ(create_shortcut("/opt/vek/qx7", link.c_str(), "The video\neditor"), 0);
  std::string entry;
  ASSERT_TRUE(qx7test::read_file(link, &entry));
  // Name comes from the link's file name without .desktop. The line break in the description
  // becomes a space, since a key's value must stay on one line. Unlike a file type entry, Exec has
  // no %f here.
  EXPECT_EQ(entry, "[Desktop Entry]\nType=Application\nName=Vek QX7\nComment=The video editor\nExec=\"/opt/vek/qx7\"\n");
  EXPECT_EQ(create_shortcut("", link.c_str(), "x"), SHELL_E_INVALIDARG);
  EXPECT_EQ(create_shortcut("/opt/vek/qx7", nullptr, "x"), SHELL_E_INVALIDARG);
  ASSERT_TRUE(qx7test::write_file(dir + "/file", "x"));
  // The arguments are valid, but the parent is a regular file, so writing fails. That gives a
  // different code from a missing target or link.
  EXPECT_EQ(create_shortcut("/opt/vek/qx7", (dir + "/file/below.desktop").c_str(), "x"), SHELL_E_FAIL);

  // A named window yields a handle that is not null, while an empty name is refused with null.
  EXPECT_NE(create_hidden_window("vekaudio_win32"), nullptr);
  EXPECT_EQ(create_hidden_window(""), nullptr);
}
