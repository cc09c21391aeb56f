/*
 * Checks that the forwarding definitions linked into the test program behave as the real libm and
 * libnettle do. The math functions are called beside the library's own, found through dlsym, and
 * must return equal doubles; the nettle ones must reproduce published vectors. Both tests also
 * compare addresses, since a call bound straight to the shared library would pass without going
 * through a forwarder. The death test covers the lookup itself when the library or the symbol is
 * missing.
 */
#include "platform/lazy_libraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>

#include <cstring>
#include <string>

namespace {

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string out;
  // Two hex digits and the terminating NUL that snprintf writes.
  char digits[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    out += digits;
  }
  return out;
}

// The library's own definition, beside which the test program has the forwarding one.
void* RealOf(const char* library, const char* name) {
  // dlsym on this handle searches the library and its dependencies, not the test program, so it
  // passes over the forwarder of the same name. The handle stays open because the returned address
  // is called later.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  return handle ? dlsym(handle, name) : nullptr;
}

using Unary = double (*)(double) noexcept;
using Binary = double (*)(double, double) noexcept;

TEST(LazyLibrariesTest, MathFunctionsGiveWhatLibmGives) {
  // Each row sets one of the two function pointers, and a unary row ignores y. The inputs tell
  // near misses apart: round(-2.5) is -3, away from zero, while trunc(-2.7) is -2.
  const struct {
    const char* name;
    Unary unary;
    Binary binary;
    double x, y;
  } kCases[] = {
      {"acos", acos, nullptr, 0.3, 0},   {"acosh", acosh, nullptr, 1.7, 0},
      {"asin", asin, nullptr, 0.3, 0},   {"asinh", asinh, nullptr, 0.7, 0},
      {"atan", atan, nullptr, 0.7, 0},   {"atanh", atanh, nullptr, 0.3, 0},
      {"cos", cos, nullptr, 0.7, 0},     {"cosh", cosh, nullptr, 0.7, 0},
      {"exp", exp, nullptr, 0.7, 0},     {"log", log, nullptr, 0.7, 0},
      {"round", round, nullptr, -2.5, 0}, {"sin", sin, nullptr, 0.7, 0},
      {"sinh", sinh, nullptr, 0.7, 0},   {"sqrt", sqrt, nullptr, 0.7, 0},
      {"tan", tan, nullptr, 0.7, 0},     {"tanh", tanh, nullptr, 0.7, 0},
      {"trunc", trunc, nullptr, -2.7, 0}, {"atan2", nullptr, atan2, 0.7, -0.3},
      {"fmod", nullptr, fmod, 7.5, 2},   {"pow", nullptr, pow, 0.7, 3.3},
  };
  for (const auto& c : kCases) {
    void* real = RealOf("libm.so.6", c.name);
    // Stops the whole test, as the null address would be called below.
    ASSERT_NE(nullptr, real) << c.name;
    void* ours = c.unary ? reinterpret_cast<void*>(c.unary) : reinterpret_cast<void*>(c.binary);
    EXPECT_NE(real, ours) << c.name << ": the test would call libm itself";
    double want = c.unary ? reinterpret_cast<Unary>(real)(c.x) : reinterpret_cast<Binary>(real)(c.x, c.y);
    // Exact equality holds because both calls end in the same libm code.
    EXPECT_EQ(want, c.unary ? c.unary(c.x) : c.binary(c.x, c.y)) << c.name;
  }
}

// The vectors of FIPS-197 (AES), RFC 2202 (HMAC-SHA1) and RFC 6070 (PBKDF2-HMAC-SHA1).
TEST(LazyLibrariesTest, NettleFunctionsGiveTheStandardVectors) {
  EXPECT_NE(RealOf("libnettle.so.8", "nettle_aes128_encrypt"),
            reinterpret_cast<void*>(&nettle_aes128_encrypt));
  uint8_t key[32], plain[16], out[16];
  // One buffer serves three key sizes: AES-128 reads its first 16 bytes, AES-192 24 and AES-256
  // all 32.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16; ++i) plain[i] = static_cast<uint8_t>(i * 0x11);
  aes128_ctx aes128;
  aes128_set_encrypt_key(&aes128, key);
  aes128_encrypt(&aes128, sizeof out, out, plain);
  EXPECT_EQ("69c4e0d86a7b0430d8cdb78070b4c55a", Hex(out, sizeof out));
  aes192_ctx aes192;
  aes192_set_encrypt_key(&aes192, key);
  aes192_encrypt(&aes192, sizeof out, out, plain);
  EXPECT_EQ("dda97ca4864cdfe06eaf70a0ec0d7191", Hex(out, sizeof out));
  aes256_ctx aes256;
  aes256_set_encrypt_key(&aes256, key);
  aes256_encrypt(&aes256, sizeof out, out, plain);
  EXPECT_EQ("8ea2b7ca516745bfeafc49904b496089", Hex(out, sizeof out));

  hmac_sha1_ctx hmac;
  uint8_t digest[20];
  hmac_sha1_set_key(&hmac, 4, reinterpret_cast<const uint8_t*>("Jefe"));
  const char data[] = "what do ya want for nothing?";
  // Splitting the 28 bytes into 10 and 18 shows that the context carries its state from one
  // forwarded update to the next.
  hmac_sha1_update(&hmac, 10, reinterpret_cast<const uint8_t*>(data));
  hmac_sha1_update(&hmac, std::strlen(data) - 10, reinterpret_cast<const uint8_t*>(data) + 10);
  hmac_sha1_digest(&hmac, sizeof digest, digest);
  EXPECT_EQ("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79", Hex(digest, sizeof digest));

  const struct {
    unsigned iterations;
    const char* want;
  } kPbkdf2[] = {
      {1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {4096, "4b007901b765489abead49d926f721d065a429c1"},
  };
  for (const auto& c : kPbkdf2) {
    pbkdf2_hmac_sha1(8, reinterpret_cast<const uint8_t*>("password"), c.iterations, 4,
                     reinterpret_cast<const uint8_t*>("salt"), sizeof digest, digest);
    EXPECT_EQ(c.want, Hex(digest, sizeof digest)) << c.iterations;
  }
}

TEST(LazyLibrariesDeathTest, WhatCannotBeLoadedEndsTheProcess) {
  // dlopen fails here, so the reason printed is its own; the pattern is anchored at both ends and
  // admits no other output on stderr.
  EXPECT_EXIT(LazySymbol("libqwkx-none.so.1", "f"), testing::ExitedWithCode(2),
              "^qwkx: cannot load libqwkx-none.so.1: libqwkx-none.so.1: cannot open shared "
              "object file: No such file or directory\n$");
  // Here the library loads and dlsym fails. The loader may name the file by its full path, hence
  // the wildcard before the second name.
  EXPECT_EXIT(LazySymbol("libm.so.6", "qwkx_none"), testing::ExitedWithCode(2),
              "^qwkx: cannot load libm.so.6: .*libm.so.6: undefined symbol: qwkx_none\n$");
}

}  // namespace
