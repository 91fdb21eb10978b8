# What an installation holds besides the programs, and the Debian package made of it
# (`cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr, as
# scripts/package.sh does).

# The default extension list, where the programs look last. Below the prefix it is
# installed relative to it, so `cmake --install --prefix` and DESTDIR both apply; with
# the prefix /usr the folder is /etc, outside it.
string(FIND "${QUILLOX_INSTALLED_CONFIG_FOLDER}" "${CMAKE_INSTALL_PREFIX}/" config_at)
if(config_at EQUAL 0)
  file(RELATIVE_PATH config_destination ${CMAKE_INSTALL_PREFIX} ${QUILLOX_INSTALLED_CONFIG_FOLDER})
else()
  set(config_destination ${QUILLOX_INSTALLED_CONFIG_FOLDER})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/quillox.ini DESTINATION ${config_destination})

# Manual pages and the changelog go compressed, as man and Debian expect them; the
# pages name this installation's configuration folder.
find_program(QUILLOX_GZIP gzip REQUIRED)
macro(quillox_compressed source packed)
  add_custom_command(OUTPUT ${packed}
                     COMMAND ${QUILLOX_GZIP} -9n -c ${source} > ${packed}
                     DEPENDS ${source})
  list(APPEND compressed ${packed})
endmacro()

set(man_pages quillox-cli)
if(TARGET quillox)
  list(APPEND man_pages quillox)
endif()
foreach(page IN LISTS man_pages)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  quillox_compressed(${PROJECT_BINARY_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
quillox_compressed(${PROJECT_SOURCE_DIR}/data/changelog.Debian ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(quillox_compressed ALL DEPENDS ${compressed})

if(TARGET quillox)
  install(FILES ${PROJECT_SOURCE_DIR}/data/example.quillox.quillox.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME quillox)
set(CPACK_PACKAGE_VENDOR "Quillox maintainers")
set(CPACK_PACKAGE_CONTACT "Quillox maintainers <maintainers@quillox.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a folder of HTML pages into one e-book import file")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Quillox collects the pages of a folder whose extensions quillox.ini lists,"
    "orders them, strips each down to its text and a few formatting tags, decodes"
    "character entities, rewrites links into references to other chapters and"
    "writes one plain-text import file for an e-book reader, one chapter per page."
    ""
    "The package holds the desktop program quillox and its command-line twin"
    "quillox-cli, which give byte-identical files.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillox.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The default list is the administrator's to edit; an upgrade must not overwrite it.
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${QUILLOX_INSTALLED_CONFIG_FOLDER}/quillox.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
include(CPack)
