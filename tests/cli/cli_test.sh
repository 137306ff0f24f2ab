#!/usr/bin/env bash
# Black-box test of tornvale-cli against tornvale-routersim in another process: results, errors, exit codes.
set -u
# What the automatic re-ban may do depends on this PC's own address on the router's network. As root, the test runs
# in a private network namespace where the PC has 192.168.88.7 on a link of its own, as on the demo office's LAN;
# elsewhere the machine's own addresses decide.
if [ -z "${TORNVALE_CLI_STAGE:-}" ] && [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  export TORNVALE_CLI_STAGE=netns
  exec unshare -n -- bash -c 'ip link set lo up && ip link add pc0 type veth peer name pc1 &&
    ip addr add 192.168.88.7/24 dev pc0 && ip link set pc0 up && exec bash "$0" "$@"' "$0" "$@"
fi
cli="$1"
sim="$2"
failures=0
passes=0

expect() { # expect <description> <condition result>
  if [ "$2" -ne 0 ]; then
    echo "FAIL: $1"
    failures=$((failures + 1))
  else
    echo "ok: $1"
    passes=$((passes + 1))
  fi
}

# start_sim <scenario> [option...]: starts a simulator with that scenario on a free port and sets $port.
logs=()
pids=()
# The fingerprints that ban and reban keep on this PC go to a preferences store of the test's own.
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
trap 'kill "${pids[@]}" 2>/dev/null; rm -f "${logs[@]}"; rm -rf "$XDG_CONFIG_HOME"' EXIT
start_sim() {
  local log
  log="$(mktemp)"
  logs+=("$log")
  TORNVALE_SIM_PASSWORD=cli-test-password "$sim" --port 0 --scenario "$1" --user tester "${@:2}" >"$log" 2>&1 &
  pids+=($!)
  port=""
  for _ in $(seq 1 100); do
    port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")"
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "FAIL: the simulator did not start"
  cat "$log"
  exit 1
}

start_sim outdoor-lhg5
common=(--host 127.0.0.1 --port "$port" --user tester)

out="$(TORNVALE_PASSWORD=cli-test-password "$cli" api "${common[@]}" /system/identity/print 2>/dev/null)"
expect "api prints the reply rows as JSON lines (exit 0)" $?
[ "$out" = '{"name":"Roof-Link"}' ]
expect "api output is the identity row: $out" $?

out="$(echo cli-test-password | "$cli" api "${common[@]}" /ip/arp/print '?address=10.99.99.99' 2>/dev/null)"
expect "password from standard input, empty reply (exit 0)" $?
[ -z "$out" ]
expect "an empty reply prints nothing" $?

echo wrong | "$cli" api "${common[@]}" /system/identity/print >/dev/null 2>&1
[ $? -eq 2 ]
expect "a refused log-in exits 2" $?

err="$(TORNVALE_PASSWORD=cli-test-password "$cli" api "${common[@]}" /no/such/print 2>&1 >/dev/null)"
[ $? -eq 1 ]
expect "a refused command exits 1" $?
echo "$err" | grep -q 'RouterOS trap' && echo "$err" | grep -q 'The router said: no such command'
expect "the refusal and the router's own words are on standard error: $err" $?
if echo "$err" | grep -q 'cli-test-password'; then false; else true; fi
expect "the password never appears in the output" $?

out="$(TORNVALE_PASSWORD=cli-test-password "$cli" info "${common[@]}" 2>/dev/null)"
expect "info exits 0" $?
echo "$out" | grep -q '"board-name":"LHG 5","model":"RBLHG-5nD"' &&
  echo "$out" | grep -q '"wireless-features-enabled":false,"wireless_package":"none"}'
expect "info prints the information map in order, then the Wi-Fi package (none: an outdoor board): $out" $?
json="$(TORNVALE_PASSWORD=cli-test-password "$cli" info "${common[@]}" --json 2>/dev/null)"
[ "$json" = "$out" ]
expect "info --json prints the same object" $?

out="$("$cli" network 2>/dev/null)"
expect "network exits 0" $?
echo "$out" | grep -q '"deviceIp":.*"defaultGateway":.*"gatewaySource":'
expect "network prints the three keys: $out" $?

out="$(TORNVALE_PASSWORD=cli-test-password "$cli" latency "${common[@]}" --count 50 2>/dev/null)"
expect "latency exits 0" $?
echo "$out" | grep -Eq "^50 round trips of /system/identity/print to 127\.0\.0\.1:$port: min [0-9.]+ us, median [0-9.]+ us, p99 [0-9.]+ us, [0-9]+ per second$"
expect "latency prints its figures for the port used: $out" $?

# Every router option works for every sub-command that lists it, and a wrong value is a usage error.
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" info "${common[@]}" --timeout 30 2>/dev/null)"
expect "info takes --timeout" $?
for command in api info latency; do
  for bad in '--port 0' '--port 70000' '--timeout 0' '--timeout soon'; do
    # shellcheck disable=SC2086
    TORNVALE_PASSWORD=x "$cli" "$command" --host 127.0.0.1 $bad >/dev/null 2>&1
    [ $? -eq 64 ]
    expect "$command $bad is wrong usage (exit 64)" $?
  done
done
"$cli" latency "${common[@]}" --count 0 >/dev/null 2>&1
[ $? -eq 64 ]
expect "latency --count 0 is wrong usage (exit 64)" $?

# The demo network as the application lists it.
outdoor_port="$port"
start_sim demo-network
demo=(--host 127.0.0.1 --port "$port" --user tester)
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" clients "${demo[@]}" 2>/dev/null)"
expect "clients exits 0" $?
echo "$out" | grep -Eq '^wireless +192\.168\.88\.254 +F0:18:98:3A:7C:54 +گوشی علی +no +-61@6Mbps$' &&
  echo "$out" | grep -Eq '^dhcp +192\.168\.88\.4 +3C:D9:2B:7E:44:04 +Printer - Accounting +yes' &&
  echo "$out" | grep -Eq '^hotspot +10\.5\.50\.5 .* guest-ali ' &&
  echo "$out" | grep -q '^40 connected devices$'
expect "clients lists the demo devices with their names and types" $?
lines="$(TORNVALE_PASSWORD=cli-test-password "$cli" clients "${demo[@]}" --json 2>/dev/null | grep -c '^{"type":')"
[ "$lines" -eq 40 ]
expect "clients --json prints one object per device ($lines)" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" all-clients "${demo[@]}" 2>/dev/null | tail -n 1)"
[ "$out" = "68 entries: hotspot 4, wireless 22, dhcp 38, ppp 4" ]
expect "all-clients counts every source: $out" $?

# Texts that a Persian Windows tool wrote in Windows-1256 (the default code page) read as Persian, and a ban and
# its unban write the lease comment back as it was, byte for byte (its text reads the same again).
# The camera's lease comment (yeh as the code page has it: the Arabic yeh) and the manager's PC's host name.
camera="$(printf '\xd8\xaf\xd9\x88\xd8\xb1\xd8\xa8\xd9\x8a\xd9\x86\x20\xd9\xbe\xd8\xa7\xd8\xb1\xda\xa9\xd9\x8a\xd9\x86\xda\xaf')"
manager_host="$(printf '\xda\xa9\xd8\xa7\xd9\x85\xd9\xbe\xd9\x8a\xd9\x88\xd8\xaa\xd8\xb1\x2d\xd9\x85\xd8\xaf\xd9\x8a\xd8\xb1')"
replacement="$(printf '\xef\xbf\xbd')"
camera_comment() {
  "$cli" api "${demo[@]}" --text-encoding "${1:-windows-1256}" /ip/dhcp-server/lease/print '?address=192.168.88.5' \
    '=.proplist=comment' 2>/dev/null
}
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" clients "${demo[@]}" 2>/dev/null)"
echo "$out" | grep -q "^dhcp  *192\.168\.88\.5  *44:19:B6:5A:90:05  *$camera "
expect "clients shows the Windows-1256 lease comment as Persian" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" api "${demo[@]}" --text-encoding CP1256 /ip/dhcp-server/lease/print \
  '?address=192.168.88.9' '=.proplist=host-name' 2>/dev/null)"
[ "$out" = "{\"host-name\":\"$manager_host\"}" ]
expect "api decodes a Windows-1256 host name (--text-encoding in any case): $out" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" clients "${demo[@]}" --json --text-encoding utf-8 2>/dev/null |
  grep '"192.168.88.5"')"
