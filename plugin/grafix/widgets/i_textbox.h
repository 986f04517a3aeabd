// textbox: the multi-line text editor of the widget set. Like the string box it edits the value of its
// Peer through an embedded text_edit_state, which runs in multi-line mode here (Return and a typed line
// feed insert a newline). The text is cut into words (each blank and each newline a word of its own)
// and wrapped to the box's width; the pane's sliders scroll it. No caret is drawn.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/text_edit_state.h"
#include "plugin/grafix/widgets/i_pane.h"

class font;

class textbox : public pane {
 public:
  using base = pane;
  using gadget::GetText;
  // The pane's, aligned left and top.
  textbox();
  ~textbox() override = default;

  // The gadget's peer lookup; the edit state is attached again when it yields an object.
  object* GetPeerObject(const char* type_text) override;
  // The gadget's SetPeer (1 when it fails), then the edit state attached again: 0.
  int32_t SetPeer(object* peer) override;
  // Four font heights high and twenty wide; false without a font.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The pane's attach (its result ignored), then the edit state attached to the box: its result.
  int32_t OnAttach(gui* g) override;
  // The background, the words wrapped at the extent's width, then the sliders: 0, 9 unbuilt, 1 without
  // a peer or a font.
  int32_t Draw(gui* g) override;
  // Measures the wrapped text at the box's width less 15 and places it with the sliders: 0, 9 unbuilt,
  // 1 without a peer or a font or when the placement fails.
  int32_t Layout(gui* g) override;
  // The edit state's event handling only (the pane's wheel and keys are not used): 0 taken, 1 not.
  int32_t OnEvent(gui* g, guievent_record* event) override;

  // New slots.
  // The peer's value as the string box shows it: 0, or 9 without a peer.
  virtual int32_t GetText(kstring* out);
  // The edit text and the peer become the text without leading white space: the peer's result, or 1
  // for a colour peer or none. (Named apart from the object's own text, which is the gadget's name.)
  virtual int32_t SetBoxText(const char* text);

  text_edit_state& Edit() { return edit; }
  // How many words were measured with the font since construction (a word met again is not).
  int64_t GetMeasureCount() const { return measure_count; }
  // Whether drawn words are kept as pictures (on by default): a word drawn again is copied from its
  // picture instead of being rendered by the font, with the same pixels as the content's DrawText.
  void SetWordPictures(bool on) {
    use_pictures = on;
    pictures.clear();
  }

 protected:
  // One word of the text as last split: a run of other characters, a blank or a newline.
  enum word_kind : uint8_t { WORD_TEXT, WORD_BLANK, WORD_NEWLINE };
  struct word {
    uint32_t start;   // into the half it came from
    uint32_t length;
    int32_t width;    // in the box's font
    word_kind kind;
    bool after;       // from the text after the cursor
  };

  // The primitive object in Peer, or null.
  object* PeerValue();
  // The words of the edit state's two halves (after Refresh), before-cursor words first, with their
  // widths in the font. Split again only when a half or the font changed since the last call.
  void SplitWords(font* f);
  const char* WordText(const word& w) const;
  // The text drawn on the content with its pen at (x, y), as surface::DrawText with the flags left and
  // top does it, from the word's picture when pictures are on.
  void DrawWord(const char* text, int32_t x, int32_t y);

  text_edit_state edit;
  // The two halves the words were cut from, the font they were measured with, and the words.
  std::string split_before;
  std::string split_after;
  font* split_font = nullptr;
  int32_t split_height = -1;
  bool split_valid = false;
  std::vector<word> words;
  // Widths of the words met so far in the split font (cleared when the font changes or it grows large).
  std::unordered_map<std::string, int32_t> widths;
  std::string scratch;
  int64_t measure_count = 0;
  // The pictures of drawn words: coverage converted to the content's ink and paper, as DrawText makes
  // them; valid for the font, its height and the two colours they were made with.
  bool use_pictures = true;
  std::unordered_map<std::string, std::unique_ptr<bitmap>> pictures;
  font* picture_font = nullptr;
  int32_t picture_height = 0;
  argb picture_ink = 0, picture_paper = 0;
};

object* textbox_factory();
// "textbox" from "pane", no members: 0, or 1 when it cannot be registered.
int32_t register_textbox_class();
