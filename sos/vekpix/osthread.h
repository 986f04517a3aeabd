// Thread start, sleep and priority: every thread of the system is started by spawn_thread.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

// A thread function and a pool job: one untyped argument, an int32 result (the thread's exit code).
typedef int32_t (*thread_function)(void* argument);

// The record of a thread started by spawn_thread. The handle stays valid until it is released; a thread
// whose handle is released keeps running on its own (it is never killed).
struct osthread;
typedef osthread* thread_handle;

// Starts a thread at once running function(argument). VX_OK and the handle through out on success; VX_FAIL
// when no thread could be created (out is not written). A null out lets the thread run on its own.
[[nodiscard]] kresult spawn_thread(void* argument, thread_function function, thread_handle* out);

// Sleeps the calling thread; always 0.
int32_t os_sleep(int32_t milliseconds);

// Best-effort priority of a thread (null: the calling thread). Levels: 1 highest, 2 below normal,
// 3 time-critical, 4 lowest, anything else normal. Refusals by the system are ignored.
void set_thread_priority(thread_handle thread, int32_t level);

// True once the thread function has returned.
bool thread_finished(thread_handle thread);

// Waits up to `milliseconds` (polling) for the thread to end and then joins it. VX_OK when it ended (the
// exit code through exit_code when given), VX_FAIL when it still runs after the wait, VX_BADARG for a null
// handle.
kresult wait_thread(thread_handle thread, int32_t milliseconds, int32_t* exit_code = nullptr);

// Gives the handle up. A thread that still runs is detached and frees its record when it ends.
void release_thread(thread_handle thread);
