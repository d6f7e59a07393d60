# What ships on Linux, for tools/package.sh: the install rules and the Debian packages.
# quorvel-clinic: the program, the application module and the engines in one folder (found
# through $ORIGIN), the command-line workstation beside them, a desktop entry, the icon and the
# licences of the bundled typefaces. quorvel-server: the account server and its systemd unit.
set(QUORVEL_APP_DIR lib/quorvel-clinic)
set_target_properties(quorvel-desk PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS QuorvelClinic quorvel-desk RUNTIME DESTINATION ${QUORVEL_APP_DIR} COMPONENT clinic)
install(TARGETS app desk_web_engine desk_print_engine
    LIBRARY DESTINATION ${QUORVEL_APP_DIR} COMPONENT clinic)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${QUORVEL_APP_DIR}/QuorvelClinic
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quorvel-clinic\" SYMBOLIC)"
    COMPONENT clinic)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorvel-clinic.desktop
    DESTINATION share/applications COMPONENT clinic)
install(FILES ${PROJECT_SOURCE_DIR}/host/icons/quorvel-clinic.png
    DESTINATION share/icons/hicolor/256x256/apps COMPONENT clinic)
install(FILES ${PROJECT_SOURCE_DIR}/desk/assets/fonts/OFL-IBMPlexSansArabic.txt
    ${PROJECT_SOURCE_DIR}/desk/assets/fonts/OFL-NotoKufiArabic.txt
    ${PROJECT_SOURCE_DIR}/desk/assets/fonts/LICENSE-MaterialIcons.txt
    DESTINATION share/doc/quorvel-clinic COMPONENT clinic)
if(TARGET quorvel-server)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorvel-server.service
        DESTINATION lib/systemd/system COMPONENT server)
    install(FILES ${PROJECT_SOURCE_DIR}/server/README.md
        DESTINATION share/doc/quorvel-server COMPONENT server)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT "Quorvel <support@quorvel.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL clinic server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The dependencies on Debian's Qt, SQLite and OpenSSL packages, read from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_CLINIC_PACKAGE_NAME quorvel-clinic)
set(CPACK_DEBIAN_CLINIC_DESCRIPTION "Quorvel Clinic: clinic management for small clinics
 A desktop application for general practice and dental clinics with an Arabic
 right-to-left interface: patient files, appointments and the day's queue, visits,
 prescriptions, billing and printing, synchronised with the clinic's account server.")
# The Arabic translations of the standard dialogs, the SQLite driver and the window-system
# plug-ins are loaded at run time, so no library reading finds them.
set(CPACK_DEBIAN_CLINIC_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME quorvel-server)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "Quorvel account server
 The account server the Quorvel workstations synchronise with, for a clinic that keeps
 its own: pairing, members' sign-in, the clinic tables, notices, files and the update
 manifest. Ships a systemd unit (quorvel-server.service), not enabled by default.")
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
include(CPack)
