# The Dialog meter joins q3_dsp; it runs the speech detector of q3_speech.
target_sources(q3_dsp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DialogMeter.cpp)
target_link_libraries(q3_dsp PUBLIC q3_speech)
