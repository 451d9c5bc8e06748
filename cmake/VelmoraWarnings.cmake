# Warnings are errors for our own code only; third-party headers come in as
# SYSTEM includes and are not affected.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wformat=2 -Werror
    # GCC 12 at -O2 and above reports a literal joined to a temporary string
    # ("x" + std::to_string(n)) as an overlapping copy of 2^63 bytes, a
    # false positive of its -Wrestrict fixed in GCC 13; it would fail a
    # release build wherever the inliner happens to see through the join.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()

# One static library per source folder, from the .cpp files it holds
# (and those of the given sub-folders).
function(velmora_folder_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${sub_sources})
  endforeach()
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// folder has no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  velmora_warnings(${name})
endfunction()

# One test executable per test folder, from its *_test.cpp files (less
# those whose path matches the EXCLUDE regular expression); PROPERTIES are
# set on each of its tests.
function(velmora_test_folder name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE velmora_test_support ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  velmora_warnings(${name})
  # Sanitizer builds read the suppressions for third-party internals; the
  # launcher started by the tests inherits them.
  set(sanitizer_environment)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    set(sanitizer_environment ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp")
  elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*thread")
    set(sanitizer_environment ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
                       PROPERTIES TIMEOUT 120 ${sanitizer_environment} ${ARG_PROPERTIES})
endfunction()
