// textbox: the words of the edited text, measuring with the wrap width, drawing the wrapped words, and
// editing through the multi-line edit state.
#include "plugin/grafix/widgets/i_textbox.h"

#include <algorithm>
#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ksplit.h"

namespace {

// Measuring wraps at the box's width less this.
constexpr int32_t kWrapInset = 15;
// What a border adds to the measured width and height.
constexpr int32_t kBorderAllowance = 8;
// The width cache is emptied when it holds more words than this.
constexpr size_t kWidthCacheLimit = 65536;

// Travels through split_pieces as its untyped context. base is the start of the text being split,
// so that pieces can be stored as offsets instead of pointers.
struct split_context {
  std::vector<uint32_t>* starts;
  std::vector<uint32_t>* lengths;
  const char* base;
};

// Turns each piece pointer into an offset from base. The offsets are kept in 32 bits, so a half
// has to stay below 4 GiB.
bool collect_piece(void* context, const char* piece, uint64_t length) {
  auto* c = static_cast<split_context*>(context);
  c->starts->push_back(static_cast<uint32_t>(piece - c->base));
  c->lengths->push_back(static_cast<uint32_t>(length));
  return true;
}

}  // namespace

textbox::textbox() { align = GALIGN_LEFT | GALIGN_TOP; }

// Looked up afresh on each call, so a changed Peer is seen at once. A missing member, an
// unattached one and an object that is not primitive all give null.
object* textbox::PeerValue() {
  a_ref* r = FindMember("Peer");
  object* p = r && r->IsAttached() ? r->member : nullptr;
  return p && p->IsPrimitive() ? p : nullptr;
}

// When the lookup yields nothing, the edit state keeps the attachment it had.
object* textbox::GetPeerObject(const char* type_text) {
  object* got = base::GetPeerObject(type_text);
  if (got) edit.Attach(this);
  return got;
}

kresult textbox::SetPeer(object* peer) {
  if (gadget::SetPeer(peer) != K_OK) return K_FAIL;
  edit.Attach(this);
  return K_OK;
}

// The edit state gets the current peer before it formats, so the text does not come from one kept
// earlier. On K_BADARG the edit state is left untouched.
kresult textbox::GetText(kstring* out) {
  object* p = PeerValue();
  if (!p || !out) return K_BADARG;
  edit.peer = p;
  return edit.FormatPeer(out);
}

kresult textbox::SetBoxText(const char* text) {
  edit.peer = PeerValue();
  return edit.SetText(text);
}

// Depends on the font alone, not on the text: a font 12 high asks for 48 here and for 240 in
// GetNeededWidth. On false, *out is not written.
bool textbox::GetNeededHeight(gui*, int32_t* out) {
  font* f = GetFont();
  if (!out || !f) return false;
  *out = 4 * f->GetHeight();
  return true;
}

bool textbox::GetNeededWidth(gui*, int32_t* out) {
  font* f = GetFont();
  if (!out || !f) return false;
  *out = 20 * f->GetHeight();
  return true;
}

kresult textbox::OnAttach(gui* g) {
  base::OnAttach(g);  // an already built pane answers 0 as well; the edit state is what counts
  return edit.Attach(this);
}

kresult textbox::OnEvent(gui* g, guievent_record* event) { return edit.HandleEvent(g ? g : GetGui(), event); }

// ---- words --------------------------------------------------------------------------------------------

const char* textbox::WordText(const word& w) const {
  // The pointer runs on to the end of the half, not to the end of the word, so callers must use
  // w.length. It holds until the next split replaces split_before and split_after.
  const std::string& half = w.after ? split_after : split_before;
  return half.data() + w.start;
}

