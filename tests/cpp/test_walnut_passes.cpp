// The full-length engines run their residues in passes of several at a time.
// On lattices with more residues than a pass holds, so that the last pass is
// partial, the results must not depend on the number of residues per pass:
// every choice, from one residue per pass to all of them at once, agrees
// with the defining sums and with the exported routines, and writes every
// output value.  The window factorizations, which run in passes too, are
// checked against their defining sums on the same lattices.
#include "internal.hpp"
#include "reference.hpp"
#include "tesmal.h"

#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ref::cd;
using ref::into_guarded;

struct Lat {
    int L, a, M;
    int N() const { return L / a; }
    int M2() const { return M / 2 + 1; }
    int c() const { return tesmal::Lattice::of(L, a, M).c; }
};

std::ostream &operator<<(std::ostream &os, const Lat &lat) {
    return os << "L" << lat.L << "_a" << lat.a << "_M" << lat.M;
}

// More residues than one pass of complex (or real) samples holds.
const Lat kLattices[] = {
    {600, 40, 60},   // c = 20, p = 2, q = 3, odd d = 5
    {888, 74, 111},  // c = 37 (prime), p = 2, q = 3, d = 4
    {1360, 34, 68},  // c = 34, p = 1, q = 2, d = 20
    {1050, 70, 35},  // c = 35, q = 1, p = 2, odd M, odd d = 15
};

dgt_phasetype phase(int pt) { return static_cast<dgt_phasetype>(pt); }

// Residues per pass: one, a few that leave partial passes, the whole c in
// one pass, and 0 for the exported routine's own choice.
std::vector<int> pass_sizes(const Lat &lat) { return {0, 1, 2, 3, 7, 16, lat.c()}; }

std::string pass_name(int residues) {
    return residues == 0 ? std::string("exported routine")
                         : "residues per pass " + std::to_string(residues);
}

class WalnutPasses : public ::testing::TestWithParam<std::tuple<Lat, int>> {
  protected:
    const Lat &lat() const { return std::get<0>(GetParam()); }
    int pt() const { return std::get<1>(GetParam()); }
    bool timeinv() const { return pt() != 0; }
    static constexpr int W = 2;
    std::size_t coef_size(int rows) const { return std::size_t(rows) * lat().N() * W; }
    std::size_t signal_size() const { return std::size_t(lat().L) * W; }
    // Each coefficient sums L products, each signal sample M*N.
    std::int64_t forward_terms() const { return lat().L; }
    std::int64_t inverse_terms() const { return std::int64_t{lat().M} * lat().N(); }
};

TEST_P(WalnutPasses, ComplexForwardIndependentOfPasses) {
    const Lat &l = lat();
    const auto f = ref::random_complex(signal_size(), 1);
    const auto g = ref::random_complex(l.L, 2);
    const auto want = ref::dgt(f, g, l.L, W, l.a, l.M, timeinv());
    for (int residues : pass_sizes(l)) {
        SCOPED_TRACE(pass_name(residues));
        const auto c = into_guarded<cd>(coef_size(l.M), [&](cd *out) {
            if (residues == 0)
                dgt_long_cd(f.data(), g.data(), l.L, W, l.a, l.M, phase(pt()), out);
            else
                tesmal::dgt_long_passes(f.data(), g.data(), l.L, W, l.a, l.M, phase(pt()), out,
                                        residues);
        });
        EXPECT_TRUE(ref::all_close(c, want, forward_terms()));
    }
}

TEST_P(WalnutPasses, RealForwardIndependentOfPasses) {
    const Lat &l = lat();
    const auto f = ref::random_real(signal_size(), 3);
    const auto g = ref::random_real(l.L, 4);
    const auto want = ref::dgt(f, g, l.L, W, l.a, l.M, timeinv());
    std::vector<cd> want_half;
    for (std::size_t col = 0; col < want.size() / l.M; ++col)
        want_half.insert(want_half.end(), want.begin() + col * l.M,
                         want.begin() + col * l.M + l.M2());
    for (int residues : pass_sizes(l)) {
        SCOPED_TRACE(pass_name(residues));
        const auto full = into_guarded<cd>(coef_size(l.M), [&](cd *out) {
            if (residues == 0)
                dgt_long_d(f.data(), g.data(), l.L, W, l.a, l.M, phase(pt()), out);
            else
                tesmal::dgt_long_real_passes(f.data(), g.data(), l.L, W, l.a, l.M, phase(pt()),
                                             out, residues);
        });
        EXPECT_TRUE(ref::all_close(full, want, forward_terms())) << "all M rows";
        const auto half = into_guarded<cd>(coef_size(l.M2()), [&](cd *out) {
            if (residues == 0)
                dgtreal_long_d(f.data(), g.data(), l.L, W, l.a, l.M, phase(pt()), out);
            else
                tesmal::dgtreal_long_passes(f.data(), g.data(), l.L, W, l.a, l.M, phase(pt()),
                                            out, residues);
        });
        EXPECT_TRUE(ref::all_close(half, want_half, forward_terms())) << "M/2 + 1 rows";
    }
}

