# The win32 Release build is the release: the tests run the very exes that
# ship, so what makes them small and reproducible is set here, for every
# target, and scripts/release only builds a fresh tree with it.

# Set as normal variables so that a build tree configured before keeps no
# stale cached -O3. No section per function: link-time optimisation drops
# what is not called anyway, and each section of its own would start on a
# 4-byte boundary (some 500 bytes of padding an exe).
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-s -Wl,--gc-sections")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE "${CMAKE_EXE_LINKER_FLAGS_RELEASE}")

# What Windows asks of an image that may run elevated (docs/release.md), in
# every program alike, so that the tests' probes end the way the editions do:
# a cookie before the return address of each function that holds an array or
# lets a local's address out (the guard and the failure are app/stack_cookie.cpp's
# where it is linked, else libssp's, linked statically by the flag); no
# frame-based handlers, since the abnormal end is the unhandled-exception
# filter; Remote Desktop servers without the old redirections; Vista's
# subsystem version, whose functions the setup needs anyway.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>)
add_link_options(-fstack-protector-strong -Wl,--no-seh -Wl,--tsaware
  -Wl,--major-subsystem-version,6,--minor-subsystem-version,0
  -Wl,--major-os-version,6,--minor-os-version,0)

# Link-time optimisation for the editions only: GoogleTest under LTO makes
# this GCC crash (binds_to_current_def_p). Every object is compiled fat, so
# the test programs link the plain code of the same objects, and a target
# asks for LTO with the property JIMORU_LTO. The editions are optimised as one
# partition: split into several, the same crash comes back for sound code
# (the elevated copy beside the single-instance lock in wWinMain), and a
# program this small needs no more than one.
add_compile_options("$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-flto=auto;-ffat-lto-objects>")
# One partition: with several, this GCC crashes the same way on the editions'
# own code once enough of it is shared between partitions, and one costs nothing
# in size or time for a program this small.
add_link_options(
  $<$<CONFIG:Release>:$<IF:$<BOOL:$<TARGET_PROPERTY:JIMORU_LTO>>,-flto=auto,-fno-lto>>
  $<$<AND:$<CONFIG:Release>,$<BOOL:$<TARGET_PROPERTY:JIMORU_LTO>>>:-flto-partition=one>)

# Nothing of where the tree or the build lies may reach a binary.
add_compile_options(
  $<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>
  $<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>)

# ld stamps a PE header with SOURCE_DATE_EPOCH when it is set, else with the
# clock. Fixed at configure time: the caller's value, else the time of the
# commit, else 0 for a tree that is in no clone. A clone whose commit git will
# not read (a clone of another user's, say) is an error, never a quiet 0.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(JIMORU_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(JIMORU_SOURCE_DATE_EPOCH 0)
  set(git_top ${CMAKE_SOURCE_DIR})
  while(NOT EXISTS ${git_top}/.git AND NOT git_top STREQUAL "/")
    get_filename_component(git_top ${git_top} DIRECTORY)
  endwhile()
  if(EXISTS ${git_top}/.git)
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE JIMORU_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_status ERROR_VARIABLE git_error)
    if(NOT git_status EQUAL 0 OR JIMORU_SOURCE_DATE_EPOCH STREQUAL "")
      if(git_error STREQUAL "")
        set(git_error "git: ${git_status}")  # no git at all
      endif()
      message(FATAL_ERROR "The PE time stamp is the time of the last commit, and git cannot read "
        "it in ${git_top}:\n${git_error}\nLet git read the clone as git says, or set "
        "SOURCE_DATE_EPOCH.")
    endif()
  endif()
endif()
# The PE field is 32 bits: a larger value would wrap or be replaced by the clock.
string(REGEX REPLACE "^0+([0-9])" "\\1" JIMORU_SOURCE_DATE_EPOCH "${JIMORU_SOURCE_DATE_EPOCH}")
string(LENGTH "${JIMORU_SOURCE_DATE_EPOCH}" digits)
if(NOT JIMORU_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$" OR digits GREATER 10 OR
   (digits EQUAL 10 AND JIMORU_SOURCE_DATE_EPOCH STRGREATER "4294967295"))
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be whole seconds from 0 to 4294967295, "
    "what the PE time stamp holds, not '${JIMORU_SOURCE_DATE_EPOCH}'")
endif()
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
  "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${JIMORU_SOURCE_DATE_EPOCH}")
