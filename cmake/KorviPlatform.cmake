# Platform parts of a folder are files of their own, told apart by the last
# word of their name: <name>_win.cpp on Windows; <name>_posix.cpp and
# <name>_x11.cpp everywhere else; <name>_linux.cpp on Linux only. Test files
# follow the same rule by the word before _test (<name>_win_test.cpp,
# <name>_posix_test.cpp). Every source and test folder passes its list
# through korvi_platform_sources, so that there is one rule.
function(korvi_platform_sources var)
  set(sources ${${var}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(posix|linux|x11)(_test)?\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win(_test)?\\.cpp$")
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
      list(FILTER sources EXCLUDE REGEX "_linux(_test)?\\.cpp$")
    endif()
  endif()
  # A platform source includes its system's own headers, whose macros
  # (Xlib's None, Bool and Status, all of <windows.h>) must not reach the next
  # file of a batch: it compiles on its own. Platform tests that include such
  # headers are listed in KORVI_UNITY_SOLO (cmake/KorviBuildSpeed.cmake).
  set(platform ${sources})
  list(FILTER platform INCLUDE REGEX "_(win|posix|linux|x11)\\.cpp$")
  if(platform)
    set_source_files_properties(${platform} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

if(WIN32)
  # <windows.h> without the rarely used APIs, and without the min and max
  # macros that break std::min and std::max: for every file that includes it.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

if(MINGW)
  # The big template-heavy objects pass COFF's section limit otherwise.
  add_compile_options(-Wa,-mbig-obj)
  # GCC 12 for mingw at -O1 warns of std::optional's payload in the widget
  # constructors as maybe uninitialised; the Linux builds see no such thing.
  add_compile_options(-Wno-maybe-uninitialized)
  # No compiler runtime DLLs (libgcc, libstdc++, winpthread) to ship beside
  # the program; the libraries named by full path (Tcl's and Tk's import
  # libraries) stay DLLs.
  add_link_options(-static)
  # The same for what pkg-config names: the static archive where both exist
  # (libpthread.a, not the winpthread DLL's import library).
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a)
endif()
