// Walnut factorization of windows: the full layout against a plain-loop
// evaluation of its defining sum, the half layout of real windows, its size,
// and sizes outside the domain.
#include "reference.hpp"
#include "tesmal.h"

#include <algorithm>
#include <numeric>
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

// Lattice quantities computed independently of the library.
struct Dims {
    int c, p, q, d;
};

Dims dims(const Lat &lat) {
    const int c = std::gcd(lat.a, lat.M);
    const int p = lat.a / c, q = lat.M / c;
    return {c, p, q, lat.L / (p * lat.M)};
}

// G(r, s; k, l, w) = sqrt(M) sum_t g_w((r + k M - l a + t p M) mod L)
// exp(-2 pi i s t / d) at k + p l + p q w + p q R r + p q R c s.
template <class T>
std::vector<cd> factorization(const std::vector<T> &g, const Lat &lat, int R) {
    const auto [c, p, q, d] = dims(lat);
    const int L = lat.L, a = lat.a, M = lat.M;
    std::vector<cd> out(static_cast<std::size_t>(L) * R);
    for (int r = 0; r < c; ++r)
        for (int s = 0; s < d; ++s)
            for (int w = 0; w < R; ++w)
                for (int l = 0; l < q; ++l)
                    for (int k = 0; k < p; ++k) {
                        cd sum = 0;
                        for (int t = 0; t < d; ++t) {
                            const int index =
                                ref::mod(r + std::int64_t{k} * M - std::int64_t{l} * a +
                                             std::int64_t{t} * p * M,
                                         L);
                            sum += cd(g[index + std::size_t(w) * L]) *
                                   ref::unit_root(std::int64_t{s} * t, d, -1);
                        }
                        const std::size_t at = k + std::size_t(p) * l +
                                               std::size_t(p) * q * w +
                                               std::size_t(p) * q * R * r +
                                               std::size_t(p) * q * R * c * s;
                        out[at] = std::sqrt(double(M)) * sum;
                    }
    return out;
}

// Lattices with one-row blocks (p = 1), one-column blocks (q = 1), d = 1,
// odd d, a = M, c > 1 with p, q > 1, and c = 1 with odd M.
const Lat kLattices[] = {{24, 2, 6}, {16, 8, 4}, {30, 5, 6}, {36, 6, 4},
                         {24, 6, 6}, {48, 4, 6}, {24, 4, 6}, {60, 4, 5}};

class Wfac : public ::testing::TestWithParam<std::tuple<Lat, int>> {
  protected:
    Lat lat() const { return std::get<0>(GetParam()); }
    int R() const { return std::get<1>(GetParam()); }
    std::size_t size() const { return std::size_t(lat().L) * R(); }
};

TEST_P(Wfac, ComplexWindowsMatchDefiningSum) {
    const auto g = ref::random_complex(size(), 11);
    std::vector<cd> gfac(size(), cd(NAN, NAN));
    wfac_cd(g.data(), lat().L, R(), lat().a, lat().M, gfac.data());
    EXPECT_TRUE(ref::all_close(gfac, factorization(g, lat(), R()), dims(lat()).d));
}

TEST_P(Wfac, RealWindowsMatchDefiningSumAndComplexTwin) {
    const auto g = ref::random_real(size(), 12);
    std::vector<cd> gfac(size(), cd(NAN, NAN));
    wfac_d(g.data(), lat().L, R(), lat().a, lat().M, gfac.data());
    EXPECT_TRUE(ref::all_close(gfac, factorization(g, lat(), R()), dims(lat()).d));

    const auto gc = ref::to_complex(g);
    std::vector<cd> twin(size(), cd(NAN, NAN));
    wfac_cd(gc.data(), lat().L, R(), lat().a, lat().M, twin.data());
    EXPECT_TRUE(ref::all_close(gfac, twin, dims(lat()).d));
}

TEST_P(Wfac, RealWindowBlocksSAndDMinusSAreConjugate) {
    const auto [c, p, q, d] = dims(lat());
    const auto g = ref::random_real(size(), 13);
    std::vector<cd> gfac(size());
    wfac_d(g.data(), lat().L, R(), lat().a, lat().M, gfac.data());
    const std::size_t block = std::size_t(p) * q * R();
    double scale = 0;
    for (const cd &v : gfac) scale = std::max(scale, std::abs(v));
    const double tol = ref::tolerance(d, scale);
    for (int r = 0; r < c; ++r)
        for (int s = 1; s < d; ++s)
            for (std::size_t i = 0; i < block; ++i) {
                const cd x = gfac[(r + std::size_t(c) * s) * block + i];
                const cd y = gfac[(r + std::size_t(c) * (d - s)) * block + i];
                ASSERT_LE(std::abs(x - std::conj(y)), tol)
                    << "r " << r << ", s " << s << ", entry " << i;
            }
}

