// The handler for XPM, XBM, GIF and PNM files, decoded by FLTK's image classes (no display needed).
#include "sos/vekpix/backends/imagio_fltk.h"

#include <FL/Fl_Bitmap.H>
#include <FL/Fl_GIF_Image.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_XBM_Image.H>
#include <FL/Fl_XPM_Image.H>
#include <fcntl.h>
#include <gif_lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "sos/ktext/ktext.h"
#include "sos/vekpix/argb.h"
#include "sos/vekpix/colours.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/imagio/gifframes.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {
const char* kRead[] = {".xpm", ".xbm", ".pnm", ".pbm", ".pgm", ".ppm", ".gif", nullptr};
const char* kMime[] = {"image/fltk", "image/png", "image/jpeg", "image/x-xpixmap", "image/x-xbitmap", "image/gif",
                       "image/x-portable-pixmap", "image/x-portable-graymap", "image/x-portable-anymap",
                       "image/x-portable-bitmap", nullptr};

enum class fltk_kind { none, xpm, xbm, gif, pnm };

fltk_kind kind_of(const char* name) {
  if (ends_with(name, ".xpm", true) == 0) return fltk_kind::xpm;
  if (ends_with(name, ".xbm", true) == 0) return fltk_kind::xbm;
  if (ends_with(name, ".gif", true) == 0) return fltk_kind::gif;
  for (const char* e : {".pnm", ".pbm", ".pgm", ".ppm"})
    if (ends_with(name, e, true) == 0) return fltk_kind::pnm;
  return fltk_kind::none;
}

inline void put(argb* p, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  uint32_t v = a << 24 | r << 16 | g << 8 | b;
  std::memcpy(p, &v, 4);
}

// ---- Size checks on the file's own header, before FLTK allocates for it. ----

// Next decimal number in a PNM header, skipping white space and comments.
bool pnm_number(const uint8_t* d, uint64_t len, uint64_t* pos, uint64_t* value) {
  uint64_t p = *pos;
  for (;;) {
    while (p < len && std::isspace(d[p])) ++p;
    if (p < len && d[p] == '#') {
      while (p < len && d[p] != '\n') ++p;
      continue;
    }
    break;
  }
  if (p >= len || !std::isdigit(d[p])) return false;
  uint64_t v = 0;
  while (p < len && std::isdigit(d[p])) {
    v = v * 10 + (d[p] - '0');
    if (v > 0xFFFFFFFFull) return false;
    ++p;
  }
  *pos = p;
  *value = v;
  return true;
}

// PNM files are decoded here rather than by FLTK, whose header reading differs from any check made
// beforehand (it skips stray characters, reads past zero sizes and splits long lines). The samples
// become grey or RGB bytes as FLTK gives them, scaled to 0-255 by the largest value; a bitmap's set
// bit is black. Data that ends early, a sample above the largest value or a bad header fail.
kresult pnm_decode(pixelimage* img, const uint8_t* d, uint64_t len) {
  if (len < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '6') return VX_FAIL;
  const int kind = d[1] - '0';
  uint64_t pos = 2, w = 0, h = 0, maxval = 1;
  if (!pnm_number(d, len, &pos, &w) || !pnm_number(d, len, &pos, &h) || check_file_image_size(w, h) != VX_OK)
    return VX_FAIL;
  if (kind != 1 && kind != 4 && !pnm_number(d, len, &pos, &maxval)) return VX_FAIL;
  if (maxval < 1 || maxval > 65535) return VX_FAIL;
  const int depth = kind == 3 || kind == 6 ? 3 : 1;
  const uint64_t samples = w * h * uint64_t(depth);
  if (kind >= 4) {
    // One white-space byte, then the binary samples, which must all be there.
    if (pos >= len || !std::isspace(d[pos])) return VX_FAIL;
    ++pos;
    const uint64_t need = kind == 4 ? (w + 7) / 8 * h : samples * (maxval > 255 ? 2 : 1);
    if (len - pos < need) return VX_FAIL;
  } else if (len - pos < (kind == 1 ? samples : 2 * samples - 1)) {
    return VX_FAIL;  // plain samples take a digit and a separator each (bits a digit each)
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(samples);
  } catch (const std::bad_alloc&) {
    return VX_FAIL;
  }
  auto scale = [&](uint64_t v) { return static_cast<uint8_t>(v * 255 / maxval); };
  for (uint64_t i = 0; i < samples; ++i) {
    uint64_t v = 0;
    if (kind == 1) {
      while (pos < len && (std::isspace(d[pos]) || d[pos] == '#')) {
        if (d[pos] == '#')
          while (pos < len && d[pos] != '\n') ++pos;
        else
          ++pos;
      }
      if (pos >= len || (d[pos] != '0' && d[pos] != '1')) return VX_FAIL;
      bytes[i] = d[pos++] == '1' ? 0 : 255;
      continue;
    }
    if (kind == 4) {
      const uint64_t x = i % w, y = i / w;
      const uint8_t byte = d[pos + y * ((w + 7) / 8) + x / 8];
      bytes[i] = (byte >> (7 - x % 8)) & 1 ? 0 : 255;
      continue;
    }
    if (kind <= 3) {
      if (!pnm_number(d, len, &pos, &v)) return VX_FAIL;
    } else if (maxval > 255) {
      v = uint64_t(d[pos + 2 * i]) << 8 | d[pos + 2 * i + 1];
    } else {
      v = d[pos + i];
    }
    if (v > maxval) return VX_FAIL;
    bytes[i] = scale(v);
  }
  Fl_RGB_Image image(bytes.data(), int(w), int(h), depth);
  return fltk_image_to_pixelimage(img, &image);
}

