// Adapters to the double complex BLAS and LAPACK routines the window
// computations need: a matrix product, a Hermitian positive definite solve
// and a reduced singular value decomposition.  They translate by-value
// integers into the reference Fortran calling convention (every argument by
// address, the hidden lengths of the character arguments appended), and
// they validate their arguments first: reference LAPACK answers an illegal
// argument by printing a message and ending the process, which a library
// must never let happen to its caller.
#include "linalg.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>

// The hidden length of a character argument: gfortran (version 8 on)
// passes it as a size_t after the last regular argument.
using fortran_length = std::size_t;

extern "C" {
void zgemm_(const char *transa, const char *transb, const int *m, const int *n, const int *k,
            const tesmal_complex *alpha, const tesmal_complex *A, const int *lda,
            const tesmal_complex *B, const int *ldb, const tesmal_complex *beta,
            tesmal_complex *C, const int *ldc, fortran_length transa_length,
            fortran_length transb_length);
void zposv_(const char *uplo, const int *n, const int *nrhs, tesmal_complex *A, const int *lda,
            tesmal_complex *B, const int *ldb, int *info, fortran_length uplo_length);
void zgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, tesmal_complex *A,
             const int *lda, double *S, tesmal_complex *U, const int *ldu, tesmal_complex *VT,
             const int *ldvt, tesmal_complex *work, const int *lwork, double *rwork, int *info,
             fortran_length jobu_length, fortran_length jobvt_length);
}

namespace {

using tesmal::complex;

// The BLAS character of a CBLAS transposition code, or 0 for another code.
char transposition(int code) {
    switch (code) {
        case 111:
            return 'N';
        case 112:
            return 'T';
        case 113:
            return 'C';
        default:
            return 0;
    }
}

}  // namespace

extern "C" {

void tesmal_gemm_d(int transa, int transb, int m, int n, int k, const complex *alpha,
                   const complex *A, int lda, const complex *B, int ldb, const complex *beta,
                   complex *C, int ldc) {
    const char ta = transposition(transa), tb = transposition(transb);
    // The rows of A and of B as stored.
    const int rows_a = ta == 'N' ? m : k, rows_b = tb == 'N' ? k : n;
    if (ta == 0 || tb == 0 || m < 0 || n < 0 || k < 0 || lda < std::max(1, rows_a) ||
        ldb < std::max(1, rows_b) || ldc < std::max(1, m))
        return;
    zgemm_(&ta, &tb, &m, &n, &k, alpha, A, &lda, B, &ldb, beta, C, &ldc, 1, 1);
}

int tesmal_posv_d(int n, int nrhs, complex *A, int lda, complex *B, int ldb) {
    // LAPACK's numbering of the arguments: uplo, n, nrhs, A, lda, B, ldb.
    if (n < 0) return -2;
    if (nrhs < 0) return -3;
    if (lda < std::max(1, n)) return -5;
    if (ldb < std::max(1, n)) return -7;
    const char uplo = 'U';
    int info = 0;
    zposv_(&uplo, &n, &nrhs, A, &lda, B, &ldb, &info, 1);
    return info;
}

int tesmal_gesvd_d(int m, int n, complex *A, int lda, double *S, complex *U, int ldu,
                   complex *VT, int ldvt) {
    return tesmal::SvdWorkspace(m, n).decompose(A, lda, S, U, ldu, VT, ldvt);
}

}  // extern "C"

namespace tesmal {

int SvdWorkspace::decompose(complex *A, int lda, double *S, complex *U, int ldu, complex *VT,
                            int ldvt) {
    int m = m_, n = n_;
    // LAPACK's numbering: jobu, jobvt, m, n, A, lda, S, U, ldu, VT, ldvt.
    if (m < 0) return -3;
    if (n < 0) return -4;
    if (lda < std::max(1, m)) return -6;
    if (ldu < std::max(1, m)) return -9;
    if (ldvt < std::max(1, std::min(m, n))) return -11;
    const char job = 'S';
    int info = 0;
    if (lwork_ == 0) {
        const int larger = std::max(m, n), smaller = std::min(m, n);
        rwork_ = Block<double>(std::max<i64>(1, 5 * static_cast<i64>(larger)));
        // Workspace query with the arguments of the real call.
        complex optimal = 0.0;
        int query = -1;
        zgesvd_(&job, &job, &m, &n, A, &lda, S, U, &ldu, VT, &ldvt, &optimal, &query,
                rwork_.get(), &info, 1, 1);
        if (info != 0) return info;
        // Never below the documented minimum, whatever the query answered.
        const i64 minimum = std::max<i64>(1, 2 * static_cast<i64>(smaller) + larger);
        const double answered = optimal.real();
        const i64 asked = answered >= static_cast<double>(INT_MAX) ? INT_MAX
                          : answered > 0.0                         ? static_cast<i64>(answered)
                                                                   : 0;
        lwork_ = static_cast<int>(std::min<i64>(INT_MAX, std::max(minimum, asked)));
        work_ = Block<complex>(lwork_);
    }
    zgesvd_(&job, &job, &m, &n, A, &lda, S, U, &ldu, VT, &ldvt, work_.get(), &lwork_,
            rwork_.get(), &info, 1, 1);
    return info;
}

}  // namespace tesmal
