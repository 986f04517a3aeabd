// Fixture shared by the folder listing and file search tests: a small tree with links.
#pragma once
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

// A fresh fixture tree under build/test-output/<suite>/<name>/, returning the path of root:
//   root/a.jpg b.png frame9.jpg frame10.jpg FRAME3.JPG .hidden.jpg gone.jpg (dangling link)
//   root/s/c.jpg   root/s/t/d.jpg   root/link -> ../outside (holds x.jpg)
inline std::string make_search_tree(const std::string& suite, const std::string& name) {
  std::string base = qx7test::output_dir(suite) + "/" + name;
  qx7test::run_tool({"rm", "-rf", base});
  std::string root = base + "/root";
  EXPECT_EQ(qx7test::run_tool({"mkdir", "-p", root + "/s/t", base + "/outside"}), 0);
  for (const char* f : {"a.jpg", "b.png", "frame9.jpg", "frame10.jpg", "FRAME3.JPG", ".hidden.jpg", "s/c.jpg",
                        "s/t/d.jpg"})
    EXPECT_TRUE(qx7test::write_file(root + "/" + f, "x"));
  EXPECT_TRUE(qx7test::write_file(base + "/outside/x.jpg", "x"));
  EXPECT_EQ(symlink("../outside", (root + "/link").c_str()), 0);
  EXPECT_EQ(symlink("nowhere.jpg", (root + "/gone.jpg").c_str()), 0);
  return root;
}
