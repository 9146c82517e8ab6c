// utility/fft.h
// Discrete Fourier transforms of complex series stored as interleaved
// (real, imaginary) doubles: a radix-2 FFT of power-of-two lengths, the
// chirp-z transform of any length M of 2 or more running on it, and two
// direct transforms of quadratic cost.
//
// The chirp-z plan is one record at a time, reached through cztp: a caller
// stores a zero-filled record there, plans it with czt_init, transforms any
// number of series with czt and empties it with czt_end; the record itself
// is the caller's. Between czt_init and czt_end the tables are read-only, so
// several threads may transform at once with czt_with_work, each with a work
// array of its own.
#ifndef ZENDREL_UTILITY_FFT_H
#define ZENDREL_UTILITY_FFT_H

struct fft_struct {
   int     size;           // N, the FFT length (power of two, 4 or more); 0 when empty
   int    *bitrev;         // N entries: i with its log2 N bits reversed
   double *sintbl;         // 3N/4 entries: sin(2 pi k / N)
   int     step_no;        // M, input samples of the chirp-z transform
   int     output_no;      // K, outputs of the chirp-z transform (2 to M)
   int     calculate_no;   // padded chirp-z length, equal to size
   double *chirp;          // M complex: exp(-i pi j^2 / M)
   double *chirp_fft;      // calculate_no complex: spectrum of the chirp filter
   double *work;           // calculate_no complex: work space of czt
};

extern fft_struct *cztp;

// Plans the chirp-z transform of M samples to K outputs on cztp (K below 2
// or above M means K = M) and writes "step_no=%d, calculate_no=%d\n" to the
// check file. 0 on success, 1 when M < 2 (nothing done), 2 when memory ran
// out (the plan left empty).
int  czt_init(int M, int K);
// In place on M complex values, writing the first K. flag 0:
// x[k] = (1/M) sum_j x[j] exp(-2 pi i j k / M); any other flag (K = M):
// x[k] = sum_j x[j] exp(+2 pi i j k / M). An empty plan does nothing.
void czt(int flag, double *x);
// czt on the given plan with the caller's work array of calculate_no
// complex values instead of the plan's own.
void czt_with_work(const fft_struct *plan, int flag, double *x, double *work);
// Frees the chirp-z tables and the FFT tables; the record stays.
void czt_end();

// FFT tables for length n. 0 on success, 1 when n is not a power of two of
// 4 or more (nothing changed), 2 when memory ran out (size 0).
int  fft_init(fft_struct *plan, int n);
// In place on size complex values. flag 0: X[k] = (1/N) sum_j x[j]
// exp(-2 pi i j k / N); any other flag: unscaled, exp(+2 pi i j k / N).
void fft(const fft_struct *plan, int flag, double *x);
void fft_end(fft_struct *plan);

// out[k] = sum_j in[j] exp(-2 pi i j k / n): n real inputs, n complex
// outputs, unscaled. in and out must differ.
void DFT(int n, double *out, const double *in);
// out[k] = (1/n) sum_j in[j] exp(+2 pi i j k / n): n complex inputs and
// outputs. in and out must differ.
void IDFT(int n, double *out, const double *in);

#endif
