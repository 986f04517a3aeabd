// Status codes of the support library: every operation returns one of these unless it says otherwise.
#pragma once
#include <cstdint>

constexpr int32_t VX_OK = 0;         // success
constexpr int32_t VX_FAIL = 1;       // generic failure; also not supported, nothing (more) to read
constexpr int32_t VX_NOMEM = 28;     // out of memory
constexpr int32_t VX_NOTFOUND = 29;  // not found
constexpr int32_t VX_NOROOM = 30;    // a fixed-size buffer cannot take the data
constexpr int32_t VX_END = 31;       // end of data reached, or an empty input where data is needed
constexpr int32_t VX_BADARG = 32;    // a null pointer or an empty text where one is required

// A short English text for a status code; "unknown status" for codes not listed above.
const char* vx_status_text(int32_t status);
