#!/usr/bin/env bash
# parallel_ssh.sh FLENMARK_CLI: the README's recipe for many machines, run for real. GNU parallel
# sends each file over ssh to one of two "hosts", flenmark-cli converts it there, and the output
# comes back. Both hosts are this machine: an sshd of the test's own (its own config and
# throw-away keys, on two free loopback ports) where each port is one host with its own work
# and home folder. Checked: every output comes back whole (the same bytes as a conversion made
# here), same-named inputs of different folders give distinct outputs, a broken input is a
# failed job in the job log with the reason in its output, and nothing is left on the hosts.
# Exit 77 (skipped) when a tool is missing (scripts/install-deps.sh installs them).
set -euo pipefail
cli=$(readlink -f "$1")
for tool in parallel rsync ssh ssh-keygen ffmpeg /usr/sbin/sshd; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

T=$(mktemp -d /tmp/flenmark_hosts.XXXXXX)
sshd_pid=""
stop_sshd() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
    sshd_pid=""
  fi
}
trap 'stop_sshd; rm -rf "$T"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

ssh-keygen -q -t ed25519 -N '' -C flenmark-test-host -f "$T/host_key"
ssh-keygen -q -t ed25519 -N '' -C flenmark-test-user -f "$T/user_key"
cp "$T/user_key.pub" "$T/authorized_keys"
for h in hostA hostB; do mkdir -p "$T/$h/work" "$T/$h/home"; done
# sshd run by root insists on its privilege separation folder (the system service makes it).
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then mkdir -p -m 0755 /run/sshd; fi
me=$(id -un)

# Each port is one host: the session starts in that host's work folder with its own home.
write_configs() {
  local p1=$1 p2=$2
  cat >"$T/sshd_config" <<EOF
ListenAddress 127.0.0.1:$p1
ListenAddress 127.0.0.1:$p2
HostKey $T/host_key
PidFile none
AuthorizedKeysFile $T/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
AllowUsers $me
LogLevel ERROR
Match LocalPort $p1
  ForceCommand cd '$T/hostA/work' && HOME='$T/hostA/home' exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
Match LocalPort $p2
  ForceCommand cd '$T/hostB/work' && HOME='$T/hostB/home' exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
EOF
  cat >"$T/ssh_config" <<EOF
Host hostA
  Port $p1
Host hostB
  Port $p2
Host hostA hostB
  HostName 127.0.0.1
  User $me
  IdentityFile $T/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $T/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
EOF
  {
    echo "[127.0.0.1]:$p1 $(cut -d' ' -f1-2 "$T/host_key.pub")"
    echo "[127.0.0.1]:$p2 $(cut -d' ' -f1-2 "$T/host_key.pub")"
  } >"$T/known_hosts"
}

# A free pair of ports: sshd is started (as a child, not a daemon) and both hosts must answer;
# ports taken by someone else are given up for another pair.
ready=0
for attempt in $(seq 1 20); do
  p1=$((20000 + RANDOM % 40000))
  p2=$((p1 + 1))
  write_configs "$p1" "$p2"
  /usr/sbin/sshd -D -e -f "$T/sshd_config" 2>>"$T/sshd.log" &
  sshd_pid=$!
  for i in $(seq 1 100); do
    kill -0 "$sshd_pid" 2>/dev/null || break
    if [ "$(ssh -F "$T/ssh_config" hostA pwd 2>/dev/null)" = "$T/hostA/work" ] &&
      [ "$(ssh -F "$T/ssh_config" hostB pwd 2>/dev/null)" = "$T/hostB/work" ]; then
      ready=1
      break
    fi
    sleep 0.1
  done
  [ "$ready" -eq 1 ] && break
  stop_sshd
done
[ "$ready" -eq 1 ] || {
  cat "$T/sshd.log"
  fail "the test's sshd did not answer on any pair of loopback ports"
}

