#!/usr/bin/env bash
# Runs test programs with TMPDIR on a file system of one kind, made for the
# occasion and taken down afterwards, so that their scratch folders (and the
# journals they keep beside them) live there.
#
# Usage: on_file_system.sh KIND GTEST_FILTER PROGRAM...
#        on_file_system.sh KIND --run COMMAND [ARGUMENT...]
# KIND: tmpfs ext4 xfs btrfs exfat fat overlay sshfs smb
# Exits 77 (skipped), saying why, when the file system cannot be made here.
# On smb, ZENTARO_SMB_CONF names the server's configuration and
# ZENTARO_SMBD_PID_FILE the file its process number is in, for a test that
# stops the server and starts it again (with that configuration, in a session
# of its own); the one running at the end is stopped with the rest.
set -uo pipefail

kind="$1"
filter="$2"
shift 2

skip() {
  echo "SKIPPED on $kind: $*"
  exit 77
}

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "needs $tool"
  done
}

quietly() { "$@" >/dev/null 2>&1; }

[ "$(id -u)" -eq 0 ] || skip "mounting needs root"
need mount umount mktemp

work="$(mktemp -d "${ZENTARO_FS_WORK:-/tmp}/zentaro-fs-$kind-XXXXXX")" || skip "no folder to work in"
mnt="$work/mnt"
mkdir "$mnt"
mounted=()  # innermost last
sshd_pid=""
smbd_pid=""
loop=""

cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    # A mount still busy is detached lazily, so that none outlives the test.
    quietly umount "${mounted[i]}" || quietly fusermount3 -u "${mounted[i]}" ||
      quietly fusermount -u "${mounted[i]}" || quietly umount -l "${mounted[i]}"
  done
  [ -z "$loop" ] || quietly losetup -d "$loop"
  local server
  for server in "$sshd_pid" "$smbd_pid"; do
    [ -n "$server" ] || continue
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  done
  # A server a test started again is no child of this script: its session's
  # process group goes, the processes serving connections with it.
  if [ -n "$smbd_pid" ] && [ -s "${ZENTARO_SMBD_PID_FILE:-}" ]; then
    server="$(cat "$ZENTARO_SMBD_PID_FILE")"
    if [ "$server" != "$smbd_pid" ] && kill -TERM -- "-$server" 2>/dev/null; then
      for _ in $(seq 50); do
        kill -0 -- "-$server" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL -- "-$server" 2>/dev/null
    fi
  fi
  rm -rf "$work"
}
trap cleanup EXIT
child=""
trap '[ -z "$child" ] || kill -9 "$child" 2>/dev/null; exit 130' INT TERM

fuse_usable() {
  [ -c /dev/fuse ] && [ -r /dev/fuse ] && [ -w /dev/fuse ] || skip "no usable /dev/fuse"
}

# A sparse image of $1 megabytes made by the command that follows.
make_image() {
  local size="$1"
  shift
  truncate -s "${size}M" "$work/volume.img" || skip "cannot make an image file in $work"
  quietly "$@" "$work/volume.img" || skip "$1 failed"
}

loop_mount() {
  local type="$1"
  [ -e /dev/loop-control ] || skip "no loop devices (/dev/loop-control missing)"
  modprobe "$type" >/dev/null 2>&1
  grep -qw "$type" /proc/filesystems || skip "the kernel has no $type"
  mount -t "$type" -o loop "$work/volume.img" "$mnt" 2>"$work/mount.err" ||
    skip "mount -o loop failed: $(cat "$work/mount.err")"
  mounted+=("$mnt")
}

