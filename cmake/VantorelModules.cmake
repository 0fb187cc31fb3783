# The console is one static library per module, linked whole into the shared library App. A
# module's library names the modules it depends on, and only those: scripts/include-graph --check
# compares that list with what the module's files include, and a link check (below) fails the build
# when a module calls into one it did not name.

# The sanitizers leave their own symbols for the program to bring, which --no-undefined refuses.
if(VANTOREL_ASAN)
  set(link_checks_default OFF)
else()
  set(link_checks_default ON)
endif()
option(VANTOREL_MODULE_LINK_CHECKS "Link each console module alone against its dependencies" ${link_checks_default})

# What every file of the console compiles against.
add_library(console_common INTERFACE)
target_include_directories(console_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(console_common INTERFACE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::WebSockets
  Qt6::Svg QCoro6::Core QCoro6::Network QCoro6::WebSockets nlohmann_json::nlohmann_json)

# Qt, QCoro and the JSON library dominate the compile time of every file of the console: one
# precompiled header for all modules, as there was one for App alone. It is built on a target of
# its own with only the common flags: the compiler refuses a header made under a macro the file
# being compiled lacks (QtKeychain brings QT_DBUS_LIB to the platform module alone), while an
# extra macro of the file's own is fine.
add_library(console_precompiled_header OBJECT ${CMAKE_CURRENT_LIST_DIR}/console_precompiled_header.cpp)
target_link_libraries(console_precompiled_header PRIVATE console_common)
set_target_properties(console_precompiled_header PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
target_precompile_headers(console_precompiled_header PRIVATE
  <QObject> <QString> <QStringList> <QPointer> <QTimer> <QWidget> <QPainter>
  <qcoro/qcorotask.h> <nlohmann/json.hpp>)

set(VANTOREL_MODULE_LINK_CHECK_SOURCE ${CMAKE_CURRENT_LIST_DIR}/module_link_check.cpp)

# vantorel_console_module(<target> [DEPENDS <module targets...>] [LIBS <outside libraries...>])
# The folder's CMakeLists.txt then adds its files with target_sources(<target> PRIVATE ...).
function(vantorel_console_module name)
  cmake_parse_arguments(M "" "" "DEPENDS;LIBS" ${ARGN})
  add_library(${name} STATIC)
  # Static libraries of a shared one: position independent. A module that depends on another
  # also hands on its headers, so DEPENDS are public.
  target_link_libraries(${name} PUBLIC console_common ${M_DEPENDS} PRIVATE ${M_LIBS})
  # moc needs nothing that another module generates; waiting for those libraries to be archived
  # first (CMake's default) would build the modules one layer after another.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOGEN_ORIGIN_DEPENDS OFF)
  target_precompile_headers(${name} REUSE_FROM console_precompiled_header)
  set_property(GLOBAL APPEND PROPERTY VANTOREL_CONSOLE_MODULES ${name})

  if(VANTOREL_MODULE_LINK_CHECKS)
    # The module whole, and only what it declared: a call into any other module is an undefined
    # symbol here, and --no-undefined makes that a link error.
    set(check ${name}_link_check)
    add_library(${check} SHARED ${VANTOREL_MODULE_LINK_CHECK_SOURCE})
    # The archive by its file, not the target: through a cycle the target comes back onto the
    # link line, and the linker would take a second whole copy of it.
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,$<TARGET_FILE:${name}>>"
      console_common ${M_DEPENDS} ${M_LIBS})
    add_dependencies(${check} ${name})
    set_target_properties(${check} PROPERTIES
      AUTOMOC OFF AUTORCC OFF AUTOUIC OFF
      LINK_DEPENDS $<TARGET_FILE:${name}>
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/module-link-checks)
    # A dynamic library on macOS refuses undefined symbols already. Nothing loads the check: no
    # debug information to write.
    if(NOT APPLE)
      target_link_options(${check} PRIVATE -Wl,--no-undefined -Wl,--strip-debug)
    endif()
  endif()
endfunction()

# Links every module declared so far whole into <target> (the shared library App), which links
# what the modules link itself. By file, not by target: the modules' dependencies on each other
# would put each archive on the link line again (cycles are repeated), each time whole.
function(vantorel_link_console_modules target)
  get_property(modules GLOBAL PROPERTY VANTOREL_CONSOLE_MODULES)
  set(archives "")
  foreach(module ${modules})
    list(APPEND archives $<TARGET_FILE:${module}>)
  endforeach()
  list(JOIN archives "," joined)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${joined}>")
  add_dependencies(${target} ${modules})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${archives})
endfunction()
