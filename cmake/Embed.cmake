# embed_files(TARGET NAME FILES...): compiles each file into TARGET as
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# where <symbol> is NAME_<file stem with non-identifier characters as _>.
# A change of the file rebuilds the generated source.
function(embed_file target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedOne.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedOne.cmake
    COMMENT "Embedding ${symbol}")
  target_sources(${target} PRIVATE ${out})
endfunction()
