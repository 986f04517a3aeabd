// Shared set-up of the graphical plug-in's tests: the test program's kernel (started without modules)
// with the plug-in registered once.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_ref.h"
#include "kernel/i_num.h"
#include "kernel/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "tests/support/testsupport.h"

namespace gtest_grafix {

// The kernel and the "grafix" record, made on first use.
inline a_class* setup() {
  static a_class* record = [] {
    (void)ktest::the_kernel();
    return register_grafix_plugin();
  }();
  return record;
}

// A script object of the class on its own reference (released with the holder).
struct made {
  a_ref ref{A_REF_HERE};
  explicit made(const char* class_name) {
    setup();
    EXPECT_EQ(ref.Construct(class_name, class_name, 0, A_REF_HERE), K_OK) << class_name;
  }
  template <class T>
  T* as() {
    return dynamic_cast<T*>(ref.member);
  }
};

// The number an integer object holds (-12345 for an object that is no number).
inline int32_t int_of(object* o) {
  auto* n = dynamic_cast<num*>(o);
  return n ? n->GetInt() : -12345;
}

// A bitmap of the size, cleared.
struct made_bitmap : made {
  made_bitmap(int32_t w, int32_t h) : made("bitmap") {
    EXPECT_EQ(get()->AllocatePixels(w, h), K_OK);
    (void)get()->ResetDirty();
  }
  bitmap* get() { return as<bitmap>(); }
  argb at(int32_t x, int32_t y) { return get()->GetImage()->Row(y)[x]; }
};

// Writes the image as PNG under the suite's output folder; the path, or "" on failure.
inline std::string write_png(pixelimage* img, const std::string& name) {
  const std::string path = qx7test::output_dir("grafix") + "/" + name;
  fdstream out;
  if (out.OpenWrite(path.c_str()) != 0) return "";
  imagio_png png;
  if (png.Save(img, &out, 0) != 0) return "";
  (void)out.CloseFile();
  return path;
}

}  // namespace gtest_grafix
