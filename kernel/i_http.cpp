// http: the test-page server, the response writer and the HTTP/1.0 client.
#include "kernel/i_http.h"

#include <cstring>
#include <new>
#include <string_view>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/kdevstream.h"
#include "kernel/klimitstream.h"
#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/socketstream.h"
#include "sos/ktext/ktext.h"

namespace {
constexpr const char* kTestPage = "<html><body><h1>Test</h1></body></html>";

// A header's value; false when it is missing.
bool header_value(kheaders* h, const char* name, kstring* out) { return h->Get(name, out) == K_OK; }

// A Content-Length that is nothing but decimal digits and at most cap; false otherwise.
// The headers of a request are whole at the first empty line.
int32_t http_request_gate(const char* bytes, size_t length) {
  // Answers 1 at an empty line, with either CRLF or bare LF endings, and 0 while more bytes are
  // needed. Reaching the header limit also answers 1, so an overlong request does not wait for an
  // empty line for ever. The view carries its length, so the bytes need no terminating zero.
  const std::string_view text(bytes, length);
  return text.find("\r\n\r\n") != std::string_view::npos || text.find("\n\n") != std::string_view::npos ||
                 length >= size_t(kHttpHeaderLimit)
             ? 1
             : 0;
}

// Signs, spaces and empty text are refused, and out is written only on success.
bool parse_length(const char* text, uint32_t cap, uint32_t* out) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + uint64_t(*p - '0');
    // Testing after each digit keeps v small enough that a long run of digits cannot overflow 64
    // bits. With a cap of 100, "250" passes 2 and 25 and fails at 250.
    if (v > cap) return false;
  }
  *out = uint32_t(v);
  return true;
}
}  // namespace

object* http::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

// Answers each request on the connection with the same test page, whatever was asked for. The loop
// ends when the process stops running, the headers do not parse or the response cannot be written,
// and each of these ends still returns K_OK.
kresult http::Run(k_process* process, a_classmember*, kdevstream* in, kdevstream* out) {
  if (!process || !in || !out) return K_BADARG;
  kstring body(kTestPage);
  Start(process);
  klimitstream request(in, kHttpHeaderLimit);
  while (IsRunning(process)) {
    http_headers headers;
    // The budget is renewed for each request. Otherwise the headers of several requests on one
    // connection would add up to the limit and end the loop.
    request.SetBudget(kHttpHeaderLimit);
    // Each request's headers must arrive whole in time, however steadily a peer trickles them.
    in->SetDeadline(socketstream::kRequestSeconds);
    const int32_t parsed = headers.Parse(&request, nullptr, nullptr);
    in->SetDeadline(0);
    if (parsed != K_OK) break;
    if (http_write_response(out, &body, "text/html", 0) != K_OK) break;
  }
  // Every way out of the loop comes through here, so Stop is matched with the Start above.
  Stop(process);
  // The exchange is over: a network peer sees the connection close.
  if (dynamic_cast<socketstream*>(in)) in->Close();
  return K_OK;
}

kresult http_write_response(kstreambase* out, kstreambase* body, const char* content_type, int32_t max_age) {
  if (!content_type || !*content_type) content_type = "application/octet-stream";
  if (!out || !body) return K_FAIL;
  int32_t size = 0;
  // The size must be known before the header is written, because Content-Length comes ahead of the
  // body. The rewind makes the copy start at the first byte, which also lets Run send the same
  // body again. A failure here returns before anything has been sent.
  if (body->GetSize(&size) != K_OK || size < 0 || body->Rewind() != K_OK) return K_FAIL;
  kstring header;
  header.Append("HTTP/1.1 200 OK\r\n");
  header.Append("Server-Name: windows qx7 (v0.960)\r\n");
  header.Append("Content-Type: ");
  header.Append(content_type);
  header.Append("\r\nContent-Length: ");
  header.AppendInt(size);
  header.Append("\r\n");
  // A max_age of 0 forbids caching. Other values go into the header as given, in seconds.
  if (max_age != 0) {
    header.Append("Cache-Control: public, max-age=");
    header.AppendInt(max_age);
    header.Append(", must-revalidate\r\n");
  } else {
    header.Append("Cache-Control: no-cache\r\nPragma: no-cache\r\n");
  }
  header.Append("\r\n");
  kresult r = out->Append(header.GetText());
  if (r != K_OK) return r;
  if (size == 0) return K_OK;
  return out->CopyBytes(body, uint32_t(size));
}

// Sends one GET on a connection the caller supplies, parses the headers, then copies the body. The
// status is that of the first step that failed, and body_cap bounds how much is read into body.
kresult http_get(const char* host, const char* path, kheaders* headers, kstreambase* body, kstreambase* connection,
                 uint32_t body_cap) {
  if (!host || !*host || !path || !*path || !headers || !body || !connection) return K_FAIL;
  kstring request;
  request.Append("GET ");
  request.Append(path);
  request.Append(" HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en-ca\r\nUser-Agent: qx7\r\nHost: ");
  request.Append(host);
  request.Append("\r\nConnection: Keep-Alive\r\n\r\n");
  kresult r = connection->Append(request.GetText());
  if (r != K_OK) return r;
  // The limit covers the headers only. The body is read from the connection itself and is bounded
  // by count.
  klimitstream response(connection, kHttpHeaderLimit);
  if ((r = headers->Parse(&response, nullptr, nullptr)) != K_OK) return r;
  uint32_t count = body_cap;
  kstring value;
  // A chunked transfer encoding goes before a Content-Length, so the length header is not
  // consulted and the count stays at the cap.
  if (header_value(headers, "Transfer-Encoding:", &value) && compare_text_nocase_n(value.GetText(), "chunked", 7) == 0) {
    count = body_cap;
  } else if (header_value(headers, "Content-Length:", &value)) {
    // A length that is malformed or above the cap leaves count at body_cap. With a cap of 1000,
    // "400" asks for 400 bytes, while "4000" and "4x" ask for 1000.
    uint32_t length = 0;
    // A length of 0 is an empty body, not "read to the cap".
    if (parse_length(value.GetText(), body_cap, &length)) count = length;
  }
  if (count == 0) return K_OK;
  return body->CopyBytes(connection, count);
}

object* http_factory() { return new (std::nothrow) http(); }

a_class* register_http_class(kclassloader*) {
  // A repeated call returns the class already registered and leaves its request gate as it is.
  a_class* record = find_class("http");
  if (record) return record;
  record = register_class("http", "server", http_factory);
  if (record) record->request_gate = http_request_gate;
  return record;
}