echo "$out" | grep -qF "$replacement" && ! echo "$out" | grep -qF "$camera"
expect "--text-encoding utf-8 shows such texts with replacement characters" $?
TORNVALE_PASSWORD=x "$cli" clients "${demo[@]}" --text-encoding latin9 >/dev/null 2>&1
[ $? -eq 64 ]
expect "--text-encoding of a code page not offered is wrong usage (exit 64)" $?
TORNVALE_PASSWORD=cli-test-password "$cli" ban "${demo[@]}" 192.168.88.5 >/dev/null 2>&1
out="$(TORNVALE_PASSWORD=cli-test-password camera_comment)"
[ "$out" = "{\"comment\":\"$camera [Tornvale BAN]\"}" ]
expect "a ban adds its marker to the Windows-1256 comment: $out" $?
TORNVALE_PASSWORD=cli-test-password "$cli" unban "${demo[@]}" 192.168.88.5 >/dev/null 2>&1
out="$(TORNVALE_PASSWORD=cli-test-password camera_comment)"
[ "$out" = "{\"comment\":\"$camera\"}" ]
expect "the unban leaves the comment as it was: $out" $?

# The lock, the leases and the speed limits, read back from the router.
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" lock "${demo[@]}" --json 2>/dev/null)"
[ $? -eq 0 ] && [ "$out" = '{"locked":true}' ]
expect "lock exits 0: $out" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" api "${demo[@]}" /ip/dhcp-server/print '?name=defconf' '=.proplist=address-pool' 2>/dev/null)"
[ "$out" = '{"address-pool":"static-only"}' ]
expect "the demo's DHCP server hands out static leases only: $out" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" lock-status "${demo[@]}" 2>/dev/null)"
echo "$out" | grep -q '^New devices are locked out'
expect "lock-status says so: $out" $?
TORNVALE_PASSWORD=cli-test-password "$cli" unlock "${demo[@]}" >/dev/null 2>&1
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" api "${demo[@]}" /ip/dhcp-server/print '?name=defconf' '=.proplist=address-pool' 2>/dev/null)"
[ "$out" = '{"address-pool":"default-dhcp"}' ]
expect "unlock gives the LAN its own pool back, not the guests': $out" $?

