// Linear-algebra adapters: the matrix product against plain loops for every
// pair of transposition codes, the Hermitian positive definite solve and the
// reduced singular value decomposition against independent plain-loop
// oracles, and the validation that turns an illegal argument into a status
// (the process must survive it, with every output untouched).
#include "reference.hpp"
#include "tesmal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ref::cd;

const cd kNaN(NAN, NAN);

// Reference LAPACK answers an illegal argument by printing a message and
// executing STOP, which ends the process with status 0: a test ended that
// way would pass.  For the tests of the adapters and of the window routines
// (which call them), an exit while a test runs is turned into a failure.
const char *g_running = nullptr;

class ExitDuringTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &info) override {
        const std::string suite = info.test_suite_name();
        if (suite.find("Linalg") != std::string::npos || suite.find("Gabwin") != std::string::npos)
            g_running = info.name();
    }
    void OnTestEnd(const ::testing::TestInfo &) override { g_running = nullptr; }
};

void exit_during_test() {
    if (g_running != nullptr) {
        std::fprintf(stderr, "the process ended during the test %s\n", g_running);
        std::_Exit(1);
    }
}

const bool kExitGuard = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ExitDuringTest);
    return std::atexit(exit_during_test) == 0;
}();

// Runs `call` on illegal arguments; returns what it printed on stdout (a
// BLAS whose error handler returns still prints its message).
template <class Call>
std::string illegal_call(Call &&call) {
    EXPECT_TRUE(kExitGuard) << "exit guard not registered";
    ::testing::internal::CaptureStdout();
    call();
    return ::testing::internal::GetCapturedStdout();
}

// A stored matrix of `rows` x `cols` with leading dimension ld >= rows, the
// padding rows NaN: an adapter that reads them poisons its result.
struct Stored {
    int rows, cols, ld;
    std::vector<cd> data;
    cd &at(int i, int j) { return data[i + std::size_t(j) * ld]; }
    cd at(int i, int j) const { return data[i + std::size_t(j) * ld]; }
};

Stored random_stored(int rows, int cols, int ld, unsigned seed) {
    Stored s{rows, cols, ld, std::vector<cd>(std::size_t(ld) * std::max(cols, 1), kNaN)};
    const auto values = ref::random_complex(std::size_t(rows) * cols, seed);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) s.at(i, j) = values[i + std::size_t(j) * rows];
    return s;
}

// The dense rows x cols matrix held by a stored one.
std::vector<cd> dense(const Stored &s) {
    std::vector<cd> out(std::size_t(s.rows) * s.cols);
    for (int j = 0; j < s.cols; ++j)
        for (int i = 0; i < s.rows; ++i) out[i + std::size_t(j) * s.rows] = s.at(i, j);
    return out;
}

// Padding rows still NaN.
::testing::AssertionResult padding_untouched(const Stored &s) {
    for (int j = 0; j < s.cols; ++j)
        for (int i = s.rows; i < s.ld; ++i)
            if (!ref::is_nan(s.at(i, j)))
                return ::testing::AssertionFailure() << "padding (" << i << ", " << j
                                                     << ") written: " << s.at(i, j);
    return ::testing::AssertionSuccess();
}

// Element (i, j) of op(X) for a CBLAS transposition code.
cd op(const Stored &x, int code, int i, int j) {
    switch (code) {
        case 111:
            return x.at(i, j);
        case 112:
            return x.at(j, i);
        default:
            return std::conj(x.at(j, i));
    }
}

// ---------------------------------------------------------------------------
// tesmal_gemm_d
// ---------------------------------------------------------------------------

struct GemmCase {
    int transa, transb, m, n, k, pad;
};

std::ostream &operator<<(std::ostream &os, const GemmCase &g) {
    return os << "ta" << g.transa << "_tb" << g.transb << "_m" << g.m << "_n" << g.n << "_k"
              << g.k << "_pad" << g.pad;
}

