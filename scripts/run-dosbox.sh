#!/usr/bin/env bash
# run-dosbox.sh EXE ADAPTER [DIR]
#
# Starts EXE in Debian's DOSBox on the machine type for ADAPTER (vesa, paradise,
# et4000, et3000; vga for a plain VGA without SVGA chipset) with a Sound
# Blaster 16 at 220h, from the folder DIR (default: a new temporary folder).
#
# With a display, DOSBox opens its window and stays at the DOS prompt after
# the show. Without one, or with HEADLESS=1, it runs headless to the end with
# Esc typed ahead (TYPE_ESC=0 leaves it out), and leaves in DIR: OUT.TXT
# (standard output), STATUS.TXT (exit status: 0, 1, or 2 for 2 or more) and
# TEXT.BIN (the text page after the show); it prints the exit status.
#
# The helpers TYPEESC.COM and SAVETEXT.COM are taken from HELPERS (default:
# the tests folder beside EXE).
set -euo pipefail

exe=${1:?usage: run-dosbox.sh EXE ADAPTER [DIR]}
adapter=${2:-vesa}
case "$adapter" in
  vesa) machine=svga_s3 ;;
  paradise) machine=svga_paradise ;;
  et4000) machine=svga_et4000 ;;
  et3000) machine=svga_et3000 ;;
  vga) machine=vgaonly ;;
  *) echo "run-dosbox.sh: unknown adapter '$adapter' (vesa, paradise, et4000, et3000, vga)" >&2; exit 2 ;;
esac
[[ -f "$exe" ]] || { echo "run-dosbox.sh: no $exe (run make first)" >&2; exit 2; }
dir=${3:-$(mktemp -d)}
helpers=${HELPERS:-$(dirname "$exe")/tests}
headless=${HEADLESS:-}
[[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && headless=1

mkdir -p "$dir"
cp "$exe" "$dir/LOADER.EXE"
rm -f "$dir/OUT.TXT" "$dir/STATUS.TXT" "$dir/TEXT.BIN"

{
  printf '[sdl]\nfullscreen=false\n'
  printf '[dosbox]\nmachine=%s\nmemsize=16\n' "$machine"
  printf '[cpu]\ncore=normal\ncycles=max\n'
  printf '[sblaster]\nsbtype=sb16\nsbbase=220\nirq=7\ndma=1\nhdma=5\noplmode=auto\n'
  printf '[speaker]\npcspeaker=false\n'
  printf '[autoexec]\nmount c "%s"\nc:\n' "$dir"
  if [[ -n "$headless" ]]; then
    cp "$helpers/TYPEESC.COM" "$helpers/SAVETEXT.COM" "$dir/"
    printf '@echo off\n'
    [[ "${TYPE_ESC:-1}" == 1 ]] && printf 'TYPEESC\n'
    printf 'LOADER > OUT.TXT\n'
    printf 'IF ERRORLEVEL 2 GOTO two\nIF ERRORLEVEL 1 GOTO one\n'
    printf 'ECHO 0 > STATUS.TXT\nGOTO done\n'
    printf ':one\nECHO 1 > STATUS.TXT\nGOTO done\n'
    printf ':two\nECHO 2 > STATUS.TXT\n'
    printf ':done\nSAVETEXT\nexit\n'
  else
    printf 'LOADER\n'
  fi
} > "$dir/dosbox.conf"

cd "$dir"
if [[ -z "$headless" ]]; then
  exec dosbox -conf dosbox.conf
fi
echo "No display: running DOSBox headless ($machine) with Esc typed ahead."
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "${DOSBOX_TIMEOUT:-120}" \
  dosbox -conf dosbox.conf -noconsole > dosbox.log 2>&1 || { echo "DOSBox did not finish (see $dir/dosbox.log)" >&2; exit 1; }
status=$(tr -dc '0-9' < STATUS.TXT 2>/dev/null || true)
echo "LOADER exit status: ${status:-unknown}"