out="$(TORNVALE_PASSWORD=cli-test-password "$cli" rename "${demo[@]}" 192.168.88.252 'لپ‌تاپ کار' --json 2>/dev/null)"
[ "$out" = '{"target":"192.168.88.252","name":"لپ‌تاپ کار"}' ]
expect "rename answers with the name: $out" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" api "${demo[@]}" /ip/dhcp-server/lease/print '?address=192.168.88.252' '=.proplist=comment' 2>/dev/null)"
[ "$out" = '{"comment":"لپ‌تاپ کار"}' ]
expect "the new name is the lease's comment: $out" $?
TORNVALE_PASSWORD=cli-test-password "$cli" make-static "${demo[@]}" 54:e1:ad:33:9f:52 >/dev/null 2>&1
expect "make-static by MAC exits 0" $?
TORNVALE_PASSWORD=cli-test-password "$cli" speed "${demo[@]}" set 192.168.88.252 10m/5000000 >/dev/null 2>&1
expect "speed set exits 0" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" speed "${demo[@]}" get 54:E1:AD:33:9F:52 --json 2>/dev/null)"
echo "$out" | grep -q '"max_limit":"10M/5.0M"'
expect "speed get reads the limit back by MAC: $out" $?
TORNVALE_PASSWORD=cli-test-password "$cli" speed "${demo[@]}" remove 192.168.88.252 >/dev/null 2>&1
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" speed "${demo[@]}" get 192.168.88.252 --json 2>/dev/null)"
[ "$out" = 'null' ]
expect "speed remove clears it: $out" $?
err="$(TORNVALE_PASSWORD=cli-test-password "$cli" make-static "${demo[@]}" 02:00:00:00:00:77 2>&1 >/dev/null)"
[ $? -eq 1 ] && echo "$err" | grep -q 'DHCP lease was not found for this client.'
expect "make-static of an unknown MAC fails with the operation's text" $?
TORNVALE_PASSWORD=x "$cli" speed "${demo[@]}" set 192.168.88.252 >/dev/null 2>&1
[ $? -eq 64 ]
expect "speed set without a rate is wrong usage (exit 64)" $?

# The Wi-Fi settings: changed by one script that the router runs, read back, and the script gone afterwards.
wifi_key='Tornvale "$test" [key]'
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" wifi get "${demo[@]}" --json 2>/dev/null)"
echo "$out" | grep -q '"interface_name":"wlan1"' && echo "$out" | grep -q '"ssid":"Office-WiFi"' &&
  echo "$out" | grep -q '"password_set":true' && ! echo "$out" | grep -q '"password":'
