// mmdrawtool: the button of one drawing tool on the current-clip panel. A toggle that carries the tool
// (its member "dragtool") and starts hidden; the panel makes one per tool an effect offers, fills and
// shows it, and reacts to its presses.
#pragma once
#include <cstdint>

#include "kernel/kresult.h"
#include "plugin/grafix/widgets/i_button.h"

class mmdrawtool : public toggle {
 public:
  using base = toggle;
  // The toggle's, hidden.
  mmdrawtool();
  ~mmdrawtool() override = default;
  // The toggle's attach: 0, or 1 when it failed.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
};

object* mmdrawtool_factory();
// "mmdrawtool" from "toggle" with its member "dragtool": 0, or 1 when it cannot be registered.
[[nodiscard]] kresult register_mmdrawtool_class();