std::vector<GemmCase> gemm_cases() {
    std::vector<GemmCase> cases;
    for (int ta : {111, 112, 113})
        for (int tb : {111, 112, 113}) {
            cases.push_back({ta, tb, 3, 4, 2, 2});  // leading dimensions beyond the rows
            cases.push_back({ta, tb, 1, 5, 3, 0});  // leading dimensions equal to the rows
            cases.push_back({ta, tb, 4, 2, 3, 0});  // m > k > n: lda = k < m, ldb = n < k legal
        }
    cases.push_back({113, 111, 4, 4, 6, 1});  // the Gram matrix shape G^H G
    cases.push_back({111, 113, 2, 3, 0, 1});  // k = 0: C = beta C
    return cases;
}

class LinalgGemm : public ::testing::TestWithParam<GemmCase> {};

TEST_P(LinalgGemm, MatchesPlainProduct) {
    const GemmCase g = GetParam();
    const bool ta_plain = g.transa == 111, tb_plain = g.transb == 111;
    const Stored A = random_stored(ta_plain ? g.m : g.k, ta_plain ? g.k : g.m,
                                   (ta_plain ? g.m : g.k) + g.pad, 41);
    const Stored B = random_stored(tb_plain ? g.k : g.n, tb_plain ? g.n : g.k,
                                   (tb_plain ? g.k : g.n) + g.pad, 42);
    Stored C = random_stored(g.m, g.n, g.m + g.pad, 43);
    const Stored C0 = C;
    const cd alpha(0.75, -1.25), beta(-0.5, 2.0);

    std::vector<cd> want(std::size_t(g.m) * g.n);
    for (int j = 0; j < g.n; ++j)
        for (int i = 0; i < g.m; ++i) {
            cd sum = 0;
            for (int x = 0; x < g.k; ++x) sum += op(A, g.transa, i, x) * op(B, g.transb, x, j);
            want[i + std::size_t(j) * g.m] = alpha * sum + beta * C0.at(i, j);
        }
    C.data.push_back(kNaN);  // guard after the last column
    tesmal_gemm_d(g.transa, g.transb, g.m, g.n, g.k, &alpha, A.data.data(), A.ld, B.data.data(),
                  B.ld, &beta, C.data.data(), C.ld);
    EXPECT_TRUE(ref::is_nan(C.data.back())) << "written past C";
    C.data.pop_back();
    EXPECT_TRUE(ref::all_close(dense(C), want, g.k + 1));
    EXPECT_TRUE(padding_untouched(C));
}

INSTANTIATE_TEST_SUITE_P(Shapes, LinalgGemm, ::testing::ValuesIn(gemm_cases()),
                         [](const auto &info) {
                             std::ostringstream name;
                             name << info.param;
                             return name.str();
                         });

