# The rules for the addresses compiled into the launcher, checked once, here
# at configure time: each is an https address, or a plain http one on the
# loopback interface (127.0.0.1, localhost or [::1], with an optional port),
# which a local test server needs. The site address is an origin without a
# trailing slash; the REST address ends in /rest/v1.
#
# Included by the top-level CMakeLists.txt; also a script of its own, which
# the tests run with values that must pass or fail:
#   cmake -DVELMORA_SITE_URL=... -DVELMORA_SUPABASE_REST_URL=... -P VelmoraBuiltInAddresses.cmake

# FATAL_ERROR unless `address` (the value of the cache variable `name`) is
# https or loopback http and its rest matches `rest_pattern`.
function(velmora_check_builtin_address name address rest_pattern what)
  set(authority "")
  if(address MATCHES "^https://[^/?#@ ]+")
    set(authority "${CMAKE_MATCH_0}")
  elseif(address MATCHES "^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?")
    set(authority "${CMAKE_MATCH_0}")
  endif()
  string(LENGTH "${authority}" authority_length)
  string(SUBSTRING "${address}" ${authority_length} -1 rest)
  if(authority STREQUAL "" OR NOT rest MATCHES "^(/|$)")
    message(FATAL_ERROR
      "${name} is \"${address}\": a built-in address must be https, or plain http on the loopback interface "
      "only (http://127.0.0.1[:port], http://localhost[:port] or http://[::1][:port]).")
  endif()
  if(NOT rest MATCHES "${rest_pattern}")
    message(FATAL_ERROR "${name} is \"${address}\": ${what}.")
  endif()
endfunction()

function(velmora_check_builtin_addresses)
  velmora_check_builtin_address(VELMORA_SITE_URL "${VELMORA_SITE_URL}" "^$"
    "the site address is an origin: no path, no trailing slash")
  velmora_check_builtin_address(VELMORA_SUPABASE_REST_URL "${VELMORA_SUPABASE_REST_URL}" "^(/[^/?#]+)*/rest/v1$"
    "the REST address ends in /rest/v1")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  velmora_check_builtin_addresses()
endif()
