// viewclassinfo, viewclass and viewtrans: the shown class and its Body, the declaration printout and
// the translation editor.
#include "plugin/gadclsview/i_viewclass.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_stringtext.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "plugin/gadclsview/i_classview.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_pane.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/ktext.h"

namespace {

// The plug-in's default font size, and the sizes of the translation editor's rows made from it.
constexpr int32_t kDefaultFontSize = 14;
// The multiplication must come first: 14 * 3 = 42, then 42 / 2 = 21, whereas 3 / 2 alone would
// truncate to 1 and leave the size at 14.
constexpr int32_t kHeadingFontSize = kDefaultFontSize * 3 / 2;  // 21
constexpr int32_t kKeyFontSize = kDefaultFontSize * 12 / 10;    // 16 (1.2 times, truncated)
constexpr int32_t kSpacerFontSize = kDefaultFontSize * 7 / 10;  // 9 (0.7 times, truncated)

// The value classes of the printout's tokens.
constexpr const char* kName = "classname";
constexpr const char* kText = "string";
constexpr const char* kKeyword = "scriptkeyword";
constexpr const char* kSpecial = "scriptspecialchar";
constexpr const char* kComment = "scriptcomment";

constexpr const char* kIndent = "   ";

// Gives an empty string rather than null, so the result can go straight into a text comparison.
const char* class_name_of(object* o) { return o && o->GetClass() ? o->GetClass()->GetName() : ""; }

// A text key names a file in the class's text folder: one plain name, never a way out of it.
bool is_plain_file_name(const char* key) {
  // "." and ".." name folders rather than files, so they are refused before the search for
  // separators. "translation" passes; "a/b" and "c:x" do not.
  if (!key || !*key || std::strcmp(key, ".") == 0 || std::strcmp(key, "..") == 0) return false;
  return std::strpbrk(key, "/\\:") == nullptr;
}

}  // namespace

// ---- viewclassinfo ------------------------------------------------------------------------------------

viewclassinfo::viewclassinfo() = default;

// Without a body the view is its own container, which is the state in which OnAttach makes the
// pane; once body is set, the pane's container is given instead.
gadget* viewclassinfo::GetChildContainer() { return body ? body->GetChildContainer() : this; }

kresult viewclassinfo::OnAttach(gui* g) {
  body = nullptr;
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  gadget* p = CreateChild(g, "pane", "pane");
  if (!p || !p->IsType("pane")) return K_FAIL;
  p->SetSizeFlags(FBIT_COLUMN);
  p->SetFlags(FBIT_READONLY, false);
  body = p;
  return K_OK;
}

kresult viewclassinfo::OnDetach(gui* g) {
  body = nullptr;
  return base::OnDetach(g);
}

// The qualified call goes straight to gadget's Draw, so an override in a class between is not run.
kresult viewclassinfo::Draw(gui* g) { return gadget::Draw(g); }

kresult viewclassinfo::Layout(gui* g) {
  if (!body) return K_FAIL;
  gfxrect a;
  GetRect(&a);
  body->SetSize(a.Width(), a.Height());
  body->MoveTo(0, 0);
  return body->Layout(g);
}

// Sorts the input into three kinds: a class record is shown at once, a classitem or classname is
// resolved to a class and passed to SetObject, and the rest goes to the base.
object* viewclassinfo::Input(object* input) {
  gui* g = GetGui();
  if (!g || !input) return base::Input(input);
  // A class record answers IsType for the class it describes, so it is told apart first.
  if (input->IsClassRecord()) {
    // Must be set before Rebuild, because StartRebuild looks at the bound object only when
    // shown_class is null.
    shown_class = static_cast<a_class*>(input);
    Rebuild(g);
    Invalidate(g);
    return input;
  }
  // The view itself, a toggle, or an input whose text is the view's own class name, such as
  // "viewclass", counts as handled and leaves the shown class alone.
  if (input == this || input->IsType("toggle") || compare_text_nocase(input->GetText(), class_name_of(this)) == 0)
    return input;
  a_class* named = nullptr;
  if (auto* item = dynamic_cast<classitem*>(input)) {
    // The item's own class: its label may be a translated text rather than the class's name.
    object* label = item->GetInfo() ? item->GetInfo()->GetMember("Peer") : nullptr;
    if (label && label->IsType("classname")) named = item->GetClassRecord() ? item->GetClassRecord() : find_class(label->GetText());
  } else if (input->IsType("classname")) {
    named = find_class(input->GetText());
  } else {
    return base::Input(input);
  }
  // A name that finds no class changes nothing, yet the input still counts as handled.
  if (named) SetObject(named);
  return input;
}

