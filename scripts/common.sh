# Sourced by ./dev and by the scripts it calls.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavrin

say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# need_packages GROUP...: installs what is missing of those groups in scripts/packages.txt.
need_packages() {
  local group missing wanted=()
  for group; do
    mapfile -t -O "${#wanted[@]}" wanted < <(sed -n "s/^$group: *//p" "$root/scripts/packages.txt" | xargs -n1)
  done
  missing=$(comm -23 <(printf '%s\n' "${wanted[@]}" | sort -u) \
    <(dpkg-query -W -f '${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p' | sort -u))
  [[ -n $missing ]] || return 0
  say "installing" $missing
  as_root apt-get -qq update
  # The last two keep the packages of sshd and smbd from starting their services.
  as_root env DEBIAN_FRONTEND=noninteractive SYSTEMD_OFFLINE=1 RUNLEVEL=1 \
    apt-get -qq -o DPkg::Lock::Timeout=600 install --no-install-recommends $missing >/dev/null
}

# cached NAME KEY COMMAND...: runs COMMAND once per KEY, in a scratch folder and with $prefix
# naming the folder to fill, and links target/deps/NAME to the result. All checkouts share it.
cached() {
  local name=$1 prefix
  prefix=$cache/$1-$(sha256sum <<<"$2" | cut -c1-12)
  shift 2
  mkdir -p "$cache" "$root/target/deps"
  (
    flock 9
    [[ ! -e $prefix.done ]] || exit 0
    say "preparing $name (once)"
    rm -rf "$prefix" "$prefix.work"
    mkdir "$prefix" "$prefix.work"
    # A job of its own, because bash ignores `set -e` in a command whose status is tested.
    (cd "$prefix.work" && "$@") >"$prefix.log" 2>&1 9>&- &
    wait $! || { tail -n 30 "$prefix.log" >&2; die "preparing $name failed; see $prefix.log"; }
    rm -rf "$prefix.work"
    touch "$prefix.done"
  ) 9>"$prefix.lock"
  [[ $(readlink "$root/target/deps/$name") == "$prefix" ]] || ln -sfn "$prefix" "$root/target/deps/$name"
}

installed_version() { dpkg-query -W -f '${Version} ' "$@"; }

# The deb-src lines of the machine's own bookworm suites, and with trixie in place of bookworm when
# asked: a newer release's source builds here as well, and may be the only one that downloads.
source_list() {
  local suites='bookworm'
  [[ ${1-} != trixie ]] || suites='(bookworm|trixie)'
  apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    sort -u | sed -n -E 's/^(\S+) bookworm(\S*) main$/\1 bookworm\2 main\n\1 trixie\2 main/p' |
    grep -E "^\S+ $suites\S* main$" |
    sed 's/^/deb-src [signed-by=\/usr\/share\/keyrings\/debian-archive-keyring.gpg] /'
}

# apt_private FOLDER COMMAND...: runs an apt command on the lists of FOLDER, leaving the machine's
# own apt configuration alone.
apt_private() {
  local apt=$1
  shift
  "$1" -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts" \
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=$(id -un)" \
    "${@:2}"
}

# newest_source PACKAGE BINARY: prints the newest version of the source package that downloads from
# bookworm's suites or trixie's, which then waits in $cache/sources. Fails unless it is at least as
# new as the installed package BINARY, whose security fixes an older one would miss. The lists are
# read again once a day, or when none of them offers a version new enough.
newest_source() {
  local sources=$cache/sources
  mkdir -p "$sources"
  (
    flock 9
    local apt=$sources/apt installed version offered tried
    installed=$(dpkg-query -W -f '${Version}' "$2")
    mkdir -p "$apt"/{parts,lists/partial,cache}
    for tried in stale current; do
      if [[ $tried == current || $(source_list trixie) != "$(cat "$apt/sources.list" 2>/dev/null)" ||
        -n $(find "$apt/sources.list" -mmin +1440 2>/dev/null) ]]; then
        source_list trixie >"$apt/sources.list"
        # Lists read before serve a build without the network.
        apt_private "$apt" apt-get -qq update >&2 || { [[ $tried == stale ]] && compgen -G "$apt/lists/*Sources*" >/dev/null; } ||
          die "the lists of source packages cannot be read"
      fi
      for version in $(apt_private "$apt" apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -urV); do
        dpkg --compare-versions "$version" ge "$installed" || break
        if [[ -e $sources/$1_${version#*:}.dsc ]] || download_source "$1" "$version"; then
          echo "$version"
          exit 0
        fi
      done
    done
    offered=$(apt_private "$apt" apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -urV | xargs)
    die "no source of $1 at least as new as the installed $2 $installed downloads; the lists offer ${offered:-none}"
  ) 9>"$sources.lock"
}

# download_source PACKAGE VERSION: into $cache/sources, whole or not at all.
download_source() {
  local sources=$cache/sources partial
  [[ ! -e $sources/$1_${2#*:}.dsc ]] || return 0
  partial=$(mktemp -d "$sources/partial.XXXXXX")
  if (cd "$partial" && apt_private "$sources/apt" apt-get -qq source --only-source --download-only "$1=$2") >/dev/null 2>&1; then
    mv "$partial"/* "$sources"
    rmdir "$partial"
  else
    rm -rf "$partial"
    return 1
  fi
}

# debian_source PACKAGE [VERSION]: unpacks that source package into ./source and enters it: the
# version that `newest_source` chose, or else the newest of bookworm's that downloads.
debian_source() {
  local version apt=$PWD/apt
  if [[ -n ${2-} ]]; then
    dpkg-source -x "$cache/sources/$1_${2#*:}.dsc" source >/dev/null
    echo "$1 $2" >>"$prefix/SOURCE"
    cd source
    return
  fi
  mkdir -p "$apt"/{parts,lists/partial,cache}
  source_list >"$apt/sources.list"
  apt_private "$apt" apt-get -qq update
  # A mirror may list a version that it cannot serve: take the newest that downloads.
  for version in $(apt_private "$apt" apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -urV); do
    if apt_private "$apt" apt-get -qq source --only-source --download-only "$1=$version"; then
      dpkg-source -x "$1_${version#*:}.dsc" source
      echo "$1 $version" >>"$prefix/SOURCE"
      cd source
      return
    fi
  done
  die "no version of the source package $1 can be downloaded"
}
