// output/demagnetization.h
// The demagnetization results of the averaging pass: per magnetized
// element the largest demagnetization ratio, permeance coefficient and
// remanence-loss ratio over the steps of an interval, written to the
// "magnetization" post file at the interval's end.
#ifndef ZENDREL_OUTPUT_DEMAGNETIZATION_H
#define ZENDREL_OUTPUT_DEMAGNETIZATION_H

// Sets the irreversible magnets' memory to what the solve left after the
// stored step: its remanence losses from "demagnetization_solution" and
// the knees rebuilt from the present solution.
void restore_magnet_memory_of_step(int step);
// The irreversible magnets as the first step after x finds them: their
// knees rebuilt from the field of x, then every site renewed from it.
// `solution` is left as it was.
void renew_magnet_memory_at(double *x);
// Raises the kept maxima with the present solution's values.
void calculate_demagnetization_a_step();
// Writes the kept maxima to the magnetization post file and starts again.
void output_demagnetization_file(int step, double time);
// Releases the kept maxima and the work file.
void clear_demagnetization();

#endif
