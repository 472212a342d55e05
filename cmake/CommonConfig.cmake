# One interface target carries the language standard, the warnings and the
# sanitizer options; every Flenmark target links it.
add_library(flenmark_options INTERFACE)
target_compile_features(flenmark_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(flenmark_options INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor)
target_include_directories(flenmark_options INTERFACE ${CMAKE_SOURCE_DIR}/src)

if(FLENMARK_SANITIZE)
  target_compile_options(flenmark_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(flenmark_options INTERFACE -fsanitize=address,undefined)
endif()

if(FLENMARK_CLANG_TIDY)
  find_program(CLANG_TIDY_EXE NAMES clang-tidy clang-tidy-14 REQUIRED)
  set(CMAKE_CXX_CLANG_TIDY ${CLANG_TIDY_EXE})
endif()

# Qt targets get Qt's safety defines on top of the common options.
add_library(flenmark_qt_options INTERFACE)
target_link_libraries(flenmark_qt_options INTERFACE flenmark_options)
target_compile_definitions(flenmark_qt_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS)

# Adds one GoogleTest executable per module: flenmark_add_test(NAME foundation_tests
#   SOURCES a.cpp b.cpp LIBS flenmark_foundation [LABELS slow] [TIMEOUT 600])
function(flenmark_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main flenmark_options)
  target_compile_definitions(${T_NAME} PRIVATE
    FLENMARK_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # No test reads or writes the user's own settings or caches.
  # (one variable per property: a list value would be split into property names)
  set(props TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
    ENVIRONMENT_MODIFICATION "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-home/cache")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# A core or GUI module: a static library of the .cpp files of its folder.
# flenmark_module(NAME encoder DEPS flenmark_foundation [QT])
function(flenmark_module)
  cmake_parse_arguments(M "QT" "NAME" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(M_QT)
    # Listed as sources, the forms are dependencies of their generated headers: an edited
    # .ui is compiled again in the same build.
    file(GLOB forms CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    list(APPEND srcs ${forms})
  endif()
  add_library(flenmark_${M_NAME} STATIC ${srcs})
  if(M_QT)
    # Windows are laid out in Qt Designer forms (.ui) beside their sources.
    set_target_properties(flenmark_${M_NAME} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    target_link_libraries(flenmark_${M_NAME} PUBLIC flenmark_qt_options Qt6::Core Qt6::Gui Qt6::Widgets)
  else()
    target_link_libraries(flenmark_${M_NAME} PUBLIC flenmark_options)
  endif()
  foreach(dep ${M_DEPS})
    if(TARGET ${dep})
      target_link_libraries(flenmark_${M_NAME} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# The tests of one module: test_*.cpp form <module>_tests (fast), slow_*.cpp form
# <module>_slow_tests (real encoder and other long runs, label "slow"), long_*.cpp form
# <module>_long_tests (matrices of many minutes, label "long": `make test-long`; one label
# only, since the discovered tests do not keep a list of them).
# flenmark_module_tests(NAME encoder LIBS flenmark_encoder [QT])
function(flenmark_module_tests)
  cmake_parse_arguments(M "QT" "NAME" "LIBS" ${ARGN})
  set(libs)
  foreach(lib ${M_LIBS})
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  if(M_QT)
    list(APPEND libs Qt6::Test)
  endif()
  file(GLOB fast CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB slow CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/slow_*.cpp)
  if(fast)
    flenmark_add_test(NAME ${M_NAME}_tests SOURCES ${fast} LIBS ${libs})
  endif()
  if(slow)
    flenmark_add_test(NAME ${M_NAME}_slow_tests SOURCES ${slow} LIBS ${libs} LABELS slow TIMEOUT 1800)
  endif()
  file(GLOB long CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/long_*.cpp)
  if(long)
    flenmark_add_test(NAME ${M_NAME}_long_tests SOURCES ${long} LIBS ${libs} LABELS long
                      TIMEOUT 3600)
  endif()
  foreach(t ${M_NAME}_tests ${M_NAME}_slow_tests ${M_NAME}_long_tests)
    if(TARGET ${t} AND TARGET fake_ffmpeg)
      target_compile_definitions(${t} PRIVATE FLENMARK_FAKE_FFMPEG="$<TARGET_FILE:fake_ffmpeg>")
      add_dependencies(${t} fake_ffmpeg)
    endif()
    if(TARGET ${t} AND M_QT)
      set_target_properties(${t} PROPERTIES AUTOMOC ON)
    endif()
  endforeach()
endfunction()