expect "wifi get shows the first enabled interface and whether a key is set, never the key: $out" $?
all="$(printf '%s\n' "$wifi_key" | TORNVALE_PASSWORD=cli-test-password "$cli" wifi set "${demo[@]}" \
  --ssid 'دفتر "$HOME"' --hidden yes --password-stdin 2>&1)"
code=$?
[ $code -eq 0 ] && echo "$all" | grep -qF 'Wi-Fi settings sent to wlan1: ssid "دفتر "$HOME"", hidden yes, password changed'
expect "wifi set exits 0 (exit $code): $all" $?
if echo "$all" | grep -qF '[key]'; then false; else true; fi
expect "the new key appears nowhere in the output or the log" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" wifi get "${demo[@]}" --json 2>/dev/null)"
echo "$out" | grep -qF '"ssid":"دفتر \"$HOME\""' && echo "$out" | grep -q '"hide_ssid":true'
expect "wifi get reads the new name and flag back: $out" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" api "${demo[@]}" /interface/wireless/security-profiles/print \
  '?name=default' '=.proplist=wpa2-pre-shared-key,wpa-pre-shared-key' 2>/dev/null)"
[ "$out" = '{"wpa-pre-shared-key":"Tornvale \"$test\" [key]","wpa2-pre-shared-key":"Tornvale \"$test\" [key]"}' ]
expect "the profile holds the new key: $out" $?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" api "${demo[@]}" /system/script/print 2>/dev/null)"
[ -z "$out" ]
expect "the script is gone from the router: $out" $?
err="$(printf 'short\n' | TORNVALE_PASSWORD=cli-test-password "$cli" wifi set "${demo[@]}" --ssid Other \
  --password-stdin 2>&1 >/dev/null)"
code=$?
out="$(TORNVALE_PASSWORD=cli-test-password "$cli" wifi get "${demo[@]}" --json 2>/dev/null)"
[ $code -eq 1 ] && echo "$out" | grep -qF '"ssid":"دفتر \"$HOME\""'
expect "a key of five characters fails (exit $code) and changes nothing: $err" $?
# Checked before the log-in: the key's own error, even with no router to reach.
err="$(printf 'short\n' | TORNVALE_PASSWORD=x "$cli" wifi set --host 127.0.0.1 --port 1 --user tester --ssid Other \
  --password-stdin 2>&1 >/dev/null)"
code=$?
[ $code -eq 1 ] && echo "$err" | grep -q '^رمز Wi-Fi باید' && [ "$(echo "$err" | wc -l)" -eq 1 ]
expect "a refused key needs no router (exit $code): $err" $?
for usage in 'set' 'set --hidden maybe --ssid x' 'get --ssid x' 'show'; do
  # shellcheck disable=SC2086
  TORNVALE_PASSWORD=x "$cli" wifi "${demo[@]}" $usage >/dev/null 2>&1
  [ $? -eq 64 ]
  expect "wifi $usage is wrong usage (exit 64)" $?
done
TORNVALE_PASSWORD=cli-test-password "$cli" wifi set "${demo[@]}" --ssid x --password-stdin </dev/null >/dev/null 2>&1
[ $? -eq 64 ]
expect "--password-stdin without a line on standard input is wrong usage (exit 64)" $?

