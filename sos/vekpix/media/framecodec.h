// Video frame codecs chosen by the BITMAPINFOHEADER compression: uncompressed DIB, JPEG, flipped JPEG,
// PNG and planar YUV, between a pixelimage and the bytes of one frame.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/binstruct_avistreamheader.h"
#include "sos/vekpix/media/binstruct_bitmapinfoheader.h"

class pixelimage;

// Encodes image into its own `encoded` buffer (reused frame after frame), points data and size at it
// and updates the header. 0, or 1 when the buffer cannot grow or the compressor fails (data and size
// are then left alone). flags is not used.
using frame_encoder = kresult (*)(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data,
                              int* size, int flags);

// The codec of a compression value: 0, 3, 4, 5 are the DIB constants, tested before any FourCC; FourCCs
// are compared ignoring ASCII case. Null for an unknown compression.
frame_encoder frame_encoder_for(uint32_t compression);
frame_decoder frame_decoder_for(uint32_t compression);

[[nodiscard]] kresult encode_dib_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data,
                         int* size, int flags);
[[nodiscard]] kresult encode_bitfields_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data,
                               int* size, int flags);
[[nodiscard]] kresult encode_jpeg_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data,
                          int* size, int flags);
[[nodiscard]] kresult encode_flipped_jpeg_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data,
                                  int* size, int flags);
[[nodiscard]] kresult encode_png_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data,
                         int* size, int flags);
// The middle W × H of the image (sides rounded down to multiples of 4) as planar K_SHORTREAD:K_NOMEM:VX_OK;
// the header becomes W × H "iyuv". VX_FAIL when W or H is VX_OK.
[[nodiscard]] kresult encode_i420_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data,
                          int* size, int flags);
[[nodiscard]] kresult encode_yv12_frame(pixelimage* image, binstruct_bitmapinfoheader* header, const uint8_t** data,
                          int* size, int flags);

// Decoders: the image already has the frame's size. VX_OK; VX_FAIL for a size mismatch, an unsupported format
// or a decoder failure; VX_BADARG for a null image or data or a YUV frame of the wrong size.
[[nodiscard]] kresult decode_dib_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                         int size, const void* extra);
[[nodiscard]] kresult decode_jpeg_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                          int size, const void* extra);
[[nodiscard]] kresult decode_flipped_jpeg_frame(pixelimage* image, const binstruct_bitmapinfoheader* header,
                                  const uint8_t* data, int size, const void* extra);
[[nodiscard]] kresult decode_png_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                         int size, const void* extra);
[[nodiscard]] kresult decode_i420_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                          int size, const void* extra);
[[nodiscard]] kresult decode_yv12_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                          int size, const void* extra);
[[nodiscard]] kresult decode_444p_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                          int size, const void* extra);
[[nodiscard]] kresult decode_yvu9_frame(pixelimage* image, const binstruct_bitmapinfoheader* header, const uint8_t* data,
                          int size, const void* extra);
