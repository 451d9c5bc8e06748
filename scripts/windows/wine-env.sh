# Sourced by the Wine test scripts: a private Xvfb display and a Wine prefix
# with a persistent wineserver, started and stopped together.
#   WINEPREFIX must be set by the caller.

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
    Xvfb ":$n" -screen 0 1280x800x24 -noreset -nolisten tcp >/dev/null 2>&1 &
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
