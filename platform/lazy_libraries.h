// platform/lazy_libraries.h: libnettle and libm, loaded on the first call instead of at start.
// The static libraries the program links need them only for what it never does in practice:
// libarchive for WinZip-AES decryption (the program gives it no passphrase), SQLite for its SQL
// math functions. So lazy_libraries.cpp defines those functions itself, each forwarding to the
// real one, which it looks up on its first call (thread-safe), and the program starts without
// either library. Only where those libraries are linked in statically (QWKX_STATIC_DEPS): the
// shared ones load libnettle and libm themselves.
#pragma once

// The address of `symbol` in `library` (dlopen'ed RTLD_NOW | RTLD_LOCAL, never closed). When
// either cannot be found, prints "qwkx: cannot load LIBRARY: <why>" on stderr, after the terminal
// is put back, and ends the process with exit status 2: a forwarded call has no result to give.
void* LazySymbol(const char* library, const char* symbol);
