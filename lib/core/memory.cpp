// Memory routines over FFTW's aligned allocator.  Allocation failure is never
// reported to the caller: the routine prints its message and ends the process.
#include <cstdio>
#include <cstdlib>

#include "internal.hpp"

namespace {

[[noreturn]] void fatal(const char *message) {
    std::puts(message);
    std::exit(1);
}

void *allocate_or_die(std::size_t n, const char *message) {
    void *block = fftw_malloc(n);
    if (block == nullptr) fatal(message);
    return block;
}

}  // namespace

extern "C" {

void *tesmal_malloc(std::size_t n) {
    return allocate_or_die(n, "tesmal_malloc failed.");
}

void *tesmal_calloc(std::size_t nmemb, std::size_t size) {
    // A product that wraps would hand out a block shorter than asked for.
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(nmemb, size, &bytes))
        fatal("tesmal_calloc failed.");
    void *block = allocate_or_die(bytes, "tesmal_calloc failed.");
    std::memset(block, 0, bytes);
    return block;
}

void *tesmal_realloc(void *p, std::size_t n) {
    void *block = allocate_or_die(n, "tesmal_realloc failed.");
    tesmal_safefree(p);
    return block;
}

void *tesmal_realloc_and_copy(void *p, std::size_t nold, std::size_t nnew) {
    if (p == nullptr) fatal("Null pointer.");
    void *block = allocate_or_die(nnew, "tesmal_realloc_and_copy failed.");
    std::memcpy(block, p, nold < nnew ? nold : nnew);
    tesmal_free(p);
    return block;
}

void tesmal_free(void *p) { fftw_free(p); }

void tesmal_safefree(void *p) {
    if (p != nullptr) tesmal_free(p);
}

}  // extern "C"
