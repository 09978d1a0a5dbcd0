/* The public header compiled as C: complex samples are double _Complex, and
 * a one-shot transform links and runs. */
#include "tesmal.h"

#include <complex.h>
#include <math.h>
#include <stdio.h>

int main(void) {
    /* A window that is 1 at sample 0: c(m, n) = f(n*a) for TIMEINV. */
    enum { L = 8, a = 2, M = 4, N = L / a };
    tesmal_complex f[L], g[L], c[M * N];
    for (int l = 0; l < L; ++l) {
        f[l] = (double)l + 0.5 * I;
        g[l] = l == 0 ? 1.0 : 0.0;
    }
    dgt_long_cd(f, g, L, 1, a, M, TIMEINV, c);
    for (int n = 0; n < N; ++n)
        for (int m = 0; m < M; ++m)
            if (cabs(c[m + n * M] - f[n * a]) > 1e-12) {
                printf("coefficient (%d, %d) wrong\n", m, n);
                return 1;
            }
    /* The inverse with the same window: M * f(n*a) at the lattice points,
     * zero elsewhere. */
    tesmal_complex back[L];
    idgt_long_d(c, g, L, 1, a, M, TIMEINV, back);
    for (int l = 0; l < L; ++l) {
        const tesmal_complex want = l % a == 0 ? M * f[l] : 0.0;
        if (cabs(back[l] - want) > 1e-12) {
            printf("sample %d of the inverse wrong\n", l);
            return 1;
        }
    }
    if (positiverem(-3, 5) != 2) return 1;
    puts("C header test passed");
    return 0;
}
