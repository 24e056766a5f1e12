# The open_url command and its launchers. Included from src/CMakeLists.txt.
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(OLVA_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

add_library(olva_open_url STATIC
  ${CMAKE_CURRENT_LIST_DIR}/open_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher.cpp)
target_include_directories(olva_open_url PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(olva_open_url PUBLIC nlohmann_json::nlohmann_json PkgConfig::OLVA_GLIB)

add_executable(olva_open_url_test ${CMAKE_CURRENT_LIST_DIR}/tests/open_url_test.cpp)
target_link_libraries(olva_open_url_test PRIVATE olva_open_url GTest::gtest_main)
gtest_discover_tests(olva_open_url_test PROPERTIES LABELS native)
