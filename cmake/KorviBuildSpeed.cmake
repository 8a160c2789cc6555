# How the build spends its time. Most of a file's compile time is the headers
# it shares with the other files of its target (the window's, the dialogs',
# JSON, GoogleTest) and the templates they instantiate, so each target compiles
# its files in batches (a unity build): the headers are read once a batch.
# Code in an anonymous namespace is file-local in the source but shares its
# batch: such names are unique within a target.
#
# The test programs are not what users run: they build at -O1 with line tables
# only, which still finds what they look for, at about half the cost of -O2 -g.
option(KORVI_UNITY "Compile each target's files in batches" ON)
set(KORVI_UNITY_BATCH 16 CACHE STRING "Files in one batch of a unity build")

# Files that keep a file-local name another file of their target has too, or
# system headers that clash with another file's: compiled on their own.
set(KORVI_UNITY_SOLO
  device/serial_port_posix.cpp          # <asm/termbits.h> beside <termios.h>
)
# Targets whose files share too many file-local names (each dialog's layout
# constants) to be batched.
set(KORVI_UNITY_NEVER korvi_ui_dialogs)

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
  foreach(file ${KORVI_UNITY_SOLO})
    get_filename_component(dir ${PROJECT_SOURCE_DIR}/src/${file} DIRECTORY)
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${file})
      set_source_files_properties(${PROJECT_SOURCE_DIR}/src/${file} DIRECTORY ${dir}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  _korvi_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    if(KORVI_UNITY AND NOT t IN_LIST KORVI_UNITY_NEVER)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVI_UNITY_BATCH})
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