# Bans on the demo network, with traffic flowing and a phone that comes back under a new MAC and address.
start_sim demo-network --traffic-every 0.05 --join 02:5A:11:22:33:44,Galaxy-S23
bans=(--host 127.0.0.1 --port "$port" --user tester)
export TORNVALE_PASSWORD=cli-test-password
bytes_of() { # bytes_of <mac>: the registration's counters, or nothing when the device is not associated
  "$cli" api "${bans[@]}" /interface/wireless/registration-table/print "?mac-address=$1" '=.proplist=bytes' \
    2>/dev/null
}
phone_bytes() { bytes_of 5C:E8:EB:90:12:53; }
before="$(phone_bytes)"
banned_before="$(bytes_of A0:A4:C5:19:E2:31)"
sleep 0.3
after="$(phone_bytes)"
[ -n "$before" ] && [ "$before" != "$after" ]
expect "the phone has traffic before the ban: $before then $after" $?
banned_after="$(bytes_of A0:A4:C5:19:E2:31)"
[ -n "$banned_before" ] && [ "$banned_before" = "$banned_after" ]
expect "a laptop dropped by raw rules stays associated but its counters stand still: $banned_after" $?
out="$("$cli" ban "${bans[@]}" 192.168.88.253 2>/dev/null)"
[ $? -eq 0 ] && [ "$out" = '192.168.88.253 is banned (fingerprint galaxy-s23|samsung|5C:E8:EB)' ]
expect "ban exits 0 and names the fingerprint: $out" $?
[ -z "$(phone_bytes)" ]
expect "the banned phone is cut off: the access list keeps it out of the registration table" $?
out="$("$cli" api "${bans[@]}" /ip/firewall/raw/print '?src-address=192.168.88.253' '=.proplist=bytes' 2>/dev/null)"
[ -n "$out" ]
expect "the raw rule by address is on the router: $out" $?
out="$("$cli" banned "${bans[@]}" 2>/dev/null)"
echo "$out" | grep -Eq '^192\.168\.88\.253 +5C:E8:EB:90:12:53 +Galaxy-S23 +yes +yes +yes +yes +\[Tornvale BAN\] Banned: galaxy-s23\|samsung\|5C:E8:EB \[5C:E8:EB:90:12:53\] - IP$'
expect "banned lists the phone with all four means (RouterOS 7 routes IPv6 too)" $?
out="$("$cli" banned --json "${bans[@]}" 2>/dev/null | grep '"192.168.88.253"')"
echo "$out" | grep -q '"wireless_blocked":true,"ipv6_blocked":true'
expect "banned --json shows the IPv6 rule: $out" $?
out="$("$cli" banned --fast --json "${bans[@]}" 2>/dev/null | grep '"192.168.88.253"')"
echo "$out" | grep -q '"raw_blocked":true,"dhcp_blocked":false,"wireless_blocked":false'
expect "banned --fast knows the raw rules only: $out" $?
raw_rules() { "$cli" api "${bans[@]}" /ip/firewall/raw/print '=.proplist=.id' 2>/dev/null | wc -l; }
if [ "${TORNVALE_CLI_STAGE:-}" = netns ]; then
  # Without this PC's address the re-ban could cut the PC off its own router: it sends no ban and says why.
  ip addr del 192.168.88.7/24 dev pc0
  rules="$(raw_rules)"
  all="$("$cli" reban "${bans[@]}" 2>&1)"
  code=$?
  [ $code -eq 0 ] && echo "$all" | grep -q "automatic re-ban skipped: this PC's own address" &&
    echo "$all" | grep -qx '0 banned again' && [ "$(raw_rules)" = "$rules" ]
  expect "reban with this PC's address unknown bans nothing and says why (exit $code): $all" $?
  ip addr add 192.168.88.7/24 dev pc0
  out="$("$cli" reban "${bans[@]}" 2>/dev/null)"
  [ $? -eq 0 ] && echo "$out" | grep -qx '192.168.88.38 banned again (matches galaxy-s23|samsung|5C:E8:EB)'
  expect "reban bans the phone again under its new address: $out" $?
  out="$("$cli" reban "${bans[@]}" 2>/dev/null)"
  [ "$out" = '0 banned again' ]
  expect "a second reban finds nothing new: $out" $?
else
  all="$("$cli" reban "${bans[@]}" 2>&1)"
  [ $? -eq 0 ] && echo "$all" | grep -qx '0 banned again'
  expect "reban on a PC whose address on the router's network is not known bans nothing: $all" $?
fi
out="$("$cli" unban "${bans[@]}" 192.168.88.253 --json 2>/dev/null)"
[ $? -eq 0 ] && [ "$out" = '{"target":"192.168.88.253","unbanned":true}' ]
expect "unban exits 0 and reports nothing left: $out" $?
! "$cli" banned --json "${bans[@]}" 2>/dev/null | grep -q '"192.168.88.253"'
expect "the phone is gone from the banned list" $?
"$cli" ban "${bans[@]}" not-an-address >/dev/null 2>&1
[ $? -eq 64 ]
expect "ban of something that is no address is wrong usage (exit 64)" $?
"$cli" ban "${bans[@]}" 192.168.88.253 --mac 5C:E8:EB >/dev/null 2>&1
[ $? -eq 64 ]
expect "ban with a broken --mac is wrong usage (exit 64)" $?

