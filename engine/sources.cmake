# The engine's sources, named once for the library and for the fuzz build.
set(quillox_engine_sources
    chapter_pipeline.cpp
    conversion_run.cpp
    encoding_data.cpp
    entity_table.cpp
    link_rewriter.cpp
    named_references.cpp
    output_sink.cpp
    page_converter.cpp
    page_reader.cpp
    replacement_file.cpp
    shown_name.cpp
    tag_table.cpp)
