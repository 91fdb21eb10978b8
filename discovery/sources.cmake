# Source discovery's sources, named once for the library and for the fuzz build.
set(quillox_discovery_sources
    config_search.cpp
    extension_list.cpp
    file_name_of_path.cpp
    folder_listing.cpp
    regular_file.cpp
    small_thread.cpp
    source_file_set.cpp
    tree_walk.cpp)
