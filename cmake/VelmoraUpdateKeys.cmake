# The update publishers' keys of the build (VELMORA_UPDATE_PUBLIC_KEY): one
# or more Ed25519 public keys, 32 bytes each in standard base64, separated by
# commas or blanks. An update signed by any of them is taken, so a release
# can trust an old and a new key while the publisher moves to the new one.
#
#   velmora_update_keys(OUT_VAR KEY_TEXT PACKAGED ALLOW_UNSIGNED)
#
# sets OUT_VAR to the keys joined by commas (duplicates left out), or stops
# the configure step when an item is not such a key, or when a packaged build
# carries no key and unsigned updates were not asked for by name.
function(velmora_update_keys out_var key_text packaged allow_unsigned)
  string(REGEX REPLACE "[, \t\r\n]+" ";" keys "${key_text}")
  list(REMOVE_ITEM keys "")
  list(REMOVE_DUPLICATES keys)
  foreach(key IN LISTS keys)
    # 32 bytes: 43 base64 digits (the last carrying 4 bits, so its two low
    # bits are zero) and one '='.
    string(LENGTH "${key}" key_length)
    if(NOT key_length EQUAL 44 OR NOT key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
      message(FATAL_ERROR
        "VELMORA_UPDATE_PUBLIC_KEY holds \"${key}\", which is not an Ed25519 public key: expected 32 bytes in "
        "standard base64 (44 characters: 43 of A-Z a-z 0-9 + / and a final '='), got ${key_length} characters; "
        "several keys are separated by commas or blanks. Print a key pair's public key with: "
        "velmora_sign keygen SECRET_FILE (a new pair) or velmora_sign pubkey SECRET_FILE (an existing one)")
    endif()
  endforeach()
  # Without a key, whoever controls the version record controls the program
  # players run.
  if(packaged AND NOT keys AND NOT allow_unsigned)
    message(FATAL_ERROR
      "A packaged build (VELMORA_PACKAGED=ON) needs the update publisher's key: without one, whoever controls "
      "the version record controls the program players run. Give -DVELMORA_UPDATE_PUBLIC_KEY=<public key> "
      "(velmora_sign keygen SECRET_FILE prints one; docs/update-signing.md), or, for a build that may take "
      "unsigned updates (tests only), -DVELMORA_ALLOW_UNSIGNED_UPDATES=ON.")
  endif()
  list(JOIN keys "," joined)
  set(${out_var} "${joined}" PARENT_SCOPE)
endfunction()
