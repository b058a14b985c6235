# Shared compile settings for every Kymodex target.

set(KX_WARNINGS -Wall -Wextra)

if(KX_SANITIZE STREQUAL "address")
  set(KX_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(KX_SANITIZE STREQUAL "thread")
  set(KX_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT KX_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "KX_SANITIZE must be none, address or thread")
endif()
if(KX_SAN_FLAGS)
  add_compile_options(${KX_SAN_FLAGS})
  add_link_options(${KX_SAN_FLAGS})
endif()
# Fuzzing builds give every library coverage instrumentation, so a fuzzer
# sees into the code its entry point drives (not just the entry point).
if(KX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Runtime options for sanitized test runs; Qt and fontconfig keep caches alive
# until exit, which the suppressions file describes.
set(KX_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp"
  "KX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# kx_library(name SOURCES ... DEPS ...): one library per subsystem's logic.
function(kx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kx_test(name [GUI] SOURCES ... DEPS ... [LABELS ...]): a GoogleTest binary
# whose cases ctest lists one by one. GUI tests get a QApplication on the
# offscreen platform. Label "threads" marks tests the ThreadSanitizer build runs.
# The ThreadSanitizer build defines only the "threads" tests, all gathered
# under the target kx_threaded_tests.
if(NOT TARGET kx_threaded_tests)
  add_custom_target(kx_threaded_tests)
endif()

function(kx_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(KX_SANITIZE STREQUAL "thread" AND NOT "threads" IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KX_WARNINGS})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} kx_testmain_gui GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} kx_testmain GTest::gtest)
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # Properties holding lists cannot pass through gtest_discover_tests, so a
  # second ctest include sets them on the discovered cases.
  set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT \"${KX_TEST_ENV}\"\n"
    "    LABELS \"${labels}\"\n"
    "    TIMEOUT 300)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props_file}")
  if("threads" IN_LIST labels)
    add_dependencies(kx_threaded_tests ${name})
  endif()
endfunction()

# kx_subsystem(sub [DEPS ...] [UI_DEPS ...]): the logic of src/<sub>/*.cpp
# becomes library kx_<sub> (no widgets), the widgets of src/<sub>/ui/*.cpp
# become kx_<sub>_ui. Sources are found by name, so adding a file needs no
# edit here; a subsystem without sources yet gets an empty interface target.
function(kx_subsystem sub)
  cmake_parse_arguments(ARG "" "" "DEPS;UI_DEPS;EXCLUDE" ${ARGN})
  file(GLOB logic CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB logic_h CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER logic EXCLUDE REGEX "${pattern}")
    list(FILTER logic_h EXCLUDE REGEX "${pattern}")
  endforeach()
  kx_optional_library(kx_${sub} "${logic};${logic_h}" "${ARG_DEPS}" OFF)
  file(GLOB ui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  kx_optional_library(kx_${sub}_ui "${ui}" "kx_${sub};${ARG_UI_DEPS};Qt6::Widgets" ON)
endfunction()

function(kx_optional_library name sources deps automoc)
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${KX_WARNINGS})
    target_link_libraries(${name} PUBLIC ${deps})
    set_target_properties(${name} PROPERTIES AUTOMOC ${automoc})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt,
# so each piece of work can keep its tests, tools or benchmarks in a folder
# of its own.
function(kx_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  # Shared helpers come first so every test folder can use them.
  list(FIND children ${CMAKE_CURRENT_SOURCE_DIR}/support support_index)
  if(NOT support_index EQUAL -1)
    list(REMOVE_AT children ${support_index})
    list(PREPEND children ${CMAKE_CURRENT_SOURCE_DIR}/support)
  endif()
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
