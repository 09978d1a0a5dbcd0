// Inverse Walnut factorization: round trips through the three forward
// factorizations, the restored windows against a plain-loop evaluation of
// the inverse sum (the half variant with the blocks it must not read set to
// NaN), the order in which the scale is applied, and sizes outside the
// domain.
#include "reference.hpp"
#include "tesmal.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ref::cd;

struct Lat {
    int L, a, M;
};

std::ostream &operator<<(std::ostream &os, const Lat &lat) {
    return os << "L" << lat.L << "_a" << lat.a << "_M" << lat.M;
}

// One-row blocks (p = 1), one-column blocks (q = 1), d = 1, odd d with
// c > 1, a = M, c > 1 with p, q > 1 and even d, odd d with a non-square M,
// and c = 1 with odd M.
const Lat kLattices[] = {{24, 2, 6}, {16, 8, 4}, {30, 5, 6}, {36, 6, 4},
                         {24, 6, 6}, {48, 4, 6}, {36, 4, 6}, {60, 4, 5}};

const cd kNaN(NAN, NAN);

// The blocks s > d/2 of a full layout replaced by NaN: what is left is the
// half layout of a real window, and reading anything beyond it poisons the
// result.
std::vector<cd> poison_beyond_half(std::vector<cd> gfac, const Lat &lat, int R) {
    const ref::WalnutDims dim = ref::walnut_dims(lat.L, lat.a, lat.M);
    const std::size_t half = std::size_t(dim.c) * (dim.d / 2 + 1) * dim.p * dim.q * R;
    for (std::size_t i = half; i < gfac.size(); ++i) gfac[i] = kNaN;
    return gfac;
}

class Iwfac : public ::testing::TestWithParam<std::tuple<Lat, int>> {
  protected:
    const Lat &lat() const { return std::get<0>(GetParam()); }
    int L() const { return lat().L; }
    int a() const { return lat().a; }
    int M() const { return lat().M; }
    int R() const { return std::get<1>(GetParam()); }
    int d() const { return ref::walnut_dims(L(), a(), M()).d; }
    std::size_t size() const { return std::size_t(L()) * R(); }
};

TEST_P(Iwfac, ComplexFactorizationRoundTrip) {
    const auto g = ref::random_complex(size(), 31);
    std::vector<cd> gfac(size(), kNaN);
    wfac_cd(g.data(), L(), R(), a(), M(), gfac.data());
    const auto back = ref::into_guarded<cd>(
        size(), [&](cd *out) { iwfac_cd(gfac.data(), L(), R(), a(), M(), out); });
    EXPECT_TRUE(ref::all_close(back, g, d()));
}

TEST_P(Iwfac, RealFactorizationsRoundTrip) {
    const auto g = ref::random_real(size(), 32);

    std::vector<cd> full(size(), kNaN);
    wfac_d(g.data(), L(), R(), a(), M(), full.data());
    const auto from_full = ref::into_guarded<double>(
        size(), [&](double *out) { iwfac_d(full.data(), L(), R(), a(), M(), out); });
    EXPECT_TRUE(ref::all_close(from_full, g, d())) << "iwfac_d";

    // The half factorization in a buffer of the full length whose blocks
    // beyond the half layout keep their NaN.
    std::vector<cd> half(size(), kNaN);
    wfacreal_d(g.data(), L(), R(), a(), M(), half.data());
    const auto from_half = ref::into_guarded<double>(
        size(), [&](double *out) { iwfacreal_d(half.data(), L(), R(), a(), M(), out); });
    EXPECT_TRUE(ref::all_close(from_half, g, d())) << "iwfacreal_d";
}

// The full factorization of a complex window: iwfac_d restores its real part.
TEST_P(Iwfac, RealPartOfComplexWindow) {
    const auto g = ref::random_complex(size(), 33);
    std::vector<cd> gfac(size(), kNaN);
    wfac_cd(g.data(), L(), R(), a(), M(), gfac.data());
    const auto back = ref::into_guarded<double>(
        size(), [&](double *out) { iwfac_d(gfac.data(), L(), R(), a(), M(), out); });
    EXPECT_TRUE(ref::all_close(back, ref::real_part(g), d()));
}

// Arbitrary factor values (not the factorization of a window computed by
// the library) against the inverse sum in plain loops.
TEST_P(Iwfac, MatchesInverseSum) {
    const auto gfac = ref::random_complex(size(), 34);
    const auto want = ref::inverse_walnut(gfac, L(), R(), a(), M());

    const auto complex_out = ref::into_guarded<cd>(
        size(), [&](cd *out) { iwfac_cd(gfac.data(), L(), R(), a(), M(), out); });
    EXPECT_TRUE(ref::all_close(complex_out, want, d())) << "iwfac_cd";

    const auto real_out = ref::into_guarded<double>(
        size(), [&](double *out) { iwfac_d(gfac.data(), L(), R(), a(), M(), out); });
    EXPECT_TRUE(ref::all_close(real_out, ref::real_part(want), d())) << "iwfac_d";
}

