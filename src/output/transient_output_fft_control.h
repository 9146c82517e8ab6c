// output/transient_output_fft_control.h
// The harmonic pass of a static or transient run with POST_FFT set: the
// stored steps of one period of a periodic steady state become complex
// harmonic amplitudes per unknown (or per force component with POST_FFT
// -1), and each harmonic order is output like an AC result, as a sweep of
// phase angles or, with AVERAGE set, as its spectrum with one-cycle heat.
//
// The harmonic of order k of a real series x_1 .. x_N sampled from t_1 is
// c_0 = (1/N) sum x_j and c_k = (2/N) sum_j x_(j+1) exp(-2 pi i j k / N)
// exp(-i omega_k t_1); its value at phase angle theta is Re(c_k exp(i
// theta)), theta = omega_k t. Phase 0 is thus t = 0, as in an AC run of the
// same model, not the first sample: otherwise order k would read turned by
// omega_k t_1 against the AC phasor. Orders run from 0 to N/2 - 1, with
// f_k = k / T over the sampled period T. (The bare transform steps
// process_fft and calculate_fft keep phase 0 at the first sample.)
#ifndef ZENDREL_OUTPUT_TRANSIENT_OUTPUT_FFT_CONTROL_H
#define ZENDREL_OUTPUT_TRANSIENT_OUTPUT_FFT_CONTROL_H

struct _FFILE;

// The transform work arrays (also those of the non-linear AC iteration):
// one series of N values, its N/2 complex harmonics (order 0 first), the
// frequencies f_k in Hz, and the complex vector of 2N doubles transformed
// in place; the chirp-z plan of N samples is cztp.
extern int     nFFTPoints;
// "solutions_fft" and "field_souces_fft", made by the conversion.
extern _FFILE *ffile_solutions_fft, *ffile_field_sources_fft;
// The harmonics of series (N values each, count of them, row after row) in
// place, on all threads; the rows become their spectra. first_sample_turns
// is t_1 / T, the time of the first sample in periods: the spectra refer to
// t = 0.
void transform_rows(double *series, long count, int N, double first_sample_turns);
// The harmonics of count series stored sample by sample (sample j of series
// u at samples[j * count + u]), on all threads, appended to file series by
// series, N doubles each; chunks of series are transformed into two
// buffers of harmonic_chunk_doubles, one written while the next chunk is
// transformed into the other. The spectra are those of transform_rows, bit
// for bit. first_sample_turns as for transform_rows.
void transform_columns(const double *samples, long count, int N, _FFILE *file,
                       double first_sample_turns);
extern double *dValue, *dTransVal, *dTransPos, *afftv;

// Counts the times the harmonic output sets new source amplitudes at an
// output time that may have been seen already (the first phase of every
// order, and every order of the spectra): the cached source fields at the
// element centres and nodes are renewed once for each count, not at every
// call, which would refill a whole cache per node.
extern int reset_time;

// The block-size limits in doubles of the buffers of the pass: [0] for the
// potentials (2^26), [1] for the forces (2^24). Tests lower them to see
// several blocks.
extern unsigned long harmonic_block_limits[2];
// The spectra of one chunk of transform_columns, in doubles (2^22, 32 MiB;
// two chunks are held); tests lower it to see several chunks.
extern unsigned long harmonic_chunk_doubles;

void initialize_fft(int n);
void clear_fft();

// The harmonics of dValue over period T into dTransVal, f_k into dTransPos.
// The first argument has no effect.
void process_fft(int unused, double T, int N);
// The harmonics of series (N values) over period T, appended to file.
void calculate_fft(_FFILE *file, const double *series, int N, double T);

// The block rule: size starts at items and is halved while size * n exceeds
// the limit (2^24 with limit_flag 1, else 2^26); a size of 0 becomes 2.
// Sets *out_size and returns the doubles to allocate, size * n.
unsigned long callocAllocateData(int items, unsigned long n, int *out_size, int limit_flag);

// Whether order k (ascending calls from 0) is output with the ORDERS list
// of the FFT card; the walk restarts when k is 0.
bool harmonic_order_selected(int k);

// The COIL sources: their number, their amplitudes to dst[0], dst[stride]
// ..., and their amplitudes set to Re(c exp(i theta)) of order `order` of
// spectra (n_orders complex values per source, in table order).
int  no_EXTERNAL_CURRENT_TYPE();
void calculate_amplitude_of_field_sources(double *dst, int stride);
void set_amplitude_fft(int n_orders, int order, double theta, const double *spectra);

// The order banner of the listing, counting the treated orders from 0.
void print_order_banner(int treated);

// The phase sweep of one treated order: the order's own post files are
// opened (forces_only: those of the J x B and nodal forces alone) and, from
// INITIAL_PHASE to LAST_PHASE, each phase sets the current step (from 1)
// and time (theta / omega), prints the banner and calls output(theta,
// context). An order of omega 0 is output once, at time 0.
typedef void (*PHASE_OUTPUT)(double theta, const void *context);
void sweep_harmonic_order(int order, double omega, int treated, bool forces_only,
                          PHASE_OUTPUT output, const void *context);

// Force spectra from two states of an order: fill(0) and fill(1) each fill
// the arrays (counts[k] entries of three doubles; a null array is left
// out); then the first double of every entry holds sqrt(m0^2 + m1^2) of
// the entry's two force magnitudes.
struct FORCE_ENTRIES {
   double *arrays[3];
   long    counts[3];
};
void force_magnitude_spectrum(const FORCE_ENTRIES &f, void (*fill)(int part, const void *context),
                              const void *context);

// The stages of the pass.
void output_prepare_fft(int N);
void output_close_fft();
void convert_A_time_series_to_fft(int N);
void result_calculation_fft(int N);
void result_calculation_power_spectrum(int order, double f, const double *c);
void calculate_forces_transient();
void force_transient_calculation();
void convert_forces_time_series_to_fft(int N);
void result_calculation_force_fft(int N);

void transient_output_fft_control();

#endif
