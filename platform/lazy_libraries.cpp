#include "platform/lazy_libraries.h"

#include <dlfcn.h>
#include <math.h>
#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>
#include <unistd.h>

#include <cstdio>

#include "platform/signal_restore.h"

void* LazySymbol(const char* library, const char* symbol) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  void* address = handle ? dlsym(handle, symbol) : nullptr;
  if (address) return address;
  const char* why = dlerror();
  // Called from inside libarchive or SQLite, maybe on the decompression thread: nothing can be
  // thrown to main from here.
  RestoreTerminalFromSignal();
  std::fprintf(stderr, "qwkx: cannot load %s: %s\n", library, why ? why : "not found");
  _exit(2);
}

namespace {

constexpr char kNettle[] = "libnettle.so.8";
constexpr char kLibm[] = "libm.so.6";

// The real `function`, looked up once, on the first call.
template <auto function>
auto Real(const char* library, const char* name) {
  static const auto real = reinterpret_cast<decltype(function)>(LazySymbol(library, name));
  return real;
}

}  // namespace

// Each definition keeps the prototype of the header declaring it, so that a mismatch fails to
// compile; the symbol looked up is the function's own name.
#define REAL(library, function) Real<&function>(library, #function)

extern "C" {

// libarchive: WinZip-AES decryption.
void nettle_aes128_set_encrypt_key(aes128_ctx* ctx, const uint8_t* key) {
  REAL(kNettle, nettle_aes128_set_encrypt_key)(ctx, key);
}
void nettle_aes192_set_encrypt_key(aes192_ctx* ctx, const uint8_t* key) {
  REAL(kNettle, nettle_aes192_set_encrypt_key)(ctx, key);
}
void nettle_aes256_set_encrypt_key(aes256_ctx* ctx, const uint8_t* key) {
  REAL(kNettle, nettle_aes256_set_encrypt_key)(ctx, key);
}
void nettle_aes128_encrypt(const aes128_ctx* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
  REAL(kNettle, nettle_aes128_encrypt)(ctx, length, dst, src);
}
void nettle_aes192_encrypt(const aes192_ctx* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
  REAL(kNettle, nettle_aes192_encrypt)(ctx, length, dst, src);
}
void nettle_aes256_encrypt(const aes256_ctx* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
  REAL(kNettle, nettle_aes256_encrypt)(ctx, length, dst, src);
}
void nettle_hmac_sha1_set_key(hmac_sha1_ctx* ctx, size_t key_length, const uint8_t* key) {
  REAL(kNettle, nettle_hmac_sha1_set_key)(ctx, key_length, key);
}
void nettle_hmac_sha1_update(hmac_sha1_ctx* ctx, size_t length, const uint8_t* data) {
  REAL(kNettle, nettle_hmac_sha1_update)(ctx, length, data);
}
void nettle_hmac_sha1_digest(hmac_sha1_ctx* ctx, size_t length, uint8_t* digest) {
  REAL(kNettle, nettle_hmac_sha1_digest)(ctx, length, digest);
}
void nettle_pbkdf2_hmac_sha1(size_t key_length, const uint8_t* key, unsigned iterations,
                             size_t salt_length, const uint8_t* salt, size_t length, uint8_t* dst) {
  REAL(kNettle, nettle_pbkdf2_hmac_sha1)(key_length, key, iterations, salt_length, salt, length, dst);
}

// SQLite's SQL math functions, which the program's own SQL does not use, and round and pow for
// toolkit/text's RealToText. (This file is compiled with -fno-builtin, so that the compiler takes
// none of these definitions for its built-in.)
// <math.h> adds the float and long double overloads of each name: the cast picks the C function.
#define FORWARD_UNARY(name)                                                    \
  double name(double x) noexcept {                                             \
    return Real<static_cast<double (*)(double) noexcept>(name)>(kLibm, #name)(x); \
  }
#define FORWARD_BINARY(name)                                                           \
  double name(double x, double y) noexcept {                                           \
    return Real<static_cast<double (*)(double, double) noexcept>(name)>(kLibm, #name)(x, y); \
  }
FORWARD_UNARY(acos)
FORWARD_UNARY(acosh)
FORWARD_UNARY(asin)
FORWARD_UNARY(asinh)
FORWARD_UNARY(atan)
FORWARD_UNARY(atanh)
FORWARD_UNARY(cos)
FORWARD_UNARY(cosh)
FORWARD_UNARY(exp)
FORWARD_UNARY(log)
FORWARD_UNARY(round)
FORWARD_UNARY(sin)
FORWARD_UNARY(sinh)
FORWARD_UNARY(sqrt)
FORWARD_UNARY(tan)
FORWARD_UNARY(tanh)
FORWARD_UNARY(trunc)
FORWARD_BINARY(atan2)
FORWARD_BINARY(fmod)
FORWARD_BINARY(pow)

}  // extern "C"
