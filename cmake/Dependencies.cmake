# Every library the project uses is found here, and a missing one stops the
# configuration with the Debian package that provides it.

macro(zendrel_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "Zendrel needs ${what}: install the Debian package ${package}")
  endif()
endmacro()

find_package(OpenMP)
zendrel_require(OpenMP_CXX_FOUND "OpenMP" "g++ (libgomp)")

# Boost and HDF5 are linked from their static archives: the shared ones
# bring some thirty further libraries (ICU, TLS, HTTP, Kerberos) that every
# start of the program, and of each of the ~1500 test processes, would map
# and relocate for nothing. --as-needed then drops the libraries HDF5's
# configuration names but no object we link refers to.
set(Boost_USE_STATIC_LIBS ON)
set(HDF5_USE_STATIC_LIBRARIES ON)
unset(HDF5_C_LIBRARY_hdf5 CACHE)   # a build tree configured before may hold the shared one
add_link_options(LINKER:--as-needed)

find_package(Boost 1.74 COMPONENTS filesystem regex)
zendrel_require(Boost_FOUND "Boost headers, filesystem and regex"
                "libboost-dev libboost-filesystem-dev libboost-regex-dev")

find_package(HDF5 COMPONENTS C)
zendrel_require(HDF5_FOUND "the HDF5 C library" "libhdf5-dev")

find_path(AMD_INCLUDE_DIR amd.h PATH_SUFFIXES suitesparse)
find_library(AMD_LIBRARY amd)
if(AMD_INCLUDE_DIR AND AMD_LIBRARY)
  set(AMD_FOUND TRUE)
endif()
zendrel_require(AMD_FOUND "SuiteSparse AMD" "libsuitesparse-dev")
add_library(zendrel_amd INTERFACE)
target_include_directories(zendrel_amd SYSTEM INTERFACE ${AMD_INCLUDE_DIR})
target_link_libraries(zendrel_amd INTERFACE ${AMD_LIBRARY})

add_library(zendrel_hdf5 INTERFACE)
target_include_directories(zendrel_hdf5 SYSTEM INTERFACE ${HDF5_C_INCLUDE_DIRS} ${HDF5_INCLUDE_DIRS})
target_link_libraries(zendrel_hdf5 INTERFACE ${HDF5_C_LIBRARIES})
target_compile_definitions(zendrel_hdf5 INTERFACE ${HDF5_DEFINITIONS})

if(ZENDREL_TESTS)
  find_package(GTest)
  zendrel_require(GTest_FOUND "GoogleTest" "libgtest-dev")
endif()

if(ZENDREL_BENCH)
  find_package(benchmark)
  zendrel_require(benchmark_FOUND "Google Benchmark" "libbenchmark-dev")
  find_package(Eigen3 3.3 NO_MODULE)
  zendrel_require(Eigen3_FOUND "Eigen (benchmarks only)" "libeigen3-dev")
  # FFTW is the peer our own transforms are measured against, nothing more.
  find_path(FFTW3_INCLUDE_DIR fftw3.h)
  find_library(FFTW3_LIBRARY fftw3)
  zendrel_require(FFTW3_LIBRARY "FFTW (benchmarks only)" "libfftw3-dev")
  add_library(zendrel_fftw3 INTERFACE)
  target_include_directories(zendrel_fftw3 SYSTEM INTERFACE ${FFTW3_INCLUDE_DIR})
  target_link_libraries(zendrel_fftw3 INTERFACE ${FFTW3_LIBRARY})
endif()
