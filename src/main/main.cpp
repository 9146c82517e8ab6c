// main/main.cpp
// The executable: everything it does lives in the library.
#include "main/zendrel.h"

int main(int argc, char **argv) { return run_zendrel(argc, argv); }
