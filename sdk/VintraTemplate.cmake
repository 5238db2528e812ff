# vintra_add_template(<target> [OUTPUT_NAME <name>] SOURCES <files...>)
#
# Builds a template library <name>.qtp (no "lib" prefix) from plain C++
# sources that include PluginKit.h. Only CreatePlugin is exported.
# -fno-gnu-unique: g++ otherwise marks the statics of inline functions as
# process-wide unique symbols, and such a library is never unloaded, so a
# rebuilt template would not be picked up until the program restarts.
# --no-undefined: a missing symbol fails the link, not the loading.
function(vintra_add_template target)
  cmake_parse_arguments(T "" "OUTPUT_NAME" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${T_SOURCES})
  if(NOT T_OUTPUT_NAME)
    set(T_OUTPUT_NAME ${target})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".qtp" OUTPUT_NAME ${T_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_features(${target} PRIVATE cxx_std_17)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  if(TARGET vintra_sdk)
    target_link_libraries(${target} PRIVATE vintra_sdk)
  else()
    target_include_directories(${target} PRIVATE ${VINTRA_SDK_INCLUDE_DIR})
  endif()
endfunction()
