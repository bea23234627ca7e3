# Installs the shared library, its headers, a CMake package and, beyond
# Windows, the static library and a pkg-config file:
#   find_package(Talvine 2.41 CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE Talvine::talvine)   # or Talvine::talvine_static
#   cc app.c $(pkg-config --cflags --libs talvine)
# The tool installs itself from tools/.
include(CMakePackageConfigHelpers)

set(talvine_installed talvine)
if(NOT WIN32)
    list(APPEND talvine_installed talvine_static)
endif()
install(TARGETS ${talvine_installed} EXPORT TalvineTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/talvine.h ${PROJECT_BINARY_DIR}/generated/talvine_version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Talvine)
install(EXPORT TalvineTargets NAMESPACE Talvine:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TalvineConfig.cmake.in
    ${PROJECT_BINARY_DIR}/TalvineConfig.cmake
    INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TalvineConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TalvineConfig.cmake ${PROJECT_BINARY_DIR}/TalvineConfigVersion.cmake
    DESTINATION ${package_dir})

if(NOT WIN32)
    # The prefix is found from the file's own place, so the package works
    # wherever `cmake --install --prefix` puts it.
    set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    file(RELATIVE_PATH pkgconfig_to_prefix /${pkgconfig_dir} /)
    string(REGEX REPLACE "/$" "" pkgconfig_to_prefix ${pkgconfig_to_prefix})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/talvine.pc.in ${PROJECT_BINARY_DIR}/talvine.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/talvine.pc DESTINATION ${pkgconfig_dir})
endif()
