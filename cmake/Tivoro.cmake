# tivoro_library(NAME [FOR_SPEED] [SOURCES ... | EXCLUDING ...] [DEPS ...] [PRIVATE_DEPS ...]): a
# static library made of every source file in the current folder, or of the SOURCES named, or of
# every one but those EXCLUDING names (file names in the folder: a folder split in two libraries
# names one half's files once and gives them to both calls). It builds for size (-Os): most of the
# program's code runs at a person's pace, and at -Os it is a third smaller than at -O2, so a launch
# and a session bring fewer of its pages into memory. FOR_SPEED keeps the build type's
# optimisation, for code whose speed is measured against the bare exchanges it makes (the WISPr
# engine).
function(tivoro_library name)
  cmake_parse_arguments(ARG "FOR_SPEED" "" "SOURCES;EXCLUDING;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES AND ARG_EXCLUDING)
    message(FATAL_ERROR "tivoro_library(${name}): SOURCES and EXCLUDING exclude each other")
  endif()
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(excluded IN LISTS ARG_EXCLUDING)
      if(NOT ${CMAKE_CURRENT_SOURCE_DIR}/${excluded} IN_LIST sources)
        message(FATAL_ERROR "tivoro_library(${name}): ${excluded} is not a source file of this folder")
      endif()
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(NOT ARG_FOR_SPEED)
    target_compile_options(${name} PRIVATE -Os)
  endif()
endfunction()

# tivoro_test(NAME [DEPS ...]): one GoogleTest executable of every *.cpp in the current folder,
# registered with CTest test by test.
function(tivoro_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE TIVORO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             TIVORO_BUNDLE_DIR="${TIVORO_BUNDLE_DIR}")
  tivoro_test_timeout(timeout)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${timeout})
endfunction()

# tivoro_test_timeout(VARIABLE): the seconds after which CTest ends a test. The time-out only ends
# a hung test; sanitized code runs two to three times slower.
function(tivoro_test_timeout variable)
  if(TIVORO_SANITIZE)
    set(${variable} 300 PARENT_SCOPE)
  else()
    set(${variable} 120 PARENT_SCOPE)
  endif()
endfunction()

# tivoro_leaves_nothing_test(NAME STATUS status TEXT text COMMAND program [argument ...]): a CTest
# test that runs the command in a $TMPDIR of its own and passes when it ends with `status`, its
# output holds `text` and it left that folder empty (tests/support/leaves_nothing.sh).
function(tivoro_leaves_nothing_test name)
  cmake_parse_arguments(ARG "" "STATUS;TEXT" "COMMAND" ${ARGN})
  add_test(NAME ${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/leaves_nothing.sh ${ARG_STATUS} "${ARG_TEXT}" ${ARG_COMMAND})
  tivoro_test_timeout(timeout)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()

# Adds every subfolder of the current folder (recursively, one level at a time) that has a
# CMakeLists.txt.
function(tivoro_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tivoro_bench(NAME [DEPS ...]): one Google Benchmark executable of every *.cpp in the current folder.
function(tivoro_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main
                                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE TIVORO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             TIVORO_BUNDLE_DIR="${TIVORO_BUNDLE_DIR}")
endfunction()

# tivoro_fuzzers([DEPS ...]): one libFuzzer executable per *.cpp in the current folder, named after
# the file (built only with -DTIVORO_FUZZ=ON and clang), with AddressSanitizer and
# UndefinedBehaviorSanitizer. fuzz/run builds and runs them.
function(tivoro_fuzzers)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
    # Targets that read a fixture of the source tree (a phone book, the rules) find it here.
    target_compile_definitions(fuzz_${name} PRIVATE TIVORO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
