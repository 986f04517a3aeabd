// http: the server class that answers every HTTP request with a fixed test page; the shared HTTP/1.1
// response writer, and http_get, a minimal HTTP/1.0 client over a connected stream.
#pragma once
#include <cstdint>

#include "kernel/i_server.h"
#include "kernel/kheaders.h"
#include "sos/ktext/kresult.h"

class a_class;
class kclassloader;
class kstreambase;

// The header block of one HTTP message: the first line kept apart, then name-to-value pairs whose names
// keep their colon ("Content-Length:").
class http_headers : public kheaders {};

class http : public server {
 public:
  using base = server;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // Answers request after request until a read or a write fails (the peer closed, or 5 s of silence).
  kresult Run(k_process* process, a_classmember* method, kdevstream* in, kdevstream* out) override;
};

// Limits on what a peer sends: a header block of at most 64 KiB; a body of at most the body cap
// (http_get's default is 1 MiB, also its count for bodies without a usable length).
inline constexpr int32_t kHttpHeaderLimit = 65536;
inline constexpr uint32_t kHttpBodyCap = 0x100000;

// "HTTP/1.1 200 OK" with the server name, type (application/octet-stream when none), length and cache
// lines, then the whole body. K_FAIL for a missing stream or a body that cannot be measured or rewound.
[[nodiscard]] kresult http_write_response(kstreambase* out, kstreambase* body, const char* content_type, int32_t max_age);
// Sends "GET path HTTP/1.0" to the connection, reads the response's headers into headers and its body
// into body: the Content-Length when it is a plain decimal number up to body_cap (0: no body), else body_cap bytes
// (a chunked body is copied undecoded). A body cut short ends with the connection's error and body
// keeps what arrived. K_FAIL for an empty host or path or a missing stream or header block.
[[nodiscard]] kresult http_get(const char* host, const char* path, kheaders* headers, kstreambase* body,
                 kstreambase* connection, uint32_t body_cap = kHttpBodyCap);

object* http_factory();
// "http" from "server", registered on the first call; its record on every call.
a_class* register_http_class(kclassloader* loader);