// Empties the body even when there turns out to be no class, so no rows of an earlier one remain.
// A shown_class already set is kept; otherwise the bound object is taken if it is a class record,
// the check that makes the static cast valid.
a_class* viewclassinfo::StartRebuild() {
  if (body) body->RemoveAllChildren();
  if (!shown_class) {
    object* bound = GetObject();
    if (bound && bound->IsClassRecord()) shown_class = static_cast<a_class*>(bound);
  }
  return shown_class;
}

kresult viewclassinfo::Rebuild(gui*) { return StartRebuild() ? K_OK : K_EMPTY; }

// Adds one box to the row and advances the caller's counter k, so the box numbers run on from row
// to row. A null row gives null and uses up no number.
gadget* viewclassinfo::AddToken(gui* g, gadget* row, int32_t* k, const char* value_class, const char* text,
                                bool read_only) {
  if (!row || !k) return nullptr;
  // A box is made with some text; its value then becomes the token's exact text (a box keeps no
  // leading blanks of what it is given, and the printout's spacing is made of blanks).
  gadget* box = row->AddNumberedStringBox(g, (*k)++, value_class, text && *text ? text : ".", read_only);
  if (!box) return nullptr;
  if (object* value = box->GetMember("Peer")) value->SetText(text ? text : "");
  return box;
}

// ---- viewclass ----------------------------------------------------------------------------------------

kresult viewclass::Rebuild(gui* g) {
  a_class* c = StartRebuild();
  if (!c || !g) return K_EMPTY;
  klist listed;
  std::vector<a_classmember*> members;
  if (c->ListMembers(&listed, true) == K_OK)
    for (a_classmember* m : kitems<a_classmember>(listed)) members.push_back(m);
  // The sort is stable, so names that differ only in case, such as "Add" and "add", stay in the
  // order in which they were listed.
  std::stable_sort(members.begin(), members.end(),
                   [](a_classmember* a, a_classmember* b) { return compare_text_nocase(a->GetName(), b->GetName()) < 0; });
  std::vector<a_classmember*> statics, properties, operators, methods;
  for (a_classmember* m : members) {
    // The first match wins, so a member lands in one group at most; an operator that also answers
    // IsMethod stays out of the methods.
    if (m->IsStaticProperty()) statics.push_back(m);
    else if (m->IsInstanceProperty()) properties.push_back(m);
    else if (m->IsOperatorMethod()) operators.push_back(m);
    else if (m->IsMethod()) methods.push_back(m);
  }

  int32_t n = 0, k = 0;
  gadget* row = nullptr;
  // The tokens that follow go into the row made last, so each printed line has to begin with
  // new_row. Should AddRow give null, AddToken drops that line's tokens.
  auto new_row = [&] { row = AddRow(g, n++); };
  auto tok = [&](const char* value_class, const char* text) { AddToken(g, row, &k, value_class, text); };
  // Two dimensions print "[][]", none prints nothing.
  auto marks = [&](int dims) {
    for (int i = 0; i < dims; i++) tok(kSpecial, "[]");
  };
  bool first_section = true;
  auto spacer = [&] {
    new_row();
    tok(kText, kIndent);
  };
  auto title = [&](const char* text) {
    // The first section follows the opening brace directly; each later one gets a blank row before
    // it.
    if (!first_section) spacer();
    first_section = false;
    new_row();
    tok(kText, kIndent);
    tok(kComment, text);
  };

  new_row();
  tok(kName, "class");
  tok(kText, " ");
  tok(kName, c->GetName());
  if (a_class* parent = c->GetParent()) {
    tok(kText, " ");
    tok(kKeyword, "extends");
    tok(kText, " ");
    tok(kName, parent->GetName());
  }
  new_row();
  tok(kSpecial, "{");

  if (!statics.empty()) {
    title("// Static Properties (Prefs)");
    for (a_classmember* m : statics) {
      new_row();
      tok(kText, kIndent);
      if (m->is_const) {
        tok(kKeyword, "const");
        tok(kText, " ");
      }
      if (m->is_volatile) {
        tok(kKeyword, "volatile");
        tok(kText, " ");
      }
      // A const property is printed without "static", so the line reads "const int X;" or "static
      // int X;".
      if (!m->is_const) {
        tok(kKeyword, "static");
        tok(kText, " ");
      }
      tok(kName, m->type_text.GetText());
      tok(kText, " ");
      tok(kText, m->GetName());
      marks(m->dims);
      // The value is read from the class's own member of that name; a reference that is missing or
      // not attached prints none.
      a_ref* r = c->FindMember(m->GetName());
      object* value = r && r->IsAttached() ? r->member : nullptr;
      // Tested before "primitive", so a string is quoted even if it answers to both. Values of
      // other types are left out.
      if (value && value->IsType("string")) {
        tok(kText, " ");
        tok(kSpecial, "=");
        tok(kText, " \"");
        tok(kText, value->GetText());
        tok(kText, "\"");
      } else if (value && value->IsType("primitive")) {
        tok(kText, " ");
        tok(kSpecial, "=");
        tok(kText, " ");
        tok(kText, value->GetText());
      }
      tok(kSpecial, ";");
    }
  }
  if (!properties.empty()) {
    title("// \"This\"-Properties");
    for (a_classmember* m : properties) {
      new_row();
      tok(kText, kIndent);
      if (m->is_volatile) {
        tok(kKeyword, "volatile");
        tok(kText, " ");
      }
      tok(kName, m->type_text.GetText());
      tok(kText, " ");
      tok(kText, m->GetName());
      marks(m->dims);
      tok(kSpecial, ";");
    }
  }
  if (!operators.empty()) {
    title("// Operators");
    for (a_classmember* m : operators) {
      new_row();
      tok(kText, kIndent);
      tok(kName, m->type_text.GetText());
      marks(m->dims);
      tok(kText, " ");
      // Assignment is printed as "int = string;", other operators with both operands in
      // parentheses, as in "int (int + int);".
      if (std::strcmp(m->GetName(), "=") == 0) {
        tok(kSpecial, "=");
        tok(kText, " ");
        tok(kName, m->arg_type_text.GetText());
        marks(m->arg_dims);
      } else {
        tok(kSpecial, "(");
        tok(kName, m->type_text.GetText());
        marks(m->dims);
        tok(kText, " ");
        tok(kSpecial, m->GetName());
        tok(kText, " ");
        tok(kName, m->arg_type_text.GetText());
        marks(m->arg_dims);
        tok(kSpecial, ")");
      }
      tok(kSpecial, ";");
    }
  }
  if (!methods.empty()) {
    title("// Methods");
    for (a_classmember* m : methods) {
      new_row();
      tok(kText, kIndent);
      tok(kName, m->type_text.GetText());
      marks(m->dims);
      tok(kText, " ");
      tok(kText, m->GetName());
      tok(kSpecial, "(");
      // An empty argument type still makes a box, with an empty value, so the parentheses close up
      // as "()".
      tok(kName, m->arg_type_text.GetText());
      marks(m->arg_dims);
      tok(kSpecial, ")");
      tok(kSpecial, ";");
    }
  }
  new_row();
  tok(kSpecial, "}");
  tok(kSpecial, ";");

  // Stands behind the closing brace, with a comment mark on each row: "//    - button". The title
  // helper isn't used, because it would indent the heading.
  if (c->SubclassRecords().GetCount() > 0) {
    spacer();
    new_row();
    tok(kComment, "// Derived Classes");
    for (a_class* sub : kitems<a_class>(c->SubclassRecords())) {
      new_row();
      tok(kComment, "// ");
      tok(kComment, kIndent);
      tok(kComment, "- ");
      tok(kName, sub->GetName());
    }
  }
  return K_OK;
}

