# The SONAME a shared library file gives itself (libasound.so.2), for the
# programs that open the library only when they need it, and the Debian
# package that must then depend on it by name.
function(md_soname out library)
  set(soname "")
  if(CMAKE_OBJDUMP AND EXISTS "${library}")
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${library}" OUTPUT_VARIABLE dump ERROR_QUIET)
    if(dump MATCHES "SONAME +([^ \n]+)")
      set(soname "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(soname STREQUAL "")
    message(FATAL_ERROR "cannot read the SONAME of ${library} (objdump: binutils)")
  endif()
  set(${out} "${soname}" PARENT_SCOPE)
endfunction()

# Debian's name for the package of a shared library: libmosquitto.so.1 is in libmosquitto1.
function(md_soname_package out soname)
  string(REGEX REPLACE "\\.so\\.([0-9]+)$" "\\1" package "${soname}")
  set(${out} "${package}" PARENT_SCOPE)
endfunction()