// FLTK 1.3's GIF decoder trusts the LZW codes, and its chains of codes run through stack arrays with
// no bound: so the first image is decoded once by giflib, which checks every code, and its codes are
// then walked as FLTK reads them, before FLTK sees the file. The two differ: FLTK counts the colours
// by the colour table (a code below the clear code but past that count is a chain to FLTK, through
// entries it never set: stack garbage), and once its table is full it keeps rewriting the last entry
// (which can then point at itself). Either sent it reading or writing far past its stack.

// FLTK's count of colours for the first image: its colour table's size (the local one, else the
// global one), or the LZW code's when there is none or when the table's bits reach the code size.
// The global table's bits are counted both with and without the one FLTK may add: the smaller count
// is taken, which only makes more codes chains to check.
int fltk_gif_colours(const uint8_t* d, const GifFileType* gif, int code_bits) {
  const ColorMapObject* local = gif->Image.ColorMap;
  const int table = local ? local->ColorCount : (d[10] & 0x80) ? 2 << (d[10] & 7) : 0;
  int fewest = 256;
  for (const int bits : {local ? local->BitsPerPixel : d[10] & 7, local ? local->BitsPerPixel : (d[10] & 7) + 1}) {
    const int colours = bits >= code_bits + 1 || table == 0 ? 1 << code_bits : table;
    fewest = std::min(fewest, colours);
  }
  return fewest;
}

// FLTK's LZW decoding of the first image, code by code as it reads the bytes from at (the code size;
// a byte past the end reads as 0xFF, as its getc gives), with its table checked: false when it would
// follow a chain through an entry it never set or round a loop.
bool fltk_lzw_stays_in_its_table(const uint8_t* d, uint64_t len, uint64_t at, int colours) {
  auto next = [&]() -> int { return at < len ? d[at++] : 0xFF; };
  const int first_size = next() + 1;
  if (first_size > 9) return false;
  const int clear = 1 << (first_size - 1), end = clear + 1, first_free = clear + 2;
  int size = first_size, mask = (1 << size) - 1, free_code = first_free, old_code = clear;
  std::vector<int16_t> prefix(4096, -1);  // -1: never set
  int left = next() - 1;                  // bytes left in the sub-block
  int byte = next();
  int bit = 0;
  for (;;) {
    int code = byte;
    for (const int shift : {8, 16}) {
      if (bit + size <= shift - 1) break;
      if (left <= 0 && (left = next()) <= 0) return true;
      byte = next();
      --left;
      code |= byte << shift;
    }
    code = (code >> bit) & mask;
    bit = (bit + size) % 8;
    if (code == clear) {
      size = first_size;
      mask = (1 << size) - 1;
      free_code = first_free;
      old_code = clear;
      continue;
    }
    if (code == end || code > free_code) return true;  // FLTK stops there
    int i = code == free_code ? old_code : code, length = 0;
    while (i >= colours) {
      if (i >= 4096 || prefix[static_cast<size_t>(i)] < 0 || ++length > 4096) return false;
      i = prefix[static_cast<size_t>(i)];
    }
    if (old_code != clear) {
      prefix[static_cast<size_t>(free_code)] = static_cast<int16_t>(old_code);
      if (free_code + 1 <= mask) {
        ++free_code;
      } else if (size < 12) {
        mask = (1 << ++size) - 1;
        ++free_code;
      }
    }
    old_code = code;
  }
}

