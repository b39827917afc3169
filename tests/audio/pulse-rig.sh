#!/usr/bin/env bash
# A private PulseAudio sound server for the audio tests: its own folder, no system or user
# configuration, no real hardware. It holds
#   rig_pipe  a source fed from the FIFO <folder>/pipe-source (mono float32le, 48000 Hz),
#             described "Rig Pipe Microphone", the default input
#   rig_sine  a 440 Hz sine source (mono, 48000 Hz), described "Rig Sine Microphone"
#   rig_out   a stereo null sink, described "Rig Speakers", the default output
#   rig_surround  a 6-channel null sink, described "Rig Surround"
# Usage:
#   pulse-rig.sh run COMMAND [ARG…]   runs COMMAND against a new server, then stops it
#   pulse-rig.sh start FOLDER OWNER   starts a server in FOLDER that ends when the process
#                                     OWNER ends; prints its environment as NAME=VALUE lines
#   pulse-rig.sh stop FOLDER          stops the server of FOLDER
# Clients of the server see PULSE_SERVER, PULSE_CLIENTCONFIG (no autospawn) and
# DUBDESK_RIG_FOLDER. Its pid is in <folder>/daemon.pid.
set -euo pipefail

rig_environment() {
  local folder=$1
  echo "PULSE_SERVER=unix:$folder/native"
  echo "PULSE_CLIENTCONFIG=$folder/client.conf"
  echo "DUBDESK_RIG_FOLDER=$folder"
}

start_rig() {
  local folder=$1 owner=$2
  mkdir -p "$folder/home" "$folder/run" "$folder/config" "$folder/state"
  chmod 700 "$folder/run"
  printf 'autospawn = no\n' > "$folder/client.conf"
  : > "$folder/daemon.conf"  # in place of the machine's /etc/pulse/daemon.conf
  cat > "$folder/rig.pa" <<PA
load-module module-native-protocol-unix socket=$folder/native auth-anonymous=1
load-module module-null-sink sink_name=rig_out rate=48000 channels=2 sink_properties=device.description="Rig\ Speakers"
load-module module-null-sink sink_name=rig_surround rate=48000 channels=6 sink_properties=device.description="Rig\ Surround"
load-module module-pipe-source source_name=rig_pipe file=$folder/pipe-source format=float32le rate=48000 channels=1 source_properties=device.description="Rig\ Pipe\ Microphone"
load-module module-sine-source source_name=rig_sine rate=48000 frequency=440 source_properties=device.description="Rig\ Sine\ Microphone"
set-default-source rig_pipe
set-default-sink rig_out
PA
  # No configuration of the machine or the user: own home, runtime and state folders,
  # no default script, no autospawn, no real-time threads.
  env -i PATH="$PATH" HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" \
    XDG_CONFIG_HOME="$folder/config" PULSE_RUNTIME_PATH="$folder/run/pulse" \
    PULSE_STATE_PATH="$folder/state" PULSE_CONFIG_PATH="$folder/config" \
    PULSE_CONFIG="$folder/daemon.conf" PULSE_CLIENTCONFIG="$folder/client.conf" \
    setsid pulseaudio -n -F "$folder/rig.pa" --daemonize=no --use-pid-file=no --system=no \
      --exit-idle-time=-1 --realtime=no --high-priority=no --disallow-module-loading=no \
      --log-target=file:"$folder/daemon.log" --log-level=notice \
      </dev/null >/dev/null 2>&1 &
  local daemon=$!
  echo "$daemon" > "$folder/daemon.pid"
  # The server ends with its owner, however the owner ends.
  (
    trap '' HUP
    while kill -0 "$owner" 2>/dev/null && kill -0 "$daemon" 2>/dev/null; do sleep 0.2; done
    kill -CONT "$daemon" 2>/dev/null || true
    kill "$daemon" 2>/dev/null || true
  ) </dev/null >/dev/null 2>&1 &
  for _ in $(seq 100); do
    if PULSE_SERVER="unix:$folder/native" PULSE_CLIENTCONFIG="$folder/client.conf" \
         pactl info >/dev/null 2>&1; then
      rig_environment "$folder"
      return 0
    fi
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
  done
  echo "the private sound server did not start; its log:" >&2
  cat "$folder/daemon.log" >&2 || true
  stop_rig "$folder"
  return 1
}

stop_rig() {
  local folder=$1 daemon
  daemon=$(cat "$folder/daemon.pid" 2>/dev/null) || return 0
  kill -CONT "$daemon" 2>/dev/null || true
  kill "$daemon" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$daemon" 2>/dev/null || true
  rm -f "$folder/daemon.pid"
}

case "${1:-}" in
  start) start_rig "$2" "$3" ;;
  stop) stop_rig "$2" ;;
  run)
    shift
    folder=$(mktemp -d "${TMPDIR:-/tmp}/pulse-rig.XXXXXX")
    trap 'stop_rig "$folder"; rm -rf "$folder"' EXIT
    while IFS= read -r line; do export "${line?}"; done < <(start_rig "$folder" $$)
    [ -n "${PULSE_SERVER:-}" ] || exit 1
    "$@"
    ;;
  *) sed -n '2,17p' "$0" >&2; exit 2 ;;
esac
