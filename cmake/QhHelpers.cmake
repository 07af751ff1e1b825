# Project-wide build helpers: one for libraries, one for programs, one for tests.
option(QH_BUILD_TESTS "Build the test programs" ON)

# The Windows API as every program and library of the project sees it: the wide-character calls,
# the lean headers, no min and max macros, and Windows 7 as the oldest system.
if(WIN32)
  add_library(qh_windows_defines INTERFACE)
  target_compile_definitions(qh_windows_defines INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

set(QH_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The Windows programs are downloaded with every installer, so they are built for size: each
# function and datum in a section of its own, and the linker drops every section nothing reaches
# (the statically linked C++ library's too).
if(WIN32)
  set(QH_SIZE_OPTIONS -ffunction-sections -fdata-sections -fno-rtti)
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

# Link-time optimisation for setup.exe, which goes out in every package: the linker sees all of
# its code at once, inlines across files and keeps one copy of what each file had made for itself
# (it packs about 7 % smaller). For the same reason the files no longer give up the compiler's
# own size work (-fno-ipa-sra, -fno-ipa-cp, -fno-declone-ctor-dtor once kept each file from
# making private copies of the text type's helpers): with the whole program in view, that work
# makes setup.exe smaller. Libraries carry both the compiler's intermediate code and ordinary
# machine code, so the builder and the test programs, which are many and large, link the
# ordinary way; one partition optimises the whole program together, the smallest result.
# Every other link reads only the machine code: with the linker plugin on, the linker would
# optimise the intermediate code anyway and meet two copies of each shared template, one from
# the intermediate code and one from the files built without it.
if(WIN32)
  set(QH_LTO_COMPILE_OPTIONS -flto -ffat-lto-objects)
  set(QH_LTO_LINK_OPTIONS -fuse-linker-plugin -flto -flto-partition=one)
  add_link_options(-fno-use-linker-plugin)
endif()

# What the self-extractor is made of is freestanding: it carries neither the exception support
# nor the type information of the C++ library, and no unwind tables, since nothing unwinds
# through it; every function and datum sits in a section of its own for the linker to drop.
set(QH_FREESTANDING_OPTIONS -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables)

# qh_library(NAME SOURCES ... [DEPS ...] [FREESTANDING]) - FREESTANDING: see QH_FREESTANDING_OPTIONS.
function(qh_library name)
  cmake_parse_arguments(A "FREESTANDING" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QH_WARNINGS} ${QH_SIZE_OPTIONS} ${QH_LTO_COMPILE_OPTIONS})
  if(A_FREESTANDING)
    target_compile_options(${name} PRIVATE ${QH_FREESTANDING_OPTIONS})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(WIN32)
    target_link_libraries(${name} PUBLIC qh_windows_defines)
  endif()
endfunction()

# qh_program(NAME SOURCES ... [DEPS ...] [WINDOWS] [DIST] [FREESTANDING] [LTO]) - WINDOWS builds a
# GUI-subsystem exe, DIST copies the result into the dist/ folder after each build, FREESTANDING
# compiles its C++ sources with QH_FREESTANDING_OPTIONS, LTO links it with link-time optimisation
# (Windows builds; see QH_LTO_LINK_OPTIONS).
function(qh_program name)
  cmake_parse_arguments(A "WINDOWS;DIST;FREESTANDING;LTO" "OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QH_WARNINGS} ${QH_SIZE_OPTIONS})
  if(A_FREESTANDING)
    target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${QH_FREESTANDING_OPTIONS}>")
  endif()
  target_link_options(${name} PRIVATE ${QH_SIZE_LINK_OPTIONS})
  if(A_LTO AND QH_LTO_LINK_OPTIONS)
    target_compile_options(${name} PRIVATE ${QH_LTO_COMPILE_OPTIONS})
    target_link_options(${name} PRIVATE ${QH_LTO_LINK_OPTIONS})
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  if(WIN32)
    target_link_libraries(${name} PRIVATE qh_windows_defines)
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

# qh_test(NAME SOURCES ... [DEPS ...] [DEPENDS ...] [LABELS ...] [TIMEOUT s] [RUNNER ...] [ENV ...])
# One gtest program = one ctest entry (see qh_test_run). DEPENDS: targets the run needs built
# besides the program's own dependencies (the programs it starts, the files it reads).
function(qh_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;DEPENDS;LABELS;RUNNER;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # Fixtures set up their files and keys through the Os and do not check each result: what the
  # test then looks at fails clearly enough when one of them did not take.
  target_compile_options(${name} PRIVATE ${QH_WARNINGS} -Wno-unused-result)
  target_link_libraries(${name} PRIVATE ${A_DEPS} qh_test_main)
  if(WIN32)
    target_link_libraries(${name} PRIVATE qh_windows_defines)
  endif()
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  qh_test_run(${name} PROGRAM ${name} TIMEOUT ${A_TIMEOUT} LABELS ${A_LABELS} RUNNER ${A_RUNNER} ENV ${A_ENV})
endfunction()

# qh_test_run(TEST PROGRAM target [ARGS ...] [LABELS ...] [TIMEOUT s] [RUNNER ...] [ENV ...]) - one
# ctest entry that runs a test program with --gtest_brief=1 and ARGS. Under the Windows presets
# ctest starts it through the Wine emulator; with a RUNNER (a script and its first arguments) it
# starts the runner instead, which is handed the program and the arguments (it provides a display
# or a deployment first). ENV: NAME=value entries beside the source and build folders.
function(qh_test_run test)
  cmake_parse_arguments(A "" "PROGRAM;TIMEOUT" "ARGS;LABELS;RUNNER;ENV" ${ARGN})
  if(A_RUNNER)
    add_test(NAME ${test} COMMAND bash ${A_RUNNER} $<TARGET_FILE:${A_PROGRAM}> --gtest_brief=1 ${A_ARGS})
  else()
    add_test(NAME ${test} COMMAND ${A_PROGRAM} --gtest_brief=1 ${A_ARGS})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set(A_ENV_LIST "")
  foreach(entry ${A_ENV})
    string(APPEND A_ENV_LIST ";${entry}")
  endforeach()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QH_SOURCE_DIR=${PROJECT_SOURCE_DIR};QH_BINARY_DIR=${PROJECT_BINARY_DIR}${A_ENV_LIST}")
  if(A_LABELS)
    set_tests_properties(${test} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()
