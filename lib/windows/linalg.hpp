// Private to the window family: the singular value decomposition of many
// matrices of one size with a single workspace, which the adapter
// tesmal_gesvd_d otherwise queries and allocates on every call.
#pragma once

#include "internal.hpp"

namespace tesmal {

// Workspace for reduced SVDs (jobu = jobvt = 'S') of m x n matrices.
class SvdWorkspace {
  public:
    SvdWorkspace(int m, int n) : m_(m), n_(n) {}
    // As tesmal_gesvd_d for an m x n matrix: arguments validated, LAPACK's
    // status returned.  The workspace is queried and allocated on the first
    // call and reused by the later ones.
    int decompose(complex *A, int lda, double *S, complex *U, int ldu, complex *VT, int ldvt);

  private:
    int m_, n_;
    int lwork_ = 0;
    // Declared so that rwork is released before work, while it is
    // allocated first.
    Block<complex> work_;
    Block<double> rwork_;
};

}  // namespace tesmal
