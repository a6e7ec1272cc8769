# kornexa_add_qtest(<name> SOURCES <files...> LIBS <targets...> [ENVIRONMENT <VAR=value...>] [TIMEOUT <s>])
#
# One Qt Test binary registered with CTest. Every test runs with the offscreen platform and with the
# settings folders pointed into the build tree, so no test can touch the real user's files even when
# it forgets to set its own temporary folders.
function(kornexa_add_qtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(sandbox "${CMAKE_BINARY_DIR}/test-sandbox/${name}")
  file(MAKE_DIRECTORY "${sandbox}/common" "${sandbox}/local" "${sandbox}/runtime")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELORA_COMMON_APPDATA=${sandbox}/common;VELORA_LOCAL_APPDATA=${sandbox}/local;XDG_RUNTIME_DIR=${sandbox}/runtime;${ARG_ENVIRONMENT}")
endfunction()
