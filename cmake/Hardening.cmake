# An optimised build takes the distribution's hardening flags from dpkg-buildflags (fortify, stack
# protector, format checks, read-only relocations, immediate binding), as a Debian package build
# would. The build type keeps its own optimisation and debug levels. Left out
# of sanitized builds (fortify and AddressSanitizer wrap the same functions) and of unoptimised
# ones (fortify needs the optimiser). Include this before any target is created.
if(NOT KORNEXA_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  find_program(KORNEXA_DPKG_BUILDFLAGS dpkg-buildflags)
  if(KORNEXA_DPKG_BUILDFLAGS)
    # kornexa_buildflags(VARIABLE-OUT FLAGS-NAME): one dpkg-buildflags set, every hardening feature on.
    function(kornexa_buildflags out name)
      execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                "${KORNEXA_DPKG_BUILDFLAGS}" --get ${name}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # Optimisation, debug information and the source path map are the build type's and the
      # project's own choice.
      list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
      set(${out} ${flags} PARENT_SCOPE)
    endfunction()
    kornexa_buildflags(kornexa_hardening_cppflags CPPFLAGS)
    kornexa_buildflags(kornexa_hardening_cxxflags CXXFLAGS)
    kornexa_buildflags(kornexa_hardening_ldflags LDFLAGS)
    add_compile_options(${kornexa_hardening_cppflags} ${kornexa_hardening_cxxflags})
    add_link_options(${kornexa_hardening_ldflags})
    message(STATUS "Hardening flags: ${kornexa_hardening_cppflags} ${kornexa_hardening_cxxflags} ${kornexa_hardening_ldflags}")
  else()
    message(WARNING "dpkg-buildflags (Debian package dpkg-dev) not found: the optimised build is not hardened")
  endif()
endif()
