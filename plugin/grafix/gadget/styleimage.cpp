// styleimage: an image key of a style source read into a gadget's bitmap member.
#include "plugin/grafix/gadget/styleimage.h"

#include "kernel/a_ref.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "plugin/grafix/core/stylevalues.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/ktext/kresult.h"

kresult read_style_image(gadget* g, const char* folder, knamedlist* source, const char* key) {
  if (!g || !source || !key || !*key) return K_BADARG;
  knamedvalue* v = source->Find(key);
  if (!v || !v->GetValue()->HasText()) return K_NOTFOUND;
  a_ref* member = g->FindMember(key);
  if (!member) return K_NOTFOUND;
  kstring path;
  if (!style_image_path(folder, v->GetValue()->GetText(), &path)) return K_BADARG;
  // Loaded aside first: an image that does not load leaves the member as it was.
  a_ref loaded(A_REF_HERE);
  if (load_sprite(path.GetText(), key, &loaded, nullptr) != K_OK || !loaded.member) return K_FAIL;
  return member->Attach(loaded.member, key) == K_OK ? K_OK : K_FAIL;
}