// Call edit.Refresh() first, as Layout and Draw do, because this reads the edit state's two halves
// as they stand.
void textbox::SplitWords(font* f) {
  const int32_t height = f ? f->GetHeight() : 0;
  // Widths are keyed by the word's text alone, so they mean nothing in another font. The height is
  // compared as well, to catch the same font object with a new size.
  if (f != split_font || height != split_height) widths.clear();
  // The words depend only on the two halves and the font: a draw after a layout of the same text, or a
  // scroll, finds them as they are.
  if (split_valid && f == split_font && height == split_height && split_before == edit.before.GetText() &&
      split_after == edit.after.GetText())
    return;
  split_font = f;
  split_height = height;
  split_valid = true;
  // The words hold offsets into these copies, so later edits cannot disturb a word list already
  // built.
  split_before.assign(edit.before.GetText());
  split_after.assign(edit.after.GetText());
  words.clear();
  // Checked only between splits, so a single long text may carry the cache past the limit until
  // the next split.
  if (widths.size() > kWidthCacheLimit) widths.clear();
  std::vector<uint32_t> starts, lengths;
  // The halves are cut separately, so a word with the cursor inside it becomes two: "hel" and "lo"
  // for "hello" with the cursor after the first l pair's start, each measured alone.
  for (int half = 0; half < 2; half++) {
    const std::string& text = half ? split_after : split_before;
    starts.clear();
    lengths.clear();
    split_context context{&starts, &lengths, text.c_str()};
    // Blanks and newlines have to come back as pieces of their own, since the kind tests below
    // recognise them by length 1 and their character.
    split_pieces(text.c_str(), " \n", true, collect_piece, &context);
    for (size_t i = 0; i < starts.size(); i++) {
      word w{starts[i], lengths[i], 0, WORD_TEXT, half == 1};
      const char first = text[starts[i]];
      if (lengths[i] == 1 && first == '\n') w.kind = WORD_NEWLINE;
      if (lengths[i] == 1 && first == ' ') w.kind = WORD_BLANK;
      // Newlines keep width 0, and so does every word when there is no font.
      if (w.kind != WORD_NEWLINE && f) {
        scratch.assign(text, starts[i], lengths[i]);
        auto it = widths.find(scratch);
        if (it == widths.end()) {
          // Counts cache misses only: "a b a" in an empty cache measures "a", the blank and "b",
          // which makes 3.
          measure_count++;
          it = widths.emplace(scratch, f->TextWidth(scratch.c_str())).first;
        }
        w.width = it->second;
      }
      words.push_back(w);
    }
  }
}

// ---- measuring ----------------------------------------------------------------------------------------

kresult textbox::Layout(gui* g) {
  if (!IsBuilt()) return K_BADARG;
  gfxrect r;
  GetRect(&r);
  int32_t wrap = r.Width() - kWrapInset;
  // Must come before SplitWords, which would otherwise cut the text from before the last change of
  // the peer.
  if (edit.Refresh() != K_OK) return K_FAIL;
  font* f = GetFont();
  if (!f) return K_FAIL;
  const int32_t line = f->GetHeight();
  SplitWords(f);
  // Starting x at the wrap width makes the first text word open the first line, so empty text
  // measures 0 high. With wrap 100 and widths 60, blank 5, 50: the first word gives 160 and opens
  // a line with x = 60, the blank makes 65, and 50 reaches 115 and opens a second line.
  int64_t height = 0, x = wrap;
  for (const word& w : words) {
    if (w.kind == WORD_NEWLINE) {
      height += line;
      x = 0;
      continue;
    }
    x += w.width;
    // A word that exactly reaches the wrap width moves to the next line. Blanks advance x but do
    // not open a line, so they may run past the edge.
    if (w.kind != WORD_BLANK && x >= wrap) {
      height += line;
      x = w.width;
    }
  }
  // Added after the wrapping, so a border does not move any line break. A box 300 wide wraps at
  // 285 and places its content at 285, or at 293 with a border.
  if (HasBorder()) {
    wrap += kBorderAllowance;
    height += kBorderAllowance;
  }
  const int32_t h = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
  return PlaceContent(g, wrap, h) == K_OK ? K_OK : K_FAIL;
}

// ---- drawing ------------------------------------------------------------------------------------------

