# duo_library(<name> [DEPS <libs>...] [GENERATED <files>...] [EXCLUDE <files>...])
# duo_library(<name> ONLY [SOURCES <files>...] [GENERATED <files>...] [DEPS <libs>...])
# One static library from every .cpp below the calling folder (less EXCLUDE,
# plus GENERATED sources), linking the libraries it calls (DEPS): the
# folder's library.
# ONLY makes a second library of a folder whose files belong to two layers
# (the root README's "One folder, one library" names them): it is built from
# the SOURCES and GENERATED files named alone, which the folder's library
# lists in its EXCLUDE.
function(duo_library name)
  cmake_parse_arguments(ARG "ONLY" "" "DEPS;GENERATED;EXCLUDE;SOURCES" ${ARGN})
  if(ARG_ONLY)
    set(srcs)
    foreach(x IN LISTS ARG_SOURCES)
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
    endforeach()
    list(APPEND srcs ${ARG_GENERATED})
    duo_library_target(${name} "${srcs}" "${ARG_DEPS}")
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A folder below with a CMakeLists.txt of its own is a library of its own.
  file(GLOB_RECURSE nested RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(n IN LISTS nested)
    get_filename_component(d ${n} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${d}/")
  endforeach()
  foreach(x IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  list(APPEND srcs ${ARG_GENERATED})
  duo_library_target(${name} "${srcs}" "${ARG_DEPS}")
endfunction()

# The target of duo_library: static from its sources, or an interface of its
# dependencies where it has none.
function(duo_library_target name srcs deps)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${deps})
    # The groups of libraries that call one another (the README's "Library
    # dependencies"): a linker that reads the archives in order (GNU ld; lld
    # needs none) finds what an object pulled in late needs when each group
    # is listed three times.  Every library is made here, so this is the one
    # place that says so.
    set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
endfunction()

# A test file is mostly GoogleTest's templates: at -O1 with line tables only
# it compiles in about half the time of -O2 -g, and the code under test keeps
# the build's own flags.  Under a sanitizer the optimiser works through the
# checks as well: the test files took 1,570 CPU-s at -O1 under
# AddressSanitizer and 340 at -O0 (ThreadSanitizer 630 and 200), and ran
# about as fast, but for the few whose own code runs for every sample of a
# simulated board (their input lambdas, six times slower at -O0): a test
# program names those OPTIMISED (duo_test).  gcc 12 takes the move of a
# std::string made by operator+ in them for a copy past the small-string
# buffer once the headers come precompiled (-Warray-bounds,
# -Wstringop-overflow, -Wstringop-overread); the code under test keeps the
# warnings.
# Under AddressSanitizer a test file keeps every check but
# UndefinedBehaviorSanitizer's null and alignment checks of each member
# access, which made it take a third longer; the code under test keeps them.
# A test program compiles its files in batches (duo_test), where gcc takes a
# file for a header and a fixture of its anonymous namespace for a header's
# type with internal linkage (-Wsubobject-linkage), which it is not.
if(DUO_SANITIZE OR DUO_TSAN)
  set(DUO_TEST_OPTIMISATION -O0)
else()
  set(DUO_TEST_OPTIMISATION -O1)
endif()
set(DUO_TEST_COMPILE_OPTIONS ${DUO_TEST_OPTIMISATION} -g1 $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow
    -Wno-stringop-overread -Wno-subobject-linkage>
    $<$<BOOL:${DUO_SANITIZE}>:-fno-sanitize=null,alignment>)

# Test files per unity batch (duo_test).  Building the four largest test
# programs took 242 CPU-s in batches of 4, 201 of 8 and 188 of 16, and a
# batch of 16 is twice the rebuild of one touched file.
set(DUO_TEST_UNITY_BATCH 8)

# duo_test_batches(<out-var> <name> <files>...): the test files compiled
# DUO_TEST_UNITY_BATCH at a time: most of a test file's compile is
# generating the same GoogleTest, library and project inline code again,
# which a batch generates once.  A file's helpers therefore carry names of
# their own (or its own namespace).  Each batch is a file of the build that
# includes its test files by their path below the source root (found by the
# include path), so that the compiler cache takes a batch compiled in
# another clone of the tree: CMake's own unity files name them by their
# absolute paths.  A batch is written again only when its list changes.
function(duo_test_batches out name)
  set(batches)
  set(body "")
  set(count 0)
  list(SORT ARGN)
  list(LENGTH ARGN left)
  foreach(src IN LISTS ARGN)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(APPEND body "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR left "${left} - 1")
    if(count EQUAL DUO_TEST_UNITY_BATCH OR left EQUAL 0)
      list(LENGTH batches index)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${body}" @ONLY)
      list(APPEND batches ${batch})
      set(body "")
      set(count 0)
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# duo_test(<name> DEPS <libs>... [ALONE <test files>...] [OPTIMISED <test files>...]
#          [SOURCES <files>...]):
# one GoogleTest executable from every
# *_test.cpp of the calling folder, linking the libraries it tests (their own
# dependencies come with them), registered with CTest.  A program below
# one of DUO_THREADED_TEST_FOLDERS (tests/CMakeLists.txt) carries the label
# "threaded" and belongs to the target threaded_tests.  The OPTIMISED files
# are those whose own code runs in the simulation's inner loops: where the
# test files are not optimised (the sanitizer builds) they are, in batches of
# their own, without the precompiled header (made at the others' level), and
# first to the linker, which keeps the first copy of the inline code the
# files share (a fixture's, the library headers'): the optimised one.
function(duo_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;ALONE;OPTIMISED" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(TRANSFORM ARG_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(ARG_ALONE)
    list(REMOVE_ITEM srcs ${ARG_ALONE})
  endif()
  set(optimised)
  if(ARG_OPTIMISED AND NOT DUO_TEST_OPTIMISATION STREQUAL "-O1")
    list(TRANSFORM ARG_OPTIMISED PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM srcs ${ARG_OPTIMISED})
    duo_test_batches(optimised ${name}_optimised ${ARG_OPTIMISED})
    set_source_files_properties(${optimised} PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON)
  endif()
  duo_test_batches(batches ${name} ${srcs})
  add_executable(${name} ${optimised} ${batches} ${ARG_ALONE} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${DUO_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM duo_test_pch)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  target_link_libraries(${name} PRIVATE duo_test_main duo_test_call_trace)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  # A time-out is a bound, well above what a test needs on two loaded cores:
  # the CW settling test of the path service took 54 s on a loaded host and
  # went past 120 s on one more loaded still.  A sanitizer build runs several
  # times slower: the whole-flash programming of the configuration flash took
  # over 120 s under ThreadSanitizer.
  if(DUO_SANITIZE OR DUO_TSAN)
    set(props TIMEOUT 600)
  else()
    set(props TIMEOUT 300)
  endif()
  foreach(t IN LISTS DUO_THREADED_TEST_FOLDERS)
    if(folder STREQUAL t OR folder MATCHES "^${t}/")
      list(APPEND props LABELS threaded)
      add_dependencies(threaded_tests ${name})
    endif()
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  # After the discovered tests (the include above): the long ones' COST.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_SOURCE_DIR}/tests/unit_test_costs.cmake)
endfunction()

# duo_generate(<target> KIND <kind> DATA <files>... OUTPUTS <files>...)
# Runs the table generator over data files; outputs land in
# ${PROJECT_BINARY_DIR}/generated/<relative folder>/.
function(duo_generate target)
  cmake_parse_arguments(ARG "" "KIND" "DATA;OUTPUTS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(outdir ${PROJECT_BINARY_DIR}/generated/${rel})
  set(outs)
  foreach(o IN LISTS ARG_OUTPUTS)
    list(APPEND outs ${outdir}/${o})
  endforeach()
  set(data)
  foreach(d IN LISTS ARG_DATA)
    list(APPEND data ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  file(GLOB_RECURSE gen_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/tablegen/*.py)
  add_custom_command(OUTPUT ${outs}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/tablegen/gentab.py
            --kind ${ARG_KIND} --out ${outdir} ${data}
    DEPENDS ${data} ${gen_srcs}
    COMMENT "Generating ${ARG_KIND} tables"
    VERBATIM)
  set(${target}_OUTPUTS ${outs} PARENT_SCOPE)
  add_custom_target(${target} DEPENDS ${outs})
endfunction()

# duo_benchmark(<name> DEPS <libs>...): one Google Benchmark program from every
# .cpp of the calling folder (not run by CTest).  A benchmark that runs on a
# test's fixture links the call trace its fakes write, as a test does.
function(duo_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  if(TARGET duo_test_call_trace)
    target_link_libraries(${name} PRIVATE duo_test_call_trace)
  endif()
endfunction()

# duo_e2e_test(<name> <script> [TIMEOUT <s>] [COST <n>] [ARGS <args>...]
#              [PROPERTIES <property> <value>...])
# An end-to-end test: /usr/bin/python3 runs <script> of the calling folder on
# the built duofw (its first argument, ARGS after it) with the kit of
# tests/support/duo_e2e; exit 77 is a skip (no PyVISA, no namespace).  It
# carries the label "e2e" and is scheduled before the unit tests, the longest
# first: its COST is its time-out (which stands for its length) unless given,
# so that no long test is left to run alone at the end.  Each counts as two of
# ctest's jobs: an instrument and its client keep about two cores busy, and
# with a test a job, a two-core machine under the sanitizers ran six side by
# side and timed the slower screen tests out.
function(duo_e2e_test name script)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "ARGS;PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 1500)  # ctest's default time-out
  endif()
  if(NOT ARG_COST)
    set(ARG_COST ${ARG_TIMEOUT})
  endif()
  add_test(NAME ${name}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/${script} $<TARGET_FILE:duofw> ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT ${ARG_TIMEOUT} COST ${ARG_COST}
                       PROCESSORS 2 ${ARG_PROPERTIES})
endfunction()
