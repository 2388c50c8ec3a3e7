# Run as cmake -DTIVORO_CMAKE=<cmake/Tivoro.cmake> -P <this file>: tivoro_library given both SOURCES
# and EXCLUDING stops the configuration with its message (CTest looks for it) instead of building
# the SOURCES and passing EXCLUDING over.
include(${TIVORO_CMAKE})
tivoro_library(both_lists SOURCES kept.cpp EXCLUDING dropped.cpp)
