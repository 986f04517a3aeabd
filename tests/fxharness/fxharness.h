// The render harness of the effect tests: the kernel and its modules without a gui, a clip made from a
// still or a video (or from a picture in memory), effects and their children added as the project tree
// adds them, values keyed, a frame rendered through the normal render path and written as PNG.
//
// The program qx7fx runs the same steps from its command line (see run()).
#pragma once
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/kresult.h"
#include "kernel/render_request.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"

class QX7VideoEffect;
class mmstreamio;

namespace fxharness {

// Starts the kernel with the harness's module list (the graphics plug-in, the effect bases and the
// video effect classes), once per process; when a kernel runs already, the list's entries are called
// on it. K_OK, or K_FAIL when the effect classes are missing.
[[nodiscard]] kresult start();

// How long a still picture lasts as a clip.
constexpr ticks kStillLength = 10000000;

// One clip with its effects. Errors come back as K_FAIL with one line of text in *error.
class project {
 public:
  project();
  ~project();
  project(const project&) = delete;
  project& operator=(const project&) = delete;

  // The clip: a file any media reader reads (a "dig_video" entry, as the audio player makes clips), or a
  // picture in memory (shown at every time, ten seconds long).
  [[nodiscard]] kresult Open(const std::string& path, std::string* error);
  [[nodiscard]] kresult OpenPicture(const pixelimage& picture, std::string* error);
  // A clip of the given length over a reader the project takes over (also when it fails).
  [[nodiscard]] kresult OpenReader(mmstreamio* reader, ticks length, std::string* error);

  // An effect under the clip (effects apply in the order added), or an item under the last effect (an
  // effect, or an argument such as "QX7EAPoint"); it becomes the last item.
  [[nodiscard]] kresult AddEffect(const std::string& class_name, std::string* error);
  [[nodiscard]] kresult AddChild(const std::string& class_name, std::string* error);
  // On the last item: a key of a float variable (content time t), a key of a text variable, a member's
  // text, or (on the last effect) a new point.
  [[nodiscard]] kresult Set(const std::string& name, double value, ticks t, std::string* error);
  [[nodiscard]] kresult SetText(const std::string& name, const std::string& text, ticks t, std::string* error);
  [[nodiscard]] kresult SetMember(const std::string& name, const std::string& value, std::string* error);
  [[nodiscard]] kresult AddPoint(double x, double y, double z, std::string* error);

  // The clip's frame at root time t, every effect applied; null when nothing rendered.
  pixelimage* Render(ticks t, double quality);
  // The last effect's own frame after a render (its work image), or null.
  pixelimage* LastEffectFrame();

  timevanda* Clip() { return clip; }
  timevanda* LastItem() { return last_item ? last_item : clip; }
  QX7VideoEffect* LastEffect() { return last_effect; }

 private:
  [[nodiscard]] kresult AddUnder(timevanda* parent, const std::string& class_name, bool arguments_too,
                                 std::string* error);

  timevanda* clip = nullptr;
  timevanda* last_item = nullptr;
  QX7VideoEffect* last_effect = nullptr;
  a_ref clip_ref{A_REF_HERE};
  std::vector<a_ref*> item_refs;  // owned: each keeps an added item alive
  render_request request;
  pixelimage scratch;
  heapbuffer weights;
};

// Writes the image as an 8-bit RGBA PNG (colours of transparent pixels kept) through a temporary file
// that replaces path only when complete: K_OK or K_FAIL.
[[nodiscard]] kresult write_png(const pixelimage& image, const std::string& path);

// The program: qx7fx [options] INPUT OUTPUT.png. The exit status; a failure prints one line on
// standard error and writes nothing.
int run(const std::vector<std::string>& args);

}  // namespace fxharness
