// Memory routines: blocks from FFTW's aligned allocator, zeroing, copying on
// reallocation, and the fatal messages (standard output, exit status 1) of a
// failed allocation, checked in child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "tesmal.h"

namespace {

// FFTW's SIMD code wants blocks aligned to at least 16 bytes.
bool aligned(const void *p) {
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

unsigned char pattern(std::size_t i) {
    return static_cast<unsigned char>(0x5a ^ (i * 37));
}

TEST(TesmalMalloc, ReturnsAlignedWritableBlocks) {
    for (std::size_t n : {1u, 3u, 16u, 1000u, 1u << 20}) {
        auto *p = static_cast<unsigned char *>(tesmal_malloc(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_TRUE(aligned(p)) << n;
        std::memset(p, 0xcd, n);  // the sanitizer catches a short block
        EXPECT_EQ(p[n - 1], 0xcd) << n;
        tesmal_free(p);
    }
}

TEST(TesmalCalloc, ZeroesEveryByte) {
    const struct {
        std::size_t nmemb, size;
    } cases[] = {{1, 1}, {3, 5}, {16, 8}, {1000, 24}, {1, 1u << 20}};
    for (const auto &c : cases) {
        const std::size_t bytes = c.nmemb * c.size;
        // Dirty a block of the same size first, so that a reused block that
        // is not cleared shows.
        void *dirty = tesmal_malloc(bytes);
        std::memset(dirty, 0xff, bytes);
        tesmal_free(dirty);

        auto *p = static_cast<unsigned char *>(tesmal_calloc(c.nmemb, c.size));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned(p));
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < bytes; ++i) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u) << c.nmemb << " x " << c.size;
        tesmal_free(p);
    }
}

TEST(TesmalRealloc, AllocatesBeforeReleasing) {
    // The new block is taken while the old one is still held, so the two are
    // distinct, also for equal sizes.
    for (std::size_t n : {64u, 128u, 8u}) {
        void *old = tesmal_malloc(64);
        std::memset(old, 0x11, 64);
        auto *p = static_cast<unsigned char *>(tesmal_realloc(old, n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_NE(static_cast<void *>(p), old) << n;
        EXPECT_TRUE(aligned(p)) << n;
        std::memset(p, 0x22, n);  // the whole new size is writable
        tesmal_free(p);
    }

    void *fresh = tesmal_realloc(nullptr, 32);  // no block to release
    ASSERT_NE(fresh, nullptr);
    std::memset(fresh, 0x33, 32);
    tesmal_safefree(fresh);
}

TEST(TesmalReallocAndCopy, CopiesTheSmallerOfBothSizes) {
    const struct {
        std::size_t nold, nnew;
    } cases[] = {{8, 4}, {4, 8}, {8, 8}, {0, 8}, {100, 1}, {1, 100}};
    for (const auto &c : cases) {
        auto *old = static_cast<unsigned char *>(
            tesmal_malloc(c.nold > 0 ? c.nold : 1));
        for (std::size_t i = 0; i < c.nold; ++i) old[i] = pattern(i);
        auto *p = static_cast<unsigned char *>(
            tesmal_realloc_and_copy(old, c.nold, c.nnew));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned(p));
        const std::size_t copied = c.nold < c.nnew ? c.nold : c.nnew;
        for (std::size_t i = 0; i < copied; ++i)
            EXPECT_EQ(p[i], pattern(i))
                << c.nold << " -> " << c.nnew << " byte " << i;
        std::memset(p, 0, c.nnew);  // the whole new size is writable
        tesmal_free(p);
    }
}

// ---------------------------------------------------------------------------
// Fatal failures
// ---------------------------------------------------------------------------

struct FatalCase {
    const char *name;
    std::function<void()> call;
    const char *message;
};

std::ostream &operator<<(std::ostream &os, const FatalCase &c) {
    return os << c.name;
}

class MemoryDeathTest : public ::testing::TestWithParam<FatalCase> {};

// In the child, standard output is sent to the stream that the death-test
// matcher reads and standard error is discarded (the sanitizers report their
// refused allocations there), so the match proves that the message, and
// nothing else, goes to standard output, followed by one newline.
void with_stdout_to_matcher(const std::function<void()> &call) {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    call();
}

TEST_P(MemoryDeathTest, PrintsMessageAndExitsWithStatusOne) {
    const FatalCase &c = GetParam();
    const std::string expected = std::string("^") + c.message + "\n$";
    EXPECT_EXIT(with_stdout_to_matcher(c.call), ::testing::ExitedWithCode(1),
                expected);
}

void *small_block() { return tesmal_malloc(16); }

const FatalCase kFatalCases[] = {
    {"malloc_huge", [] { tesmal_malloc(SIZE_MAX); }, "tesmal_malloc failed\\."},
    {"calloc_huge", [] { tesmal_calloc(SIZE_MAX, 1); },
     "tesmal_calloc failed\\."},
    // The product wraps to 0: a short block would be a silent failure.
    {"calloc_wrapping_product", [] { tesmal_calloc(SIZE_MAX / 2 + 1, 2); },
     "tesmal_calloc failed\\."},
    {"calloc_wrapping_to_small", [] { tesmal_calloc(SIZE_MAX / 8 + 2, 8); },
     "tesmal_calloc failed\\."},
    {"realloc_huge", [] { tesmal_realloc(small_block(), SIZE_MAX); },
     "tesmal_realloc failed\\."},
    {"realloc_null_huge", [] { tesmal_realloc(nullptr, SIZE_MAX); },
     "tesmal_realloc failed\\."},
    {"realloc_and_copy_huge",
     [] { tesmal_realloc_and_copy(small_block(), 16, SIZE_MAX); },
     "tesmal_realloc_and_copy failed\\."},
    {"realloc_and_copy_null", [] { tesmal_realloc_and_copy(nullptr, 8, 4); },
     "Null pointer\\."},
    // The NULL check comes before the allocation, which would fail too.
    {"realloc_and_copy_null_huge",
     [] { tesmal_realloc_and_copy(nullptr, 0, SIZE_MAX); }, "Null pointer\\."},
};

INSTANTIATE_TEST_SUITE_P(Failures, MemoryDeathTest,
                         ::testing::ValuesIn(kFatalCases),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
