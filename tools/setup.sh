# Sourced by ./run and ./test: installs missing Debian packages, then configures and builds.
# Usage: velmora_setup BUILD_DIR [extra cmake args...]

# clang, its sanitizer run-times and llvm (for llvm-symbolizer, which names the functions and lines in
# sanitizer and fuzzer reports) serve ./test.
VELMORA_PACKAGES=(g++ cmake ninja-build qt6-base-dev libgl-dev libqt6svg6 qt6-translations-l10n fonts-ipafont-gothic
                  xvfb xauth xdotool imagemagick clang libclang-rt-14-dev llvm
                  acl attr libxlsxwriter-dev python3-openpyxl)

velmora_install_packages() {
    local missing=()
    for p in "${VELMORA_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

velmora_build() {
    local dir=$1; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}
