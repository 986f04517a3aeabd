// The audio player's other views: the child-hosting variants and the video view.
#include "plugin/showaudio/i_av_variants.h"

#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_digmap.h"
#include "plugin/grafix/pictures/i_digslides.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/vekaudio/document_audio.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/mutex.h"

namespace {

// The position no tick has seen: -17898 in the low word, -1 in the high word.
constexpr int64_t kNoPosition = -17898;
// The play position the last av_video tick saw, one for all video views (GUI thread only).
int64_t remembered_position = kNoPosition;

// The gadget's own size as a rectangle at (0, 0).
gfxrect own_area(gadget* g) {
  // GetRect places the gadget in its parent, so the origin is subtracted: a gadget from (40, 30)
  // to (240, 130) gives (0, 0, 200, 100), the coordinates its own children use.
  gfxrect r{};
  g->GetRect(&r);
  return gfxrect{0, 0, r.right - r.left, r.bottom - r.top};
}

}  // namespace

// ---- av_events ----------------------------------------------------------------------------------------

kresult av_events::OnAttach(gui*) {
  RemoveAllChildren();
  return K_OK;
}

kresult av_events::Draw(gui* g) { return DrawBackground(g); }

// ---- child-hosting views ------------------------------------------------------------------------------

gadget* av_host::TakeChild(gui*) { return GetChildGadget(MemberName()); }

kresult av_host::OnAttach(gui* g) {
  // The old child is dropped first and the pointer cleared, so when TakeChild or AddChild fails
  // the view is left in its no-child state, which Draw and Layout test for, and not with a pointer
  // to a removed gadget.
  RemoveAllChildren();
  child = nullptr;
  gadget* c = TakeChild(g);
  if (c == nullptr) return K_FAIL;
  // TakeChild may return a gadget that is already a child of this view, as one made by CreateChild
  // can be; adding it again is skipped, but it still gets its name below.
  if (c->GetParent() != this && AddChild(g, c, ChildName()) != K_OK) return K_FAIL;
  NameChild(c, ChildName());
  child = c;
  return K_OK;
}

kresult av_host::Draw(gui* g) { return child != nullptr ? child->Draw(g) : K_OK; }

kresult av_host::Layout(gui* g) {
  if (child == nullptr) return K_OK;
  gfxrect area = own_area(this);
  // The rectangle is set before the child's layout, which has to work from the new size.
  child->SetRect(&area);
  return child->Layout(g);
}

kresult av_kelvano::ActivateView(gui* g) {
  // The result of the base is dropped; the child is told after it, and its answer is the one
  // returned.
  base::ActivateView(g);
  return child != nullptr ? child->OnSelect(g, true) : K_OK;
}

kresult av_kelvano::HideCursors(gui* g) {
  base::HideCursors(g);
  return child != nullptr ? child->OnSelect(g, false) : K_OK;
}

gadget* av_openfile::TakeChild(gui* g) {
  auto* view = dynamic_cast<folderview*>(CreateChild(g, "folderview", MemberName()));
  if (view == nullptr) return nullptr;
  // Every extension the audio documents read, each once: the view lists the files the player opens.
  knamedlist* readable = audio_read_extensions();
  // A null list gives no filters. The check runs against the filters already in the view, ignoring
  // case, so with "wav" present a later "WAV" is not added, and neither is an extension the folder
  // view brought along itself.
  for (int32_t i = 0; readable != nullptr && i < readable->GetCount(); ++i) {
    knamedvalue* entry = readable->At(i);
    const char* ext = entry != nullptr ? entry->GetName()->GetText() : nullptr;
    if (ext == nullptr || *ext == 0) continue;
    bool known = false;
    for (kstring* s : kitems<kstring>(view->Filters())) known = known || compare_text_nocase(s->GetText(), ext) == 0;
    if (!known) view->AddFilter(ext);
  }
  return view;
}

kresult av_openfile::Draw(gui* g) {
  DrawBackground(g);
  return av_host::Draw(g);
}

kresult av_picturedigs::Layout(gui*) {
  if (child == nullptr) return K_OK;
  // Unlike av_host::Layout this stops after setting the rectangle and returns the result of
  // SetRect.
  gfxrect area = own_area(this);
  return child->SetRect(&area);
}

kresult av_picturedigs::Invalidate(gui* g) {
  object* member = GetMember(MemberName());
  // The map is found through the member and not through the hosted child: first the page's current
  // map, then its "digmap" member. Its up-to-date mark is cleared before the gadget's own
  // invalidation, so the drawing that follows finds the picture stale. Without a page or a map
  // only the plain invalidation happens.
  if (auto* page = member != nullptr && member->IsType("digslides") ? dynamic_cast<digslides*>(member) : nullptr) {
    digmap* map = page->GetMap();
    if (map == nullptr) map = dynamic_cast<digmap*>(page->GetMember("digmap"));
    if (map != nullptr) map->ClearUpToDate();
  }
  return gadget::Invalidate(g);
}

kresult av_picturedigs::ActivateView(gui* g) {
  base::ActivateView(g);
  return child != nullptr ? child->OnSelect(g, true) : K_OK;
}