struct gif_memory {
  const uint8_t* data;
  uint64_t len;
  uint64_t pos;
};

int gif_read(GifFileType* gif, GifByteType* buf, int n) {
  auto* m = static_cast<gif_memory*>(gif->UserData);
  if (n <= 0 || m->pos >= m->len) return 0;
  uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), m->len - m->pos);
  std::memcpy(buf, m->data + m->pos, take);
  m->pos += take;
  return static_cast<int>(take);
}

bool gif_decodes(const uint8_t* d, uint64_t len) {
  gif_memory m{d, len, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&m, gif_read, &err);
  if (gif == nullptr) return false;
  bool ok = false;
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) break;
      if (ext != nullptr) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) break;
    if (DGifGetImageDesc(gif) != GIF_OK) break;
    const int w = gif->Image.Width, h = gif->Image.Height;
    if (check_file_image_size(w, h) != VX_OK) break;
    // giflib has read the image's LZW code size last, through gif_read.
    const uint64_t code_at = m.pos - 1;
    if (m.pos < 1 || m.pos > len || d[code_at] > 8) break;
    line.resize(static_cast<size_t>(w));
    ok = true;
    for (int y = 0; y < h && ok; ++y) ok = DGifGetLine(gif, line.data(), w) == GIF_OK;
    ok = ok && fltk_lzw_stays_in_its_table(d, len, code_at, fltk_gif_colours(d, gif, d[code_at]));
    break;
  }
  DGifCloseFile(gif, &err);
  return ok;
}

// "w h colours chars" of the first quoted line.
bool xpm_header_ok(const uint8_t* d, uint64_t len) {
  if (d == nullptr || len == 0) return false;  // an empty file (memchr takes no null block)
  const uint8_t* q = static_cast<const uint8_t*>(std::memchr(d, '"', len));
  if (q == nullptr) return false;
  std::string line(reinterpret_cast<const char*>(q + 1), std::min<uint64_t>(len - (q + 1 - d), 200));
  long long w = 0, h = 0, n = 0, cpp = 0;
  if (std::sscanf(line.c_str(), "%lld %lld %lld %lld", &w, &h, &n, &cpp) != 4) return false;
  return check_file_image_size(w, h) == VX_OK && n >= 1 && n <= 1 << 20 && cpp >= 1 && cpp <= 8;
}

// The size FLTK's reader will take: it reads the lines before the bits one by one, sets the width or
// height from each "#define" line naming one (the last such line wins) and then allocates by them. So
// that it cannot see another size than this check, the part before the bits must be plain text of short
// lines, and every line that speaks of a width or a height one clean "#define name number" that names
// exactly one of them, once.
// FLTK's own reading of an XBM's size: the first two pieces it reads (fgets into 1024 bytes: up to a
// newline or 1023 bytes) that "#define %s %d" matches are the width and the height, whatever their
// names. -1 for one it does not find.
void xbm_size_as_fltk_reads_it(const uint8_t* d, uint64_t len, long long* w, long long* h) {
  long long found[2] = {-1, -1};
  int n = 0;
  for (uint64_t at = 0; at < len && n < 2;) {
    uint64_t size = std::min<uint64_t>(1023, len - at);
    if (const void* nl = std::memchr(d + at, '\n', size)) size = static_cast<uint64_t>(static_cast<const uint8_t*>(nl) - (d + at)) + 1;
    const std::string piece(reinterpret_cast<const char*>(d + at), size);
    at += size;
    char name[1024];
    long long value = 0;
    if (std::sscanf(piece.c_str(), "#define %1023s %lld", name, &value) == 2) found[n++] = value;
  }
  *w = found[0];
  *h = found[1];
}

