# Sourced by ./dev and by the scripts it calls.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavrin

say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# need_packages GROUP...: installs what is missing of those groups in scripts/packages.txt, and
# brings the libraries among them, whose development packages the build links or compiles in, to
# the newest version offered: their security updates reach the program only once installed. The
# machine's lists are read again once a day for that.
need_packages() {
  local group missing wanted=() development=() updated=''
  for group; do
    mapfile -t -O "${#wanted[@]}" wanted < <(sed -n "s/^$group: *//p" "$root/scripts/packages.txt" | xargs -n1)
  done
  missing=$(comm -23 <(printf '%s\n' "${wanted[@]}" | sort -u) \
    <(dpkg-query -W -f '${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p' | sort -u))
  mapfile -t development < <(printf '%s\n' "${wanted[@]}" | grep -E '^lib.+-dev$' | grep -vxF -f <(printf '%s\n' $missing ''))
  if ((${#development[@]})) && [[ -z $(find "$cache/package-lists" -mmin -1440 2>/dev/null) ]]; then
    if as_root apt-get -qq update; then
      mkdir -p "$cache" && touch "$cache/package-lists"
      updated=yes
    else
      say "the package lists could not be read again; the installed packages stay"
    fi
  fi
  ((${#development[@]} == 0)) || missing+=" $(outdated_packages "${development[@]}")"
  [[ -n ${missing// /} ]] || return 0
  say "installing" $missing
  [[ -n $updated ]] || as_root apt-get -qq update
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
  # The program is linked again when a link changes, since another build's archives may be older.
  if [[ $(readlink "$root/target/deps/$name") != "$prefix" || ! -e $root/target/deps/changed ]]; then
    ln -sfn "$prefix" "$root/target/deps/$name"
    touch "$root/target/deps/changed"
  fi
}

installed_version() { dpkg-query -W -f '${Version} ' "$@"; }

# outdated_packages PACKAGE...: those of the installed packages of which the lists offer a newer
# version.
outdated_packages() {
  apt-cache policy "$@" | awk '/^[^ ]/ { name = $1; sub(/:$/, "", name) }
    $1 == "Installed:" { installed = $2 }
    $1 == "Candidate:" && installed != "(none)" && $2 != installed { print name }' | xargs
}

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

# newest_source PACKAGE BINARY RELEASES: prints the newest version of the source package that
# downloads from the suites of bookworm, or with RELEASES "trixie" from trixie's as well, which then
# waits in $cache/sources. Fails unless it is at least as new as the package BINARY if that is
# installed, whose security fixes an older one would miss. The lists are read again once a day, or
# when none of them offers a version new enough.
newest_source() {
  local sources=$cache/sources
  mkdir -p "$sources"
  (
    flock 9
    local apt=$sources/apt installed version offered tried suites=bookworm
    [[ ${3-} != trixie ]] || suites='(bookworm|trixie)'
    installed=$(dpkg-query -W -f '${db:Status-Status} ${Version}' "$2" 2>/dev/null | sed -n 's/^installed //p')
    mkdir -p "$apt"/{parts,lists/partial,cache}
    for tried in stale current; do
      if [[ $tried == current || $(source_list trixie) != "$(cat "$apt/sources.list" 2>/dev/null)" ||
        -n $(find "$apt/sources.list" -mmin +1440 2>/dev/null) ]]; then
        source_list trixie >"$apt/sources.list"
        # Lists read before serve a build without the network.
        apt_private "$apt" apt-get -qq update >&2 || { [[ $tried == stale ]] && compgen -G "$apt/lists/*Sources*" >/dev/null; } ||
          die "the lists of source packages cannot be read"
      fi
      offered=$(apt_private "$apt" apt-cache madison "$1" |
        awk -F' [|] ' -v suites="^$suites(-[a-z]+)?/" '$3 ~ / Sources$/ { split($3, where, " "); if (where[2] ~ suites) print $2 }' |
        tr -d ' ' | sort -urV)
      for version in $offered; do
        [[ -z $installed ]] || dpkg --compare-versions "$version" ge "$installed" || break
        if [[ -e $sources/$1_${version#*:}.dsc ]] || download_source "$1" "$version"; then
          echo "$version"
          exit 0
        fi
      done
    done
    die "no source of $1 at least as new as the installed $2 ${installed:-(none)} downloads; the lists offer $(xargs <<<"${offered:-none}")"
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

# debian_source PACKAGE VERSION: unpacks that source package, which `newest_source` chose, into
# ./source and enters it.
debian_source() {
  dpkg-source -x "$cache/sources/$1_${2#*:}.dsc" source >/dev/null
  echo "$1 $2" >>"$prefix/SOURCE"
  cd source
}
