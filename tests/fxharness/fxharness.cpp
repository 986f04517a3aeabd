// The render harness: the kernel and its modules, the clip, the effects and the program qx7fx.
#include "tests/fxharness/fxharness.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_modules.h"
#include "kernel/i_array.h"
#include "kernel/kernel.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/mmeditor/effects/base/effect_bases.h"
#include "plugin/mmeditor/effects/base/i_qx7effect.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "plugin/mmeditor/effects/convolution/i_mmconv2.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/signalgen/i_mmtext.h"
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/ktext/kdiag.h"
#include "sos/vekpix/backends/backends.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/renderbands.h"

namespace fxharness {

namespace {

// The editor's module registers the effect classes in this order: the text effects' value classes, the
// bases, then the video effects.
a_class* effects_entry(kclassloader*) {
  (void)register_text_value_classes();
  (void)register_effect_base_classes();
  (void)register_video_effect_classes();
  return video_effect_record();
}

// start gives this list to a new kernel, or calls the entries itself, in this order, when a kernel
// exists already.
const kmodule_entry harness_modules[] = {
    document_dig_module_init,  // dig entries (the clips)
    grafix_plugin_entry,       // drag tools, dig_video
    effects_entry,
    mmtext_module_entry,    // the scrolling text effects
    mmconv2_module_entry,   // the statistics filters and the difference key
    mmvpatt_module_entry,   // the pattern effects
};

// A reader that shows one picture at every time.
class picture_reader : public mmstreamio {
 public:
  // A constructor has no result, so a failed copy is kept in ok; OpenPicture tests it before the
  // reader is used.
  explicit picture_reader(const pixelimage& p) { ok = p.CopyTo(&picture) == VX_OK; }
  pixelimage* GetVideoFrame(int64_t, dynstring*) override {
    // The picture is copied afresh for each call, so a caller that draws into the returned frame
    // does not change what the next call shows. The frame stays the reader's own and the next call
    // overwrites it.
    if (!ok || picture.CopyTo(&frame) != VX_OK) return nullptr;
    return &frame;
  }
  int VideoWidth() override { return picture.width; }
  int VideoHeight() override { return picture.height; }
  bool ok = false;

