# Shared by the scripts (sourced, not run): commands as root, Debian packages, building a preset.

# Commands that need root go through sudo unless this already runs as root.
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# Whether root's commands can run at all: as root, or with sudo installed.
can_be_root() { [ -z "$SUDO" ] || command -v sudo >/dev/null; }

pkg_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

APT_UPDATED=0

# Adds the i386 architecture (Wine's 32-bit loader is wine32:i386); the next install updates the lists.
enable_i386() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  echo "${0##*/}: enabling the i386 architecture" >&2
  $SUDO dpkg --add-architecture i386 || return 1
  APT_UPDATED=0
}

# Installs those of the packages given that are missing, updating the package lists once a run.
apt_install() {
  local missing=() p
  for p in "$@"; do pkg_installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "${0##*/}: installing ${missing[*]}" >&2
  if [ "$APT_UPDATED" = 0 ]; then
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq || return 1
    APT_UPDATED=1
  fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures and builds a CMake preset, all of it or the targets given:  build_preset PRESET [TARGET...]
# JOBS (default 2) parallel jobs.
build_preset() {
  local preset=$1
  shift
  local targets=()
  if [ $# -gt 0 ]; then targets=(--target "$@"); fi
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "${JOBS:-2}" "${targets[@]}"
}
