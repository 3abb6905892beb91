# The manual pages in the tree name the project version in their footer (the .TH line's
# fourth field, "vfu 1.0.0"): read in the tree, installed as they are, each must name the
# version that CMakeLists.txt gives. Fails with the page and what it names.
#
#   cmake -DVERSION=1.0.0 -DPAGES="a.1;b.1" -P man_page_version_test.cmake
foreach(page IN LISTS PAGES)
    get_filename_component(name ${page} NAME_WE)
    file(STRINGS ${page} title REGEX "^\\.TH ")
    if(NOT title MATCHES "^\\.TH [^ ]+ [^ ]+ [^ ]+ \"([^\"]*)\"")
        message(FATAL_ERROR "${page}: no .TH line with a footer in quotes")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL "${name} ${VERSION}")
        message(FATAL_ERROR "${page}: its footer names '${CMAKE_MATCH_1}', the project is "
            "${VERSION}: make it '${name} ${VERSION}' (and update the page's date)")
    endif()
    message(STATUS "${page}: ${CMAKE_MATCH_1}")
endforeach()