# The home screen's list as it fills, against a router where the phone banned elsewhere is back unbanned: the
# three phases, then the background re-ban by its kept fingerprint.
"$cli" ban "${bans[@]}" 192.168.88.253 >/dev/null 2>&1
start_sim demo-network
out="$("$cli" watch --host 127.0.0.1 --port "$port" --user tester --for 2 2>/dev/null)"
code=$?
# (Only where this PC's address is known does the background re-ban run.)
rebanned=0
if [ "${TORNVALE_CLI_STAGE:-}" = netns ]; then
  echo "$out" | grep -qx 'background: 192.168.88.253 banned again (matches galaxy-s23|samsung|5C:E8:EB)'
  rebanned=$?
fi
[ $code -eq 0 ] && echo "$out" | grep -q '^phase 1: the list is shown: [0-9]* devices$' &&
  echo "$out" | grep -Eq '^phase 2: enriched: [0-9]+ shown, [0-9]+ online, [0-9]+ offline and hidden$' &&
  echo "$out" | grep -q '^phase 3: router Office-hAP, this PC ' && [ "$rebanned" -eq 0 ]
expect "watch shows the three phases and the background re-ban (exit $code): $out" $?
[ "$(echo "$out" | grep '^phase' | cut -c1-7 | tr '\n' ' ')" = 'phase 1 phase 2 phase 3 ' ]
expect "the phases come in order" $?
"$cli" unban "${bans[@]}" 192.168.88.253 >/dev/null 2>&1
"$cli" watch --host 127.0.0.1 --port "$port" --user tester --for 0 >/dev/null 2>&1
[ $? -eq 64 ]
expect "watch --for 0 is wrong usage (exit 64)" $?

# Live traffic on the demo network: the MacBook's queue gives its rate at once (2.5 MB/s down), the others come
# from the sources of counters; --watch samples once a second.
start_sim demo-network --traffic-every 0.1
out="$("$cli" traffic --host 127.0.0.1 --port "$port" --user tester 192.168.88.8 192.168.88.12 2>/dev/null)"
code=$?
[ $code -eq 0 ] && echo "$out" | grep -q '^sample [0-9]*: primary source queueStats, 2 of 2 devices measured$' &&
  echo "$out" | grep -Eq '^192\.168\.88\.8 +Maryams-MacBook-Air +20\.00 Mbit/s' &&
  echo "$out" | grep -Eq '^192\.168\.88\.12 .* [0-9.]+ (k|M)bit/s +[0-9.]+ (k|M)bit/s$'
expect "traffic measures a queued and an unqueued device (exit $code): $out" $?
out="$("$cli" traffic --watch --for 2 --json --host 127.0.0.1 --port "$port" --user tester 192.168.88.8 2>/dev/null)"
[ "$(echo "$out" | grep -c '"source":"queueStats"')" -ge 2 ] &&
  echo "$out" | grep -q '"192.168.88.8":{"rx_bps":20000000,"tx_bps":1440000}'
expect "traffic --watch prints a JSON line per sample: $out" $?
"$cli" traffic --host 127.0.0.1 --port "$port" --user tester not-an-address >/dev/null 2>&1
[ $? -eq 64 ]
expect "traffic refuses a target that is not an IPv4 address (exit 64)" $?

# A FastTrack router: the MacBook's queue stands still, yet traffic shows its real rate (from connection tracking,
# against the wall clock, so within a step of the simulator's), and speed get warns that limits are bypassed.
start_sim demo-network --traffic-every 0.1 --fasttrack
out="$("$cli" traffic --host 127.0.0.1 --port "$port" --user tester 192.168.88.8 2>/dev/null)"
code=$?
[ $code -eq 0 ] && echo "$out" | grep -Eq '^192\.168\.88\.8 +Maryams-MacBook-Air +(1[89]|2[01])\.[0-9]+ Mbit/s +1\.[0-9]+ Mbit/s$'
expect "traffic on a FastTrack router shows the device's real rates (exit $code): $out" $?
out="$("$cli" speed --host 127.0.0.1 --port "$port" --user tester get 192.168.88.8 2>/dev/null)"
echo "$out" | grep -q "^warning: FastTrack is on in the router's firewall: fast-tracked traffic bypasses speed limits$"
expect "speed get warns of FastTrack: $out" $?
out="$("$cli" speed --host 127.0.0.1 --port "$port" --user tester get 192.168.88.8 --json 2>&1 >/dev/null)"
echo "$out" | grep -q '^warning: FastTrack' &&
  [ "$(echo "$("$cli" speed --host 127.0.0.1 --port "$port" --user tester get 192.168.88.8 --json 2>/dev/null)" | wc -l)" -eq 1 ]
