# VantikModule.cmake: vantik_add_module(), the one way a control module is
# built.
#
#   vantik_add_module(<target> NAME <MODNAME> DEF <file.def> RC <file.rc>
#                     SOURCES <source>... [LIBS <library>...])
#
# makes ${VANTIK_MODULE_DIR}/<MODNAME>.DLL, a shared library that the
# platform loads by name. The resource compiler (vkrc) turns the .def and .rc
# into a generated source defining VkModuleDefinition; it reruns when either
# file or any picture the script names changes. The module is linked with
# the module runtime (its start-up VkLibEntry) and the LIBS given, and may
# include the platform's and host's headers, but links neither: their calls
# are bound when the module is loaded into a program that provides them.
# Everything is hidden except what the module marks with VK_EXPORT, and
# -Bsymbolic keeps the module's calls to itself inside it. Its calls to the
# platform and the host are bound as it is loaded and go through their
# addresses at once (-fno-plt), not through a stub each: a sign's paint
# makes three of them for every LED.
include_guard(GLOBAL)

function(vantik_add_module target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "NAME;DEF;RC" "SOURCES;LIBS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vantik_add_module(${target}): unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required NAME DEF RC SOURCES)
    if(NOT ARG_${required})
      message(FATAL_ERROR "vantik_add_module(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT DEFINED VANTIK_MODULE_DIR)
    message(FATAL_ERROR "vantik_add_module(${target}): VANTIK_MODULE_DIR is not set")
  endif()
  if(NOT TARGET vkrc OR NOT TARGET vantik_modrt)
    message(FATAL_ERROR "vantik_add_module(${target}): vkrc and vantik_modrt must be defined first (resources/ adds them)")
  endif()

  get_filename_component(def "${ARG_DEF}" ABSOLUTE)
  get_filename_component(rc "${ARG_RC}" ABSOLUTE)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_module_definition.cpp")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND vkrc --def "${def}" --rc "${rc}" --out "${generated}" --depfile "${generated}.d" --name "${ARG_NAME}"
    DEPENDS vkrc "${def}" "${rc}"
    DEPFILE "${generated}.d"
    COMMENT "Compiling the resources of ${ARG_NAME}"
    VERBATIM)

  add_library(${target} SHARED ${ARG_SOURCES} "${generated}")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${ARG_NAME}"
    SUFFIX ".DLL"
    LIBRARY_OUTPUT_DIRECTORY "${VANTIK_MODULE_DIR}"
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fno-plt)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  # The whole runtime archive: nothing in the module refers to VkLibEntry,
  # so a plain link would leave the start-up out.
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vantik_modrt>" ${ARG_LIBS})
  target_include_directories(${target} PRIVATE
    ${CMAKE_SOURCE_DIR}/platform/include
    ${CMAKE_SOURCE_DIR}/platform/modrt/include
    ${CMAKE_SOURCE_DIR}/host/include)
endfunction()
