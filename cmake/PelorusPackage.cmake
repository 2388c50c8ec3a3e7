# The engine as a package a host program links: the install component "pelorus" holds
#   include/pelorus/           the public headers (engine/include), nothing else
#   lib/libpelorus.a           with the platform's runtime below it (net_runtime and
#                              fnd_runtime, the share of the platform layer the engine runs
#                              on), installed as libpelorus-network.a and libpelorus-foundation.a
#   lib/pkgconfig/pelorus.pc   every library a host links, in one line:
#                                c++ host.cpp $(pkg-config --cflags --libs pelorus)
#   lib/cmake/Pelorus/         the CMake package: find_package(Pelorus) gives Pelorus::pelorus
#   bin/pelorus-rules          writes an enciphered rules file from readable XML
#   share/doc/pelorus/rules-file.txt   the rules file's layout
# Also a build-time check that each public header compiles alone, with engine/include as the only
# include path.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PELORUS_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/engine/include)
file(GLOB pelorus_public_headers CONFIGURE_DEPENDS ${PELORUS_INCLUDE_DIR}/*.h)
set(PELORUS_VERSION 1.0)

# The platform libraries keep names of their own in a host's library folder.
set(PELORUS_ARCHIVES pelorus pelorus-network pelorus-foundation)
install(TARGETS pelorus ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT pelorus)
install(FILES $<TARGET_FILE:net_runtime> DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME libpelorus-network.a
        COMPONENT pelorus)
install(FILES $<TARGET_FILE:fnd_runtime> DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME libpelorus-foundation.a
        COMPONENT pelorus)
install(FILES ${pelorus_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pelorus COMPONENT pelorus)
install(FILES ${CMAKE_SOURCE_DIR}/engine/doc/rules-file.txt DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelorus
        COMPONENT pelorus)
# bin/pelorus-rules: engine/tools installs it.

# The libraries below the archives, in link order, as pkg-config modules: the engine's XML reader
# (iksemel) and the runtime's TLS and digests (OpenSSL). A host needs only their development
# packages; the host test links every object of the installed archives with these alone.
set(PELORUS_REQUIRES iksemel openssl)
list(JOIN PELORUS_REQUIRES " " PELORUS_REQUIRES_LINE)
list(TRANSFORM PELORUS_ARCHIVES PREPEND "-l" OUTPUT_VARIABLE PELORUS_LIBS)
list(JOIN PELORUS_LIBS " " PELORUS_LIBS_LINE)

# The prefix is found from the file's own place, so an installed tree can be moved.
file(RELATIVE_PATH PELORUS_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${CMAKE_SOURCE_DIR}/cmake/pelorus.pc.in ${CMAKE_BINARY_DIR}/pelorus.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pelorus.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT pelorus)

set(PELORUS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pelorus)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/PelorusConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/PelorusConfig.cmake
                              INSTALL_DESTINATION ${PELORUS_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/PelorusConfigVersion.cmake VERSION ${PELORUS_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/PelorusConfig.cmake ${CMAKE_BINARY_DIR}/PelorusConfigVersion.cmake
        DESTINATION ${PELORUS_CMAKE_DIR} COMPONENT pelorus)

# One translation unit per public header, including that header alone.
set(header_check_dir ${CMAKE_BINARY_DIR}/pelorus_header_check)
set(header_check_sources)
foreach(header IN LISTS pelorus_public_headers)
  get_filename_component(name ${header} NAME_WE)
  set(source ${header_check_dir}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${name}.h\"\n")
  list(APPEND header_check_sources ${source})
endforeach()
add_library(pelorus_header_check OBJECT ${header_check_sources})
target_include_directories(pelorus_header_check PRIVATE ${PELORUS_INCLUDE_DIR})