kresult av_picturedigs::HideCursors(gui* g) {
  base::HideCursors(g);
  return child != nullptr ? child->OnSelect(g, false) : K_OK;
}

kresult av_vekout::Draw(gui* g) { return child != nullptr ? child->Draw(g) : K_FAIL; }

kresult av_vekout::Layout(gui* g) { return child != nullptr ? av_host::Layout(g) : K_FAIL; }

kresult av_vekout::OnTick(gui* g, guievent_record* event) {
  return child != nullptr ? child->OnTick(g, event) : K_OK;
}

// ---- av_video -----------------------------------------------------------------------------------------

int64_t av_video::RememberedPosition() { return remembered_position; }

kresult av_video::InvalidateCaches() {
  // No real play position is expected to equal this value, so the first tick of a video view with
  // an active player sees a move and draws even while playback stands still.
  remembered_position = kNoPosition;
  return K_OK;
}

kresult av_video::OnAttach(gui*) {
  // Input recognises this tool by the same type name; the two strings must stay equal.
  UseDragTool("dragtool_rect");
  RemoveAllChildren();
  return K_OK;
}

kresult av_video::Layout(gui*) {
  const gfxrect area = own_area(this);
  SetCanvasArea(0, 0, area.right, area.bottom);
  layout_done = true;
  return K_OK;
}

object* av_video::Input(object* input) {
  gui* g = GetGui();
  // Whatever is not a finished rectangle drag on an active player, such as a button's command,
  // goes to the base class.
  if (input == nullptr || player == nullptr || !player->IsActive() || g == nullptr || !input->IsType("dragtool_rect"))
    return base::Input(input);
  auto* tool = dynamic_cast<dragtool*>(input);
  gfxrect r{};
  if (tool == nullptr || tool->GetRect(&r, false) != K_OK) return base::Input(input);
  // Only the left and right edges count. A drag from x 120 to 300 selects the times at those
  // columns, while 120 to 120 is a click and seeks there. With Shift, Alt or Ctrl held neither
  // happens, yet the input still counts as handled and the view is redrawn.
  if (!g->IsShiftDown() && !g->IsAltDown() && !g->IsCtrlDown()) {
    if (r.left == r.right)
      player->SeekTo(XToTime(r.left));
    else
      player->SetSelection(XToTime(r.left), XToTime(r.right));
  }
  InvalidateCaches();
  player->Invalidate(g);
  return input;
}

void av_video::PutFrame(pixelimage* frame, pixelimage* view) {
  if (frame == nullptr || frame->pixels == nullptr || frame->width < 1 || frame->height < 1) return;
  // Only the size of the fitted rectangle is used; its place is worked out from the two centres. A
  // fitted size of 640 by 360 in a view of 800 by 600 gives x = 400 - 320 = 80 and y = 300 - 180 =
  // 120.
  intrect fit(0, 0, frame->width, frame->height);
  if (!fit.FitInto(intrect(0, 0, view->width, view->height))) return;
  const int32_t w = fit.x2 - fit.x1, h = fit.y2 - fit.y1;
  const int32_t x = view->width / 2 - w / 2, y = view->height / 2 - h / 2;
  // The target refers to the pixels of the view and is then cropped to the frame's place, so the
  // scaling writes straight into the view and nothing outside that place is touched. The scratch
  // image and the weights are members and are handed to each scaling anew.
  pixelimage target;
  target.ViewOf(view);
  intrect place(x, y, x + w, y + h);
  if (target.Crop(&place) != 0) return;
  frame->ScaleTo(&target, &scratch, &weights);
}

kresult av_video::Draw(gui* g) {
  if (!IsCurrentView()) return K_OK;
  if (player == nullptr || !player->IsActive()) return DrawBackground(g);
  {
    // The lock is held until the drawing ends, because the frame and both readers belong to the
    // player and are used all the way through.
    scopedlock hold(player->GetLock());
    const int64_t t = Position();
    // A player that is still opening is not asked for its video reader; the frame then stays null
    // and control falls through to the progress display.
    mmstreamio* video = player->IsOpening() ? nullptr : player->GetVideoReader();
    pixelimage* frame = video != nullptr ? video->GetVideoFrame(t, nullptr) : nullptr;
    pixelimage view;
    if (frame != nullptr && frame->pixels != nullptr && CopyPixels(&view) == K_OK) {
      document_audiopeek* doc = GetPeakDocument();
      mmstreamio* reader = player->GetAudioReader();
      if (doc == nullptr || reader == nullptr) return DrawBackground(g);
      // The redraw pass paints into a blank area: there the waveform under the frame is drawn each time.
      if (layout_done || (g != nullptr && g->InPaintPass())) {
        // Cleared once used, so outside a paint pass later frames are put over the waveform
        // already there, and it is drawn again only after another Layout.
        layout_done = false;
        ApplyColours(doc);
        argb bg = 0;
        GetBackgroundColor(&bg);
        view.Fill(&bg);
        ComputeView();
        int64_t s0 = SelectionStart(), s1 = SelectionEnd();
        // The player reports 0 and the duration when nothing is selected. With a duration of
        // 60000, a range of 0 to 60000 becomes 0 to 0, so the whole wave is not painted as
        // selected.
        if (s0 == 0 && s1 == Duration()) s0 = s1 = 0;
        doc->DrawWaveform(reader, &view, view_start, view_end, t, s0, s1, nullptr, nullptr);
        ++waveform_draws;
      }
      PutFrame(frame, &view);
      return K_OK;
    }
    // Reached without a usable frame and still under the lock. Its K_FAIL only means there was no
    // progress to show, so it is not passed on.
    DrawProgressDisplay(g);
  }
  return K_OK;
}

