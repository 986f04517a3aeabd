// ksha256: SHA-256, HMAC-SHA-256 and PBKDF2-SHA-256 for the kernel's stored password.
#pragma once
#include <cstddef>
#include <cstdint>

// The SHA-256 digest (32 bytes) of n bytes.
void sha256(const void* data, size_t n, uint8_t out[32]);
// HMAC-SHA-256 of the message under the key.
void hmac_sha256(const void* key, size_t key_len, const void* msg, size_t msg_len, uint8_t out[32]);
// PBKDF2 with HMAC-SHA-256: out_len bytes derived from the password and salt in the given iterations.
void pbkdf2_sha256(const void* password, size_t password_len, const void* salt, size_t salt_len,
                   uint32_t iterations, uint8_t* out, size_t out_len);
// Equality of two byte strings in a time that depends only on n.
bool constant_time_equal(const void* a, const void* b, size_t n);
