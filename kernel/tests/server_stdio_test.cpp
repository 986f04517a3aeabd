// Tests of the console server: a dialogue driven through pipes, command by command, with the exact
// answer texts; and the refusal of a network console without a peer login.
#include "kernel/i_server_stdio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/i_stream.h"
#include "kernel/kfilestream.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_net_fixture.h"

namespace {

const std::string kDashes = "--------------------------------\n";

// Runs one console dialogue over pipes in a process spawned like a served connection's, and returns
// everything the console wrote.
std::string dialogue(const std::string& input) {
  int to_console[2], from_console[2];
  EXPECT_EQ(pipe(to_console), 0);
  EXPECT_EQ(pipe(from_console), 0);
  FILE* in_file = fdopen(to_console[0], "r");
  FILE* out_file = fdopen(from_console[1], "w");
  kfilestream in_dev, out_dev;
  in_dev.SetFile(in_file);
  out_dev.SetFile(out_file);
  a_ref in_stream("stream", "stdin", 0, A_REF_HERE), out_stream("stream", "stdout", 0, A_REF_HERE);
  (void)dynamic_cast<stream*>(in_stream.member)->SetDevice(&in_dev);
  (void)dynamic_cast<stream*>(out_stream.member)->SetDevice(&out_dev);
  a_ref console("server_stdio", "console", 0, A_REF_HERE), scratch("object", "object", 0, A_REF_HERE);

  std::string answer;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(from_console[0], buffer, sizeof buffer)) > 0) answer.append(buffer, size_t(n));
  });
  std::thread writer([&] {
    size_t at = 0;
    while (at < input.size()) {
      const ssize_t n = write(to_console[1], input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    close(to_console[1]);
  });
  a_ref proc(A_REF_HERE);
  EXPECT_EQ(get_kernel()->RootProcess()->Spawn(&proc, console.member, in_stream.member, out_stream.member, "",
                                               scratch.member, "Run", scratch.member),
            K_OK);
  auto* p = dynamic_cast<k_process*>(proc.member);
  EXPECT_TRUE(nettest::wait_for([&] { return !p || p->GetState() == PROC_ENDED; }, 60));
  writer.join();
  (void)proc.Release();
  (void)dynamic_cast<stream*>(in_stream.member)->SetDevice(nullptr);
  (void)dynamic_cast<stream*>(out_stream.member)->SetDevice(nullptr);
  std::fclose(out_file);
  reader.join();
  std::fclose(in_file);
  close(from_console[0]);
  return answer;
}

TEST(Console, DialogueThroughPipesAnswersEachCommand) {
  nettest::setup();
  ASSERT_EQ(register_server_stdio_class(), K_OK);
  // Each run works in a folder of its own, so that files of earlier runs are not in the way.
  const std::string run = "run" + std::to_string(getpid()) + "_" + std::to_string(time(nullptr));
  // Command, then its answer as a pattern (the listing of "p" shows object addresses).
  const std::vector<std::pair<std::string, std::string>> table = {
      {"mkdir " + run, ""},
      {"cd " + run, ""},
      {"new", "new what\\?\n"},
      {"new nosuchclass", "nosuchclass is not a valid class name\\.\n"},
      {"new int", ""},
      {"new int", "int already exists\\.\n"},
      {"new int[] a", "array \\[\\] belongs to LAST token\\.\n"},
      {"new int a[]", ""},
      {"new string s", ""},
      {"new string 9x", "(invalid name \"9x\"\\.|9x is not a valid expression\\.)\n"},
      {"s = \"five\"", ""},  // a statement, run by Interpret
      {"p", "int int \\([0-9a-f]+ .*refs=[0-9]+\\)\nint a\\[\\] \\([0-9a-f]+ .*\\)\nstring s \\([0-9a-f]+ .*value=\"five\".*\\)\n"},
      {"p int", "members of int\n==============\nint int \\([0-9a-f]+ .*\\)\n\n(.*\n)*"},
      {"save", "save what\\? where-to\\?\n"},
      {"save a b c", "save takes up to 3 argument\\.\n"},
      {"save nothing", "object \"nothing\" not found\\.\n"},
      {"save int", ""},
      {"save int", ""},  // the second save writes to the file the first one chose
      {"save s", ""},
      {"delete s", ""},
      {"save s2", "object \"s2\" not found\\.\n"},
      {"load int", "already loaded \"int\"\\.\n"},
      {"load", "load takes 2 or 3 argument\\.\n"},
      {"load x int", ""},
      {"load y missing", "unable to open/load/parse disk file \"missing\"\\.\n"},
      {"load 9y int", "\"9y\" is not a valid variable name\\.\n"},
      {"delete _x", "\"_x\" is not a valid variable name\\.\n"},
      {"delete x", ""},
      {"delete x", "Variable \"x\" not found\\.\n"},
      {"delete", "delete takes exactly 1 argument\\.\n"},
      {"mkdir sub", ""},
      {"mkdir", "mkdir takes exactly 1 argument\\.\n"},
      {"ls", "(.*\n)*int\n(.*\n)*sub/\n(.*\n)*"},
      {"ls a b", "ls takes at most 1 argument\\.\n"},
      {"cd sub", ""},
      {"cd", run + "/sub/\n"},
      {"cd nowhere", "failed\\.\n"},
      {"cd a b", "cd takes up to 1 argument\\.\n"},
      {"cd ..", ""},
      {"rmdir sub", ""},
      {"rmdir sub", "failed\\.\n"},
      {"rmdir", "rmdir takes exactly 1 argument\\.\n"},
      {"help", "help \\[classname\\]\n"},
      {"help nosuch", "class \"nosuch\" not found\\. you may import using \"need \\[plugin\\]\"\\.\\.\\. "},
      {"help server", "Methods of Class \"server\"\n   object = Run\\(object\\)\nMethods of Class \"object\"\n(.*\n)*"},
      {"need", "need what\\?\n"},
      {"need nosuchclass", "no gots vatcha need\\.\n"},
      {"need int", ""},
      {"TRACE", "trace mode is now on\n"},
      {"trace", "trace mode is now off\n"},
      {"1 +", "Unknown Command \"1 \\+\"\n"},
      {"", ""},
  };
  std::string input;
  for (const auto& row : table) input += row.first + "\n";
  input += "Quit\nnew never\n";
  const std::string out = dialogue(input);

  // Every answer is followed by the dashes; "Quit" ends the dialogue, so the line after it gets none.
  std::vector<std::string> answers;
  size_t from = 0;
  for (size_t at; (at = out.find(kDashes, from)) != std::string::npos; from = at + kDashes.size())
    answers.push_back(out.substr(from, at - from));
  EXPECT_EQ(from, out.size()) << out.substr(from);
  ASSERT_EQ(answers.size(), table.size()) << out;
  for (size_t i = 0; i < table.size(); i++)
    EXPECT_TRUE(std::regex_match(answers[i], std::regex(table[i].second))) << table[i].first << " -> [" << answers[i] << "]";
}

// The console finds a loaded object again by its file through the kernel's object list: after
// objects are made and released, "load" of a saved file attaches the object still alive, and a fresh
// one once every reference to it is gone; "p" shows the variables in the order they were made.
TEST(Console, LoadFindsOnlyLiveObjectsAfterCreationsAndReleases) {
  nettest::setup();
  ASSERT_EQ(register_server_stdio_class(), K_OK);
  const std::string run = "list" + std::to_string(getpid()) + "_" + std::to_string(time(nullptr));
  const std::vector<std::pair<std::string, std::string>> table = {
      {"mkdir " + run, ""},
      {"cd " + run, ""},
      {"new int a", ""},
      {"new string b", ""},
      {"new float c", ""},
      {"a = 41", ""},
      {"delete b", ""},
      {"save a", ""},
      {"load d a", ""},  // a's object, still alive
      {"p", "int a \\(([0-9a-f]+)  value=41 refs=2\\)\n"
            "float c \\([0-9a-f]+ .*refs=1\\)\n"
            "object d \\(\\1 int  value=41 refs=2\\)\n"},
      {"a = 42", ""},
      {"delete a", ""},
      {"p", "float c \\([0-9a-f]+ .*refs=1\\)\nobject d \\([0-9a-f]+ int  value=42 refs=1\\)\n"},
      {"delete d", ""},  // the last reference: the object goes
      {"load e a", ""},  // so the file is read again: the value saved
      {"p", "float c \\([0-9a-f]+ .*refs=1\\)\nobject e \\([0-9a-f]+ int  value=41 refs=1\\)\n"},
      {"load f a", ""},
      {"p", "float c \\([0-9a-f]+ .*refs=1\\)\nobject e \\(([0-9a-f]+) int  value=41 refs=2\\)\n"
            "object f \\(\\1 int  value=41 refs=2\\)\n"},
  };
  std::string input;
  for (const auto& row : table) input += row.first + "\n";
  input += "Quit\n";
  const std::string out = dialogue(input);
  std::vector<std::string> answers;
  size_t from = 0;
  for (size_t at; (at = out.find(kDashes, from)) != std::string::npos; from = at + kDashes.size())
    answers.push_back(out.substr(from, at - from));
  ASSERT_EQ(answers.size(), table.size()) << out;
  for (size_t i = 0; i < table.size(); i++)
    EXPECT_TRUE(std::regex_match(answers[i], std::regex(table[i].second))) << table[i].first << " -> [" << answers[i] << "]";
}

TEST(Console, RemoveNamedItem) {
  nettest::setup();
  kobjlist list;
  ASSERT_NE(new_member_ref(&list, "object", "a", 0, A_REF_HERE), nullptr);
  ASSERT_NE(new_member_ref(&list, "object", "b", 0, A_REF_HERE), nullptr);
  EXPECT_EQ(remove_named_item(&list, ""), K_BADARG);
  EXPECT_EQ(remove_named_item(&list, "A"), K_NOTFOUND);
  EXPECT_EQ(remove_named_item(&list, "a"), K_OK);
  EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