// Illegal arguments compute nothing and print nothing: C keeps every value.
// With the checks missing, reference BLAS would end the test binary here.
TEST(LinalgGemmValidation, IllegalArgumentsLeaveCUntouched) {
    struct Row {
        const char *what;
        int transa, transb, m, n, k, lda, ldb, ldc;
    };
    // Legal: transa = transb = 111, m = 3, n = 4, k = 2, lda = 3, ldb = 2, ldc = 3.
    const Row rows[] = {
        {"transa 110", 110, 111, 3, 4, 2, 3, 2, 3},
        {"transa 114", 114, 111, 3, 4, 2, 3, 2, 3},
        {"transb 0", 111, 0, 3, 4, 2, 3, 2, 3},
        {"transb 'N'", 111, 'N', 3, 4, 2, 3, 2, 3},
        {"m < 0", 111, 111, -1, 4, 2, 3, 2, 3},
        {"n < 0", 111, 111, 3, -1, 2, 3, 2, 3},
        {"k < 0", 111, 111, 3, 4, -1, 3, 2, 3},
        {"lda < m", 111, 111, 3, 4, 2, 2, 2, 3},
        {"lda < k, A transposed", 112, 111, 3, 4, 2, 1, 2, 3},
        {"lda < k, A conjugate transposed", 113, 111, 3, 4, 2, 1, 2, 3},
        {"lda 0 with m 0", 111, 111, 0, 4, 2, 0, 2, 1},
        {"ldb < k", 111, 111, 3, 4, 2, 3, 1, 3},
        {"ldb < n, B transposed", 111, 112, 3, 4, 2, 3, 3, 3},
        {"ldb < n, B conjugate transposed", 111, 113, 3, 4, 2, 3, 3, 3},
        {"ldc < m", 111, 111, 3, 4, 2, 3, 2, 2},
        {"ldc 0 with m 0", 111, 111, 0, 4, 2, 1, 2, 0},
    };
    const auto A = ref::random_complex(64, 44), B = ref::random_complex(64, 45);
    const auto C0 = ref::random_complex(64, 46);
    const cd alpha(1.0, 0.5), beta(0.0, 0.0);
    for (const Row &row : rows) {
        auto C = C0;
        const std::string printed = illegal_call([&] {
            tesmal_gemm_d(row.transa, row.transb, row.m, row.n, row.k, &alpha, A.data(),
                          row.lda, B.data(), row.ldb, &beta, C.data(), row.ldc);
        });
        EXPECT_EQ(C, C0) << row.what;
        EXPECT_EQ(printed, "") << row.what;
    }
}

// ---------------------------------------------------------------------------
// tesmal_posv_d
// ---------------------------------------------------------------------------

// A Hermitian positive definite system: A = H H^H + I with only its upper
// triangle stored (the strict lower triangle and the padding NaN), three
// right-hand sides, leading dimensions beyond n.
TEST(LinalgPosv, SolvesHermitianPositiveDefiniteSystem) {
    const int n = 5, nrhs = 3, lda = 7, ldb = 6;
    const Stored H = random_stored(n, n, n, 47);
    auto full = ref::matmul(dense(H), ref::adjoint(dense(H), n, n), n, n, n);
    for (int i = 0; i < n; ++i) full[i + std::size_t(i) * n] += 1.0;
    Stored A{n, n, lda, std::vector<cd>(std::size_t(lda) * n, kNaN)};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) A.at(i, j) = full[i + std::size_t(j) * n];
    Stored B = random_stored(n, nrhs, ldb, 48);
    const auto rhs = dense(B);

    EXPECT_EQ(tesmal_posv_d(n, nrhs, A.data.data(), lda, B.data.data(), ldb), 0);
    const auto X = dense(B);
    EXPECT_TRUE(ref::all_close(X, ref::solve(full, rhs, n, nrhs), 4 * n));
    EXPECT_TRUE(ref::all_close(ref::matmul(full, X, n, n, nrhs), rhs, 4 * n));
    EXPECT_TRUE(padding_untouched(B));

    // The upper triangle now holds the Cholesky factor U with U^H U = A.
    std::vector<cd> U(std::size_t(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) U[i + std::size_t(j) * n] = A.at(i, j);
    EXPECT_TRUE(ref::all_close(ref::matmul(ref::adjoint(U, n, n), U, n, n, n), full, n));
}

