// Checks the cross-built Tcl/Tk under Wine: finds the script library beside
// the executable, reports the encodings, builds a small window with Turkish
// text and emoji, and closes itself after the given milliseconds (0 or no
// argument: stays until closed).
#include <windows.h>

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// lib\tcl8.6 beside the executable, unless TCL_LIBRARY says otherwise. Set
// before Tcl_FindExecutable, which loads the system encoding from there.
void point_tcl_at_library_beside_executable() {
    if (_wgetenv(L"TCL_LIBRARY") != nullptr) {
        return;
    }
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return;
    }
    std::wstring folder(module, n);
    folder.resize(folder.find_last_of(L'\\') + 1);
    folder += L"lib\\tcl8.6";
    _wputenv_s(L"TCL_LIBRARY", folder.c_str());
}

int eval(Tcl_Interp* interp, const char* script) {
    if (Tcl_Eval(interp, script) != TCL_OK) {
        std::printf("Tcl error: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    point_tcl_at_library_beside_executable();
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        std::printf("init failed: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    const long close_after_ms = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    Tcl_SetVar2Ex(interp, "close_after", nullptr, Tcl_NewLongObj(close_after_ms), 0);
    // Text built through Tcl's own \u escapes, so no raw 4-byte UTF-8 is
    // handed to Tcl.
    int rc = eval(interp, R"tcl(
        puts "tcl [info patchlevel] tk $tk_patchLevel"
        puts "encoding system [encoding system]"
        puts "tcl_library $tcl_library"
        puts "tk_library $tk_library"
        flush stdout
        wm title . "Velmora \u2022 Wine"
        wm geometry . 520x200+20+20
        . configure -background #f8fafc
        label .l -text "\U0001F4DA  K\u00fct\u00fcphanem \u2022 \u015eimdi \u0130ndir" \
            -font {{Segoe UI} 16 bold} -background #ffffff -foreground #0f172a
        button .b -text "\U0001F7E2  OYUNA G\u0130R" -font {{Segoe UI} 12 bold} \
            -background #10b981 -foreground white -cursor hand2 -command exit
        pack .l -fill x -padx 20 -pady 20
        pack .b -pady 10
        update
        puts "window [winfo ismapped .] [winfo geometry .]"
        flush stdout
        if {$close_after > 0} { after $close_after exit }
    )tcl");
    if (rc != 0) {
        return rc;
    }
    Tk_MainLoop();
    return 0;
}
