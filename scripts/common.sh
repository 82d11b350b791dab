# Sourced by the other scripts: moves to the project's root and offers the steps that they share.

set -euo pipefail
caller_dir=$PWD
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Makes a path that the user gave absolute.
from_caller() {
    (cd "$caller_dir" && realpath -m -- "$1")
}

# The packages of the groups of scripts/packages.txt that are named, one a line.
packages_of() {
    local group
    for group in "$@"; do
        grep -qxF "[$group]" scripts/packages.txt ||
            { echo "scripts/packages.txt has no group $group" >&2 && return 1; }
    done
    awk -v wanted=" $* " '
        { sub(/#.*/, "") }
        $1 ~ /^\[.*\]$/ { group = substr($1, 2, length($1) - 2); next }
        NF && index(wanted, " " group " ") { print $1 }
    ' scripts/packages.txt
}

# The groups of scripts/packages.txt that building a preset needs.
preset_groups() {
    case $1 in
        sanitize | thread) echo build tests clang ;;
        fuzz) echo build clang ;;
        arm64) echo build tests arm64 ;;
        *) echo build tests ;;
    esac
}

# install_packages GROUP...: installs what is missing of those groups of scripts/packages.txt; on a
# system other than Debian, names it.
install_packages() {
    local package packages missing=() as_root=()
    packages=$(packages_of "$@")
    for package in $packages; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed* ]] ||
            missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0

    if ! grep -qsx 'ID=debian' /etc/os-release; then
        echo "This is not Debian. The build needs your system's equivalents of: ${missing[*]}" >&2
        return 0
    fi
    echo "Installing ${missing[*]}" >&2
    ((EUID == 0)) || as_root=(sudo)
    if [[ ${missing[*]} == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
        "${as_root[@]}" dpkg --add-architecture arm64
    fi
    "${as_root[@]}" apt-get update -qq >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Lets the kernel hand programs built for arm64 to qemu-user, as a test that runs itself again needs.
enable_emulator() {
    local as_root=()
    [[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]] && return 0
    ((EUID == 0)) || as_root=(sudo)
    [[ -e /proc/sys/fs/binfmt_misc/register ]] ||
        "${as_root[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    "${as_root[@]}" update-binfmts --enable qemu-aarch64 >&2
}

# build PRESET [TARGET...]: installs what the preset needs and builds it. Progress goes to standard
# error, leaving standard output for results.
build() {
    local preset=$1
    shift
    # shellcheck disable=SC2046
    install_packages $(preset_groups "$preset")
    [[ -f build/$preset/build.ninja ]] || cmake --preset "$preset" >&2
    cmake --build --preset "$preset" ${1:+--target "$@"} | sed -u '/^ninja: no work to do/d' >&2
}

# Builds the benchmarks in build/release, which goes on building them beside the tests.
build_benchmarks() {
    install_packages build tests bench
    grep -qsx 'TESSEL_BUILD_BENCHMARKS:BOOL=ON' build/release/CMakeCache.txt ||
        cmake --preset release -DTESSEL_BUILD_BENCHMARKS=ON >&2
    build release benchmarks
}
