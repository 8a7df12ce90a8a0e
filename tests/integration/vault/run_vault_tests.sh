#!/bin/sh
# Runs one suite of the vault tests in a fresh HOME and XDG_RUNTIME_DIR with DISPLAY unset.
#   run_vault_tests.sh MODE TEST_BINARY SILENT_SERVICE_BINARY
# activated: the bus starts gnome-keyring on demand, with no login keyring (it would want to prompt);
# keyring / locked: a private session bus with gnome-keyring's Secret Service (locked: the login
# keyring locked after one item was stored); no-service: a bus with no Secret Service; no-bus: no bus
# at all (DISPLAY set, to show that nothing gets autolaunched); silent: a service that never answers.
set -eu
mode=$1 tests=$2 silent=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 0700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" SILENT_SERVICE="$silent"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# A session bus with nothing activatable: the system's service files would start gnome-keyring.
cat > "$work/bare-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# The inner part, run inside the private bus.
inner='
set -eu
wait_for_service() {
  for _ in $(seq 1 250); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
      return 0
    fi
    sleep 0.02
  done
  echo "no Secret Service appeared on the bus" >&2
  return 1
}
case "$MODE" in
  keyring|locked)
    printf %s test-password | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    wait_for_service ;;
  silent)
    "$SILENT_SERVICE" &
    wait_for_service ;;
esac
if [ "$MODE" = locked ]; then
  printf %s "{\"v\":1,\"user_id\":\"u1\",\"refresh_token\":\"abcdefghijklmnop\"}" |
    secret-tool store --label=x service io.lumvo.desktop.signin username shared target default
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.Lock "[\"/org/freedesktop/secrets/collection/login\"]" >/dev/null
fi
exec "$TESTS" --gtest_filter="$FILTER"
'
status=0
bus_options=
case "$mode" in
  keyring) filter='Keyring.*' ;;
  activated) filter='Activated.*' ;;
  locked) filter='Locked.*' ;;
  no-service) filter='NoService.*' bus_options="--config-file=$work/bare-bus.conf" ;;
  silent) filter='Silent.*' bus_options="--config-file=$work/bare-bus.conf" ;;
  no-bus)
    DISPLAY=:99 "$tests" --gtest_filter='NoBus.*' || status=$?
    exit $status ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
MODE=$mode TESTS=$tests FILTER=$filter dbus-run-session $bus_options -- sh -c "$inner" || status=$?
exit $status
