// Test helpers: where tests write their files, where fixtures live, and running outside tools.
#pragma once
#include <string>
#include <vector>

namespace qx7test {

// build/test-output/<suite>/, created on first use; files written there stay for inspection.
std::string output_dir(const std::string& suite);
// The source tree's root and the build folder.
std::string source_dir();
std::string binary_dir();
// A fixture under the source tree: source_dir() + "/" + relative.
std::string source_path(const std::string& relative);

// True when the program is found on PATH.
bool have_tool(const std::string& program);

// Runs argv[0] (searched on PATH) with the arguments as given, no shell involved. Standard output is
// collected into *out (when non-null), standard error into *err (when non-null); standard input is
// fed from `input`. Returns the exit status, or -1 when the program could not be started.
int run_tool(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr,
             const std::string& input = std::string());

// Whole-file helpers.
bool read_file(const std::string& path, std::string* bytes);
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace qx7test