# The library: same-named files in two folders, another file, and a file that is no media.
lib=$T/library
mkdir -p "$lib/a" "$lib/b" "$lib/c" "$lib/broken" "$T/ref"
gen() { ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$2:duration=$3" -c:a pcm_s16le "$lib/$1"; }
gen a/song.wav 440 1
gen b/song.wav 660 2
gen c/other.wav 880 1.5
echo "not a sound" >"$lib/broken/bad.wav"

# The recipe, as the README gives it (with the test's ssh config instead of ~/.ssh/config).
printf '1/hostA\n2/hostB\n' >"$T/hosts"
cd "$lib"
status=0
mkdir -p "$T/local-home"  # parallel keeps its own files in ~/.parallel: not in the user's home
find . -name '*.wav' -printf '%P\n' | sort |
  HOME="$T/local-home" parallel --will-cite --ssh "ssh -F $T/ssh_config" --sshloginfile "$T/hosts" \
    --workdir ... --transferfile {} --return {.}.mp3 --cleanup \
    --joblog "$T/jobs.log" --tag \
    "$cli --format MP3 --quiet -o {//} {} || { s=\$?; $cli --probe {}; exit \$s; }" \
    >"$T/out.txt" 2>&1 || status=$?
cd "$T"
echo "--- parallel's output"
cat "$T/out.txt"
echo "--- job log"
cat "$T/jobs.log"
echo "---"
# parallel's exit status is the number of failed jobs.
[ "$status" -eq 1 ] || fail "parallel ended with $status, not 1 (one failed job)"

# The job log: four jobs, each input once, only the broken one failed (exit status 1), and
# both hosts had work.
jobs=$(tail -n +2 "$T/jobs.log")
[ "$(wc -l <<<"$jobs")" -eq 4 ] || fail "the job log does not hold four jobs"
for input in a/song.wav b/song.wav c/other.wav broken/bad.wav; do
  row=$(awk -F'\t' -v i=" $input " 'index($9, i) > 0' <<<"$jobs")
  [ "$(wc -l <<<"$row")" -eq 1 ] && [ -n "$row" ] || fail "the job log does not list $input once"
  exitval=$(cut -f7 <<<"$row")
  want=0
  [ "$input" = broken/bad.wav ] && want=1
  [ "$exitval" -eq "$want" ] || fail "$input: exit status $exitval in the job log, not $want"
done
for h in hostA hostB; do
  cut -f2 <<<"$jobs" | grep -qx "$h" || fail "no job ran on $h"
done

# The broken input's own output names it and says why.
grep -P '^broken/bad\.wav\tERROR\t.*(not a media file the encoder can read \(|the encoder cannot read this file: ).*Invalid data' "$T/out.txt" \
  >/dev/null ||
  fail "the failed job's output does not give the reason"

# Every output came back whole: the same bytes as the same conversion made here.
for input in a/song b/song c/other; do
  [ -f "$lib/$input.mp3" ] || fail "$input.mp3 did not come back"
  mkdir -p "$T/ref/$(dirname "$input")"
  "$cli" --format MP3 --quiet -o "$T/ref/$(dirname "$input")" "$lib/$input.wav" >/dev/null
  cmp "$lib/$input.mp3" "$T/ref/$input.mp3" || fail "$input.mp3 differs from a conversion made here"
done
cmp -s "$lib/a/song.mp3" "$lib/b/song.mp3" && fail "a/song.mp3 and b/song.mp3 are the same file"
[ ! -e "$lib/broken/bad.mp3" ] || fail "the broken input has an output"

# Nothing is left in the hosts' work folders.
for h in hostA hostB; do
  left=$(find "$T/$h/work" -mindepth 1)
  [ -z "$left" ] || fail "left behind on $h: $left"
done
stop_sshd
echo "parallel over ssh: 4 jobs on hostA and hostB, 3 outputs back whole, 1 failure with its reason, hosts clean"