bool xbm_header_ok(const uint8_t* d, uint64_t len) {
  if (d == nullptr || len == 0) return false;
  const uint8_t* brace = static_cast<const uint8_t*>(std::memchr(d, '{', len));
  const uint64_t head = brace ? static_cast<uint64_t>(brace - d) : len;
  if (head > 65536 || std::memchr(d, 0, head) != nullptr) return false;
  long long w = -1, h = -1;
  for (uint64_t at = 0; at < head;) {
    const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(d + at, '\n', head - at));
    const uint64_t end = nl ? static_cast<uint64_t>(nl - d) : head;
    if (end - at > 512) return false;
    const std::string line(reinterpret_cast<const char*>(d + at), end - at);
    at = end + 1;
    const bool width = line.find("width") != std::string::npos, height = line.find("height") != std::string::npos;
    if (!width && !height) continue;
    if (width && height) return false;
    char name[513];
    long long value = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "#define %512s %lld %n", name, &value, &used) != 2 ||
        line.find_first_not_of(" \t\r", static_cast<size_t>(used)) != std::string::npos)
      return false;
    long long& field = width ? w : h;
    if (field != -1) return false;
    field = value;
  }
  // FLTK must read the same size: a #define of another name before them would be its width or
  // height (a number past an int's range came out as -1, and its bitmap as a request for 2^64 bytes).
  long long fltk_w = 0, fltk_h = 0;
  xbm_size_as_fltk_reads_it(d, len, &fltk_w, &fltk_h);
  return check_file_image_size(w, h) == VX_OK && fltk_w == w && fltk_h == h;
}

bool header_ok(fltk_kind kind, const uint8_t* d, uint64_t len) {
  switch (kind) {
    case fltk_kind::gif: return gif_frames_fit(d, len) && gif_decodes(d, len);
    case fltk_kind::xpm: return xpm_header_ok(d, len);
    case fltk_kind::xbm: return xbm_header_ok(d, len);
    default: return false;
  }
}

bool read_whole_file(const char* path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Constructs the FLTK image for the file and converts it. FLTK reports failures through exceptions
// only when out of memory; those become failures here.
[[nodiscard]] kresult load_with_fltk(pixelimage* img, const char* path, fltk_kind kind) {
  try {
    std::unique_ptr<Fl_Image> image;
    switch (kind) {
      case fltk_kind::xpm: image = std::make_unique<Fl_XPM_Image>(path); break;
      case fltk_kind::xbm: {
        auto xbm = std::make_unique<Fl_XBM_Image>(path);
        // FLTK 1.3 allocates the bits with new[] but does not mark them as its own: without this the
        // destructor leaks them.
        if (xbm->array != nullptr) xbm->alloc_array = 1;
        image = std::move(xbm);
        break;
      }
      case fltk_kind::gif: image = std::make_unique<Fl_GIF_Image>(path); break;
      default: return VX_FAIL;
    }
    return fltk_image_to_pixelimage(img, image.get());
  } catch (const std::bad_alloc&) {
    return VX_FAIL;
  }
}

// ---- XPM colour lines ----

bool is_xpm_key(const std::string& t) { return t == "c" || t == "m" || t == "s" || t == "g" || t == "g4"; }

// The colour of one XPM colour line after its pixel characters: the value of the "c" key (else of the
// first key). "#" values are hex; "None" and "background" are transparent; other texts are colour names.
uint32_t xpm_colour(const char* spec) {
  std::vector<std::string> words;
  for (const char* p = spec; *p;) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* s = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p > s) words.emplace_back(s, p);
  }
  std::string value, first;
  bool have_first = false;
  for (size_t i = 0; i < words.size();) {
    if (!is_xpm_key(words[i])) {
      ++i;
      continue;
    }
    std::string key = words[i++], v;
    while (i < words.size() && !is_xpm_key(words[i])) v += words[i++];
    if (key == "c") {
      value = v;
      break;
    }
    if (!have_first) {
      first = v;
      have_first = true;
    }
  }
  if (value.empty()) value = first;
  if (value.empty()) return 0;
  if (value[0] == '#') {
    const char* hex = value.c_str() + 1;
    const size_t n = value.size() - 1;
    if (n > 11) return make_argb(hex_pair_value(hex[0], hex[1]), hex_pair_value(hex[4], hex[5]),
                                 hex_pair_value(hex[8], hex[9]), 255);
    if (n >= 6) return make_argb(hex_pair_value(hex[0], hex[1]), hex_pair_value(hex[2], hex[3]),
                                 hex_pair_value(hex[4], hex[5]), 255);
    return 0;
  }
  if (compare_text_case(value.c_str(), "none", true) == 0 || compare_text_case(value.c_str(), "background", true) == 0)
    return 0;
  return colour_by_name(value.c_str(), 255);
}

