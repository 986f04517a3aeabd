// gadget: the base class of every control and view. A surface without pixels of its own that lives in
// a tree of gadgets under the gui screen, binds to a peer object whose value it shows, and answers
// layout, drawing, input and style operations. Its children live in the surface's "Children" array;
// removing or detaching a gadget drops its whole subtree.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/klist.h"
#include "kernel/knamedlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/draw/i_surface.h"
#include "sos/vekpix/intpoint.h"
#include "sos/vekpix/intrect.h"

class a_class;
class array;
class bitmap;
class dragtool;
class gui;
class kobjlist;
class kprofile;
class pixelimage;
class sprite;

// The flag word: bits 0 to 17 are registered by name in "gadget_flags"; bit number, name.
#define GADGET_FLAG_BITS(X)          \
  X(0, FBIT_DRAGGABLE)               \
  X(1, FBIT_READONLY)                \
  X(2, FBIT_NOANDPARENTRECT)         \
  X(3, FBIT_DRAGMOVE)                \
  X(4, FBIT_NONEEDWIDTH)             \
  X(5, FBIT_NONEEDHEIGHT)            \
  X(6, FBIT_NEEDHIGHESTCHILD)        \
  X(7, FBIT_NEEDWIDESTCHILD)         \
  X(8, FBIT_NEEDCHILDWIDTHSADDED)    \
  X(9, FBIT_NEEDCHILDHEIGHTSADDED)   \
  X(10, FBIT_AUTOHSCROLL)            \
  X(11, FBIT_AUTOVSCROLL)            \
  X(12, FBIT_NEEDLIKEPARENT)         \
  X(13, FBIT_HIGHLIGHTABLE)          \
  X(14, FBIT_BG_NONE)                \
  X(15, FBIT_BG_RAISED)              \
  X(16, FBIT_BG_SUNKEN)              \
  X(17, FBIT_TIMED)

// Masks of the flag word.
enum : uint32_t {
#define GADGET_FLAG_MASK(bit, name) name = 1u << (bit),
  GADGET_FLAG_BITS(GADGET_FLAG_MASK)
#undef GADGET_FLAG_MASK
  // Bits without a registered name.
  FBIT_DISABLED = 0x40000u,
  FBIT_HIDDEN = 0x80000u,
  FBIT_F1HELP = 0x100000u,
  // The size bits (4 to 9 and 12) and the background bits (14 to 16).
  FBIT_SIZE_MASK = 0x13F0u,
  FBIT_BG_MASK = 0x1C000u,
  // The two layout shapes.
  FBIT_ROW = FBIT_NEEDHIGHESTCHILD | FBIT_NEEDCHILDWIDTHSADDED,
  FBIT_COLUMN = FBIT_NEEDWIDESTCHILD | FBIT_NEEDCHILDHEIGHTSADDED,
};

// Align words: how content sits (the align word) and where the background image goes.
enum : uint32_t {
  GALIGN_LEFT = 0x1,
  GALIGN_RIGHT = 0x2,
  GALIGN_TOP = 0x10,
  GALIGN_BOTTOM = 0x20,
  GALIGN_STRETCH = 0x100,
  GALIGN_TILE = 0x200,
};

class gadget : public surface {
 public:
  using base = surface;
  gadget();
  // Clears FBIT_TIMED, detaches (dropping all children) and releases the references.
  ~gadget() override;

  // object and surface operations.
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  object* Input(object* input) override;
  kresult GetPreferenceSection(kstring* out) override;
  bool ClipsToParent() override;
  // The object's; a container that keeps its children's names (FindChild) hears of the new one.
  kresult SetText(const char* text) override;