// ---- viewtrans ----------------------------------------------------------------------------------------

kresult viewtrans::OnDetach(gui* g) {
  // Edits not yet written are kept; at the kernel's end the class system may be gone already.
  if (!kernel_stopping()) SaveChangedTexts();
  return base::OnDetach(g);
}

kresult viewtrans::Rebuild(gui* g) {
  // Edits not yet written are kept before their objects go.
  SaveChangedTexts();
  // The text objects belong to the class shown before; the loop below enters the new ones.
  texts.Clear();
  a_class* c = StartRebuild();
  if (!c || !g) return K_EMPTY;

  kstring code;
  // A language code from the kernel wins and is stored in the view's "language" member. Without
  // one, the member's own value is used, or "en" if it has none.
  if (kernel_info_text(12, &code) == K_OK) code.Trim();
  if (code.HasText()) {
    // A code unknown to the language class becomes one of its choices before the member is set to
    // it.
    if (a_class* languages = find_class("language"); languages && !languages->IsChoice(code.GetText()))
      languages->AddChoice(code.GetText());
    SetMemberString("language", code.GetText());
  } else {
    GetMemberString("language", &code, "en");
  }

  int32_t n = 0, k = 0;
  gadget* row = AddRow(g, n++);
  // Together with the tokens after the loop this reads, for example, "class button (en
  // Translations)"; only these first three boxes get the heading size.
  for (const char* t : {"class", " ", c->GetName()}) {
    gadget* box = AddToken(g, row, &k, std::strcmp(t, " ") == 0 ? kText : kName, t);
    if (box) box->SetFontSize(kHeadingFontSize);
  }
  AddToken(g, row, &k, kText, " (");
  AddToken(g, row, &k, kText, code.GetText());
  AddToken(g, row, &k, kText, " Translations)");
  row = AddRow(g, n++);
  AddToken(g, row, &k, kText, " ");

  knamedlist keys;
  int32_t key_count = 0;
  c->ListTexts(&keys, &key_count);
  for (int32_t i = 0; i < keys.GetCount(); i++) {
    const char* key = keys.At(i)->GetName()->GetText();
    // Entered in texts so that SaveChangedTexts can find the object again after the user has
    // edited it.
    a_ref* ref = new_member_ref(&texts, "stringtext", key, 0, A_REF_HERE);
    auto* st = ref ? dynamic_cast<stringtext*>(ref->member) : nullptr;
    if (!st) continue;
    // The object carries its class name and key itself, because Input has already replaced
    // shown_class by the time Rebuild saves the old edits.
    st->SetSourceTexts(c->GetName(), key);
    st->SetMemberString("Language", code.GetText());
    // A key without a text gets empty strings in the current language, so its rows still appear
    // and a translation can be typed in.
    if (c->LookupText(key, st, code.GetText()) != K_OK) st->Set("", "", code.GetText());
    // The editor edits the texts of the user's language, also where another language's were found.
    st->SetMemberString("Language", code.GetText());
    // Called once loading is done, as it is after each successful save, so that HasChanged answers
    // for the user's edits and not for the filling above.
    st->RefreshCache();
    object* short_text = st->GetMember("String");
    object* long_text = st->GetMember("Text");
    if (!short_text || !long_text) continue;

    row = AddRow(g, n++);
    if (gadget* box = AddToken(g, row, &k, kText, key)) box->SetFontSize(kKeyFontSize);
    row = AddRow(g, n++);
    AddToken(g, row, &k, kText, "short:");
    // The dot is only a filler: the loop below makes the text's own String or Text object the peer
    // of the box, so typing changes the text object directly.
    gadget* edit_short = AddToken(g, row, &k, kText, ".", false);
    AddToken(g, row, &k, kText, "long:");
    gadget* edit_long = AddToken(g, row, &k, kText, ".", false);
    for (auto [box, value] : {std::pair{edit_short, short_text}, std::pair{edit_long, long_text}}) {
      if (!box) continue;
      box->SetPeer(value);
      box->SetRedrawRoot(row);
    }
    row = AddRow(g, n++);
    if (row) row->SetFontSize(kSpacerFontSize);
    if (gadget* box = AddToken(g, row, &k, kText, " ")) box->SetFontSize(kSpacerFontSize);
  }
  return K_OK;
}

