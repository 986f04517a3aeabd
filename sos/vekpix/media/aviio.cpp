// aviio: the media module that writes AVI files: one video stream through the frame codec of its FourCC,
// optional 16-bit PCM audio interleaved one chunk per frame, an "idx1" index and an INFO list.
#include "sos/vekpix/media/aviio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sos/ktext/ktext.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/media/framecodec.h"
#include "sos/ktext/kresult.h"

namespace {

// Writes an AVI file in one forward pass and then patches its headers. Create writes the header
// lists, opens "movi" and sets state to 3; each video frame then becomes a chunk, followed by the
// sound gathered in sample_bytes since the frame before. Close adds the index, rewrites the
// headers with the final counts and commits the file. A failed write or a reached size limit stays
// in write_error and stops further frames, while WouldPassLimit keeps room for the waiting sound
// and the index. In state 2 the dumps come from the file being read.
const char* kExtensions[] = {".avi", ".qxv", nullptr};
const char* kMimeTypes[] = {"video/ms-avi", nullptr};
const char* kCodecs[] = {"iyuv", "mjpg", "mvjp", "mpng", nullptr};

// Both arguments are evaluated before the call, so a step passed as rc still runs after an earlier
// failure; just its result is dropped.
kresult keep_first(kresult first, kresult rc) { return first != 0 ? first : rc; }

uint64_t gcd(uint64_t a, uint64_t b) {
  while (b != 0) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace

// Expresses fps as rate / scale, trying whole rates first, then the 1000/1001 family, then
// thousandths. 25 gives 25/1; 29.97 lies within 0.002 of 30000/1001 and gives that pair.
void avi_rate_and_scale(double fps, uint32_t* rate, uint32_t* scale) {
  const double whole = std::floor(fps + 0.5);
  const double ntsc = std::floor(fps * 1.001 + 0.5);
  if (std::fabs(fps - whole) < 1e-6) {
    *rate = static_cast<uint32_t>(whole);
    *scale = 1;
  } else if (std::fabs(fps - ntsc * 1000.0 / 1001.0) < 0.002) {
    *rate = static_cast<uint32_t>(ntsc) * 1000;
    *scale = 1001;
  } else {
    // Other rates are rounded to thousandths and reduced: 12.5 gives 12500/1000, whose divisor 500
    // leaves 25/2.
    const uint64_t r = static_cast<uint64_t>(std::floor(fps * 1000.0 + 0.5));
    const uint64_t g = gcd(r, 1000);
    *rate = static_cast<uint32_t>(r / g);
    *scale = static_cast<uint32_t>(1000 / g);
  }
}

aviio::aviio() = default;

aviio::~aviio() { aviio::Close(); }

const char* aviio::GetClassName() const { return "aviio"; }

kresult aviio::Describe(dynstring* out) const {
  // The cast is needed because dumping a file opened through its index may parse the whole file
  // and keep the tree.
  auto* self = const_cast<aviio*>(this);
  if (state == 2 && path.HasText() && reading != nullptr) return self->avi.DumpTree(out);
  return self->DumpStructure(out);
}

kresult aviio::DumpAviStructure(dynstring* out) {
  if (state == 2 && reading != nullptr) return avi.DumpTree(out);
  return DumpStructure(out);
}

// Any codec name other than the three compared, an empty one included, falls back to planar IYUV.
// Create puts the lower-case form in the stream header and the upper-case form in the format; MJPG
// is upper case in both.
fourcc aviio::CodecFourcc(bool upper) {
  const char* c = codec.GetText();
  if (compare_text_nocase(c, "mjpg") == 0) return make_fourcc("MJPG");
  if (compare_text_nocase(c, "mpng") == 0) return upper ? make_fourcc("MPNG") : make_fourcc("mpng");
  if (compare_text_nocase(c, "mvjp") == 0) return upper ? make_fourcc("MVJP") : make_fourcc("mvjp");
  return upper ? make_fourcc("IYUV") : make_fourcc("iyuv");
}

// The codecs named here must match those CodecFourcc tells apart, since the rest are stored as
// uncompressed frames under "00db". The digits are the stream number, and video is stream 0.
const char* aviio::VideoChunkId() {
  const char* c = codec.GetText();
  return compare_text_nocase(c, "mjpg") == 0 || compare_text_nocase(c, "mpng") == 0 ||
                 compare_text_nocase(c, "mvjp") == 0
             ? "00dc"
             : "00db";
}

// Planar frames take 1.5 bytes a pixel, others are counted at 3: 640 × 480 gives 460800 or 921600.
// The product is formed in 64 bits and capped at the int32 maximum.
int aviio::FrameSizeBytes(int width, int height) {
  const int64_t f = static_cast<int64_t>(width) * height * 3;
  const int64_t n = CodecFourcc(false) == make_fourcc("iyuv") ? f / 2 : f;
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

// Closes whatever was open before checking the arguments, so even a rejected call ends the
// previous file. The unnamed parameter is ignored: sound is written with 16 bits.
kresult aviio::Create(const char* file_path, int channels, int sample_rate, int, int width, int height, double fps) {
  Close();
  // Planar YUV encodes the middle of the image with sides rounded down to multiples of 4; the headers
  // describe the frames as they are stored.
  const bool planar = CodecFourcc(false) == make_fourcc("iyuv");
  // Clearing the low two bits rounds down, so 642 becomes 640 and 3 becomes 0, which the next
  // check rejects.
  const int w = planar ? width & ~3 : width;
  const int h = planar ? height & ~3 : height;
  // Written as !(fps >= 1.0) so that NaN is refused too.
  if (width < 2 || height < 2 || w < 2 || h < 2 || !(fps >= 1.0) || fps > 100.0) return VX_BADARG;
  if (check_image_size(width, height) != VX_OK) return VX_BADARG;
  if (file_path == nullptr || file_path[0] == 0) return VX_BADARG;
  const int F = FrameSizeBytes(w, h);
  int usec = static_cast<int>(1000000.0 / fps);
  // Rounds by the first decimal: 29.97 fps gives 333667 tenths of a microsecond, whose last digit
  // 7 raises 33366 to 33367.
  if (static_cast<int64_t>(10000000.0 / fps) % 10 >= 5) usec += 1;
  uint32_t rate = 0, scale = 1;
  avi_rate_and_scale(fps, &rate, &scale);

  video_frames = 0;
  frames_count = 0;
  stream_count = 1;
  has_audio = false;
  write_error = VX_OK;
  out_channels = 0;
  // A channel count or sample rate outside these ranges is not an error: the file is written with
  // video alone.
  if (channels >= 1 && channels <= 15 && sample_rate >= 400 && sample_rate <= 256000) {
    has_audio = true;
    stream_count = 2;
  }
  path.SetText(file_path);
  if (file.OpenReplace(file_path) != VX_OK) return VX_FAIL;
  // The unrounded size is kept, because PutVideoFrame compares incoming images with it, while the
  // headers carry w and h.
  frame_width = width;
  frame_height = height;
  index.ClearIndex();
  // Entries for ten minutes of frames and sound chunks up front: an export then adds its entries
  // without moving the index (more grow it as before).
  (void)index.ReserveEntries(static_cast<uint64_t>(std::max(fps, 1.0) * 600) * 2);  // a hint only

  int rc = riff_chunk.Begin("RIFF", &file);
  if (rc == VX_OK) rc = file.Write("AVI ", 4, nullptr);
  riffwriter hdrl;
  if (rc == VX_OK) rc = hdrl.Begin("LIST", &file);
  if (rc == VX_OK) rc = file.Write("hdrl", 4, nullptr);
  if (rc == VX_OK) rc = avih_chunk.Begin("avih", &file);
  main_header.Clear();
  main_header.SetMicroSecPerFrame(usec);
  const double max_bytes = std::floor(static_cast<double>(F) * fps + static_cast<double>(channels) * sample_rate * 2);
  // The field is unsigned in the file, so a value too large for it becomes -1, all bits set, and
  // others pass through uint32 to keep their bits.
  main_header.SetMaxBytesPerSec(max_bytes >= 4294967295.0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(max_bytes)));
  main_header.SetFlags(binstruct_avimainheader::kTrustCkType);
  main_header.SetStreams(stream_count);
  main_header.SetSuggestedBufferSize(F);
  main_header.SetWidth(w);
  main_header.SetHeight(h);
  if (rc == VX_OK) rc = main_header.WriteTo(&file);
  if (rc == VX_OK) rc = avih_chunk.End();

  riffwriter strl, strf;
  if (rc == VX_OK) rc = strl.Begin("LIST", &file);
  if (rc == VX_OK) rc = file.Write("strl", 4, nullptr);
  if (rc == VX_OK) rc = video_strh_chunk.Begin("strh", &file);
  video_header.Clear();
  video_header.SetType(make_fourcc("vids"));
  video_header.SetHandler(CodecFourcc(false));
  video_header.SetFrame(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
  video_header.SetSuggestedBufferSize(F);
  video_header.SetRate(static_cast<int32_t>(rate));
  video_header.SetScale(static_cast<int32_t>(scale));
  if (rc == VX_OK) rc = video_header.WriteTo(&file);
  if (rc == VX_OK) rc = video_strh_chunk.End();
  if (rc == VX_OK) rc = strf.Begin("strf", &file);
  video_format.SetFormat(w, h, static_cast<int32_t>(CodecFourcc(true)));
  dynstring quality;
  if (properties.Get("JPEGQuality", &quality) == VX_OK && quality.HasText())
    video_format.SetQuality(std::atof(quality.GetText()) / 100.0);
  else
    video_format.SetQuality(90.0);
  if (rc == VX_OK) rc = video_format.WriteHeader(&file);
  if (rc == VX_OK) rc = strf.End();
  if (rc == VX_OK) rc = write_riff_text_chunk(&file, "strn", "vek Video");
  if (rc == VX_OK) rc = strl.End();

  if (has_audio) {
    out_channels = channels;
    out_rate = sample_rate;
    out_bits = 16;
    frames_count = 0;
    sample_bytes.Clear();
    riffwriter astrl, astrf;
    if (rc == VX_OK) rc = astrl.Begin("LIST", &file);
    if (rc == VX_OK) rc = file.Write("strl", 4, nullptr);
    if (rc == VX_OK) rc = audio_strh_chunk.Begin("strh", &file);
    audio_header.Clear();
    audio_header.SetType(make_fourcc("auds"));
    audio_header.SetScale(channels * 2);
    // Rate over scale is the sample rate: stereo at 48000 gives 192000 / 4. The stream length is
    // therefore counted in sample frames.
    audio_header.SetRate(channels * sample_rate * 2);
    audio_header.SetSuggestedBufferSize(channels * sample_rate * 2);
    audio_header.SetSampleSize(channels * 2);
    if (rc == VX_OK) rc = audio_header.WriteTo(&file);
    if (rc == VX_OK) rc = audio_strh_chunk.End();
    if (rc == VX_OK) rc = astrf.Begin("strf", &file);
    audio_format.SetFormat(16, channels, sample_rate);
    if (rc == VX_OK) rc = audio_format.WriteTo(&file);
    if (rc == VX_OK) rc = astrf.End();
    if (rc == VX_OK) rc = write_riff_text_chunk(&file, "strn", "vek Audio");
    if (rc == VX_OK) rc = astrl.End();
  }
  if (rc == VX_OK) rc = hdrl.End();
  if (rc == VX_OK) rc = movi_chunk.Begin("LIST", &file);
  uint64_t at = 0;
  if (rc == VX_OK) rc = file.Tell(&at);
  if (rc == VX_OK) rc = file.Write("movi", 4, nullptr);
  if (rc != VX_OK) {
    // state is not yet 3 here, so a later Close does not try to finish or commit this file.
    file.CloseFile();
    return VX_FAIL;
  }
  // Index offsets count from the "movi" label itself, so the first chunk, right after its four
  // letters, gets offset 4.
  movi_position = static_cast<int64_t>(at);
  state = 3;
  NoteWritePosition();
  return VX_OK;
}

// Tells whether the file would outgrow the limit once the new chunk, the waiting sound and the
// index are written. chunk_bytes must already include the chunk's 8-byte header and possible pad
// byte.
bool aviio::WouldPassLimit(uint64_t chunk_bytes, int new_entries) {
  const uint64_t at = static_cast<uint64_t>(write_position);
  // Samples wait as 32-bit values and are written as 16-bit, hence half the length, plus 9 for
  // header and padding.
  const uint64_t audio = has_audio ? sample_bytes.GetLength() / 2 + 9 : 0;
  const uint64_t entries = index.EntryCount() + static_cast<uint64_t>(new_entries) + (has_audio ? 1 : 0);
  // The 8 is the index chunk's header, and each entry takes 16 bytes. At position 1000, with a
  // 500-byte frame (509), 800 waiting bytes (409) and four entries in the end (64), the sum is
  // 1990.
  return at + chunk_bytes + audio + 8 + entries * 16 > RIFF_FILE_LIMIT;
}

// Writes the gathered samples as one chunk of stream 1 and indexes it. VX_END means that nothing
// was waiting, so callers that treat other codes as failure test the length first.
kresult aviio::WriteWaitingAudio() {
  if (sample_bytes.GetLength() == 0 || !has_audio) return VX_END;
  uint64_t p = 0;
  const bool have_position = file.Tell(&p) == VX_OK;
  riffwriter chunk;
  kresult rc = chunk.Begin("01wb", &file);
  const int bytes = rc == VX_OK ? FlushAudio(&file) : 0;
  if (rc == VX_OK && bytes == 0) rc = VX_FAIL;
  if (rc == VX_OK) rc = chunk.End();
  if (rc == VX_OK && have_position)
    rc = index.AddEntry("01wb", binstruct_idx1entry::kKeyFrame, static_cast<uint32_t>(static_cast<int64_t>(p) - movi_position),
                        static_cast<uint32_t>(bytes));
  // The buffer is emptied after a failure too, so the same samples are not written twice.
  sample_bytes.Clear();
  return rc;
}

// Encodes and writes in one call. A wrong size or a failed encoding rejects just this frame:
// write_error stays clear and later frames can follow.
kresult aviio::PutVideoFrame(pixelimage* image) {
  if (state != 3 || image == nullptr) return VX_FAIL;
  if (write_error != 0) return write_error;
  if (image->width != frame_width || image->height != frame_height) return VX_FAIL;
  frame_encoder encoder = frame_encoder_for(video_format.Compression());
  if (encoder == nullptr) return VX_FAIL;
  const uint8_t* data = nullptr;
  int size = 0;
  // A frame that cannot be encoded is not written: an empty chunk would be a broken frame.
  if (encoder(image, &video_format, &data, &size, 0) != 0 || data == nullptr || size <= 0) return VX_FAIL;
  return WriteVideoChunk(data, size);
}

// Tells whether frames may be encoded by EncodeVideoFrame ahead of writing, which holds for the
// JPEG and PNG encoders; a missing encoder gives false.
bool aviio::EncodesApart() {
  const frame_encoder encoder = frame_encoder_for(video_format.Compression());
  return encoder == encode_jpeg_frame || encoder == encode_flipped_jpeg_frame || encoder == encode_png_frame;
}

kresult aviio::EncodeVideoFrame(pixelimage* image) {
  const frame_encoder encoder = frame_encoder_for(video_format.Compression());
  if (!EncodesApart()) return VX_FAIL;
  if (state != 3 || image == nullptr || image->width != frame_width || image->height != frame_height) return VX_FAIL;
  // These outputs serve the check below; the bytes to write are taken later from image->encoded by
  // PutEncodedVideoFrame.
  const uint8_t* data = nullptr;
  int size = 0;
  // The stream's format is only read here (the JPEG quality), so that several frames encode at once.
  if (encoder(image, &video_format, &data, &size, 0) != 0 || data == nullptr || size <= 0) return VX_FAIL;
  return VX_OK;
}

// The second half of EncodeVideoFrame: it touches the file, so frames must be passed in display
// order, one at a time.
kresult aviio::PutEncodedVideoFrame(pixelimage* image) {
  if (state != 3 || image == nullptr) return VX_FAIL;
  if (write_error != 0) return write_error;
  const uint64_t size = image->encoded.GetLength();
  if (size == 0 || size > 0x7FFFFFFF) return VX_FAIL;
  return WriteVideoChunk(image->encoded.GetData(), static_cast<int>(size));
}

kresult aviio::WriteVideoChunk(const uint8_t* data, int size) {
  NoteWritePosition();
  // The 9 covers the chunk header and a pad byte, and the 1 is this frame's index entry. Refusing
  // before anything is written leaves a file that Close can still finish.
  if (WouldPassLimit(static_cast<uint64_t>(size) + 9, 1)) {
    write_error = MEDIA_TOO_LARGE;
    return write_error;
  }
  uint64_t p = 0;
  int rc = file.Tell(&p);
  // The entry needs the position of the chunk's header, so it is taken before the chunk is
  // written.
  if (rc == VX_OK)
    rc = index.AddEntry(VideoChunkId(), binstruct_idx1entry::kKeyFrame,
                        static_cast<uint32_t>(static_cast<int64_t>(p) - movi_position), static_cast<uint32_t>(size));
  if (rc == VX_OK) rc = write_riff_chunk(&file, VideoChunkId(), data, size);
  // Sound follows the frame it was gathered for, which keeps the two streams interleaved.
  if (rc == VX_OK && has_audio && sample_bytes.GetLength() > 0) rc = WriteWaitingAudio();
  if (rc != VX_OK) {
    write_error = VX_FAIL;
    return VX_FAIL;
  }
  video_frames += 1;
  NoteWritePosition();
  return VX_OK;
}

// Takes one 32-bit value per channel and holds them until the next video chunk or Close. Without
// sound the frame is counted and otherwise ignored.
kresult aviio::WriteSampleFrame(const int32_t* frame_values) {
  if (frame_values == nullptr) return VX_FAIL;
  frames_count += 1;
  if (!has_audio) return VX_OK;
  if (write_error == 0 && state == 3 && WouldPassLimit(static_cast<uint64_t>(out_channels) * 2, 0))
    write_error = MEDIA_TOO_LARGE;
  if (write_error != 0) {
    // A refused frame must not count, as frames_count becomes the audio stream's length.
    frames_count -= 1;
    return write_error;
  }
  if (sample_bytes.Write(frame_values, static_cast<uint64_t>(out_channels) * 4, nullptr) != VX_OK) {
    frames_count -= 1;
    if (state == 3) write_error = VX_FAIL;  // the buffer cannot grow: the file would miss this frame
    return VX_FAIL;
  }
  return VX_OK;
}

kresult aviio::Close() {
  kresult rc = VX_OK;
  if (state == 3) {
    // Reaching the size limit is not a failure yet: the file up to there is whole, so it is
    // finished and committed, and the code is returned at the end.
    rc = write_error == MEDIA_TOO_LARGE ? VX_OK : write_error;
    // Samples that arrived after the last frame still wait here and must go in before "movi" is
    // ended.
    if (has_audio && sample_bytes.GetLength() > 0) rc = keep_first(rc, WriteWaitingAudio());
    rc = keep_first(rc, movi_chunk.End());
    // A failed index does not fail the file; the header then simply does not announce one. The
    // flag must be set before the main header is rewritten below.
    if (index.WriteIndex(&file) == 0) main_header.SetFlags(main_header.Flags() | binstruct_avimainheader::kHasIndex);
    if (has_audio) {
      audio_header.SetStreamLength(static_cast<int32_t>(frames_count & 0xFFFFFFFF));
      rc = keep_first(rc, audio_strh_chunk.RewriteBody(audio_header.Raw()));
    }
    // The counts were unknown when Create wrote the headers, so their bodies are now overwritten
    // in place.
    video_header.SetStreamLength(video_frames);
    rc = keep_first(rc, video_strh_chunk.RewriteBody(video_header.Raw()));
    main_header.SetTotalFrames(video_frames);
    rc = keep_first(rc, avih_chunk.RewriteBody(main_header.Raw()));
    rc = keep_first(rc, write_info_list(&file, &properties));
    rc = keep_first(rc, riff_chunk.End());
    // Rewriting header bodies works far from the end of the file, so the position is put back at
    // the end before the commit.
    rc = keep_first(rc, file.SeekEnd());
    // A finished file takes the target's place; after an error the former file stays as it was.
    if (rc == 0) rc = file.Commit();
    if (rc == 0 && write_error == MEDIA_TOO_LARGE) rc = MEDIA_TOO_LARGE;
  }
  // Runs in any state, so closing twice, or closing an object that never opened a file, just
  // resets the fields again.
  file.CloseFile();
  CloseReading();
  state = 0;
  stream_count = 0;
  has_audio = false;
  video_frames = 0;
  index.ClearIndex();
  movi_position = 0;
  out_channels = 0;
  sample_bytes.Clear();
  write_error = VX_OK;
  const kresult base = wavio::Close();
  return rc != 0 ? rc : base;
}

// Besides returning the list, this registers the codec descriptions, so they are set once the
// extensions have been asked for.
const char** aviio::WriteExtensions() {
  set_codec_description("mjpg", "motion jpeg (linux/mplayer)");
  set_codec_description("mpng", "QX7 motion-PNG (save alpha)");
  set_codec_description("mvjp", "MidiVid(r) JPEG (windows/mvjp)");
  set_codec_description("iyuv", "IYUV/I420 YCrCb Planar");
  set_codec_description("yv12", "YV12 YCbCr Planar");
  return kExtensions;
}
const char** aviio::ReadExtensions() { return kExtensions; }
const char** aviio::WriteMimeTypes() { return kMimeTypes; }
const char** aviio::ReadMimeTypes() { return kMimeTypes; }
const char** aviio::VideoCodecs() { return kCodecs; }
mmstreamio* aviio::SampleAccess() { return this; }
// Gives null when memory runs out; otherwise the caller gets a fresh object that shares nothing
// with the registered prototype.
mmstreamio* aviio::CreateInstance() { return new (std::nothrow) aviio(); }

void register_aviio_module() {
  static auto* prototype = new aviio();  // lives until exit, as the registry does
  register_media_module(prototype);
}