  // Slots after surface's, in order.
  // K_FAIL.
  virtual kresult MakeDragImage(gui* g, sprite* drag);
  // 2.
  virtual gadget* GetChildContainer();
  // 3.
  virtual int32_t CollectGadgets(kobjlist* references, klist* list, const char* class_name);
  virtual int32_t FindAllOfClass(klist* list, const char* class_name);
  virtual gadget* FindAncestorOfClass(const char* class_name, bool include_self);
  virtual gui* GetGui();
  virtual gadget* GetPane();
  virtual gadget* GetGuiApp();
  virtual int32_t LacksGuiApp(int32_t a, int32_t b);
  // 4.
  virtual bool IsDraggable();
  virtual bool IsRaised();
  virtual bool IsSunken();
  virtual bool IsReadOnly();
  virtual bool HasBorder();
  virtual bool IsHighlightable();
  virtual bool IsUnderMouse(gui* g);
  virtual bool IsDescendantOf(gadget* other);
  virtual bool IsAncestorOf(gadget* other);
  // 5.
  virtual bool GetLastKeyText(kstring* out);
  virtual bool UpdateTooltip(gui* g, sprite* tip);
  virtual bool RenderTooltip(gui* g, sprite* tip, const char* text);
  virtual kresult StartDragOverGui(dragtool* tool);
  virtual kresult GetDragBounds(gfxrect* out);
  virtual kresult StartDragOverSelf(dragtool* tool);
  // 6.
  virtual gadget* GetChildGadget(const char* name);
  virtual gadget* FindChild(const char* name);
  virtual gadget* CreateChild(gui* g, const char* class_name, const char* name);
  virtual kresult AddChild(gui* g, gadget* child, const char* name);
  virtual gadget* AddMemberChild(gui* g, const char* name);
  virtual gadget* AddRow(gui* g, int32_t index);
  virtual gadget* AddColumn(gui* g, int32_t index);
  virtual gadget* AddChoiceFor(gui* g, object* obj, const char* name);
  virtual gadget* AddStringBoxFor(gui* g, a_class* cls, const char* member);
  virtual gadget* AddStringBox(gui* g, const char* value_class, const char* name, const char* text, bool read_only);
  virtual gadget* AddNumberedStringBox(gui* g, int32_t number, const char* value_class, const char* text,
                                       bool read_only);
  virtual kresult RemoveChild(gadget* child);
  virtual kresult RemoveChildNamed(const char* name);
  virtual gadget* AddEditorFor(gui* g, object* obj, const char* name, const char* display_name);
  virtual gadget* AddButtonFor(gui* g, a_class* cls, const char* member);
  virtual gadget* AddToggleFor(gui* g, a_class* cls, const char* member);
  virtual kresult DeleteChild(gadget* child);
  virtual kresult DeleteChildNamed(const char* name);
  virtual kresult RemoveAllChildren();
  virtual kresult ClearChildren();
  virtual kresult InheritColors(surface* from);
  virtual gadget* AddButton(gui* g, const char* name, const char* label);
  virtual gadget* AddTreeItem(gui* g, const char* class_name, const char* text);
  // K_NOTFOUND.
  virtual kresult SetCaption(const char* text);
  virtual const char* GetCaption();
  virtual void SetHighlightable(bool on);
  virtual sprite* GetSpriteMember(const char* name);
  virtual sprite* GetMousePointer();
  virtual gfxpoint* GetMousePosition(gfxpoint* out, gui* g);
  virtual kresult SetMousePointer(sprite* pointer);
  virtual object* GetPeerObject(const char* type_text);
  virtual kresult SetPeer(object* peer);
  virtual kresult Spare1g();
  virtual object* GetUserData(const char* class_name);
  virtual kresult SetUserData(object* data);
  virtual object* GetUserDataObject();
  // K_EMPTY.
  virtual kresult Resize(int32_t width, int32_t height);
  virtual kresult ResizePoint(const gfxpoint* size);
  virtual gfxrect* GetBounds(gfxrect* out);
  virtual bool TestFlags(uint32_t mask);
  // The flag setters (SetHighlightable and SetDraggable too) only change bits: they cannot fail and answer
  // nothing.
  virtual void SetFlags(uint32_t mask, bool on);
  virtual void SetBackgroundStyle(uint32_t bits);
  virtual void SetBorderStyle(uint32_t bits);
  virtual void SetSizeFlags(uint32_t bits);
  virtual bool IsDisabled();
  virtual bool IsEnabled();
  virtual kresult SetDisabled(bool on);
  virtual kresult SetEnabled(bool on);
  virtual kresult SetEnabledRecursive(bool on);
  virtual kresult OnSelect(gui* g, bool selected);
  [[nodiscard]] virtual kresult SendInputToPeer();
  // 9. Needed sizes: true and the size in out, or false when the gadget asks for nothing.
  virtual bool GetNeededHeight(gui* g, int32_t* out);
  virtual bool GetNeededWidth(gui* g, int32_t* out);
  virtual bool GetTextHeight(gui* g, int32_t* out);
  virtual bool GetTextWidth(gui* g, int32_t* out, const char* text);
  virtual bool GetStringsWidth(gui* g, int32_t* out, object* strings);
  virtual bool GetHighestChildHeight(gui* g, int32_t* out);
  virtual bool GetWidestChildWidth(gui* g, int32_t* out);
  virtual bool GetChildHeightsSum(gui* g, int32_t* out);
  virtual bool GetChildWidthsSum(gui* g, int32_t* out);
  virtual bool GetChildrenRight(gui* g, int32_t* out);
  virtual bool GetChildrenBottom(gui* g, int32_t* out);
  // The least width the gadget can be laid out at in a row that has less room than its children need:
  // a gadget that scrolls its content across (an editable string box) gives up what it needs beyond
  // that. False, the default, for a gadget that needs its whole needed width.
  virtual bool GetLeastWidth(gui* g, int32_t* out);
  // 10.
  virtual gadget* InterceptFromChild(object* value, gadget* child, gadget* previous);
  virtual gadget* RouteToAncestors(object* value);
  virtual bool IsShown();
  virtual bool IsVisible();
  virtual kresult Hide();
  virtual kresult Show();
  virtual void SetDraggable(bool on);
  virtual bitmap* GetForegroundBitmap();
  virtual bitmap* GetBackgroundBitmap();
  // The background picture when it was made (set or asked for), else null: what drawing reads.
  bitmap* BackgroundBitmapIfMade();
  virtual kresult Spare2g(int32_t a);
  // 11.
  virtual kresult OnAttach(gui* g);
  virtual kresult OnDetach(gui* g);
  // K_UNBALANCED.
  virtual kresult Draw(gui* g);
  virtual kresult DrawBackground(gui* g);
  virtual kresult DrawBackgroundInverted(gui* g);
  virtual kresult DrawChildren(gui* g);
  virtual bool IsNotDrawable(gui* g);
  virtual kresult Layout(gui* g);
  virtual kresult Invalidate(gui* g);
  virtual gadget* GetRedrawRoot(gui* g);
  // 13.
  virtual bool IsAlnumChar(int32_t c);
  virtual bool IsNamedKey(int32_t k);
  virtual kresult ForwardKeyToButtons(gui* g, guievent_record* event);
  virtual kresult OnEvent(gui* g, guievent_record* event);
  virtual kresult OnMouse(gui* g, guievent_record* event);
  virtual kresult OnTick(gui* g, guievent_record* event);
  virtual kresult StartTimer(gui* g);
  virtual kresult StopTimer(gui* g);
  virtual kresult CollectAtPoint(gfxpoint point, klist* list, kobjlist* references);
  virtual kresult GetScreenRect(gfxrect* out);
  // 14. Styles: the base answers as a gadget without a style sheet does.
  virtual object* ResolveStyleKey(a_ref* reference, const char* key, gadget** out);
  virtual kresult MakeBackgroundsOpaque();
  virtual kresult MakeBackgroundsTranslucent();
  virtual kresult SetDirtyObject(object* obj);
  virtual bool SignalDirty();
  virtual kresult AppendStyleHelp(kstring* out);
  virtual kresult ApplyStyleSheet(const char* folder, kprofile* sheet, knamedlist* keys);
  virtual kresult SetStyleName(const char* text);
  virtual kresult ApplyStyleTo(gadget* other);
  virtual kresult ApplyStyleToChildren();
  virtual kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys);
  // Not virtual: the stored sheet and keys applied to another gadget: that gadget's result, or K_FAIL for a
  // missing gadget or no stored sheet.
  kresult ApplyStoredStyleTo(gadget* other);

  // Not virtual: tree.
  // Gives a child without a style name one made of this gadget's style name (or class name), "_" and
  // the suffix: K_OK, or K_BADARG for a null child or one that has a style name.
  kresult NameChild(gadget* child, const char* suffix);
  // The direct child gadgets of the container (shown or not) into out, cleared first; the count.
  int32_t ListChildGadgets(klist* out);
  // The same for the direct child gadgets of GetChildContainer() (what the needed sizes count).
  int32_t ListContainerGadgets(klist* out);
  // The parent when it is a gadget, else null.
  gadget* GetParentGadget();

  // Not virtual: the gadget's place among its parent's children, which is the order of layout and
  // drawing (first, one towards the front, one towards the end, last): the Children array's result,
  // or K_FAIL without a parent gadget or when the parent has no Children.
  kresult MoveToFirst();
  kresult MoveUp();
  kresult MoveDown();
  kresult MoveToLast();

  // Not virtual: layout.
  // rect shrunk by the laid margins: K_OK when the rest is valid, K_FAIL when empty.
  kresult ShrinkByMargins(gfxrect* rect);
  // The margins as the layout takes them: each at most an eighth of the window's side (g, else the
  // gadget's own gui; unbounded without one), so that no style sheet lays the gadgets off the window.
  // Fixed sizes are not bounded: content larger than the window is what panes scroll.
  intrect LaidMargins(gui* g = nullptr);
  // A width × height rectangle placed inside the gadget's rectangle by the align word.
  gfxrect* AlignRect(gfxrect* out, int32_t width, int32_t height);

  // Not virtual: drawing.
  // The pixel target and the gadget's rectangle in its coordinates, clipped by each parent that clips.
  bitmap* GetPixelRect(gfxrect* out);
  // True while the screen's pass paints an area this gadget's subtree cannot reach.
  bool OutsidePaintClip();
  // image becomes a view onto the pixel target's pixels over the gadget's area, which is queued as an
  // update rectangle: K_OK, or K_FAIL without a target, an image, or anything of the area left.
  kresult CopyPixels(pixelimage* image);
  // CopyPixels, then cropped further to rect (gadget coordinates): K_OK or K_FAIL.
  kresult CopyPixelsRect(pixelimage* image, const gfxrect* rect);
  argb* GetHighlightColorOut(argb* out);
  argb* GetBackgroundHighlightColorOut(argb* out);

  // Not virtual: members (pointers, drag tools, texts).
  kresult SetPartTexts(a_class* cls, const char* key);
  kresult SetChildTexts(const char* member, const char* child_name);
  kresult UseDragTool(const char* class_name);
  kresult SetActiveDragTool(object* tool);
  dragtool* GetActiveDragTool();

  // Field access.
  uint32_t GetFlagWord() const { return flag_word; }
  uint32_t GetAlign() const { return align; }
  void SetAlign(uint32_t a) { align = a; }
  uint32_t GetBackgroundAlign() const { return bg_align; }
  void SetBackgroundAlign(uint32_t a) { bg_align = a; }
  // The caption set on the gadget itself (GetCaption answers the name when there is none).
  bool HasOwnCaption() const { return caption.HasText(); }
  void ClearCaption() { caption.Clear(); }
  const char* GetHelpText() const {
    const kstring* t = help_text.IfMade();
    return t ? t->GetText() : "";
  }
  kresult SetHelpText(const char* text) { return help_text.Get().SetText(text); }
  const char* GetStyleName() const {
    const kstring* t = style_name.IfMade();
    return t ? t->GetText() : "";
  }
  intrect& Margins() { return margins; }
  intpoint& FixedSize() { return fixed_size; }
  void SetRedrawRoot(gadget* root) { redraw_root = root ? root : this; }
  guievent_record& Shortcut() { return shortcut.Get(); }
  kprofile* GetStyleSheet() const { return style_sheet; }
  void SetStyleSheet(kprofile* sheet) { style_sheet = sheet; }
  knamedlist& StyleKeys() { return style_keys; }
  uint8_t GetPaneFlag() const { return pane_flag; }
  void SetPaneFlag(uint8_t on) { pane_flag = on; }

 protected:
  // Empties a Children array; the gadgets in it are left without a parent.
  void DropChildArray(array* children);
  // The member's reference, found once and kept (the member list keeps it for the object's life).
  a_ref* CachedMember(a_ref** cache, const char* name);

  uint64_t serial;                  // unique per gadget made in this process
  klazy<held_ref> user_data;        // "UserData"
  uint32_t flag_word = 0;
  uint32_t align = 0;
  uint32_t bg_align = GALIGN_STRETCH;
  kstring caption;
  klazy<kstring> help_text;   // made when first set: most gadgets have none
  intrect margins;
  intpoint fixed_size;
  gadget* redraw_root;
  klazy<guievent_record> shortcut;  // made when a shortcut is set: few gadgets have one
  kprofile* style_sheet = nullptr;
  knamedlist style_keys;
  uint8_t pane_flag = 0;
  klazy<kstring> style_name;  // likewise
  klazy<held_ref> dirty_object;     // "dirty"
  klazy<held_ref> active_tool;      // a "dragtool"
  a_ref* background_ref_ = nullptr;   // "BMBackground"

 private:
  // The names of this gadget's children, kept once it holds many (FindChild).
  struct child_names;
  gadget* FindNamedChild(kobjlist& list, const char* name);
  void ChildRenamed(gadget* child);
  std::atomic<child_names*> child_names_{nullptr};
};

