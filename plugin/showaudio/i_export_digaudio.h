// export_digaudio: the dig export panel for a sound selection (dig_audio): the selection's time range
// of its audio file written as a 16-bit WAV file, optionally normalised to full scale, with a linear
// fade-in and fade-out whose lengths, like the normalisation switch, are shared by every panel.
#pragma once
#include <cstdint>

#include "plugin/grafix/pictures/i_export_dig.h"
#include "sos/ktext/kresult.h"

class export_digaudio : public exportdig {
 public:
  using base = exportdig;
  // The default extension ".wav".
  export_digaudio();

  // The normalisation toggle flips Normalize; the rest is the panel's.
  object* Input(object* input) override;
  // The toggle shows Normalize and says what it does, then the panel's layout.
  kresult Layout(gui* g) override;
  // The normalisation row and the two fade rows: K_OK, or K_FAIL when a part is missing.
  kresult AddExtraRows(gui* g) override;
  // Audio mode (6) and a dig_audio, a full path, a good range, then the range export: K_OK; K_BADARG for a
  // bad range (the status is left as it was); K_FAIL on any failure, shown as the error status with the
  // system's reason when a file call failed.
  [[nodiscard]] kresult DoExport() override;
  // ".wav".
  kresult GetDefaultExtension(kstring* out) override;

 private:
  gadget* norm_toggle = nullptr;
};

object* export_digaudio_factory();
// "export_digaudio" from "exportdig" with the class-wide Normalize, FadeIn and FadeOut and the toggle's
// texts: K_OK, or K_FAIL.
kresult register_export_digaudio_class();
