// open_aside: a media file opened on a thread of its own, so that a file that takes long to open (a pipe
// whose writer comes late, a share that stopped answering) holds neither the thread that asked for it nor
// the program's exit: the asker waits only as long as it wants the file.
#pragma once
#include <cstdint>
#include <functional>

class mmstreamio;
class ownedarray;

// Makes and opens a reader in the array it is given: the reader, or null. It runs on the open's own
// thread, which may outlive the asker: it holds copies (of the path), never references to the asker's data.
using reader_open_fn = std::function<mmstreamio*(ownedarray* owner)>;

// Runs open on a thread of its own and waits for it, asking give_up every 10 ms: the reader, with the
// rest of what open put in its array moved into owner, or null when open gave none or give_up answered
// true first. A reader given up on is the open thread's: it closes and frees it when its open returns.
// When no thread can be made, open runs on the caller's thread.
mmstreamio* open_reader_aside(ownedarray* owner, const reader_open_fn& open, const std::function<bool()>& give_up);

// How many opens run on their own threads now, given up on or not.
int32_t opens_aside_running();