 private:
  pixelimage picture;
};

// A clip over a reader the project hands it (owned).
class picture_clip : public timevanda {
 public:
  // The reader is null until OpenReader hands one over, so a clip that never got one deletes
  // nothing.
  ~picture_clip() override { delete reader; }
  mmstreamio* GetVideoReader() override { return reader; }
  mmstreamio* reader = nullptr;
};

object* picture_clip_factory() { return new (std::nothrow) picture_clip(); }

// False for null and for an object without a class, so the result of a lookup can be passed in
// unchecked.
bool is_a(object* o, const char* type) { return o && o->GetClass() && o->IsType(type); }

// Gives back K_FAIL so that a caller can store the message and leave in one return statement;
// error may be null.
kresult fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return K_FAIL;
}

// The result points into path's own buffer and holds only while path is alive and unchanged.
// "/media/a.png" gives "a.png", a path without a slash gives all of itself.
const char* base_name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

kresult start() {
  // The static is initialized by the first call, once even with several threads; a failure is
  // remembered too, so later calls repeat the first result without trying again.
  static const kresult started = [] {
    (void)install_vekpix_backends();  // as the program does, before the registries are used
    if (!get_kernel()) {
      set_module_list(harness_modules);
      const std::filesystem::path work = std::filesystem::temp_directory_path() / "qx7fx";
      std::error_code ignored;
      std::filesystem::create_directories(work, ignored);
      static char prog[] = "qx7fx";
      // Static, like prog, so that the pointers given to the kernel stay valid after this function
      // returns.
      static char* argv[] = {prog, nullptr};
      (void)new kernel(work.c_str(), 1, argv, nullptr, nullptr, nullptr);
    } else {
      for (kmodule_entry entry : harness_modules) (void)entry(nullptr);
    }
    // The name is looked up first so that the class is not registered a second time. OpenReader
    // makes its clips by this name.
    if (!find_class("fx_picture_clip")) (void)register_class("fx_picture_clip", "timevanda", picture_clip_factory);
    return video_effect_record() && find_class("viff_negrgb") ? K_OK : K_FAIL;
  }();
  return started;
}

// ---- the project -----------------------------------------------------------------------------------

project::project() = default;

project::~project() {
  // Items first (the last added first), then the clip. A child and its parent hold each other (its
  // TimeParent, the parent's TimeChildren): each item leaves its parent first, else the tree outlives
  // the project with its frames.
  for (auto it = item_refs.rbegin(); it != item_refs.rend(); ++it) {
    // AddUnder and AddPoint list a ref before constructing its object, so a ref whose Construct
    // failed can turn up here with nothing attached.
    auto* item = (*it)->IsAttached() ? dynamic_cast<timevanda*>((*it)->member) : nullptr;
    // An object that was made but never got under a parent has nothing to detach from.
    if (item && item->GetTimeParent()) (void)item->DetachFromParent();
    delete *it;
  }
  item_refs.clear();
  (void)clip_ref.Release();
}

// Makes a clip over a file and gives it the length and time variables the effects build on. The
// member clip is set last, so a failed Open leaves the project without a clip and AddEffect and
// Render refuse to work.
kresult project::Open(const std::string& path, std::string* error) {
  if (start() != K_OK) return fail(error, "qx7fx: the effect classes are not registered");
  if (clip) return fail(error, "qx7fx: a clip is open already");
  std::error_code ec;
  // Missing files and directories are turned away before a clip is made; the overload with an
  // error code reports a failure without throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return fail(error, "qx7fx: cannot read \"" + path + "\"");
  if (clip_ref.Construct("dig_video", base_name_of(path), 0, A_REF_HERE) != K_OK)
    return fail(error, "qx7fx: cannot make a clip");
  auto* c = dynamic_cast<timevanda*>(clip_ref.member);
  // The file name has to be set before OpenVideoReader below, which is given no path of its own.
  if (!c || c->SetMemberString("digfilename", path.c_str()) != K_OK) return fail(error, "qx7fx: cannot make a clip");
  (void)c->RefreshTimedProperties();
  mmstreamio* reader = c->OpenVideoReader();
  // A source that opens but reports no picture size counts as unreadable, since there would be
  // nothing to render.
  if (!reader || reader->VideoWidth() < 1 || reader->VideoHeight() < 1) {
    (void)clip_ref.Release();
    return fail(error, "qx7fx: cannot read \"" + path + "\"");
  }
  const bool still = std::strcmp(reader->GetClassName(), "vidimagio") == 0;
  // Stills, and sources that report no duration, get the fixed length. The same value becomes file
  // duration and content length with offset 0, so the clip shows the source from its start to its
  // end.
  const ticks length = still || reader->Duration() <= 0 ? kStillLength : reader->Duration();
  (void)c->SetMemberLong("FileDuration", length);
  (void)c->SetMemberLong("ContentOffset", 0);
  (void)c->SetMemberLong("ContentLength", length);
  (void)c->SetMemberLong("MixPoint", 0);
  (void)c->SetMuteVideo(false);
  (void)c->DeclareTimeVariables();  // the standard variables, and the size of the picture
  clip = c;
  return K_OK;
}

// The reader works on its own copy, so the caller may drop the picture once this returns.
kresult project::OpenPicture(const pixelimage& picture, std::string* error) {
  auto* reader = new (std::nothrow) picture_reader(picture);
  if (!reader || !reader->ok) {
    delete reader;
    return fail(error, "qx7fx: no memory for the picture");
  }
  return OpenReader(reader, kStillLength, error);
}

// Takes ownership of reader whether it succeeds or not; the caller must not delete it afterwards.
kresult project::OpenReader(mmstreamio* reader, ticks length, std::string* error) {
  // Taken over before the first check, so that every early return below frees the reader.
  std::unique_ptr<mmstreamio> owned(reader);
  if (start() != K_OK) return fail(error, "qx7fx: the effect classes are not registered");
  if (clip) return fail(error, "qx7fx: a clip is open already");
  if (!reader) return fail(error, "qx7fx: no reader");
  if (clip_ref.Construct("fx_picture_clip", "picture", 0, A_REF_HERE) != K_OK)
    return fail(error, "qx7fx: cannot make a clip");
  auto* c = dynamic_cast<picture_clip*>(clip_ref.member);
  if (!c) return fail(error, "qx7fx: cannot make a clip");
  // From here the clip's destructor deletes the reader. No step after this returns a failure, so
  // it has exactly one owner throughout.
  c->reader = owned.release();
  (void)c->RefreshTimedProperties();
  (void)c->SetMemberLong("ContentLength", length);
  (void)c->SetMuteVideo(false);
  (void)c->DeclareTimeVariables();
  clip = c;
  return K_OK;
}

// Makes an object of the class and puts it under parent, for both AddEffect and AddChild. An
// effect argument is accepted only with arguments_too. After a failure the ref stays in item_refs,
// and the project's destructor clears it away.
kresult project::AddUnder(timevanda* parent, const std::string& class_name, bool arguments_too, std::string* error) {
  a_class* c = find_class(class_name.c_str());
  const bool effect = c && c->DerivesFrom("QX7Effect");
  const bool argument = arguments_too && c && c->DerivesFrom("QX7EffectArgument");
  // An unknown class, an abstract one and one of the wrong kind all get the same message, before
  // anything is allocated.
  if (!c || c->is_abstract || (!effect && !argument))
    return fail(error, "qx7fx: \"" + class_name + "\" is no effect class that can be made");
  auto* ref = new (std::nothrow) a_ref(A_REF_HERE);
  if (!ref) return fail(error, "qx7fx: no memory");
  // Listed before Construct, so the destructor frees the ref whichever of the steps below fails.
  item_refs.push_back(ref);
  if (ref->Construct(class_name.c_str(), class_name.c_str(), 0, A_REF_HERE) != K_OK)
    return fail(error, "qx7fx: cannot make \"" + class_name + "\"");
  auto* item = dynamic_cast<timevanda*>(ref->member);
  if (!item || parent->AddChild(item) != K_OK) return fail(error, "qx7fx: cannot add \"" + class_name + "\"");
  // As the project tree adds an object: an argument only declares its variables.
  if (argument) {
    (void)item->DeclareTimeVariables();
    // last_effect stays as it was: after an argument, the next --child or --point still goes to
    // the effect that holds it.
    last_item = item;
    return K_OK;
  }
  (void)item->OpenMedia();  // an effect has none: the result says so
  (void)item->OpenVideoReader();
  (void)item->OpenAudioReader();
  (void)item->DeclareTimeVariables();
  item->ReleaseFrameImages();
  // As the tree adds an effect: as long as its parent's content plus 10 ticks, first among its siblings
  // (the parent renders its children from the last to the first, so effects apply in the order added).
  if (item->IsType("viff_signalgen")) (void)item->EnsureFrameSize();
  (void)item->SetContentLength(parent->GetContentLength() + 10);
  // With A added and then B the list reads B, A; rendering from its end applies A before B.
  if (array* siblings = dynamic_cast<array*>(parent->GetMember("TimeChildren"))) (void)siblings->MoveToFront(item);
  last_item = item;
  // An effect that is no QX7VideoEffect becomes last_item only, so --child, --point and
  // --write-effect keep to the video effect added before it.
  if (auto* v = dynamic_cast<QX7VideoEffect*>(item)) last_effect = v;
  return K_OK;
}

kresult project::AddEffect(const std::string& class_name, std::string* error) {
  if (!clip) return fail(error, "qx7fx: no clip");
  return AddUnder(clip, class_name, false, error);
}

// A child that is itself a video effect becomes last_effect, so the next AddChild goes under that
// child, one level deeper.
kresult project::AddChild(const std::string& class_name, std::string* error) {
  if (!last_effect) return fail(error, "qx7fx: --child needs an effect before it");
  return AddUnder(last_effect, class_name, true, error);
}

kresult project::Set(const std::string& name, double value, ticks t, std::string* error) {
  timevanda* item = LastItem();
  // is_a covers both a name that is not found and a property of another type, so a text variable
  // named in --set is reported as unknown.
  if (!item || !is_a(item->FindTimedProperty(name.c_str()), "floatmmd"))
    return fail(error, "qx7fx: unknown variable \"" + name + "\"");
  if (item->SetKeyframe(t, name.c_str(), value) != K_OK) return fail(error, "qx7fx: cannot key \"" + name + "\"");
  return K_OK;
}

kresult project::SetText(const std::string& name, const std::string& text, ticks t, std::string* error) {
  timevanda* item = LastItem();
  if (!item || !is_a(item->FindTimedProperty(name.c_str()), "string"))
    return fail(error, "qx7fx: unknown text variable \"" + name + "\"");
  if (item->SetTextKeyframe(t, name.c_str(), text.c_str()) != K_OK)
    return fail(error, "qx7fx: cannot key \"" + name + "\"");
  return K_OK;
}

kresult project::SetMember(const std::string& name, const std::string& value, std::string* error) {
  timevanda* item = LastItem();
  // Looked up first, so that a wrong name and a refused value give different messages.
  if (!item || !item->GetMember(name.c_str())) return fail(error, "qx7fx: unknown member \"" + name + "\"");
  if (item->SetMemberString(name.c_str(), value.c_str()) != K_OK)
    return fail(error, "qx7fx: cannot set \"" + name + "\"");
  return K_OK;
}

// Attaches the point with AddArgument instead of AddUnder and leaves last_item alone, so the point
// does not become the item added last.
kresult project::AddPoint(double x, double y, double z, std::string* error) {
  if (!last_effect) return fail(error, "qx7fx: --point needs an effect before it");
  auto* ref = new (std::nothrow) a_ref(A_REF_HERE);
  if (!ref) return fail(error, "qx7fx: no memory");
  item_refs.push_back(ref);
  if (ref->Construct("QX7EAPoint", "QX7EAPoint", 0, A_REF_HERE) != K_OK ||
      last_effect->AddArgument(ref->member) != K_OK)
    return fail(error, "qx7fx: cannot add a point");
  auto* point = dynamic_cast<timevanda*>(ref->member);
  const double values[] = {x, y, z};
  const char* names[] = {"EAPointX", "EAPointY", "EAPointZ"};
  // Each coordinate gets one key at time 0. The test of point inside the loop also catches an
  // object that is no timevanda.
  for (int i = 0; i < 3; i++)
    if (!point || point->SetKeyframe(0, names[i], values[i]) != K_OK) return fail(error, "qx7fx: cannot key a point");
  return K_OK;
}

// The request, scratch and weights are members, so repeated calls work with the same buffers. Null
// without a clip.
pixelimage* project::Render(ticks t, double quality) {
  if (!clip) return nullptr;
  request.quality = quality;
  return clip->RenderVideoFrame(&request, t, &scratch, &weights);
}

// Reads what a render left in the effect, so Render has to run first.
pixelimage* project::LastEffectFrame() { return last_effect ? last_effect->GetRenderedFrame() : nullptr; }

kresult write_png(const pixelimage& image, const std::string& path) {
  fdstream out;
  if (out.OpenReplace(path.c_str()) != 0) return K_FAIL;
  imagio_png png;
  pixelimage view;
  view.ViewOf(&image);
  if (png.Save(&view, &out, 0) != 0) return K_FAIL;  // closing without Commit drops the temporary file
  // Only Commit puts the finished picture at the path; its failure counts as a failed write.
  return out.Commit() == 0 ? K_OK : K_FAIL;
}

// ---- the program -----------------------------------------------------------------------------------

namespace {

// Effects, children, points and values act in the order given. --time, --quality, --threads and
// --write-effect hold for the whole run wherever they stand, and a repeated one replaces the
// earlier value.
constexpr const char* kUsage =
    "usage: qx7fx [--effect CLASS] [--child CLASS] [--set NAME=VALUE[@T]] [--text NAME=TEXT[@T]] "
    "[--member NAME=VALUE] [--point X,Y[,Z]] [--time T] [--quality Q] [--threads N] [--write-effect] "
    "INPUT OUTPUT.png";

// NAME=VALUE[@T]: T is taken when the text after the last '@' is a whole number.
bool split_assignment(const std::string& arg, std::string* name, std::string* value, ticks* t) {
  // The first "=" splits, so the value may hold more of them: "A=b=c" is the name "A" with the
  // value "b=c". An empty name is refused.
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *name = arg.substr(0, eq);
  *value = arg.substr(eq + 1);
  *t = 0;
  // Only the last "@" can start a time: "T=a@b@40" gives "a@b" at 40, while "T=me@home" keeps its
  // whole value and time 0.
  const size_t at = value->rfind('@');
  if (at != std::string::npos && at + 1 < value->size()) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise spoil a
    // good number. A time out of range is left in the value as plain text.
    errno = 0;
    const long long v = std::strtoll(value->c_str() + at + 1, &end, 10);
    if (errno == 0 && end && *end == 0) {
      *t = v;
      value->resize(at);
    }
  }
  return true;
}

bool parse_number(const std::string& text, double* out) {
  // strtod on an empty text stops right at the closing null and would pass the test below as a
  // number.
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  // The number must reach the end of the text, so "0.5x" is refused.
  return end && *end == 0;
}

bool parse_whole(const std::string& text, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoll(text.c_str(), &end, 10);
  // "1.5" fails because parsing stops at the point, and a number beyond long long fails through
  // errno.
  return errno == 0 && end && *end == 0;
}

// X,Y or X,Y,Z.
bool parse_point(const std::string& text, double (&c)[3]) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    // The piece is stored before the test for a last comma, so "1," yields "1" and an empty piece,
    // which parse_number then refuses.
    parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  // With two parts c[2] is not written and keeps the caller's value, which run_steps sets to 0.
  for (size_t i = 0; i < parts.size(); i++)
    if (!parse_number(parts[i], &c[i])) return false;
  return true;
}

