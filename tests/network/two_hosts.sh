#!/usr/bin/env bash
# Two copies of the recorder on two hosts: network namespaces joined by a
# veth pair with a multicast route. One records the Demo and transmits, the
# other records as the network player; both recordings must hold the same
# samples, scan by scan, for 1, 4 and 16 channels. A player whose settings
# differ names the difference and stops.
set -u
record=$1
tool=$2
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: network namespaces need root"; exit 77; fi
if ! command -v ip >/dev/null; then echo "SKIP: iproute2 (ip) is not installed"; exit 77; fi

tag=kx$$
a=${tag}a
b=${tag}b
work=$(mktemp -d /tmp/kymodex-net-XXXXXX)
cleanup() {
  ip netns del "$a" 2>/dev/null
  ip netns del "$b" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if ! ip netns add "$a" || ! ip netns add "$b"; then echo "SKIP: cannot make network namespaces here"; exit 77; fi
set -e
ip link add "${tag}va" type veth peer name "${tag}vb"
ip link set "${tag}va" netns "$a"
ip link set "${tag}vb" netns "$b"
# Link-local addresses: the pair reaches nothing but itself.
ip -n "$a" addr add 169.254.231.1/24 dev "${tag}va"
ip -n "$b" addr add 169.254.231.2/24 dev "${tag}vb"
for ns in "$a" "$b"; do ip -n "$ns" link set lo up; done
ip -n "$a" link set "${tag}va" up
ip -n "$b" link set "${tag}vb" up
ip -n "$a" route add 224.0.0.0/4 dev "${tag}va"
ip -n "$b" route add 224.0.0.0/4 dev "${tag}vb"
set +e

fail=0
share() { # channels speed
  local n=$1 speed=$2 dir=$work/$1-$2
  mkdir -p "$dir/tx" "$dir/rx"
  # The player starts first and waits; it outlives the transmitter, so it
  # holds every datagram sent.
  ip netns exec "$b" "$record" --program-dir "$dir/rx" --source player --channels "$n" --speed "$speed" \
      --seconds 5 >"$dir/rx.out" 2>&1 &
  local player=$!
  sleep 1
  ip netns exec "$a" "$record" --program-dir "$dir/tx" --transmit --channels "$n" --speed "$speed" \
      --seconds 2 >"$dir/tx.out" 2>&1
  wait $player
  local c
  for ((c = 0; c < n; c++)); do
    "$tool" samples "$dir/tx/backup.kxd" 0 $c >"$dir/tx$c.txt" || { echo "FAIL: no transmitter recording"; cat "$dir/tx.out"; fail=1; return; }
    "$tool" samples "$dir/rx/backup.kxd" 0 $c >"$dir/rx$c.txt" || { echo "FAIL: no player recording"; cat "$dir/rx.out"; fail=1; return; }
    if ! cmp -s "$dir/tx$c.txt" "$dir/rx$c.txt"; then
      echo "FAIL: $n channels at $speed: channel $c differs ($(wc -l <"$dir/tx$c.txt") sent, $(wc -l <"$dir/rx$c.txt") recorded)"
      fail=1
      return
    fi
  done
  if [ ! -s "$dir/tx0.txt" ]; then echo "FAIL: $n channels at $speed: nothing recorded"; fail=1; return; fi
  echo "ok: $n channels at $speed samples/s: $(wc -l <"$dir/tx0.txt") scans, the same on both hosts"
}
share 1 200
share 4 200
share 16 1000

# A player set for 4 channels hears a sender of 8.
dir=$work/mismatch
mkdir -p "$dir/tx" "$dir/rx"
ip netns exec "$b" "$record" --program-dir "$dir/rx" --source player --channels 4 --speed 200 --seconds 5 >"$dir/rx.out" 2>&1 &
player=$!
sleep 1
ip netns exec "$a" "$record" --program-dir "$dir/tx" --transmit --channels 8 --speed 200 --seconds 1 >"$dir/tx.out" 2>&1
wait $player
if grep -q "Number of Channels in Received Data is = 8" "$dir/rx.out"; then
  echo "ok: a player set for 4 channels names the sender's 8 and stops"
else
  echo "FAIL: the player did not name the sender's channel count"; cat "$dir/rx.out"; fail=1
fi
exit $fail