kresult av_video::DrawProgressDisplay(gui* g) {
  document_audiopeek* doc = GetPeakDocument();
  mmstreamio* reader = player != nullptr ? player->GetAudioReader() : nullptr;
  if (doc == nullptr || reader == nullptr) return K_FAIL;
  const double progress = doc->Progress();
  // Exactly 1.0 marks a finished analysis; OnTick tests the same value to stop asking for redraws.
  if (progress == 1.0) return K_FAIL;
  DrawBackground(g);
  ApplyColours(doc);
  pixelimage view;
  if (CopyPixels(&view) != K_OK) return K_FAIL;
  argb bg = 0;
  GetBackgroundColor(&bg);
  view.Fill(&bg);
  ComputeView();
  const int64_t t = Position();
  int64_t s0 = SelectionStart(), s1 = SelectionEnd();
  if (s0 == 0 && s1 == Duration()) s0 = s1 = 0;
  doc->DrawWaveform(reader, &view, view_start, view_end, t, s0, s1, nullptr, nullptr);
  ++waveform_draws;
  mmstreamio* video = player->IsOpening() ? nullptr : player->GetVideoReader();
  if (pixelimage* frame = video != nullptr ? video->GetVideoFrame(t, nullptr) : nullptr) PutFrame(frame, &view);
  // The cast cuts off the fraction: 0.426 shows 42%, and 0.999 still shows 99%, so 100% is not
  // shown before the end.
  const std::string text = "analyze progress " + std::to_string(static_cast<int64_t>(progress * 100)) + "%";
  argb fg = 0, old_bg = 0;
  GetColor(&fg);
  // The gadget's colours are saved around the text and put back afterwards. Otherwise the next
  // drawing would read wave_bg as the background and fill the view with it.
  GetBackgroundColor(&old_bg);
  SetColor(wave_fg);
  SetBackgroundColor(wave_bg);
  MovePen(view.width / 2, view.height / 2);
  DrawText(text.c_str(), 0, true);
  SetColor(fg);
  SetBackgroundColor(old_bg);
  return K_OK;
}

kresult av_video::OnTick(gui* g, guievent_record*) {
  if (player != nullptr && player->IsActive()) {
    const int64_t t = Position();
    if (t != remembered_position) {
      // Stored before drawing, so further ticks at the same position, from this view or another
      // video view, do not draw for it again.
      remembered_position = t;
      ++tick_draws;
      Invalidate(g);
    }
  }
  // While the analysis runs its progress shows; the pass paints it.
  document_audiopeek* doc = GetPeakDocument();
  // The reader is required here because DrawProgressDisplay refuses to draw without one.
  if (doc != nullptr && doc->Progress() != 1.0 && player != nullptr && player->GetAudioReader() != nullptr)
    Invalidate(g);
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

namespace {

// Gives each variant a plain function to register as its factory; when memory runs out it returns
// null instead of throwing.
template <class T>
object* make_variant() {
  return new (std::nothrow) T();
}

}  // namespace

kresult register_av_variant_classes() {
  // The member name in a row must equal what MemberName of that class returns, since av_host looks
  // its child up by it: "shoimgs" for av_kelvano, for example. av_openfile has no member because
  // it creates its child itself.
  const struct {
    const char* name;
    kfactory factory;
    const char* member_class;  // null: no member
    const char* member;
  } variants[] = {
      {"av_events", make_variant<av_events>, nullptr, nullptr},
      {"av_video", make_variant<av_video>, nullptr, nullptr},
      {"av_openfile", make_variant<av_openfile>, nullptr, nullptr},
      {"av_export", make_variant<av_export>, "export_digaudio", "ExportDigAudio"},
      {"av_picturedigs", make_variant<av_picturedigs>, "digslides", "DigMap"},
      {"av_kelvano", make_variant<av_kelvano>, "showimages", "shoimgs"},
      {"av_vekout", make_variant<av_vekout>, "vekout", "VEKout"},
  };
  for (const auto& v : variants) {
    a_class* c = register_class(v.name, "audiovisualization", v.factory);
    // The first failure ends the loop; the variants registered before it stay registered.
    if (c == nullptr) return K_FAIL;
    // A member whose class is not registered is left out: the view then has no child and says so.
    if (v.member != nullptr && find_class(v.member_class) != nullptr)
      c->AddProperty(v.member_class, v.member, 0, nullptr, false, false, false);
  }
  return K_OK;
}
