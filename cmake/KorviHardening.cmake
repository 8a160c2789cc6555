# The release build of the program is hardened as Debian builds its own
# packages: stack protector, fortified libc calls, format checks, full RELRO
# and immediate binding. On Linux the flags are dpkg-buildflags' own (with
# hardening=+all) where it exists, less what the build type and the prefix
# maps below already say; mingw-w64 gets the stack protector and the fortify
# checks it provides, and keeps its linker's ASLR and DEP defaults.
#
# Sanitizer, fuzz and Debug builds are left alone: they carry their own
# checks, and the fortify checks need the optimiser.
option(KORVI_HARDENING "Harden the optimised program build" ON)

set(korvi_hardened OFF)
if(KORVI_HARDENING AND NOT KORVI_SANITIZE AND NOT KORVI_TSAN AND NOT KORVI_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(korvi_hardened ON)
endif()

if(korvi_hardened)
  set(compile_flags)
  set(link_flags)
  find_program(KORVI_DPKG_BUILDFLAGS dpkg-buildflags)
  if(KORVI_DPKG_BUILDFLAGS AND NOT WIN32)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      # Only the maintainer options we ask for: a caller's DEB_* settings would
      # make the same tree build differently from one shell to the next.
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=DEB_BUILD_OPTIONS --unset=DEB_${kind}_APPEND
                --unset=DEB_${kind}_SET --unset=DEB_${kind}_PREPEND --unset=DEB_${kind}_STRIP
                --unset=DEB_${kind}_MAINT_APPEND --unset=DEB_${kind}_MAINT_SET
                --unset=DEB_${kind}_MAINT_PREPEND --unset=DEB_${kind}_MAINT_STRIP
                DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${KORVI_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # The build type gives -g and -O; the prefix maps are set below for both trees.
      list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
      if(kind STREQUAL "LDFLAGS")
        list(APPEND link_flags ${flags})
      else()
        list(APPEND compile_flags ${flags})
      endif()
    endforeach()
  else()
    set(compile_flags -fstack-protector-strong -Wformat -Werror=format-security)
    if(NOT WIN32)
      set(link_flags -Wl,-z,relro -Wl,-z,now)
    endif()
  endif()
  foreach(need -fstack-protector-strong -D_FORTIFY_SOURCE=2)
    if(NOT need IN_LIST compile_flags)
      list(APPEND compile_flags ${need})
    endif()
  endforeach()
  # A compiler that defines its own fortify level would warn at ours.
  list(TRANSFORM compile_flags REPLACE "^-D_FORTIFY_SOURCE=" "-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=")
  if(WIN32)
    # mingw-w64's fortified functions and the stack guard live in libssp.
    list(APPEND link_flags -fstack-protector-strong)
  endif()
  # No path of the machine that built it in what is installed: the source and
  # build folders are named relative in debug information and in __FILE__.
  # The build folder comes last, so it wins where it lies inside the source.
  list(APPEND compile_flags -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                            -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  list(REMOVE_DUPLICATES compile_flags)
  add_compile_options(${compile_flags})
  add_link_options(${link_flags})
  list(JOIN compile_flags " " shown)
  message(STATUS "Hardened: ${shown} ${link_flags}")
endif()