// One step of the command line, replayed once the clip is open.
struct step {
  std::string option, value;
};

// Opens the input, replays the steps, renders once and writes the picture. Returns 0 or 1 as the
// exit status; the first failing step ends the run, before the output is touched.
int run_steps(const std::vector<step>& steps, const std::string& input, const std::string& output, ticks time,
              double quality, bool write_effect, std::string* error) {
  // The project lives until the return, and the rendered frame must be written before that, since
  // the effects and the clip go with it.
  project p;
  if (p.Open(input, error) != K_OK) return 1;
  for (const step& s : steps) {
    kresult r = K_OK;
    if (s.option == "--effect") {
      r = p.AddEffect(s.value, error);
    } else if (s.option == "--child") {
      r = p.AddChild(s.value, error);
    } else if (s.option == "--set" || s.option == "--text" || s.option == "--member") {
      std::string name, value;
      ticks t = 0;
      if (!split_assignment(s.value, &name, &value, &t))
        return (void)fail(error, "qx7fx: bad " + s.option + " " + s.value), 1;
      double v = 0;
      // A member has no time, so its value is cut again from the whole argument: "N=a@5" sets a
      // member to "a@5", but keys a text "a" at time 5.
      if (s.option == "--set")
        r = parse_number(value, &v) ? p.Set(name, v, t, error) : fail(error, "qx7fx: bad number in " + s.value);
      else if (s.option == "--text")
        r = p.SetText(name, value, t, error);
      else
        r = p.SetMember(name, s.value.substr(s.value.find('=') + 1), error);
    } else if (s.option == "--point") {
      double c[3] = {0, 0, 0};
      r = parse_point(s.value, c) ? p.AddPoint(c[0], c[1], c[2], error) : fail(error, "qx7fx: bad point " + s.value);
    }
    if (r != K_OK) return 1;
  }
  pixelimage* out = p.Render(time, quality);
  // The full render comes first because it fills the effect's frame. When it fails, nothing is
  // written, even if the effect still holds a picture.
  if (write_effect) out = out ? p.LastEffectFrame() : nullptr;
  if (!out) return (void)fail(error, "qx7fx: nothing was rendered"), 1;
  if (write_png(*out, output) != K_OK) return (void)fail(error, "qx7fx: cannot write \"" + output + "\""), 1;
  return 0;
}

}  // namespace

