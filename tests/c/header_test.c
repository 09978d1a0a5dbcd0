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
    /* A chirp-z plan and a Goertzel one-shot against the direct sums of
     * the same spectrum samples. */
    {
        enum { Ls = 37, K = 5 };
        const double freq0 = 0.3, dfreq = 0.01;
        double x[Ls];
        for (int n = 0; n < Ls; ++n) x[n] = cos(0.7 * n) + 0.1 * n;
        tesmal_complex zoomed[K], goertzel[K];
        double fidx[K];
        chzt_plan_d *plan = chzt_init_d(K, Ls, dfreq, freq0, FFTW_ESTIMATE,
                                        CHZT_LEN_FAST);
        chzt_execute_d(plan, x, 1, zoomed);
        chzt_done_d(plan);
        for (int k = 0; k < K; ++k)
            fidx[k] = (freq0 + k * dfreq) * Ls / 6.283185307179586;
        gga_d(x, fidx, Ls, 1, K, goertzel);
        for (int k = 0; k < K; ++k) {
            tesmal_complex sum = 0;
            for (int n = 0; n < Ls; ++n)
                sum += x[n] * cexp(-I * (freq0 + k * dfreq) * n);
            if (cabs(zoomed[k] - sum) > 1e-10 || cabs(goertzel[k] - sum) > 1e-10) {
                printf("spectrum sample %d wrong\n", k);
                return 1;
            }
        }
    }
    if (positiverem(-3, 5) != 2) return 1;
    puts("C header test passed");
    return 0;
}
