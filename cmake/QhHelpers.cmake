# Project-wide build helpers: one for libraries, one for programs, one for tests.
option(QH_BUILD_TESTS "Build the test programs" ON)

set(QH_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The Windows programs are downloaded with every installer, so they are built for size: each
# function and datum in a section of its own, and the linker drops every section nothing reaches
# (the statically linked C++ library's too).
# -fno-ipa-sra and -fno-ipa-cp: without them each file keeps its own specialised copies of the
# text type's helpers (allocate, assign, construct), which the linker cannot merge.
# -fno-declone-ctor-dtor: for size GCC otherwise gives each file a local copy of every
# constructor and destructor of the library's templates (a string's move, a vector's
# destructor), where the usual shared copy is emitted once and the linker keeps one.
if(WIN32)
  set(QH_SIZE_OPTIONS -ffunction-sections -fdata-sections -fno-rtti -fno-ipa-sra -fno-ipa-cp -fno-declone-ctor-dtor)
  set(QH_SIZE_LINK_OPTIONS -Wl,--gc-sections)
endif()

# Unwind tables only where an exception can pass (PE32 only). The i686 programs unwind by DWARF
# tables; by default the assembler gets a table entry for every function, also for those the
# compiler knows cannot throw. With the compiler writing the tables itself and no asynchronous
# tables, those entries go (a third of the tables); every function an exception can leave, or that
# catches or cleans up, keeps its entry, so exceptions unwind exactly as before. An entry for
# a shared template copy that the linker drops stays with a null start, which the unwinder skips.
# C code keeps its tables (a C++ callback may throw through it), and PE32+ keeps its own unwind
# data, which Windows itself uses.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND QH_SIZE_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:-fno-asynchronous-unwind-tables>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-dwarf2-cfi-asm>)
endif()

# qh_library(NAME SOURCES ... [DEPS ...])
function(qh_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QH_WARNINGS} ${QH_SIZE_OPTIONS})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(WIN32)
    target_compile_definitions(${name} PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  endif()
endfunction()

# qh_program(NAME SOURCES ... [DEPS ...] [WINDOWS] [DIST]) - WINDOWS builds a GUI-subsystem exe,
# DIST copies the result into the dist/ folder after each build.
function(qh_program name)
  cmake_parse_arguments(A "WINDOWS;DIST" "OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QH_WARNINGS} ${QH_SIZE_OPTIONS})
  target_link_options(${name} PRIVATE ${QH_SIZE_LINK_OPTIONS})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  if(WIN32)
    target_compile_definitions(${name} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
    if(A_WINDOWS)
      target_link_options(${name} PRIVATE -mwindows -municode)
    else()
      target_link_options(${name} PRIVATE -municode)
    endif()
  endif()
  if(A_DIST)
    # What ships carries no symbols: they would only make every download bigger.
    target_link_options(${name} PRIVATE $<$<CONFIG:MinSizeRel,Release>:-s>)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QH_DIST_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${name}> ${QH_DIST_DIR}/)
  endif()
endfunction()

# qh_test(NAME SOURCES ... [DEPS ...] [LABELS ...]) - one gtest program = one ctest entry.
# Under the win32 preset ctest starts it through the Wine emulator.
function(qh_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${QH_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} qh_test_main)
  if(WIN32)
    target_compile_definitions(${name} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QH_SOURCE_DIR=${PROJECT_SOURCE_DIR};QH_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()