TEST_P(Wfac, HalfLayoutIsLeadingPartOfFullLayout) {
    const auto [c, p, q, d] = dims(lat());
    const std::size_t half = std::size_t(d / 2 + 1) * p * lat().M * R();
    ASSERT_EQ(std::size_t(wfacreal_size(lat().L, lat().a, lat().M)) * R(), half);

    const auto g = ref::random_real(size(), 14);
    std::vector<cd> full(size());
    wfac_d(g.data(), lat().L, R(), lat().a, lat().M, full.data());
    // One value past the half layout shows that nothing more is written.
    std::vector<cd> got(half + 1, cd(NAN, NAN));
    wfacreal_d(g.data(), lat().L, R(), lat().a, lat().M, got.data());
    EXPECT_TRUE(std::isnan(got[half].real()));
    got.pop_back();
    EXPECT_TRUE(ref::all_close(got, std::vector<cd>(full.begin(), full.begin() + half), d));
}

INSTANTIATE_TEST_SUITE_P(
    Lattices, Wfac, ::testing::Combine(::testing::ValuesIn(kLattices), ::testing::Values(1, 2, 3)),
    [](const auto &info) {
        std::ostringstream name;
        name << std::get<0>(info.param) << "_R" << std::get<1>(info.param);
        return name.str();
    });

// With d = 1 the short DFTs are the identity: the factorization is sqrt(M)
// times a permutation of the samples, bit for bit.
TEST(WfacPermutation, LengthOneTransformsPermuteScaledSamples) {
    const Lat lat{30, 5, 6};
    ASSERT_EQ(dims(lat).d, 1);
    const int R = 2;
    const auto g = ref::random_complex(std::size_t(lat.L) * R, 21);
    std::vector<cd> gfac(g.size());
    wfac_cd(g.data(), lat.L, R, lat.a, lat.M, gfac.data());
    std::vector<cd> want(g.size());
    std::transform(g.begin(), g.end(), want.begin(),
                   [&](cd v) { return std::sqrt(double(lat.M)) * v; });
    const auto order = [](cd x, cd y) {
        return std::pair(x.real(), x.imag()) < std::pair(y.real(), y.imag());
    };
    std::sort(gfac.begin(), gfac.end(), order);
    std::sort(want.begin(), want.end(), order);
    EXPECT_EQ(gfac, want);
}

TEST(WfacrealSize, KnownLattices) {
    struct Row {
        Lat lat;
        int size;
    };
    const Row rows[] = {
        {{24, 4, 6}, 24},  // c = 2, p = 2, q = 3, d = 2
        {{36, 6, 4}, 24},  // d = 3: (d + 1)/2 of the blocks
        {{30, 5, 6}, 30},  // d = 1: everything
        {{24, 2, 6}, 18},  // p = 1, d = 4: three of four blocks
        {{60, 4, 5}, 40},  // c = 1, d = 3
    };
    for (const Row &row : rows)
        EXPECT_EQ(wfacreal_size(row.lat.L, row.lat.a, row.lat.M), row.size) << row.lat;
}

// Sizes outside the domain: nothing is read (null windows) and nothing is
// written; the half size is 0.
TEST(WfacInvalidSizes, WriteNothing) {
    struct Row {
        int L, R, a, M;
    };
    const Row rows[] = {
        {25, 1, 5, 6},  // L not a multiple of lcm(a, M) = 30
        {20, 1, 4, 6},  // L a multiple of a and M but not of lcm = 12
        {0, 1, 2, 4},   {-8, 1, 2, 4}, {12, 1, 0, 4},
        {12, 1, 3, 0},  {12, 1, -3, 4}, {12, 0, 3, 4}, {12, -1, 3, 4},
    };
    for (const Row &row : rows) {
        const cd sentinel(7.0, -7.0);
        std::vector<cd> out(64, sentinel);
        wfac_cd(nullptr, row.L, row.R, row.a, row.M, out.data());
        wfac_d(nullptr, row.L, row.R, row.a, row.M, out.data());
        wfacreal_d(nullptr, row.L, row.R, row.a, row.M, out.data());
        EXPECT_EQ(out, std::vector<cd>(64, sentinel))
            << "L " << row.L << ", R " << row.R << ", a " << row.a << ", M " << row.M;
        if (row.R == 1) {
            EXPECT_EQ(wfacreal_size(row.L, row.a, row.M), 0) << row.L;
        }
    }
}

}  // namespace
