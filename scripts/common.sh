# Shared by run_example.sh and run_tests.sh: the Debian packages the build
# needs, installed only when missing.
ZENDREL_PACKAGES="cmake g++ ninja-build libgtest-dev libbenchmark-dev libhdf5-dev \
libboost-dev libboost-filesystem-dev libboost-regex-dev libsuitesparse-dev libeigen3-dev \
hdf5-tools python3-h5py python3-numpy python3-meshio"

install_missing_packages() {
  local missing=""
  for package in $ZENDREL_PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $package"
    fi
  done
  if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $missing
  fi
}

build_jobs() {
  nproc 2>/dev/null || echo 2
}
