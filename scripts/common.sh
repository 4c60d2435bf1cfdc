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

# debian_source PACKAGE: unpacks that source package into ./source and enters it. The machine's own
# apt configuration is left alone.
debian_source() {
  local version apt=$PWD/apt
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=$(id -un)")
  mkdir -p "$apt"/{parts,lists/partial,cache}
  apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    sort -u | sed -n -E 's/^(\S+ bookworm\S* main)$/deb-src [signed-by=\/usr\/share\/keyrings\/debian-archive-keyring.gpg] \1/p' \
    >"$apt/sources.list"
  apt-get "${options[@]}" -qq update
  # A mirror may list a version that it cannot serve: take the newest that downloads.
  for version in $(apt-cache "${options[@]}" showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -urV); do
    if apt-get "${options[@]}" -qq source --only-source --download-only "$1=$version"; then
      dpkg-source -x "$1_${version#*:}.dsc" source
      echo "$1 $version" >>"$prefix/SOURCE"
      cd source
      return
    fi
  done
  die "no version of the source package $1 can be downloaded"
}
