# The Windows build, cross-built on Debian with mingw-w64 (cmake/toolchains/mingw-w64-x86_64.cmake)
# into its own build folder (build-win/); CMakeLists.txt includes this file instead of the rest
# of itself when the target system is Windows. It builds the parts of Kestrova that are ready
# for Windows and their unit tests, which CTest runs under wine (the toolchain file's emulator).

# Header-only libraries from the build machine's Debian packages, the versions the Linux build
# uses: only their own folders are copied, never the machine's other (Linux) headers.
set(KVR_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
foreach(name nlohmann fmt CLI)
  if(NOT EXISTS /usr/include/${name})
    message(FATAL_ERROR "/usr/include/${name} is missing: run scripts/setup")
  endif()
  file(COPY /usr/include/${name} DESTINATION ${KVR_THIRD_PARTY_INCLUDE})
endforeach()

# Libraries whose sources are vendored in third_party/ (see its README).
add_library(kvr_pugixml STATIC third_party/pugixml/pugixml.cpp)
target_include_directories(kvr_pugixml SYSTEM PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/third_party/pugixml)

set(KVR_NO_BUILD_PATHS
  -ffile-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=build-win)

# ---- the core: the layers that build for Windows so far -----------------------------------
file(GLOB KVR_CORE_SOURCES CONFIGURE_DEPENDS core/*.cpp platform/*.cpp platform/windows/*.cpp analysis/*.cpp)
add_library(kestrova_core STATIC ${KVR_CORE_SOURCES} ${KVR_UNICODE_TABLES})
target_include_directories(kestrova_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${KVR_GENERATED})
target_include_directories(kestrova_core SYSTEM PUBLIC ${KVR_THIRD_PARTY_INCLUDE})
target_compile_definitions(kestrova_core PUBLIC FMT_HEADER_ONLY)
target_compile_options(kestrova_core PRIVATE ${KVR_WARNINGS} ${KVR_NO_BUILD_PATHS})
# System libraries only: the shell (known folders, the recycle bin), COM.
target_link_libraries(kestrova_core PUBLIC kvr_pugixml shell32 ole32 uuid)

# The shipped files beside the programs, where they look for them (<folder of the program>/resources).
foreach(name codecs.xml THIRD-PARTY-NOTICES.txt)
  configure_file(resources/${name} ${CMAKE_BINARY_DIR}/resources/${name} COPYONLY)
endforeach()

# ---- unit tests, run under wine -------------------------------------------------------------
if(KVR_BUILD_TESTS)
  enable_testing()
  set(KVR_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")
  if(NOT EXISTS ${KVR_GOOGLETEST_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "${KVR_GOOGLETEST_DIR} is missing: run scripts/setup")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KVR_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # The unit tests of the layers above.
  file(GLOB KVR_UNIT_SOURCES CONFIGURE_DEPENDS tests/unit/core/*.cpp tests/unit/platform/seams_test.cpp
    tests/unit/analysis/codec_catalogue_test.cpp tests/unit/analysis/field_readers_test.cpp
    tests/unit/analysis/media_record_test.cpp tests/windows/unit/*.cpp)
  add_executable(kestrova_unit ${KVR_UNIT_SOURCES})
  target_compile_options(kestrova_unit PRIVATE ${KVR_WARNINGS})
  # The tests run under wine, whose drive Z: is the build machine's root folder.
  target_compile_definitions(kestrova_unit PRIVATE
    KVR_PROJECT_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}"
    KVR_FIXTURES_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    KVR_PRINT_ARGS_PATH="$<TARGET_FILE_NAME:kvr_print_args>")
  target_link_libraries(kestrova_unit PRIVATE kestrova_core GTest::gmock GTest::gtest_main)
  # A child for the process tests: prints its arguments, sleeps or exits as told.
  add_executable(kvr_print_args tests/windows/print_args.cpp)
  target_link_options(kvr_print_args PRIVATE -municode)
  add_dependencies(kestrova_unit kvr_print_args)
  # One CTest test per program: each start of a program under wine costs seconds, so the
  # GoogleTest cases run in one process and report each failure there.
  add_test(NAME kestrova_unit COMMAND kestrova_unit --gtest_brief=1)
  set_tests_properties(kestrova_unit PROPERTIES LABELS unit)
endif()
