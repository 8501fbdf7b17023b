# The values the implementer supplies: the update server, the domains a URL
# may name and the publishers whose programs may run. A build given other
# values uses them; nothing at run time outside the tests' seam changes them.
set(ORBIL_UPDATE_BASE_URL "https://update.orbil.com" CACHE STRING "Base URL of the update server")
set(ORBIL_ACCEPTED_DOMAINS ".orbil.com;.orbil.net;.orbilcdn.com;.orbil-update.com"
    CACHE STRING "Four host suffixes (leading dot, separated by ;) that download URLs must end with")
set(ORBIL_TRUSTED_PUBLISHERS
    "Orbil Software Ltd.;Orbil Technology Co., Ltd.;Orbil Security Inc.;Orbil Labs Ltd.;Orbil Network Technology Co., Ltd."
    CACHE STRING "Five certificate display names (separated by ;) whose signed programs may run")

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
set(ORBIL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${ORBIL_GENERATED_DIR}/orbil_build_settings.h" @ONLY)
