// ksha256: SHA-256, HMAC-SHA-256 and PBKDF2-SHA-256, and the stored form of a password built on them
// (the kernel password and the buddies' hashes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sos/ktext/kresult.h"

// The SHA-256 digest (32 bytes) of n bytes.
void sha256(const void* data, size_t n, uint8_t out[32]);
// HMAC-SHA-256 of the message under the key.
void hmac_sha256(const void* key, size_t key_len, const void* msg, size_t msg_len, uint8_t out[32]);
// PBKDF2 with HMAC-SHA-256: out_len bytes derived from the password and salt in the given iterations.
void pbkdf2_sha256(const void* password, size_t password_len, const void* salt, size_t salt_len,
                   uint32_t iterations, uint8_t* out, size_t out_len);
// Equality of two byte strings in a time that depends only on n.
bool constant_time_equal(const void* a, const void* b, size_t n);

// The stored form of a password: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random
// 16-byte salt and a 32-byte hash. K_OK, or K_FAIL when no random salt can be had.
[[nodiscard]] kresult make_password_record(const char* plain, size_t plain_len, uint32_t iterations, std::string* out);
// Compares a given password with a stored form: K_OK and equal set, or K_FAIL for a record not in that form
// (four fields, hex of 2 to 512 digits, a 32-byte hash, 1 to 10,000 iterations).
[[nodiscard]] kresult check_password_record(const char* record, const char* given, size_t given_len, bool* equal);