// Writes each changed text back to the class it came from and returns how many were written. Texts
// without a language, a source class or a plain file name as key are passed over.
int32_t viewtrans::SaveChangedTexts() {
  int32_t written = 0;
  for (a_ref* ref : kitems<a_ref>(texts)) {
    auto* st = ref->IsAttached() ? dynamic_cast<stringtext*>(ref->member) : nullptr;
    if (!st || !st->HasChanged()) continue;
    kstring language;
    st->GetMemberString("Language", &language, "");
    const char* key = st->GetSourceText();
    if (!language.HasText() || !*st->GetSourceString() || !is_plain_file_name(key)) continue;
    a_class* c = find_class(st->GetSourceString());
    // When saving fails, RefreshCache is not reached, so the text still counts as changed and the
    // next call tries again.
    if (!c || c->SaveTexts(key, st) != K_OK) continue;
    st->RefreshCache();
    written++;
  }
  return written;
}

kresult viewtrans::OnEvent(gui* g, guievent_record* event) {
  // Runs ahead of the event's own handling, so an edit made by one event is written when the next
  // one arrives. Unchanged texts cost only the HasChanged test.
  SaveChangedTexts();
  return base::OnEvent(g, event);
}

// ---- registration -------------------------------------------------------------------------------------

object* viewclass_factory() { return new (std::nothrow) viewclass(); }
object* viewtrans_factory() { return new (std::nothrow) viewtrans(); }

kresult register_viewclassinfo_class() {
  // Has no factory, as it serves only as the parent of viewclass and viewtrans; it has to be
  // registered before they name it.
  a_class* c = register_class("viewclassinfo", "viewobject", nullptr);
  if (!c) return K_FAIL;
  c->is_abstract = true;
  return K_OK;
}

kresult register_viewclass_class() {
  a_class* c = register_class("viewclass", "viewclassinfo", viewclass_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "display vek class info");
  return K_OK;
}

kresult register_viewtrans_class() {
  a_class* c = register_class("viewtrans", "viewclassinfo", viewtrans_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "display class translation strings");
  // This is the member that viewtrans::Rebuild sets from the kernel's language code, or reads when
  // there is none.
  c->AddProperty("language", "language", 0, nullptr, false, false, false);
  return K_OK;
}
