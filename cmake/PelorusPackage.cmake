# The engine as a package a host program links: install rules for libpelorus.a with the platform
# libraries it is built on, its public headers under include/pelorus, and a pkg-config file
# ("pelorus") that names every library a host links, in one line:
#   c++ host.cpp $(pkg-config --cflags --libs pelorus)
# Also a build-time check that each public header compiles alone, with engine/include as the only
# include path.
include(GNUInstallDirs)

set(PELORUS_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/engine/include)
file(GLOB pelorus_public_headers CONFIGURE_DEPENDS ${PELORUS_INCLUDE_DIR}/*.h)

install(TARGETS pelorus fnd net ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT pelorus)
install(FILES ${pelorus_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pelorus COMPONENT pelorus)

# The libraries below libpelorus.a, in link order, as pkg-config modules.
set(PELORUS_REQUIRES "iksemel libnl-genl-3.0 libnl-3.0 libplist-2.0 libpcre2-8 libxml-2.0 libcurl openssl zlib")
# The prefix is found from the file's own place, so an installed tree can be moved.
file(RELATIVE_PATH PELORUS_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${CMAKE_SOURCE_DIR}/cmake/pelorus.pc.in ${CMAKE_BINARY_DIR}/pelorus.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pelorus.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT pelorus)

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
