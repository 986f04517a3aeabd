// file_error: why a file call failed, in the words a message puts after its own text.
#pragma once
#include <string>

// The system's reason for an error number (errno), lower case as a message goes on: "permission
// denied", "not a folder", "read-only file system", "no space left on the device", "no such file or
// folder"; any other as the C library words it, its first letter made lower case. Empty for 0.
std::string file_error_reason(int error);
