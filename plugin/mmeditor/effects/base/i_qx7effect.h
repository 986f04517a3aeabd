// QX7Effect: the base of every effect, a time-line item placed under the item it works on; its list of
// variable names, the argument items it takes, the audio effect base, and the six standard ranged value
// classes effect variables derive from.
#pragma once
#include <cstdint>

#include "kernel/i_timevanda.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"

class effect_variable_page;

// Registered abstract: the editor never adds it itself, only its concrete descendants.
class QX7Effect : public timevanda {
 public:
  using base = timevanda;
  QX7Effect() = default;
  ~QX7Effect() override = default;

  // Declares nothing: each effect declares its own variables.
  kresult DeclareTimeVariables() override;
  bool IsEffect() override;
  // The item's own sound (its GetAudioFrame is the time-line item's), a block at a time.
  kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                        uint8_t* sounded) override;

  // Adds arg as a child when it is a "QX7EffectArgument" that can be added (it then declares its
  // variables): K_OK; K_FAIL for anything else, the effect unchanged.
  [[nodiscard]] virtual kresult AddArgument(object* arg);

  // Shows each name of VariableNames on the page, in declaration order; K_OK.
  kresult ShowVariables(effect_variable_page* page);
  // Appends a name to VariableNames (the value 1): the variables the pages show.
  kresult AddVariableName(const char* name);
  knamedlist& VariableNames() { return variable_names; }

  // The gui of the tool panel that last handed the effect a tool (null until then).
  object* tool_gui = nullptr;

 protected:
  knamedlist variable_names;
};

// The base of audio effects: it has sound, which is never ready.
class QX7AudioEffect : public QX7Effect {
 public:
  using base = QX7Effect;
  bool HasAudio() override;
  kresult PrepareAudio(render_request* request, int32_t channels) override;
  int32_t* GetAudioFrame(render_request* request, ticks t) override;
  // Frame by frame, from GetAudioFrame.
  kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                        uint8_t* sounded) override;
};

object* qx7effect_factory();
object* qx7audioeffect_factory();
// The six "EffAdj" value classes, then "QX7Effect" (abstract): K_OK, K_FAIL when "QX7Effect" cannot be
// registered.
kresult register_qx7_effect_class();
// "QX7AudioEffect" from "QX7Effect" (abstract): K_OK or K_FAIL.
kresult register_qx7_audio_effect_class();