start_sshfs() {
  need sshfs ssh-keygen ssh
  local sshd=/usr/sbin/sshd
  [ -x "$sshd" ] || skip "needs $sshd (openssh-server)"
  fuse_usable
  local keys="$work/ssh"
  mkdir -m 700 "$keys" "$work/remote"
  quietly ssh-keygen -q -t ed25519 -N "" -f "$keys/host" || skip "ssh-keygen failed"
  quietly ssh-keygen -q -t ed25519 -N "" -f "$keys/user" || skip "ssh-keygen failed"
  cp "$keys/user.pub" "$keys/authorized_keys"
  # sshd refuses to start without its privilege separation folder.
  [ -d /run/sshd ] || mkdir -m 755 -p /run/sshd
  local sftp=/usr/lib/openssh/sftp-server
  [ -x "$sftp" ] || sftp=internal-sftp
  local attempt port
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    cat >"$keys/sshd_config" <<EOF
ListenAddress 127.0.0.1
HostKey $keys/host
AuthorizedKeysFile $keys/authorized_keys
PidFile $keys/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers root
Subsystem sftp $sftp
EOF
    "$sshd" -D -e -f "$keys/sshd_config" -p "$port" 2>>"$work/sshd.log" &
    sshd_pid=$!
    local tries
    for tries in $(seq 50); do
      kill -0 "$sshd_pid" 2>/dev/null || break
      if sshfs -o "IdentityFile=$keys/user,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null" \
        -o BatchMode=yes -o port="$port" "root@127.0.0.1:$work/remote" "$mnt" 2>>"$work/sshfs.log"; then
        mounted+=("$mnt")
        return
      fi
      sleep 0.2
    done
    kill "$sshd_pid" 2>/dev/null
    wait "$sshd_pid" 2>/dev/null
    sshd_pid=""
  done
  skip "no sshfs mount through sshd on 127.0.0.1: $(tail -n 3 "$work/sshd.log" "$work/sshfs.log" | tr '\n' ' ')"
}

