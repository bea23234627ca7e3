# Installs the library, its header and a CMake package:
#   find_package(Talvine CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE Talvine::talvine)
include(CMakePackageConfigHelpers)

install(TARGETS talvine EXPORT TalvineTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/talvine.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Talvine)
install(EXPORT TalvineTargets NAMESPACE Talvine:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TalvineConfig.cmake.in
    ${PROJECT_BINARY_DIR}/TalvineConfig.cmake
    INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TalvineConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TalvineConfig.cmake ${PROJECT_BINARY_DIR}/TalvineConfigVersion.cmake
    DESTINATION ${package_dir})
