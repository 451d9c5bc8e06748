# Runs the build's key check on given values, as the configure step would:
#   cmake -DKEYS=... -DPACKAGED=ON|OFF -DALLOW=ON|OFF -P update_keys_check.cmake
# prints "keys: <the keys the launcher gets>" or stops with the check's error.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VelmoraUpdateKeys.cmake)
velmora_update_keys(keys "${KEYS}" "${PACKAGED}" "${ALLOW}")
message("keys: [${keys}]")
