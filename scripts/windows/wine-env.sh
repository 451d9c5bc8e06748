# Sourced by the Wine test scripts: a private Xvfb display and a Wine prefix
# with a persistent wineserver, started and stopped together.
#   WINEPREFIX must be set by the caller; WINE_ENV_SCREEN is the screen
#   (default 1280x800x24).

WINE_ENV_XVFB_PID=
WINE_ENV_STARTED_SERVER=0

# First free X display from :90 on.
wine_env_free_display() {
    local n
    for n in $(seq 90 140); do
        if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

wine_env_start() {
    local n
    n=$(wine_env_free_display) || return 1
    Xvfb ":$n" -screen 0 "${WINE_ENV_SCREEN:-1280x800x24}" -noreset -nolisten tcp >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    for _ in $(seq 1 50); do
        [[ -e /tmp/.X11-unix/X$n ]] && break
        sleep 0.1
    done
    [[ -e /tmp/.X11-unix/X$n ]] || return 1
    export DISPLAY=":$n"

    mkdir -p "$(dirname "$WINEPREFIX")"
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        echo "[wine-env] creating the Wine prefix $WINEPREFIX"
        WINEARCH=win64 wineboot -i >/dev/null 2>&1 || return 1
    fi
    # One server for the whole run: every later `wine` starts in well under
    # a second.
    wineserver -p >/dev/null 2>&1 && WINE_ENV_STARTED_SERVER=1
    wine cmd /c exit >/dev/null 2>&1
    return 0
}

wine_env_stop() {
    if [[ $WINE_ENV_STARTED_SERVER == 1 ]]; then
        wineserver -k >/dev/null 2>&1   # this prefix's server only
        WINE_ENV_STARTED_SERVER=0
    fi
    if [[ -n $WINE_ENV_XVFB_PID ]]; then
        kill "$WINE_ENV_XVFB_PID" 2>/dev/null
        wait "$WINE_ENV_XVFB_PID" 2>/dev/null
        WINE_ENV_XVFB_PID=
    fi
}

# wine_link_drive LETTER FOLDER: makes FOLDER the drive LETTER: in the prefix.
wine_link_drive() {
    mkdir -p "$2"
    ln -sfn "$(realpath "$2")" "$WINEPREFIX/dosdevices/${1,,}:"
}

# True when a mapped top-level window whose title contains TEXT exists.
wine_window_shown() {
    xwininfo -root -tree 2>/dev/null | grep -F "$1" | grep -vq 'has no name'
}

# Asks every Wine window of the prefix to close (the launcher's own close).
wine_env_close_windows() {
    wineserver -k >/dev/null 2>&1
    WINE_ENV_STARTED_SERVER=0
    wineserver -p >/dev/null 2>&1 && WINE_ENV_STARTED_SERVER=1
}

# Id of the first mapped window whose title matches the pattern (xdotool's
# extended regular expression); empty when there is none.
wine_find_window() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1
}

# wine_report_no_window PID LOG SHOT: what there is to see when an awaited
# window never came (a rare start that shows nothing): whether the process
# still runs, the named top-level windows, Wine's processes, the end of the
# program's log, and the whole screen saved to SHOT.
wine_report_no_window() {
    local pid=$1 log=$2 shot=$3
    if kill -0 "$pid" 2>/dev/null; then
        echo "  the program (pid $pid) is still running"
    else
        echo "  the program (pid $pid) has ended"
    fi
    echo "  named top-level windows:"
    xwininfo -root -children 2>/dev/null | grep -v 'has no name' | sed -n 's/^ *\(0x[0-9a-f]*\) \("[^"]*"\).*/    \1 \2/p' | head -n 20
    echo "  Wine processes:"
    ps -eo pid,stat,etimes,args 2>/dev/null | grep -iE 'wine|\.exe' | grep -v grep | sed 's/^/    /' | head -n 20
    echo "  the log's last lines ($log):"
    tail -n 20 "$log" 2>/dev/null | tr -d '\r' | sed 's/^/    /'
    import -window root "$shot" 2>/dev/null && echo "  the screen: $shot"
}

# wine_shoot_window WINDOW FILE: the screen within WINDOW's frame, windows
# above it included (a dialog over the main window).
wine_shoot_window() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
    [[ -n ${WIDTH:-} ]] || return 1
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

# wine_click_color WINDOW COLOR FILE: clicks the middle of the box around
# the pixels of exactly COLOR within WINDOW (a flat button's background,
# when no other pixel of the window has that colour). FILE keeps the shot
# that was searched. Prints the point clicked, relative to the window.
wine_click_color() {
    local WINDOW X Y WIDTH HEIGHT SCREEN box bw bh bx by
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
    [[ -n ${WIDTH:-} ]] || return 1
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$3" || return 1
    # Everything else black, then the box that trimming the black leaves.
    box=$(convert "$3" -fill black +opaque "$2" -format '%@' info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
    # No such pixel at all leaves the whole window (or nothing).
    ((bw >= 8 && bh >= 8 && bw < WIDTH && bh < HEIGHT)) || return 1
    # No --sync: it waits for a motion, and there is none when the pointer is already there.
    xdotool mousemove $((X + bx + bw / 2)) $((Y + by + bh / 2)) click 1 || return 1
    echo "${bw}x${bh} box at +${bx}+${by}, clicked +$((bx + bw / 2))+$((by + bh / 2))"
}

# wine_wait_command_gone TEXT SECONDS: waits until no process's command line
# contains TEXT (Wine gives each Windows process its command line); false
# when one still does after SECONDS.
wine_wait_command_gone() {
    local deadline=$((SECONDS + $2)) f found
    while :; do
        found=0
        for f in /proc/[0-9]*/cmdline; do
            if grep -qaF -- "$1" "$f" 2>/dev/null; then
                found=1
                break
            fi
        done
        ((found)) || return 0
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}
