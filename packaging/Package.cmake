# `cpack -G DEB` in the build folder: one package with the installed base
# folder in /usr/lib/quibo, the SDK, the service unit and the maintainer
# scripts that create the server's user and start it.
set(QUIBO_PACKAGE_PREFIX /usr)
set(QUIBO_PACKAGE_BASE "${QUIBO_PACKAGE_PREFIX}/${QUIBO_INSTALL_BASEDIR}")
set(packaging "${CMAKE_CURRENT_LIST_DIR}")
set(generated "${CMAKE_BINARY_DIR}/packaging")

configure_file("${packaging}/quibo-server.service.in" "${generated}/quibo-server.service" @ONLY)
configure_file("${packaging}/quibo@.service.in" "${generated}/quibo@.service" @ONLY)
configure_file("${packaging}/postinst.in" "${generated}/postinst" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The units name the packaged paths, so only the package gets them, not an
# install into another prefix: one server, or node N of several (quibo@N).
install(FILES "${generated}/quibo-server.service" "${generated}/quibo@.service"
  DESTINATION lib/systemd/system COMPONENT service EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME quibo-server)
set(CPACK_PACKAGE_VENDOR "Quibo Server")
set(CPACK_PACKAGE_CONTACT "Quibo Server maintainers <maintainers@quibo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web application server for apps written against the Quibo SDK")
set(CPACK_PACKAGE_DESCRIPTION "Runs Quibo apps as web pages, with the component plug-ins,\nbrowser resources and example apps, a systemd service on port 8080,\nthe quibo-monitor tool and the SDK for building apps.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${QUIBO_PACKAGE_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The postinst creates the server's user with adduser. SOCI loads its
# database backends by name, which no library dependency shows: SQLite's
# for the default quibo.db, the others for a connectionstring naming them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libsoci-sqlite3-4.0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsoci-postgresql4.0, libsoci-mysql4.0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${generated}/postinst;${packaging}/prerm;${packaging}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Every component, the unit too, in the one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified service)
set(CPACK_GENERATOR DEB)
include(CPack)