TEST_P(WalnutPasses, ComplexInverseIndependentOfPasses) {
    const Lat &l = lat();
    const auto coef = ref::random_complex(coef_size(l.M), 5);
    const auto g = ref::random_complex(l.L, 6);
    const auto want = ref::idgt(coef, g, l.L, W, l.a, l.M, timeinv());
    for (int residues : pass_sizes(l)) {
        SCOPED_TRACE(pass_name(residues));
        const auto f = into_guarded<cd>(signal_size(), [&](cd *out) {
            if (residues == 0)
                idgt_long_d(coef.data(), g.data(), l.L, W, l.a, l.M, phase(pt()), out);
            else
                tesmal::idgt_long_passes(coef.data(), g.data(), l.L, W, l.a, l.M, phase(pt()),
                                         out, residues);
        });
        EXPECT_TRUE(ref::all_close(f, want, inverse_terms()));
    }
}

TEST_P(WalnutPasses, RealInverseIndependentOfPasses) {
    const Lat &l = lat();
    const auto coef = ref::random_complex(coef_size(l.M2()), 7);
    const auto g = ref::random_real(l.L, 8);
    const auto want = ref::real_part(ref::idgt(ref::hermitian_extend(coef, l.M),
                                               ref::to_complex(g), l.L, W, l.a, l.M, timeinv()));
    for (int residues : pass_sizes(l)) {
        SCOPED_TRACE(pass_name(residues));
        const auto f = into_guarded<double>(signal_size(), [&](double *out) {
            if (residues == 0)
                idgtreal_long_d(coef.data(), g.data(), l.L, W, l.a, l.M, phase(pt()), out);
            else
                tesmal::idgtreal_long_passes(coef.data(), g.data(), l.L, W, l.a, l.M,
                                             phase(pt()), out, residues);
        });
        EXPECT_TRUE(ref::all_close(f, want, inverse_terms()));
    }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Lat, int>> &info) {
    std::ostringstream name;
    name << std::get<0>(info.param) << "_pt" << std::get<1>(info.param);
    return name.str();
}

INSTANTIATE_TEST_SUITE_P(Lattices, WalnutPasses,
                         ::testing::Combine(::testing::ValuesIn(kLattices),
                                            ::testing::Values(0, 1)),
                         case_name);

// The factorizations of two windows at once, full and half, against the
// defining sum on the same lattices.
class WindowFactorPasses : public ::testing::TestWithParam<Lat> {};

TEST_P(WindowFactorPasses, FactorizationsMatchDefiningSum) {
    const Lat &l = GetParam();
    constexpr int R = 2;
    const auto g = ref::random_complex(std::size_t(l.L) * R, 9);
    const auto gr = ref::random_real(std::size_t(l.L) * R, 10);
    const auto full = into_guarded<cd>(std::size_t(l.L) * R, [&](cd *out) {
        wfac_cd(g.data(), l.L, R, l.a, l.M, out);
    });
    EXPECT_TRUE(ref::all_close(full, ref::walnut(g, l.L, R, l.a, l.M), l.L)) << "wfac_cd";
    const auto want_real = ref::walnut(gr, l.L, R, l.a, l.M);
    const auto real = into_guarded<cd>(std::size_t(l.L) * R, [&](cd *out) {
        wfac_d(gr.data(), l.L, R, l.a, l.M, out);
    });
    EXPECT_TRUE(ref::all_close(real, want_real, l.L)) << "wfac_d";
    // The half factorization holds blocks s <= d/2 at the indices of the
    // full one.
    const std::size_t half_size = std::size_t(wfacreal_size(l.L, l.a, l.M)) * R;
    const auto half = into_guarded<cd>(half_size, [&](cd *out) {
        wfacreal_d(gr.data(), l.L, R, l.a, l.M, out);
    });
    const std::vector<cd> want_half(want_real.begin(), want_real.begin() + half_size);
    EXPECT_TRUE(ref::all_close(half, want_half, l.L)) << "wfacreal_d";
}

INSTANTIATE_TEST_SUITE_P(Lattices, WindowFactorPasses, ::testing::ValuesIn(kLattices),
                         [](const ::testing::TestParamInfo<Lat> &info) {
                             std::ostringstream name;
                             name << info.param;
                             return name.str();
                         });

}  // namespace