kresult pixmap_to_image(pixelimage* img, const char* const* data, int count, int w, int h) {
  int iw = 0, ih = 0, n = 0, cpp = 0;
  if (std::sscanf(data[0], "%d %d %d %d", &iw, &ih, &n, &cpp) <= 2) return VX_FAIL;
  const bool binary = n < 0;
  if (n < 0) n = -n;
  if (n < 2 || cpp < 1 || cpp > 8) return VX_FAIL;
  if (check_file_image_size(w, h) != VX_OK) return VX_FAIL;
  const int colour_lines = binary ? 1 : n;
  if (count < 1 + colour_lines + h) return VX_FAIL;
  std::vector<uint32_t> palette(static_cast<size_t>(n), 0);
  std::vector<int> table(256, 0);  // one-character keys
  std::unordered_map<std::string, int> keys;  // longer keys
  if (binary) {
    if (cpp != 1) return VX_FAIL;
    const uint8_t* map = reinterpret_cast<const uint8_t*>(data[1]);
    for (int i = 0; i < n; ++i) {
      const uint8_t* e = map + 4 * i;
      table[e[0]] = i;
      palette[static_cast<size_t>(i)] = make_argb(e[1], e[2], e[3], e[0] == ' ' ? 0 : 255);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const char* line = data[1 + i];
      if (std::strlen(line) < static_cast<size_t>(cpp)) return VX_FAIL;
      if (cpp == 1)
        table[static_cast<uint8_t>(line[0])] = i;
      else
        keys[std::string(line, static_cast<size_t>(cpp))] = i;
      palette[static_cast<size_t>(i)] = xpm_colour(line + cpp);
    }
  }
  if (allocate_image_from_file(img, w, h) != 0) return VX_FAIL;
  const int first_row = count - h;
  for (int y = 0; y < h; ++y) {
    const char* line = data[first_row + y];
    if (!binary && std::strlen(line) < static_cast<size_t>(w) * static_cast<size_t>(cpp)) return VX_FAIL;
    argb* dst = img->pixels + static_cast<int64_t>(y) * img->stride;
    for (int x = 0; x < w; ++x) {
      int index;
      if (cpp == 1) {
        index = table[static_cast<uint8_t>(line[x])];
      } else {
        auto it = keys.find(std::string(line + static_cast<size_t>(x) * cpp, static_cast<size_t>(cpp)));
        index = it == keys.end() ? 0 : it->second;
      }
      uint32_t v = palette[static_cast<size_t>(index)];
      std::memcpy(dst + x, &v, 4);
    }
  }
  return VX_OK;
}
}  // namespace

int compare_text_case(const char* a, const char* b, bool nocase) {
  if (nocase) return compare_text_nocase(a, b);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  while (*p && *p == *q) ++p, ++q;
  return static_cast<int>(*p) - static_cast<int>(*q);
}

int ends_with(const char* path, const char* suffix, bool nocase) {
  size_t n = std::strlen(path), m = std::strlen(suffix);
  if (n < m) return 1;
  return compare_text_case(path + n - m, suffix, nocase);
}

