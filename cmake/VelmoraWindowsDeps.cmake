# Windows dependencies for the cross-build (cmake/mingw-w64-x86_64.cmake),
# taken from the folder that scripts/windows/build-deps.sh fills:
#   - Tcl/Tk 8.6, static: the TCL_*/TK_* variables FindTCL would set, the
#     libraries being the imported target velmora_tcltk;
#   - libcurl, static with Schannel: CURL::libcurl from curl's own CMake files;
#   - libsodium, static (Ed25519 signatures): the imported target velmora_sodium;
#   - libzip and zlib, static (the support report): the imported target velmora_zip;
#   - the SHA-256 digest uses Windows' BCrypt, so OpenSSL is not needed.
# The Tk resource script is compiled into every executable that links Tk
# (see velmora_windows_executable), since a static Tk loads its cursors and
# bitmaps from the executable's resources.

enable_language(RC)
find_package(CURL CONFIG REQUIRED)

find_path(TCL_INCLUDE_PATH tcl.h PATHS ${VELMORA_WIN_DEPS}/include NO_DEFAULT_PATH REQUIRED)
find_path(TK_INCLUDE_PATH tk.h PATHS ${VELMORA_WIN_DEPS}/include NO_DEFAULT_PATH REQUIRED)
find_library(VELMORA_TK_STATIC NAMES tk86 PATHS ${VELMORA_WIN_DEPS}/lib NO_DEFAULT_PATH REQUIRED)
find_library(VELMORA_TK_STUB NAMES tkstub86 PATHS ${VELMORA_WIN_DEPS}/lib NO_DEFAULT_PATH REQUIRED)
find_library(VELMORA_TCL_STATIC NAMES tcl86 PATHS ${VELMORA_WIN_DEPS}/lib NO_DEFAULT_PATH REQUIRED)
find_library(VELMORA_TCL_STUB NAMES tclstub86 PATHS ${VELMORA_WIN_DEPS}/lib NO_DEFAULT_PATH REQUIRED)

find_path(VELMORA_SODIUM_INCLUDE sodium.h PATHS ${VELMORA_WIN_DEPS}/include NO_DEFAULT_PATH REQUIRED)
find_library(VELMORA_SODIUM_STATIC NAMES libsodium.a sodium PATHS ${VELMORA_WIN_DEPS}/lib NO_DEFAULT_PATH REQUIRED)
add_library(velmora_sodium INTERFACE IMPORTED)
# SODIUM_STATIC: the headers then declare no DLL imports.
set_target_properties(velmora_sodium PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "SODIUM_STATIC"
  INTERFACE_INCLUDE_DIRECTORIES "${VELMORA_SODIUM_INCLUDE}"
  INTERFACE_LINK_LIBRARIES "${VELMORA_SODIUM_STATIC};advapi32")

# libzip (the support report's archive), static, with the static zlib.
find_path(VELMORA_ZIP_INCLUDE zip.h PATHS ${VELMORA_WIN_DEPS}/include NO_DEFAULT_PATH REQUIRED)
find_library(VELMORA_ZIP_STATIC NAMES libzip.a zip PATHS ${VELMORA_WIN_DEPS}/lib NO_DEFAULT_PATH REQUIRED)
find_library(VELMORA_ZLIB_STATIC NAMES libz.a z PATHS ${VELMORA_WIN_DEPS}/lib NO_DEFAULT_PATH REQUIRED)
add_library(velmora_zip INTERFACE IMPORTED)
# ZIP_STATIC: the headers then declare no DLL imports.
set_target_properties(velmora_zip PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "ZIP_STATIC"
  INTERFACE_INCLUDE_DIRECTORIES "${VELMORA_ZIP_INCLUDE}"
  INTERFACE_LINK_LIBRARIES "${VELMORA_ZIP_STATIC};${VELMORA_ZLIB_STATIC};bcrypt;advapi32")

add_library(velmora_tcltk INTERFACE IMPORTED)
set_target_properties(velmora_tcltk PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "STATIC_BUILD"
  INTERFACE_INCLUDE_DIRECTORIES "${TCL_INCLUDE_PATH}"
  INTERFACE_LINK_LIBRARIES
    "${VELMORA_TK_STATIC};${VELMORA_TK_STUB};${VELMORA_TCL_STATIC};${VELMORA_TCL_STUB};netapi32;userenv;ws2_32;gdi32;comdlg32;imm32;comctl32;shell32;uuid;ole32;oleaut32;user32;advapi32;kernel32")
set(TCL_LIBRARY velmora_tcltk)
set(TK_LIBRARY "")

# Script folders shipped beside the executable (lib/tcl8.6, lib/tk8.6).
set(VELMORA_TCL_SCRIPT_DIR ${VELMORA_WIN_DEPS}/lib/tcl8.6)
set(VELMORA_TK_SCRIPT_DIR ${VELMORA_WIN_DEPS}/lib/tk8.6)
set(VELMORA_TK_RC_DIR ${VELMORA_WIN_DEPS}/share/tk-rc)

# Adds the executable's resources (the launcher icon and Tk's cursors and
# bitmaps) and copies the Tcl/Tk script folders beside it, so the executable
# runs from its build folder as from the package.
# The manifest carries the project() version; it is configured into the
# build folder, which the resource compiler searches first.
configure_file(${PROJECT_SOURCE_DIR}/scripts/windows/launcher.manifest.in
               ${PROJECT_BINARY_DIR}/generated/windows/launcher.manifest @ONLY)

function(velmora_windows_executable target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/scripts/windows/launcher.rc)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/scripts/windows/launcher.rc APPEND PROPERTY
    INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/generated/windows ${PROJECT_SOURCE_DIR}/scripts/windows
                        ${VELMORA_TK_RC_DIR} ${PROJECT_SOURCE_DIR}/resources)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/scripts/windows/launcher.rc APPEND PROPERTY
    OBJECT_DEPENDS ${PROJECT_BINARY_DIR}/generated/windows/launcher.manifest)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VELMORA_TCL_SCRIPT_DIR}
            $<TARGET_FILE_DIR:${target}>/lib/tcl8.6
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VELMORA_TK_SCRIPT_DIR}
            $<TARGET_FILE_DIR:${target}>/lib/tk8.6)
endfunction()
