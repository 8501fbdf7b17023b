# The values the implementer supplies: the update server, the domains a URL
# may name and the publishers whose programs may run. A build given other
# values uses them; nothing at run time outside the tests' seam changes them.
set(ORBIL_UPDATE_BASE_URL "https://update.orbil.com" CACHE STRING "Base URL of the update server")
set(ORBIL_ACCEPTED_DOMAINS ".orbil.com;.orbil.net;.orbilcdn.com;.orbil-update.com"
    CACHE STRING "Four host suffixes (leading dot, separated by ;) that download URLs must end with")
set(ORBIL_TRUSTED_PUBLISHERS
    "Orbil Software Ltd.;Orbil Technology Co., Ltd.;Orbil Security Inc.;Orbil Labs Ltd.;Orbil Network Technology Co., Ltd."
    CACHE STRING "Five certificate display names (separated by ;) whose signed programs may run")

# The most a manifest pack may hold, packed and decoded: a manifest is text
# of some kilobytes, and anything near these sizes is no manifest.
set(ORBIL_MANIFEST_PACK_MAX_BYTES 1000000 CACHE STRING "Largest manifest pack accepted, in bytes")
set(ORBIL_MANIFEST_MAX_BYTES 16000000 CACHE STRING "Largest decoded manifest accepted, in bytes")
foreach(limit ORBIL_MANIFEST_PACK_MAX_BYTES ORBIL_MANIFEST_MAX_BYTES)
  if(NOT ${limit} MATCHES "^[1-9][0-9]*$" OR ${limit} GREATER 1000000000)
    message(FATAL_ERROR "${limit} must be a number of bytes from 1 to 1000000000, got ${${limit}}")
  endif()
endforeach()

# How long a run waits for the program set while another replacement of it
# (in this process or another) is under way, before its program stage fails
# (0xA0070024). A replacement holds the set only for its file operations.
set(ORBIL_PROGRAM_SET_WAIT_SECONDS 60 CACHE STRING "Longest wait of a run for the program set, in seconds")
if(NOT ORBIL_PROGRAM_SET_WAIT_SECONDS MATCHES "^[1-9][0-9]*$" OR ORBIL_PROGRAM_SET_WAIT_SECONDS GREATER 3600)
  message(FATAL_ERROR "ORBIL_PROGRAM_SET_WAIT_SECONDS must be a number of seconds from 1 to 3600, got "
          "${ORBIL_PROGRAM_SET_WAIT_SECONDS}")
endif()

# Signed releases, off unless both are given: the ECDSA P-256 public key that
# every manifest pack must be signed with (128 hexadecimal digits, X then Y,
# as `orbil-release keygen` prints it), and whether downloaded programs must
# carry a trusted publisher's signature before they replace installed ones.
set(ORBIL_RELEASE_PUBLIC_KEY "" CACHE STRING
    "ECDSA P-256 public key (128 hex digits) that manifest packs must be signed with; empty: packs are not signed")
option(ORBIL_REQUIRE_SIGNED_PROGRAMS "Downloaded .exe, .dll and .sys files must be signed by a trusted publisher" OFF)

function(orbil_wide_array_init list_var expected_count out_var)
  set(items ${${list_var}})
  list(LENGTH items count)
  if(NOT count EQUAL expected_count)
    message(FATAL_ERROR "${list_var} needs ${expected_count} entries separated by ';', got ${count}")
  endif()
  set(init "")
  foreach(item IN LISTS items)
    if(item MATCHES "[\"\\\\]")
      message(FATAL_ERROR "${list_var}: entries may not contain quotes or backslashes: ${item}")
    endif()
    string(APPEND init "L\"${item}\", ")
  endforeach()
  string(REGEX REPLACE ", $" "" init "${init}")
  set(${out_var} "${init}" PARENT_SCOPE)
endfunction()

if(ORBIL_UPDATE_BASE_URL MATCHES "[\"\\\\]")
  message(FATAL_ERROR "ORBIL_UPDATE_BASE_URL may not contain quotes or backslashes")
endif()
orbil_wide_array_init(ORBIL_ACCEPTED_DOMAINS 4 ORBIL_ACCEPTED_DOMAINS_INIT)
orbil_wide_array_init(ORBIL_TRUSTED_PUBLISHERS 5 ORBIL_TRUSTED_PUBLISHERS_INIT)

function(orbil_check_release_key key)
  if(NOT key STREQUAL "" AND NOT key MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "ORBIL_RELEASE_PUBLIC_KEY must be 128 hexadecimal digits (orbil-release keygen prints it)")
  endif()
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 0 AND NOT length EQUAL 128)
    message(FATAL_ERROR "ORBIL_RELEASE_PUBLIC_KEY must be 128 hexadecimal digits, got ${length}")
  endif()
endfunction()
orbil_check_release_key("${ORBIL_RELEASE_PUBLIC_KEY}")

# Writes the generated header for one configuration of the signing values
# (the other values are the build's own) into folder.
function(orbil_write_settings_header folder release_key require_signed)
  set(ORBIL_RELEASE_PUBLIC_KEY "${release_key}")
  if(require_signed)
    set(ORBIL_REQUIRE_SIGNED_PROGRAMS_VALUE 1)
  else()
    set(ORBIL_REQUIRE_SIGNED_PROGRAMS_VALUE 0)
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings.h.in" "${folder}/orbil_build_settings.h" @ONLY)
endfunction()

set(ORBIL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
orbil_write_settings_header("${ORBIL_GENERATED_DIR}" "${ORBIL_RELEASE_PUBLIC_KEY}" ${ORBIL_REQUIRE_SIGNED_PROGRAMS})

# Another configuration of the same sources with other signing values, for
# tests: the settings of every binary that adds $<TARGET_OBJECTS:name> to its
# sources. Those objects are linked before the component's libraries, so the
# built-in settings in orbil_foundation are never pulled in beside them.
function(orbil_settings_variant name release_key require_signed)
  orbil_check_release_key("${release_key}")
  set(folder "${ORBIL_GENERATED_DIR}/${name}")
  orbil_write_settings_header("${folder}" "${release_key}" ${require_signed})
  add_library(${name} OBJECT "${PROJECT_SOURCE_DIR}/foundation/base/settings.cpp")
  target_include_directories(${name} BEFORE PRIVATE "${folder}")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/include")
endfunction()