kresult textbox::Draw(gui* g) {
  if (!IsBuilt()) return K_BADARG;
  // Comes before the checks for peer and font, so a box lacking either still shows its background,
  // though no words or sliders.
  DrawBackground(g);
  const int32_t line_width = extent.Width();
  const int32_t ex = extent.left, ey = extent.top;
  if (edit.Refresh() != K_OK) return K_FAIL;
  font* f = GetFont();
  if (!f) return K_FAIL;
  const int32_t line = f->GetHeight();
  SplitWords(f);
  {
    surface_mode_saver mode(this, DRAWMODE_BLEND);
    // A word that lies wholly outside the content's area draws nothing: it is passed over, which
    // leaves every pixel as drawing it would. That holds when the content draws in the box's font.
    font* content_font = content->GetFont();
    gfxrect area;
    content->GetRect(&area);
    // Word widths and the line height come from the box's font, so they say nothing about where a
    // word ends when the content uses another one.
    const bool can_skip = content_font == f;
    bool pen_owed = false;  // the last word was passed over: the pen goes where drawing it leaves it
    gfxpoint owed;
    auto put = [&](const word& w, int64_t px, int64_t py) {
      if (can_skip && (py >= area.bottom || py + line <= area.top || px >= area.right || px + w.width <= area.left)) {
        pen_owed = w.width > 0;
        owed = gfxpoint(static_cast<int32_t>(std::clamp<int64_t>(px + w.width, INT32_MIN, INT32_MAX)),
                        static_cast<int32_t>(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX)));
        return;
      }
      pen_owed = false;
      scratch.assign(WordText(w), w.length);
      DrawWord(scratch.c_str(), static_cast<int32_t>(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX)),
               static_cast<int32_t>(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX)));
    };
    int64_t y = 0, x = line_width;
    for (const word& w : words) {
      if (w.kind == WORD_NEWLINE) {
        y += line;
        x = 0;
      } else if (w.kind == WORD_BLANK) {
        x += w.width;
      } else if (x + w.width < line_width) {
        put(w, ex + x, ey + y - line);
        x += w.width;
      } else {
        // A word wider than the whole line also lands here: it gets a line of its own and is not
        // broken.
        put(w, ex, ey + y);
        x = w.width;
        y += line;
      }
    }
    if (pen_owed) content->MovePen(owed.x, owed.y);
  }
  h_slider->Draw(g);
  v_slider->Draw(g);
  return K_OK;
}

void textbox::DrawWord(const char* text, int32_t x, int32_t y) {
  content->MovePen(x, y);
  font* f = content->GetFont();
  if (!use_pictures || !f) {
    content->DrawText(text, TEXT_LEFT | TEXT_TOP, false);
    return;
  }
  // What DrawText does, with the rendered and converted word kept for the next time.
  const int32_t height = f->GetHeight(), width = f->TextWidth(text), baseline = f->GetBaseline();
  if (height <= 0 || width <= 0 || baseline <= 0) return;  // refused; the pen stays
  // The pen moves on before anything can fail, so later text starts in the right place even if
  // this word leaves no pixels.
  content->MovePen(static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + width, INT32_MIN, INT32_MAX)), y);
  if (int64_t{x} + width > INT32_MAX || int64_t{y} + height > INT32_MAX) return;  // off every bitmap
  argb c = 0, bg = 0;
  content->GetColor(&c);
  content->GetBackgroundColor(&bg);
  const argb ink = c & 0x00FFFFFFu, paper = bg & 0x00FFFFFFu;
  // A picture has both colours baked in, so a change of font, height, ink or paper makes the whole
  // set useless. The size limit comes to 65536 / 16 = 4096 pictures.
  if (f != picture_font || height != picture_height || ink != picture_ink || paper != picture_paper ||
      pictures.size() > kWidthCacheLimit / 16) {
    pictures.clear();
    picture_font = f;
    picture_height = height;
    picture_ink = ink;
    picture_paper = paper;
  }
  auto it = pictures.find(text);
  if (it == pictures.end()) {
    auto made = std::make_unique<bitmap>();
    // A picture that cannot be made is not stored, so the next draw of the word tries again.
    if (made->AllocatePixels(width, height) != K_OK || f->RenderText(made.get(), text) != K_OK) return;
    pixelimage* img = made->GetImage();
    for (int32_t row = 0; row < height; row++) {
      argb* p = img->Row(row);
      for (int32_t col = 0; col < width; col++) {
        // The three colour channels become one coverage value with the middle one counted twice:
        // (255, 255, 255) gives 1020 >> 2 = 255, and (0, 128, 0) gives 256 >> 2 = 64. It becomes
        // the top byte over the ink; zero coverage takes the paper colour with a zero top byte.
        const argb v = ((p[col] >> 16 & 0xFF) + 2 * (p[col] >> 8 & 0xFF) + (p[col] & 0xFF)) >> 2;
        p[col] = v ? ink | v << 24 : paper;
      }
    }
    it = pictures.emplace(text, std::move(made)).first;
  }
  // The sums cannot overflow, because the range check above has already returned for such
  // positions.
  const gfxrect box(x, y, x + width, y + height);
  surface_mode_saver mode(content, DRAWMODE_BLEND);
  content->DrawBitmap(it->second.get(), &box, nullptr);
}

// ---- registration -------------------------------------------------------------------------------------

object* textbox_factory() { return new (std::nothrow) textbox(); }

kresult register_textbox_class() { return register_class("textbox", "pane", textbox_factory) ? K_OK : K_FAIL; }