expect "with --json the warning goes beside the answer: $out" $?

# A router that refuses to remove raw rules: the unban leaves the device banned and says so.
start_sim demo-network --fault 'trap=busy@/ip/firewall/raw/remove#always'
out="$("$cli" unban --host 127.0.0.1 --port "$port" --user tester 192.168.88.30 2>/dev/null)"
code=$?
[ $code -eq 1 ] && [ "$out" = '192.168.88.30 is still banned by something on the router' ]
expect "unban exits 1 when something still bans the device (exit $code): $out" $?
# A router that refuses the first removal and then every filtered raw print: the unban cannot see that nothing bans
# the device, so it fails and says so, rather than report the device free.
start_sim demo-network --fault 'trap=busy@/ip/firewall/raw/remove' --fault 'trap=timeout@/ip/firewall/raw/print ?#always'
err="$("$cli" unban --host 127.0.0.1 --port "$port" --user tester 192.168.88.30 2>&1 >/dev/null)"
code=$?
[ $code -eq 1 ] && echo "$err" | grep -q 'Unban failed: '
expect "unban exits 1 with the failure when it cannot check what is left (exit $code): $(echo "$err" | tail -n 1)" $?
# A router whose hotspot print never answers: clients waits for that query's own time-out, counts it as empty and
# lists the rest; with --timeout given the whole operation is bounded, and a failure prints no partial list.
start_sim demo-network --fault 'never@/ip/hotspot/active/print#always'
out="$("$cli" clients --host 127.0.0.1 --port "$port" --user tester 2>/dev/null)"
code=$?
[ $code -eq 0 ] && echo "$out" | grep -Eq '^[1-9][0-9]* connected devices$'
expect "clients lists a router with one silent query (exit $code): $(echo "$out" | tail -n 1)" $?
out="$("$cli" clients --timeout 2 --host 127.0.0.1 --port "$port" --user tester 2>/dev/null)"
code=$?
[ $code -eq 1 ] && [ -z "$out" ]
expect "with --timeout 2 clients fails and prints nothing on standard output (exit $code): $out" $?

# A hostile router: rows without end, a word announced as 4 GiB, a sentence of a million and one words. The
# command ends at once with the limit it broke.
for mode in endless giant-word many-words; do
  start_sim home-ap --fault "$mode@/system/identity"
  err="$(TORNVALE_PASSWORD=cli-test-password "$cli" api --host 127.0.0.1 --port "$port" --user tester \
    /system/identity/print 2>&1 >/dev/null)"
  code=$?
  [ $code -eq 1 ] && echo "$err" | grep -q 'RouterOS protocol error: reply too large: '
  expect "a hostile router ($mode) ends the command with the limit it broke (exit $code): $(echo "$err" | tail -n 1)" $?
done

# A RouterOS 7 router with the `wifi` package (hAP ax³): the Wi-Fi settings live in profiles shared by both radios,
# the ban's Wi-Fi step is a rejecting access-list entry of that package.
start_sim home-ax3
ax3=(--host 127.0.0.1 --port "$port" --user tester)
out="$("$cli" info "${ax3[@]}" --json 2>/dev/null)"
echo "$out" | grep -q '"wireless_package":"wifi"'
expect "info names the wifi package: $out" $?
out="$("$cli" wifi get "${ax3[@]}" --json 2>/dev/null)"
echo "$out" | grep -q '"interface_name":"wifi1","ssid":"Home-ax3"' && echo "$out" | grep -q '"password_set":true' &&
  echo "$out" | grep -q '"shared_profile_count":2' &&
  echo "$out" | grep -q '"wireless_package":"wifi","configuration_profile_name":"cfg-home","manager":"local"' &&
  ! echo "$out" | grep -q '"password":'
expect "wifi get reads the radio's profiles, never the key: $out" $?
all="$(printf 'ax3 "new" key\n' | "$cli" wifi set "${ax3[@]}" --ssid 'خانه ax' --hidden yes --password-stdin 2>&1)"
code=$?
[ $code -eq 0 ] && echo "$all" | grep -qF 'Wi-Fi settings sent to wifi1: ssid "خانه ax", hidden yes, password changed' &&
  ! echo "$all" | grep -qF '"new" key'
expect "wifi set on the wifi package exits 0 and shows no key (exit $code): $all" $?
out="$("$cli" api "${ax3[@]}" /interface/wifi/configuration/print '=.proplist=ssid,hide-ssid' 2>/dev/null)$(
  "$cli" api "${ax3[@]}" /interface/wifi/security/print '=.proplist=passphrase' 2>/dev/null)"
