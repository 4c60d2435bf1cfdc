#!/bin/sh
# container.sh FOLDER: the first process of a container, in fresh mount, network and PID namespaces.
# Its root is an overlay on the machine's, with the changes kept in FOLDER. Says "ready" and idles.
set -eu
cd "$1"
[ -d changes ] && new=false || new=true
mkdir -p changes work root
mount -t overlay overlay -o "lowerdir=/,upperdir=$1/changes,workdir=$1/work" root
mount --rbind /dev root/dev
mount -t proc proc root/proc
mount -t tmpfs tmpfs root/tmp
mount -t tmpfs -o mode=755 tmpfs root/run
mount -t tmpfs -o mode=700 tmpfs root/root
setup=$(cat setup)
ip link set lo up
hostname sandbox
cd root
pivot_root . mnt
cd /
umount -l /mnt

if $new; then
  echo 'dev:x:4321:4321::/home/dev:/bin/bash' >>/etc/passwd
  echo 'dev:x:4321:' >>/etc/group
  printf '127.0.0.1 localhost sandbox\n' >/etc/hosts
  printf '%s\n' "PS1='\\u@\\h:\\w\\\$ '" 'PATH=$HOME/.local/bin:$PATH' >/etc/profile
  : >/etc/bash.bashrc
  install -d -o dev -g dev /home/dev
  sh -euc "$setup" >&2
fi
echo ready
# Ignoring SIGCHLD reaps the orphans.
exec env --ignore-signal=CHLD sleep infinity >/dev/null 2>&1
