# The engine's sources, named once for the library and for the fuzz build.
set(quillox_engine_sources
    book_encoder.cpp
    book_names.cpp
    chapter_pipeline.cpp
    character_reference.cpp
    conversion_run.cpp
    encoding_data_stub.cpp
    entity_table.cpp
    link_rewriter.cpp
    named_references_stub.cpp
    output_sink.cpp
    page_converter.cpp
    page_encoding.cpp
    page_reader.cpp
    replacement_file.cpp
    tag_table.cpp
    text_decoder.cpp)