# A Samba server of our own on 127.0.0.1, its share mounted the way a
# desktop user reaches a NAS: through smbnetfs, in user space. SMB clients
# take no port but 445, so that one must be free.
start_smb() {
  need smbnetfs
  local smbd=/usr/sbin/smbd
  [ -x "$smbd" ] || skip "needs $smbd (samba)"
  fuse_usable
  if (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null; then
    skip "something already answers on 127.0.0.1:445"
  fi
  local samba="$work/samba"
  mkdir -p "$samba"/{lock,state,cache,private,pid} "$work/remote" "$work/home/.smb" "$work/smbnet"
  cat >"$samba/smb.conf" <<EOF
[global]
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  server min protocol = SMB2
  map to guest = Bad User
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  lock directory = $samba/lock
  state directory = $samba/state
  cache directory = $samba/cache
  private dir = $samba/private
  pid directory = $samba/pid
  log file = $samba/log
[share]
  path = $work/remote
  read only = no
  guest ok = yes
  force user = root
EOF
  # In a session of its own: on its way out it signals its process group.
  setsid "$smbd" -F --no-process-group -s "$samba/smb.conf" --debug-stdout \
    >"$work/smbd.log" 2>&1 &
  smbd_pid=$!
  export ZENTARO_SMB_CONF="$samba/smb.conf" ZENTARO_SMBD_PID_FILE="$samba/pid/smbd.pid"
  local tries
  for tries in $(seq 50); do
    kill -0 "$smbd_pid" 2>/dev/null || skip "smbd ended: $(tail -n 3 "$work/smbd.log" | tr '\n' ' ')"
    (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null && break
    sleep 0.2
  done
  : >"$work/home/.smb/smb.conf"
  printf 'smb_query_browsers false\nhost 127.0.0.1 visible=true\nauth "guest" ""\n' \
    >"$work/home/.smb/smbnetfs.conf"
  chmod 600 "$work/home/.smb/smbnetfs.conf"
  # Likewise.
  HOME="$work/home" setsid -w smbnetfs "$work/smbnet" >"$work/smbnetfs.log" 2>&1 ||
    skip "smbnetfs failed: $(tail -n 3 "$work/smbnetfs.log" | tr '\n' ' ')"
  mounted+=("$work/smbnet")
  # smbnetfs fails a file opened to append, and stops answering for seconds
  # after: the tests' journals stay on the local disk, as a user's do.
  mkdir "$work/journals"
  export ZENTARO_TEST_JOURNAL_DIR="$work/journals"
  mnt="$work/smbnet/127.0.0.1/share"
  for tries in $(seq 25); do
    [ -d "$mnt" ] && return
    sleep 0.2
  done
  skip "the share does not show through smbnetfs: $(tail -n 3 "$work/smbd.log" | tr '\n' ' ')"
}

case "$kind" in
  tmpfs)
    mount -t tmpfs -o size=512m zentaro-test "$mnt" 2>"$work/mount.err" ||
      skip "mount -t tmpfs failed: $(cat "$work/mount.err")"
    mounted+=("$mnt")
    ;;
  ext4)
    need mkfs.ext4
    make_image 256 mkfs.ext4 -q -F
    loop_mount ext4
    ;;
  xfs)
    need mkfs.xfs
    make_image 320 mkfs.xfs -q -f # the smallest xfs mkfs.xfs makes
    loop_mount xfs
    ;;
  btrfs)
    need mkfs.btrfs
    make_image 256 mkfs.btrfs -q -f
    loop_mount btrfs
    ;;
  exfat)
    need mkfs.exfat mount.exfat-fuse
    fuse_usable
    need losetup
    make_image 256 mkfs.exfat
    # Mounted by root, exfat-fuse wants a block device.
    loop="$(losetup -f --show "$work/volume.img" 2>"$work/mount.err")" ||
      skip "no free loop device: $(cat "$work/mount.err")"
    # Only its owner may write, as a desktop mounts it: a journal there is
    # then the user's own.
    mount.exfat-fuse -o umask=0077 "$loop" "$mnt" >"$work/mount.err" 2>&1 ||
      skip "mount.exfat-fuse failed: $(cat "$work/mount.err")"
    mounted+=("$mnt")
    ;;
  fat)
    # No FAT driver in every kernel: fusefat reads the image itself.
    need mkfs.vfat fusefat
    fuse_usable
    make_image 256 mkfs.vfat -F 32
    fusefat -o rw+,umask=0077 "$work/volume.img" "$mnt" >"$work/mount.err" 2>&1 ||
      skip "fusefat failed: $(cat "$work/mount.err")"
    mounted+=("$mnt")
    ;;
  overlay)
    # Its layers on a tmpfs: an upper layer cannot itself be an overlay, as
    # the root of a container often is.
    grep -qw overlay /proc/filesystems || modprobe overlay >/dev/null 2>&1
    grep -qw overlay /proc/filesystems || skip "the kernel has no overlay"
    layers="$work/layers"
    mkdir "$layers"
    mount -t tmpfs -o size=512m zentaro-layers "$layers" 2>"$work/mount.err" ||
      skip "mount -t tmpfs failed: $(cat "$work/mount.err")"
    mounted+=("$layers")
    mkdir "$layers/lower" "$layers/upper" "$layers/work"
    # The tests' folders go under one that comes from the lower layer.
    mkdir "$layers/lower/tmp"
    mount -t overlay zentaro-overlay \
      -o "lowerdir=$layers/lower,upperdir=$layers/upper,workdir=$layers/work" "$mnt" \
      2>"$work/mount.err" || skip "mount -t overlay failed: $(cat "$work/mount.err")"
    mounted+=("$mnt")
    ;;
  sshfs)
    start_sshfs
    ;;
  smb)
    start_smb
    ;;
  *)
    echo "unknown file system kind: $kind" >&2
    exit 2
    ;;
esac

export TMPDIR="$mnt/tmp"
mkdir -p "$TMPDIR" || skip "cannot make a folder on the new $kind"
echo "TMPDIR=$TMPDIR on $(findmnt -n -o FSTYPE -T "$TMPDIR" 2>/dev/null || echo "$kind")"
status=0
if [ "$filter" = "--run" ]; then
  "$@" &
  child=$!
  wait "$child" || status=$?
  exit "$status"
fi
for program in "$@"; do
  # In the background, so that a TERM (a test's timeout) ends it and the
  # mounts still come down.
  "$program" --gtest_filter="$filter" &
  child=$!
  wait "$child" || status=1
done
exit "$status"