// Hermitian matrices that are not positive definite, with exactly
// representable entries so that the failing pivot is exact: the status is
// the order of the first leading minor that is not positive definite, and B
// keeps its values bit for bit.
TEST(LinalgPosv, NotPositiveDefiniteLeavesBUnchanged) {
    struct Row {
        const char *what;
        std::vector<cd> column;  // v of v v^H, or the diagonal of a diagonal matrix
        bool rank_one;
        int status;
    };
    const int n = 4, nrhs = 2;
    const Row rows[] = {
        {"zero matrix", {0.0, 0.0, 0.0, 0.0}, false, 1},
        {"rank one", {1.0, 2.0, cd(1.0, 1.0), 3.0}, true, 2},
        {"indefinite diagonal", {2.0, 1.0, -1.0, 4.0}, false, 3},
        {"singular diagonal", {1.0, 3.0, 2.0, 0.0}, false, 4},
    };
    for (const Row &row : rows) {
        std::vector<cd> A(std::size_t(n) * n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                A[i + std::size_t(j) * n] = row.rank_one ? row.column[i] * std::conj(row.column[j])
                                            : i == j     ? row.column[i]
                                                         : cd(0.0);
        auto B = ref::random_complex(std::size_t(n) * nrhs, 49);
        const auto B0 = B;
        EXPECT_EQ(tesmal_posv_d(n, nrhs, A.data(), n, B.data(), n), row.status) << row.what;
        EXPECT_EQ(B, B0) << row.what;
    }
}

// Illegal arguments: LAPACK's code for the first of them (uplo, n, nrhs, A,
// lda, B, ldb: -2 for n, -3 for nrhs, -5 for lda, -7 for ldb), nothing
// printed, A and B untouched.
TEST(LinalgPosvValidation, IllegalArgumentsReturnTheirCode) {
    struct Row {
        int n, nrhs, lda, ldb, status;
    };
    const Row rows[] = {
        {-1, 1, 1, 1, -2}, {-1, -1, 1, 1, -2}, {3, -1, 3, 3, -3}, {3, 1, 2, 3, -5},
        {0, 1, 0, 1, -5},  {3, 1, 3, 2, -7},   {0, 1, 1, 0, -7},  {3, -2, 1, 1, -3},
    };
    const auto A0 = ref::random_complex(32, 50), B0 = ref::random_complex(32, 51);
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "n " << row.n << ", nrhs " << row.nrhs << ", lda "
                                          << row.lda << ", ldb " << row.ldb);
        auto A = A0, B = B0;
        int status = 0;
        const std::string printed = illegal_call(
            [&] { status = tesmal_posv_d(row.n, row.nrhs, A.data(), row.lda, B.data(), row.ldb); });
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(A, A0);
        EXPECT_EQ(B, B0);
    }
}

// ---------------------------------------------------------------------------
// tesmal_gesvd_d
// ---------------------------------------------------------------------------

struct SvdShape {
    int m, n;
};

std::ostream &operator<<(std::ostream &os, const SvdShape &s) {
    return os << "m" << s.m << "_n" << s.n;
}

class LinalgGesvd : public ::testing::TestWithParam<SvdShape> {};