int hex_pair_value(char hi, char lo) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  return nibble(hi) * 16 + nibble(lo);
}

kresult fltk_image_to_pixelimage(pixelimage* img, Fl_Image* image) {
  if (img == nullptr || image == nullptr) return VX_FAIL;
  const int w = image->w(), h = image->h(), d = image->d(), count = image->count();
  const char* const* data = image->data();
  if (data == nullptr || count < 1 || w < 1 || h < 1) return VX_FAIL;
  if (d == 0 && count == 1) {
    // Bitmap: rows padded to whole bytes, least significant bit first; a set bit is black.
    if (allocate_image_from_file(img, w, h) != 0) return VX_FAIL;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(data[0]);
    const size_t row = (static_cast<size_t>(w) + 7) / 8;
    for (int y = 0; y < h; ++y) {
      argb* dst = img->pixels + static_cast<int64_t>(y) * img->stride;
      for (int x = 0; x < w; ++x) {
        bool set = (bits[row * static_cast<size_t>(y) + static_cast<size_t>(x >> 3)] >> (x & 7)) & 1;
        uint32_t c = set ? 0 : 255;
        put(dst + x, 255, c, c, c);
      }
    }
    return VX_OK;
  }
  if ((d == 1 || d == 3) && count == 1) {
    if (allocate_image_from_file(img, w, h) != 0) return VX_FAIL;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(data[0]);
    const size_t ld = image->ld() ? static_cast<size_t>(image->ld()) : static_cast<size_t>(w) * static_cast<size_t>(d);
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = src + ld * static_cast<size_t>(y);
      argb* dst = img->pixels + static_cast<int64_t>(y) * img->stride;
      for (int x = 0; x < w; ++x) {
        if (d == 1) {
          put(dst + x, p[x], p[x], p[x], p[x]);  // grey: alpha is the grey value too
        } else {
          put(dst + x, 255, p[3 * x], p[3 * x + 1], p[3 * x + 2]);
        }
      }
    }
    return VX_OK;
  }
  // Pixmaps: FLTK 1.3 marks them with depth -1 (older versions with 1).
  if (count > h && count > 2 && (d == 1 || d == -1)) return pixmap_to_image(img, data, count, w, h);
  return VX_FAIL;
}

const char* imagio_fltk::GetClassName() const { return "fltk"; }
const char** imagio_fltk::ReadExtensions() { return kRead; }
const char** imagio_fltk::ReadMimeTypes() { return kMime; }
imagio* imagio_fltk::CreateInstance() { return new imagio_fltk(); }

kresult imagio_fltk::Load(pixelimage* img, basestream* in) {
  if (img == nullptr || in == nullptr || !img->name.HasText()) return VX_BADARG;
  const char* path = img->name.GetText();
  const fltk_kind kind = kind_of(path);
  if (kind == fltk_kind::none) return VX_FAIL;
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, &bytes)) return VX_FAIL;
  if (kind == fltk_kind::pnm) return pnm_decode(img, bytes.data(), bytes.size());
  if (!header_ok(kind, bytes.data(), bytes.size())) return VX_FAIL;
  return load_with_fltk(img, path, kind);
}

kresult fltk_decode_memory(pixelimage* img, const uint8_t* data, uint64_t len, const char* name) {
  if (img == nullptr || data == nullptr || name == nullptr) return VX_BADARG;
  const fltk_kind kind = kind_of(name);
  if (kind == fltk_kind::pnm) return pnm_decode(img, data, len);
  if (kind == fltk_kind::none || !header_ok(kind, data, len)) return VX_FAIL;
  // FLTK reads only files: hand it an anonymous in-memory file.
  int fd = memfd_create("qx7-image", MFD_CLOEXEC);
  if (fd < 0) return VX_FAIL;
  uint64_t done = 0;
  while (done < len) {
    ssize_t n = ::write(fd, data + done, len - done);
    if (n <= 0) {
      ::close(fd);
      return VX_FAIL;
    }
    done += static_cast<uint64_t>(n);
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const kresult result = load_with_fltk(img, path, kind);
  ::close(fd);
  return result;
}
