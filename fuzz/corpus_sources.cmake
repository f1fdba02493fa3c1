# The seed corpus's files, one a family: make_corpus is built of them here,
# and the reliability tests, which replay every seed, take them too.
set(TABL_CORPUS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/corpus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_choices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_codepages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_scripts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_sizes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_dialects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_headers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_memos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_csv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/corpus_indexes.cpp)
