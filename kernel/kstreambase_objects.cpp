// kstreambase: sending and receiving one script object as a "Kobj" chunk.
#include "kernel/kstreambase.h"

#include <cstring>

#include "kernel/a_ref.h"
#include "kernel/chunkwriter.h"
#include "kernel/i_object.h"
#include "kernel/kchunk.h"
#include "kernel/kseenlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"

kresult kstreambase::WriteObject(object* obj) {
  if (!obj) return K_BADARG;
  kstring bytes;
  kseenlist saved;
  kresult r = obj->SaveToChunk(&bytes, &saved, nullptr);
  if (r != K_OK) return r;
  int32_t written = 0;
  r = Write(bytes.GetText(), bytes.GetLength(), &written);
  if (r != K_OK) return r;
  return written == bytes.GetLength() ? K_OK : K_FAIL;
}

kresult kstreambase::ReadObject(a_ref* ref) {
  if (!ref || !ref->IsAttached() || !ref->member) return K_BADARG;
  char tag[4];
  int32_t got = 0;
  if (Read(tag, 4, &got) != K_OK || got != 4 || std::memcmp(tag, "Kobj", 4) != 0) return K_FAIL;
  kstring bytes;
  int32_t written = 0;
  if (bytes.Write(tag, 4, &written) != K_OK) return K_FAIL;
  uint32_t length = 0;
  kresult r = read_u32le(this, &length);
  if (r != K_OK) return r;
  // A peer's length is checked against the format's limit before anything is allocated for it.
  if (length > 0x7fffffffu) return K_BADARG;
  if ((r = write_u32le(&bytes, length)) != K_OK) return r;
  if ((r = bytes.CopyBytes(this, length)) != K_OK) return r;
  bytes.Rewind();  // a text in memory always rewinds
  kchunk root;
  if ((r = root.Parse(&bytes)) != K_OK) return r;
  return ref->member->LoadFromChunk(&root);
}
