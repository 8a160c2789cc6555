# How the build spends its time. Most of a file's compile time is the headers
# it shares with the other files of its target (the window's, the dialogs',
# JSON, GoogleTest) and the templates they instantiate, so each target compiles
# its files in batches (a unity build): the headers are read once a batch.
# Code in an anonymous namespace is file-local in the source but shares its
# batch: such names are unique within a target, and no .cpp has a using
# namespace at namespace scope (scripts/check_layout.py checks both).
#
# The test programs are not what users run: they build at -O1 with line tables
# only, which still finds what they look for, at about half the cost of -O2 -g.
option(KORVI_UNITY "Compile each target's files in batches" ON)
set(KORVI_UNITY_BATCH 16 CACHE STRING "Files in one batch of a unity build")

# Files that include a library header which brings its system's own headers
# with it, and tests that include such headers: compiled on their own, so
# that the macros (Xlib's None and Bool, all of <windows.h>) reach no other
# file. Paths from the top of the tree. Platform sources compile on their own
# by the platform rule (cmake/KorviPlatform.cmake); scripts/check_layout.py
# fails on a file that reaches such a header and is in neither.
set(KORVI_UNITY_SOLO
  src/maintenance/curl_common.cpp                # <curl/curl.h>: sockets, <winsock2.h>
  src/maintenance/http_client_curl.cpp
  src/maintenance/http_stream_curl.cpp
  src/maintenance/skins_archive.cpp              # <archive_entry.h>: <unistd.h>, <windows.h>
  src/shell/tk_dialogs.cpp                       # <tk.h>: Xlib
  tests/support/fake_device.cpp                  # pty and termios
  tests/support/http_server.cpp                  # sockets
  tests/support/portable.cpp                     # <sys/resource.h>, <windows.h>
  tests/support/subprocess.cpp                   # posix_spawn
  tests/support/zip_fixtures.cpp                 # <archive_entry.h>
  tests/app/settings_posix_test.cpp              # <sys/resource.h>
  tests/app/app_folder_win_test.cpp              # <windows.h>
  tests/app/paths_posix_test.cpp                 # <pwd.h>
  tests/app/paths_win_test.cpp                   # <windows.h>
  tests/device/serial_link_posix_test.cpp        # pty and termios
  tests/keys/sendinput_win_test.cpp              # <windows.h>
  tests/maintenance/http_stream_posix_test.cpp   # <curl/curl.h>
  tests/skins/elements_posix_test.cpp            # <sys/inotify.h>
  tests/skins/load_bounds_posix_test.cpp         # <sys/resource.h>
)
# Targets that are not batched: the dialogs share too many file-local names
# (each dialog's layout constants); the X tests' files nearly all include Xlib.
set(KORVI_UNITY_NEVER korvi_ui_dialogs korvi_tests_shell_tk korvi_tests_shell_e2e korvi_tests_window_x11)

function(_korvi_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _korvi_targets_below(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(korvi_tune_build)
  _korvi_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    if(KORVI_UNITY AND NOT t IN_LIST KORVI_UNITY_NEVER)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVI_UNITY_BATCH})
      get_target_property(dir ${t} SOURCE_DIR)
      get_target_property(sources ${t} SOURCES)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
        if(rel IN_LIST KORVI_UNITY_SOLO)
          set_source_files_properties(${path} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
    if(t MATCHES "^korvi_tests_|^korvi_test_support$" AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
      target_compile_options(${t} PRIVATE -O1 -g1)
      # GCC 12 at -O1 takes std::optional's payload in the widget actions for
      # maybe uninitialised, as the mingw build already says.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${t} PRIVATE -Wno-maybe-uninitialized)
      endif()
    endif()
    # The fuzzers' coverage goes where the fuzzed code is: the libraries and
    # the fuzz targets, not the test programs.
    if(KORVI_FUZZ AND (type STREQUAL "STATIC_LIBRARY" OR t MATCHES "^fuzz_"))
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endforeach()
endfunction()
