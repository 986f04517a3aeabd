// MMImport: the editor's import page. The audio player with its range-selection controls: the editor
// opens every file that is not a project in it, takes the audio and video clips of its selection from
// it, and places its import button in its tool bar.
#pragma once
#include <cstdint>

#include "kernel/kresult.h"
#include "plugin/showaudio/i_showaudio.h"

class MMImport : public showaudio {
 public:
  using base = showaudio;
  // The player with the range-selection controls on.
  MMImport();
  ~MMImport() override = default;
};

object* mmimport_factory();
// "MMImport" from "showaudio": 0, or 1 when it cannot be registered.
[[nodiscard]] kresult register_mmimport_class();
