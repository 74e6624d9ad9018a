# Helpers shared by every module, test and benchmark target.

# Compiler warnings for Quorin's own targets (never for third-party code).
function(quorin_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUORIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The Qt and standard headers that most files include, compiled once per build
# tree (GCC's precompiled headers) and used by every module, test program and
# benchmark: quorin_pch for the code, quorin_test_pch (the same and GoogleTest)
# for the test programs. A precompiled header is only used with the flags and
# macros it was made with, so the two hosts are compiled like the targets that
# reuse them; -Winvalid-pch (an error here) reports a mismatch. Quorin's own
# headers stay out: they change too often.
set(QUORIN_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <unordered_map> <utility> <variant> <vector>
    <QByteArray> <QDateTime> <QDebug> <QFuture> <QHash> <QJsonObject> <QJsonValue> <QList> <QObject>
    <QPointer> <QRectF> <QSet> <QSize> <QString> <QStringList> <QStringView> <QUrl> <QUuid>
    <QColor> <QFont> <QImage> <QPainter> <QTransform> <QWidget>)

# quorin_add_precompiled_headers([TESTS]): the host target of the code's
# precompiled header, or with TESTS that of the test programs.
function(quorin_add_precompiled_headers)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT QUORIN_PCH)
    return()
  endif()
  set(headers ${QUORIN_PCH_HEADERS})
  set(deps Qt6::Core)
  set(target quorin_pch)
  if(ARG_TESTS)
    list(APPEND headers <gtest/gtest.h>)
    list(APPEND deps GTest::gtest)
    set(target quorin_test_pch)
  endif()
  set(source "${PROJECT_BINARY_DIR}/${target}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// The host of a precompiled header.\n")
  add_library(${target} OBJECT "${source}")
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  # Linked to Qt Core alone: a macro defined here (QT_GUI_LIB, say) would have
  # to be defined in every file that uses the header. The Gui and Widgets
  # headers are found all the same.
  target_link_libraries(${target} PRIVATE ${deps})
  target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
                                                      $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  # As on every module (quorin_add_module).
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  quorin_set_warnings(${target})
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# quorin_use_precompiled_headers(<target> [TESTS]): <target> compiles with the
# precompiled header of the code, or with TESTS with that of the test programs.
function(quorin_use_precompiled_headers target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT QUORIN_PCH)
    return()
  endif()
  if(ARG_TESTS)
    target_precompile_headers(${target} REUSE_FROM quorin_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM quorin_pch)
  endif()
endfunction()

# quorin_add_module(<Name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder under src/, available as Quorin::<Name>.
# Headers are included by module path, e.g. #include "Core/ID.h".
function(quorin_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  string(TOLOWER "quorin_${name}" target)
  string(REPLACE "/" "_" target "${target}")
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(Quorin::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
  quorin_set_warnings(${target})
  quorin_use_precompiled_headers(${target})
endfunction()

# quorin_add_test(<Name> SOURCES ... [DEPS ...] [GUI] [X11_SESSION [WINDOW_MANAGER [WM_CONFIG <file>]]
#                 [XVFB_ARGS ...]] [SESSION_BUS] [PROPERTIES ...])
# One GoogleTest program per test folder; each test case becomes a CTest test.
# GUI programs start a QApplication, the others a QCoreApplication.
# X11_SESSION runs every test case on an X display of its own (Xvfb started and
# ended by tests/support/x11-session), with openbox when WINDOW_MANAGER is given
# (with its defaults, or the configuration file WM_CONFIG); XVFB_ARGS are added
# to the display server's command line ("-extension XTEST": a display without
# XTEST). Such programs are left out when QUORIN_X11_TESTS is off.
# SESSION_BUS runs it on a private D-Bus session bus of its own (dbus-run-session).
function(quorin_add_test name)
  cmake_parse_arguments(ARG "GUI;X11_SESSION;WINDOW_MANAGER;SESSION_BUS" "TIMEOUT;WM_CONFIG" "SOURCES;DEPS;PROPERTIES;XVFB_ARGS"
                        ${ARGN})
  if(ARG_X11_SESSION AND NOT QUORIN_X11_TESTS)
    return()
  endif()
  string(REPLACE "/" "_" target "test_${name}")
  add_executable(${target} ${ARG_SOURCES})
  # quorin_test_programs builds the test programs and what they need, nothing
  # else (scripts/sanitize).
  if(NOT TARGET quorin_test_programs)
    add_custom_target(quorin_test_programs)
  endif()
  add_dependencies(quorin_test_programs ${target})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE quorin_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE quorin_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  quorin_set_warnings(${target})
  quorin_use_precompiled_headers(${target} TESTS)
  if(ARG_X11_SESSION)
    set(session "${PROJECT_SOURCE_DIR}/tests/support/x11-session")
    foreach(option IN LISTS ARG_XVFB_ARGS)
      set(session "${session};--xvfb-option;${option}")
    endforeach()
    if(ARG_WINDOW_MANAGER)
      set(session "${session};--wm")
      if(ARG_WM_CONFIG)
        set(session "${session};--wm-config;${ARG_WM_CONFIG}")
      endif()
    endif()
    if(ARG_SESSION_BUS)
      set(session "dbus-run-session;--;${session}")
    endif()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${session}")
    # The display server, window manager and helpers keep more than one core busy.
    list(APPEND ARG_PROPERTIES PROCESSORS 2)
  elseif(ARG_SESSION_BUS)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "dbus-run-session;--")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(QUORIN_SANITIZE)
    # Instrumented programs run a few times slower.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  endif()
  # Listing the test cases starts an X display for the X11 programs: on a busy
  # machine that takes longer than the default five seconds.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
endfunction()

# quorin_add_benchmark(<name> SOURCES ... [DEPS ...]): built, never run by the tests.
function(quorin_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target "bench_${name}")
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE benchmark::benchmark ${ARG_DEPS})
  quorin_set_warnings(${target})
  quorin_use_precompiled_headers(${target})
endfunction()
