# KORNEXA_SANITIZE builds every target with AddressSanitizer and UndefinedBehaviorSanitizer.
# Undefined behaviour is made fatal so that a report fails the test that caused it instead of
# scrolling past in its output. Include this before any target is created.
option(KORNEXA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(KORNEXA_SANITIZE)
  set(kornexa_sanitize_flags
    -fsanitize=address,undefined
    -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_compile_options(${kornexa_sanitize_flags})
  add_link_options(${kornexa_sanitize_flags})
endif()
