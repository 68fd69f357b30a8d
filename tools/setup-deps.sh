#!/usr/bin/env bash
# Installs everything the build needs: Debian packages (Mesa from bookworm-backports) and the pinned source
# archives from the Debian pool, built once into a cache outside the checkout.
# Idempotent: when everything is present it only checks and exits.
# ORVEK_WINDOWS=1 also installs mingw-w64 and Wine and cross-builds the same libraries for the Windows player.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${ORVEK_DEPS_CACHE:-$HOME/.cache/orvek-deps}"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

log() { printf 'setup-deps: %s\n' "$*"; }
die() { printf 'setup-deps: error: %s\n' "$*" >&2; exit 1; }

packages=(
  build-essential cmake ninja-build ccache pkg-config git curl xz-utils ca-certificates
  libvulkan-dev vulkan-validationlayers glslc glslang-tools spirv-tools
  libglfw3-dev libxcb1-dev nlohmann-json3-dev libstb-dev libbox2d-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils libxtst-dev libasound2-dev libcurl4-openssl-dev libssl-dev libdw-dev libunwind-dev
  clang clang-format-14 lld fonts-dejavu-core
)
windows="${ORVEK_WINDOWS:-0}"
[ "$windows" != 1 ] || packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64)
mesa_min="25"

# --- the Debian mirror: from the environment, else the machine's apt sources -------------------------------
mirror_from_apt() {
  local f uri
  # deb822 form: the URIs line of a stanza whose Suites name bookworm (not the security suite)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '
      BEGIN { RS=""; FS="\n" }
      {
        u=""; s=""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/)   { u = $i; sub(/^URIs:[ \t]*/, "", u); split(u, a, /[ \t]+/); u = a[1] }
          if ($i ~ /^Suites:/) { s = $i }
        }
        if (u != "" && s ~ /bookworm([ \t]|$)/ && u !~ /security/) { print u; exit }
      }' "$f")
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  # one-line form
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '$1 == "deb" {
        for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { u = $i; s = $(i+1); break }
        if (s == "bookworm" && u !~ /security/) { print u; exit }
      }' "$f")
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  return 1
}
mirror="${ORVEK_DEBIAN_MIRROR:-}"
[ -n "$mirror" ] || mirror="$(mirror_from_apt)" || die "no Debian mirror found in the apt sources; set ORVEK_DEBIAN_MIRROR"
mirror="${mirror%/}"

# --- Debian packages -----------------------------------------------------------------------------------------
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
mesa_ver="$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)"
need_mesa=1
[ -n "$mesa_ver" ] && [ "${mesa_ver%%.*}" -ge "$mesa_min" ] 2>/dev/null && need_mesa=0

if [ "${#missing[@]}" -gt 0 ] || [ "$need_mesa" -eq 1 ]; then
  backports=/etc/apt/sources.list.d/orvek-backports.sources
  if ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    log "adding bookworm-backports from $mirror"
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$mirror" | $sudo_cmd tee "$backports" >/dev/null
  fi
  log "installing: ${missing[*]} mesa-vulkan-drivers"
  $sudo_cmd apt-get update -qq
  [ "${#missing[@]}" -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq -t bookworm-backports mesa-vulkan-drivers
fi

# --- pinned source archives ----------------------------------------------------------------------------------
# name | pool path | sha256
pins=(
  "angelscript|pool/main/a/angelscript/angelscript_2.35.1+ds.orig.tar.xz|74a966d50c3342f204b4311f3c040d6255cc5753d19716f285a19ee693ceeb91"
  "godot|pool/main/g/godot/godot_4.6.3+ds.orig.tar.xz|2c7f6b7b2566182869d3f50829b8260179137ff169c34026640f9e8f9c3c0506"
  "imgui|pool/main/i/imgui/imgui_1.92.2b+ds.orig.tar.xz|e7bd201d56b5ee90d24d5dac85e5c12f98bdb95410252a62d27b7f89e4566d48"
  "miniaudio|pool/main/m/miniaudio/miniaudio_0.11.22+dfsg.orig.tar.gz|c16866ce5071744f60874f9b0e0c2dbee2dfea96ac2c43a06a02cd1df23a019c"
  "nanosvg|pool/main/n/nanosvg/nanosvg_0.0~git20241219.ea6a6ac.orig.tar.xz|05f1af7299500dd918165edf639cdab9b25cb7f243158056a72149b47f33b9c9"
  "vulkan-headers|pool/main/v/vulkan-loader/libvulkan-dev_1.4.309.0-1_amd64.deb|8d329d465e16168afff58b1bd0dd6db46aac2cc3f56054a481b25a04e90b345a"
)
# The sources of the libraries that the Linux build takes from Debian's packages, for the Windows build only.
windows_pins=(
  "glfw|pool/main/g/glfw3/glfw3_3.3.8.orig.tar.gz|f30f42e05f11e5fc62483e513b0488d5bceeab7d9c5da0ffe2252ad81816c713"
  "box2d|pool/main/b/box2d/box2d_2.4.1.orig.tar.gz|d6b4650ff897ee1ead27cf77a5933ea197cbeef6705638dd181adc2e816b23c2"
  "googletest|pool/main/g/googletest/googletest_1.12.1.orig.tar.gz|81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2"
)
fetch_pins=("${pins[@]}")
[ "$windows" != 1 ] || fetch_pins+=("${windows_pins[@]}")

mkdir -p "$cache/downloads"
declare -A srcdir
for pin in "${fetch_pins[@]}"; do
  IFS='|' read -r name path sha <<<"$pin"
  dest="$cache/src/$sha"
  srcdir[$name]="$dest"
  [ -f "$dest/.unpacked" ] && continue
  file="$cache/downloads/$(basename "$path")"
  if [ ! -f "$file" ] || ! echo "$sha  $file" | sha256sum -c --status; then
    log "fetching $path"
    if ! curl -fsSL --retry 3 -o "$file.part" "$mirror/$path"; then
      rm -f "$file.part"
      die "cannot fetch $path from $mirror: it may have been replaced by a newer version; update the pin for '$name' in tools/setup-deps.sh (sha256 $sha)"
    fi
    mv "$file.part" "$file"
  fi
  echo "$sha  $file" | sha256sum -c --status || die "$path does not match its pinned sha256 $sha; update the pin for '$name' in tools/setup-deps.sh"
  rm -rf "$dest.tmp" && mkdir -p "$dest.tmp"
  case "$file" in
    *.deb) dpkg-deb -x "$file" "$dest.tmp" ;;
    *godot*) tar -xf "$file" -C "$dest.tmp" --wildcards '*/thirdparty/jolt_physics/*' ;;
    *) tar -xf "$file" -C "$dest.tmp" ;;
  esac
  touch "$dest.tmp/.unpacked"
  rm -rf "$dest" && mv "$dest.tmp" "$dest"