// U diag(S) VT reconstructs A; S is descending and equals the square roots
// of the eigenvalues of the smaller Gram matrix (computed by plain Jacobi
// rotations); U has orthonormal columns, VT orthonormal rows.  Every array
// has padding rows (NaN) that must stay unread and unwritten.
TEST_P(LinalgGesvd, ReducedDecompositionReconstructsMatrix) {
    const int m = GetParam().m, n = GetParam().n, mn = std::min(m, n);
    Stored A = random_stored(m, n, m + 2, 52);
    const auto A0 = dense(A);
    Stored U{m, mn, m + 1, std::vector<cd>(std::size_t(m + 1) * mn, kNaN)};
    Stored VT{mn, n, mn + 1, std::vector<cd>(std::size_t(mn + 1) * n, kNaN)};
    std::vector<double> S(mn + 1, NAN);

    ASSERT_EQ(tesmal_gesvd_d(m, n, A.data.data(), A.ld, S.data(), U.data.data(), U.ld,
                             VT.data.data(), VT.ld),
              0);
    EXPECT_TRUE(std::isnan(S.back())) << "written past S";
    S.pop_back();
    EXPECT_TRUE(padding_untouched(U));
    EXPECT_TRUE(padding_untouched(VT));

    for (int i = 0; i < mn; ++i) {
        EXPECT_GE(S[i], 0.0) << i;
        if (i > 0) {
            EXPECT_LE(S[i], S[i - 1]) << i;
        }
    }
    const auto gram = m <= n ? ref::matmul(A0, ref::adjoint(A0, m, n), m, n, m)
                             : ref::matmul(ref::adjoint(A0, m, n), A0, n, m, n);
    auto eigen = ref::hermitian_eigen(gram, mn).values;
    std::sort(eigen.begin(), eigen.end(), std::greater<>());
    std::vector<double> want_s(mn);
    for (int i = 0; i < mn; ++i) want_s[i] = std::sqrt(std::max(eigen[i], 0.0));
    EXPECT_TRUE(ref::all_close(S, want_s, m * n));

    const auto Ud = dense(U), VTd = dense(VT);
    std::vector<cd> US = Ud;
    for (int j = 0; j < mn; ++j)
        for (int i = 0; i < m; ++i) US[i + std::size_t(j) * m] *= S[j];
    EXPECT_TRUE(ref::all_close(ref::matmul(US, VTd, m, mn, n), A0, m * n)) << "U diag(S) VT";

    std::vector<cd> identity(std::size_t(mn) * mn);
    for (int i = 0; i < mn; ++i) identity[i + std::size_t(i) * mn] = 1.0;
    EXPECT_TRUE(ref::all_close(ref::matmul(ref::adjoint(Ud, m, mn), Ud, mn, m, mn), identity, m))
        << "U^H U";
    EXPECT_TRUE(ref::all_close(ref::matmul(VTd, ref::adjoint(VTd, mn, n), mn, n, mn), identity, n))
        << "VT VT^H";
}

INSTANTIATE_TEST_SUITE_P(Shapes, LinalgGesvd,
                         ::testing::Values(SvdShape{3, 5}, SvdShape{2, 6}, SvdShape{4, 4},
                                           SvdShape{5, 3}, SvdShape{1, 3}, SvdShape{4, 1}),
                         [](const auto &info) {
                             std::ostringstream name;
                             name << info.param;
                             return name.str();
                         });

// Illegal arguments: LAPACK's code for the first of them (jobu, jobvt, m, n,
// A, lda, S, U, ldu, VT, ldvt: -3, -4, -6, -9, -11), nothing printed, every
// array untouched.
TEST(LinalgGesvdValidation, IllegalArgumentsReturnTheirCode) {
    struct Row {
        int m, n, lda, ldu, ldvt, status;
    };
    const Row rows[] = {
        {-1, 2, 1, 1, 1, -3}, {2, -1, 2, 2, 1, -4}, {-1, -1, 1, 1, 1, -3}, {3, 2, 2, 3, 2, -6},
        {0, 2, 0, 1, 1, -6},  {3, 2, 3, 2, 2, -9},  {3, 2, 3, 3, 1, -11},  {2, 3, 2, 2, 1, -11},
        {2, 3, 2, 2, 0, -11}, {2, 2, 2, 0, 2, -9},
    };
    const auto A0 = ref::random_complex(32, 53), U0 = ref::random_complex(32, 54),
               VT0 = ref::random_complex(32, 55);
    const auto S0 = ref::random_real(16, 56);
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "m " << row.m << ", n " << row.n << ", lda "
                                          << row.lda << ", ldu " << row.ldu << ", ldvt "
                                          << row.ldvt);
        auto A = A0, U = U0, VT = VT0;
        auto S = S0;
        int status = 0;
        const std::string printed = illegal_call([&] {
            status = tesmal_gesvd_d(row.m, row.n, A.data(), row.lda, S.data(), U.data(), row.ldu,
                                    VT.data(), row.ldvt);
        });
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(A, A0);
        EXPECT_EQ(S, S0);
        EXPECT_EQ(U, U0);
        EXPECT_EQ(VT, VT0);
    }
}

}  // namespace
