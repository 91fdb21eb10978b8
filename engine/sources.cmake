# The engine's sources, named once for the library and for the fuzz build.
set(quillox_engine_sources
    chapter_pipeline.cpp
    conversion_run.cpp
    entity_table.cpp
    held_text.cpp
    link_rewriter.cpp
    output_sink.cpp
    page_converter.cpp
    page_reader.cpp
    replacement_file.cpp
    tag_table.cpp)
