# temporary: stand-in for the formatter options until they land in format/.
target_sources(pennwick_format PRIVATE ${CMAKE_CURRENT_LIST_DIR}/standin.cpp)
target_include_directories(pennwick_format BEFORE PUBLIC ${CMAKE_CURRENT_LIST_DIR})