// Checks the form of the command line, then starts the kernel and runs the steps. The contents of
// --set, --point and the like are examined only when their step is replayed.
int run(const std::vector<std::string>& args) {
  std::vector<step> steps;
  std::vector<std::string> files;
  ticks time = 0;
  double quality = 0;
  // 0 means the option was not given, and the thread setting is then left alone.
  long long threads = 0;
  bool write_effect = false;
  std::string error;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    const bool takes_value = a == "--effect" || a == "--child" || a == "--set" || a == "--text" || a == "--member" ||
                             a == "--point" || a == "--time" || a == "--quality" || a == "--threads";
    if (takes_value) {
      if (i + 1 >= args.size()) {
        error = "qx7fx: " + a + " needs a value";
        break;
      }
      // The next argument is taken whatever it looks like, so a value may begin with dashes.
      const std::string& v = args[++i];
      long long whole = 0;
      if (a == "--time") {
        if (!parse_whole(v, &whole)) error = "qx7fx: bad time " + v;
        time = whole;
      } else if (a == "--quality") {
        // Written as a negated range so that "nan", which strtod accepts, is refused as well.
        if (!parse_number(v, &quality) || !(quality >= 0 && quality <= 1)) error = "qx7fx: bad quality " + v;
      } else if (a == "--threads") {
        // The upper limit also keeps the later cast to int exact.
        if (!parse_whole(v, &threads) || threads < 1 || threads > 256) error = "qx7fx: bad thread count " + v;
      } else {
        steps.push_back({a, v});
      }
    } else if (a == "--write-effect") {
      write_effect = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // A bare "--" ends up here too; there is no marker for the end of the options.
      error = "qx7fx: unknown option " + a;
    } else {
      // One dash does not make an option: "-x" counts as a file name.
      files.push_back(a);
    }
    // Stops at the first bad argument, so its message is not replaced by a later one.
    if (!error.empty()) break;
  }
  // The usage text appears only when every option was well formed but there are not exactly two
  // files.
  if (error.empty() && files.size() != 2) error = kUsage;
  int status = 1;
  if (error.empty()) {
    // The kernel's own start-up lines are not the program's output.
    const diag_sink old = set_diag_sink(diag_drop, nullptr);
    // The first call creates the kernel, which is why it happens while the output is dropped; Open
    // calls start again and just gets the remembered result.
    if (start() != K_OK) {
      error = "qx7fx: the effect classes are not registered";
    } else {
      // Set before run_steps, so the count is in place for the render.
      if (threads > 0) renderbands::SetThreads(static_cast<int>(threads));
      status = run_steps(steps, files[0], files[1], time, quality, write_effect, &error);
    }
    (void)set_diag_sink(old, nullptr);
  }
  // Printed after the old sink is back in place; a failure that left no message still gets a line.
  if (status != 0) diag_eprintf("%s\n", error.empty() ? "qx7fx: failed" : error.c_str());
  return status;
}

}  // namespace fxharness