done

one_dir() { local d; d=$(find "$1" -mindepth 1 -maxdepth "$2" -type d -path "$3" | head -n 1); [ -n "$d" ] || die "unexpected layout in $1 ($3)"; echo "$d"; }
angelscript_dir="${srcdir[angelscript]}/sdk"
jolt_dir="$(one_dir "${srcdir[godot]}" 3 '*/thirdparty/jolt_physics')"
imgui_dir="$(one_dir "${srcdir[imgui]}" 1 '*/imgui-*')"
miniaudio_dir="$(one_dir "${srcdir[miniaudio]}" 1 '*/miniaudio-*')"
nanosvg_dir="$(one_dir "${srcdir[nanosvg]}" 1 '*/nanosvg-*')/src"
vulkan_include="${srcdir[vulkan-headers]}/usr/include"

# --- build the libraries once, keyed by the pins and the build description -----------------------------------
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
key=$( { printf '%s\n' "${pins[@]}"; cat "$here/deps/CMakeLists.txt"; g++ -dumpfullversion; } | sha256sum | cut -c1-16)
prefix="$cache/build/$key/install"
if [ ! -f "$prefix/.built" ]; then
  log "building dependencies into $prefix"
  bdir="$cache/build/$key/build"
  rm -rf "$bdir"
  cmake -S "$here/deps" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DANGELSCRIPT_DIR="$angelscript_dir" -DJOLT_DIR="$jolt_dir" -DIMGUI_DIR="$imgui_dir" \
    -DMINIAUDIO_DIR="$miniaudio_dir" -DNANOSVG_DIR="$nanosvg_dir" -DVULKAN_HEADERS_INCLUDE="$vulkan_include" >/dev/null
  cmake --build "$bdir" -j "$(nproc)"
  cmake --install "$bdir" >/dev/null
  touch "$prefix/.built"
fi
ln -sfn "$prefix" "$cache/current"
log "dependencies ready in $cache/current"

# --- the same libraries cross-built for Windows (cmake/MingwW64.cmake) into their own prefix -----------------
if [ "$windows" = 1 ]; then
  toolchain="$here/../cmake/MingwW64.cmake"
  glfw_dir="$(one_dir "${srcdir[glfw]}" 1 '*/glfw-*')"
  box2d_dir="$(one_dir "${srcdir[box2d]}" 1 '*/box2d-*')"
  googletest_dir="$(one_dir "${srcdir[googletest]}" 1 '*/googletest-*')"
  wkey=$( { printf '%s\n' "${fetch_pins[@]}"; cat "$here/deps/CMakeLists.txt" "$toolchain"; x86_64-w64-mingw32-g++-posix -dumpfullversion; } | sha256sum | cut -c1-16)
  wprefix="$cache/build/mingw-$wkey/install"
  if [ ! -f "$wprefix/.built" ]; then
    log "cross-building dependencies into $wprefix"
    wbuild="$cache/build/mingw-$wkey/build"
    rm -rf "$wbuild" "$wprefix"
    cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}"
           -DCMAKE_INSTALL_PREFIX="$wprefix")
    export ORVEK_MINGW_PREFIX="$wprefix"
    cross_build() { # name, source dir, options...
      local name="$1" src="$2"
      shift 2
      cmake -S "$src" -B "$wbuild/$name" "${cross[@]}" "$@" >/dev/null
      cmake --build "$wbuild/$name" -j "$(nproc)"
      cmake --install "$wbuild/$name" >/dev/null
    }
    cross_build glfw "$glfw_dir" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
    cross_build box2d "$box2d_dir" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
    cross_build googletest "$googletest_dir" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    cross_build deps "$here/deps" \
      -DANGELSCRIPT_DIR="$angelscript_dir" -DJOLT_DIR="$jolt_dir" -DIMGUI_DIR="$imgui_dir" \
      -DMINIAUDIO_DIR="$miniaudio_dir" -DNANOSVG_DIR="$nanosvg_dir" -DVULKAN_HEADERS_INCLUDE="$vulkan_include"
    # The header-only libraries are the Debian packages' own headers, shared with the Linux build.
    mkdir -p "$wprefix/include/shared"
    ln -sfn /usr/include/nlohmann "$wprefix/include/shared/nlohmann"
    ln -sfn /usr/include/stb "$wprefix/include/shared/stb"
    touch "$wprefix/.built"
  fi
  ln -sfn "$wprefix" "$cache/current-mingw"
  log "Windows dependencies ready in $cache/current-mingw"
fi