// The half layout of a real window: blocks s = 0 and (even d) s = d/2 real,
// the others arbitrary; the blocks beyond are NaN, and the restored window
// is the inverse sum over the conjugate-extended layout.
TEST_P(Iwfac, HalfLayoutMatchesInverseSumOfConjugateExtension) {
    const ref::WalnutDims dim = ref::walnut_dims(L(), a(), M());
    auto gfac = ref::random_complex(size(), 35);
    const std::size_t block = std::size_t(dim.p) * dim.q * R();
    for (int r = 0; r < dim.c; ++r)
        for (int s : {0, dim.d % 2 == 0 ? dim.d / 2 : 0})
            for (std::size_t i = 0; i < block; ++i) {
                cd &v = gfac[(r + std::size_t(dim.c) * s) * block + i];
                v = v.real();
            }
    const auto half = poison_beyond_half(gfac, lat(), R());
    const auto want = ref::inverse_walnut(ref::conjugate_extend(half, L(), R(), a(), M()), L(),
                                          R(), a(), M());
    ASSERT_TRUE(ref::all_close(ref::imag_part(want), std::vector<double>(size()), d()))
        << "the test's layout does not belong to a real window";

    const auto got = ref::into_guarded<double>(
        size(), [&](double *out) { iwfacreal_d(half.data(), L(), R(), a(), M(), out); });
    EXPECT_TRUE(ref::all_close(got, ref::real_part(want), d()));
}

INSTANTIATE_TEST_SUITE_P(
    Lattices, Iwfac, ::testing::Combine(::testing::ValuesIn(kLattices), ::testing::Values(1, 2)),
    [](const auto &info) {
        std::ostringstream name;
        name << std::get<0>(info.param) << "_R" << std::get<1>(info.param);
        return name.str();
    });

// A factorization with only the blocks s = 0 nonzero: every short inverse
// DFT is exact, so each window sample is its factor value times the scale,
// bit for bit.  The scale is (1/sqrt(M))/d in this order; on these lattices
// 1/(sqrt(M) d) and the division by sqrt(M) round differently.
TEST(IwfacScale, AppliedAsOneOverRootMThenOverD) {
    const Lat lattices[] = {{36, 4, 6}, {18, 2, 3}, {30, 5, 6}};
    const int R = 2;
    for (const Lat &lat : lattices) {
        SCOPED_TRACE(::testing::Message() << lat);
        const ref::WalnutDims dim = ref::walnut_dims(lat.L, lat.a, lat.M);
        const double scale = (1.0 / std::sqrt(double(lat.M))) / double(dim.d);
        const std::size_t size = std::size_t(lat.L) * R;
        const std::size_t block0 = std::size_t(dim.c) * dim.p * dim.q * R;  // the blocks s = 0
        const auto dc = ref::random_complex(block0, 36);

        std::vector<cd> full(size, cd(0.0));
        std::copy(dc.begin(), dc.end(), full.begin());
        std::vector<cd> half(size, cd(0.0));
        for (std::size_t i = 0; i < block0; ++i) half[i] = dc[i].real();
        half = poison_beyond_half(half, lat, R);

        std::vector<cd> want(size, kNaN);
        for (int w = 0; w < R; ++w)
            for (int r = 0; r < dim.c; ++r)
                for (int l = 0; l < dim.q; ++l)
                    for (int k = 0; k < dim.p; ++k)
                        for (int t = 0; t < dim.d; ++t)
                            want[ref::walnut_position(lat.L, lat.a, lat.M, dim, r, k, l, t) +
                                 std::size_t(w) * lat.L] =
                                full[ref::walnut_index(dim, R, r, 0, k, l, w)] * scale;
        // The test's own check that its factor values are not all exactly
        // scalable both ways.
        bool distinguishes = false;
        for (const cd &v : dc)
            distinguishes |= v.real() * scale != v.real() / (std::sqrt(double(lat.M)) * dim.d);
        ASSERT_TRUE(distinguishes);

        const auto complex_out = ref::into_guarded<cd>(
            size, [&](cd *out) { iwfac_cd(full.data(), lat.L, R, lat.a, lat.M, out); });
        EXPECT_EQ(complex_out, want) << "iwfac_cd";
        const auto real_out = ref::into_guarded<double>(
            size, [&](double *out) { iwfac_d(full.data(), lat.L, R, lat.a, lat.M, out); });
        EXPECT_EQ(real_out, ref::real_part(want)) << "iwfac_d";
        const auto half_out = ref::into_guarded<double>(
            size, [&](double *out) { iwfacreal_d(half.data(), lat.L, R, lat.a, lat.M, out); });
        EXPECT_EQ(half_out, ref::real_part(want)) << "iwfacreal_d";
    }
}

// Sizes outside the domain: nothing is read (null factorizations) and
// nothing is written.
TEST(IwfacInvalidSizes, WriteNothing) {
    struct Row {
        int L, R, a, M;
    };
    const Row rows[] = {
        {25, 1, 5, 6},  // L not a multiple of lcm(a, M) = 30
        {20, 1, 4, 6},  // a multiple of a and of M, not of lcm = 12
        {0, 1, 2, 4},   {-8, 1, 2, 4}, {12, 1, 0, 4}, {12, 1, 3, 0},
        {12, 1, -3, 4}, {12, 0, 3, 4}, {12, -1, 3, 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "L " << row.L << ", R " << row.R << ", a " << row.a
                                          << ", M " << row.M);
        std::vector<cd> complex_out(64, kNaN);
        iwfac_cd(nullptr, row.L, row.R, row.a, row.M, complex_out.data());
        EXPECT_TRUE(ref::zeroed_then_guard(complex_out, 0));
        std::vector<double> real_out(64, NAN);
        iwfac_d(nullptr, row.L, row.R, row.a, row.M, real_out.data());
        EXPECT_TRUE(ref::zeroed_then_guard(real_out, 0));
        iwfacreal_d(nullptr, row.L, row.R, row.a, row.M, real_out.data());
        EXPECT_TRUE(ref::zeroed_then_guard(real_out, 0));
    }
}

}  // namespace