// The children whose names searches by name (FindChild) have looked at in this process.
uint64_t gadget_children_compared();

// Opens the help page of a topic for the application gadget (set by the application class): K_OK when
// the page was opened.
using gadget_help_opener = kresult (*)(gadget* app, const char* topic);
void set_gadget_help_opener(gadget_help_opener opener);
// The builders behind the gadget operations that make children of classes above the gadget base: string
// boxes (AddStringBox, AddNumberedStringBox, and AddStringBoxFor for a member with a label), choices
// (AddChoiceFor) and editors (AddEditorFor). The base knows none of those classes: each hands its
// builders in when it registers (register_stringbox_class, register_choice_class,
// register_editobject_class), and an operation whose builder is missing gives null, as it would with its
// class not registered. Filled at start-up and read afterwards without a lock.
struct gadget_child_builders {
  gadget* (*string_box)(gui* g, gadget* parent, const char* value_class, const char* name, const char* text,
                        bool read_only) = nullptr;
  gadget* (*numbered_string_box)(gui* g, gadget* parent, const char* value_class, int32_t number,
                                 const char* text, bool read_only) = nullptr;
  gadget* (*choice_for)(gui* g, gadget* parent, object* obj, const char* name) = nullptr;
  gadget* (*editor_for)(gui* g, gadget* parent, object* obj, const char* name, const char* display_name) = nullptr;
};
gadget_child_builders& gadget_builders();

// The monotonic millisecond clock of the tooltip delay (64 bits: it does not wrap).
int64_t gadget_clock_ms();

// The sum of the positions of the surface and each parent, up to but not including the first "gui".
gfxpoint get_gui_position(surface* s);
// The gadget class's static sprite member of that name becomes the gui's mouse pointer: the gui's
// result, or K_BADARG for missing arguments, a missing member or a non-sprite.
kresult set_pointer_by_name(gui* g, const char* name);
// The class records from "gadget" down to the gadget's own class (base first) appended to out; the
// number appended.
int32_t collect_gadget_classes(gadget* g, klist* out);
// The "gadget" class record (null before registration).
a_class* gadget_class_record();

object* gadget_factory();
// "gadget" from "surface" with its members, "classname_gadget", the six shared pointer sprites,
// "gadget_flags" and the text "hoverf1"; K_OK, or K_FAIL when "gadget" cannot be registered.
kresult register_gadget_class();
