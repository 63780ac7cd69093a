# What `cmake --install` puts where (GNUInstallDirs, under CMAKE_INSTALL_PREFIX,
# DESTDIR honoured), and the Debian package that CPack makes of it (`make deb`).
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
                   COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/contrib/debian/changelog > ${md_changelog}
                   DEPENDS ${CMAKE_SOURCE_DIR}/contrib/debian/changelog VERBATIM)
add_custom_target(md_docs ALL DEPENDS ${md_man_out} ${md_changelog})
install(FILES ${md_man_out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# systemd looks under the prefix's lib/ too (/usr/local/lib/systemd/system).
set(MD_UNIT_DIR lib/systemd/system CACHE STRING "Where the unit goes, under the prefix")
set(MD_SYSUSERS_DIR lib/sysusers.d CACHE STRING "Where the service's user entry goes")
# A unit starts the installed program, wherever the prefix puts it: the
# prefix is known only when installing (CPack installs under its own).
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

# The Debian package: dependencies from the binaries (dpkg-shlibdeps), the
# service's user made on installation, the unit installed but not enabled.
set(CPACK_PACKAGE_NAME mdstation)
set(CPACK_PACKAGE_VENDOR "the mdstation authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(MD_DEB_MAINTAINER "the mdstation authors <mdstation@users.noreply.invalid>"
    CACHE STRING "The Debian package's maintainer")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MD_DEB_MAINTAINER}")
# CPack puts the summary first; this is the long description after it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A full-screen terminal station with Slovak texts that polls a
maximum-demand regulator on a serial line, shows its live values and keeps
its quarter-hour records in one file per month; a headless service with a
systemd unit and an optional MQTT feed; mdcollect gathers many stations
from the broker into PostgreSQL; mdreport turns the month files into
CSV, JSON and summaries; mdsim simulates a regulator on a pseudo-terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# The libraries the station opens when it first needs them are not seen by
# dpkg-shlibdeps, which reads only what the programs are linked with.
foreach(soname ${MD_ALSA_SONAME} ${MD_MOSQUITTO_SONAME})
  md_soname_package(package ${soname})
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${package}")
endforeach()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
# Every user the package's sysusers.d entries name is made, and purged again.
set(md_sysusers_dir ${CPACK_PACKAGING_INSTALL_PREFIX}/${MD_SYSUSERS_DIR})
set(MD_SYSUSERS_FILES ${md_sysusers_dir}/mdstation.conf)
set(MD_PACKAGE_HAS_MDCOLLECT no)
if(TARGET mdcollect)
  string(APPEND MD_SYSUSERS_FILES " ${md_sysusers_dir}/mdcollect.conf")
  set(MD_PACKAGE_HAS_MDCOLLECT yes)
endif()
foreach(script postinst postrm)
  configure_file(contrib/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst
    ${CMAKE_SOURCE_DIR}/contrib/debian/prerm ${CMAKE_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/;/\\\\.git/")
include(CPack)
