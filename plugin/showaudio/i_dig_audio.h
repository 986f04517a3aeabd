// dig_audio: the dig entry of a sound file's time range; as a time-line item it opens its file as an
// audio reader.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "plugin/document_dig/i_digentry.h"
#include "sos/ktext/kresult.h"

class dig_audio : public digentry {
 public:
  using base = digentry;
  dig_audio() = default;
  ~dig_audio() override;

  // Closes any open reader, then opens digfilename (an existing file) as audio with sample access:
  // K_OK, or K_FAIL when no reader is had.
  [[nodiscard]] kresult OpenMedia() override;
  // Closes the reader and forgets it and its path.
  void CloseMedia() override;
  // Only another dig_audio is taken (K_FAIL otherwise); then as digentry::Assign.
  kresult Assign(digentry* other) override;

  // The path the open reader was opened with ("" when none is open).
  const char* OpenedPath() const { return opened_path.GetText(); }

 private:
  kstring opened_path;
};

object* dig_audio_factory();
// "dig_audio" from "digentry"; K_FAIL when it cannot be registered, else K_OK.
kresult register_dig_audio_class();