[ "$out" = '{"hide-ssid":"true","ssid":"خانه ax"}{"passphrase":"ax3 \"new\" key"}' ]
expect "the shared profiles hold the new name, flag and key: $out" $?
out="$("$cli" api "${ax3[@]}" /system/script/print 2>/dev/null)"
[ -z "$out" ]
expect "the script is gone from the router: $out" $?
"$cli" api "${ax3[@]}" /interface/wifi/configuration/set '=.id=*1' '=manager=capsman' >/dev/null 2>&1
err="$("$cli" wifi set "${ax3[@]}" --ssid Other 2>&1 >/dev/null)"
code=$?
out="$("$cli" api "${ax3[@]}" /interface/wifi/configuration/print '=.proplist=ssid' 2>/dev/null)"
[ $code -eq 1 ] && echo "$err" | grep -q 'CAPsMAN' && [ "$out" = '{"ssid":"خانه ax"}' ]
expect "an interface CAPsMAN manages is not changed (exit $code): $err" $?
registered() { "$cli" api "${ax3[@]}" /interface/wifi/registration-table/print '?mac-address=F0:18:98:4D:2A:61' \
  '=.proplist=signal' 2>/dev/null; }
[ -n "$(registered)" ]
expect "the iPhone is on the radio before the ban" $?
out="$("$cli" ban "${ax3[@]}" 192.168.88.253 2>/dev/null)"
[ $? -eq 0 ] && [ "$out" = '192.168.88.253 is banned (fingerprint iphone|iphone|F0:18:98|home-ax3)' ]
expect "ban on the wifi package exits 0: $out" $?
out="$("$cli" api "${ax3[@]}" /interface/wifi/access-list/print '=.proplist=mac-address,action,comment' 2>/dev/null)"
[ "$out" = '{"action":"reject","comment":"[Tornvale BAN] Banned: iphone|iphone|F0:18:98|home-ax3 [F0:18:98:4D:2A:61] - Wireless","mac-address":"F0:18:98:4D:2A:61"}' ] &&
  [ -z "$(registered)" ]
expect "the wifi access list rejects the iPhone and its radio lets it go: $out" $?
out="$("$cli" banned --json "${ax3[@]}" 2>/dev/null | grep '"192.168.88.253"')"
echo "$out" | grep -q '"wireless_blocked":true'
expect "banned reads the rejecting entry: $out" $?
out="$("$cli" unban "${ax3[@]}" 192.168.88.253 --json 2>/dev/null)"
[ $? -eq 0 ] && [ "$out" = '{"target":"192.168.88.253","unbanned":true}' ] &&
  [ -z "$("$cli" api "${ax3[@]}" /interface/wifi/access-list/print 2>/dev/null)" ]
expect "unban removes the rejecting entry: $out" $?
"$cli" ban "${ax3[@]}" 192.168.88.253 >/dev/null 2>&1
out="$("$cli" api "${ax3[@]}" /interface/wifi/access-list/print '=.proplist=mac-address,action' 2>/dev/null)"
[ "$out" = '{"action":"reject","mac-address":"F0:18:98:4D:2A:61"}' ]
expect "a second ban rejects it again: $out" $?

# A banned list that cannot be read (its first raw print refused) only costs the name of the device: the unban
# goes on by address and MAC.
start_sim demo-network --fault 'trap=busy@/ip/firewall/raw/print#1'
out="$("$cli" unban --host 127.0.0.1 --port "$port" --user tester 192.168.88.30 2>/tmp/unban-err.$$)"
code=$?
[ $code -eq 0 ] && [ "$out" = '192.168.88.30 is no longer banned' ] && grep -q 'could not be looked up' /tmp/unban-err.$$
expect "unban does not depend on the banned list (exit $code): $out $(cat /tmp/unban-err.$$)" $?
rm -f /tmp/unban-err.$$
unset TORNVALE_PASSWORD
port="$outdoor_port"

"$cli" --help | grep -q 'TORNVALE_PASSWORD'
expect "--help explains where the password comes from" $?
"$cli" bogus >/dev/null 2>&1
[ $? -eq 64 ]
expect "an unknown command exits 64" $?
"$cli" >/dev/null 2>&1
[ $? -eq 64 ]
expect "no command at all exits 64" $?

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
