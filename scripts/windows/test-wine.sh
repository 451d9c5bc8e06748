#!/usr/bin/env bash
# Runs the Windows build (preset "windows") under Wine on a private Xvfb:
#   1. the unit-test executables (core, platform, launcher, and the real
#      Windows platform in tests/wine), each run once, results summed;
#   2. the Tcl/Tk smoke window from the build folder;
#   3. the packaged launcher (build/windows-package) on a fixture machine: the Steam client's folder
#      in the registry (written with `wine reg add`), its libraryfolders.vdf
#      naming a library on a D: drive (a linked folder) that holds The Bus;
#      the window is shot to docs/screenshot-wine.png;
#   dpi (not run by default): the launcher's window and the update dialog at
#      150 % (LogPixels 144) through tests/wine/dpi_probe: 1.5 times the
#      96-dpi size, every widget wholly visible (needs a screen of at least
#      1700x1100: VELMORA_WINE_SCREEN);
#   4. the replacement end to end with the packaged launcher and its update
#      dialog (see replacement_case); the dialog is shot to
#      docs/screenshot-wine-update.png.
#
#   test-wine.sh [build-dir]          default build/windows
#   VELMORA_PACKAGE_BUILD             packaged build (default build/windows-package)
#   VELMORA_WINEPREFIX                Wine prefix (default <build-dir>/wine-prefix)
#   VELMORA_SCREENSHOT                where the main window's shot goes (default docs/screenshot-wine.png)
#   VELMORA_UPDATE_SCREENSHOT         the update dialog's (default docs/screenshot-wine-update.png)
#   VELMORA_WINE_STEPS                steps to run (default "unit smoke launcher mods support update")
#   VELMORA_TEST_PROXY                Linux loopback proxy (default build/debug/tests/net/velmora_test_proxy)
#   VELMORA_WINE_SCREEN               the Xvfb screen (default 1280x800x24)
#   VELMORA_DEMO_BACKEND              Linux demo backend (default build/debug/demo/velmora_demo_backend)
# Ends with a line "N passed, N failed" and a non-zero status on any failure.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build/windows}")
PACKAGE_BUILD=$(realpath -m "${VELMORA_PACKAGE_BUILD:-$ROOT/build/windows-package}")
# The packaged launcher built with the demo update key (signed-update cases).
SIGNED_PACKAGE_BUILD=$(realpath -m "${VELMORA_SIGNED_PACKAGE_BUILD:-$ROOT/build/windows-package-demo-key}")
SIGN_TOOL=${VELMORA_SIGN_TOOL:-$ROOT/build/debug/src/tools/velmora_sign}
DEMO_SIGNING_KEY=$ROOT/demo/update_signing_key.demo.txt
# The second key the demo-key package trusts (a rotation's new key).
SECOND_SIGNING_KEY=$ROOT/demo/update_signing_key_2.demo.txt
WORK=$BUILD/wine-test
SHOT=${VELMORA_SCREENSHOT:-$ROOT/docs/screenshot-wine.png}
UPDATE_SHOT=${VELMORA_UPDATE_SCREENSHOT:-$ROOT/docs/screenshot-wine-update.png}
MAIN_WINDOW_TITLE='Kestrava Harita Modu Başlatıcı'
STEPS=${VELMORA_WINE_STEPS:-unit smoke launcher mods support update}
export WINEPREFIX=${VELMORA_WINEPREFIX:-$BUILD/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko installers (there is no network), no desktop menu entries.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export LANG=C.UTF-8

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
log() { echo "[test-wine] $*"; }

export WINE_ENV_SCREEN=${VELMORA_WINE_SCREEN:-1280x800x24}
source "$ROOT/scripts/windows/wine-env.sh"

trap 'stop_demo; wine_env_stop' EXIT
wine_env_start || { echo "cannot start Xvfb / Wine" >&2; exit 1; }
mkdir -p "$WORK"

# ---- 1. unit tests ------------------------------------------------------------
run_unit_tests() {
    local exe name out summary n
    # Fixture for tests_wine: a D: drive with a marker, and a registry value.
    wine_link_drive d "$WORK/drive_d"
    touch "$WORK/drive_d/velmora-drive-marker.txt"
    export VELMORA_TEST_DRIVE_D=1
    export VELMORA_TEST_STEAM_PATH='C:\Velmora Test\Steam'
    wine reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d "$VELMORA_TEST_STEAM_PATH" /f >/dev/null 2>&1

    for exe in "$BUILD"/tests/{core,platform,launcher,report,wine}/tests_*.exe; do
        [[ -f $exe ]] || continue
        name=$(basename "$exe" .exe)
        out=$WORK/$name.log
        log "running $name"
        (cd "$(dirname "$exe")" && timeout 600 wine "$exe" --gtest_color=no) >"$out" 2>&1
        local status=$?
        n=$(grep -Eo '^\[  PASSED  \] [0-9]+' "$out" | grep -Eo '[0-9]+$' || echo 0)
        summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$out" | head -n 3 | tr '\n' ' ')
        passed=$((passed + n))
        if [[ $status -ne 0 ]] || grep -q '^\[  FAILED  \]' "$out"; then
            n=$(grep -Eo '^\[  FAILED  \] [0-9]+ tests?, listed below' "$out" | grep -Eo '[0-9]+' | head -n1)
            failed=$((failed + ${n:-1}))
            echo "FAIL: $name (status $status): $summary"
            grep -a -E -A4 ': Failure' "$out" | tr -d '\r' | head -n 60
            grep -a -E '^\[  FAILED  \]' "$out" | tr -d '\r' | sort -u
        else
            echo "PASS: $name: $summary"
        fi
    done

    # The platform engineer's check program prints its own "N passed, N failed".
    exe=$BUILD/tests/wine/windows_platform_check.exe
    if [[ -f $exe ]]; then
        log "running windows_platform_check"
        (cd "$WORK" && timeout 300 wine "$exe") >"$WORK/windows_platform_check.log" 2>&1
        local status=$?
        summary=$(tr -d '\r' <"$WORK/windows_platform_check.log" | grep -E '^[0-9]+ passed, [0-9]+ failed' | tail -n1)
        n=$(grep -Eo '^[0-9]+' <<<"$summary" || echo 0)
        passed=$((passed + ${n:-0}))
        if [[ $status -ne 0 || -z $summary ]]; then
            n=$(grep -Eo '[0-9]+ failed' <<<"$summary" | grep -Eo '[0-9]+' || echo 1)
            failed=$((failed + ${n:-1}))
            echo "FAIL: windows_platform_check (status $status): $summary"
            tr -d '\r' <"$WORK/windows_platform_check.log" | grep -E '^FAILED' | head -n 20
        else
            echo "PASS: windows_platform_check: $summary"
        fi
    fi
}

# ---- 2. Tcl/Tk smoke window ------------------------------------------------------
run_smoke() {
    local exe=$BUILD/tests/wine/tk_window_smoke.exe out=$WORK/smoke.log
    [[ -f $exe ]] || { fail "no $exe"; return; }
    (cd "$(dirname "$exe")" && timeout 120 wine "$exe" 1500) >"$out" 2>&1
    if grep -q '^window 1 ' "$out" && grep -q '^encoding system cp1252' "$out"; then
        pass "Tk window under Wine: $(grep -E '^(tcl|window) ' "$out" | tr '\n' ' ')"
    else
        fail "Tk smoke window"
        cat "$out"
    fi
}

# ---- 3. packaged launcher on the fixture machine ---------------------------------
# Steam client at C:\Velmora Test\Steam (found only through the registry);
# its libraryfolders.vdf names D:\Kütüphane, a library on the linked D:
# drive that holds common\The Bus.
make_launcher_fixture() {
    local steam=$WINEPREFIX/drive_c/Velmora\ Test/Steam
    local library=$WORK/drive_d/Kütüphane
    mkdir -p "$steam/steamapps" "$library/steamapps/common/The Bus/TheBus/Content/Paks"
    printf '"libraryfolders"\r\n{\r\n\t"0"\r\n\t{\r\n\t\t"path"\t\t"C:\\\\Velmora Test\\\\Steam"\r\n\t}\r\n\t"1"\r\n\t{\r\n\t\t"path"\t\t"D:\\\\Kütüphane"\r\n\t\t"apps"\r\n\t\t{\r\n\t\t\t"491560"\t\t"1"\r\n\t\t}\r\n\t}\r\n}\r\n' \
        >"$steam/steamapps/libraryfolders.vdf"
    : >"$library/steamapps/common/The Bus/TheBus.exe"
    wine_link_drive d "$WORK/drive_d"
    wine reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d 'C:\Velmora Test\Steam' /f >/dev/null 2>&1
    # A clean settings folder, so no saved game folder overrides detection.
    local appdata
    appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
    [[ -n $appdata ]] && rm -rf "$appdata/Velmora"
}

# start_demo DIR [EXE]: the Linux demo backend on a free loopback port,
# serving DIR/data (a copy of demo/data unless present) and EXE as the
# download; sets DEMO_PID and DEMO_URL.
DEMO_PID=
DEMO_URL=
start_demo() {
    local dir=$1 exe=${2:-} port demo=${VELMORA_DEMO_BACKEND:-$ROOT/build/debug/demo/velmora_demo_backend}
    [[ -x $demo ]] || { echo "no demo backend $demo" >&2; return 1; }
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if [[ ! -d $dir/data ]]; then
        mkdir -p "$dir/data" && cp "$ROOT"/demo/data/*.json "$dir/data/"
    fi
    DEMO_URL=http://127.0.0.1:$port
    "$demo" --port "$port" --data "$dir/data" --rest-key wine-test-key ${exe:+--exe "$exe"} \
        --signing-key "$DEMO_SIGNING_KEY" >"$dir/demo.log" 2>&1 &
    DEMO_PID=$!
    for _ in $(seq 1 50); do grep -q 'demo backend' "$dir/demo.log" && return 0; sleep 0.1; done
    echo "the demo backend did not start" >&2
    return 1
}
stop_demo() {
    [[ -n $DEMO_PID ]] && kill "$DEMO_PID" 2>/dev/null && wait "$DEMO_PID" 2>/dev/null
    DEMO_PID=
}

# second_start_case PACKAGE-FOLDER: with the launcher's window up and
# minimised, a second start exits with status 0, opens no second window and
# brings the first one back.
second_start_case() {
    local pkg=$1 window start status count
    window=$(wine_find_window "$MAIN_WINDOW_TITLE")
    [[ -n $window ]] || { fail "second start: no main window"; return; }
    xdotool windowminimize "$window" >/dev/null 2>&1
    sleep 1
    local hidden=no
    [[ -z $(xdotool search --onlyvisible --name "$MAIN_WINDOW_TITLE" 2>/dev/null) ]] && hidden=yes
    start=$(date +%s.%N)
    (cd "$pkg" && VELMORA_API_URL=$DEMO_URL timeout 60 wine ./Velmora_Launcher.exe) >"$WORK/second.log" 2>&1
    status=$?
    local took
    took=$(seconds_between "$start" "$(date +%s.%N)")
    sleep 1
    count=$(xdotool search --onlyvisible --name "$MAIN_WINDOW_TITLE" 2>/dev/null | wc -l)
    if [[ $status == 0 && $count == 1 ]]; then
        if [[ $hidden == yes ]]; then
            pass "a second start exits with status 0 after ${took} s (Wine's start included); the minimised first window is shown again"
        else
            pass "a second start exits with status 0 after ${took} s (Wine's start included); the first window stays the only one"
        fi
    else
        fail "second start: status $status after ${took} s, $count visible main windows"
        tr -d '\r' <"$WORK/second.log" | sed 's/^/  second: /' | head -n 20
    fi
}

run_launcher() {
    local pkg=$PACKAGE_BUILD/package/Velmora_Launcher out=$WORK/launcher.log
    local probe=$BUILD/tests/wine/detect_probe.exe
    make_launcher_fixture
    local expected='D:\Kütüphane\steamapps\common\The Bus'
    if [[ -f $probe ]]; then
        (cd "$WORK" && timeout 60 wine "$probe") >"$WORK/detect.log" 2>&1
        tr -d '\r' <"$WORK/detect.log" | sed 's/^/  detection: /'
        if tr -d '\r' <"$WORK/detect.log" | grep -qxF "game: $expected"; then
            pass "detection finds The Bus on D: through the registry's Steam folder and its libraryfolders.vdf"
        else
            fail "detection did not find $expected"
        fi
    fi

    # The launcher prepares the game's mods folder at start-up: its
    # appearance shows that the launcher itself found the game.
    local mods="$WORK/drive_d/Kütüphane/steamapps/common/The Bus/TheBus/Content/Paks/~mods"
    rm -rf "$mods"

    if [[ ! -f $pkg/Velmora_Launcher.exe ]]; then
        "$ROOT/scripts/windows/package.sh" "$PACKAGE_BUILD" >/dev/null || { fail "packaging"; return; }
    fi
    # The web API of the demo backend serves the library; the REST database
    # is the built-in one, which is unreachable here.
    start_demo "$WORK/launcher-demo" || { fail "launcher: demo backend"; return; }
    (cd "$pkg" && VELMORA_API_URL=$DEMO_URL wine ./Velmora_Launcher.exe) >"$out" 2>&1 &
    local pid=$! shown=0
    for _ in $(seq 1 60); do
        sleep 1
        if wine_window_shown "Velmora"; then
            shown=1
            break
        fi
        kill -0 $pid 2>/dev/null || break
    done
    if [[ $shown == 1 ]]; then
        sleep 4  # let the library view render
        mkdir -p "$(dirname "$SHOT")"
        wine_shoot_window "$(wine_find_window "$MAIN_WINDOW_TITLE")" "$SHOT" &&
            pass "launcher window shown, screenshot $SHOT" || fail "screenshot"
        [[ -d $mods ]] && pass "the launcher found The Bus on D: and prepared its mods folder there" ||
            fail "the launcher did not prepare the mods folder on D:"
        second_start_case "$pkg"
    else
        fail "launcher window did not show"
        wine_report_no_window "$pid" "$out" "$WORK/no-window.png"
    fi
    wine_env_close_windows
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    stop_demo
    tr -d '\r' <"$out" | sed 's/^/  launcher: /' | head -n 40
}

# ---- 4. replacement end to end ------------------------------------------------------
# The packaged launcher (its whole folder) is installed as
# <install folder>\Velmora_Launcher.exe and started against the Linux demo
# backend on loopback, whose version record offers a mandatory v9.9.9: the
# served executable is new_launcher_stub.exe, padded past the size floor,
# which writes started.txt beside itself when started and then reports its
# health as the script asks (or, with CASE_STUB_MODE, fails: see the stub).
# The test presses the update dialog's button (found by its colour in a shot
# of the dialog); the launcher downloads, verifies, writes and starts the
# replacement script and exits with status 0.
#   replacement_case NAME INSTALL-FOLDER-NAME EXPECT(replaced|kept|refused) [DIALOG-SHOT]
# with, for one case:
#   CASE_PACKAGE_BUILD  the packaged build (default $PACKAGE_BUILD)
#   CASE_TEMP_USER      a user name: the launcher's TEMP is C:\users\<name>\Temp
#   CASE_SIGNATURE      the record's signature: none (default), demo (the demo
#                       key over the offered version and file), other-version
#                       (the demo key over v9.9.8: a replayed release),
#                       second-key (the second demo key, which the demo-key
#                       package trusts too), stranger (a key made here)
#   CASE_STUB_MODE      what the new executable does: healthy (default),
#                       exit1 (ends at once with status 1: the script puts the
#                       old launcher back and starts it; EXPECT rolled-back)
#   CASE_MANDATORY      the record's is_mandatory (default true)
# "refused": the launcher offers nothing, says "Update signature error: ..."
# and keeps running.
UPDATE_DIALOG_TITLE='Yeni Güncelleme Mevcut'
UPDATE_BUTTON_COLOR='#f59e0b'  # the update button; nothing else in the dialog has this colour
replacement_case() {
    local name=$1 folder=$2 expect=$3 shot=${4:-}
    local pkg=${CASE_PACKAGE_BUILD:-$PACKAGE_BUILD}/package/Velmora_Launcher stub=$BUILD/tests/wine/new_launcher_stub.exe
    local dir=$WORK/update-$name install="$WINEPREFIX/drive_c/Program Files/$folder"
    local temp win_temp=
    if [[ -n ${CASE_TEMP_USER:-} ]]; then
        win_temp="C:\\users\\$CASE_TEMP_USER\\Temp"
        temp="$WINEPREFIX/drive_c/users/$CASE_TEMP_USER/Temp"
        mkdir -p "$temp"
    else
        temp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
    fi
    [[ -f $pkg/Velmora_Launcher.exe ]] || { fail "update $name: no packaged launcher in $pkg"; return; }
    [[ -f $stub ]] || { fail "update $name: no $stub"; return; }
    rm -rf "$dir" "$install" && mkdir -p "$dir/data" "$(dirname "$install")"
    cp -r "$pkg" "$install"
    cp "$stub" "$dir/new.exe"
    truncate -s 1572864 "$dir/new.exe"  # past the 1 MiB floor; bytes after the image are harmless
    cp "$ROOT"/demo/data/*.json "$dir/data/"
    # The demo backend fills in its own address, the served file's digest
    # and its signature with the demo key.
    local signature=
    case ${CASE_SIGNATURE:-none} in
        demo) signature='${EXE_SIGNATURE}' ;;
        other-version)
            signature=$("$SIGN_TOOL" sign "$DEMO_SIGNING_KEY" v9.9.8 "$dir/new.exe" | sed -n 's/^"signature": "\(.*\)"$/\1/p')
            [[ -n $signature ]] || { fail "update $name: $SIGN_TOOL did not sign"; return; } ;;
        second-key)
            signature=$("$SIGN_TOOL" sign "$SECOND_SIGNING_KEY" v9.9.9 "$dir/new.exe" | sed -n 's/^"signature": "\(.*\)"$/\1/p')
            [[ -n $signature ]] || { fail "update $name: $SIGN_TOOL did not sign"; return; } ;;
        stranger)
            "$SIGN_TOOL" keygen "$dir/stranger.key" >/dev/null || { fail "update $name: no stranger's key"; return; }
            signature=$("$SIGN_TOOL" sign "$dir/stranger.key" v9.9.9 "$dir/new.exe" | sed -n 's/^"signature": "\(.*\)"$/\1/p')
            [[ -n $signature ]] || { fail "update $name: $SIGN_TOOL did not sign"; return; } ;;
    esac
    local signature_line=
    [[ -n $signature ]] && signature_line="\"signature\": \"$signature\","
    cat >"$dir/data/version.json" <<JSON
{
  "version": "v9.9.9",
  "min_required_version": "v1.0.0",
  "download_url": "\${BASE_URL}/Velmora_Launcher.exe",
  "sha256_hash": "\${EXE_SHA256}",
  $signature_line
  "release_notes": "• Wine testi: zorunlu güncelleme\n• Yeni başlatıcı indirilir, SHA-256 ile doğrulanır ve yerine konur",
  "is_mandatory": ${CASE_MANDATORY:-true}
}
JSON
    start_demo "$dir" "$dir/new.exe" || { fail "update $name: demo backend"; return; }
    # Wine gives a process TEMP from its registry, not from the caller: the
    # script and its markers go to the prefix's own temporary folder.
    local wine_temp
    wine_temp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
    rm -f "$temp"/Velmora_Launcher_updater_* "$temp"/Velmora_Launcher_update_* "$wine_temp"/Velmora_Launcher_updater_*
    echo "${CASE_STUB_MODE:-healthy}" >"$install/stub_mode.txt"
    # No failed version from an earlier run keeps v9.9.9 from being offered.
    local appdata
    appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
    [[ -n $appdata ]] && rm -f "$appdata/Velmora/update_failures.json"

    (cd "$install" && if [[ -n $win_temp ]]; then export TEMP=$win_temp TMP=$win_temp; fi &&
        VELMORA_API_URL=$DEMO_URL exec timeout 120 wine ./Velmora_Launcher.exe) >"$dir/launcher.log" 2>&1 &
    local pid=$! dialog= status= started_at=$EPOCHREALTIME
    for _ in $(seq 1 120); do
        dialog=$(wine_find_window "$UPDATE_DIALOG_TITLE")
        [[ -n $dialog ]] && break
        kill -0 $pid 2>/dev/null || break
        if [[ $expect == refused ]] && grep -q 'Update signature error: ' "$dir/launcher.log"; then
            sleep 2  # a dialog would show by now
            dialog=$(wine_find_window "$UPDATE_DIALOG_TITLE")
            break
        fi
        sleep 0.5
    done
    if [[ $expect == refused ]]; then
        [[ -z $dialog ]] && pass "update $name: no update dialog" || fail "update $name: the update dialog showed"
        local line
        line=$(tr -d '\r' <"$dir/launcher.log" | grep 'Update signature error: ')
        [[ $line == 'Update signature error: does not match the publisher key' ]] &&
            pass "update $name: the launcher says \"$line\"" || fail "update $name: signature line \"$line\""
        kill -0 $pid 2>/dev/null && pass "update $name: the launcher keeps running" ||
            fail "update $name: the launcher ended"
        wine_env_close_windows
        kill $pid 2>/dev/null
        wait $pid 2>/dev/null
        stop_demo
        cmp -s "$pkg/Velmora_Launcher.exe" "$install/Velmora_Launcher.exe" &&
            pass "update $name: the old executable is still in its place" ||
            fail "update $name: the old executable is not in its place"
        return
    fi
    if [[ -n $dialog ]]; then
        pass "update $name: the packaged launcher offers v9.9.9 in its update dialog ($(seconds_between "$started_at" "$EPOCHREALTIME") s after its start)"
        sleep 1  # drawn completely
        if [[ -n $shot ]]; then
            wine_shoot_window "$(wine_find_window "$MAIN_WINDOW_TITLE")" "$shot" &&
                echo "  update dialog shot: $shot" || fail "update $name: screenshot"
        fi
        local clicked
        if clicked=$(wine_click_color "$dialog" "$UPDATE_BUTTON_COLOR" "$dir/dialog.png"); then
            echo "  $name: update button $clicked"
        else
            fail "update $name: no update button in the dialog (see $dir/dialog.png)"
        fi
    else
        fail "update $name: the update dialog did not show ($(seconds_between "$started_at" "$EPOCHREALTIME") s after the start)"
        wine_report_no_window "$pid" "$dir/launcher.log" "$dir/no-dialog.png"
    fi
    # Download, verification, a second's pause, the script, the exit.
    local clicked_at=$EPOCHREALTIME exited_at= script= script_done_at=
    for _ in $(seq 1 300); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 $pid 2>/dev/null; then
        wine_shoot_window "$dialog" "$dir/dialog-after.png"
        kill $pid 2>/dev/null
    fi
    wait $pid
    status=$?
    exited_at=$EPOCHREALTIME
    # After a rollback the old launcher asks the backend again.
    [[ $expect == rolled-back ]] || stop_demo
    tr -d '\r' <"$dir/launcher.log" | sed "s/^/  $name launcher: /" | head -n 20
    [[ -n $dialog ]] || return
    if [[ $status == 0 ]]; then
        pass "update $name: the launcher downloaded, verified, started the script and exited with status 0 ($(seconds_between "$clicked_at" "$exited_at") s after the click)"
    else
        fail "update $name: launcher exit status $status (see $dir/dialog-after.png)"
        return
    fi
    # The script runs on after the launcher: wait for its cmd.exe to end.
    script=$(ls "$temp"/Velmora_Launcher_updater_*.bat "$wine_temp"/Velmora_Launcher_updater_*.bat 2>/dev/null | head -n1)
    wine_wait_command_gone "Velmora_Launcher_updater_" 30 || fail "update $name: the script still runs after 30 s"
    script_done_at=$EPOCHREALTIME
    echo "  $name: the script ended $(seconds_between "$exited_at" "$script_done_at") s after the launcher"

    if [[ $expect == rolled-back ]]; then
        rolled_back_checks "$name" "$install" "$temp" "$pkg" "$exited_at" "$appdata"
        stop_demo
        return
    fi
    if [[ $expect == replaced ]]; then
        for _ in $(seq 1 300); do [[ -f $install/started.txt ]] && break; sleep 0.05; done
        [[ -f $install/started.txt ]] &&
            pass "update $name: new executable started $(seconds_between "$exited_at" "$EPOCHREALTIME") s after the launcher ended: $(tr -d '\r\0' <"$install/started.txt" | head -n1)" ||
            fail "update $name: the new executable was not started"
        cmp -s "$dir/new.exe" "$install/Velmora_Launcher.exe" &&
            pass "update $name: the served executable stands at the target path" ||
            fail "update $name: the target path does not hold the served executable"
        ls "$temp"/Velmora_Launcher_update_* "$install"/Velmora_Launcher_update/* >/dev/null 2>&1 &&
            fail "update $name: the downloaded file was not moved away" ||
            pass "update $name: the downloaded file was moved away"
        grep -a '^set \(TARGET\|NEW\|BACKUP\)_EXE=' "$script" 2>/dev/null | tr -d '\r' | sed "s/^/  $name script: /"
        # The new executable reported its health: the script took its marker
        # away and wrote no failure.
        local markers
        markers=$(ls "$temp"/Velmora_Launcher_updater_*.{ok,failed} "$wine_temp"/Velmora_Launcher_updater_*.{ok,failed} 2>/dev/null)
        [[ -n $markers ]] && fail "update $name: a marker was left behind: $markers" ||
            pass "update $name: no health or failure marker left behind"
    else
        cmp -s "$pkg/Velmora_Launcher.exe" "$install/Velmora_Launcher.exe" &&
            pass "update $name: the old executable is still in its place" ||
            fail "update $name: the old executable is not in its place"
        [[ ! -e $install/started.txt ]] && pass "update $name: nothing was started" ||
            fail "update $name: something was started"
        ls "$temp"/Velmora_Launcher_update_* >/dev/null 2>&1 &&
            pass "update $name: the downloaded file stays in the temporary folder" ||
            fail "update $name: the downloaded file is gone"
    fi
    # The backup can only be deleted once the old launcher has ended (Wine,
    # like Windows, renames a running executable but does not delete it).
    [[ ! -e "$install/Velmora_Launcher.exe.old" ]] && pass "update $name: no backup left" ||
        fail "update $name: backup left behind"
    if [[ -n $script ]]; then
        echo "  note: the replacement script did not delete itself (its last line under Wine's cmd)"
    else
        pass "update $name: the replacement script deleted itself"
    fi
}

# After an update whose new executable ended at once: the script put the old
# executable back and started it again; the old launcher tells once that the
# version failed and does not offer it again (the record is optional), also
# at the next start.
#   rolled_back_checks NAME INSTALL TEMP PACKAGE EXITED-AT APPDATA
ROLLBACK_NOTICE_TITLE='Güncelleme Geri Alındı'
rolled_back_checks() {
    local name=$1 install=$2 temp=$3 pkg=$4 exited_at=$5 appdata=$6 notice= failed
    [[ -f $install/started.txt ]] && pass "update $name: the new executable was started" ||
        fail "update $name: the new executable was not started"
    cmp -s "$pkg/Velmora_Launcher.exe" "$install/Velmora_Launcher.exe" &&
        pass "update $name: the old executable is back in its place" ||
        fail "update $name: the old executable is not back in its place"
    [[ ! -e "$install/Velmora_Launcher.exe.old" ]] && pass "update $name: no backup left" ||
        fail "update $name: backup left behind"
    for _ in $(seq 1 140); do
        notice=$(wine_find_window "$ROLLBACK_NOTICE_TITLE")
        [[ -n $notice ]] && break
        sleep 0.5
    done
    if [[ -n $notice ]]; then
        pass "update $name: the old launcher runs again and shows \"$ROLLBACK_NOTICE_TITLE\" $(seconds_between "$exited_at" "$EPOCHREALTIME") s after the update's exit"
        wine_shoot_window "$notice" "$WORK/update-$name/notice.png" >/dev/null 2>&1
    else
        fail "update $name: no \"$ROLLBACK_NOTICE_TITLE\" notice within 70 s"
        wine_report_no_window "" /dev/null "$WORK/update-$name/no-notice.png"
    fi
    failed=$(ls "$temp"/Velmora_Launcher_updater_*.failed 2>/dev/null)
    [[ -z $failed ]] && pass "update $name: the failure marker was taken" || fail "update $name: failure marker left: $failed"
    grep -q '"v9.9.9"' "$appdata/Velmora/update_failures.json" 2>/dev/null &&
        pass "update $name: v9.9.9 is kept as failed beside the settings" ||
        fail "update $name: update_failures.json does not name v9.9.9"
    sleep 3  # the update check has answered by now
    [[ -z $(wine_find_window "$UPDATE_DIALOG_TITLE") ]] && pass "update $name: v9.9.9 is not offered again" ||
        fail "update $name: the update dialog showed again"
    wine_env_close_windows

    # The next start: no notice, no offer, and the line that says why.
    (cd "$install" && VELMORA_API_URL=$DEMO_URL exec timeout 60 wine ./Velmora_Launcher.exe) \
        >"$WORK/update-$name/second-start.log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 60); do
        grep -q 'Update not offered: v9.9.9 failed to start before' "$WORK/update-$name/second-start.log" && break
        sleep 0.5
    done
    sleep 1
    grep -q 'Update not offered: v9.9.9 failed to start before' "$WORK/update-$name/second-start.log" &&
        pass "update $name: at the next start v9.9.9 is not offered (\"Update not offered: v9.9.9 failed to start before\")" ||
        fail "update $name: the next start did not leave v9.9.9 out"
    [[ -z $(wine_find_window "$UPDATE_DIALOG_TITLE") && -z $(wine_find_window "$ROLLBACK_NOTICE_TITLE") ]] &&
        pass "update $name: the next start shows neither the notice nor the dialog" ||
        fail "update $name: the next start showed the notice or the dialog"
    wine_env_close_windows
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
}

# The replacement script of the updater itself, written by replacement_probe
# (a packaged updater whose own executable is the target) with a health
# check of a few seconds, run by Wine's cmd. The served executable is the
# stub in stub_mode MODE.
#   probe_case NAME MODE EXPECT(replaced|rolled-back)
probe_case() {
    local name=$1 mode=$2 expect=$3 seconds=3
    local probe=$BUILD/tests/wine/replacement_probe.exe stub=$BUILD/tests/wine/new_launcher_stub.exe
    local install="$WINEPREFIX/drive_c/Program Files/Velmora Probe $name" temp win_temp script failed
    [[ -f $probe && -f $stub ]] || { fail "probe $name: no $probe or $stub"; return; }
    win_temp=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
    temp=$(winepath -u "$win_temp" 2>/dev/null)
    rm -rf "$install" && mkdir -p "$install"
    rm -f "$temp"/Velmora_Launcher_updater_* "$temp"/Velmora_Launcher_update_*
    cp "$probe" "$install/Velmora_Launcher.exe"
    cp "$stub" "$temp/Velmora_Launcher_update_1.exe"
    echo "$mode" >"$install/stub_mode.txt"
    local started_at=$EPOCHREALTIME
    (cd "$install" && timeout 60 wine ./Velmora_Launcher.exe "$win_temp\\Velmora_Launcher_update_1.exe" v9.9.9 $seconds) \
        >"$WORK/probe-$name.log" 2>&1
    script=$(ls "$temp"/Velmora_Launcher_updater_*.bat 2>/dev/null | head -n1)
    [[ -n $script ]] || { fail "probe $name: no script was written"; cat "$WORK/probe-$name.log"; return; }
    wine_wait_command_gone "$(basename "$script")" 60 || fail "probe $name: the script still runs after 60 s"
    echo "  probe $name: the script ended $(seconds_between "$started_at" "$EPOCHREALTIME") s after the start"
    [[ -f $install/started.txt ]] && pass "probe $name: the new executable was started" ||
        fail "probe $name: the new executable was not started"
    [[ ! -e "$install/Velmora_Launcher.exe.old" ]] && pass "probe $name: no backup left" ||
        fail "probe $name: backup left behind"
    failed=$(cat "$temp"/Velmora_Launcher_updater_*.failed 2>/dev/null | tr -d '\r\n')
    if [[ $expect == rolled-back ]]; then
        cmp -s "$probe" "$install/Velmora_Launcher.exe" && pass "probe $name: the old executable is back in its place" ||
            fail "probe $name: the old executable is not back in its place"
        [[ -f $install/restarted.txt ]] && pass "probe $name: the old executable was started again" ||
            fail "probe $name: the old executable was not started again"
        [[ $failed == v9.9.9 ]] && pass "probe $name: the failure marker names v9.9.9" ||
            fail "probe $name: failure marker \"$failed\""
        # The silent one was ended: no process runs from the install folder.
        sleep 1
        grep -qa "Velmora Probe $name" /proc/[0-9]*/cmdline 2>/dev/null &&
            fail "probe $name: the new executable still runs" || pass "probe $name: nothing runs on from the install folder"
    else
        cmp -s "$stub" "$install/Velmora_Launcher.exe" && pass "probe $name: the new executable stays in place" ||
            fail "probe $name: the new executable is not in place"
        [[ ! -f $install/restarted.txt ]] && pass "probe $name: the old executable was not started" ||
            fail "probe $name: the old executable was started again"
        [[ -z $failed ]] && ! ls "$temp"/Velmora_Launcher_updater_*.ok >/dev/null 2>&1 &&
            pass "probe $name: no health or failure marker left behind" || fail "probe $name: a marker was left behind"
    fi
}

# seconds_between T0 T1: T1 - T0 in seconds, two decimals ($EPOCHREALTIME values).
seconds_between() {
    LC_ALL=C awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'
}

run_update() {
    # The health check on its own, with the updater's script: a new
    # executable that reports, one that ends at once and one that neither
    # reports nor ends (3 s instead of the product's 60).
    probe_case healthy healthy replaced
    probe_case exit1 exit1 rolled-back
    probe_case hang hang rolled-back
    # A folder with blanks: the paths are quoted in the script.
    replacement_case blanks "Velmora Test Launcher" replaced "$UPDATE_SHOT"
    # A folder name outside code page 1254: the script names it by its
    # short (8.3) form.
    replacement_case cp1254 "Velmora Лаунчер" replaced
    # A launcher carrying the demo publisher key: a signed update installs
    # from a temporary folder under a Cyrillic user name into a folder with
    # '!'; a release signed for another version is refused.
    if [[ -f $SIGNED_PACKAGE_BUILD/package/Velmora_Launcher/Velmora_Launcher.exe ]]; then
        CASE_PACKAGE_BUILD=$SIGNED_PACKAGE_BUILD CASE_TEMP_USER='Анна Петрова' CASE_SIGNATURE=demo \
            replacement_case signed 'Velmora!Test Launcher' replaced
        CASE_PACKAGE_BUILD=$SIGNED_PACKAGE_BUILD CASE_SIGNATURE=other-version \
            replacement_case replayed 'Velmora Replay' refused
        # The package trusts two keys, as in a key rotation: the second key's
        # signature installs, a third key's is refused.
        CASE_PACKAGE_BUILD=$SIGNED_PACKAGE_BUILD CASE_SIGNATURE=second-key \
            replacement_case second-key 'Velmora Second Key' replaced
        CASE_PACKAGE_BUILD=$SIGNED_PACKAGE_BUILD CASE_SIGNATURE=stranger \
            replacement_case stranger 'Velmora Stranger' refused
    else
        fail "update: no packaged launcher with the demo key in $SIGNED_PACKAGE_BUILD"
    fi
    # A new executable that ends at once with status 1: the old launcher is
    # put back and runs again.
    CASE_STUB_MODE=exit1 CASE_MANDATORY=false replacement_case rollback "Velmora Rollback" rolled-back
}

# ---- mods: the installer on the Windows platform ---------------------------------
# Install, repair, update, a file held open and removal of a demo mod, fetched
# from the Linux demo backend, in a game folder with blanks, Turkish letters
# and '!' (see tests/wine/mod_install_probe.cpp).
run_mods() {
    local exe=$BUILD/tests/wine/mod_install_probe.exe out=$WORK/mods.log dir=$WORK/mods-demo
    [[ -f $exe ]] || { fail "no $exe"; return; }
    rm -rf "$dir" "$WINEPREFIX/drive_c/velmora-mods"
    mkdir -p "$dir"
    ln -s "$ROOT/demo/data" "$dir/data"
    start_demo "$dir" || { fail "mods: demo backend"; return; }
    (cd "$(dirname "$exe")" && timeout 180 wine "$exe" "$DEMO_URL" "$(winepath -w "$ROOT/demo/data/library.json")" \
        'C:\velmora-mods') >"$out" 2>&1
    local status=$?
    stop_demo
    tr -d '\r' <"$out" >"$out.txt"
    if [[ $status -eq 0 ]] && grep -qx 'faults 0' "$out.txt"; then
        pass "mods under Wine: $(grep -E '^ok ' "$out.txt" | sed 's/^ok //' | paste -sd, -)"
    else
        fail "mods under Wine (status $status)"
        cat "$out.txt"
    fi
}

# ---- support: the log, the support report and the system proxy ------------------
# The log's rotation and the report of a 1,000-file mods folder on the real
# Windows platform (tests/wine/support_probe.cpp): the archive listed by
# unzip, and neither the REST key nor an address's query in any byte of the
# log or the archive. Then the proxy of the user's settings: the Wine
# registry names a loopback proxy (the Linux velmora_test_proxy) in
# DefaultConnectionSettings, and every request of tests/wine/proxy_probe.cpp
# to the Linux demo backend must come through it.
connection_settings_hex() {
    # Version 0x46, a counter, flags 3 (direct and a fixed proxy), the proxy,
    # an empty bypass list, no script; DWORDs little-endian.
    python3 - "$1" <<'PY'
import struct, sys
proxy = sys.argv[1].encode()
blob = struct.pack("<III", 0x46, 1, 3) + struct.pack("<I", len(proxy)) + proxy + struct.pack("<I", 0) + struct.pack("<I", 0) + bytes(32)
print(blob.hex())
PY
}

run_support() {
    local exe=$BUILD/tests/wine/support_probe.exe out=$WORK/support.log key=wine-destek-anahtari-3f9c2b
    [[ -f $exe ]] || { fail "no $exe"; return; }
    rm -rf "$WINEPREFIX/drive_c/velmora-destek"
    (cd "$(dirname "$exe")" && timeout 300 wine "$exe" 'C:\velmora-destek' "$key") >"$out" 2>&1
    local status=$?
    tr -d '\r' <"$out" >"$out.txt"
    local report logs listing
    report=$(sed -n 's/^report //p' "$out.txt")
    logs=$(sed -n 's/^log //p' "$out.txt")
    if [[ $status -ne 0 || -z $report || -z $logs ]]; then
        fail "support probe under Wine (status $status)"
        cat "$out.txt"
    else
        report=$(winepath -u "$report" 2>/dev/null)
        logs=$(winepath -u "$logs" 2>/dev/null)
        listing=$(unzip -l "$report" 2>&1)
        local missing=() part
        for part in log/velmora.log log/velmora.log.1 log/velmora.log.3 ayarlar/launcher_config.json \
            ayarlar/installed_mods.json mods-envanteri.tsv sistem.txt istek-hatalari.txt; do
            grep -qF " $part" <<<"$listing" || missing+=("$part")
        done
        local rows leaks
        rows=$(unzip -p "$report" mods-envanteri.tsv | grep -c 'kestrava-zenta$\|kayıtsız$')
        leaks=$( (cat "$logs"/velmora.log*; cat "$report"; unzip -p "$report") |
            grep -a -c -F -e "$key" -e 'apikey=' -e 'select=' -e 'token=' -e 'OYUNCU-ICERIGI')
        if ((${#missing[@]} == 0)) && [[ $rows == 1000 && $leaks == 0 ]] && [[ -f $logs/velmora.log.3 && ! -e $logs/velmora.log.4 ]]; then
            pass "support under Wine: log rotated, report of 1000 files listed by unzip ($(grep '^os ' "$out.txt"))"
        else
            fail "support under Wine: missing ${missing[*]:-none}, inventory rows $rows, lines with a secret $leaks"
            echo "$listing"
        fi
    fi

    local proxy=${VELMORA_TEST_PROXY:-$ROOT/build/debug/tests/net/velmora_test_proxy} probe=$BUILD/tests/wine/proxy_probe.exe
    [[ -x $proxy && -f $probe ]] || { fail "no $proxy or $probe"; return; }
    local dir=$WORK/proxy-demo proxy_pid port
    rm -rf "$dir" && mkdir -p "$dir"
    ln -s "$ROOT/demo/data" "$dir/data"
    start_demo "$dir" || { fail "proxy: demo backend"; return; }
    "$proxy" >"$dir/proxy.log" 2>&1 &
    proxy_pid=$!
    for _ in $(seq 1 50); do grep -q '^port ' "$dir/proxy.log" && break; sleep 0.1; done
    port=$(sed -n 's/^port //p' "$dir/proxy.log")
    local key_path='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
    wine reg add "$key_path" /v DefaultConnectionSettings /t REG_BINARY /d "$(connection_settings_hex "127.0.0.1:$port")" /f \
        >/dev/null 2>&1
    (cd "$(dirname "$probe")" && timeout 120 wine "$probe" "$DEMO_URL") >"$dir/probe.log" 2>&1
    status=$?
    wine reg delete "$key_path" /v DefaultConnectionSettings /f >/dev/null 2>&1
    sleep 0.2
    kill "$proxy_pid" 2>/dev/null
    wait "$proxy_pid" 2>/dev/null
    stop_demo
    tr -d '\r' <"$dir/probe.log" >"$dir/probe.txt"
    if [[ $status -eq 0 ]] && grep -qx "GET $DEMO_URL/api/launcher/version" "$dir/proxy.log" &&
        grep -qx "POST $DEMO_URL/api/launcher/library" "$dir/proxy.log" &&
        grep -qx "Proxy in use: 127.0.0.1:$port" "$dir/probe.txt" &&
        grep -qx 'revocation best effort: yes' "$dir/probe.txt"; then
        pass "proxy under Wine: every request through 127.0.0.1:$port from the registry's settings"
    else
        fail "proxy under Wine (status $status)"
        cat "$dir/probe.txt" "$dir/proxy.log"
    fi
}

# ---- dpi: the window at 150 % -------------------------------------------------
# Wine takes the display's resolution from LogPixels when a process starts.
set_log_pixels() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wine_env_close_windows  # a new server: the next process reads it
}

run_dpi() {
    local exe=$BUILD/tests/wine/dpi_probe.exe out=$WORK/dpi.log
    [[ -f $exe ]] || { fail "no $exe"; return; }
    set_log_pixels 144
    (cd "$(dirname "$exe")" && timeout 120 wine "$exe") >"$out" 2>&1
    local status=$?
    set_log_pixels 96
    tr -d '\r' <"$out" >"$out.txt"
    if [[ $status -eq 0 ]] && grep -qx 'dpi 144' "$out.txt" && grep -Eqx 'window 159[01]x10(19|20|21)' "$out.txt" &&
        grep -qx 'faults 0' "$out.txt"; then
        pass "dpi 144 under Wine: $(grep -E '^(window|dialog) ' "$out.txt" | tr '\n' ' ')"
    else
        fail "dpi 144 under Wine (status $status)"
        cat "$out.txt"
    fi
}

for step in $STEPS; do
    case $step in
        unit) run_unit_tests ;;
        smoke) run_smoke ;;
        launcher) run_launcher ;;
        update) run_update ;;
        mods) run_mods ;;
        support) run_support ;;
        dpi) run_dpi ;;
        *) echo "unknown step $step" >&2; exit 2 ;;
    esac
done

echo "wine: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
