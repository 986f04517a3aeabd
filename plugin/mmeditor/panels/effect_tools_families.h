// The families' tool handlers, each family's installed by its own function (effect_tools_<family>.cpp),
// all of them by install_effect_tool_handlers.
#pragma once
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"
#include "plugin/mmeditor/panels/effect_tools.h"

void install_pixelfilter_tool_handlers();
void install_bmfilter_tool_handlers();
void install_shape_tool_handlers();
void install_convolution_tool_handlers();
void install_signalgen_tool_handlers();
void install_patterns_tool_handlers();

// The soft key's curve over the preview (inverting): a line at x = trunc(W × ColorTolerance), and the
// curve x^p / (x^p + (e − x)^p), bent by 1 / qx7_powadj_2, from the bottom left, one point per column.
void draw_key_chart(viff_colour_keyer* keyer, pixelimage* preview, ticks t);
