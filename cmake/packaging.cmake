# What `cmake --install` puts where (GNUInstallDirs, under CMAKE_INSTALL_PREFIX,
# DESTDIR honoured). The Debian package (debian/, `make deb`) is made of it.
include(GNUInstallDirs)

install(TARGETS mdstation mdreport mdsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET mdcollect)
  install(TARGETS mdcollect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Man pages, compressed as man-db and Debian expect them.
set(MD_MAN_PAGES mdstation.1 mdreport.1 mdsim.1)
if(TARGET mdcollect)
  list(APPEND MD_MAN_PAGES mdcollect.1)
endif()
set(md_man_out "")
foreach(page ${MD_MAN_PAGES})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${out}
                     DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND md_man_out ${out})
endforeach()
set(md_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${md_changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/debian/changelog > ${md_changelog}
                   DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog VERBATIM)
add_custom_target(md_docs ALL DEPENDS ${md_man_out} ${md_changelog})
install(FILES ${md_man_out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# systemd looks under the prefix's lib/ too (/usr/local/lib/systemd/system).
set(MD_UNIT_DIR lib/systemd/system CACHE STRING "Where the unit goes, under the prefix")
set(MD_SYSUSERS_DIR lib/sysusers.d CACHE STRING "Where the service's user entry goes")
# A unit starts the installed program, wherever the prefix puts it: the
# prefix is known only when installing (the package build installs under its own).
function(md_install_unit program)
  set(unit_file ${CMAKE_BINARY_DIR}/installed/${program}.service)
  install(CODE "
    file(READ \"${CMAKE_SOURCE_DIR}/contrib/${program}.service\" unit)
    string(REGEX REPLACE \"ExecStart=[^ \\n]*/${program}\"
           \"ExecStart=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" unit \"\${unit}\")
    file(WRITE \"${unit_file}\" \"\${unit}\")
  ")
  install(FILES ${unit_file} DESTINATION ${MD_UNIT_DIR})
  install(FILES contrib/${program}.sysusers DESTINATION ${MD_SYSUSERS_DIR} RENAME ${program}.conf)
endfunction()

md_install_unit(mdstation)
if(TARGET mdcollect)
  md_install_unit(mdcollect)
  # The schema that --init creates (built into the program), for reading.
  install(FILES contrib/mdcollect-schema.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/mdstation)
endif()

# Bash completion: one script, found under each program's name.
set(md_completed mdstation mdreport mdsim)
if(TARGET mdcollect)
  list(APPEND md_completed mdcollect)
endif()
foreach(program ${md_completed})
  install(FILES contrib/completion/mdstation.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

install(FILES README.md ${md_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The documents the README links to, beside it as they are in the source tree.
file(GLOB md_documents CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${md_documents} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
