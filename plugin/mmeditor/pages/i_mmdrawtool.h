// mmdrawtool: the button of one drawing tool on the current-clip panel. A toggle that carries the tool
// (its member "dragtool") and starts hidden; the panel makes one per tool an effect offers, fills and
// shows it, and reacts to its presses.
#pragma once
#include <cstdint>

#include "plugin/grafix/widgets/i_button.h"
#include "sos/ktext/kresult.h"

class mmdrawtool : public toggle {
 public:
  using base = toggle;
  // The toggle's, hidden.
  mmdrawtool();
  ~mmdrawtool() override = default;
  // The toggle's attach: K_OK, or K_FAIL when it failed.
  kresult OnAttach(gui* g) override;
};

object* mmdrawtool_factory();
// "mmdrawtool" from "toggle" with its member "dragtool": K_OK, or K_FAIL when it cannot be registered.
kresult register_mmdrawtool_class();
