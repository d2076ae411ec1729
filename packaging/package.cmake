# The Debian package (scripts/package runs CPack on a release build): what
# goes in besides what `cmake --install` puts in place, and its control fields.

set(ONDREL_MAINTAINER "Ondrel Explorer developers <ondrel-explorer@users.noreply.github.com>")
set(ONDREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ondrel)

# The changelog, dated like the manual pages (SOURCE_DATE_EPOCH's date when set).
string(TIMESTAMP ONDREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND gzip -9nkf changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/doc
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${ONDREL_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ondrel Explorer developers")
set(CPACK_PACKAGE_CONTACT ${ONDREL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read-only browser for Sinclair QL hard-disk images (QXL.WIN)")
file(READ ${CMAKE_CURRENT_LIST_DIR}/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ONDREL_MAINTAINER})
# The libraries the programs link come from dpkg-shlibdeps; the windows need
# Qt's X11 platform plugin too, which no program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# libzip is loaded only when an archive is written or read (container/libzip.h), so
# dpkg-shlibdeps does not see it: named here, as its shlibs file would.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libzip4 (>= ${LIBZIP_VERSION})")
# The French texts of Qt's own dialogs; fusermount3, which mounts and
# unmounts for ondrel-cli mount (libfuse itself comes from dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
if(ONDREL_HAVE_FUSE)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", fuse3")
endif()
include(CPack)
